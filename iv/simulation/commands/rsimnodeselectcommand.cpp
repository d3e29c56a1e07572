/*
 * Finds the simulation node under a window point or behind a pick entry. A point is first looked
 * up in the view's pick buffer, which tolerates a small radius, and by a ray only when the view
 * cannot use that buffer. Both ways yield a display group, which NodeOf turns into a node by
 * checking its level before trusting its group data. PickNode only answers the node, while Filter
 * feeds the pick command and so the node selection.
 */
#include "simulation/commands/rsimnodeselectcommand.h"

#include "local/rxlt.h"
#include "scene/rdsgtraverser.h"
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
  // The picker belongs to the window, so its mask is put back after the ray and later picks see
  // the old one.
  const int oldMask = picker.GetMask();
  picker.SetMask(mask);
  graph->RaySelect(&picker);
  picker.SetMask(oldMask);
  const rHitEntry* hit = picker.GetNearestHit();
  return hit ? hit->group : nullptr;
}

namespace {

// How many ancestors a picked group climbs to find one inside the mask (as
// the ray picker's default level).
constexpr int kClimb = 16;

// The picked group itself is tested first, then up to 16 ancestors, so at most 17 nodes are
// visited; nodes that are not groups count as steps too. With mask 6, a group of level 2 is
// accepted because 2 & 6 is 2, while level 8 gives 0 and the climb goes on.
rDsgGroup* InsideMask(rDsgGroup* picked, int mask) {
  if (!picked || mask == -1) return picked;
  int climbed = 0;
  for (rDsgNode* n = picked; n && climbed <= kClimb; n = n->parent, ++climbed) {
    rDsgGroup* g = n->AsGroup();
    if (!g) continue;
    const int level = g->GetLevel();
    if (rDsgGroup::IsSingleBit(level) && (level & mask) == level) return g;
  }
  return nullptr;
}

// The innermost group the view's pick buffer shows nearest (x, y); false
// when the view cannot pick that way.
bool BufferPick(r3dWindowData& window, rDsgGraph* graph, int x, int y, int radius, int filter, rDsgGroup*& found) {
  found = nullptr;
  rDsgTraverser* t = window.GetTraverser();
  const void* object = nullptr;
  // False means that the view cannot pick by buffer. True with a null group means that it can but
  // nothing is drawn there, and then the caller does not try the ray.
  if (!t || !t->PickNearest(graph, x, y, radius, rPick::PickElement, filter, 0, object)) return false;
  // In element mode every pick number stands for a display group.
  found = static_cast<rDsgGroup*>(const_cast<void*>(object));
  return true;
}

}  // namespace

rDsgGroup* rSimNodeSelectCommand::PickGroupAtRadius(r3dWindowData* window, int x, int y, int mask, int filter,
                                                    rApplicationData* app) {
  if (!window) return nullptr;
  rDsgGraph* graph = window->GetDisplayGraph();
  if (!graph && app) graph = app->GetDisplayRoot();
  if (!graph || !graph->GetRootNode()) return nullptr;
  rDsgGroup* picked = nullptr;
  // Without application data the radius is 4.
  if (!BufferPick(*window, graph, x, y, app ? app->GetPickRadius() : 4, filter, picked))
    return PickGroup(window, x, y, mask, app);
  // The buffer pick knows nothing of the mask, so it is applied afterwards by climbing; the ray
  // gets it beforehand through the picker.
  return InsideMask(picked, mask);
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
  // The entry's own group comes first; the group found from its element is tried only when that
  // one shows no node.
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
  // With mask -1 nothing climbs, so a nearest group that shows no node answers null, even if a
  // node lies behind it.
  return NodeOf(PickGroupAtRadius(window, x, y, -1, GetPickFilter(), app));
}
