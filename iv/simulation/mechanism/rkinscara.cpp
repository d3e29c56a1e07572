/*
 * Solves a four-axis arm in closed form. Forward chains the joint motions into a target, while
 * Inverse and NearestConfig both take two elbow solutions from Solve and differ in how they choose
 * between them. Inverse obeys the object's ElbowRight and ArmAngle; NearestConfig goes by the
 * current joints and writes its choice back to those variables. Both check the whole result for
 * finiteness before they change the object. The lengths are read from the variables on each call,
 * so no derived value can go stale.
 */
#include "simulation/mechanism/rkinscara.h"

#include <cmath>
#include <limits>

#include "foundation/rstream.h"
#include "scene/rmatevaluator.h"
#include "scene/rvariablespace.h"
#include "simulation/mechanism/rkincheck.h"
#include "simulation/mechanism/rkinmath.h"

using namespace rKinMath;

namespace {
constexpr double kScaraSnap = 0.0001;      // below this both coordinates count as 0
constexpr double kOnAxis = 0.00001;   // the target on the first axis
// A stretched or folded arm is accepted within this many rounding units:
// a pose of Forward, taken through a base and a tool frame and back, lands
// up to two of them beyond the reach.
constexpr double kScaraReachUlps = 4.0;

rTVariable<bool>* ElbowRight(const rKinObject* o) {
  return dynamic_cast<rTVariable<bool>*>(o->GetVarSpace()->Find("ElbowRight"));
}
rTLimitVariable<double>* ArmAngle(const rKinObject* o) {
  return dynamic_cast<rTLimitVariable<double>*>(o->GetVarSpace()->Find("ArmAngle"));
}
}  // namespace

rKinScara::rKinScara() { AddVariables(); }

rKinScara::rKinScara(const rKinScara& o)
    : rKinematics(o),
      LinkLength1(o.LinkLength1),
      LinkLength2(o.LinkLength2),
      JointOffset1(o.JointOffset1),
      WristHeight(o.WristHeight) {
  AddVariables();
}

void rKinScara::AddVariables() {
  for (rVariable* v : {&LinkLength1, &LinkLength2, &JointOffset1}) v->SetFlag(rVariable::NotListed);
  WristHeight.SetFlag(rVariable::NotListed | rVariable::HiddenInBehaviour);
  for (rVariable* v : {&LinkLength1, &LinkLength2, &JointOffset1, &WristHeight}) AddVariable(v);
}

void rKinScara::Finalize() {
  rKinRequireFinite({LinkLength1.GetValue(), LinkLength2.GetValue(), JointOffset1.GetValue(), WristHeight.GetValue()},
                    "Error Finalizing rKinScara");
  rFunctionality::Finalize();
}

bool rKinScara::ReadToken(rStream* s, rString& key) {
  rTVariable<double>* values[] = {&LinkLength1, &LinkLength2, &WristHeight, &JointOffset1};
  // KeyIndex counts from 1 in the order of this list, so values[] must keep the same order, with
  // WristHeight ahead of JointOffset1. The last two keys are still accepted, but their values are
  // read and dropped so that the stream stands at the next token.
  const int k = key.KeyIndex("LinkLength1:LinkLength2:WristHeight:JointOffset1:ArmConfiguration:JointCount:");
  if (k >= 1 && k <= 4) {
    double v = 0;
    *s >> v;
    if (s->Assert()) values[k - 1]->SetValue(v);
  } else if (k == 5) {
    rString dropped;
    *s >> dropped;
  } else if (k == 6) {
    double dropped = 0;
    *s >> dropped;
  } else {
    return rFunctionality::ReadToken(s, key);
  }
  return s->Assert();
}

bool rKinScara::WriteContent(rStream* s) {
  if (!rFunctionality::WriteContent(s)) return false;
  rWriteKinParameters(s, {{"LinkLength1", &LinkLength1}, {"LinkLength2", &LinkLength2},
                          {"JointOffset1", &JointOffset1}, {"WristHeight", &WristHeight}});
  return s->Assert();
}

bool rKinScara::Forward(rKinObject* object) const {
  const double* j = object->GetJoints();
  rMatrix t;
  t.TranslateRelZ(WristHeight.GetValue());
  t.RotateRelZ(j[0]);
  t.TranslateRelX(LinkLength1.GetValue());
  t.RotateRelZ(j[1]);
  t.TranslateRelX(LinkLength2.GetValue());
  // J3 counts downwards: with WristHeight 500 and J3 = 120 the flange lies at z = 380, and the
  // inverse gets 500 - 380 = 120 back.
  t.TranslateRelZ(-j[2]);
  t.RotateRelZ(j[3]);
  rKinRequireFinite(t, "Error Calculating Forward in rKinScara");
  object->SetTarget(t);
  return true;
}

// On false, arm is only partly filled. On true, right and left are filled only if onAxis is false,
// so callers must test onAxis before they read either solution.
bool rKinScara::Solve(const rMatrix& t, Arm& arm) const {
  const double l1 = LinkLength1.GetValue(), l2 = LinkLength2.GetValue();
  const double px = t(0, 3), py = t(1, 3);
  arm.alpha = (std::fabs(py) > kScaraSnap || std::fabs(px) > kScaraSnap) ? std::atan2(py, px) : 0.0;
  arm.r = std::sqrt(px * px + py * py);
  arm.z = t(2, 3);
  // A stretched arm lands a rounding step beyond the reach.
  const double tol = kScaraReachUlps * std::numeric_limits<double>::epsilon() * (std::fabs(l1) + std::fabs(l2) + arm.r);
  // With links of 400 and 300 and r = 700 the tolerance is about 1.2e-12, enough for rounding but
  // far too small to admit a target that is really out of reach.
  if (l1 + l2 + tol < arm.r) return false;
  // Only the rotation about the vertical enters the result, so a tilted target is solved as if
  // level.
  t.GetWPR(nullptr, nullptr, &arm.rot);
  arm.onAxis = arm.r < kOnAxis;
  if (!arm.onAxis) {
    // b1 is the angle between the links at the elbow, b2 the angle at the first axis between the
    // upper arm and the line to the target. With both links 300 and the target at x = 300, y = 0,
    // both are 60 degrees: right gives J1 = 60, J2 = -120, left gives J1 = -60, J2 = 120. J4 is
    // what remains of the target's rotation after J1 + J2.
    const double b1 = rMatEvaluator::sssa(arm.r, l1, l2);
    double b2 = rMatEvaluator::sssa(l2, l1, arm.r);
    if (b1 < 0.00001) b2 = 0;
    const double a = arm.alpha;
    arm.right[0] = (a + b2) * kDeg;
    arm.right[1] = -(180.0 - b1 * kDeg);
    arm.right[2] = arm.rot - ((a + b2 + b1) * kDeg - 180.0);
    arm.left[0] = (a - b2) * kDeg;
    arm.left[1] = 180.0 - b1 * kDeg;
    arm.left[2] = arm.rot - ((a - b2 - b1) * kDeg + 180.0);
  }
  return true;
}

bool rKinScara::Inverse(rKinObject* object) const {
  Arm arm;
  if (!Solve(object->GetTarget(), arm)) return false;
  const double l1 = LinkLength1.GetValue(), l2 = LinkLength2.GetValue();
  const double tol = kScaraReachUlps * std::numeric_limits<double>::epsilon() * (std::fabs(l1) + std::fabs(l2) + arm.r);
  // Links of 400 and 300 cannot reach closer than 100, so r = 50 fails here. It also means that
  // the on-axis branch below is entered only when the links are equal to within about 0.00001.
  if (std::fabs(l1 - l2) > arm.r + tol) return false;
  auto* elbow = ElbowRight(object);
  const bool right = elbow && elbow->GetValue();
  double s[4];
  if (!arm.onAxis) {
    const double* sol = right ? arm.right : arm.left;
    s[0] = sol[0];
    s[1] = sol[1];
    s[3] = sol[2];
  } else {
    const auto* angle = ArmAngle(object);
    const double a = angle ? angle->GetValue() : 0.0;
    // ArmAngle is mirrored for the left arm. NearestConfig stores it with the same sign rule: a
    // left arm at J1 = 30 stores -30, which is turned back into 30 here.
    s[0] = right ? a : -a;
    s[1] = right ? -180.0 : 180.0;
    s[3] = arm.rot - (s[0] + s[1]);
  }
  s[2] = WristHeight.GetValue() - arm.z;
  rKinRequireFinite(s, 4, "Error Calculating Inverse in rKinScara");
  double* j = object->GetJoints();
  for (int i = 0; i < 4; ++i) j[i] = s[i];
  return true;
}

bool rKinScara::NearestConfig(rKinObject* object) const {
  Arm arm;
  if (!Solve(object->GetTarget(), arm)) return false;
  auto* elbow = ElbowRight(object);
  double* j = object->GetJoints();
  // The answer is checked whole before anything of the object changes.
  double s[4] = {j[0], j[1], 0.0, 0.0};
  bool right;
  if (!arm.onAxis) {
    const double dl = std::fabs(j[0] - arm.left[0]) + std::fabs(j[1] - arm.left[1]);
    const double dr = std::fabs(j[0] - arm.right[0]) + std::fabs(j[1] - arm.right[1]);
    // A tie goes to the right arm, as with a stretched arm, where both solutions coincide.
    right = !(dr > dl);
    const double* sol = right ? arm.right : arm.left;
    s[0] = sol[0];
    s[1] = sol[1];
    s[3] = sol[2];
  } else {
    // J1 and J2 stay as s was preset from the current joints; the sign of J2 tells which arm it
    // is, and J4 alone takes up the target's rotation.
    right = j[1] <= 0;
    s[3] = arm.rot - (j[0] + j[1]);
  }
  s[2] = WristHeight.GetValue() - arm.z;
  rKinRequireFinite(s, 4, "Error Calculating Nearest Inverse in rKinScara");
  for (int i = 0; i < 4; ++i) j[i] = s[i];
  if (elbow) elbow->SetValue(right);
  if (arm.onAxis)
    if (auto* angle = ArmAngle(object)) angle->SetValue(right ? j[0] : -j[0]);
  return true;
}

bool rKinScara::ConstrainParams(rKinObject* object) const {
  if (auto* angle = ArmAngle(object)) angle->SetFlag(rVariable::Visible);
  return true;
}

bool rKinScara::RelaxParams(rKinObject* object) const {
  if (auto* angle = ArmAngle(object)) angle->UnsetFlags(rVariable::Visible);
  return true;
}

void rKinScara::FillKinObjectVarSpace(rVariableSpace* space) const {
  space->Add(new rTVariable<bool>("ElbowRight"));
  auto* angle = new rTLimitVariable<double>("ArmAngle", -180.0, 180.0);
  angle->UnsetFlags(rVariable::Visible);
  space->Add(angle);
}
