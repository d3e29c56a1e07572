/*
 * Sets up three click-to-select commands and the marker test that two of them share. Each command
 * finds its selection by class ID and is set to replace the earlier choice. The filter decides
 * which picked candidates reach the statement and routine selections.
 */
#include "simulation/wex/commands/rwexselectcommands.h"

#include "local/rxlt.h"
#include "scene/rframe.h"
#include "scene/rlayer.h"
#include "simulation/wex/commands/rwexselection.h"

// The frame goes into a trial record first, since the marker test reads it from there. The
// caller's hit is written only on success, so a refused candidate leaves it untouched.
bool rWexPositionMarkerFilter(rHitEntry& entry, rHitInfo& hit) {
  rHitInfo candidate(entry.element, entry.set);
  candidate.SetFrame(entry.frame);
  candidate.SetPoint(entry.point);
  if (!rWexPickedStatement(&candidate)) return false;
  hit = candidate;
  return true;
}

rWexStatementSelectCommand::rWexStatementSelectCommand() {
  SetName("SelectStatement");
  SetDescription("This command selects WEX statements");
  SetSelectType(0, "selClickSelect", Replace);
  SetPrompt(rxlt("Click to select robot positions."));
}

rWexStatementSelectCommand::~rWexStatementSelectCommand() = default;

rSelection* rWexStatementSelectCommand::GetSelection() { return GetSelectionClass(rWexStatementSelection::ClassID); }

rWexRoutineSelectCommand::rWexRoutineSelectCommand() { SetSelectType(0, "selClickSelect", Replace); }

rWexRoutineSelectCommand::~rWexRoutineSelectCommand() = default;

rSelection* rWexRoutineSelectCommand::GetSelection() { return GetSelectionClass(rWexRoutineSelection::ClassID); }

rWexProgramSelectCommand::rWexProgramSelectCommand() {
  SetSelectType(0, "selClickSelect", Replace);
  SetPrompt(rxlt("Click to select robot program."));
}

rWexProgramSelectCommand::~rWexProgramSelectCommand() = default;

// As in the other two, looked up at each call; the command holds no selection pointer.
rSelection* rWexProgramSelectCommand::GetSelection() { return GetSelectionClass(rWexProgramSelection::ClassID); }
