/*
 * Lets a result cell stand as a variable: the plain value travels through ReadValue and
 * WriteValue, the whole cell with its nested rule through WriteContent, and the text calls serve
 * display and editing. A nested rule takes precedence in the text calls, while the plain value
 * stays stored beneath it. The route and double variables are written out here, and the typed
 * template is instantiated for four types.
 */
#include "simulation/rules/rsimrulevariables.h"

#include <cstdlib>

#include "foundation/rstream.h"

namespace {
// Rule variables answer 1 where plain typed variables answer none.
const int kRuleValueArgs = 1;
}  // namespace

// --- rSimRouteVariable ------------------------------------------------------

rSimRouteVariable::rSimRouteVariable(const char* name) : rVariable(name) { SetFlags(3); }

// The flags are taken from the source, so a clone keeps flags that were changed after construction
// and does not fall back to 3.
rSimRouteVariable::rSimRouteVariable(const rSimRouteVariable& o) : rVariable(o), cell_(o.cell_) {
  SetFlags(o.GetFlags());
}

const void* rSimRouteVariable::ValueArgs() const { return &kRuleValueArgs; }

// Reads into a local first, so a failed read leaves the stored index as it was. A nested rule is
// not touched.
bool rSimRouteVariable::ReadValue(rStream* s) {
  int port = -1;
  if (!rSimRuleValues::Read(s, port)) return false;
  cell_.SetPort(port);
  return true;
}

// Writes the bare index even when a rule is held; the rule's block goes out through WriteContent.
bool rSimRouteVariable::WriteValue(rStream* s) {
  rSimRuleValues::Write(s, cell_.GetPort());
  return rSimRuleValues::Good(s);
}

bool rSimRouteVariable::WriteContent(rStream* s) { return cell_.WriteContent(s); }

bool rSimRouteVariable::GetValueText(rString& text) const {
  text = cell_.HasRule() ? rString(cell_.GetRule()->GetTitle()) : Format("%d", cell_.GetPort());
  return true;
}

// With a rule held the text is ignored, yet the answer is still true and no change is notified.
// GetValueText shows the rule's title in that case, and atol would turn a title such as "Int Table
// Rule" into output 0.
bool rSimRouteVariable::SetValueText(const rString& text) {
  if (!cell_.HasRule()) {
    cell_.SetPort(int(std::atol(text.c_str())));
    NotifyChange();
  }
  return true;
}

// --- rSimValueVariable ------------------------------------------------------

rSimValueVariable::rSimValueVariable() { SetFlags(3); }

rSimValueVariable::rSimValueVariable(const rSimValueVariable& o) : rVariable(o), cell_(o.cell_) {
  SetFlags(o.GetFlags());
}

const void* rSimValueVariable::ValueArgs() const { return &kRuleValueArgs; }

bool rSimValueVariable::ReadValue(rStream* s) {
  double v = 0.0;
  if (!rSimRuleValues::Read(s, v)) return false;
  cell_.SetValue(v);
  return true;
}

bool rSimValueVariable::WriteValue(rStream* s) {
  rSimRuleValues::Write(s, cell_.GetValue());
  return rSimRuleValues::Good(s);
}

bool rSimValueVariable::WriteContent(rStream* s) { return cell_.WriteContent(s); }

bool rSimValueVariable::GetValueText(rString& text) const {
  // "%g" keeps six significant digits, so 1234567 is shown as 1.23457e+06; the stored value keeps
  // its full precision.
  text = cell_.HasRule() ? rString(cell_.GetRule()->GetTitle()) : Format("%g", cell_.GetValue());
  return true;
}

bool rSimValueVariable::SetValueText(const rString& text) {
  if (!cell_.HasRule()) {
    cell_.SetValue(std::atof(text.c_str()));
    NotifyChange();
  }
  return true;
}

// --- rTSimValueVariable -----------------------------------------------------

template <class T>
const void* rTSimValueVariable<T>::ValueArgs() const {
  return &kRuleValueArgs;
}

namespace {
// The primary template is only declared, so a type without a specialization below fails to compile
// in GetTypeName.
template <class T>
struct VariableName;
template <> struct VariableName<int> { static constexpr const char* name = "rSimIntValueRuleVariable"; };
template <> struct VariableName<bool> { static constexpr const char* name = "rSimBoolValueRuleVariable"; };
template <> struct VariableName<double> { static constexpr const char* name = "rSimDoubleValueRuleVariable"; };
template <> struct VariableName<rString> { static constexpr const char* name = "rSimStringValueRuleVariable"; };
}  // namespace

template <class T>
const char* rTSimValueVariable<T>::GetTypeName() const {
  return VariableName<T>::name;
}

// These match the extern template declarations in the header; a further type needs a line in both
// places and a VariableName entry.
template class rTSimValueVariable<int>;
template class rTSimValueVariable<bool>;
template class rTSimValueVariable<double>;
template class rTSimValueVariable<rString>;
