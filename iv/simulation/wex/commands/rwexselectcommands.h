#pragma once
// The pick commands of the robot language's selections: a click in the 3D
// view picks a position marker (a scene frame on the "WexPositions" layer
// whose user data is its motion statement) into the statement or routine
// selection. Robot tool and base frames (layers "WexTools", "WexBases")
// carry user data too and are refused. The program pick command accepts no
// pick of its own: the program selection is filled by the programming
// window and through a position marker added to it.
#include "service/rautoselectcommand.h"

// Accepts a candidate that is a position marker: the record takes the
// entry's element and frame.
bool rWexPositionMarkerFilter(rHitEntry& entry, rHitInfo& hit);

class rWexStatementSelectCommand : public rAutoSelectCommand {
public:
  rWexStatementSelectCommand();
  ~rWexStatementSelectCommand() override;
  rSelection* GetSelection() override;
  int GetPickFilter() override { return PickFrames; }
  int GetPickLevel() override { return 3; }
  bool Filter(rHitEntry& entry, rHitInfo& hit) override { return rWexPositionMarkerFilter(entry, hit); }
};

class rWexRoutineSelectCommand : public rAutoSelectCommand {
public:
  rWexRoutineSelectCommand();
  ~rWexRoutineSelectCommand() override;
  rSelection* GetSelection() override;
  int GetPickFilter() override { return PickFrames; }
  int GetPickLevel() override { return 3; }
  bool Filter(rHitEntry& entry, rHitInfo& hit) override { return rWexPositionMarkerFilter(entry, hit); }
};

class rWexProgramSelectCommand : public rAutoSelectCommand {
public:
  rWexProgramSelectCommand();
  ~rWexProgramSelectCommand() override;
  rSelection* GetSelection() override;
  int GetPickFilter() override { return 0; }
  int GetPickLevel() override { return 0; }
  bool Filter(rHitEntry&, rHitInfo&) override { return false; }
};
