#pragma once
// Rule variables: scene-library variables that hold a result cell, so that a
// parameter shown on the property sheet is either a plain value or a rule.
// The routing behaviour's "Route" is an rSimRouteVariable, and the process
// values publish an rSimValueVariable or an rTSimValueVariable<T>.
#include "rt/rtqtable.h"
#include "scene/rvariable.h"
#include "simulation/rules/rsimrule.h"

class rSimRouteVariable : public rVariable {
public:
  explicit rSimRouteVariable(const char* name);
  // The cell is copied (a nested rule cloned); the choices start empty.
  rSimRouteVariable(const rSimRouteVariable& o);

  rVariable* Clone() const override { return new rSimRouteVariable(*this); }
  void* GetPtr() override { return &cell_; }
  const void* ValueArgs() const override;
  bool ReadValue(rStream* s) override;
  bool WriteValue(rStream* s) override;
  // The cell's content: the nested rule's block, then the Route line.
  bool WriteContent(rStream* s) override;
  const char* GetTypeName() const override { return "rSimRouteVariable"; }

  // The nested rule's title, or the index as "%d".
  bool GetValueText(rString& text) const;
  // Sets the index from the text (atol), unless a rule is held.
  bool SetValueText(const rString& text);

  rSimRouteRuleResult& GetResult() { return cell_; }
  const rSimRouteRuleResult& GetResult() const { return cell_; }
  // The output names the property sheet offers for a fixed output.
  rTQTable<rString>& GetChoices() { return choices_; }

private:
  rSimRouteRuleResult cell_;
  rTQTable<rString> choices_;
};

class rSimValueVariable : public rVariable {
public:
  rSimValueVariable();
  rSimValueVariable(const rSimValueVariable& o);

  rVariable* Clone() const override { return new rSimValueVariable(*this); }
  void* GetPtr() override { return &cell_; }
  const void* ValueArgs() const override;
  bool ReadValue(rStream* s) override;
  bool WriteValue(rStream* s) override;
  bool WriteContent(rStream* s) override;
  const char* GetTypeName() const override { return "rSimValueVariable"; }

  // The nested rule's title, or the value as "%g".
  bool GetValueText(rString& text) const;
  // Sets the value from the text (atof), unless a rule is held.
  bool SetValueText(const rString& text);

  rSimValueRuleResult& GetResult() { return cell_; }
  const rSimValueRuleResult& GetResult() const { return cell_; }

private:
  rSimValueRuleResult cell_;
};

template <class T>
class rTSimValueVariable : public rVariable {
public:
  rTSimValueVariable() { SetFlags(7); }
  rTSimValueVariable(const rTSimValueVariable& o) : rVariable(o), cell_(o.cell_) { SetFlags(o.GetFlags()); }

  rVariable* Clone() const override { return new rTSimValueVariable(*this); }
  void* GetPtr() override { return &cell_; }
  const void* ValueArgs() const override;
  bool ReadValue(rStream* s) override { return rSimRuleValues::Read(s, cell_.GetValueRef()); }
  bool WriteValue(rStream* s) override {
    rSimRuleValues::Write(s, cell_.GetValue());
    return rSimRuleValues::Good(s);
  }
  bool WriteContent(rStream* s) override { return cell_.WriteContent(s); }
  const char* GetTypeName() const override;

  bool GetValueText(rString&) const { return true; }
  bool SetValueText(const rString&) { return true; }

  rTSimValueRuleResult<T>& GetResult() { return cell_; }
  const rTSimValueRuleResult<T>& GetResult() const { return cell_; }

private:
  rTSimValueRuleResult<T> cell_;
};

using rSimIntValueRuleVariable = rTSimValueVariable<int>;
using rSimBoolValueRuleVariable = rTSimValueVariable<bool>;
using rSimStringValueRuleVariable = rTSimValueVariable<rString>;
using rSimDoubleValueRuleVariable = rTSimValueVariable<double>;

extern template class rTSimValueVariable<int>;
extern template class rTSimValueVariable<bool>;
extern template class rTSimValueVariable<double>;
extern template class rTSimValueVariable<rString>;
