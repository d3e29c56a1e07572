/*
 * Publishes a behaviour's parameter as a variable of its component and answers it from a stored
 * constant or from a value rule held in the same cell. Reading, writing, Configure, Open and Close
 * are passed on to that cell. The variable is a member of the behaviour, and Associate and
 * UnAssociate put it into the component's variable space and take it out, so both need a component
 * at that moment.
 */
#include "simulation/rules/rsimprocessvalue.h"

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "scene/rvariablespace.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/rules/rsimvaluerule.h"

namespace {

// Without a component the assertion reports the source name and the variable stays unpublished;
// nothing is dereferenced.
void Publish(rFunctionality* f, rVariable* v, const char* source) {
  if (!rGlobalAssert(f->GetResource() != nullptr, source, __LINE__)) return;
  v->SetFlags(31);
  f->GetResource()->GetVariableSpace()->AddVar(v);
}

void Withdraw(rFunctionality* f, rVariable* v, const char* source) {
  if (!rGlobalAssert(f->GetResource() != nullptr, source, __LINE__)) return;
  f->GetResource()->GetVariableSpace()->Remove(v, false);
}

constexpr const char kSource[] = "iv/simulation/rules/rsimprocessvalue";
constexpr const char kTemplateSource[] = "iv/simulation/rules/rtsimprocessvalue";

}  // namespace

// --- rSimProcessValue -------------------------------------------------------

rSimProcessValue::rSimProcessValue(const rSimProcessValue& o) : rFunctionality(o), value_(o.value_) {
  // Gives the copied variable the behaviour's own name again. Inside a constructor this virtual
  // call reaches this class's SetName, not an override further down.
  SetName(GetName());
}

// The variable leaves the component's space by itself when it dies.
rSimProcessValue::~rSimProcessValue() = default;

void rSimProcessValue::SetName(const char* name) {
  rFunctionality::SetName(name);
  // A null name becomes an empty variable name, while the base receives the null as it came.
  value_.SetName(name ? name : "");
}

void rSimProcessValue::Associate() {
  // The base call comes first because Publish needs GetResource() to answer the new component.
  rFunctionality::Associate();
  Publish(this, &value_, kSource);
}

void rSimProcessValue::UnAssociate() {
  // The reverse order of Associate: the variable is withdrawn while the component can still be
  // reached.
  Withdraw(this, &value_, kSource);
  rFunctionality::UnAssociate();
}

void rSimProcessValue::Configure(rSimEngine* engine) { value_.GetResult().Configure(engine); }
void rSimProcessValue::Open(rSimEngine* engine) { value_.GetResult().Open(engine); }
void rSimProcessValue::Close(rSimEngine* engine) { value_.GetResult().Close(engine); }

rFunctionality* rSimProcessValue::Clone() { return new rSimProcessValue(*this); }

bool rSimProcessValue::ReadToken(rStream* s, rString& key) {
  // Both keys belong to the cell, which gets the key along with the stream; other keys are the
  // behaviour's.
  if (key.KeyIndex("Result:SimRule") > 0) return value_.GetResult().ReadToken(s, key);
  return rFunctionality::ReadToken(s, key);
}

bool rSimProcessValue::WriteContent(rStream* s) {
  if (!rFunctionality::WriteContent(s)) return false;
  return value_.GetResult().WriteContent(s);
}

double rSimProcessValue::ProcessValue(int port, rSimResource* part, const rFunctionality* owner) {
  const rSimValueRuleResult& cell = value_.GetResult();
  // The cast gives null both for an empty cell and for a rule that is not a double value rule, so
  // either case falls through to the stored value.
  if (auto* rule = dynamic_cast<rTSimValueRule<double>*>(cell.GetRule())) return rule->GetValue(port, part, owner);
  return cell.GetValue();
}

double rSimProcessValue::ProcessTime(int port, rSimResource* part, const rFunctionality* owner) {
  double t = ProcessValue(port, part, owner);
  // An answer of -0.3 gives 0 and 2.5 stays 2.5. Written as t > 0.0, the test also turns a NaN
  // into 0.
  return t > 0.0 ? t : 0.0;
}

// --- rTSimProcessValue ------------------------------------------------------

template <class T>
rTSimProcessValue<T>::rTSimProcessValue(const rTSimProcessValue& o) : rFunctionality(o), value_(o.value_) {}

template <class T>
rTSimProcessValue<T>::~rTSimProcessValue() = default;

template <class T>
void rTSimProcessValue<T>::SetName(const char* name) {
  rFunctionality::SetName(name);
  // A behaviour named "Speed" publishes "Speed::Value"; a null name gives "::Value".
  value_.SetName((rString(name ? name : "") + "::" + "Value").c_str());
}

namespace {
// Declared without a body, so using a type that has no specialization below fails to compile.
template <class T>
struct ProcessValueName;
template <> struct ProcessValueName<int> { static constexpr const char* name = "rSimIntProcessValue"; };
template <> struct ProcessValueName<bool> { static constexpr const char* name = "rSimBoolProcessValue"; };
template <> struct ProcessValueName<double> { static constexpr const char* name = "rSimDoubleProcessValue"; };
template <> struct ProcessValueName<rString> { static constexpr const char* name = "rSimStringProcessValue"; };
}  // namespace

template <class T>
const char* rTSimProcessValue<T>::GetTypeName() const {
  return ProcessValueName<T>::name;
}

template <class T>
void rTSimProcessValue<T>::Associate() {
  rFunctionality::Associate();
  Publish(this, &value_, kTemplateSource);
}

template <class T>
void rTSimProcessValue<T>::UnAssociate() {
  Withdraw(this, &value_, kTemplateSource);
  rFunctionality::UnAssociate();
}

template <class T>
void rTSimProcessValue<T>::Configure(rSimEngine* engine) {
  value_.GetResult().Configure(engine);
}
template <class T>
void rTSimProcessValue<T>::Open(rSimEngine* engine) {
  value_.GetResult().Open(engine);
}
template <class T>
void rTSimProcessValue<T>::Close(rSimEngine* engine) {
  value_.GetResult().Close(engine);
}

template <class T>
bool rTSimProcessValue<T>::ReadToken(rStream* s, rString& key) {
  if (key.KeyIndex("Result:SimRule") > 0) return value_.GetResult().ReadToken(s, key);
  return rFunctionality::ReadToken(s, key);
}

template <class T>
bool rTSimProcessValue<T>::WriteContent(rStream* s) {
  if (!rFunctionality::WriteContent(s)) return false;
  return value_.GetResult().WriteContent(s);
}

// These match the extern template lines in the header. Since the member bodies live here, a
// further type needs a ProcessValueName specialization, a line here and one in the header.
template class rTSimProcessValue<int>;
template class rTSimProcessValue<bool>;
template class rTSimProcessValue<double>;
template class rTSimProcessValue<rString>;
