// The teach window's statement actions and the parameter panels of the
// current statement.
#include <QGridLayout>

#include "teach/unitwex.h"

#include "commands/rcommander.h"
#include "teach/rwexselectors.h"
#include "teach/rwexstatementgrid.h"

void TFormWEX::BuildStatementPanels(QWidget* strip) {
  parameterStrip_ = strip;
  // Every panel sits in the one cell: the visible one fills the strip.
  auto* cell = new QGridLayout(strip);
  cell->setContentsMargins(0, 0, 0, 0);
  cell->setSpacing(0);
  routineCombo_ = new rWexRoutineCombobox(strip);
  routineCombo_->setObjectName("ComboBoxRoutine");
  routineCombo_->hide();
}

void TFormWEX::AddParameterPanel(QWidget* panel) {
  if (!panel || !parameterStrip_) return;
  panel->setParent(parameterStrip_);
  static_cast<QGridLayout*>(parameterStrip_->layout())->addWidget(panel, 0, 0);
  panel->hide();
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
