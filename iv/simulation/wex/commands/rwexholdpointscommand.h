#pragma once
// rWexHoldPointsCommand ("simHoldPoints"): each run toggles whether the
// robot positions of every program in the world are held. Held positions
// keep their place in the world when their robot base moves; released ones
// follow the base. The command's checked state shows the held state; it
// keeps its own flag and sets every program to it (a program held or
// released by other means follows at the next run). It shows no message
// and takes no undo step.
#include "service/rcommand.h"

class rWexHoldPointsCommand : public rCommand {
public:
  rWexHoldPointsCommand();
  ~rWexHoldPointsCommand() override;

  bool IsHeld() const { return held_; }
  void init_state();

private:
  bool held_ = false;
};
