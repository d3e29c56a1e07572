/*
 * Places the first selected component on snapped points in a loop of states. State_Init sends an
 * empty selection through the select command and checks again. After that, picking, checking and
 * placing follow each other until the user ends the command. Undo steps are recorded after each
 * placement, from the local matrix kept in before_.
 */
#include "simulation/commands/rresourcesnapcommand.h"

#include "foundation/rassert.h"
#include "local/rxlt.h"
#include "rt/rtcmdevent.h"
#include "service/rapplicationdata.h"
#include "service/rcommandmanager.h"
#include "service/rdragcommands.h"
#include "service/rdragsupport.h"
#include "simulation/commands/rresourceselectcommand.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/resource/rsimnode.h"

rResourceSnapCommand::rResourceSnapCommand() : rCommand(Interactive) {
  AddState(&rResourceSnapCommand::State_Init);
  AddState(&rResourceSnapCommand::State_AutoSelectResource);
  AddState(&rResourceSnapCommand::State_SelectSnapTarget);
  AddState(&rResourceSnapCommand::State_IsValidSnapPoint);
  AddState(&rResourceSnapCommand::State_SnapResource);
}

rResourceSnapCommand::~rResourceSnapCommand() = default;

// The utilities are resolved once; snapped_ is cleared on every run, so CreateMemento has nothing
// to record until a component is snapped.
void rResourceSnapCommand::Open() {
  // A snap of an earlier run is no change of this one.
  snapped_ = nullptr;
  if (!osnap_) {
    osnap_ = rResolveDragUtility<rOsnapCommand>(*this, "simOsnap");
    rCommandManager* manager = GetCommandManager();
    select_ = manager ? dynamic_cast<rResourceSelectCommand*>(manager->ResolveCommand("simComponentSelect")) : nullptr;
  }
}

void rResourceSnapCommand::State_Init() {
  snapped_ = nullptr;
  selection_ = dynamic_cast<rSimResourceSelection*>(GetSelectionClass(rSimResourceSelection::ClassID));
  if (!rASSERT(selection_)) return;
  appData_ = dynamic_cast<rApplicationData*>(GetSelectionClass(rApplicationData::ClassID));
  if (selection_->Count() == 0) {
    SetNextState(&rResourceSnapCommand::State_AutoSelectResource);
    return;
  }
  SetNextState(&rResourceSnapCommand::State_SelectSnapTarget);
  Message(rxlt("Snap component on point"));
}

void rResourceSnapCommand::State_AutoSelectResource() {
  Message(rxlt("Select Component first"));
  if (rASSERT(select_) && GetCommandManager())
    GetCommandManager()->Execute(select_, SubStep, new rTEventParam1<rCommand::Type>(SubStep));
  // Going back to State_Init checks the count again, so a selection that ended empty asks the user
  // once more.
  SetNextState(&rResourceSnapCommand::State_Init);
}

void rResourceSnapCommand::State_SelectSnapTarget() {
  if (rASSERT(osnap_) && GetCommandManager())
    GetCommandManager()->Execute(osnap_, SubStep, new rTEventParam1<rCommand::Type>(SubStep));
  SetNextState(&rResourceSnapCommand::State_IsValidSnapPoint);
}

// An invalid point is no failure: the object snap simply runs again.
void rResourceSnapCommand::State_IsValidSnapPoint() {
  if (osnap_ && osnap_->IsValidSnapPoint())
    SetNextState(&rResourceSnapCommand::State_SnapResource);
  else
    SetNextState(&rResourceSnapCommand::State_SelectSnapTarget);
}

void rResourceSnapCommand::State_SnapResource() {
  rSimNode* c = selection_ ? selection_->GetNode(0) : nullptr;
  // A parent is required because the snap is converted into the parent's coordinates.
  if (!c || !c->GetParent()) throw rCommandFailureException(rxlt("Internal error"));
  snapped_ = c;
  // This must be read before the matrix is written, as CreateMemento compares against it and
  // stores it.
  before_ = c->Transform()->GetLocalMatrix();
  if (osnap_ && osnap_->IsValidSnapPoint()) {
    rSimNode* parent = c->GetParent();
    // The parent's path is brought up to date first; a stale inverse would put the component in
    // the wrong place.
    parent->UpdateGraph(true);
    const rMatrix toParent = parent->Transform()->GetInverseWorldMatrix();
    rMatrix local = before_;
    if (osnap_->IsFrameSnap()) {
      local = toParent * osnap_->GetSnapFrame();
    } else {
      rMatrix at;
      at.SetPosition(osnap_->GetSnapPoint());
      // Only the position is replaced, so the orientation stays. Example: with an unrotated parent
      // at x=1000, a snap point at x=1200 gives local x=200.
      local.SetPosition((toParent * at).GetP());
      if (osnap_->HasSnapNormal()) {
        const rVector& n = osnap_->GetSnapNormal();
        at.SetIJK(n.x, n.y, n.z);
        // With a normal the whole local matrix is replaced; the matrix built here still holds the
        // snap point as its position.
        local = toParent * at;
      }
    }
    local.ResetLastColumn();
    c->Transform()->SetLocalMatrix(local);
  }
  c->SetModified(false);
  // CreateMemento runs for this after the change, and returns null if the local matrix came out
  // equal to before_.
  CreateUndoStateNow();
  // The user snaps until ending the command, mostly with Escape.
  WorldChanged();
  BatchUpdate();
  BatchRender();
  SetNextState(&rResourceSnapCommand::State_SelectSnapTarget);
}

rCommandMemento* rResourceSnapCommand::CreateMemento() {
  // The pointer does not own the memento. It is reset on each call, so Undo fills only the latest
  // snapshot taken outside a run.
  pendingRedo_ = nullptr;
  if (!IsActive()) {
    auto* m = new rResTransMemento();
    pendingRedo_ = m;
    return m;
  }
  rSimNode* c = snapped_.Get();
  if (!c || c->Transform()->GetLocalMatrix() == before_) return nullptr;
  auto* m = new rResTransMemento();
  m->node = c;
  m->matrix = before_;
  // Moving before_ on keeps a second call without a new snap from recording the same change twice.
  before_ = c->Transform()->GetLocalMatrix();
  return m;
}

int rResourceSnapCommand::Undo(rCommandMemento& memento) {
  auto* m = dynamic_cast<rResTransMemento*>(&memento);
  rSimNode* c = m ? m->node.Get() : nullptr;
  // The current matrix goes into the snapshot before it is overwritten below. Example: undoing a
  // move from x=0 to x=200 stores 200 for redo, then sets 0.
  if (pendingRedo_ && m && pendingRedo_ != m && c) {
    pendingRedo_->node = c;
    pendingRedo_->matrix = c->Transform()->GetLocalMatrix();
  }
  pendingRedo_ = nullptr;
  if (!c) return 0;
  c->Transform()->SetLocalMatrix(m->matrix);
  c->SetModified(false);
  return Restored;
}
