#include "simulation/mechanism/rkincartesian.h"

#include "foundation/rstream.h"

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
  const int k = key.KeyIndex("ZeroOffsetX:ZeroOffsetY:ZeroOffsetZ:JointCount:");
  if (k >= 1 && k <= 3) {
    double v = 0;
    *s >> v;
    if (s->Assert()) offsets[k - 1]->SetValue(v);
  } else if (k == 4) {
    int dropped = 0;
    *s >> dropped;
  } else {
    return rFunctionality::ReadToken(s, key);
  }
  return s->Assert();
}

bool rKinCartesian::WriteContent(rStream* s) {
  if (!rFunctionality::WriteContent(s)) return false;
  for (const rTVariable<double>* v : {&ZeroOffsetX, &ZeroOffsetY, &ZeroOffsetZ})
    *s << v->GetName() << " " << v->GetValue() << "\n";
  return s->Assert();
}

bool rKinCartesian::Forward(rKinObject* object) const {
  const double* j = object->GetJoints();
  rMatrix t;
  t.SetPosition(j[0] + ZeroOffsetX.GetValue(), j[1] + ZeroOffsetY.GetValue(), j[2] + ZeroOffsetZ.GetValue());
  t.SetEuler(j[3], j[4], j[5]);
  object->SetTarget(t);
  return true;
}

bool rKinCartesian::Inverse(rKinObject* object) const {
  const rMatrix& t = object->GetTarget();
  double x, y, z, e1, e2, e3;
  t.GetPosition(&x, &y, &z);
  t.GetEuler(&e1, &e2, &e3, 0);
  double* j = object->GetJoints();
  j[0] = x - ZeroOffsetX.GetValue();
  j[1] = y - ZeroOffsetY.GetValue();
  j[2] = z - ZeroOffsetZ.GetValue();
  j[3] = e1;
  j[4] = e2;
  j[5] = e3;
  return true;
}
