#pragma once
// rClearWorldCommand ("simClearWorld"): empties the world. Under the
// progress text "Clearing World..." it clears the command manager's undo
// history and world-modified flag, announces every component of the world
// (pre-order, parents first) on the world selection's component-removed
// event, clears all selections, deletes the world's content through the top
// object, empties the layout address, drops the layout's component record
// and project information, announces the change on the world-changed event
// (with null) and renders. Not undoable.
#include "service/rcommand.h"

class rClearWorldCommand : public rCommand {
public:
  rClearWorldCommand();
  ~rClearWorldCommand() override;
  bool UndoInvalidate() override { return true; }
  void StartState();
};
