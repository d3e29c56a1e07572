#include "simulation/control/rjoginfo.h"

#include "foundation/rstream.h"
#include "scene/rpointerresolver.h"

namespace {

// The markings of the description's parameters: shown in the behaviour's
// panel (8), not listed among the component's parameters (512).
constexpr unsigned kJogFlags = rVariable::WriteDisconnected | rVariable::NotListed;

}  // namespace

rJogInfo::rJogInfo() {
  for (const char* step : {"TX", "TY", "TZ", "RX", "RY", "RZ"}) dof_.AddStep(rString(step));
  dof_.SetValue(rString("RZ"));
  scale_.SetValue(1.0);
  message_.SetValue(rString("Drag Mouse To Jog Axis"));
  Register();
}

rJogInfo::rJogInfo(const rJogInfo& o)
    : rFunctionality(o), offset_{"Offset"}, dof_(o.dof_), scale_{"Scale"}, message_{"Message"} {
  offset_.SetValue(o.offset_.GetValue());
  scale_.SetValue(o.scale_.GetValue());
  message_.SetValue(o.message_.GetValue());
  variable_.CopyFromPtrVar(const_cast<VariableRef*>(&o.variable_));
  Register();
}

rJogInfo::~rJogInfo() = default;

void rJogInfo::Register() {
  for (rVariable* v :
       {static_cast<rVariable*>(&offset_), static_cast<rVariable*>(&dof_), static_cast<rVariable*>(&scale_),
        static_cast<rVariable*>(&variable_), static_cast<rVariable*>(&message_)}) {
    v->SetFlags(kJogFlags);
    AddVariable(v);
  }
}

void rJogInfo::Resolve() {
  rFunctionality::Resolve();
  variable_.SetSourceResolver(GetVariableResolver());
}

void rJogInfo::Finalize() {
  rFunctionality::Finalize();
  scale_.SetValue(sign_ * scale_.GetValue());
  // The sign is in the scale now; finalizing again must not apply it twice.
  sign_ = 1;
}

bool rJogInfo::WriteContent(rStream* s) {
  if (!rFunctionality::WriteContent(s)) return false;
  rMatrix offset = offset_.GetValue();
  if (!offset.Equals(rMatrix(), 0.1, 0.1)) *s << "ReferenceFrame " << offset << "\n";
  *s << "Dof ";
  dof_.GetValue().Write(*s);
  *s << "\n";
  if (scale_.GetValue() != 1.0) *s << "Scale " << scale_.GetValue() << "\n";
  // A name that names a parameter of the component, or that still waits for
  // the component to name it in (a copy not placed yet); one that names
  // nothing there is not written back.
  const rPointerResolver* names = variable_.GetResolver();
  if (variable_.Get() || (variable_.IsPending() && !(names && names->IsValid()))) {
    *s << "VariableName ";
    variable_.WriteValue(s);
    *s << "\n";
  }
  *s << "Message ";
  message_.GetValue().Write(*s);
  *s << "\n";
  return s->Assert();
}

bool rJogInfo::ReadToken(rStream* s, rString& key) {
  switch (key.KeyIndex("ReferenceFrame:Dof:Scale:Sign:VariableName:Message")) {
    case 1: {
      rMatrix m;
      *s >> m;
      if (s->Assert()) offset_.SetValue(m);
      return s->Assert();
    }
    case 2: {
      rString dof;
      *s >> dof;
      if (s->Assert()) dof_.SetValue(dof);
      return s->Assert();
    }
    case 3: {
      double scale = 0.0;
      *s >> scale;
      if (s->Assert()) scale_.SetValue(scale);
      return s->Assert();
    }
    case 4: {
      int sign = 0;
      *s >> sign;
      if (s->Assert()) sign_ = sign < 0 ? -1 : 1;
      return s->Assert();
    }
    case 5:
      if (variable_.ReadValue(s)) variable_.NotifyChange();
      return s->Assert();
    case 6: {
      rString message;
      *s >> message;
      if (s->Assert()) message_.SetValue(message);
      return s->Assert();
    }
    default:
      return rFunctionality::ReadToken(s, key);
  }
}
