#include "service/rselectioncontroller.h"

#include "service/rcommandmanager.h"

rSelectionController::~rSelectionController() { SetCommandManager(nullptr); }

void rSelectionController::SetCommandManager(rCommandManager* manager) {
  if (manager == manager_) return;
  rCommandManager* old = manager_;
  manager_ = manager;
  if (old && old->GetSelectionController() == this) old->SetSelectionController(nullptr);
}

void rSelectionController::Push() { stack_.push_back(State{}); }

bool rSelectionController::Pop() {
  if (stack_.empty()) return false;
  stack_.pop_back();
  return true;
}
