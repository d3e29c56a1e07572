/*
 * Turns a mouse press in the 3D view into a simulation interface and signals it to whoever listens
 * on the picked event. The command has a single state, which fetches the application data and
 * installs ProcessEvent; from then on the work is driven by events. ProcessEvent relies on that
 * state having run first, since the pick uses the stored application data. Open and Close bracket
 * the run with a push and a pop on the selection controller.
 */
#include "simulation/interface/rselectinterfacecommand.h"

#include "local/rxlt.h"
#include "scene/rdsgnode.h"
#include "service/r3dwindowdata.h"
#include "service/rapplicationdata.h"
#include "service/rcommandevent.h"
#include "service/rcommandexception.h"
#include "service/rcommandmanager.h"
#include "service/rselectioncontroller.h"
#include "simulation/commands/rsimnodeselectcommand.h"
#include "simulation/interface/rsiminterface.h"
#include "simulation/interface/rsiminterfacesection.h"

rSelectInterfaceCommand::rSelectInterfaceCommand() : rCommand(Interactive) {
  SetName("SelectSimulationInterface");
  SetDescription("Select Simulation Interface");
  SetOption(1);
  SetDoesNotChangeWorld(true);
  AddState(&rSelectInterfaceCommand::StateExecute);
}

rSelectInterfaceCommand::~rSelectInterfaceCommand() = default;

void rSelectInterfaceCommand::Open() {
  if (GetCommandManager() && GetCommandManager()->GetSelectionController())
    GetCommandManager()->GetSelectionController()->Push();
}

void rSelectInterfaceCommand::Close() {
  // Detaches the handler before the selection controller is popped. The pop balances the push in
  // Open, and both are skipped under the same null tests.
  ProcessEventMethod(nullptr);
  if (rCommandManager* m = GetCommandManager()) {
    if (m->GetSelectionController()) m->GetSelectionController()->Pop();
    m->SetSingleClickActive(true);
  }
}

void rSelectInterfaceCommand::StateExecute() {
  Message(rxlt("Pick Simulation Interface"));
  // Clears the result of an earlier run, so GetPickedInterface cannot return a stale interface
  // before the first press.
  picked_ = nullptr;
  appData_ = dynamic_cast<rApplicationData*>(GetSelectionClass(rApplicationData::ClassID));
  ProcessEventMethod(&rSelectInterfaceCommand::ProcessEvent);
}

rSimInterface* rSelectInterfaceCommand::PickInterface(r3dWindowData* window, int x, int y, rApplicationData* app) {
  // Only the markers: overlay groups whose data is an interface section.
  rDsgGroup* group = rSimNodeSelectCommand::PickGroup(window, x, y, rDsgGroup::OverlayLevel, app);
  // The level is tested on the group itself because the static_cast below has no runtime check: it
  // relies on overlay groups carrying an interface section as their data.
  if (!group || group->GetLevel() != rDsgGroup::OverlayLevel) return nullptr;
  auto* section = static_cast<rSimInterfaceSection*>(group->GetGroupData());
  return section ? section->GetInterface() : nullptr;
}

void rSelectInterfaceCommand::ProcessEvent(rCommandEvent* event, rWindowData* window) {
  auto* view = dynamic_cast<r3dWindowData*>(window);
  if (!view) throw rCommandFailureException(rxlt("r3dWindowData NOT defined"));
  if (!event || event->GetType() != rCommandEvent::Press) return;
  if (GetCommandManager()) GetCommandManager()->CancelNextClick();
  // A press without the left button leaves picked_ as it was, and that value is still signalled
  // below.
  if (event->GetState() & rCommandEvent::LeftButton)
    picked_ = PickInterface(view, event->GetX(), event->GetY(), appData_);
  pickedEvent_.Signal(picked_);
  // Listeners have been told by now, so ending the command comes last. With repeat set the state
  // stays and the next press is handled the same way.
  if (!repeat_) SetNextState(nullptr);
}
