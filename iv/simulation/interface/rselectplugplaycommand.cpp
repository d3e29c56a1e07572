/*
 * Makes sure a selection has been settled, then hands over to the command named by PlugPlayName.
 * ExecuteState takes the short way when the resource selection already holds something; otherwise
 * it installs ProcessEvent, which rewrites the selection from one press. Both ways end in
 * RunPlugPlay. No argument goes to the started command, so the selection must be updated before
 * that call.
 */
#include "simulation/interface/rselectplugplaycommand.h"

#include "local/rxlt.h"
#include "scene/rdsgnode.h"
#include "scene/rrayhit.h"
#include "service/r3dwindowdata.h"
#include "service/rapplicationdata.h"
#include "service/rcommandevent.h"
#include "service/rcommandexception.h"
#include "service/rcommandmanager.h"
#include "simulation/commands/rsimnodeselectcommand.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/resource/rsimgroup.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"

namespace {
constexpr const char* PlugPlayName = "simPlugPlay";
}

rSelectPlugPlayCommand::rSelectPlugPlayCommand() : rCommand(Interactive) {
  AddState(&rSelectPlugPlayCommand::ExecuteState);
}

rSelectPlugPlayCommand::~rSelectPlugPlayCommand() = default;

rSimNode* rSelectPlugPlayCommand::OutermostOf(rSimNode* node) {
  if (!node) return nullptr;
  rSimNode* found = node->GetResource();
  // Climbs to the root without stopping at the first group, so the last group met wins. For a node
  // in component C inside group G1 inside group G2, found goes from C to G1 to G2. Without a group
  // it stays at the component.
  for (rSimNode* n = node; n; n = n->GetParent())
    if (dynamic_cast<rSimGroup*>(n)) found = n;
  return found;
}

void rSelectPlugPlayCommand::RunPlugPlay() {
  // Set before the test, so this command ends even when the other one cannot be resolved and only
  // a warning is given.
  SetNextState(nullptr);
  if (!GetCommandManager() || !GetCommandManager()->ResolveCommand(PlugPlayName)) {
    WarningMessage(rxlt("Plug and play is not available: no command \"%1\"", PlugPlayName));
    return;
  }
  Execute(PlugPlayName);
}

void rSelectPlugPlayCommand::ExecuteState() {
  appData_ = dynamic_cast<rApplicationData*>(GetSelectionClass(rApplicationData::ClassID));
  selection_ = dynamic_cast<rSimResourceSelection*>(GetSelectionClass(rSimResourceSelection::ClassID));
  if (selection_ && selection_->Count() > 0) {
    RunPlugPlay();
    return;
  }
  ProcessEventMethod(&rSelectPlugPlayCommand::ProcessEvent);
}

void rSelectPlugPlayCommand::ProcessEvent(rCommandEvent* event, rWindowData* window) {
  auto* view = dynamic_cast<r3dWindowData*>(window);
  if (!view) throw rCommandFailureException(rxlt("r3dWindowData not defined"));
  if (!event || event->GetType() != rCommandEvent::Press) return;
  // Another button, or a missing resource selection, leaves the selection alone; the press still
  // counts and plug and play starts below.
  if ((event->GetState() & rCommandEvent::LeftButton) && selection_) {
    constexpr int mask = rDsgGroup::GroupLevel | rDsgGroup::ComponentLevel | rDsgGroup::LinkLevel;
    rSimNode* picked =
        rSimNodeSelectCommand::NodeOf(rSimNodeSelectCommand::PickGroup(view, event->GetX(), event->GetY(), mask, appData_));
    if (rSimNode* node = OutermostOf(picked)) {
      // The selection takes hits rather than nodes, so one is built from the node's visualization.
      // It is a local object, passed by address for this call.
      rHitInfo hit(node->Visualization(), nullptr, -1);
      selection_->ClearAndAddItem(&hit);
    } else {
      selection_->Clear();
    }
  }
  RunPlugPlay();
}
