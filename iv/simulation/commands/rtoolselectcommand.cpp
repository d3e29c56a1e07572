/*
 * Both pick commands differ only in the selection class, layer and prompt they hand to the shared
 * base, which looks its selection up by class on every call and lets a hit through only after
 * testing it against the layer.
 */
#include "simulation/commands/rtoolselectcommand.h"

#include "local/rxlt.h"
#include "scene/rraypicker.h"
#include "scene/rrayhit.h"
#include "simulation/commands/rsimtoolselection.h"

// Only the pointers are kept, so both strings must outlive the command.
rRobotFrameSelectCommand::rRobotFrameSelectCommand(const char* selectionClass, const char* layer, const char* prompt)
    : selectionClass_(selectionClass), layer_(layer) {
  SetSelectType(0, "selClickSelect", Replace);
  SetPrompt(rxlt(prompt));
}

rRobotFrameSelectCommand::~rRobotFrameSelectCommand() = default;

rSelection* rRobotFrameSelectCommand::GetSelection() { return GetSelectionClass(selectionClass_); }

bool rRobotFrameSelectCommand::Filter(rHitEntry& entry, rHitInfo& hit) {
  // Built apart from hit, so a refused entry leaves the caller's record as it was.
  rHitInfo candidate(entry.element, entry.set);
  candidate.SetFrame(entry.frame);
  candidate.SetPoint(entry.point);
  if (!rSimRobotFrameSelection::FrameOf(candidate, layer_)) return false;
  hit = candidate;
  return true;
}

rToolSelectCommand::rToolSelectCommand()
    : rRobotFrameSelectCommand(rSimToolSelection::ClassID, "WexTools", "Click to select robot tools.") {}

rToolSelectCommand::~rToolSelectCommand() = default;

dIzuzSelectCommand::dIzuzSelectCommand()
    : rRobotFrameSelectCommand(rSimBaseSelection::ClassID, "WexBases", "Click to select robot bases.") {}

dIzuzSelectCommand::~dIzuzSelectCommand() = default;
