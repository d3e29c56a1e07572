/*
 * Solves a three-arm delta robot in both directions and derives the angles of its passive parts.
 * Forward and UpdateSecondaryJoints both find the plate point from the arm joints with PlatePoint
 * and pass it to Secondary; Inverse solves each arm on its own and then refreshes the secondary
 * joints from the result. Resolve must run before any solving, since the squared lower arm and the
 * radius difference are 0 until then. Lengths share one unit, and joints are in degrees.
 */
#include "simulation/mechanism/rkindelta.h"

#include <algorithm>
#include <cmath>

#include "foundation/rstream.h"
#include "local/rxlt.h"
#include "scene/rmessage.h"
#include "simulation/mechanism/rkincheck.h"
#include "simulation/mechanism/rkinmath.h"

using namespace rKinMath;

namespace {
constexpr double kCos60 = 0.5;
constexpr double kSin60 = 0.86602540378443864676;
const char* const kSecondaryNames[9] = {"phi", "psi", "delta", "rz1", "ry1", "rz2", "ry2", "rz3", "ry3"};

// The angle opposite side a between sides b and c.
double Tri(double a, double b, double c) {
  // Law of cosines, in radians: sides 3 and 4 with 5 opposite give cosine 0 and so a right angle.
  // The clamp matters because rounding can push the cosine of a stretched triangle just past 1 or
  // -1, where acos returns NaN.
  if (a <= 0 || c <= 0) return 0.0;
  if (b <= 0) return kPi / 2;
  double cosine = (b * b + c * c - a * a) / (2.0 * b * c);
  if (cosine > 1) cosine = 1;
  if (cosine < -1) cosine = -1;
  return std::acos(cosine);
}

// (x, y) in the frame of arm k (0, 1, 2).
void ArmFrame(int k, double x, double y, double& xk, double& yk) {
  // Turns the point back by k times 120 degrees, so xk runs outward along the arm and yk sideways
  // to it. For (0, 100), arm 1 sees about (86.6, -50) and arm 2 about (-86.6, -50).
  switch (k) {
    case 0: xk = x; yk = y; break;
    case 1: xk = -kCos60 * x + kSin60 * y; yk = -kSin60 * x - kCos60 * y; break;
    default: xk = -kCos60 * x - kSin60 * y; yk = kSin60 * x - kCos60 * y; break;
  }
}
}  // namespace

rKinDelta::rKinDelta() { AddVariables(); }

rKinDelta::rKinDelta(const rKinDelta& o)
    : rKinematics(o),
      LinkLength1(o.LinkLength1),
      LinkLength2(o.LinkLength2),
      Height1(o.Height1),
      Height2(o.Height2),
      ShoulderOffset(o.ShoulderOffset),
      WristOffset(o.WristOffset),
      l2Squared_(o.l2Squared_),
      radius_(o.radius_) {
  // The copy registers its own members, so its variable list does not refer to those of o.
  AddVariables();
}

void rKinDelta::AddVariables() {
  for (rVariable* v : {&LinkLength1, &LinkLength2, &Height1, &Height2, &ShoulderOffset, &WristOffset}) {
    v->SetFlag(rVariable::NotListed);
    AddVariable(v);
  }
}

void rKinDelta::Resolve() {
  rFunctionality::Resolve();
  const double l2 = LinkLength2.GetValue();
  const double r = ShoulderOffset.GetValue() - WristOffset.GetValue();
  // Checked before either derived value is stored, so a failed Resolve leaves the previous pair in
  // place.
  if (!std::isfinite(l2) || !std::isfinite(r)) throw rMessage(rxlt("Error Reolving rKinDelta"));
  l2Squared_ = l2 * l2;
  radius_ = r;
}

void rKinDelta::Finalize() { rFunctionality::Finalize(); }

bool rKinDelta::ReadToken(rStream* s, rString& key) {
  rTVariable<double>* values[] = {&LinkLength1, &LinkLength2, &Height1, &Height2, &ShoulderOffset, &WristOffset};
  const int k = key.KeyIndex("LinkLength1:LinkLength2:Height1:Height2:ShoulderOffset:WristOffset:MountOffset");
  if (k >= 1 && k <= 7) {
    double v = 0;
    *s >> v;
    // The array must keep the order of the key list. The seventh key, MountOffset, has no
    // variable: its number is consumed so that reading can go on, then dropped.
    if (k <= 6 && s->Assert()) values[k - 1]->SetValue(v);
  } else {
    return rFunctionality::ReadToken(s, key);
  }
  return s->Assert();
}

bool rKinDelta::WriteContent(rStream* s) {
  if (!rFunctionality::WriteContent(s)) return false;
  rWriteKinParameters(s, {{"LinkLength1", &LinkLength1}, {"LinkLength2", &LinkLength2}, {"Height1", &Height1},
                          {"Height2", &Height2}, {"ShoulderOffset", &ShoulderOffset},
                          {"WristOffset", &WristOffset}});
  return s->Assert();
}

const char* rKinDelta::GetSecondaryJointName(int i) const { return i >= 0 && i < 9 ? kSecondaryNames[i] : nullptr; }

// Intersects three spheres of the lower arm's length around the elbows. Each elbow is shifted
// inward by the wrist offset, which shrinks the plate to a single point. With LinkLength1 200,
// LinkLength2 500, radius_ 100 and all joints 0, the elbows lie 300 from the axis and the point is
// (0, 0, 400), as 500² - 300² = 400².
bool rKinDelta::PlatePoint(const double* j, double w[3]) const {
  const double l1 = LinkLength1.GetValue();
  double e[3][3];
  for (int k = 0; k < 3; ++k) {
    double s, c;
    SinCosDeg(j[k], s, c);
    const double a = l1 * c + radius_;
    const double dirx = k == 0 ? 1.0 : -kCos60, diry = k == 0 ? 0.0 : (k == 1 ? kSin60 : -kSin60);
    e[k][0] = dirx * a;
    e[k][1] = diry * a;
    e[k][2] = l1 * s;
  }
  const double a[3] = {e[1][0] - e[0][0], e[1][1] - e[0][1], e[1][2] - e[0][2]};
  const double b[3] = {e[2][0] - e[0][0], e[2][1] - e[0][1], e[2][2] - e[0][2]};
  double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  const double nl = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // Elbows in line span no plane, so there is no normal to build on. The same test stops NaN or
  // infinite input.
  if (nl == 0 || !std::isfinite(nl)) return false;
  for (double& v : n) v /= nl;
  double m[3] = {n[1] * a[2] - n[2] * a[1], n[2] * a[0] - n[0] * a[2], n[0] * a[1] - n[1] * a[0]};
  const double ml = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
  for (double& v : m) v /= ml;
  const double bb = b[0] * b[0] + b[1] * b[1] + b[2] * b[2];
  const double ab = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  const double mb = m[0] * b[0] + m[1] * b[1] + m[2] * b[2];
  // Places c at equal distance from all three elbows, measured from elbow 0: a/2 + t*m is
  // equidistant from elbows 0 and 1 for any t, and this t makes elbow 2 equal as well.
  const double t = (bb - ab) / (2.0 * mb);
  double c[3], cc = 0;
  for (int i = 0; i < 3; ++i) {
    c[i] = a[i] / 2 + t * m[i];
    cc += c[i] * c[i];
  }
  // What remains of the lower arm's length after reaching c is the height along the normal. When
  // nothing remains, h is 0 and the point lies in the elbows' plane.
  const double h2 = l2Squared_ - cc;
  const double h = h2 < 0 ? 0.0 : std::sqrt(h2);
  for (int i = 0; i < 3; ++i) w[i] = e[0][i] + c[i] + h * n[i];
  return true;
}

void rKinDelta::Secondary(const double w[3], double* out) const {
  const double l1 = LinkLength1.GetValue(), l2 = LinkLength2.GetValue();
  for (int k = 0; k < 3; ++k) {
    double x, y;
    ArmFrame(k, w[0], w[1], x, y);
    // Keeps asin within its domain when the point lies further sideways than the lower arm is
    // long.
    if (y > l2) y = l2;
    if (y < -l2) y = -l2;
    const double u = radius_ - x;
    out[3 + 2 * k] = l2 != 0 ? std::asin(y / l2) * kDeg : 0.0;
    // The angle at the elbow between the upper arm and the lower arm projected into the arm's
    // plane. In the example at PlatePoint the cosine is (200² + 500² - 412.3²) / (2 * 200 * 500) =
    // 0.6, about 53.1 degrees.
    out[4 + 2 * k] = Tri(std::sqrt(u * u + w[2] * w[2]), l1, std::sqrt(std::max(l2Squared_ - y * y, 0.0))) * kDeg;
  }
  // The shaft is measured from a pivot Height2 behind the plate point's origin; its angles are set
  // to 0 when its length is 0.
  const double z = w[2] + Height2.GetValue();
  const double delta = std::sqrt(w[0] * w[0] + w[1] * w[1] + z * z);
  out[2] = delta;
  if (delta > 0) {
    out[0] = std::atan2(-w[1], z) * kDeg;
    out[1] = std::asin(w[0] / delta) * kDeg;
  } else {
    out[0] = out[1] = 0.0;
  }
}

bool rKinDelta::UpdateSecondaryJoints(rKinObject* object) const {
  double w[3];
  if (!PlatePoint(object->GetJoints(), w)) return false;
  // Results go to a local array first, so a failed check throws before the object is changed.
  double sec[9];
  Secondary(w, sec);
  rKinRequireFinite(sec, 9, "Error Calculating Secondary Joints in rKinDelta");
  std::copy(sec, sec + 9, object->GetSecondaryJoints());
  return true;
}

bool rKinDelta::Forward(rKinObject* object) const {
  double w[3];
  if (!PlatePoint(object->GetJoints(), w)) return false;
  double sec[9];
  Secondary(w, sec);
  rMatrix t;
  t.TranslateRelZ(Height1.GetValue());
  t.RotateRelX(sec[0]);
  t.RotateRelY(sec[1]);
  t.TranslateRelZ(sec[2]);
  // Undoing the two shaft rotations after moving along the shaft leaves a pure translation, so J4
  // alone sets the tool's orientation.
  t.RotateRelY(-sec[1]);
  t.RotateRelX(-sec[0]);
  t.RotateRelZ(object->GetJoints()[3]);
  rKinRequireFinite(t, "Error Calculating Forward in rKinDelta");
  rKinRequireFinite(sec, 9, "Error Calculating Forward in rKinDelta");
  std::copy(sec, sec + 9, object->GetSecondaryJoints());
  object->SetTarget(t);
  return true;
}

bool rKinDelta::Inverse(rKinObject* object) const {
  const rMatrix& t = object->GetTarget();
  const double l1 = LinkLength1.GetValue(), l2 = LinkLength2.GetValue();
  const double z = t(2, 3) - (Height1.GetValue() + Height2.GetValue());
  // Only targets at least 0.1 beyond both heights in +Z are solved.
  if (z < 0.1) return false;
  double* joints = object->GetJoints();
  for (int k = 0; k < 3; ++k) {
    double x, y;
    ArmFrame(k, t(0, 3), t(1, 3), x, y);
    if (std::fabs(y) > l2) return false;
    const double u = radius_ - x;
    const double l = std::sqrt(l2Squared_ - y * y);
    const double d = std::sqrt(u * u + z * z);
    const double e = std::sqrt(x * x + z * z);
    // The upper arm, the projected lower arm and the shoulder distance d must close a triangle.
    // NaN passes these comparisons, since each is false for it, and is caught by the finite check
    // on jk.
    if (d > l1 + l || std::fabs(l - l1) > d) return false;
    // Each arm's joint is stored as soon as it is known: a later arm that
    // cannot reach (or a vertical tool axis) leaves the earlier ones set.
    // A value that is no number is never stored.
    const double jk = (kPi - Tri(l, d, l1) - Tri(e, d, radius_)) * kDeg;
    rKinRequireFinite(&jk, 1, "Error Calculating Inverse in rKinDelta");
    joints[k] = jk;
  }
  // J4 is the heading of the target's X axis in the XY plane: (0, 1) gives 90 degrees. With both
  // components 0 there is no heading to take.
  const double nx = t(0, 0), ny = t(1, 0);
  if (nx == 0 && ny == 0) return false;
  const double j4 = std::atan2(ny, nx) * kDeg;
  rKinRequireFinite(&j4, 1, "Error Calculating Inverse in rKinDelta");
  joints[3] = j4;
  // Comes last because it reads the arm joints just stored in the object.
  UpdateSecondaryJoints(object);
  return true;
}
