#include "simulation/mechanism/rkinarticulated.h"

#include <cmath>
#include <limits>

#include "foundation/rstream.h"
#include "local/rxlt.h"
#include "scene/rmessage.h"
#include "scene/rvariablespace.h"
#include "simulation/mechanism/rkinmath.h"

using namespace rKinMath;

namespace {

const char* const kDefaultNames[8] = {"000", "100", "010", "110", "001", "101", "011", "111"};

// Within this angle (radians) of 0, or of a half turn, J5 is taken as 0 (or
// a half turn) and the wrist axes 4 and 6 as one.
constexpr double kWristSingular = 0.00001;
// The wrist centre counts as on the first axis within this fraction of the
// robot's size, the rounding of the pose: any farther, its own heading fixes
// J1, and keeping a given J1 there would move the flange off the target (on
// an arm measured in metres a wrist centre 5e-5 from the axis is 7e-5 away
// from where a J1 a quarter turn off puts it). Configurations are named
// backwards when the wrist centre lies behind the first axis by more than
// the same fraction.
constexpr double kShoulderSingular = 1e-12;
// The arm is accepted as fully stretched or folded within this many
// rounding units of the sizes involved.
constexpr double kReachUlps = 64.0;

rTStepVariable<rString>* ConfigVar(const rKinObject* o) {
  return dynamic_cast<rTStepVariable<rString>*>(o->GetVarSpace()->Find("Configuration"));
}
rTLimitVariable<double>* JointVar(const rKinObject* o, const char* name) {
  return dynamic_cast<rTLimitVariable<double>*>(o->GetVarSpace()->Find(name));
}
double ValueOf(const rTLimitVariable<double>* v) { return v ? v->GetValue() : 0.0; }
// The value of a free-joint variable, found where FillKinObjectVarSpace put
// it (the solver reads both on every solve), else by name.
double FreeValue(const rKinObject* o, int index, const char* name) {
  const rVariableSpace* space = o->GetVarSpace();
  rVariable* v = (*space)[index];
  if (!v || !v->GetName().Equals(name)) v = space->Find(name);
  if (!v || v->GetValType() != rTFuncUtil<double>::GetGlobal()) return 0.0;
  return *static_cast<const double*>(v->GetPtr());
}
void ShowVar(rVariable* v, bool show) {
  if (!v) return;
  if (show)
    v->SetFlag(rVariable::Visible);
  else
    v->UnsetFlags(rVariable::Visible);
}

// An angle in [-180, 180) turned by half a turn, staying in that range (a
// tiny negative angle plus 180 rounds to 180 itself).
double HalfTurn(double x) {
  const double y = x - std::copysign(180.0, x);
  return y >= 180.0 ? y - 360.0 : y;
}

rKinArticulated::ArticulatedData* DataOf(const rKinObject* o) {
  return dynamic_cast<rKinArticulated::ArticulatedData*>(o->GetCustomData());
}

}  // namespace

bool rKinArticulated::ArticulatedData::AnySingular() const {
  for (int i = 0; i < 8; ++i)
    if (shoulder[i] || wrist[i]) return true;
  return false;
}

rKinArticulated::rKinArticulated() {
  for (int i = 0; i < 8; ++i) {
    ConfigName[i].SetName(Format("ConfigName%d", i + 1).c_str());
    ConfigName[i].SetValue(kDefaultNames[i]);
  }
  AddVariables();
}

rKinArticulated::rKinArticulated(const rKinArticulated& o)
    : rKinematics(o),
      LinkLength1(o.LinkLength1),
      LinkLength2(o.LinkLength2),
      LinkLength3(o.LinkLength3),
      LinkLength4(o.LinkLength4),
      LinkLength5(o.LinkLength5),
      JointOffset1(o.JointOffset1),
      JointOffset3(o.JointOffset3),
      g_(o.g_) {
  for (int i = 0; i < 8; ++i) {
    ConfigName[i].SetName(o.ConfigName[i].GetName().c_str());
    ConfigName[i].SetFlags(o.ConfigName[i].GetFlags());
    ConfigName[i].SetValue(o.ConfigName[i].GetValue());
  }
  AddVariables();
}

void rKinArticulated::AddVariables() {
  rVariable* vars[] = {&LinkLength1, &LinkLength2, &LinkLength3, &LinkLength4, &LinkLength5, &JointOffset1, &JointOffset3};
  for (rVariable* v : vars) {
    v->SetFlag(rVariable::NotListed);
    AddVariable(v);
  }
  for (auto& v : ConfigName) {
    v.SetFlag(rVariable::NotListed);
    AddVariable(&v);
  }
}

rFunctionality* rKinArticulated::Clone() { return new rKinArticulated(*this); }

void rKinArticulated::Finalize() {
  const double l34 = LinkLength3.GetValue() + LinkLength4.GetValue();
  const double c3 = JointOffset3.GetValue();
  double reach2 = l34 * l34 + c3 * c3;
  if (!(reach2 > 0)) reach2 = 0;
  g_.l1 = LinkLength1.GetValue();
  g_.a1 = JointOffset1.GetValue();
  g_.l2 = LinkLength2.GetValue();
  g_.c3 = c3;
  g_.l34 = l34;
  g_.l5 = LinkLength5.GetValue();
  g_.reach = std::sqrt(reach2);
  g_.phi = std::atan2(c3, l34);
  g_.cphi = g_.reach > 0 ? l34 / g_.reach : 1.0;
  g_.sphi = g_.reach > 0 ? c3 / g_.reach : 0.0;
  g_.size = std::fabs(g_.l1) + std::fabs(g_.a1) + std::fabs(g_.l2) + g_.reach + std::fabs(g_.l5);
  if (!std::isfinite(g_.size) || !std::isfinite(g_.phi)) {
    g_ = Geometry();
    throw rMessage(rxlt("Error Finalizing rKinArticulated"));
  }
  rFunctionality::Finalize();
}

// --- token block --------------------------------------------------------------------

bool rKinArticulated::ReadToken(rStream* s, rString& key) {
  const int k = key.KeyIndex(
      "LinkLength1:LinkLength2:LinkLength3:LinkLength4:LinkLength5:JointOffset1:JointOffset3:"
      "Config1:Config2:Config3:Config4:Config5:Config6:Config7:Config8:MountOffset");
  rTVariable<double>* lengths[] = {&LinkLength1, &LinkLength2, &LinkLength3, &LinkLength4,
                                   &LinkLength5, &JointOffset1, &JointOffset3};
  if (k >= 1 && k <= 7) {
    double v = 0;
    *s >> v;
    if (s->Assert()) lengths[k - 1]->SetValue(v);
  } else if (k >= 8 && k <= 15) {
    rString name;
    *s >> name;
    if (s->Assert()) ConfigName[k - 8].SetValue(name);
  } else if (k == 16) {
    rMatrix dropped;
    *s >> dropped;
  } else {
    return rFunctionality::ReadToken(s, key);
  }
  return s->Assert();
}

bool rKinArticulated::WriteContent(rStream* s) {
  if (!rFunctionality::WriteContent(s)) return false;
  rWriteKinParameters(s, {{"LinkLength1", &LinkLength1}, {"LinkLength2", &LinkLength2},
                          {"LinkLength3", &LinkLength3}, {"LinkLength4", &LinkLength4},
                          {"LinkLength5", &LinkLength5}, {"JointOffset1", &JointOffset1},
                          {"JointOffset3", &JointOffset3}});
  for (int i = 0; i < 8; ++i) {
    *s << "Config" << (i + 1) << " ";
    // Quoted, so that a name with blanks reads back whole.
    ConfigName[i].GetValue().Write(*s);
    *s << "\n";
  }
  return s->Assert();
}

// --- names ----------------------------------------------------------------------------

rString rKinArticulated::GetConfigName(int i) const {
  if (i < 0 || i > 7) return rString();
  return ConfigName[i].GetValue();
}

int rKinArticulated::GetConfigIndex(const char* name) const {
  if (!name) return -1;
  for (int i = 0; i < 8; ++i)
    if (static_cast<const rString*>(const_cast<rTVariable<rString>&>(ConfigName[i]).GetPtr())->Equals(name)) return i;
  return -1;
}

// --- forward --------------------------------------------------------------------------

rMatrix rKinArticulated::ForwardPose(const double joints[6], int* config) const {
  double s1, c1, s2, c2, s23, c23, s4, c4, s5, c5, s6, c6;
  SinCosDeg(joints[0], s1, c1);
  SinCosDeg(joints[1], s2, c2);
  SinCosDeg(joints[1] + joints[2], s23, c23);
  SinCosDeg(joints[3], s4, c4);
  SinCosDeg(joints[4], s5, c5);
  SinCosDeg(joints[5], s6, c6);

  // The wrist centre in the arm plane (x from the first axis, z up) and its
  // frame: R_arm = Rz(-J1) Ry(J2 + J3).
  // The chain reads the lengths as they are now; only the inverse works
  // with the values derived at the last Finalize.
  const double l1 = LinkLength1.GetValue(), a1 = JointOffset1.GetValue(), l2 = LinkLength2.GetValue();
  const double l34 = LinkLength3.GetValue() + LinkLength4.GetValue(), c3 = JointOffset3.GetValue();
  const double l5 = LinkLength5.GetValue();
  const double x = a1 + l2 * c2 + l34 * c23 + c3 * s23;
  const double z = -l2 * s2 - l34 * s23 + c3 * c23;
  const Mat3 arm = {{{c1 * c23, s1, c1 * s23}, {-s1 * c23, c1, -s1 * s23}, {-s23, 0.0, c23}}};
  // The wrist Rx(-J4) Ry(J5) Rx(-J6).
  const Mat3 wrist = {{{c5, -s5 * s6, s5 * c6},
                       {-s4 * s5, c4 * c6 - s4 * c5 * s6, c4 * s6 + s4 * c5 * c6},
                       {-c4 * s5, -s4 * c6 - c4 * c5 * s6, -s4 * s6 + c4 * c5 * c6}}};
  const Mat3 w = Mul(arm, wrist);

  // The flange: Tx(LinkLength5) along the wrist's X, then Ry(90) turns the
  // axes: N = -A_w, O = O_w, A = N_w.
  rMatrix t;
  for (int i = 0; i < 3; ++i) {
    t(i, 0) = -w.m[i][2];
    t(i, 1) = w.m[i][1];
    t(i, 2) = w.m[i][0];
  }
  t(0, 3) = x * c1 + l5 * w.m[0][0];
  t(1, 3) = -x * s1 + l5 * w.m[1][0];
  t(2, 3) = l1 + z + l5 * w.m[2][0];

  if (config) {
    // The same split Solve makes: the wrist pass by the sign of J5, the
    // elbow pass by the sign of J3 less the forearm angle and the shoulder
    // pass by the side of the first axis the wrist centre lies on.
    int index = 0;
    if (WrapDeg(joints[4]) < 0) index |= 1;
    if (WrapDeg(joints[2] - g_.phi * kDeg) < 0) index |= 2;
    if (x < -kShoulderSingular * g_.size) index |= 4;
    *config = index;
  }
  return t;
}

bool rKinArticulated::Forward(rKinObject* object) const {
  int index = 0;
  object->SetTarget(ForwardPose(object->GetJoints(), &index));
  // Forward runs on every step of a motion: the variable is looked for
  // where FillKinObjectVarSpace put it and left alone when it already
  // names the configuration.
  const rString& name = *static_cast<const rString*>(const_cast<rTVariable<rString>&>(ConfigName[index]).GetPtr());
  rVariable* v = (*object->GetVarSpace())[0];
  if (v && v->GetName().Equals("Configuration") && v->GetValType() == rTFuncUtil<rString>::GetGlobal() &&
      static_cast<const rString*>(v->GetPtr())->Equals(name.c_str()))
    return true;
  if (auto* config = ConfigVar(object)) config->SetValue(name);
  return true;
}

// --- solving -------------------------------------------------------------------------

void rKinArticulated::SolveInto(ArticulatedData& d, const rMatrix& t, const FreeJoints& free) const {
  // x * 0 is 0 for every finite x and NaN for infinities and NaN: one
  // test of the sum finds any of them.
  const double* m = t.Data();
  double nonFinite = 0.0;
  for (int i = 0; i < 16; ++i) nonFinite += m[i] * 0.0;
  if (nonFinite != 0.0) throw rMessage(rxlt("Error Calculating Inverse in rKinArticulated"));

  for (int i = 0; i < 8; ++i) {
    d.status[i] = Regular;
    d.coupling[i] = d.shoulder[i] = d.wrist[i] = 0;
  }

  // The wrist centre frame: Tz(-LinkLength1) T Ry(-90) Tx(-LinkLength5).
  // Its axes are (A, O, -N) of the flange.
  const double nx = t(0, 0), ny = t(1, 0), nz = t(2, 0);
  const double ox = t(0, 1), oy = t(1, 1), oz = t(2, 1);
  const double ax = t(0, 2), ay = t(1, 2), az = t(2, 2);
  const double px = t(0, 3) - g_.l5 * ax;
  const double py = t(1, 3) - g_.l5 * ay;
  const double pz = t(2, 3) - g_.l5 * az - g_.l1;
  const double r = std::sqrt(px * px + py * py);

  const double l2 = g_.l2, dd = g_.reach;
  const double hi = std::fabs(l2) + dd, lo = std::fabs(std::fabs(l2) - dd);
  const double tolReach = kReachUlps * std::numeric_limits<double>::epsilon() *
                          (g_.size + std::fabs(t(0, 3)) + std::fabs(t(1, 3)) + std::fabs(t(2, 3)));
  const bool onAxis = r <= kShoulderSingular * g_.size;
  // The forward heading of the arm; the backward one is its opposite.
  double c1f, s1f;
  if (onAxis) {
    SinCosDeg(free.j1, s1f, c1f);
  } else {
    c1f = px / r;
    s1f = -py / r;
  }
  const double theta1f = onAxis ? free.j1 * kRad : Atan2(s1f, c1f);

  for (int pass = 0; pass < 2; ++pass) {
    const int k0 = 4 * pass;
    // J1 turns the arm towards the wrist centre, or away from it; on the
    // first axis both passes keep the given J1.
    const bool back = pass == 1 && !onAxis;
    const double c1 = back ? -c1f : c1f, s1 = back ? -s1f : s1f;
    const double theta1 = back ? theta1f - std::copysign(kPi, theta1f) : theta1f;
    // The wrist centre in the arm plane, from the second axis.
    const double rho = px * c1 - py * s1 - g_.a1;
    const double dist = std::sqrt(rho * rho + pz * pz);

    // The elbow angle q between upper arm and forearm line, from the half
    // angle: stable up to the full stretch (q = 0) and fold (q = pi).
    double q, cq, sq;
    if (l2 != 0 && dd != 0) {
      if (dist > hi + tolReach || dist < lo - tolReach) {
        for (int i = 0; i < 4; ++i) d.status[k0 + i] = Unreachable;
        continue;
      }
      const double out = std::max(hi - dist, 0.0) * (hi + dist);
      const double in = std::max(dist - lo, 0.0) * (dist + lo);
      const double so = std::sqrt(out), si = std::sqrt(in);
      q = 2.0 * Atan2(so, si);
      cq = (in - out) / (in + out);
      sq = 2.0 * so * si / (in + out);
      // A negative upper arm turns the elbow triangle over.
      if (l2 < 0) {
        q = kPi - q;
        cq = -cq;
      }
    } else {
      if (std::fabs(dist - hi) > tolReach) {
        for (int i = 0; i < 4; ++i) d.status[k0 + i] = Unreachable;
        continue;
      }
      q = 0.0;
      cq = 1.0;
      sq = 0.0;
    }
    // The direction to the wrist centre and the angle the upper arm makes
    // with it, as angles and as unit vectors (J2 + J3 follows from these
    // without another sine or cosine).
    const double base = dist > 0 ? Atan2(-pz, rho) : 0.0;
    const double cb = dist > 0 ? rho / dist : 1.0, sb = dist > 0 ? -pz / dist : 0.0;
    const double ox0 = l2 + dd * cq, oy0 = dd * sq;
    const double olen = std::sqrt(ox0 * ox0 + oy0 * oy0);
    const double off = olen > 0 ? Atan2(oy0, ox0) : 0.0;
    const double co = olen > 0 ? ox0 / olen : 1.0, so = olen > 0 ? oy0 / olen : 0.0;

    // The wrist frame in the turned base: rows of Rz(-J1)^T applied to the
    // wrist centre axes (A, O, -N).
    const double u[3] = {c1 * ax - s1 * ay, c1 * ox - s1 * oy, -(c1 * nx - s1 * ny)};
    const double v[3] = {s1 * ax + c1 * ay, s1 * ox + c1 * oy, -(s1 * nx + c1 * ny)};
    const double zz[3] = {az, oz, -nz};
    const double a1d = WrapNear(theta1 * kDeg);

    for (int elbow = 0; elbow < 2; ++elbow) {
      const int k = k0 + 2 * elbow;
      const double e = elbow == 0 ? 1.0 : -1.0;
      const double theta2 = base - e * off;
      const double theta3 = e * q + g_.phi;
      // J2 + J3 = base - e off + e q + phi, as a product of unit vectors.
      const double ca = cb * co + e * sb * so, sa = sb * co - e * cb * so;
      const double caq = ca * cq - e * sa * sq, saq = sa * cq + e * ca * sq;
      const double c23 = caq * g_.cphi - saq * g_.sphi, s23 = saq * g_.cphi + caq * g_.sphi;
      // R_w = Ry(J2 + J3)^T (Rz(-J1)^T R_wc) = Rx(-J4) Ry(J5) Rx(-J6).
      // Row 0 and column 0 decide J4..J6; the rest of row 2 is needed
      // only close to a singular wrist.
      Mat3 w;
      for (int j = 0; j < 3; ++j) {
        w.m[0][j] = c23 * u[j] - s23 * zz[j];
        w.m[1][j] = v[j];
      }
      w.m[2][0] = s23 * u[0] + c23 * zz[0];
      const auto fillRow2 = [&] {
        w.m[2][1] = s23 * u[1] + c23 * zz[1];
        w.m[2][2] = s23 * u[2] + c23 * zz[2];
      };
      double j4, j5, j6;
      bool singular = false;
      const double s5 = std::sqrt(w.m[1][0] * w.m[1][0] + w.m[2][0] * w.m[2][0]);
      const double theta5 = Atan2(s5, w.m[0][0]);
      const bool nearZero = w.m[0][0] >= 0;
      if (theta5 <= kWristSingular || theta5 >= kPi - kWristSingular) {
        fillRow2();
        singular = true;
        j5 = nearZero ? 0.0 : kPi;
        if (nearZero) {
          // Only J4 + J6 is fixed.
          const double sum = -Atan2(w.m[2][1] - w.m[1][2], w.m[1][1] + w.m[2][2]);
          if (free.nearest) {
            const double c = WrapPi(sum - (free.j4 + free.j6) * kRad);
            j4 = free.j4 * kRad + 0.5 * c;
            j6 = free.j6 * kRad + 0.5 * c;
          } else {
            j4 = free.j4 * kRad;
            j6 = sum - j4;
          }
        } else {
          // Only J6 - J4 is fixed.
          const double diff = Atan2(w.m[2][1] + w.m[1][2], w.m[1][1] - w.m[2][2]);
          if (free.nearest) {
            const double c = WrapPi(diff - (free.j6 - free.j4) * kRad);
            j4 = free.j4 * kRad - 0.5 * c;
            j6 = free.j6 * kRad + 0.5 * c;
          } else {
            j4 = free.j4 * kRad;
            j6 = j4 + diff;
          }
        }
      } else {
        j5 = theta5;
        j4 = Atan2(-w.m[1][0], -w.m[2][0]);
        j6 = Atan2(-w.m[0][1], w.m[0][2]);
        if (s5 < 0.5) {
          fillRow2();
          // Close to a singular wrist J4 and J6 each carry the rounding of
          // the pose divided by sin J5; their sum (near 0) or difference
          // (near 180) is taken from the part of the orientation that fixes
          // it well, and the correction shared between them.
          if (nearZero) {
            const double sum = -Atan2(w.m[2][1] - w.m[1][2], w.m[1][1] + w.m[2][2]);
            const double c = WrapPiNear(sum - (j4 + j6));
            j4 += 0.5 * c;
            j6 += 0.5 * c;
          } else {
            const double diff = Atan2(w.m[2][1] + w.m[1][2], w.m[1][1] - w.m[2][2]);
            const double c = WrapPiNear(diff - (j6 - j4));
            j4 -= 0.5 * c;
            j6 += 0.5 * c;
          }
        }
      }
      const double a2d = WrapNear(theta2 * kDeg), a3d = WrapNear(theta3 * kDeg);
      const double j4d = WrapNear(j4 * kDeg), j5d = WrapNear(j5 * kDeg), j6d = WrapNear(j6 * kDeg);
      for (int flip = 0; flip < 2; ++flip) {
        const int idx = k + flip;
        double* sol = d.solutions[idx];
        sol[0] = a1d;
        sol[1] = a2d;
        sol[2] = a3d;
        if (flip == 0 || singular) {
          sol[3] = j4d;
          sol[4] = j5d;
          sol[5] = j6d;
        } else {
          // The same wrist with J5 mirrored: J4 and J6 turn half a turn,
          // taken from the wrapped angles so that they stay in range.
          sol[3] = HalfTurn(j4d);
          sol[4] = j5d > -180.0 ? -j5d : -180.0;
          sol[5] = HalfTurn(j6d);
        }
        // On the first axis the first configuration of each reach is the
        // one marked: the others keep their solution for the given J1.
        const bool shoulder = onAxis && idx == k0;
        d.shoulder[idx] = shoulder ? 1 : 0;
        d.wrist[idx] = singular ? 1 : 0;
        if (shoulder || singular) d.status[idx] = Singular;
      }
    }
  }
  d.solved = true;
  d.target = t;
  d.freeJ1 = free.j1;
  d.freeJ4 = free.j4;
  d.freeJ6 = free.j6;
  d.nearest = free.nearest;
}

void rKinArticulated::Solve(rKinObject* object) const {
  ArticulatedData* d = DataOf(object);
  if (!d) return;
  FreeJoints free{FreeValue(object, 1, "Joint1"), FreeValue(object, 2, "Joint4"), 0.0, false};
  SolveInto(*d, object->GetTarget(), free);
}

// The cache holds for the target and, where a solution is singular, for the
// free joint values it was made with.
bool rKinArticulated::NeedsSolve(const ArticulatedData& d, const rKinObject* object, double j1, double j4) const {
  if (!d.solved || d.target != object->GetTarget()) return true;
  if (!d.AnySingular()) return false;
  return d.nearest || d.freeJ1 != j1 || d.freeJ4 != j4;
}

bool rKinArticulated::Inverse(rKinObject* object) const {
  ArticulatedData* d = DataOf(object);
  if (!d) return false;
  auto* joint1 = JointVar(object, "Joint1");
  auto* joint4 = JointVar(object, "Joint4");
  const double j1 = ValueOf(joint1), j4 = ValueOf(joint4);
  if (NeedsSolve(*d, object, j1, j4)) SolveInto(*d, object->GetTarget(), FreeJoints{j1, j4, 0.0, false});
  auto* config = ConfigVar(object);
  const int index = config ? GetConfigIndex(static_cast<const rString*>(config->GetPtr())->c_str()) : -1;
  if (index < 0 || d->status[index] == Unreachable) return false;
  ShowVar(joint1, d->shoulder[index]);
  ShowVar(joint4, d->wrist[index]);
  double* j = object->GetJoints();
  for (int i = 0; i < 6; ++i) j[i] = d->solutions[index][i];
  // The free J1 exactly as given, not brought into range.
  if (d->shoulder[index]) j[0] = j1;
  return true;
}

bool rKinArticulated::NearestConfig(rKinObject* object) const {
  ArticulatedData* d = DataOf(object);
  if (!d) return false;
  double* j = object->GetJoints();
  SolveInto(*d, object->GetTarget(), FreeJoints{j[0], j[3], j[5], true});

  // The arm joints decide first; the wrist only between arms that are
  // equally near. The turning joints (1, 4 and 6) count the short way round;
  // the arm joints and the wrist bend (2, 3 and 5) count their travel as it
  // is, since they cannot pass through the opposite side to reach an angle
  // that is near only the short way round.
  constexpr double kArmTie = 0.00001;
  double bestArm = std::numeric_limits<double>::max(), bestWrist = bestArm;
  int best = -1;
  for (int i = 0; i < 8; ++i) {
    if (d->status[i] == Unreachable) continue;
    const double* sol = d->solutions[i];
    const double arm = std::fabs(WrapDeg(sol[0] - j[0])) + std::fabs(sol[1] - j[1]) + std::fabs(sol[2] - j[2]);
    const double wrist =
        std::fabs(WrapDeg(sol[3] - j[3])) + std::fabs(sol[4] - j[4]) + std::fabs(WrapDeg(sol[5] - j[5]));
    if (arm < bestArm || (std::fabs(arm - bestArm) < kArmTie && wrist < bestWrist)) {
      bestArm = arm;
      bestWrist = wrist;
      best = i;
    }
  }
  if (best < 0) return false;

  auto* joint1 = JointVar(object, "Joint1");
  auto* joint4 = JointVar(object, "Joint4");
  d->currentConfig = best;
  const double currentJ1 = j[0];
  for (int i = 0; i < 6; ++i) j[i] = d->solutions[best][i];
  // On the first axis J1 stays exactly where it is.
  if (d->shoulder[best]) j[0] = currentJ1;
  ShowVar(joint1, d->shoulder[best]);
  ShowVar(joint4, d->wrist[best]);
  if (d->shoulder[best] && joint1) joint1->SetValue(j[0]);
  if (d->wrist[best] && joint4) joint4->SetValue(j[3]);
  if (auto* config = ConfigVar(object)) config->SetValue(ConfigName[best].GetValue());
  return true;
}

bool rKinArticulated::ResolveJoints(rKinObject* object) const {
  ArticulatedData* d = DataOf(object);
  auto* config = ConfigVar(object);
  if (!d || !config) return false;
  const int index = GetConfigIndex(static_cast<const rString*>(config->GetPtr())->c_str());
  if (index < 0) return false;
  if (!d->solved || !(d->shoulder[index] || d->wrist[index])) return true;
  // The free joints change the others (J2..J6 follow J1 on the first axis):
  // solve the cached target again with the object's values.
  FreeJoints free{ValueOf(JointVar(object, "Joint1")), ValueOf(JointVar(object, "Joint4")), 0.0, false};
  const rMatrix target = d->target;
  SolveInto(*d, target, free);
  if (d->status[index] == Unreachable) return false;
  double* j = object->GetJoints();
  for (int i = 0; i < 6; ++i) j[i] = d->solutions[index][i];
  return true;
}

bool rKinArticulated::ConstrainParams(rKinObject* object) const {
  ArticulatedData* d = DataOf(object);
  auto* config = ConfigVar(object);
  if (!d || !config) return false;
  const double j1 = ValueOf(JointVar(object, "Joint1")), j4 = ValueOf(JointVar(object, "Joint4"));
  if (NeedsSolve(*d, object, j1, j4)) SolveInto(*d, object->GetTarget(), FreeJoints{j1, j4, 0.0, false});
  const rString current = config->GetValue();
  config->ClearSteps();
  for (int i = 0; i < 8; ++i)
    if (d->status[i] != Unreachable) config->AddStep(ConfigName[i].GetValue());
  config->SetValue(current);
  if (config->GetCurrentStep() < 0) config->SelectStep(0);
  return true;
}

bool rKinArticulated::RelaxParams(rKinObject* object) const {
  ArticulatedData* d = DataOf(object);
  auto* config = ConfigVar(object);
  if (!d || !config) return false;
  const rString current = config->GetValue();
  config->ClearSteps();
  for (int i = 0; i < 8; ++i) config->AddStep(ConfigName[i].GetValue());
  config->SetValue(current);
  ShowVar(JointVar(object, "Joint1"), false);
  ShowVar(JointVar(object, "Joint4"), false);
  return true;
}

void rKinArticulated::FillKinObjectVarSpace(rVariableSpace* space) const {
  auto* config = new rTStepVariable<rString>("Configuration");
  for (int i = 0; i < 8; ++i) config->AddStep(ConfigName[i].GetValue());
  config->SelectStep(0);
  config->SetFlags(rVariable::Visible);
  space->Add(config);
  for (const char* name : {"Joint1", "Joint4"}) {
    auto* v = new rTLimitVariable<double>(name, -180.0, 180.0);
    v->UnsetFlags(rVariable::Visible);
    space->Add(v);
  }
}

rKinObject::CustomData* rKinArticulated::CreateCustomData() const { return new ArticulatedData; }
