#pragma once
// Grouping of components.
//
// rSimGroupCommand ("simResourceGroup", command name "GroupComponent"):
// puts the selected components into a new group (rSimGroup) under the
// world root, placed at the first selected component's world placement; a
// component whose ancestor is selected too stays under that ancestor. Every
// component keeps its world placement and the group becomes the only
// selected item. Grouping makes no undo step.
//
// rSimUnGroupCommand ("simResourceUnGroup", command name
// "UnGroupComponent"): dissolves the selected groups: their children hang
// under the group's parent, keeping their world placement, join the
// selection, and the emptied groups are destroyed. It cannot be undone and
// clears the undo history.
#include "rt/rtsmartptr.h"
#include "service/rcommand.h"

#include "simulation/resource/rsimnode.h"
class rSimResourceSelection;

class rSimGroupCommand : public rCommand {
public:
  rSimGroupCommand();
  ~rSimGroupCommand() override;

  bool UndoSupported() override { return true; }
  rCommandMemento* CreateMemento() override { return nullptr; }
  int Undo(rCommandMemento&) override { return 0; }

  void work_state();
  // The group the last run made, or null.
  rSimNode* GetGroup() const { return group_.Get(); }

private:
  rSimResourceSelection* selection_ = nullptr;
  rTSmartPtr<rSimNode> group_;
};

class rSimUnGroupCommand : public rCommand {
public:
  rSimUnGroupCommand();
  ~rSimUnGroupCommand() override;

  bool UndoInvalidate() override { return true; }
  bool UndoSupported() override { return false; }
  rCommandMemento* CreateMemento() override { return nullptr; }
  int Undo(rCommandMemento&) override { return 0; }

  void work_state();

private:
  rSimResourceSelection* selection_ = nullptr;
};
