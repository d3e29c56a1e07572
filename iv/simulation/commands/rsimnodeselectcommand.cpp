#include "simulation/commands/rsimnodeselectcommand.h"

#include "scene/rdsggraph.h"
#include "scene/rdsgnode.h"
#include "scene/rraypicker.h"
#include "service/r3dwindowdata.h"
#include "service/rapplicationdata.h"
#include "service/rcommandevent.h"
#include "simulation/commands/rsimnodeselection.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/resource/rsimgroup.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"

namespace {

bool IsNodeLevel(int level) {
  return level == rDsgGroup::WorldLevel || level == rDsgGroup::GroupLevel || level == rDsgGroup::ComponentLevel ||
         level == rDsgGroup::LinkLevel;
}

}  // namespace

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

// --- rSimNodeSelectCommand ------------------------------------------------------

rSimNodeSelectCommand::rSimNodeSelectCommand() : rCommand(Interactive) {
  SetName("SelectSimNode");
  SetDescription("This command selects simulation nodes");
  SetDoesNotChangeWorld(true);
  AddState(&rSimNodeSelectCommand::StartState);
}

rSimNodeSelectCommand::~rSimNodeSelectCommand() = default;

rSimNode* rSimNodeSelectCommand::PickNode(r3dWindowData* window) {
  return window ? PickNode(window, window->GetX(), window->GetY()) : nullptr;
}

rSimNode* rSimNodeSelectCommand::PickNode(r3dWindowData* window, int x, int y) {
  auto* app = dynamic_cast<rApplicationData*>(GetSelectionClass(rApplicationData::ClassID));
  return NodeOf(PickGroup(window, x, y, -1, app));
}

void rSimNodeSelectCommand::StartState() {
  SetPrompt("Click or drag to select links; hold shift+ctrl to toggle select.");
  ProcessEventMethod(&rSimNodeSelectCommand::process_events);
}

void rSimNodeSelectCommand::process_events(rCommandEvent* event, rWindowData* window) {
  if (!event || event->GetType() != rCommandEvent::Press) return;
  if (event->GetState() & rCommandEvent::RightButton) {
    SetNextState(nullptr);
    return;
  }
  rSimNode* node = PickNode(dynamic_cast<r3dWindowData*>(window), event->GetX(), event->GetY());
  picked_ = node;
  auto* selection = dynamic_cast<rSimNodeSelection*>(GetSelectionClass(rSimNodeSelection::ClassID));
  if (!selection) return;
  const int state = event->GetState();
  const bool toggle = (state & rCommandEvent::Shift) && (state & rCommandEvent::Ctrl);
  const bool add = (state & (rCommandEvent::Shift | rCommandEvent::Ctrl)) != 0;
  if (!node) {
    if (!add) selection->Clear();
  } else if (toggle) {
    selection->ToggleNode(node);
  } else if (add) {
    selection->AddNode(node);
  } else {
    selection->SetCurrentNode(node);
  }
  BatchRender();
}

// --- rResourceSelectCommand -----------------------------------------------------

rResourceSelectCommand::rResourceSelectCommand() : rCommand(Interactive) {
  SetName("SelectElement");
  SetDescription("This command selects simulation elements");
  SetDoesNotChangeWorld(true);
  AddState(&rResourceSelectCommand::StartState);
}

rResourceSelectCommand::~rResourceSelectCommand() = default;

rSimNode* rResourceSelectCommand::PickResource(r3dWindowData* window, int x, int y) {
  auto* app = dynamic_cast<rApplicationData*>(GetSelectionClass(rApplicationData::ClassID));
  rDsgGroup* group = rSimNodeSelectCommand::PickGroup(window, x, y, -1, app);
  // Overlays (interface markers and the like) are no components.
  if (!group || group->GetLevel() >= rDsgGroup::OverlayLevel) return nullptr;
  rSimNode* node = rSimNodeSelectCommand::NodeOf(group);
  if (!node || !node->GetResource()) return nullptr;
  return rSimResourceSelection::FindGroup(node);
}

void rResourceSelectCommand::StartState() {
  SetPrompt("Click or drag to select components; hold shift+ctrl to toggle select.");
  ProcessEventMethod(&rResourceSelectCommand::process_events);
}

void rResourceSelectCommand::process_events(rCommandEvent* event, rWindowData* window) {
  if (!event || event->GetType() != rCommandEvent::Press) return;
  if (event->GetState() & rCommandEvent::RightButton) {
    SetNextState(nullptr);
    return;
  }
  rSimNode* node = PickResource(dynamic_cast<r3dWindowData*>(window), event->GetX(), event->GetY());
  picked_ = node;
  auto* selection = dynamic_cast<rSimResourceSelection*>(GetSelectionClass(rSimResourceSelection::ClassID));
  if (!selection) return;
  const int state = event->GetState();
  const bool toggle = (state & rCommandEvent::Shift) && (state & rCommandEvent::Ctrl);
  const bool add = (state & (rCommandEvent::Shift | rCommandEvent::Ctrl)) != 0;
  if (!node) {
    if (!add) selection->Clear();
  } else if (toggle) {
    if (!selection->RemoveNode(node)) selection->AddNode(node);
  } else if (add) {
    selection->AddNode(node);
  } else {
    selection->SetActiveNode(node);
  }
  BatchRender();
}
