/*
 * Toggles the visibility of notes: each run flips the stored state, signals the new value to
 * listeners and updates the command's check mark.
 */
#include "simulation/commands/rsetnotesvisibilitycommand.h"

rSetNotesVisibilityCommand::rSetNotesVisibilityCommand() : rCommand(SubStep) {
  AddState(&rSetNotesVisibilityCommand::set_state);
}

rSetNotesVisibilityCommand::~rSetNotesVisibilityCommand() = default;

void rSetNotesVisibilityCommand::set_state() { SetVisibility(!visible_); }

// The state is stored before the signal, and the signal goes out even when the value is unchanged.
void rSetNotesVisibilityCommand::SetVisibility(bool visible) {
  visible_ = visible;
  visibilityEvent_.Signal(visible);
  SetChecked(visible);
}
