#pragma once
// The pick commands of robot frames: rToolSelectCommand picks a robot tool
// frame into the tool selection ("SimToolSelection"), dIzuzSelectCommand a
// base frame into the base selection ("SimBaseSelection"). The simulation
// context attaches each to its selection as the "Select" command.
//
// Both pick scene frames (pick filter 64, pick level 3) and accept a frame
// only when it stands for a robot frame drawn on their layer ("WexTools",
// "WexBases"; rSimRobotFrameSelection::FrameOf): position markers, the
// robot's world frame and the frames of the other kind carry user data as
// well and are passed over. A click
// replaces the selection (select type 0: "selClickSelect", mode 1).
#include "service/rautoselectcommand.h"

class rRobotFrameSelectCommand : public rAutoSelectCommand {
public:
  ~rRobotFrameSelectCommand() override;

  rSelection* GetSelection() override;
  int GetPickFilter() override { return PickFrames; }
  int GetPickLevel() override { return 3; }
  // Accepts an entry whose frame is a robot frame on the command's layer;
  // the record takes the entry's element, set and frame.
  bool Filter(rHitEntry& entry, rHitInfo& hit) override;

protected:
  rRobotFrameSelectCommand(const char* selectionClass, const char* layer, const char* prompt);

private:
  const char* selectionClass_;
  const char* layer_;
};

class rToolSelectCommand : public rRobotFrameSelectCommand {
public:
  rToolSelectCommand();
  ~rToolSelectCommand() override;
};

// The odd name is the base pick command's own: kept.
class dIzuzSelectCommand : public rRobotFrameSelectCommand {
public:
  dIzuzSelectCommand();
  ~dIzuzSelectCommand() override;
};
