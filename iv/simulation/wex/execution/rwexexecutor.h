#pragma once
// The least of the robot-program executor that the simulation core needs; the
// robot language subsystem replaces it. This executor never holds a program.
#include "rt/rtvariable.h"
#include "simulation/functionality/rfunctionality.h"

class rWexProgram;

class rWexExecutor : public rFunctionality {
public:
  // Its variable "ActionMode" (bool, false).
  rWexExecutor();
  rWexExecutor(const rWexExecutor& o);
  ~rWexExecutor() override;

  const char* GetTypeName() const override { return "rWexExecutor"; }
  rFunctionality* Clone() override;
  // The program the executor runs; null when it has none (always, here).
  virtual rWexProgram* GetCurrentProgram() const;
  // The value of "ActionMode".
  bool GetActionMode() const { return actionMode_.GetValue(); }
  rTVariable<bool>* GetActionModeVariable() { return &actionMode_; }

private:
  rTVariable<bool> actionMode_;
};
