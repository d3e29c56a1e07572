#pragma once
// A variable that stands for another one: its value is read from and
// written to the variable it stands for (which is told of the change); a
// proxy whose variable died has no value. A kinematic chain shows its
// robot's variables in its own space through proxies, say; an editor of a
// proxy edits the variable behind it.
#include "rt/rtsmartptr.h"
#include "scene/rvariable.h"

class rProxyVariable : public rVariable {
public:
  rProxyVariable(const char* name, rVariable* target);
  ~rProxyVariable() override;

  // A proxy of the same name standing for the same variable.
  rVariable* Clone() const override;
  void* GetPtr() override;
  bool ReadValue(rStream* s) override;
  bool WriteValue(rStream* s) override;
  const char* GetTypeName() const override { return "rProxyVariable"; }
  const rFuncUtil* GetValType() const override;

  // The variable stood for, or null once it died.
  rVariable* GetTarget() const { return target_.Get(); }

private:
  rTSmartPtr<rVariable> target_;
};
