#pragma once
// rResourceTranslateCommand ("simResourceTranslate", command name
// "TranslateComponent"): moves the selected components with the translate
// utility ("simTranslate"). With nothing selected it first runs the
// component select command ("simComponentSelect").
//
// The drag: the utility's handle starts on the last selected component
// (object matrix: its world matrix; parent matrix: its parent's), and every
// change the utility reports (notification bits 8 or 16) moves each
// selected component by the same world offset, except a component whose
// ancestor is selected too: it moves with that ancestor, once. The command
// takes its undo step when the drag starts (a node memento of every
// selected component: local matrix, parent, interface connections).
#include "rt/rtsmartptr.h"
#include "service/rcommand.h"
#include "service/rdragsupport.h"
#include "simulation/commands/rnodelistmemento.h"

class rApplicationData;
class rResourceSelectCommand;
class rSimResourceSelection;
class rTranslateCommand;

class rResourceTranslateCommand : public rCommand {
public:
  class rResTransMemento : public rSimNodeListMemento {};

  rResourceTranslateCommand();
  ~rResourceTranslateCommand() override;

  bool UndoSupported() override { return false; }
  // During a run: a memento of the selected components (none when the
  // selection is empty). Outside a run (the manager's snapshot before an
  // undo) a memento that the undo fills with the nodes it puts back, so
  // that redo moves the same nodes.
  rCommandMemento* CreateMemento() override;
  int Undo(rCommandMemento& memento) override;
  void Open() override;
  void Close() override;
  bool SupportsOverrideActivation() override { return true; }

  void init_state();
  void select_state();
  void translate_state();
  void Notify(rCommand* command, rCommand::NotificationType type);

  rTranslateCommand* GetTranslateCommand() const { return translate_; }

private:
  rSimResourceSelection* selection_ = nullptr;
  rResourceSelectCommand* select_ = nullptr;
  rTranslateCommand* translate_ = nullptr;
  rSavedFreeForm freeForm_;
  rApplicationData* appData_ = nullptr;
  rSimNodeListMemento* pendingRedo_ = nullptr;
};
