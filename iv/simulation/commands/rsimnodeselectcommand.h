#pragma once
// The pick commands of components and nodes.
//
// rSimNodeSelectCommand ("simNodeSelect"): a click picks the node (link)
// under the pointer into the node selection (Shift or Ctrl toggles); a
// click on nothing clears it. PickNode answers the node under a window
// point without selecting it.
//
// rResourceSelectCommand ("simComponentSelect"): the same for components
// into the component selection: a picked node stands for its component or
// the innermost group around it; overlays (display level 0x10000 and above)
// and nodes outside any component are not picked.
//
// Both are interactive: they wait for clicks until the user ends them.
#include "rt/rtsmartptr.h"
#include "service/rcommand.h"

class r3dWindowData;
class rApplicationData;
class rCommandEvent;
class rDsgGroup;
class rSimNode;
class rWindowData;

class rSimNodeSelectCommand : public rCommand {
public:
  rSimNodeSelectCommand();
  ~rSimNodeSelectCommand() override;

  // The node under the window's cursor, or null (no window, no display
  // graph, nothing hit).
  rSimNode* PickNode(r3dWindowData* window);
  rSimNode* PickNode(r3dWindowData* window, int x, int y);
  // The node of the last pick, or null.
  rSimNode* GetPickedNode() const { return picked_.Get(); }

  // The display group of a simulation node hit at the window point by a
  // ray into the window's display graph (else the application data's),
  // among the groups whose level is inside mask (-1: any); null when
  // nothing is hit.
  static rDsgGroup* PickGroup(r3dWindowData* window, int x, int y, int mask, rApplicationData* app);
  // The simulation node a display group shows, or null (overlays, no data).
  static rSimNode* NodeOf(rDsgGroup* group);

  void StartState();
  void process_events(rCommandEvent* event, rWindowData* window);

private:
  rTSmartPtr<rSimNode> picked_;
};

class rResourceSelectCommand : public rCommand {
public:
  rResourceSelectCommand();
  ~rResourceSelectCommand() override;

  // The component (or group) under the window point, or null.
  rSimNode* PickResource(r3dWindowData* window, int x, int y);
  // The component (or group) of the last pick, or null.
  rSimNode* GetPickedNode() const { return picked_.Get(); }

  void StartState();
  void process_events(rCommandEvent* event, rWindowData* window);

private:
  rTSmartPtr<rSimNode> picked_;
};
