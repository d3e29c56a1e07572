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

// False for events other than presses; a right-button press ends the command.
bool TakesPress(rCommand& command, const rCommandEvent* event) {
  if (!event || event->GetType() != rCommandEvent::Press) return false;
  if (event->GetState() & rCommandEvent::RightButton) {
    command.SetNextState(nullptr);
    return false;
  }
  return true;
}

// Applies a press on node (null: on nothing) with the modifier state to a
// selection: Shift+Ctrl toggles the node, Shift or Ctrl adds it, a plain
// press makes it the only one; a plain press on nothing clears the selection.
template <class Selection, class Toggle, class Only>
void ApplyPress(Selection& selection, rSimNode* node, int state, Toggle toggle, Only only) {
  const bool both = (state & rCommandEvent::Shift) && (state & rCommandEvent::Ctrl);
  const bool add = (state & (rCommandEvent::Shift | rCommandEvent::Ctrl)) != 0;
  if (!node) {
    if (!add) selection.Clear();
  } else if (both) {
    toggle(selection, node);
  } else if (add) {
    selection.AddNode(node);
  } else {
    only(selection, node);
  }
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
  if (!TakesPress(*this, event)) return;
  rSimNode* node = PickNode(dynamic_cast<r3dWindowData*>(window), event->GetX(), event->GetY());
  picked_ = node;
  auto* selection = dynamic_cast<rSimNodeSelection*>(GetSelectionClass(rSimNodeSelection::ClassID));
  if (!selection) return;
  ApplyPress(
      *selection, node, event->GetState(), [](rSimNodeSelection& s, rSimNode* n) { s.ToggleNode(n); },
      [](rSimNodeSelection& s, rSimNode* n) { s.SetCurrentNode(n); });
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
  if (!TakesPress(*this, event)) return;
  rSimNode* node = PickResource(dynamic_cast<r3dWindowData*>(window), event->GetX(), event->GetY());
  picked_ = node;
  auto* selection = dynamic_cast<rSimResourceSelection*>(GetSelectionClass(rSimResourceSelection::ClassID));
  if (!selection) return;
  ApplyPress(
      *selection, node, event->GetState(),
      [](rSimResourceSelection& s, rSimNode* n) {
        if (!s.RemoveNode(n)) s.AddNode(n);
      },
      [](rSimResourceSelection& s, rSimNode* n) { s.SetActiveNode(n); });
  BatchRender();
}
