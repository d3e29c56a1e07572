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
// ancestor is selected too: it moves with that ancestor, once. Each drag
// and each typed value is one undo step (a node memento of every selected
// component: local matrix, parent, interface connections).
#include "service/rdragsupport.h"
#include "simulation/commands/rresourcedragcommand.h"

class rTranslateCommand;

class rResourceTranslateCommand : public rResourceDragCommand {
public:
  class rResTransMemento : public rSimNodeListMemento {};

  rResourceTranslateCommand();
  ~rResourceTranslateCommand() override;

  void Open() override;
  void Close() override;

  void init_state();
  void select_state();
  void translate_state();
  void Notify(rCommand* command, rCommand::NotificationType type);

  rTranslateCommand* GetTranslateCommand() const { return translate_; }

protected:
  rSimNodeListMemento* NewMemento() const override { return new rResTransMemento; }

private:
  rTranslateCommand* translate_ = nullptr;
  rSavedFreeForm freeForm_;
};
