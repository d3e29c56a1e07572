/*
 * Counts its runs in a member and shows the new total in a localised message, leaving the world
 * unchanged.
 */
#include "service/rmycommand.h"

#include <string>

#include "foundation/rtexthook.h"

rMyCommand::rMyCommand() : rCommand(RunOnce) {
  SetDoesNotChangeWorld(true);
  AddState(&rMyCommand::Run);
}

void rMyCommand::Run() {
  SetNextState(nullptr);
  ++runs_;
  const std::string count = std::to_string(runs_);
  Message(rLocalText("Test command run %1 times", count.c_str()));
}
