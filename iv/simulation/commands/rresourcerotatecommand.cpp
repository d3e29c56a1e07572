/*
 * Turns the selected components together by following the rotate utility. init_state fetches the
 * selection, and rotate_state puts the handle on the last component and runs the utility as a
 * nested step. Each change it reports comes back through Notify, which derives one world motion
 * and writes it into local matrices. Close ends the following and gives back the snap direction
 * that Open set.
 */
#include "simulation/commands/rresourcerotatecommand.h"

#include <vector>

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

rResourceRotateCommand::rResourceRotateCommand() {
  SetName("RotateComponent");
  AddState(&rResourceRotateCommand::init_state);
  AddState(&rResourceRotateCommand::select_state);
  AddState(&rResourceRotateCommand::rotate_state);
}

rResourceRotateCommand::~rResourceRotateCommand() = default;

void rResourceRotateCommand::Open() {
  // The utilities are looked up once and kept for later runs, while the snap direction is set on
  // every Open because every Close restores it.
  if (!rotate_) {
    rotate_ = rResolveDragUtility<rRotateCommand>(*this, "simRotate");
    orientSnap_ = rResolveDragUtility<rOrientSnapCommand>(*this, "simOrientSnap");
    ResolveSelect();
  }
  direction_.Set(orientSnap_, rOrientSnapCommand::ComponentZ);
}

void rResourceRotateCommand::Close() {
  rStopFollowingDragUtility(this, rotate_);
  StopUndoSteps(rotate_);
  direction_.Restore();
}

void rResourceRotateCommand::init_state() {
  selection_ = dynamic_cast<rSimResourceSelection*>(GetSelectionClass(rSimResourceSelection::ClassID));
  if (!rASSERT(selection_)) return;
  appData_ = dynamic_cast<rApplicationData*>(GetSelectionClass(rApplicationData::ClassID));
  if (selection_->Count() == 0) throw rCommandFailureException(rxlt("No items selected"));
  SetNextState(&rResourceRotateCommand::rotate_state);
}

void rResourceRotateCommand::select_state() {
  RunSelect();
  SetNextState(&rResourceRotateCommand::init_state);
}

void rResourceRotateCommand::rotate_state() {
  if (!selection_ || selection_->Count() == 0) throw rCommandFailureException(rxlt("No items selected"));
  if (!rASSERT(rotate_)) return;
  // This marks the next change as the first of the run, so it has to come before the utility can
  // report anything.
  StartUndoSteps(rotate_);
  Message(rxlt("Rotate Component(s)"));
  rFollowDragUtility(this, rotate_, &rResourceRotateCommand::Notify);
  PlaceOnLast();
  // A step of this command: the manager reports the rotate command itself,
  // not the utility, as the command in progress.
  if (rCommandManager* manager = GetCommandManager())
    manager->Execute(rotate_, SubStep, new rTEventParam1<rCommand::Type>(SubStep));
}

void rResourceRotateCommand::Notify(rCommand*, rCommand::NotificationType type) {
  if (!(type & (DragChanged | TypedChanged)) || !selection_ || !rotate_) return;
  const int count = selection_->Count();
  if (count == 0) return;
  // The undo snapshot must be taken here, while the local matrices still hold the old placement.
  BeforeChange(type);
  rSimNode* r = selection_->GetNode(count - 1);
  // Example: with the last component at x=100 and the handle turned 90 degrees about Z there, a
  // component at (150,0,0) goes to (100,50,0).
  const rMatrix a = rotate_->GetAbsolutePosition();
  // One world-space motion for all: the handle's change since the last step.
  const rMatrix motion = a * ~WorldOf(r);
  // Every world matrix is read before anything moves; a component under a
  // selected ancestor (the last one included) moves with that ancestor.
  struct Move {
    rSimNode* node;
    rMatrix world;
  };
  std::vector<Move> moves;
  for (int i = 0; i < count; ++i) {
    rSimNode* c = selection_->GetNode(i);
    if (c && !selection_->HasSelectedAncestor(c)) moves.push_back({c, WorldOf(c)});
  }
  for (const Move& m : moves) {
    // The last component takes the handle's frame directly, so no rounding from the product
    // separates the two.
    const rMatrix world = m.node == r ? a : motion * m.world;
    rSimNode* parent = m.node->GetParent();
    // World = parent world * local, so the parent's inverse goes on the left. The parent has not
    // moved in this loop, because nodes with a selected ancestor were left out.
    rMatrix local = parent ? ~WorldOf(parent) * world : world;
    local.ResetLastColumn();
    m.node->Transform()->SetLocalMatrix(local);
    m.node->SetModified(false);
  }
  if (appData_) appData_->SetObjectMatrix(a);
  Render();
}
