#pragma once
// Moving components in the world tree.
//
// rReparentResourceCommand ("simReparentResource", command name
// "ChangeHierarchy"): the user picks a new parent for the selected
// components in the 3D view. Moving the pointer highlights (display flag
// 0x40) the component or link it would hang them under; a click hangs
// every selected component there, keeping its world placement. A target
// inside one of the selected components (or one of them itself), or a
// click on nothing, means the world: the components hang under the world
// and the command ends; otherwise it stays for further clicks.
//
// rUnparentResourceCommand ("simUnparentResource"): hangs every selected
// component directly under the world, keeping its world placement.
//
// Both refresh the plug-and-play handles of the selection afterwards
// ("simPlugPlay", when it is registered).
#include "rt/rtsmartptr.h"
#include "service/rcommand.h"

class rApplicationData;
class rCommandManager;
#include "simulation/resource/rsimnode.h"
class rSimResourceSelection;

// The plug-and-play command's handle refresh, reached by name: the command
// ("simPlugPlay", an rPlugPlayCommand) is optional, and while no such
// command is registered (or a stand-in stands under the name) both calls do
// nothing.
struct rPlugPlayHandles {
  static void ClearHandles(rCommandManager* manager);
  static void DrawHandles(rCommandManager* manager);
};

class rReparentResourceCommand : public rCommand {
public:
  rReparentResourceCommand();
  ~rReparentResourceCommand() override;

  // Takes the hover highlight off and the handles away.
  void Close() override;

  void init_state();
  void process_events(rCommandEvent* event, rWindowData* window);

  // The node the pointer highlights now, or null.
  rSimNode* GetHoveredNode() const { return hovered_.Get(); }
  // The node the components would hang under for a picked target: the
  // world when target is null, one of the selected components or lies
  // inside one of them.
  rSimNode* AdjustTarget(rSimNode* target) const;

private:
  void SetHover(rSimNode* node);

  rApplicationData* appData_ = nullptr;
  rSimResourceSelection* selection_ = nullptr;
  rSimNode* world_ = nullptr;
  rTSmartPtr<rSimNode> hovered_;
  rTSmartPtr<rSimNode> lastTarget_;
};

class rUnparentResourceCommand : public rCommand {
public:
  rUnparentResourceCommand();
  ~rUnparentResourceCommand() override;

  void init_state();
};
