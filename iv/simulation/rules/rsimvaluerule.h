#pragma once
// Value rules: rules that compute a typed value for one part when a
// behaviour asks (GetValue). Every value rule has a default result (the
// answer when nothing matches) and an error result (the answer when the rule
// cannot evaluate), each a cell that may hold a nested value rule of the same
// type. The row operations serve the value-rule editor; a rule without a
// table reports no rows.
#include "simulation/rules/rsimrule.h"

class rFunctionality;
class rSimResource;

// The value of a cell for a part: the nested rule's answer when the cell
// holds one, else the stored value. A nested rule of another kind (a route
// rule, or a value rule of another type) cannot answer: the cell's stored
// value stands.
template <class T>
T rSimResultValue(const rTSimValueRuleResult<T>& cell, int port, rSimResource* part, const rFunctionality* owner);

template <class T>
class rTSimValueRule : public rSimRule {
public:
  rTSimValueRule() = default;
  rTSimValueRule(const rTSimValueRule& o) = default;

  bool ReadToken(rStream* s, rString& key) override {
    switch (key.KeyIndex("DefaultField:ErrorField")) {
      case 1: return default_.ReadField(s);
      case 2: return error_.ReadField(s);
      default: return rSimRule::ReadToken(s, key);
    }
  }
  bool WriteContent(rStream* s) override {
    if (!rSimRule::WriteContent(s)) return false;
    if (!default_.WriteField(s, "DefaultField")) return false;
    return error_.WriteField(s, "ErrorField");
  }
  void Configure(rSimEngine* engine) override {
    default_.Configure(engine);
    error_.Configure(engine);
  }
  void Open(rSimEngine* engine) override {
    default_.Open(engine);
    error_.Open(engine);
  }
  void Close(rSimEngine* engine) override {
    default_.Close(engine);
    error_.Close(engine);
  }

  // The row interface of the editor; no rows here.
  virtual int GetRowCount() const { return 0; }
  virtual rSimRuleResult* GetRow(int) const { return nullptr; }
  virtual void SetRow(int, rSimRuleResult*) {}
  virtual int AddRow() { return -1; }
  virtual int RemoveRow(int) { return -1; }

  virtual T GetValue(int port, rSimResource* part, const rFunctionality* owner) = 0;

  rTSimValueRuleResult<T>& GetDefaultResult() { return default_; }
  rTSimValueRuleResult<T>& GetErrorResult() { return error_; }

protected:
  T DefaultValue(int port, rSimResource* part, const rFunctionality* owner) const {
    return rSimResultValue(default_, port, part, owner);
  }
  T ErrorValue(int port, rSimResource* part, const rFunctionality* owner) const {
    return rSimResultValue(error_, port, part, owner);
  }

private:
  rTSimValueRuleResult<T> default_;
  rTSimValueRuleResult<T> error_;
};

template <class T>
T rSimResultValue(const rTSimValueRuleResult<T>& cell, int port, rSimResource* part, const rFunctionality* owner) {
  if (auto* rule = dynamic_cast<rTSimValueRule<T>*>(cell.GetRule())) return rule->GetValue(port, part, owner);
  return cell.GetValue();
}

extern template class rTSimValueRule<int>;
extern template class rTSimValueRule<double>;
extern template class rTSimValueRule<rString>;
