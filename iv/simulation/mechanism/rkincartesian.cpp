/*
 * Converts between six joint values and a target matrix by direct arithmetic, without iteration.
 * Forward adds the zero offsets to the first three joints and takes the other three as Euler
 * angles; Inverse undoes both. Both directions share the three offsets, which ReadToken and
 * WriteContent carry through the stream.
 */
#include "simulation/mechanism/rkincartesian.h"

#include "foundation/rstream.h"
#include "simulation/mechanism/rkincheck.h"

rKinCartesian::rKinCartesian() { AddVariables(); }

rKinCartesian::rKinCartesian(const rKinCartesian& o)
    : rKinematics(o), ZeroOffsetX(o.ZeroOffsetX), ZeroOffsetY(o.ZeroOffsetY), ZeroOffsetZ(o.ZeroOffsetZ) {
  AddVariables();
}

void rKinCartesian::AddVariables() {
  for (rVariable* v : {&ZeroOffsetX, &ZeroOffsetY, &ZeroOffsetZ}) {
    v->SetFlags(rVariable::NotListed | rVariable::HiddenInBehaviour);
    AddVariable(v);
  }
}

bool rKinCartesian::ReadToken(rStream* s, rString& key) {
  rTVariable<double>* offsets[] = {&ZeroOffsetX, &ZeroOffsetY, &ZeroOffsetZ};
  // KeyIndex counts from 1 here: "ZeroOffsetY" gives 2 and so selects offsets[1].
  const int k = key.KeyIndex("ZeroOffsetX:ZeroOffsetY:ZeroOffsetZ:JointCount:");
  if (k >= 1 && k <= 3) {
    double v = 0;
    *s >> v;
    // A failed read leaves the offset as it was.
    if (s->Assert()) offsets[k - 1]->SetValue(v);
  } else if (k == 4) {
    // Consumed only to move the stream on; GetJointCount is fixed at 6.
    int dropped = 0;
    *s >> dropped;
  } else {
    return rFunctionality::ReadToken(s, key);
  }
  return s->Assert();
}

bool rKinCartesian::WriteContent(rStream* s) {
  if (!rFunctionality::WriteContent(s)) return false;
  rWriteKinParameters(s, {{"ZeroOffsetX", &ZeroOffsetX}, {"ZeroOffsetY", &ZeroOffsetY},
                          {"ZeroOffsetZ", &ZeroOffsetZ}});
  return s->Assert();
}

bool rKinCartesian::Forward(rKinObject* object) const {
  const double* j = object->GetJoints();
  rMatrix t;
  // With ZeroOffsetX 100, a first joint of 250 gives x = 350; Inverse returns 350 - 100 = 250.
  t.SetPosition(j[0] + ZeroOffsetX.GetValue(), j[1] + ZeroOffsetY.GetValue(), j[2] + ZeroOffsetZ.GetValue());
  t.SetEuler(j[3], j[4], j[5]);
  rKinRequireFinite(t, "Error calculating KinCartesian Forward");
  object->SetTarget(t);
  return true;
}

bool rKinCartesian::Inverse(rKinObject* object) const {
  const rMatrix& t = object->GetTarget();
  double x, y, z, e1, e2, e3;
  t.GetPosition(&x, &y, &z);
  t.GetEuler(&e1, &e2, &e3, 0);
  const double solved[6] = {x - ZeroOffsetX.GetValue(), y - ZeroOffsetY.GetValue(), z - ZeroOffsetZ.GetValue(),
                           e1, e2, e3};
  // Checked in a local array first, so a check that raises leaves the object's joints untouched.
  rKinRequireFinite(solved, 6, "Error calculating KinCartesian Inverse");
  double* j = object->GetJoints();
  for (int i = 0; i < 6; ++i) j[i] = solved[i];
  return true;
}
