/*
 * Finds a part's variable by name and copies its value out when its type fits the wanted key type.
 * A null part, an absent variable and a type mismatch all end in a plain false.
 */
#include "simulation/rules/rsimrulevariableread.h"

#include "rt/rtvariable.h"
#include "scene/rvariablespace.h"
#include "simulation/resource/rsimresource.h"

rVariable* rSimFindPartVariable(rSimResource* component, const rString& name) {
  if (!component) return nullptr;
  return component->GetVariableSpace()->Find(name.c_str());
}

namespace {
template <class T>
bool ReadTyped(rVariable* v, T& out) {
  // A dynamic_cast of null gives null, so a variable that was not found fails here too, and out
  // keeps its old value.
  auto* typed = dynamic_cast<rTVariable<T>*>(v);
  if (!typed) return false;
  out = typed->GetValue();
  return true;
}
}  // namespace

bool rSimReadVariable(rVariable* v, int& out) { return ReadTyped(v, out); }
bool rSimReadVariable(rVariable* v, bool& out) { return ReadTyped(v, out); }
bool rSimReadVariable(rVariable* v, double& out) { return ReadTyped(v, out); }
bool rSimReadVariable(rVariable* v, rString& out) { return ReadTyped(v, out); }

bool rSimReadVariable(rVariable* v, float& out) {
  double d = 0.0;
  if (!ReadTyped(v, d)) return false;
  out = float(d);
  return true;
}

bool rSimReadVariable(rVariable* v, char& out) {
  rString text;
  if (!ReadTyped(v, text)) return false;
  // A text "AB" gives 'A'.
  out = text.IsEmpty() ? '\0' : text[0];
  return true;
}
