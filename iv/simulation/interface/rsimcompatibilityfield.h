#pragma once
// Compatibility fields: a value that connects nothing and only decides
// whether two sections may connect (a voltage, a flange size, a product
// family, a set of bits). Equal values of one class agree; the bit field
// agrees with a bit field (or bit-expression field) that shares a bit.
//
// rSimBitExpressionCompatibilityField compares through an expression: the
// asking field's value is the mask, its "Result" the expected outcome of
// "other.value <Operation> value" with '&' or '|'.
//
// Block: "Value" first, then "Name"; the bit expression writes "Result" and
// "Operation" before them.
#include "foundation/rstring.h"
#include "simulation/interface/rsiminterfacefield.h"

template <class T>
class rTSimCompatibilityField : public rSimInterfaceField {
public:
  rTSimCompatibilityField() : value_() {}
  rTSimCompatibilityField(const rTSimCompatibilityField& o) : rSimInterfaceField(o), value_(o.value_) {}
  ~rTSimCompatibilityField() override = default;

  const char* GetTypeName() const override;
  bool Match(rSimInterfaceField* other) override;
  bool Connect(rSimInterfaceField*) override { return true; }
  using rSimInterfaceField::UnConnect;
  bool UnConnect(rSimInterfaceField*) override { return true; }
  rSimInterfaceField* Clone() override { return new rTSimCompatibilityField(*this); }
  bool WriteContent(rStream* s) override;
  bool ReadToken(rStream* s, rString& key) override;
  virtual bool ReadValue(rStream* s);
  virtual bool WriteValue(rStream* s);

  const T& GetValue() const { return value_; }
  void SetValue(const T& v) { value_ = v; }

private:
  T value_;
};

using rBoolCompatibilityField = rTSimCompatibilityField<bool>;
using rIntCompatibilityField = rTSimCompatibilityField<int>;
using rDoubleCompatibilityField = rTSimCompatibilityField<double>;
using rStringCompatibilityField = rTSimCompatibilityField<rString>;
using rBitCompatibilityField = rTSimCompatibilityField<unsigned long>;

extern template class rTSimCompatibilityField<bool>;
extern template class rTSimCompatibilityField<int>;
extern template class rTSimCompatibilityField<double>;
extern template class rTSimCompatibilityField<rString>;
extern template class rTSimCompatibilityField<unsigned long>;

class rSimBitExpressionCompatibilityField : public rTSimCompatibilityField<unsigned long> {
public:
  rSimBitExpressionCompatibilityField() = default;
  rSimBitExpressionCompatibilityField(const rSimBitExpressionCompatibilityField& o) = default;
  ~rSimBitExpressionCompatibilityField() override = default;

  const char* GetTypeName() const override { return "rSimBitExpressionCompatibilityField"; }
  bool Match(rSimInterfaceField* other) override;
  rSimInterfaceField* Clone() override { return new rSimBitExpressionCompatibilityField(*this); }
  bool WriteContent(rStream* s) override;
  bool ReadToken(rStream* s, rString& key) override;

  std::int32_t GetResult() const { return result_; }
  void SetResult(std::int32_t r) { result_ = r; }
  char GetOperation() const { return operation_; }
  void SetOperation(char op) { operation_ = op; }

private:
  std::int32_t result_ = 0;
  char operation_ = '&';
};
