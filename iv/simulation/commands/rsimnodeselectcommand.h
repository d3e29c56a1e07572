#pragma once
// rSimNodeSelectCommand ("simNodeSelect"): picks single nodes (links) in the
// 3D view into the node selection, as every pick command picks
// (rAutoSelectCommand): a click replaces the selection, Shift+Ctrl toggles;
// a drag adds what the rectangle holds. PickNode answers the node under a
// window point without selecting it.
//
// The component pick command lives in rresourceselectcommand.h.
#include "service/rautoselectcommand.h"
#include "simulation/commands/rresourceselectcommand.h"

class r3dWindowData;
class rApplicationData;
class rDsgGroup;
class rSimNode;

class rSimNodeSelectCommand : public rSimNodePickCommand {
public:
  rSimNodeSelectCommand();
  ~rSimNodeSelectCommand() override;

  rSelection* GetSelection() override;
  // Accepts an entry whose display group shows a node; the record is
  // rewritten to that node's display group without primitive.
  bool Filter(rHitEntry& entry, rHitInfo& hit) override;

  // The node of the last pick, or null.
  rSimNode* GetPickedNode() const;
  // The node under the window's cursor, or null (no window, no display
  // graph, nothing hit).
  rSimNode* PickNode(r3dWindowData* window);
  rSimNode* PickNode(r3dWindowData* window, int x, int y);

  // The display group of a simulation node hit at the window point by a
  // ray into the window's display graph (else the application data's),
  // among the groups whose level is inside mask (-1: any); null when
  // nothing is hit.
  static rDsgGroup* PickGroup(r3dWindowData* window, int x, int y, int mask, rApplicationData* app);
  // The display group drawn nearest the window point within the
  // application data's pick radius, faces and lines alike (the view's pick
  // buffer), climbed to the first group whose level is inside mask (-1: the
  // picked group itself); null when nothing is drawn there. A view that
  // cannot pick by buffer falls back to PickGroup's ray.
  static rDsgGroup* PickGroupAtRadius(r3dWindowData* window, int x, int y, int mask, int filter,
                                      rApplicationData* app);
  // The simulation node a display group shows, or null (overlays, no data).
  static rSimNode* NodeOf(rDsgGroup* group);
};
