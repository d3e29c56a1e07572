/*
 * Plans and runs a straight tool move between two kinematic chains. InitializeAB turns the
 * distance and the turning angle into two envelopes over the fraction of the path, stretches the
 * quicker one to the slower and replans the free joints for that time. InterpolateAB reads both
 * fractions at time t, builds the target from them and lets the chain's inverse find the master
 * joints. Targets and envelopes live in members between the two calls, so InitializeAB must
 * succeed first.
 */
#include "simulation/mechanism/rlineartargetinterpolator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "rt/rtvariable.h"
#include "scene/rvariablespace.h"
#include "simulation/mechanism/rkinchain.h"

rKinInterpolator::rKinInterpolator(rSimController* controller) : joints_(controller) {}
rKinInterpolator::~rKinInterpolator() = default;

bool rKinInterpolator::InitJoints(rJointSet* a, rJointSet* b, double requested) {
  auto* chain = dynamic_cast<rKinChain*>(b);
  // The marks tell the inner planner which joints the kinematics computes. They are needed only
  // during the call and come off again before returning; a joint set that is no chain is planned
  // without marks.
  if (chain) chain->MarkKinJoints();
  const bool ok = joints_.InitializeAB(a, b, requested);
  if (chain) chain->UnmarkKinJoints();
  return ok;
}

bool rKinInterpolator::InterpolateFreeJoints(rJointSet* out, double t) {
  auto* chain = dynamic_cast<rKinChain*>(out);
  if (chain) chain->MarkKinJoints();
  const bool ok = joints_.InterpolateAB(out, t);
  if (chain) chain->UnmarkKinJoints();
  return ok;
}

rLinearTargetInterpolator::rLinearTargetInterpolator(rSimController* controller) : rKinInterpolator(controller) {}
rLinearTargetInterpolator::~rLinearTargetInterpolator() = default;

void rLinearTargetInterpolator::CreateVars(rVariableSpace* space) {
  if (!space) return;
  rKinInterpolator::CreateVars(space);
  const std::pair<const char*, double> params[] = {
      {"MaxSpeed", kMaxSpeed},
      {"Acceleration", kAcceleration},
      {"Deceleration", kDeceleration},
      {"MaxAngularSpeed", kMaxAngularSpeed},
      {"AngularAcceleration", kAngularAcceleration},
      {"AngularDeceleration", kAngularDeceleration},
  };
  for (auto [name, value] : params) {
    auto* v = new rTVariable<double>(name);
    v->SetValue(value);
    space->Add(v);
  }
}

namespace {
constexpr double kEpsilon = 1e-6;

// A speed, acceleration or deceleration of 0 (or below) sets no limit, as a
// joint's MaxSpeed of 0 does: an envelope given 0 would not move at all and
// the move would end with the tool where it started.
double Limit(double value) { return value > 0.0 ? value : std::numeric_limits<double>::infinity(); }

// The envelope moves the fraction 0 … 1 of a path of the given length.
void Plan(rEnvelopeInterpolator& e, double length, double speed, double acc, double dec) {
  // Dividing by the length turns path units into fractions: 500 long at speed 1000 and
  // acceleration 2000 gives 2 and 4 per second. An unlimited value stays infinite. A path shorter
  // than kEpsilon gets the end value 0, which avoids dividing by almost nothing and leaves that
  // part at its start.
  if (length >= kEpsilon) {
    e.SetMaxSpeed(Limit(speed) / length);
    e.SetAcceleration(Limit(acc) / length);
    e.SetDeceleration(Limit(dec) / length);
    e.SetEndValue(1.0);
  } else {
    e.SetMaxSpeed(0);
    e.SetAcceleration(0);
    e.SetDeceleration(0);
    e.SetEndValue(0);
  }
}
}  // namespace

bool rLinearTargetInterpolator::InitializeAB(rJointSet* a, rJointSet* b, double requested) {
  auto* ca = dynamic_cast<rKinChain*>(a);
  auto* cb = dynamic_cast<rKinChain*>(b);
  if (!ca || !cb) return false;
  if (!ca->MakeComplete() || !cb->MakeComplete()) throw UnreachableException();
  if (!InitJoints(a, b, requested)) return false;
  // The first InitJoints finds the time the free joints need by themselves, so c is the least
  // duration for the tool as well.
  const double c = std::max(requested, JointCycleTime());

  // A parameter the point lacks (its parameters were removed, say) counts
  // as 0, that is as no limit.
  auto param = [&](const char* name) { return b->GetParameter(name, 0.0); };
  startTarget_ = ca->GetTarget();
  endTarget_ = cb->GetTarget();
  startPos_ = startTarget_.GetPosition();
  endPos_ = endTarget_.GetPosition();
  double x, y, z, angle;
  rMatrix::AtoB(startTarget_, endTarget_).GetAxisAngle(&x, &y, &z, &angle);
  angle = std::fabs(angle);
  const double dx = endPos_.x - startPos_.x, dy = endPos_.y - startPos_.y, dz = endPos_.z - startPos_.z;
  const double dist = std::sqrt(dx * dx + dy * dy + dz * dz);
  Plan(translation_, dist, param("MaxSpeed"), param("Acceleration"), param("Deceleration"));
  Plan(rotation_, angle, param("MaxAngularSpeed"), param("AngularAcceleration"), param("AngularDeceleration"));
  translation_.SetMinDuration(c);
  rotation_.SetMinDuration(c);
  translation_.Initialize();
  rotation_.Initialize();

  const double jt = JointCycleTime();
  // Here the free joints set the pace. They are already planned for jt, so only the two envelopes
  // are stretched and no second InitJoints is needed.
  if (translation_.GetDuration() < jt && rotation_.GetDuration() < jt) {
    cycleTime_ = jt;
    translation_.SetMinDuration(jt);
    rotation_.SetMinDuration(jt);
    translation_.Initialize();
    rotation_.Initialize();
    return true;
  }
  // The quicker part is replanned to the slower one's duration: with 2.0 s of translation and 0.5
  // s of rotation, the rotation gets a minimum of 2.0 s. The last InitJoints then stretches the
  // free joints to the same time.
  if (translation_.GetDuration() > rotation_.GetDuration()) {
    cycleTime_ = translation_.GetDuration();
    rotation_.SetMinDuration(cycleTime_);
    rotation_.Initialize();
  } else {
    cycleTime_ = rotation_.GetDuration();
    translation_.SetMinDuration(cycleTime_);
    translation_.Initialize();
  }
  return InitJoints(a, b, cycleTime_);
}

bool rLinearTargetInterpolator::InterpolateAB(rJointSet* out, double t) {
  auto* chain = dynamic_cast<rKinChain*>(out);
  if (!chain) return false;
  const double s = translation_.Interpolate(t);
  const double r = rotation_.Interpolate(t);
  // Only the orientation of this matrix is kept. Translation runs on its own fraction s, so the
  // position is computed separately and must be set after this line.
  currentTarget_ = rMatrix::Interpolate(startTarget_, endTarget_, r);
  currentPos_ = rVector(startPos_.x + s * (endPos_.x - startPos_.x), startPos_.y + s * (endPos_.y - startPos_.y),
                        startPos_.z + s * (endPos_.z - startPos_.z));
  currentTarget_.SetPosition(currentPos_.x, currentPos_.y, currentPos_.z);
  chain->SetTarget(currentTarget_);
  // The free joints move before Inverse, so that the kinematics is solved with them already in
  // their places for time t.
  InterpolateFreeJoints(out, t);
  // An intermediate target out of reach leaves the joints where the
  // kinematics left them; the chain's failure state tells the caller.
  chain->Inverse();
  return true;
}
