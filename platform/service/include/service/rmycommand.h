#pragma once
// rMyCommand: the library's test command. It runs once, changes nothing of
// the world and reports through the command's message channel how often it
// has run ("Test command run <n> times"), so a developer can see that a
// command registered by hand reaches the manager, its message routing and
// its callbacks. The developer test window registers one as "FooCommand".
#include "service/rcommand.h"

class rMyCommand : public rCommand {
public:
  rMyCommand();
  // How often the command ran.
  int GetRunCount() const { return runs_; }

private:
  void Run();
  int runs_ = 0;
};
