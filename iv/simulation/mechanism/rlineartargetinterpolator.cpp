#include "simulation/mechanism/rlineartargetinterpolator.h"

#include <algorithm>
#include <cmath>

#include "rt/rtvariable.h"
#include "scene/rvariablespace.h"
#include "simulation/mechanism/rkinchain.h"

rKinInterpolator::rKinInterpolator(rSimController* controller) : joints_(controller) {}
rKinInterpolator::~rKinInterpolator() = default;

bool rKinInterpolator::InitJoints(rJointSet* a, rJointSet* b, double requested) {
  auto* chain = dynamic_cast<rKinChain*>(b);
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

// The envelope moves the fraction 0 … 1 of a path of the given length.
void Plan(rEnvelopeInterpolator& e, double length, double speed, double acc, double dec) {
  if (length >= kEpsilon) {
    e.SetMaxSpeed(speed / length);
    e.SetAcceleration(acc / length);
    e.SetDeceleration(dec / length);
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
  const double c = std::max(requested, JointCycleTime());

  // A parameter the point lacks (its parameters were removed, say) takes
  // its default: counting it as 0 would leave the tool standing still.
  auto param = [&](const char* name, double fallback) { return b->GetParameter(name, fallback); };
  startTarget_ = ca->GetTarget();
  endTarget_ = cb->GetTarget();
  startPos_ = startTarget_.GetPosition();
  endPos_ = endTarget_.GetPosition();
  double x, y, z, angle;
  rMatrix::AtoB(startTarget_, endTarget_).GetAxisAngle(&x, &y, &z, &angle);
  angle = std::fabs(angle);
  const double dx = endPos_.x - startPos_.x, dy = endPos_.y - startPos_.y, dz = endPos_.z - startPos_.z;
  const double dist = std::sqrt(dx * dx + dy * dy + dz * dz);
  Plan(translation_, dist, param("MaxSpeed", kMaxSpeed), param("Acceleration", kAcceleration),
       param("Deceleration", kDeceleration));
  Plan(rotation_, angle, param("MaxAngularSpeed", kMaxAngularSpeed),
       param("AngularAcceleration", kAngularAcceleration), param("AngularDeceleration", kAngularDeceleration));
  translation_.SetMinDuration(c);
  rotation_.SetMinDuration(c);
  translation_.Initialize();
  rotation_.Initialize();

  const double jt = JointCycleTime();
  if (translation_.GetDuration() < jt && rotation_.GetDuration() < jt) {
    cycleTime_ = jt;
    translation_.SetMinDuration(jt);
    rotation_.SetMinDuration(jt);
    translation_.Initialize();
    rotation_.Initialize();
    return true;
  }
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
  currentTarget_ = rMatrix::Interpolate(startTarget_, endTarget_, r);
  currentPos_ = rVector(startPos_.x + s * (endPos_.x - startPos_.x), startPos_.y + s * (endPos_.y - startPos_.y),
                        startPos_.z + s * (endPos_.z - startPos_.z));
  currentTarget_.SetPosition(currentPos_.x, currentPos_.y, currentPos_.z);
  chain->SetTarget(currentTarget_);
  InterpolateFreeJoints(out, t);
  // An intermediate target out of reach leaves the joints where the
  // kinematics left them; the chain's failure state tells the caller.
  chain->Inverse();
  return true;
}
