#pragma once
// rResourceSelectCommand ("simComponentSelect"): picks components in the 3D
// view into the component selection. A picked element stands for its
// component, or for the innermost group around that component; overlays
// (display level 0x10000 and above: interface markers, handles) and
// elements outside every component are not picked. Clicks and rectangles
// work as every pick command's (rAutoSelectCommand): a click replaces the
// selection, Shift+Ctrl toggles; a drag adds what the rectangle holds.
#include "service/rautoselectcommand.h"

class rSimNode;

// What the component and node pick commands share: faces and lines of the
// top level are picked, a click replaces the selection (Shift+Ctrl
// toggles), a rectangle replaces it (adds to it with a modifier), nothing
// in the world changes, and an accepted pick names the picked node's
// display group without primitive.
class rSimNodePickCommand : public rAutoSelectCommand {
public:
  ~rSimNodePickCommand() override;

  int GetPickFilter() override { return PickFaces | PickLines; }
  int GetPickLevel() override { return 0; }
  void SelectChange(rHitInfo& hit, bool added) override;

  // Whether a display group of that level shows a simulation node (world,
  // group, component or link).
  static bool IsNodeLevel(int level);

protected:
  // name, description and the (translated) prompt of the command.
  rSimNodePickCommand(const char* name, const char* description, const char* prompt);
  // Rewrites hit to the node's display group without primitive; false for
  // no node.
  static bool PickNodeGroup(rSimNode* node, rHitInfo& hit);
};

class rResourceSelectCommand : public rSimNodePickCommand {
public:
  rResourceSelectCommand();
  ~rResourceSelectCommand() override;

  rSelection* GetSelection() override;
  // Accepts an entry with a display element and a primitive below level
  // 0x10000 that lies in a component; the record is rewritten to the
  // component's (or group's) display group without primitive.
  bool Filter(rHitEntry& entry, rHitInfo& hit) override;

  // The component (or group) of the last pick, or null.
  rSimNode* GetPickedNode() const;
  // The component or group a display element shows: from the element's
  // node up to the first component, then up to the first group around it;
  // null for overlays and elements outside every component.
  static rSimNode* ComponentOf(rDsgElement* element);
};
