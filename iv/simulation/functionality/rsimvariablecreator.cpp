// The variable creators: the untyped base with ports, name and switches, and
// the typed instances with their entries in the behaviour factory's table.
#include "simulation/functionality/rsimvariablecreator.h"

#include <typeinfo>

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "scene/rvariablespace.h"
#include "simulation/functionality/rfunctionalityfactory.h"
#include "simulation/functionality/rtsimsignal.h"
#include "simulation/resource/rsimresource.h"

namespace {
// The switches (and, on a copy, the name too) are not listed among the
// component's parameters; "Connections" is not, and is edited only while
// the component is not connected.
constexpr unsigned kCreatorSettingFlags = 512;
constexpr unsigned kCreatorConnectionFlags = 520;
}  // namespace

// --- rSimVariableCreator ---

rSimVariableCreator::rSimVariableCreator()
    : variableName_("VariableName"), create_("Create"), enabled_("Enabled"), connections_("Connections", this) {
  create_.SetValue(true);
  enabled_.SetValue(true);
  create_.SetFlags(kCreatorSettingFlags);
  enabled_.SetFlags(kCreatorSettingFlags);
  connections_.SetFlags(kCreatorConnectionFlags);
  // CheckCapacity refuses every part while FlagOn is off, so a new creator starts switched on.
  // "Enabled" is a separate switch that governs only the marking, not the flow.
  SetFlags(FlagOn);
  InitPorts();
  RegisterVariables();
}

// The copy takes over the values, not the variable objects: it registers its own members, and the
// reference variable is made afresh for this object. The connections are taken in persistent form
// and wait for Resolve.
rSimVariableCreator::rSimVariableCreator(const rSimVariableCreator& o)
    : rFunctionality(o),
      variableName_("VariableName"),
      create_("Create"),
      enabled_("Enabled"),
      connections_("Connections", this) {
  variableName_.SetValue(o.variableName_.GetValue());
  create_.SetValue(o.create_.GetValue());
  enabled_.SetValue(o.enabled_.GetValue());
  variableName_.SetFlags(kCreatorSettingFlags);
  create_.SetFlags(kCreatorSettingFlags);
  enabled_.SetFlags(kCreatorSettingFlags);
  connections_.SetFlags(kCreatorConnectionFlags);
  // Has to run before the port types are copied, because it sets both types to their defaults and
  // would overwrite the source's.
  InitPorts();
  input_.SetType(o.input_.GetType());
  output_.SetType(o.output_.GetType());
  ConvertConnectionPersistent(input_, o.input_);
  ConvertConnectionPersistent(output_, o.output_);
  RegisterVariables();
}

rSimVariableCreator::~rSimVariableCreator() = default;

// The Ids equal the port numbers that GetConnection answers to, so the two must be changed
// together.
void rSimVariableCreator::InitPorts() {
  input_.SetId(0);
  input_.SetType(rSimConnection::Input);
  output_.SetId(1);
  output_.SetType(rSimConnection::Output);
}

void rSimVariableCreator::RegisterVariables() {
  AddVariable(&variableName_);
  AddVariable(&create_);
  AddVariable(&enabled_);
  AddVariable(&connections_);
}

rSimConnection* rSimVariableCreator::GetConnection(std::uint16_t port) {
  switch (port) {
    case 0: return &input_;
    case 1: return &output_;
    default: return nullptr;
  }
}

// Completes the connections that were taken over in persistent form. Without a resource both ports
// are left unresolved.
void rSimVariableCreator::Resolve() {
  rFunctionality::Resolve();
  if (!rASSERT(GetResource())) return;
  ResolvePersistentConnection(input_);
  ResolvePersistentConnection(output_);
}

rSimConnection* rSimVariableCreator::Destination(rSimResource*) { return &output_; }

// The creator has no capacity of its own, so it puts the question to the next behaviour under that
// behaviour's port number. The -1.0 means that no retry time is known; a creator asking from
// upstream then falls back to its own 1.0.
bool rSimVariableCreator::CheckCapacity(rSimResource* part, std::uint16_t, double* retry) {
  rFunctionality* next = output_.GetConnection();
  if (TestFlag(FlagOn) && next) return next->CheckCapacity(part, output_.GetPort(), retry);
  if (retry) *retry = -1.0;
  return false;
}

void rSimVariableCreator::ProcessSignal(rSimSignal*) {}

double rSimVariableCreator::ProcessEvent(rSimEvent*, rSimEvent::Type*) { return 0.0; }

// KeyIndex gives the position of the key in the list, counted from 1, so the case numbers follow
// the order of the words. Values are stored only after the stream has been checked, so a failed
// read leaves the variable as it was.
bool rSimVariableCreator::ReadToken(rStream* s, rString& key) {
  switch (key.KeyIndex("Variable:Create:Enabled:Connection")) {
    case 1: {
      rString name;
      *s >> name;
      if (s->Assert()) variableName_.SetValue(name);
      return s->Assert();
    }
    case 2:
    case 3: {
      // Switches are read as integers and anything but 0 counts as on: "Create 2" switches it on
      // just as "Create 1" does.
      long long v = 0;
      *s >> v;
      if (s->Assert()) (key == "Create" ? create_ : enabled_).SetValue(v != 0);
      return s->Assert();
    }
    case 4: {
      rString which;
      *s >> which;
      if (!s->Assert()) return false;
      switch (which.KeyIndex("Input:Output")) {
        case 1: return input_.Read(s);
        case 2: return output_.Read(s);
        // An unknown port word fails the read, while an unknown key is passed on to the base
        // class.
        default: return false;
      }
    }
    default:
      return rFunctionality::ReadToken(s, key);
  }
}

// The keys written here are those ReadToken looks for, so a renamed key has to change in both
// places. The base class content goes first, and a failure there stops the writing.
bool rSimVariableCreator::WriteContent(rStream* s) {
  if (!rFunctionality::WriteContent(s)) return false;
  *s << "Enabled " << (enabled_.GetValue() ? 1 : 0) << "\n";
  // Quoted, so that an empty name or one with blanks reads back whole.
  *s << "Variable ";
  variableName_.GetValue().Write(*s);
  *s << "\n";
  *s << "Create " << (create_.GetValue() ? 1 : 0) << "\n";
  *s << "Connection \"Input\"\n";
  input_.Write(s);
  *s << "Connection \"Output\"\n";
  output_.Write(s);
  return s->Assert();
}

// --- rTSimVariableCreator ---

namespace {
// The general template has no definition, so a creator for a type without a name below does not
// compile.
template <class T>
struct CreatorName;
template <> struct CreatorName<int> { static constexpr const char* value = "rSimIntVariableCreator"; };
template <> struct CreatorName<bool> { static constexpr const char* value = "rSimBoolVariableCreator"; };
template <> struct CreatorName<double> { static constexpr const char* value = "rSimDoubleVariableCreator"; };
template <> struct CreatorName<rString> { static constexpr const char* value = "rSimStringVariableCreator"; };

// The value flags: shown, editable while not connected.
constexpr unsigned kValueFlags = 24;
}  // namespace

template <class T>
rTSimVariableCreator<T>::rTSimVariableCreator() : value_("Value") {
  value_.SetFlags(kValueFlags);
  AddVariable(&value_);
}

template <class T>
rTSimVariableCreator<T>::rTSimVariableCreator(const rTSimVariableCreator& o)
    : rSimVariableCreator(o), value_("Value") {
  value_.SetFlags(kValueFlags);
  value_.SetValue(o.value_.GetValue());
  AddVariable(&value_);
  SetName(GetName());
}

template <class T>
rTSimVariableCreator<T>::~rTSimVariableCreator() = default;

template <class T>
const char* rTSimVariableCreator<T>::GetTypeName() const {
  return CreatorName<T>::value;
}

// Goes through the copy constructor, so the clone carries the connections in persistent form and
// needs its own Resolve.
template <class T>
rFunctionality* rTSimVariableCreator<T>::Clone() {
  return new rTSimVariableCreator(*this);
}

template <class T>
void rTSimVariableCreator<T>::Add(rSimResource* part, std::uint16_t) {
  if (!rASSERT(GetNode())) return;
  if (part) GetNode()->AddChild(part);
}

template <class T>
void rTSimVariableCreator<T>::Add(rSimResource* part, const rMatrix*) {
  if (!rASSERT(GetNode())) return;
  if (part) GetNode()->AddChild(part);
}

template <class T>
void rTSimVariableCreator<T>::Remove(rSimResource* part) {
  if (!rASSERT(part)) return;
  part->Detach();
}

// Looks the variable up by name in the part's own variable space. When it is missing and "Create"
// is off, the pointer stays null, the cast yields null and the part is left unchanged. A variable
// made here is handed to the space and not kept by the creator.
template <class T>
void rTSimVariableCreator<T>::Apply(rSimResource* part) {
  if (!part) return;
  rVariableSpace* space = part->GetVariableSpace();
  const rString name = variableName_.GetValue();
  rVariable* variable = space->Find(name.c_str());
  if (!variable && create_.GetValue()) {
    variable = new rTVariable<T>(name.c_str());
    space->Add(variable);
  }
  // A variable of another type is left alone.
  if (auto* typed = dynamic_cast<rTVariable<T>*>(variable)) typed->SetValue(value_.GetValue());
}

template <class T>
void rTSimVariableCreator<T>::ProcessSignal(rSimSignal* signal) {
  if (!enabled_.GetValue() || !signal) return;
  // The exact type is compared, which is what makes the static_cast below valid; signals of other
  // value types, and of classes derived from this one, are ignored. A signal holding no part does
  // nothing.
  if (typeid(*signal) != typeid(rTSimSignal<rSimResource*>)) return;
  if (rSimResource* part = static_cast<rTSimSignal<rSimResource*>*>(signal)->GetValue()) Apply(part);
}

// The result is the delay and *next the kind of event to follow. Without a connected peer the
// result is 0.0 and *next is not touched. A refusal with a retry time of 2.5 gives Processing and
// 2.5; one that leaves -1.0 or gives 0 yields 1.0, so a refused part is never offered again
// without delay.
template <class T>
double rTSimVariableCreator<T>::ProcessEvent(rSimEvent* event, rSimEvent::Type* next) {
  if (!rASSERT(event)) return 0.0;
  rSimResource* part = event->GetPart();
  rSimConnection* out = Destination(part);
  rFunctionality* peer = out ? out->GetConnection() : nullptr;
  if (!peer) return 0.0;
  double retry = -1.0;
  if (peer->CheckCapacity(part, out->GetPort(), &retry)) {
    if (next) *next = rSimEvent::Transfer;
    // Marking comes after the acceptance, so a part that is refused several times stays unmarked
    // until it moves on. With "Enabled" off the part is still transferred, only without the
    // variable.
    if (enabled_.GetValue()) Apply(part);
    return 0.0;
  }
  if (next) *next = rSimEvent::Processing;
  return retry > 0.0 ? retry : 1.0;
}

// Takes just the "Value" key and leaves the others to the untyped base, which in turn passes
// unknown ones to rFunctionality. The text form comes from rTVariableValue<T>, the same helper
// WriteContent uses, so both directions stay in step.
template <class T>
bool rTSimVariableCreator<T>::ReadToken(rStream* s, rString& key) {
  if (key.KeyIndex("Value") != 1) return rSimVariableCreator::ReadToken(s, key);
  T v{};
  rTVariableValue<T>::Read(*s, v);
  if (s->Assert()) value_.SetValue(v);
  return s->Assert();
}

template <class T>
bool rTSimVariableCreator<T>::WriteContent(rStream* s) {
  if (!rSimVariableCreator::WriteContent(s)) return false;
  *s << "Value ";
  rTVariableValue<T>::Write(*s, value_.GetValue());
  *s << "\n";
  return s->Assert();
}

// The member templates are defined in this source and the header declares these instances extern,
// so other sources link against the ones made here. A further value type needs a line here, an
// extern line in the header and a CreatorName entry.
template class rTSimVariableCreator<int>;
template class rTSimVariableCreator<bool>;
template class rTSimVariableCreator<double>;
template class rTSimVariableCreator<rString>;
