// The teach window's statement actions and the parameter panels of the
// current statement: one panel per statement kind in the 24-high strip
// above the grid, only one visible at a time.
//
// The panels edit the statement they were filled for, and only while it is
// still the grid's current one and the simulation stands still: a panel
// left over from a statement that is gone edits nothing. Every change of a
// parameter marks the world modified; a value the statement refuses is
// shown back as the statement keeps it and changes nothing.
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "teach/unitwex.h"

#include "commands/rcommander.h"
#include "editors/rclosebar.h"
#include "editors/rpropertypanel.h"
#include "editors/rvalueedit.h"
#include "local/rxlt.h"
#include "rt/rtsmartptr.h"
#include "rt/rtvariable.h"
#include "scene/rproxyvariable.h"
#include "scene/rvariablespace.h"
#include "service/rcommandmanager.h"
#include "service/rselection.h"
#include "simulation/control/rsimrobotcontroller.h"
#include "simulation/wex/commands/rwexselection.h"
#include "simulation/wex/execution/rwexexecutor.h"
#include "simulation/wex/language/rwexactionstatements.h"
#include "simulation/wex/language/rwexframestatements.h"
#include "simulation/wex/language/rwexmotionstatement.h"
#include "simulation/wex/language/rwexprogram.h"
#include "simulation/wex/language/rwexroutine.h"
#include "simulation/wex/language/rwexsignalstatements.h"
#include "teach/rwexselectors.h"
#include "teach/rwexstatementgrid.h"

// The controls of the panels; the widgets belong to the strip.
struct TFormWEX::StatementPanels : public QObject {
  explicit StatementPanels(QObject* owner) : QObject(owner) {}
  QWidget* output = nullptr;
  rValueEdit* outputPort = nullptr;
  QComboBox* outputValue = nullptr;
  QWidget* input = nullptr;
  rValueEdit* inputPort = nullptr;
  QComboBox* inputValue = nullptr;
  QWidget* call = nullptr;
  QWidget* delay = nullptr;
  rValueEdit* delaySeconds = nullptr;
  QWidget* comment = nullptr;
  QLineEdit* commentText = nullptr;
  QWidget* startRemote = nullptr;
  rWexRemoteRoutineCombobox* startRoutine = nullptr;
  QWidget* waitRemote = nullptr;
  rWexRemoteRoutineCombobox* waitRoutine = nullptr;
  QWidget* toolBase = nullptr;
  QLabel* toolBaseLabel = nullptr;
  QComboBox* toolBaseFrames = nullptr;
  QPushButton* toolBaseMatrix = nullptr;
  // Every panel of this unit, in the order they were made.
  QList<QWidget*> own;
  // The statement the panels were last filled for; compared with the
  // grid's current statement only, dereferenced only while equal to it.
  rWexStatement* shown = nullptr;
  bool refreshing = false;
};

namespace {

QString WexPanelText(const rString& s) { return QString::fromUtf8(s.c_str()); }

// A panel of the strip: a row of controls with a 4-pixel border at the
// sides (the strip is too low for one above and below).
QWidget* WexMakePanel(QWidget* strip, const char* name, int border = 4) {
  auto* panel = new QWidget(strip);
  panel->setObjectName(name);
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(border, 0, border, 0);
  row->setSpacing(2);
  return panel;
}

QLabel* WexAddLabel(QWidget* panel, const char* name, const char* caption) {
  auto* label = new QLabel(caption ? rxlt(caption) : QString(), panel);
  label->setObjectName(name);
  panel->layout()->addWidget(label);
  return label;
}

rValueEdit* WexAddValueEdit(QWidget* panel, const char* name, const char* format, double value, int width) {
  auto* edit = new rValueEdit(panel);
  edit->setObjectName(name);
  edit->SetFormatString(format);
  edit->SetValue(value);
  edit->setFixedWidth(width);
  panel->layout()->addWidget(edit);
  return edit;
}

QComboBox* WexAddTruthCombo(QWidget* panel, const char* name) {
  auto* box = new QComboBox(panel);
  box->setObjectName(name);
  box->addItem(rxlt("false"));
  box->addItem(rxlt("true"));
  panel->layout()->addWidget(box);
  return box;
}

// Writes each change of the dialog's position variable into the frame
// statement at once, while the statement lives.
struct WexPositionWriter {
  rTSmartPtr<rWexStatement> statement;
  int Changed(rVariable* variable) {
    auto* frame = dynamic_cast<rWexBaseFrameStatement*>(statement.Get());
    auto* matrix = dynamic_cast<rTVariable<rMatrix>*>(variable);
    if (frame && matrix) frame->SetPosition(matrix->GetValue());
    return 0;
  }
};

}  // namespace

// --- building ------------------------------------------------------------------------

void TFormWEX::BuildStatementPanels(QWidget* strip) {
  parameterStrip_ = strip;
  // Every panel sits in the one cell: the visible one fills the strip.
  auto* cell = new QGridLayout(strip);
  cell->setContentsMargins(0, 0, 0, 0);
  cell->setSpacing(0);
  panels_ = new StatementPanels(this);
  StatementPanels& p = *panels_;

  p.output = WexMakePanel(strip, "PanelOutput");
  WexAddLabel(p.output, "LabelOutput", "Set Output:");
  p.outputPort = WexAddValueEdit(p.output, "rValueEditOutput", "%d", 1, 30);
  WexAddLabel(p.output, "LabelOutputValue", "To:");
  p.outputValue = WexAddTruthCombo(p.output, "ComboBoxOutputValue");
  static_cast<QHBoxLayout*>(p.output->layout())->addStretch(1);
  p.outputPort->OnValueChange = [this](QObject*) { rValueEditOutputValueChange(); };
  connect(p.outputValue, &QComboBox::currentIndexChanged, this, [this] { ComboBoxOutputValueChange(); });

  p.input = WexMakePanel(strip, "PanelInput");
  WexAddLabel(p.input, "LabelInput", "Wait Input");
  p.inputPort = WexAddValueEdit(p.input, "rValueEditInput", "%d", 1, 30);
  WexAddLabel(p.input, "LabelInputValue", "Value");
  p.inputValue = WexAddTruthCombo(p.input, "ComboBoxInputValue");
  static_cast<QHBoxLayout*>(p.input->layout())->addStretch(1);
  p.inputPort->OnValueChange = [this](QObject*) { rValueEditInputValueChange(); };
  connect(p.inputValue, &QComboBox::currentIndexChanged, this, [this] { ComboBoxInputValueChange(); });

  p.call = WexMakePanel(strip, "PanelCallRoutine");
  WexAddLabel(p.call, "LabelCallRoutine", "Call Routine");
  // The box lists the routines a call may name; it never drives the grid.
  routineCombo_ = new rWexRoutineCombobox(p.call);
  routineCombo_->setObjectName("ComboBoxRoutine");
  routineCombo_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  p.call->layout()->addWidget(routineCombo_);
  connect(routineCombo_, &QComboBox::activated, this, [this] { ComboBoxRoutineChange(); });

  p.delay = WexMakePanel(strip, "PanelDelay");
  WexAddLabel(p.delay, "LabelDelay", "Delay in seconds");
  p.delaySeconds = WexAddValueEdit(p.delay, "ValueEditDelay", "%.1f", grid_ ? grid_->DefaultDelay : 1.0, 56);
  static_cast<QHBoxLayout*>(p.delay->layout())->addStretch(1);
  p.delaySeconds->OnValueChange = [this](QObject*) { ValueEditDelayValueChange(); };

  p.comment = WexMakePanel(strip, "PanelComment");
  WexAddLabel(p.comment, "LabelComment", "Comment:");
  p.commentText = new QLineEdit(rxlt("Comment"), p.comment);
  p.commentText->setObjectName("EditComment");
  p.comment->layout()->addWidget(p.commentText);
  connect(p.commentText, &QLineEdit::textEdited, this, [this] { EditCommentEdit(); });

  auto remote = [&](const char* panelName, const char* labelName, const char* caption, const char* boxName,
                    rWexRemoteRoutineCombobox*& box, void (TFormWEX::*handler)()) {
    QWidget* panel = WexMakePanel(strip, panelName);
    WexAddLabel(panel, labelName, caption);
    box = new rWexRemoteRoutineCombobox(panel);
    box->setObjectName(boxName);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    panel->layout()->addWidget(box);
    box->OnRoutineChanged = [this, handler](QObject*) { (this->*handler)(); };
    return panel;
  };
  p.startRemote = remote("PanelStartRemote", "LabelStartRemote", "Start Remote", "WexRemoteRoutineComboboxStart",
                         p.startRoutine, &TFormWEX::WexRemoteRoutineComboboxStartRoutineChanged);
  p.waitRemote = remote("PanelWaitRemote", "LabelWaitRemote", "Wait Remote", "WexRemoteRoutineComboboxWait",
                        p.waitRoutine, &TFormWEX::WexRemoteRoutineComboboxWaitRoutineChanged);

  p.toolBase = WexMakePanel(strip, "SetToolBasePanel", 0);
  p.toolBaseLabel = WexAddLabel(p.toolBase, "TBLabel", nullptr);
  p.toolBaseFrames = new QComboBox(p.toolBase);
  p.toolBaseFrames->setObjectName("cbToolBase");
  p.toolBaseFrames->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  p.toolBase->layout()->addWidget(p.toolBaseFrames);
  connect(p.toolBaseFrames, &QComboBox::activated, this, [this] { cbToolBaseChange(); });
  p.toolBaseMatrix = new QPushButton(rxlt("Pos"), p.toolBase);
  p.toolBaseMatrix->setObjectName("btnTBMatrix");
  p.toolBaseMatrix->setFixedWidth(std::max(36, p.toolBaseMatrix->fontMetrics().horizontalAdvance(rxlt("Pos")) + 16));
  p.toolBase->layout()->addWidget(p.toolBaseMatrix);
  connect(p.toolBaseMatrix, &QPushButton::clicked, this, [this] { btnTBMatrixClick(); });

  p.own = {p.output, p.input, p.call, p.delay, p.comment, p.startRemote, p.waitRemote, p.toolBase};
  // The window may be narrow: a box shows what fits, not its longest item.
  for (QComboBox* box : {static_cast<QComboBox*>(routineCombo_), static_cast<QComboBox*>(p.startRoutine),
                         static_cast<QComboBox*>(p.waitRoutine), p.toolBaseFrames}) {
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(5);
  }
  for (QWidget* panel : p.own) AddParameterPanel(panel);

  ExecPositionDialog = [](QDialog* dialog) { return dialog->exec(); };
}

void TFormWEX::AddParameterPanel(QWidget* panel) {
  if (!panel || !parameterStrip_) return;
  panel->setParent(parameterStrip_);
  static_cast<QGridLayout*>(parameterStrip_->layout())->addWidget(panel, 0, 0);
  panel->hide();
}

// --- statement actions ---------------------------------------------------------------

rString TFormWEX::FindGripperActionRoute(const char* action) const {
  // The executor answers with the route of least depth ("::" count), the
  // first among equals; the grasp and release enabling rules ask the same.
  return executor_ ? executor_->FindPublishedStandardAction(action) : rString();
}

void TFormWEX::AddStatement(int kind) {
  // A call may be added during a run: it comes after the statements the
  // executor stands on.
  if ((running_ && kind != rWexStatementGrid::StatementCall) || !routine_) return;
  rWexStatement* statement = grid_->CreateStatement(kind);
  if (!statement) return;
  // Appending executes it: it becomes current and its panel is shown.
  grid_->AddLast(statement);
  if (auto* gripper = dynamic_cast<rWexGripperStatement*>(statement)) {
    gripper->SetRoute(FindGripperActionRoute(gripper->StandardAction()).c_str());
  } else if (auto* call = dynamic_cast<rWexCallStatement*>(statement)) {
    // The first subroutine that is not the sequence being edited.
    for (int i = 0; program_ && i < program_->GetRoutineCount(); ++i) {
      rWexRoutine* candidate = program_->GetRoutine(i);
      if (candidate == routine_ || candidate == program_->GetMainRoutine()) continue;
      call->SetRoutineName(candidate->name.c_str());
      call->SetCalledRoutine(candidate);
      break;
    }
    if (grid_->GetStatement() == call) FillStatementPanel(call);
  }
  MarkModified();
  RefreshItemStates();
}

// --- the visible panel ---------------------------------------------------------------

void TFormWEX::HideParameterPanels() {
  if (!parameterStrip_) return;
  QLayout* cell = parameterStrip_->layout();
  for (int i = 0; i < cell->count(); ++i)
    if (QWidget* panel = cell->itemAt(i)->widget()) panel->hide();
}

void TFormWEX::ShowStatementParameters() {
  rWexStatement* statement = grid_->GetStatement();
  FillStatementPanel(statement);
  // The 3D view follows, unless the change came from there (or from the
  // executor) in the first place.
  if (statementSelectionEcho_ || !commander_) return;
  rSelectionPool* pool = commander_->GetManager().GetSelectionPool();
  auto* selection =
      pool ? dynamic_cast<rWexStatementSelection*>(pool->GetSelectionClass(rWexStatementSelection::ClassID)) : nullptr;
  if (!selection) return;
  statementSelectionEcho_ = true;
  selection->SetCurrentStatement(statement);
  statementSelectionEcho_ = false;
}

void TFormWEX::FillStatementPanel(rWexStatement* statement) {
  StatementPanels& p = *panels_;
  HideParameterPanels();
  p.shown = statement;
  if (!statement) return;
  if (dynamic_cast<rWexMotionStatement*>(statement)) {
    ShowMotionParameters();
  } else if (auto* out = dynamic_cast<rWexSetBinStatement*>(statement)) {
    fillingPanel_ = true;
    p.outputPort->SetValue(int(out->port));
    p.outputValue->setCurrentIndex(int(out->value) > 0 ? 1 : 0);
    fillingPanel_ = false;
    p.output->show();
  } else if (auto* in = dynamic_cast<rWexWaitBinStatement*>(statement)) {
    fillingPanel_ = true;
    p.inputPort->SetValue(int(in->port));
    p.inputValue->setCurrentIndex(int(in->value) > 0 ? 1 : 0);
    fillingPanel_ = false;
    p.input->show();
  } else if (auto* call = dynamic_cast<rWexCallStatement*>(statement)) {
    const int at = routineCombo_->findText(WexPanelText(call->GetRoutineName()), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (at >= 0) routineCombo_->setCurrentIndex(at);
    p.call->show();
  } else if (auto* delay = dynamic_cast<rWexDelayStatement*>(statement)) {
    p.delaySeconds->SetValue(double(delay->duration));
    p.delay->show();
  } else if (auto* comment = dynamic_cast<rWexCommentStatement*>(statement)) {
    p.commentText->setText(WexPanelText(rString(comment->text)));
    p.comment->show();
  } else if (auto* start = dynamic_cast<rWexRemoteCallStatement*>(statement)) {
    p.startRoutine->SetRoutineName(start->GetRoute());
    p.startRemote->show();
  } else if (auto* wait = dynamic_cast<rWexRemoteWaitStatement*>(statement)) {
    p.waitRoutine->SetRoutineName(wait->GetRoute());
    p.waitRemote->show();
  } else if (auto* frame = dynamic_cast<rWexBaseFrameStatement*>(statement)) {
    const bool tool = dynamic_cast<rWexSetToolStatement*>(frame) != nullptr;
    p.toolBaseFrames->clear();
    auto* robot = executor_ ? dynamic_cast<rSimRobotController*>(executor_->GetController()) : nullptr;
    p.toolBaseFrames->setEnabled(robot != nullptr && !running_);
    if (!robot) return;
    p.toolBaseLabel->setText(rxlt(tool ? "Tool" : "Base"));
    const int count = tool ? robot->GetToolCount() : robot->GetBaseCount();
    int selected = -1;
    for (int i = 0; i < count; ++i) {
      const rString name = tool ? robot->GetToolName(i) : robot->GetBaseName(i);
      p.toolBaseFrames->addItem(WexPanelText(name));
      if (name == frame->GetName()) selected = i;
    }
    p.toolBaseFrames->setCurrentIndex(selected);
    p.toolBase->show();
  }
  // Home, grasp, release and halt have nothing to edit.
}

rWexStatement* TFormWEX::PanelStatement() const {
  if (!panels_ || running_ || !panels_->shown) return nullptr;
  return panels_->shown == grid_->GetStatement() ? panels_->shown : nullptr;
}

void TFormWEX::RefreshStatementPanels() {
  if (!panels_ || panels_->refreshing) return;
  StatementPanels& p = *panels_;
  p.refreshing = true;
  for (rWexRemoteRoutineCombobox* box : {p.startRoutine, p.waitRoutine})
    if (box->GetExecutor() != executor_) box->SetExecutor(executor_);

  // A call names any subroutine but the sequence it is in.
  const QString kept = routineCombo_->currentText();
  routineCombo_->clear();
  for (int i = 0; program_ && i < program_->GetRoutineCount(); ++i)
    if (program_->GetRoutine(i) != routine_) routineCombo_->addItem(WexPanelText(program_->GetRoutine(i)->name));
  QString wanted = kept;
  if (auto* call = dynamic_cast<rWexCallStatement*>(PanelStatement())) wanted = WexPanelText(call->GetRoutineName());
  const int at = routineCombo_->findText(wanted, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (at >= 0) routineCombo_->setCurrentIndex(at);
  routineCombo_->setEnabled(program_ != nullptr);

  // Nothing is edited while the simulation runs.
  for (QWidget* panel : p.own) panel->setEnabled(!running_);

  // A sequence made current, a statement deleted: the panels follow the
  // grid's current statement.
  rWexStatement* current = grid_->GetStatement();
  if (current != p.shown || !current) FillStatementPanel(current);
  p.refreshing = false;
}

// --- editing -------------------------------------------------------------------------

void TFormWEX::rValueEditOutputValueChange() {
  if (fillingPanel_) return;
  auto* out = dynamic_cast<rWexSetBinStatement*>(PanelStatement());
  if (!out) return;
  const int port = panels_->outputPort->GetWholeValue();
  if (port >= 0) {
    out->port = rStoreInt(port);
    MarkModified();
  }
  panels_->outputPort->SetValue(int(out->port));
}

void TFormWEX::ComboBoxOutputValueChange() {
  if (fillingPanel_) return;
  auto* out = dynamic_cast<rWexSetBinStatement*>(PanelStatement());
  if (!out) return;
  out->value = rStoreInt(panels_->outputValue->currentIndex() != 0 ? 1 : 0);
  MarkModified();
}

void TFormWEX::rValueEditInputValueChange() {
  if (fillingPanel_) return;
  auto* in = dynamic_cast<rWexWaitBinStatement*>(PanelStatement());
  if (!in) return;
  const int port = panels_->inputPort->GetWholeValue();
  if (port >= 0) {
    in->port = rStoreInt(port);
    MarkModified();
  }
  panels_->inputPort->SetValue(int(in->port));
}

void TFormWEX::ComboBoxInputValueChange() {
  if (fillingPanel_) return;
  auto* in = dynamic_cast<rWexWaitBinStatement*>(PanelStatement());
  if (!in) return;
  in->value = rStoreInt(panels_->inputValue->currentIndex() != 0 ? 1 : 0);
  MarkModified();
}

void TFormWEX::ComboBoxRoutineChange() {
  auto* call = dynamic_cast<rWexCallStatement*>(PanelStatement());
  if (!call || !program_) return;
  const rString name(routineCombo_->currentText().toUtf8().constData());
  for (int i = 0; i < program_->GetRoutineCount(); ++i) {
    rWexRoutine* candidate = program_->GetRoutine(i);
    if (candidate->name != name) continue;
    call->SetRoutineName(name.c_str());
    call->SetCalledRoutine(candidate);
    MarkModified();
    return;
  }
}

void TFormWEX::ValueEditDelayValueChange() {
  auto* delay = dynamic_cast<rWexDelayStatement*>(PanelStatement());
  if (!delay) return;
  const double seconds = panels_->delaySeconds->GetValue();
  // A delay of 0 or more is taken as typed, endless too: the program file
  // writes it and reads it back, and the run stops with an error on it.
  if (seconds >= 0) {
    delay->duration = rStoreDouble(seconds);
    MarkModified();
  }
  panels_->delaySeconds->SetValue(double(delay->duration));
}

void TFormWEX::EditCommentEdit() {
  auto* comment = dynamic_cast<rWexCommentStatement*>(PanelStatement());
  if (!comment) return;
  comment->text = rStoreString(panels_->commentText->text().toUtf8().constData());
  MarkModified();
}

void TFormWEX::WexRemoteRoutineComboboxStartRoutineChanged() {
  auto* start = dynamic_cast<rWexRemoteCallStatement*>(PanelStatement());
  if (!start) return;
  start->SetRoute(panels_->startRoutine->currentText().toUtf8().constData());
  MarkModified();
}

void TFormWEX::WexRemoteRoutineComboboxWaitRoutineChanged() {
  auto* wait = dynamic_cast<rWexRemoteWaitStatement*>(PanelStatement());
  if (!wait) return;
  wait->SetRoute(panels_->waitRoutine->currentText().toUtf8().constData());
  MarkModified();
}

void TFormWEX::cbToolBaseChange() {
  auto* frame = dynamic_cast<rWexBaseFrameStatement*>(PanelStatement());
  if (!frame) return;
  // A new name drops the frame found for the old one: the next execution
  // looks it up by name.
  frame->SetName(panels_->toolBaseFrames->currentText().toUtf8().constData());
  MarkModified();
}

void TFormWEX::btnTBMatrixClick() {
  auto* frame = dynamic_cast<rWexBaseFrameStatement*>(PanelStatement());
  if (!frame) return;
  // The statement's position as a variable, shown through a proxy named
  // "Position" in a space of its own; edits reach the statement at once.
  rTVariable<rMatrix> position("Position");
  position.SetValue(frame->GetPosition());
  WexPositionWriter writer{rTSmartPtr<rWexStatement>(frame)};
  rEventClient links;
  Connect(position.changeEvent, &writer, &WexPositionWriter::Changed, &links);
  auto space = std::make_unique<rVariableSpace>();
  space->Add(new rProxyVariable("Position", &position));

  auto form = std::make_unique<QDialog>(this);
  form->setObjectName("FormPosition");
  form->setWindowTitle(rxlt("Position"));
  auto* column = new QVBoxLayout(form.get());
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* panel = new rPropertyPanel(form.get());
  panel->setObjectName("PropertyPanelPosition");
  panel->SetUseApplyCancel(false);
  panel->SetCommandManager(commander_);
  panel->Associate(space.get(), "");
  column->addWidget(panel, 1);
  AddCloseBar(*form, *column);
  form->resize(std::max(panel->GetNameWidth() + panel->GetValueWidth(), 200), panel->GetTotalHeight() + 30);

  ExecPositionDialog(form.get());

  panel->Associate(nullptr);
  form.reset();
  links.DisconnectAll();
  MarkModified();
  space.reset();
}
