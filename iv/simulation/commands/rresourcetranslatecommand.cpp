/*
 * Moves the selected components by the world offsets the translate utility reports. init_state and
 * select_state alternate until something is selected; translate_state then places the handle and
 * starts the utility. Its changes arrive in Notify, which turns the offset into each parent's
 * coordinates. Close undoes the following and the free-form setting saved in Open.
 */
#include "simulation/commands/rresourcetranslatecommand.h"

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

rResourceTranslateCommand::rResourceTranslateCommand() {
  SetName("TranslateComponent");
  AddState(&rResourceTranslateCommand::init_state);
  AddState(&rResourceTranslateCommand::select_state);
  AddState(&rResourceTranslateCommand::translate_state);
}

rResourceTranslateCommand::~rResourceTranslateCommand() = default;

void rResourceTranslateCommand::Open() {
  if (!translate_) {
    translate_ = rResolveDragUtility<rTranslateCommand>(*this, "simTranslate");
    ResolveSelect();
  }
  selection_ = dynamic_cast<rSimResourceSelection*>(GetSelectionClass(rSimResourceSelection::ClassID));
  rASSERT(selection_);
  // Saved on every run and paired with the Restore in Close.
  freeForm_.Save(translate_, false);
}

void rResourceTranslateCommand::Close() {
  rStopFollowingDragUtility(this, translate_);
  StopUndoSteps(translate_);
  freeForm_.Restore();
}

void rResourceTranslateCommand::init_state() {
  appData_ = dynamic_cast<rApplicationData*>(GetSelectionClass(rApplicationData::ClassID));
  if (selection_ && selection_->Count() > 0)
    SetNextState(&rResourceTranslateCommand::translate_state);
  else
    SetNextState(&rResourceTranslateCommand::select_state);
}

void rResourceTranslateCommand::select_state() {
  RunSelect();
  SetNextState(&rResourceTranslateCommand::init_state);
}

void rResourceTranslateCommand::translate_state() {
  if (!selection_ || selection_->Count() == 0) throw rCommandFailureException(rxlt("No items selected"));
  if (!rASSERT(translate_)) return;
  Message(rxlt("Translate Component(s)"));
  StartUndoSteps(translate_);
  rFollowDragUtility(this, translate_, &rResourceTranslateCommand::Notify);
  // The handle's matrices have to be in the application data before the utility starts.
  PlaceOnLast();
  Execute(translate_);
}

void rResourceTranslateCommand::Notify(rCommand*, rCommand::NotificationType type) {
  if (!(type & (DragChanged | TypedChanged)) || !selection_ || !translate_) return;
  // This has to precede the loop that writes, or the undo step would hold positions already moved.
  BeforeChange(type);
  // The offset is added to the position a component has now, so it counts as one step, unlike the
  // absolute frame the rotate command reads.
  const rVector offset = translate_->GetRefCoordOffset();
  // A component under a selected ancestor moves with it: once.
  std::vector<rSimNode*> moved;
  for (int i = 0, n = selection_->Count(); i < n; ++i) {
    rSimNode* c = selection_->GetNode(i);
    if (c && !selection_->HasSelectedAncestor(c)) moved.push_back(c);
  }
  for (rSimNode* c : moved) {
    rVector local = offset;
    // An offset is a direction, so the parent's own position must not enter. Example: under a
    // parent turned 90 degrees about Z, the world offset (10,0,0) becomes (0,-10,0).
    if (rSimNode* parent = c->GetParent()) local = (~WorldOf(parent)).TransformNormal(offset);
    rMatrix& m = c->Transform()->EditLocalMatrix();
    // Only the position is written; the component's orientation stays as it is.
    m.SetPosition(m.GetP() + local);
    c->SetModified(false);
  }
  BatchRender();
}
