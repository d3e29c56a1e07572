// The teach window's enabling rules and its reactions to outside events:
// the run state, the program and statement selections, the world's
// components, the bound executor and its controller.
#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QString>
#include <QTimer>
#include <QToolBar>
#include <QWidget>

#include "commandwidgets/rcommandtoolbutton.h"
#include "editors/rpropertypanel.h"
#include "mainwindow/unitmain.h"
#include "scene/rlayer.h"
#include "service/rselection.h"
#include "simcontext/rsimcontext.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/control/rsimcontroller.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "simulation/wex/commands/rwexselection.h"
#include "simulation/wex/execution/rwexexecutor.h"
#include "simulation/wex/language/rwexprogram.h"
#include "simulation/wex/language/rwexroutine.h"
#include "teach/rwexstatementgrid.h"
#include "teach/unitwex.h"
#include "teach/unitwex_p.h"

// --- enabling ------------------------------------------------------------------------

void TFormWEX::RefreshItemStates() {
  statement_ = grid_->GetStatement();
  int gripper = 0;
  if (executor_) {
    if (!executor_->FindPublishedStandardAction("GRIPPER_GRASP").IsEmpty()) gripper |= 16;
    if (!executor_->FindPublishedStandardAction("GRIPPER_RELEASE").IsEmpty()) gripper |= 32;
  }
  auto allowed = [&](int tag) {
    if (tag < 0) return false;
    bool on = true;
    switch (tag & 3) {
      case 1: on = program_ != nullptr; break;
      case 2: on = routine_ != nullptr; break;
      case 3: on = statement_ != nullptr; break;
      default: break;
    }
    if (on) switch (tag & 12) {
        case 4: on = executor_ != nullptr; break;
        case 8: on = executor_ && executor_->GetController(); break;
        case 12: on = chain_ != nullptr; break;
        default: break;
      }
    if (on && (tag & 48) && (tag & 48 & gripper) != (tag & 48)) on = false;
    return on && !running_;
  };
  for (auto& [name, action] : actions_) action->setEnabled(allowed(action->property(wexwindow::kTagProperty).toInt()));
  for (rCommandToolButton* b : jogBar_->findChildren<rCommandToolButton*>())
    b->setEnabled(allowed(b->property(wexwindow::kTagProperty).toInt()));
  // The controls without an action (Tag 0) follow the same rule: while the
  // simulation runs the jog rows, the sequence list and the statement grid
  // take no input, so nothing of the teach point or the program changes
  // under the running robot.
  for (QWidget* control : {static_cast<QWidget*>(findChild<QScrollArea*>("ScrollBoxJogRows")),
                           static_cast<QWidget*>(sequences_), static_cast<QWidget*>(grid_)})
    if (control) control->setEnabled(allowed(0));
  // Paste needs a copied sequence, also while the simulation runs: it adds
  // a sequence and leaves the ones the executor runs where they are.
  Action("wexRoutinePaste")->setEnabled(program_ && program_->GetClipboardRoutine());
  RefreshCallRoutineCombo();
}

void TFormWEX::RefreshCallRoutineCombo() {
  RefreshStatementPanels();
  const bool isMain = program_ && routine_ == program_->GetMainRoutine();
  const int subroutines = program_ ? program_->GetRoutineCount() : 0;
  // Both follow their own rules, also while the simulation runs: a call is
  // appended after the statements the executor runs, and a sequence the
  // executor is in is refused when Delete is clicked.
  Action("wexRoutineDelete")->setEnabled(program_ && routine_ && !isMain);
  Action("wexStatementAddCallRoutine")
      ->setEnabled(program_ && routine_ && executor_ && (subroutines >= 2 || (subroutines == 1 && isMain)));
}

// --- outside events ------------------------------------------------------------------

void TFormWEX::OnRunStateChanged(Kinetra*, bool running) {
  running_ = running;
  interactive_ = !running;
  RefreshItemStates();
}

void TFormWEX::OnProgramSelectionChanged(rSelection* selection) {
  if (inProgramSelection_) return;
  auto* s = dynamic_cast<rWexProgramSelection*>(selection);
  if (!s || !s->GetCurrentProgram()) return;
  inProgramSelection_ = true;
  if (auto* executor = dynamic_cast<rWexExecutor*>(s->GetCurrentProgram()->GetExecutor()))
    BindExecutor(executor, false);
  inProgramSelection_ = false;
}

void TFormWEX::OnStatementSelectionChanged(rSelection* selection) {
  auto* s = dynamic_cast<rWexStatementSelection*>(selection);
  if (!s || !routine_) return;
  rWexStatement* statement = s->GetCurrentStatement();
  if (statement && grid_->IndexOfStatement(statement) < 0) return;
  statementSelectionEcho_ = true;
  grid_->SetStatement(statement);
  OnGridStatementChanged();
  statementSelectionEcho_ = false;
}

void TFormWEX::OnResourceAdded(rSimResource*) {
  // A layout opened or a component dropped while the window is shown: its
  // programs get billboards too. A load adds many components at once, so
  // the billboards are built again once, after the last.
  if (!billboards_ || !billboards_->IsShown() || billboardsPending_) return;
  billboardsPending_ = true;
  QTimer::singleShot(0, this, [this] {
    billboardsPending_ = false;
    if (!billboards_->IsShown() || !BuildBillboards()) return;
    if (TFormMain* main = LiveMainWindow()) main->RequestRender(false);
  });
}

bool TFormWEX::BuildBillboards() {
  TFormMain* main = LiveMainWindow();
  rSimContext* context = main ? main->GetSimContext() : nullptr;
  if (!billboards_ || !context || !context->Simulation.GetWorld()) return false;
  billboards_->Show(context->Simulation.GetWorld(), executor_);
  billboards_->GetLayer()->SetVisibility(true);
  return true;
}

void TFormWEX::OnResourceRemoved(rSimResource* resource) {
  if (executor_ && boundResource_ == resource) BindExecutor(nullptr, false);
}

void TFormWEX::OnExecutorRoutine(rWexRoutine* routine) {
  if (routine != routine_) SetCurrentRoutine(routine);
}

void TFormWEX::OnExecutorStatementIndex(int index) {
  if (!routine_) return;
  statementSelectionEcho_ = true;
  grid_->SetStatement(index >= 0 && index < routine_->GetStatementCount() ? routine_->GetStatement(index) : nullptr);
  OnGridStatementChanged();
  statementSelectionEcho_ = false;
}

void TFormWEX::OnExecutorDestroyed(rWexExecutor* executor) {
  if (executor != executor_) return;
  // Nothing of the dying executor may be touched any more.
  executorLinks_.DisconnectAll();
  DropTeachPoint();
  controllerWatch_ = nullptr;
  grid_->SetRoutine(nullptr);
  executor_ = nullptr;
  boundResource_ = nullptr;
  program_ = nullptr;
  routine_ = nullptr;
  statement_ = nullptr;
  selectionLevel_ = 0;
  static_cast<QLabel*>(resourceLabel_)->setText(QString());
  RefreshRoutineList();
  RefreshItemStates();
}

void TFormWEX::OnPlugPlayDocking(rSimResourceSelection*) { RefreshItemStates(); }

int TFormWEX::ControllerDied(rSmartPtrTarget*, rTSmartCallback<rSimController, TFormWEX>*) {
  OnControllerGone();
  return 0;
}

void TFormWEX::OnControllerGone() {
  // The point's variables belong to the dying controller's world: the panel
  // lets go of them before anything else is touched.
  paramPanel_->Associate(nullptr);
  ReleaseTeachPoint();
  interactive_ = false;
  BindExecutor(nullptr, false);
  interactive_ = !running_;
  RefreshItemStates();
}

void TFormWEX::OnGridStatementChanged() {
  statement_ = grid_->GetStatement();
  ShowStatementParameters();
  RefreshItemStates();
}

TFormMain* TFormWEX::LiveMainWindow() const {
  // While the main window is being destroyed it is no longer a TFormMain
  // (its own part is gone), and it hides its children then.
  return mainWindow_ ? qobject_cast<TFormMain*>(static_cast<QObject*>(mainWindow_)) : nullptr;
}
