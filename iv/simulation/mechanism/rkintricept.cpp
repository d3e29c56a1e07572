/*
 * Keeps five numeric parameters as registered variables, carries them through copying and the
 * token stream, and sets up the wrist variables of kinematic objects. WriteContent emits each
 * parameter under its variable's name, and ReadToken finds the same name by its place in a key
 * list, so names, key list and pointer array have to agree.
 */
#include "simulation/mechanism/rkintricept.h"

#include "foundation/rstream.h"
#include "scene/rvariablespace.h"

rKinTricept::rKinTricept() { AddVariables(true); }

rKinTricept::rKinTricept(const rKinTricept& o)
    : rKinematics(o), AA(o.AA), BB(o.BB), D35(o.D35), Offset(o.Offset), InfluenceFactor(o.InfluenceFactor) {
  AddVariables(false);
}

void rKinTricept::AddVariables(bool fresh) {
  for (rVariable* v : {&AA, &BB, &D35, &Offset, &InfluenceFactor}) {
    // A copy skips this setup and keeps whatever flags its copy-constructed variables arrive with;
    // only their registration has to be done anew, since the variables are the copy's own members.
    if (fresh) {
      v->SetFlag(rVariable::Update | rVariable::StateImage | rVariable::Protected);
      v->UnsetFlags(rVariable::Visible);
    }
    AddVariable(v);
  }
}

// Nothing to derive: only the name.
void rKinTricept::Finalize() { rFunctionality::Finalize(); }

bool rKinTricept::ReadToken(rStream* s, rString& key) {
  rTVariable<double>* params[] = {&AA, &BB, &D35, &Offset, &InfluenceFactor};
  const int k = key.KeyIndex("AA:BB:D35:Offset:InfluenceFactor:MountOffset");
  if (k >= 1 && k <= 5) {
    double v = 0;
    *s >> v;
    if (s->Assert()) params[k - 1]->SetValue(v);
  } else if (k == 6) {
    // MountOffset is consumed as a whole matrix, though unused, so that the next token is read
    // from the right place.
    rMatrix dropped;
    *s >> dropped;
  } else {
    return rFunctionality::ReadToken(s, key);
  }
  return s->Assert();
}

bool rKinTricept::WriteContent(rStream* s) {
  if (!rFunctionality::WriteContent(s)) return false;
  for (const rTVariable<double>* v : {&AA, &BB, &D35, &Offset, &InfluenceFactor})
    *s << v->GetName() << " " << v->GetValue() << "\n";
  return s->Assert();
}

bool rKinTricept::RelaxParams(rKinObject* object) const {
  if (rVariable* v = object->GetVarSpace()->Find("WristRotate")) v->UnsetFlags(rVariable::Visible);
  return true;
}

void rKinTricept::FillKinObjectVarSpace(rVariableSpace* space) const {
  space->Add(new rTVariable<bool>("WristFlipped"));
  auto* rotate = new rTLimitVariable<double>("WristRotate", -180.0, 180.0);
  rotate->UnsetFlags(rVariable::Visible);
  space->Add(rotate);
}
