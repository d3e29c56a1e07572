#include "simulation/commands/rsimnodeselectcommand.h"

#include "local/rxlt.h"
#include "scene/rdsggraph.h"
#include "scene/rdsgnode.h"
#include "scene/rraypicker.h"
#include "service/r3dwindowdata.h"
#include "service/rapplicationdata.h"
#include "simulation/commands/rsimnodeselection.h"
#include "simulation/resource/rsimnode.h"

rDsgGroup* rSimNodeSelectCommand::PickGroup(r3dWindowData* window, int x, int y, int mask, rApplicationData* app) {
  if (!window) return nullptr;
  rDsgGraph* graph = window->GetDisplayGraph();
  if (!graph && app) graph = app->GetDisplayRoot();
  if (!graph || !graph->GetRootNode()) return nullptr;
  if (!window->UpdateRay(x, y, r3dWindowData::UpdateRayOnly)) return nullptr;
  rRayPicker& picker = window->GetRayPicker();
  const int oldMask = picker.GetMask();
  picker.SetMask(mask);
  graph->RaySelect(&picker);
  picker.SetMask(oldMask);
  const rHitEntry* hit = picker.GetNearestHit();
  return hit ? hit->group : nullptr;
}

rSimNode* rSimNodeSelectCommand::NodeOf(rDsgGroup* group) {
  // Overlays and drawings carry other data (interface sections, statements).
  if (!group || !IsNodeLevel(group->GetLevel())) return nullptr;
  return static_cast<rSimNode*>(group->GetGroupData());
}

rSimNodeSelectCommand::rSimNodeSelectCommand()
    : rSimNodePickCommand("SelectSimNode", "This command selects simulation nodes",
                          rxlt("Click or drag to select links; hold shift+ctrl to toggle select.")) {}

rSimNodeSelectCommand::~rSimNodeSelectCommand() = default;

rSelection* rSimNodeSelectCommand::GetSelection() { return GetSelectionClass(rSimNodeSelection::ClassID); }

bool rSimNodeSelectCommand::Filter(rHitEntry& entry, rHitInfo& hit) {
  rSimNode* node = NodeOf(entry.group);
  if (!node && entry.element) node = NodeOf(entry.element->FindGroup(-1));
  return PickNodeGroup(node, hit);
}

rSimNode* rSimNodeSelectCommand::GetPickedNode() const {
  const rHitInfo* last = GetLastPick();
  return last ? rSimNodeSelection::NodeOfHit(*last) : nullptr;
}

rSimNode* rSimNodeSelectCommand::PickNode(r3dWindowData* window) {
  return window ? PickNode(window, window->GetX(), window->GetY()) : nullptr;
}

rSimNode* rSimNodeSelectCommand::PickNode(r3dWindowData* window, int x, int y) {
  auto* app = dynamic_cast<rApplicationData*>(GetSelectionClass(rApplicationData::ClassID));
  return NodeOf(PickGroup(window, x, y, -1, app));
}
