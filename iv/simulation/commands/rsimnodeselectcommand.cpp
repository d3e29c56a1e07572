#include "simulation/commands/rsimnodeselectcommand.h"

#include <algorithm>

#include "foundation/rmatrix.h"
#include "local/rxlt.h"
#include "scene/rdsgcamera.h"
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
  if (!t || !t->CanBufferSelect()) return false;
  // The camera of the view's last frame: the pick draws what the user saw.
  rDsgCamera* camera = t->GetCamera();
  if (!camera) return false;
  rDsgGraph* const shownGraph = t->GetGraph();
  const int mode = t->GetPickMode(), oldFilter = t->GetPickFilter(), textFilter = t->GetPickTextFilter();
  const int oldX = t->GetPickX(), oldY = t->GetPickY();
  const rMatrix projection = t->projection, modelview = t->modelview;
  t->SetPickMode(rPick::PickElement);
  t->SetPickFilter(filter);
  t->SetPickTextFilter(0);
  t->SetPickPosition(x, y);
  const bool drawn = t->SelectBegin(graph, camera, nullptr);
  if (drawn) {
    const int reach = std::min(t->GetPickWindowWidth(), t->GetPickWindowHeight()) / 2 - 1;
    const void* object = t->FindPickObject(t->PickedAtRadius(std::clamp(radius, 0, std::max(reach, 0))));
    // In element mode every pick number stands for a display group.
    found = static_cast<rDsgGroup*>(const_cast<void*>(object));
  }
  t->SetPickMode(mode);
  t->SetPickFilter(oldFilter);
  t->SetPickTextFilter(textFilter);
  t->SetPickPosition(oldX, oldY);
  t->projection = projection;
  t->modelview = modelview;
  t->SetGraph(shownGraph);
  t->SetCamera(camera);
  return drawn;
}

}  // namespace

rDsgGroup* rSimNodeSelectCommand::PickGroupAtRadius(r3dWindowData* window, int x, int y, int mask, int filter,
                                                    rApplicationData* app) {
  if (!window) return nullptr;
  rDsgGraph* graph = window->GetDisplayGraph();
  if (!graph && app) graph = app->GetDisplayRoot();
  if (!graph || !graph->GetRootNode()) return nullptr;
  rDsgGroup* picked = nullptr;
  if (!BufferPick(*window, graph, x, y, app ? app->GetPickRadius() : 4, filter, picked))
    return PickGroup(window, x, y, mask, app);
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
  return NodeOf(PickGroupAtRadius(window, x, y, -1, GetPickFilter(), app));
}
