// The teach window's statement actions and the parameter panels of the
// current statement.
#include "teach/unitwex.h"

#include "commands/rcommander.h"
#include "teach/rwexselectors.h"
#include "teach/rwexstatementgrid.h"

void TFormWEX::BuildStatementPanels(QWidget* strip) {
  routineCombo_ = new rWexRoutineCombobox(strip);
  routineCombo_->setObjectName("ComboBoxRoutine");
  routineCombo_->hide();
}

void TFormWEX::AddStatement(int kind) {
  if (running_ || !routine_) return;
  rWexStatement* statement = grid_->CreateStatement(kind);
  if (!statement) return;
  grid_->AddLast(statement);
  MarkModified();
  RefreshItemStates();
}

void TFormWEX::HideParameterPanels() {}

void TFormWEX::ShowStatementParameters() {}
