/*
 * Implements table lookup for value rules and builds the instantiations that other units link
 * against. Reading fills the variable name and the rows, writing puts them out again ahead of the
 * base blocks, and GetValue scans the rows in order, turning to the base class for the error and
 * default answers.
 */
#include "simulation/rules/rtsimvaluetablerule.h"

#include <string>

#include "simulation/rules/rsimrulevariableread.h"

template class rTSimValueRule<int>;
template class rTSimValueRule<double>;
template class rTSimValueRule<rString>;

namespace {
// Left undefined on purpose of use: a result or key type without a specialization below fails to
// compile when a name is built.
template <class T>
struct TypeWord;
template <> struct TypeWord<int> { static constexpr const char* word = "Int"; };
template <> struct TypeWord<bool> { static constexpr const char* word = "Bool"; };
template <> struct TypeWord<double> { static constexpr const char* word = "Double"; };
template <> struct TypeWord<rString> { static constexpr const char* word = "String"; };
}  // namespace

// "rSim" + result type + "Value" + key type + "TableRule".
template <class R, class K>
const char* rTSimValueTableRule<R, K>::GetTypeName() const {
  // Built once per instantiation and kept static, so the returned pointer stays valid. With R =
  // double and K = rString it gives "rSimDoubleValueStringTableRule".
  static const std::string name =
      std::string("rSim") + TypeWord<R>::word + "Value" + TypeWord<K>::word + "TableRule";
  return name.c_str();
}

// The title names the key type.
template <class R, class K>
const char* rTSimValueTableRule<R, K>::GetTitle() const {
  static const std::string title = std::string(TypeWord<K>::word) + " Table Rule";
  return title.c_str();
}

template <class R, class K>
bool rTSimValueTableRule<R, K>::ReadToken(rStream* s, rString& key) {
  switch (key.KeyIndex("Variable:Field")) {
    // KeyIndex counts from 1 in the order of the listed words, so the cases must follow that
    // order.
    case 1: return rSimRuleValues::Read(s, variable_);
    case 2: return rows_.ReadRow(s);
    default: return rTSimValueRule<R>::ReadToken(s, key);
  }
}

template <class R, class K>
bool rTSimValueTableRule<R, K>::WriteContent(rStream* s) {
  if (!rSimRuleValues::WriteLine(s, "Variable", variable_)) return false;
  if (!rows_.Write(s)) return false;
  return rTSimValueRule<R>::WriteContent(s);
}

template <class R, class K>
R rTSimValueTableRule<R, K>::GetValue(int port, rSimResource* part, const rFunctionality* owner) {
  K value{};
  if (!rSimReadVariable(rSimFindPartVariable(part, variable_), value)) return this->ErrorValue(port, part, owner);
  // Row order matters: with keys 3, 5, 5 and a value of 5 the second row answers and the third is
  // not reached.
  for (int i = 0; i < rows_.Count(); ++i) {
    rTableResult* row = rows_.At(i);
    if (row->GetKey() == value) return rSimResultValue<R>(*row, port, part, owner);
  }
  return this->DefaultValue(port, part, owner);
}

// These must match the extern template lines in the header; a pair declared there but absent here
// would not link.
template class rTSimValueTableRule<int, int>;
template class rTSimValueTableRule<int, double>;
template class rTSimValueTableRule<int, rString>;
template class rTSimValueTableRule<double, bool>;
template class rTSimValueTableRule<double, int>;
template class rTSimValueTableRule<double, double>;
template class rTSimValueTableRule<double, rString>;
template class rTSimValueTableRule<rString, bool>;
template class rTSimValueTableRule<rString, int>;
template class rTSimValueTableRule<rString, double>;
template class rTSimValueTableRule<rString, rString>;
