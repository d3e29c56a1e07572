#pragma once
// rVariableChanger: sets a named double variable of a component to "Value"
// whenever a component signal names that component. Its two parameters live
// in the component's variable space as "<name>::Variable" and
// "<name>::Value". A variable of that name of another type is not touched
// (a message says so).
#include "rt/rtvariable.h"
#include "simulation/functionality/rfunctionality.h"

class rVariableChanger : public rFunctionality {
public:
  rVariableChanger();
  rVariableChanger(const rVariableChanger& o);
  ~rVariableChanger() override;

  const char* GetTypeName() const override { return "rVariableChanger"; }
  void SetName(const char* name) override;
  void Associate() override;
  void UnAssociate() override;
  void Open(rSimEngine*) override {}
  void ProcessSignal(rSimSignal* signal) override;
  rFunctionality* Clone() override { return new rVariableChanger(*this); }
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

  rTVariable<rString>& VariableName() { return variable_; }
  rTVariable<double>& Value() { return value_; }

private:
  rTVariable<rString> variable_;
  rTVariable<double> value_;
};
