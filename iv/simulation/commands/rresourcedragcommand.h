#pragma once
// rResourceDragCommand: what the commands share that drag the selected
// components with a drag utility (rresourcetranslatecommand.h,
// rresourcerotatecommand.h): the component selection, the nested component
// select command ("simComponentSelect") for a run that starts with nothing
// selected, the handle placed on the last selected component, and the undo.
//
// Each drag and each typed value of a run is one undo step, taken ahead of
// the first change it writes: a run that moves nothing leaves no step.
//
// Undo: during a run the memento holds every selected component. Outside a
// run (the manager's snapshot right before an undo) it is an empty memento
// that the following Undo fills with the nodes it puts back, so that redo
// moves the same nodes. An undo or redo while the run goes on puts the
// handle back on the last selected component, and the utility tells its
// followers (the parameter bar shows the place the component went back to).
#include "service/rcommand.h"
#include "simulation/commands/rnodelistmemento.h"

class rApplicationData;
class rCommandEvent;
class rMatrix;
class rResourceSelectCommand;
class rSimNode;
class rSimResourceSelection;

class rResourceDragCommand : public rCommand {
public:
  ~rResourceDragCommand() override;

  bool UndoSupported() override { return false; }
  rCommandMemento* CreateMemento() override;
  int Undo(rCommandMemento& memento) override;
  bool SupportsOverrideActivation() override { return true; }

protected:
  rResourceDragCommand();
  // A new, empty memento of the command's own class.
  virtual rSimNodeListMemento* NewMemento() const = 0;
  // Finds the component select command (no assertion: it is asked for
  // only when nothing is selected).
  void ResolveSelect();
  // Prompts and runs the component select command nested.
  void RunSelect();
  // The application data's object matrix on the last selected component's
  // world matrix, its parent matrix on the parent's (identity without one).
  void PlaceOnLast();
  // The world matrix of node, brought up to date along its path first.
  static const rMatrix& WorldOf(rSimNode* node);
  // As the drag state starts: the utility's presses tell a new drag from
  // the steps of the one going on.
  void StartUndoSteps(rCommand* utility);
  // Ahead of writing a change the utility reported: the run's first change,
  // a typed value and the first step of each drag get an undo step of
  // their own.
  void BeforeChange(NotificationType type);
  void StopUndoSteps(rCommand* utility);

  rSimResourceSelection* selection_ = nullptr;
  rResourceSelectCommand* select_ = nullptr;
  rApplicationData* appData_ = nullptr;

private:
  void UtilityInput(rCommand* utility, rCommandEvent* event, rWindowData* window);

  rSimNodeListMemento* pendingRedo_ = nullptr;
  rCommand* utility_ = nullptr;  // the drag utility of the run
  bool due_ = false;      // no change written since the run started
  bool pressed_ = false;  // a press came since the last change
};
