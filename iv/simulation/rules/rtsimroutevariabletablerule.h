#pragma once
// Route rules that choose by the value of one variable of a component (the
// part, or the routing behaviour's own component): the first row whose Value
// equals the variable's value decides. No such variable, or one of another
// type, gives the error route; no equal row the default route. Equality is
// exact, also for double and float.
#include "simulation/rules/rsimrouterule.h"

inline constexpr char kRouteValueKey[] = "Value";

template <class T>
class rTSimRouteVariableTableRule
    : public rTSimRouteTableRule<rTSimKeyedRow<rSimRouteRuleResult, T, kRouteValueKey>> {
  using Base = rTSimRouteTableRule<rTSimKeyedRow<rSimRouteRuleResult, T, kRouteValueKey>>;

public:
  using rTableResult = rTSimKeyedRow<rSimRouteRuleResult, T, kRouteValueKey>;

  rTSimRouteVariableTableRule() = default;
  rTSimRouteVariableTableRule(const rTSimRouteVariableTableRule& o) = default;

  const char* GetTypeName() const override;
  const char* GetTitle() const override;
  rSimRule* Clone() const override { return new rTSimRouteVariableTableRule(*this); }
  bool ReadToken(rStream* s, rString& key) override;
  // The Variable line, the rows, then the base blocks.
  bool WriteContent(rStream* s) override;
  int Route(int port, rSimResource* component, const rFunctionality* routing) override;
  void SetKeyText(int i, const rString& text) override;
  void GetKeyText(int i, rString& text) override;

  const char* GetVariableName() const { return variable_.c_str(); }
  void SetVariableName(const char* name) { variable_ = name ? name : ""; }
  T GetKey(int i) const {
    rTableResult* row = this->rows_.At(i);
    return row ? row->GetKey() : T();
  }
  void SetKey(int i, const T& key) {
    if (rTableResult* row = this->rows_.At(i)) row->SetKey(key);
  }

private:
  rString variable_;
};

using rSimRouteIntVariableTableRule = rTSimRouteVariableTableRule<int>;
using rSimRouteBoolVariableTableRule = rTSimRouteVariableTableRule<bool>;
using rSimRouteCharVariableTableRule = rTSimRouteVariableTableRule<char>;
using rSimRouteDoubleVariableTableRule = rTSimRouteVariableTableRule<double>;
using rSimRouteFloatVariableTableRule = rTSimRouteVariableTableRule<float>;
using rSimRouteStringVariableTableRule = rTSimRouteVariableTableRule<rString>;

extern template class rTSimRouteVariableTableRule<int>;
extern template class rTSimRouteVariableTableRule<bool>;
extern template class rTSimRouteVariableTableRule<char>;
extern template class rTSimRouteVariableTableRule<double>;
extern template class rTSimRouteVariableTableRule<float>;
extern template class rTSimRouteVariableTableRule<rString>;
