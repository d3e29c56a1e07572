#pragma once
// Value rules that answer by the value of one variable of the part: the
// first row whose key equals the variable's value answers with its result.
// No such variable, or one of another type than K, gives the error result;
// no equal row the default result. Double keys compare exactly.
#include "simulation/rules/rsimrulerows.h"
#include "simulation/rules/rsimvaluerule.h"

inline constexpr char kValueTableKey[] = "Value";

template <class R, class K>
class rTSimValueTableRule : public rTSimValueRule<R> {
public:
  using rTableResult = rTSimKeyedRow<rTSimValueRuleResult<R>, K, kValueTableKey>;

  rTSimValueTableRule() = default;
  rTSimValueTableRule(const rTSimValueTableRule& o) = default;

  const char* GetTypeName() const override;
  const char* GetTitle() const override;
  rSimRule* Clone() const override { return new rTSimValueTableRule(*this); }
  // "Variable" and "Field"; other keys go to the base.
  bool ReadToken(rStream* s, rString& key) override;
  // The Variable line, the rows, then the base blocks.
  bool WriteContent(rStream* s) override;
  void Configure(rSimEngine* engine) override {
    rows_.Configure(engine);
    rTSimValueRule<R>::Configure(engine);
  }
  void Open(rSimEngine* engine) override {
    rows_.Open(engine);
    rTSimValueRule<R>::Open(engine);
  }
  void Close(rSimEngine* engine) override {
    rows_.Close(engine);
    rTSimValueRule<R>::Close(engine);
  }

  int GetRowCount() const override { return rows_.Count(); }
  rSimRuleResult* GetRow(int i) const override { return rows_.At(i); }
  // Two crosswise calls swap two rows; a row from elsewhere replaces (and
  // destroys) the row at the index.
  void SetRow(int i, rSimRuleResult* row) override { rows_.Set(i, row); }
  int AddRow() override {
    rows_.Append();
    return rows_.Count() - 1;
  }
  int RemoveRow(int i) override { return rows_.Remove(i); }
  R GetValue(int port, rSimResource* part, const rFunctionality* owner) override;
  rTSimValueRuleResult<R>* GetRowResult(int i) const { return rows_.At(i); }

  const char* GetVariableName() const { return variable_.c_str(); }
  void SetVariableName(const char* name) { variable_ = name ? name : ""; }
  K GetKey(int i) const {
    rTableResult* row = rows_.At(i);
    return row ? row->GetKey() : K();
  }
  void SetKey(int i, const K& key) {
    if (rTableResult* row = rows_.At(i)) row->SetKey(key);
  }

private:
  rString variable_;
  rTSimRuleRows<rTableResult> rows_;
};

using rSimIntValueIntTableRule = rTSimValueTableRule<int, int>;
using rSimIntValueDoubleTableRule = rTSimValueTableRule<int, double>;
using rSimIntValueStringTableRule = rTSimValueTableRule<int, rString>;
using rSimDoubleValueBoolTableRule = rTSimValueTableRule<double, bool>;
using rSimDoubleValueIntTableRule = rTSimValueTableRule<double, int>;
using rSimDoubleValueDoubleTableRule = rTSimValueTableRule<double, double>;
using rSimDoubleValueStringTableRule = rTSimValueTableRule<double, rString>;
using rSimStringValueBoolTableRule = rTSimValueTableRule<rString, bool>;
using rSimStringValueIntTableRule = rTSimValueTableRule<rString, int>;
using rSimStringValueDoubleTableRule = rTSimValueTableRule<rString, double>;
using rSimStringValueStringTableRule = rTSimValueTableRule<rString, rString>;

extern template class rTSimValueTableRule<int, int>;
extern template class rTSimValueTableRule<int, double>;
extern template class rTSimValueTableRule<int, rString>;
extern template class rTSimValueTableRule<double, bool>;
extern template class rTSimValueTableRule<double, int>;
extern template class rTSimValueTableRule<double, double>;
extern template class rTSimValueTableRule<double, rString>;
extern template class rTSimValueTableRule<rString, bool>;
extern template class rTSimValueTableRule<rString, int>;
extern template class rTSimValueTableRule<rString, double>;
extern template class rTSimValueTableRule<rString, rString>;
