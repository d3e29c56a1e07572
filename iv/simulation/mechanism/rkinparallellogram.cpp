/*
 * Solves an arm whose second and third joints move in a vertical plane while the tool is kept
 * level. Forward chains the link transforms; Inverse takes the base angle from the target's x and
 * y, solves a triangle of the two arm links, and derives the last joint from the target's heading.
 * The link lengths are variables that are registered per object, read and written by key, and
 * checked for finite values in Finalize.
 */
#include "simulation/mechanism/rkinparallellogram.h"

#include <cmath>
#include <limits>

#include "foundation/rstream.h"
#include "scene/rmatevaluator.h"
#include "simulation/mechanism/rkincheck.h"
#include "simulation/mechanism/rkinmath.h"

using namespace rKinMath;

namespace {
// When both coordinates lie within this distance of 0 their angle is taken as 0, as atan2 would
// only return the direction of rounding noise.
constexpr double kSnap = 0.0001;
constexpr double kReachUlps = 4.0;
}  // namespace

rKinParallellogram::rKinParallellogram() { AddVariables(); }

rKinParallellogram::rKinParallellogram(const rKinParallellogram& o)
    : rKinematics(o),
      LinkLength1(o.LinkLength1),
      LinkLength2(o.LinkLength2),
      LinkLength3(o.LinkLength3),
      LinkLength4(o.LinkLength4),
      LinkLength5(o.LinkLength5),
      JointOffset1(o.JointOffset1),
      JointOffset3(o.JointOffset3) {
  AddVariables();
}

void rKinParallellogram::AddVariables() {
  for (rVariable* v :
       {&LinkLength1, &LinkLength2, &LinkLength3, &LinkLength4, &LinkLength5, &JointOffset1, &JointOffset3}) {
    v->SetFlag(rVariable::NotListed);
    AddVariable(v);
  }
}

void rKinParallellogram::Finalize() {
  rKinRequireFinite({LinkLength1.GetValue(), LinkLength2.GetValue(), LinkLength3.GetValue(), LinkLength4.GetValue(),
                     LinkLength5.GetValue(), JointOffset1.GetValue(), JointOffset3.GetValue()},
                    "Error Finalizing rKinParallellogram");
  rFunctionality::Finalize();
}

bool rKinParallellogram::ReadToken(rStream* s, rString& key) {
  rTVariable<double>* values[] = {&LinkLength1, &LinkLength2, &LinkLength3, &LinkLength4,
                                  &LinkLength5, &JointOffset1, &JointOffset3};
  // The index counts from 1, so the first seven keys must keep the order of values[]: JointOffset1
  // is sixth and goes to values[5]. The later keys are parsed and dropped to bring the stream to
  // the next key.
  const int k = key.KeyIndex(
      "LinkLength1:LinkLength2:LinkLength3:LinkLength4:LinkLength5:JointOffset1:JointOffset3:MountOffset:"
      "Config1:Config2:Config3:Config4:Config5:Config6:Config7:Config8");
  if (k >= 1 && k <= 7) {
    double v = 0;
    *s >> v;
    if (s->Assert()) values[k - 1]->SetValue(v);
  } else if (k == 8) {
    rMatrix dropped;
    *s >> dropped;
  } else if (k >= 9) {
    rString dropped;
    *s >> dropped;
  } else {
    return rFunctionality::ReadToken(s, key);
  }
  return s->Assert();
}

bool rKinParallellogram::WriteContent(rStream* s) {
  if (!rFunctionality::WriteContent(s)) return false;
  rWriteKinParameters(s, {{"LinkLength1", &LinkLength1}, {"LinkLength2", &LinkLength2},
                          {"LinkLength3", &LinkLength3}, {"LinkLength4", &LinkLength4},
                          {"LinkLength5", &LinkLength5}, {"JointOffset1", &JointOffset1},
                          {"JointOffset3", &JointOffset3}});
  return s->Assert();
}

bool rKinParallellogram::Forward(rKinObject* object) const {
  const double* j = object->GetJoints();
  rMatrix t;
  t.TranslateAbsZ(LinkLength1.GetValue());
  t.RotateRelZ(-j[0]);
  t.TranslateRelX(JointOffset1.GetValue());
  t.RotateRelY(j[1]);
  t.TranslateRelX(LinkLength2.GetValue());
  t.RotateRelY(j[2]);
  t.TranslateRelZ(JointOffset3.GetValue());
  t.TranslateRelX(LinkLength3.GetValue());
  // Cancels the pitch of the two arm joints, so link 4 stays horizontal for any j[1] and j[2]. The
  // turn of 90 that follows points link 5 straight down.
  t.RotateRelY(-j[1] - j[2]);
  t.TranslateRelX(LinkLength4.GetValue());
  t.RotateRelY(90);
  t.TranslateRelX(LinkLength5.GetValue());
  t.RotateRelX(-j[5]);
  t.RotateRelY(90);
  // A parameter changed to a non-finite value since Finalize gives no pose.
  const double* m = t.Data();
  for (int i = 0; i < 16; ++i)
    if (!std::isfinite(m[i])) return false;
  object->SetTarget(t);
  return true;
}

bool rKinParallellogram::Inverse(rKinObject* object) const {
  const double l1 = LinkLength1.GetValue(), l2 = LinkLength2.GetValue(), l3 = LinkLength3.GetValue();
  const double l4 = LinkLength4.GetValue(), l5 = LinkLength5.GetValue(), a1 = JointOffset1.GetValue();

  // Only the rotation about Z of the target counts.
  rMatrix t = object->GetTarget();
  rVector n = t.GetN();
  // A nearly vertical N has no usable heading, so the X axis stands in for it.
  if (std::fabs(n.z) > 0.999) n = rVector(1, 0, 0);
  // Projects N onto the horizontal plane: n = (0.6, 0, 0.8) gives o = (0, 1, 0) after scaling and
  // nl = (1, 0, 0).
  rVector o(-n.y, n.x, 0);  // (0, 0, 1) x n
  const double ol = std::sqrt(o.x * o.x + o.y * o.y);
  if (ol > 0) o = rVector(o.x / ol, o.y / ol, 0);
  const rVector nl(o.y, -o.x, 0);  // o x (0, 0, 1)
  t.SetN(nl);
  t.SetO(o);
  t.SetA(rVector(0, 0, 1));
  t.Uniform();
  const rVector level = t.GetN();

  const double px = t(0, 3), py = t(1, 3);
  // Height of the wrist above the shoulder: link 5 hangs down, so its length is added back. With
  // l1 = 400, l5 = 100 and a target at z = 300 this is 0.
  const double z = t(2, 3) + l5 - l1;
  // Negated because Forward turns by -j[0]: a target at (0, 500) gives -90 degrees.
  const double theta1 = (std::fabs(py) > kSnap || std::fabs(px) > kSnap) ? -std::atan2(py, px) : 0.0;
  const double r = std::sqrt(px * px + py * py);
  const double g = r - (l4 + a1);
  const double d = std::sqrt(z * z + g * g);
  // A stretched or folded arm lands a rounding step beyond its reach: d is
  // made from the target's coordinates, which carry the rounding of every
  // length that built them, less the lengths of the base; a few units in the
  // last place of their sum. A target nearer than the folded arm reaches
  // makes no triangle of the links.
  const double scale = std::fabs(l1) + std::fabs(l2) + std::fabs(l3) + std::fabs(l4) + std::fabs(l5) + std::fabs(a1) +
                       std::fabs(JointOffset3.GetValue()) + std::fabs(t(0, 3)) + std::fabs(t(1, 3)) +
                       std::fabs(t(2, 3));
  const double tol = kReachUlps * std::numeric_limits<double>::epsilon() * scale;
  if (l2 + l3 + tol < d) return false;
  if (std::fabs(l2 - l3) > d + tol) return false;
  const double beta = (std::fabs(z) > kSnap || std::fabs(g) > kSnap) ? std::atan2(z, g) : 0.0;
  // A positive turn about Y lowers the arm, hence the minus sign. For l2 = l3 = 100, z = 0 and d =
  // 141.42 the triangle has 45 degrees at the shoulder and 90 at the elbow, so theta2 = -45,
  // theta3 = 90 and theta5 = 45.
  const double theta2 = -(beta + rMatEvaluator::sssa(l3, l2, d));
  const double theta3 = kPi - rMatEvaluator::sssa(d, l3, l2);
  const double theta5 = kPi / 2 - theta2 - theta3;
  const double psi =
      (std::fabs(level.y) > kSnap || std::fabs(level.x) > kSnap) ? std::atan2(level.y, level.x) : 0.0;
  // The half turn matches Forward, where zero joints leave N along -X: psi = 180 then gives 360,
  // which wraps to 0.
  double j6 = (theta1 + psi) * kDeg + 180.0;
  // Has to come before the loops, because an infinite j6 would never step into range.
  rKinRequireFinite({theta1, theta2, theta3, theta5, j6}, "Error Calculating Inverse in rKinParallellogram");
  while (j6 > 180.0) j6 -= 360.0;
  while (j6 < -180.0) j6 += 360.0;

  // Reached only after the reach tests, so an unreachable target leaves the object's joints as
  // they were.
  double* j = object->GetJoints();
  j[0] = theta1 * kDeg;
  j[1] = theta2 * kDeg;
  j[2] = theta3 * kDeg;
  j[3] = 0.0;
  j[4] = theta5 * kDeg;
  j[5] = j6;
  return true;
}
