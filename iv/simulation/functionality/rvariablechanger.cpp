/*
 * Writes a configured number into a double variable, looked up by name on the component that an
 * incoming signal carries. The name and the number are variables themselves. They are filled from
 * the stream or from a copied instance and read afresh at each signal, so a change to either
 * counts from the next signal on. Associate registers the two and UnAssociate removes them, and
 * the destructor falls back on UnAssociate when that has not happened yet.
 */
#include "simulation/functionality/rvariablechanger.h"

#include <typeinfo>

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "local/rxlt.h"
#include "scene/rmessage.h"
#include "scene/rvariablespace.h"
#include "simulation/functionality/rtsimsignal.h"
#include "simulation/resource/rsimresource.h"

rVariableChanger::rVariableChanger() : variable_("Variable"), value_("Value") { SetFlags(FlagOn); }

rVariableChanger::rVariableChanger(const rVariableChanger& o) : rFunctionality(o), variable_("Variable"), value_("Value") {
  auto& src = const_cast<rVariableChanger&>(o);
  variable_.SetValue(src.variable_.GetValue());
  value_.SetValue(src.value_.GetValue());
  // Going through SetName also gives the copy's two parameters their prefixed names; otherwise
  // they would keep the plain ones from the initialiser list.
  if (o.GetName()) SetName(o.GetName());
}

rVariableChanger::~rVariableChanger() {
  // This has to run here, while variable_ and value_ still exist, because RemVar is given their
  // addresses.
  if (IsAssociated()) UnAssociate();
}

void rVariableChanger::SetName(const char* name) {
  rFunctionality::SetName(name);
  const rString base(name ? name : "");
  variable_.SetName((base + "::Variable").c_str());
  value_.SetName((base + "::Value").c_str());
}

void rVariableChanger::Associate() {
  rFunctionality::Associate();
  if (!rASSERT(GetResource())) return;
  variable_.SetFlags(3);
  value_.SetFlags(3);
  AddVar(&variable_);
  AddVar(&value_);
}

void rVariableChanger::UnAssociate() {
  if (rASSERT(GetResource())) {
    RemVar(&variable_);
    RemVar(&value_);
  }
  rFunctionality::UnAssociate();
}

void rVariableChanger::ProcessSignal(rSimSignal* signal) {
  // The exact type match is what makes the static_cast below valid; a signal of a derived type is
  // ignored as well.
  if (!signal || typeid(*signal) != typeid(rTSimSignal<rSimResource*>)) return;
  rSimResource* component = static_cast<rTSimSignal<rSimResource*>*>(signal)->GetValue();
  const rString name = variable_.GetValue();
  if (!component || name.IsEmpty()) return;
  rVariable* v = component->GetVariableSpace()->Find(name.c_str());
  if (!v) return;
  if (auto* d = dynamic_cast<rTVariable<double>*>(v)) {
    d->SetValue(value_.GetValue());
    return;
  }
  if (rMessageContext* context = rMessageContext::Get())
    context->AddMessage(rString(rxlt("Variable %1 is not a double variable; it is not changed", name.c_str())));
}

bool rVariableChanger::ReadToken(rStream* s, rString& key) {
  switch (key.KeyIndex("Variable:Value")) {
    case 1: {
      rString name;
      *s >> name;
      // The value is taken over only after a good read, so a failed one leaves the old name in
      // place.
      if (s->Assert()) variable_.SetValue(name);
      return s->Assert();
    }
    case 2: {
      double v = 0.0;
      *s >> v;
      if (s->Assert()) value_.SetValue(v);
      return s->Assert();
    }
    default: return rFunctionality::ReadToken(s, key);
  }
}

bool rVariableChanger::WriteContent(rStream* s) {
  if (!rFunctionality::WriteContent(s)) return false;
  *s << "Variable ";
  variable_.GetValue().Write(*s);
  *s << "\n";
  *s << "Value " << value_.GetValue() << "\n";
  return s->Assert();
}
