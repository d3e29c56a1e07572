#include "simulation/mechanism/rjointinterpolator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "rt/rtvariable.h"
#include "simulation/control/rsimcontroller.h"
#include "simulation/control/rsimjointinfo.h"
#include "simulation/mechanism/rjointset.h"

namespace {

constexpr double kEps = 1e-6;

// The smaller positive root of A x^2 + B x + C (A < 0, C <= 0); false when
// the discriminant is negative.
bool Root(double A, double B, double C, double& x) {
  double disc = B * B - 4.0 * A * C;
  if (disc < 0.0) return false;
  x = (std::sqrt(disc) - B) / (2.0 * A);
  return true;
}

// A parameter of the target point by its full name, without building the
// name at every planning step; fallback when it is missing.
double Parameter(const rJointSet* set, const char* fullName, double fallback) {
  rVariable* v = set->GetVariables().Find(fullName);
  if (auto* d = dynamic_cast<rTVariable<double>*>(v)) return d->GetValue();
  if (auto* b = dynamic_cast<rTVariable<bool>*>(v)) return b->GetValue() ? 1.0 : 0.0;
  if (auto* i = dynamic_cast<rTVariable<int>*>(v)) return i->GetValue();
  return fallback;
}

// A joint's lag or settle time as the planner takes it: a negative time
// (stored as typed) or one that is no number counts as none, so that every
// move still takes its time and ends at its target.
double Delay(double seconds) { return seconds > 0.0 ? seconds : 0.0; }

}  // namespace

rJointInterpolator::rJointInterpolator(rSimController* controller)
    : controller_(controller), count_(controller ? controller->JointCount() : 0), plans_(std::size_t(count_)) {}

rJointInterpolator::~rJointInterpolator() = default;

void rJointInterpolator::CreateVars(rVariableSpace* space) {
  if (!space) return;
  auto* speed = new rTLimitVariable<double>("JointSpeed", 0.0, 100.0);
  speed->SetValue(100.0);
  auto* force = new rTLimitVariable<double>("JointForce", 0.0, 100.0);
  force->SetValue(100.0);
  auto* sync = new rTVariable<bool>("Synchronize");
  sync->SetValue(true);
  space->Add(speed);
  space->Add(force);
  space->Add(sync);
}

bool rJointInterpolator::InitializeAB(rJointSet* a, rJointSet* b, double requested) {
  if (!a || !b || a->GetController() != controller_ || b->GetController() != controller_) return false;
  if (a->GetJointCount() != count_ || b->GetJointCount() != count_) return false;
  const double s = Parameter(b, "Interpolator::JointSpeed", 100.0) * 0.01;
  const double f = Parameter(b, "Interpolator::JointForce", 100.0) * 0.01;
  const bool synchronize = Parameter(b, "Interpolator::Synchronize", 1.0) != 0.0;

  cycleTime_ = 0.0;
  for (int i = 0; i < count_; ++i) {
    if (b->GetMark(i)) continue;
    rSimJointInfo* joint = controller_->GetJoint(i);
    if (!joint) continue;
    Plan& p = plans_[std::size_t(i)];
    p = Plan();
    p.start = a->GetValue(i);
    p.end = b->GetValue(i);
    p.direction = p.end > p.start ? 1 : -1;
    const double dist = std::fabs(p.end - p.start);
    if (dist < kEps) continue;
    // A MaxSpeed of 0 (or below) sets no limit, as an acceleration or a
    // deceleration below eps does: the joint moves as fast as its other
    // limits let it (a crawl at eps would take a million seconds a unit).
    // A speed of 0 % crawls at eps: it was asked for. Any other speed is the
    // joint's own, unless the cruise at it would never end.
    const bool noSpeedLimit = !(joint->MaxSpeed > 0.0);
    double v = noSpeedLimit ? std::numeric_limits<double>::infinity() : s * joint->MaxSpeed;
    if (!(v > 0.0) || !std::isfinite(dist / v)) v = kEps;
    const double acc = f * joint->MaxAcceleration;
    const double dec = f * joint->MaxDeceleration;
    p.acc = acc;
    p.dec = dec;
    const double sa = acc >= kEps ? v * v / (2.0 * acc) : 0.0;
    const double sd = dec >= kEps ? v * v / (2.0 * dec) : 0.0;
    if (noSpeedLimit && sa + sd <= dist) {
      // No limit at all: the joint is at its target at once.
    } else if (sa + sd <= dist) {
      p.accTime = acc >= kEps ? v / acc : 0.0;
      p.decTime = dec >= kEps ? v / dec : 0.0;
      p.cruiseTime = (dist - (sa + sd)) / v;
      p.peakSpeed = v;
    } else if (dec < kEps) {
      // Cannot reach the speed and stops at once: accelerate the whole way.
      p.accTime = std::sqrt(2.0 * dist / acc);
      p.peakSpeed = p.accTime * acc;
    } else if (acc < kEps) {
      // Starts at speed: brake the whole way.
      p.decTime = std::sqrt(2.0 * dist / dec);
      p.peakSpeed = p.decTime * dec;
    } else {
      p.accTime = std::sqrt(2.0 * dist / ((acc / dec + 1.0) * acc));
      p.decTime = p.accTime * acc / dec;
      p.peakSpeed = p.accTime * acc;
    }
    p.totalTime = p.accTime + p.cruiseTime + p.decTime + Delay(joint->LagTime) + Delay(joint->SettleTime);
    cycleTime_ = std::max(cycleTime_, p.totalTime);
  }
  if (cycleTime_ < requested) cycleTime_ = requested;
  if (!synchronize) return true;

  for (int i = 0; i < count_; ++i) {
    rSimJointInfo* joint = controller_->GetJoint(i);
    if (!joint) continue;
    Plan& p = plans_[std::size_t(i)];
    const double dist = std::fabs(p.end - p.start);
    if (dist < kEps || std::fabs(p.totalTime - cycleTime_) < kEps || p.totalTime > cycleTime_) continue;
    const double T = cycleTime_ - (Delay(joint->LagTime) + Delay(joint->SettleTime));
    const double C = -dist;
    const double acc = p.acc;
    const double dec = p.dec;
    if (acc < kEps && dec < kEps) {
      // Cruise the whole time left after the lag and before settling, so
      // that the joint is at its target when the cycle ends (also a joint
      // that would be there at once).
      p.accTime = p.decTime = 0.0;
      p.cruiseTime = T;
      p.peakSpeed = dist / T;
      continue;
    }
    if (acc < kEps) {
      double x = 0.0;
      if (Root(-0.5 * dec, T * dec, C, x)) {
        p.decTime = x;
        p.cruiseTime = T - x;
      } else {
        p.decTime = T;
      }
      p.accTime = 0.0;
      p.peakSpeed = p.decTime * dec;
    } else if (dec < kEps) {
      p.decTime = 0.0;
      double x = 0.0;
      if (Root(-0.5 * acc, T * acc, C, x)) {
        p.accTime = x;
        p.cruiseTime = T - x;
      } else {
        p.accTime = T;
      }
      p.peakSpeed = p.accTime * acc;
    } else {
      double x = 0.0;
      if (Root(-0.5 * acc * (acc / dec + 1.0), T * acc, C, x)) {
        p.accTime = x;
        p.decTime = acc / dec * x;
        p.cruiseTime = T - (p.accTime + p.decTime);
      } else {
        p.accTime = std::sqrt(2.0 * dist / ((acc / dec + 1.0) * acc));
        p.decTime = p.accTime * acc / dec;
        p.cruiseTime = 0.0;
      }
      p.peakSpeed = p.accTime * acc;
    }
    p.totalTime = cycleTime_;
  }
  return true;
}

bool rJointInterpolator::InterpolateAB(rJointSet* out, double t) {
  if (!out) return true;
  const int n = std::min(count_, out->GetJointCount());
  for (int i = 0; i < n; ++i) {
    if (out->GetMark(i)) continue;
    rSimJointInfo* joint = controller_ ? controller_->GetJoint(i) : nullptr;
    const double lag = joint ? Delay(joint->LagTime) : 0.0;
    const Plan& p = plans_[std::size_t(i)];
    const double dir = p.direction;
    double tau = t;
    double value;
    if (tau < lag) {
      value = p.start;
    } else if ((tau -= lag) < p.accTime) {
      value = p.start + dir * 0.5 * p.acc * tau * tau;
    } else if ((tau -= p.accTime) < p.cruiseTime) {
      value = p.start + dir * 0.5 * p.acc * p.accTime * p.accTime + dir * p.peakSpeed * tau;
    } else if ((tau -= p.cruiseTime) < p.decTime) {
      const double r = p.decTime - tau;
      value = p.end - dir * 0.5 * p.dec * r * r;
    } else {
      value = p.end;
    }
    out->SetValue(i, value);
  }
  return true;
}
