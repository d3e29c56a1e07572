/*
 * Each holder notes one setting of a command it does not own, may change it, and puts it back on
 * Restore, which then forgets the command so that a second Restore does nothing.
 */
#include "service/rdragsupport.h"

#include "service/rdragcommands.h"

void rSavedFreeForm::Save(rDragUtilityCommand* utility, bool off) {
  utility_ = utility;
  if (!utility) return;
  saved_ = utility->GetFreeFormDragging();
  if (off) utility->SetFreeFormDragging(false);
}

void rSavedFreeForm::Restore() {
  if (utility_) utility_->SetFreeFormDragging(saved_);
  utility_ = nullptr;
}

void rSavedNormalAxis::Set(rOrientSnapCommand* snap, unsigned char direction) {
  snap_ = snap;
  if (!snap) return;
  saved_ = snap->GetNormalAxisDirection();
  snap->SetNormalAxisDirection(direction);
}

void rSavedNormalAxis::Restore() {
  if (snap_) snap_->SetNormalAxisDirection(saved_);
  snap_ = nullptr;
}
