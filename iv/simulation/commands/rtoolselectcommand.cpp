#include "simulation/commands/rtoolselectcommand.h"

#include "local/rxlt.h"
#include "scene/rraypicker.h"
#include "scene/rrayhit.h"
#include "simulation/commands/rsimtoolselection.h"

rRobotFrameSelectCommand::rRobotFrameSelectCommand(const char* selectionClass, const char* layer, const char* prompt)
    : selectionClass_(selectionClass), layer_(layer) {
  SetSelectType(0, "selClickSelect", Replace);
  SetPrompt(rxlt(prompt));
}

rRobotFrameSelectCommand::~rRobotFrameSelectCommand() = default;

rSelection* rRobotFrameSelectCommand::GetSelection() { return GetSelectionClass(selectionClass_); }

bool rRobotFrameSelectCommand::Filter(rHitEntry& entry, rHitInfo& hit) {
  if (!rSimRobotFrameSelection::FrameOf(entry.frame, layer_)) return false;
  hit.SetElement(entry.element);
  hit.SetGeoSet(entry.set);
  hit.SetFrame(entry.frame);
  return true;
}

rToolSelectCommand::rToolSelectCommand()
    : rRobotFrameSelectCommand(rSimToolSelection::ClassID, "WexTools", "Click to select robot tools.") {}

rToolSelectCommand::~rToolSelectCommand() = default;

dIzuzSelectCommand::dIzuzSelectCommand()
    : rRobotFrameSelectCommand(rSimBaseSelection::ClassID, "WexBases", "Click to select robot bases.") {}

dIzuzSelectCommand::~dIzuzSelectCommand() = default;
