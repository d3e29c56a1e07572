#pragma once
// A commander with a few plain commands for the tests of the command-bound
// widgets: each command counts its runs and keeps the parameter text and the
// group it was run with.
#include <memory>
#include <string>

#include "commands/rcommander.h"
#include "service/rcommand.h"
#include "service/rcommandmanager.h"

namespace zscmdtest {

class ProbeCommand : public rCommand {
public:
  ProbeCommand() { AddState(&ProbeCommand::Work); }
  int runs = 0;
  std::string parameter;
  bool hadRecord = false;
  int group = -2;
  // Seen from inside the run.
  bool enabledInside = false;

private:
  void Work() {
    ++runs;
    group = GetRunGroup();
    auto* record = static_cast<rEventParam*>(GetCommandData());
    hadRecord = record != nullptr;
    if (auto* text = dynamic_cast<rTEventParam1<const char*>*>(record)) parameter = text->Get1();
  }
};

// A command that runs until told to end, so a widget can be seen while its
// command executes.
class WaitingCommand : public rCommand {
public:
  WaitingCommand() : rCommand(Interactive) {
    AddState(&WaitingCommand::Start);
  }

private:
  void Start() { ProcessEventMethod(&WaitingCommand::Input); }
  void Input(rCommandEvent*, rWindowData*) {}
};

}  // namespace zscmdtest
