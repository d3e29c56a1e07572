#pragma once
// rResourceSensor: a path processor that announces the parts reaching its
// frame: its component signal receives the part, its bool signal the value
// of "BoolSignalValue". It never moves a part itself. The token key of the
// component signal is "ResourceSignal".
#include "rt/rtvariable.h"
#include "simulation/functionality/rpathprocessor.h"
#include "simulation/functionality/rtsimsignal.h"

class rResourceSensor : public rPathProcessor {
public:
  using ComponentSignalVariable = rTPointerVariable<rTSimSignal<rSimResource*>, rFunctionality>;
  using BoolSignalVariable = rTPointerVariable<rTSimSignal<bool>, rFunctionality>;

  rResourceSensor();
  rResourceSensor(const rResourceSensor& o);
  ~rResourceSensor() override;

  const char* GetTypeName() const override { return "rResourceSensor"; }
  void Resolve() override;
  // Both signals back to their idle values (null, false), untriggered.
  void Open(rSimEngine* engine) override;
  void Close(rSimEngine*) override {}
  rFunctionality* Clone() override { return new rResourceSensor(*this); }
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;
  void ProcessPathTrigger(rFunctionality* path, rSimResource* part) override;

  ComponentSignalVariable& ComponentSignal() { return componentVar_; }
  BoolSignalVariable& BoolSignal() { return boolVar_; }
  rTVariable<bool>& BoolSignalValue() { return boolValue_; }

private:
  void AddSensorVariables();

  rTSmartPtr<rTSimSignal<rSimResource*>> component_;
  ComponentSignalVariable componentVar_;
  rTSmartPtr<rTSimSignal<bool>> bool_;
  BoolSignalVariable boolVar_;
  rTVariable<bool> boolValue_;
};
