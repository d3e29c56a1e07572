/*
 * Posts one warning that names the function given at construction; a null or empty name makes it
 * read "This function is not available yet."
 */
#include "simulation/commands/rnotavailablecommand.h"

#include "foundation/rtexthook.h"

rNotAvailableCommand::rNotAvailableCommand(const char* function) : rCommand(RunOnce), function_(function ? function : "") {
  SetDoesNotChangeWorld(true);
  SetName(function_);
  AddState(&rNotAvailableCommand::StartState);
}

rNotAvailableCommand::~rNotAvailableCommand() = default;

rString rNotAvailableCommand::GetNotice() const {
  return rLocalText("%1 is not available yet.", function_.IsEmpty() ? "This function" : function_.c_str());
}

void rNotAvailableCommand::StartState() { WarningMessage(GetNotice()); }
