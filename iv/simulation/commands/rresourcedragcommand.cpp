#include "simulation/commands/rresourcedragcommand.h"

#include <vector>

#include "foundation/rassert.h"
#include "local/rxlt.h"
#include "rt/rtcmdevent.h"
#include "scene/rtransforms.h"
#include "service/rapplicationdata.h"
#include "service/rcommandevent.h"
#include "service/rcommandmanager.h"
#include "service/rdragcommands.h"
#include "simulation/commands/rresourceselectcommand.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/resource/rsimnode.h"

rResourceDragCommand::rResourceDragCommand() : rCommand(Interactive) {}

rResourceDragCommand::~rResourceDragCommand() = default;

void rResourceDragCommand::ResolveSelect() {
  rCommandManager* manager = GetCommandManager();
  select_ = manager ? dynamic_cast<rResourceSelectCommand*>(manager->ResolveCommand("simComponentSelect")) : nullptr;
}

void rResourceDragCommand::RunSelect() {
  Message(rxlt("Select Component(s)"));
  if (rASSERT(select_) && GetCommandManager())
    GetCommandManager()->Execute(select_, SubStep, new rTEventParam1<rCommand::Type>(SubStep));
}

const rMatrix& rResourceDragCommand::WorldOf(rSimNode* node) {
  // The path's update clears the changed marks of the nodes on it, and the
  // nodes below them learn of a change only through those marks (a
  // component's links after an undo): the marks are set again for the next
  // pass of the whole tree.
  std::vector<rTransforms*> marked;
  for (rSimNode* n = node; n; n = n->GetParent())
    if (n->Transform()->IsChanged()) marked.push_back(n->Transform());
  node->UpdateGraph(true);
  for (rTransforms* t : marked) t->SetChanged();
  return node->Transform()->GetWorldMatrix();
}

void rResourceDragCommand::StartUndoSteps(rCommand* utility) {
  due_ = true;
  pressed_ = false;
  utility_ = utility;
  if (!utility) return;
  StopUndoSteps(utility);
  Connect(utility->GetInputEvent(), this, &rResourceDragCommand::UtilityInput, this);
}

void rResourceDragCommand::StopUndoSteps(rCommand* utility) {
  if (!utility) return;
  while (DisconnectFrom(utility->GetInputEvent())) {
  }
}

void rResourceDragCommand::UtilityInput(rCommand*, rCommandEvent* event, rWindowData*) {
  if (event && event->GetType() == rCommandEvent::Press) pressed_ = true;
}

void rResourceDragCommand::BeforeChange(NotificationType type) {
  if (due_ || pressed_ || (type & TypedChanged)) CreateUndoStateNow();
  due_ = false;
  pressed_ = false;
}

void rResourceDragCommand::PlaceOnLast() {
  rSimNode* r = selection_->GetNode(selection_->Count() - 1);
  if (!appData_) return;
  appData_->SetObjectMatrix(WorldOf(r));
  appData_->SetParentMatrix(r->GetParent() ? WorldOf(r->GetParent()) : rMatrix());
}

rCommandMemento* rResourceDragCommand::CreateMemento() {
  pendingRedo_ = nullptr;
  if (!IsActive()) {
    rSimNodeListMemento* m = NewMemento();
    pendingRedo_ = m;
    return m;
  }
  if (!selection_ || selection_->Count() == 0) return nullptr;
  rSimNodeListMemento* m = NewMemento();
  m->AddSelection(*selection_);
  return m;
}

int rResourceDragCommand::Undo(rCommandMemento& memento) {
  auto* m = dynamic_cast<rSimNodeListMemento*>(&memento);
  // The snapshot the manager took just before names the same nodes.
  if (pendingRedo_ && m && pendingRedo_ != m) pendingRedo_->AddNodesOf(*m);
  pendingRedo_ = nullptr;
  if (!m || !m->Restore()) return 0;
  // Taken back while the run goes on: the handle follows the components,
  // so that the next typed value or drag starts where they stand.
  auto* utility = dynamic_cast<rDragUtilityCommand*>(utility_);
  if (IsActive() && utility && utility->IsActive() && selection_ && selection_->Count() > 0) {
    PlaceOnLast();
    utility->ObjectMatrixReset();
  }
  return Restored;
}
