#include "simulation/commands/rsetnotesvisibilitycommand.h"

rSetNotesVisibilityCommand::rSetNotesVisibilityCommand() : rCommand(SubStep) {
  AddState(&rSetNotesVisibilityCommand::set_state);
  // Whether notes are shown is a setting of the view, not of the layout: a
  // save does not write it, so toggling it leaves the layout unchanged.
  SetDoesNotChangeWorld(true);
}

rSetNotesVisibilityCommand::~rSetNotesVisibilityCommand() = default;

void rSetNotesVisibilityCommand::set_state() { SetVisibility(!visible_); }

void rSetNotesVisibilityCommand::SetVisibility(bool visible) {
  visible_ = visible;
  visibilityEvent_.Signal(visible);
  SetChecked(visible);
}
