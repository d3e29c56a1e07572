// The teach window's teach point, jogging, the motion panel and the advanced
// settings dialog.
//
// The teach point is a joint set that the bound controller makes for the
// window (a kinematic chain for a robot). The window owns it; the statement
// grid, the property panel ParamPanel and the three jog commands only look
// at it, so everyone lets go of it before it is deleted. A controller that
// discards its points (its joint list changed) signals its point event with
// false: the point goes; the next event with true makes a new one.
#include <QComboBox>
#include <algorithm>
#include <memory>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "teach/unitwex.h"

#include "commands/rcommander.h"
#include "editors/rclosebar.h"
#include "editors/rpropertypanel.h"
#include "local/rxlt.h"
#include "mainwindow/unitmain.h"
#include "rt/rtpointervariable.h"
#include "scene/rvariablespace.h"
#include "service/rcommandmanager.h"
#include "service/rselection.h"
#include "service/rselectioncontroller.h"
#include "simcontext/rsimcontext.h"
#include "simulation/commands/rjointjogcommand.h"
#include "simulation/commands/rsimconnectabstractinterface.h"
#include "simulation/commands/rsimtoolselection.h"
#include "simulation/commands/rtcprotatecommand.h"
#include "simulation/commands/rtcptranslatecommand.h"
#include "simulation/control/rsimbaseframe.h"
#include "simulation/control/rsimcontroller.h"
#include "simulation/control/rsimjointinfo.h"
#include "simulation/control/rsimrobotcontroller.h"
#include "simulation/mechanism/rjointset.h"
#include "simulation/mechanism/rkinchain.h"
#include "simulation/mechanism/rmotioninterpolator.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/wex/execution/rwexexecutor.h"
#include "simulation/wex/language/rwexmotionstatement.h"
#include "teach/rwexstatementgrid.h"

namespace {

const char* const kWexNoFrame = "*NULL*";
const char* const kWexTcpTranslateName = "wexTcpTranslate";
const char* const kWexTcpRotateName = "wexTcpRotate";
const char* const kWexConnectName = "wexConnectComponents";

// Variable flag bits as the window reads them.
constexpr unsigned kWexShownFlag = 4;
constexpr unsigned kWexSolveFlag = 64;
constexpr unsigned kWexReconfigureFlag = 128;

QComboBox* WexFrameCombo(QWidget* owner, const char* name, const char* text) {
  auto* combo = new QComboBox(owner);
  combo->setObjectName(name);
  combo->setEditable(true);
  // Typed text picks an item or nothing: it never becomes one.
  combo->setInsertPolicy(QComboBox::NoInsert);
  combo->setEditText(QString::fromUtf8(text));
  combo->setProperty("zsTag", 12);
  combo->hide();
  return combo;
}

}  // namespace

// --- building --------------------------------------------------------------------

void TFormWEX::BuildMotionPanel(QWidget* strip) {
  panelMotion_ = new QWidget(strip);
  panelMotion_->setObjectName("PanelMotion");
  auto* row = new QHBoxLayout(panelMotion_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);

  labelPositionName_ = new QLabel("P999", panelMotion_);
  labelPositionName_->setObjectName("LabelPositionName");
  labelPositionName_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  row->addWidget(labelPositionName_, 1);

  comboInterpolator_ = new QComboBox(panelMotion_);
  comboInterpolator_->setObjectName("ComboBoxInterpolator");
  comboInterpolator_->addItems({"PTP", "LIN"});
  comboInterpolator_->setCurrentText("LIN");
  row->addWidget(comboInterpolator_);

  buttonReteach_ = new QToolButton(panelMotion_);
  buttonReteach_->setObjectName("SpeedButtonReteach");
  buttonReteach_->setText(QString::fromUtf8(rxlt("Touch-Up")));
  buttonReteach_->setToolTip(QString::fromUtf8(rxlt("Touch-Up")));
  buttonReteach_->setAutoRaise(true);
  row->addWidget(buttonReteach_);

  buttonAdvanced_ = new QToolButton(panelMotion_);
  buttonAdvanced_->setObjectName("SpeedButtonAdvanced");
  buttonAdvanced_->setText("...");
  buttonAdvanced_->setToolTip(QString::fromUtf8(rxlt("Advanced Settings")));
  buttonAdvanced_->setAutoRaise(true);
  buttonAdvanced_->hide();
  row->addWidget(buttonAdvanced_);

  comboBase_ = WexFrameCombo(panelMotion_, "ComboBoxBase", "BASE[16]");
  row->addWidget(comboBase_);
  comboTool_ = WexFrameCombo(panelMotion_, "ComboBoxTool", "TOOL[16]");
  row->addWidget(comboTool_);

  connect(comboInterpolator_, &QComboBox::textActivated, this, [this] { ComboBoxInterpolatorChange(); });
  connect(comboBase_, &QComboBox::textActivated, this, [this] { ComboBoxBaseChange(); });
  connect(comboTool_, &QComboBox::textActivated, this, [this] { ComboBoxToolChange(); });
  connect(buttonReteach_, &QToolButton::clicked, this, [this] { SpeedButtonReteachClick(); });
  connect(buttonAdvanced_, &QToolButton::clicked, this, [this] { SpeedButtonAdvancedClick(); });

  AddParameterPanel(panelMotion_);

  paramPanel_->OnPropertyShow = [this](QObject*, rVariable* variable, rPropAction& action) {
    ParamPanelPropertyShow(variable, action);
  };
  paramPanel_->OnPropertyEdit = [this](QObject*, rVariable* variable) { ParamPanelPropertyEdit(variable); };

  ExecAdvancedDialog = [](QDialog* dialog) { return dialog->exec(); };
}

void TFormWEX::RegisterOwnCommands() {
  if (!commander_) return;
  ownCommander_ = commander_;
  paramPanel_->SetCommandManager(commander_);
  tcpTranslate_ = new rTcpTranslateCommand();
  tcpRotate_ = new rTcpRotateCommand();
  connectComponents_ = new rSimConnectAbstractInterface();
  // Without a chain neither jog command can run.
  tcpTranslate_->SetChain(nullptr);
  tcpRotate_->SetChain(nullptr);
  commander_->RegisterCommand(kWexTcpTranslateName, tcpTranslate_);
  commander_->RegisterCommand(kWexTcpRotateName, tcpRotate_);
  commander_->RegisterCommand(kWexConnectName, connectComponents_);
  Connect(tcpTranslate_->GetRefusedEvent(), this, &TFormWEX::OnTypedTargetRefused, &motionLinks_);
  Connect(tcpRotate_->GetRefusedEvent(), this, &TFormWEX::OnTypedTargetRefused, &motionLinks_);

  grid_->OnStatementExecute = [this](QObject*) { WexStatementGridStatementExecute(); };

  if (rSimContext* context = mainWindow_ ? mainWindow_->GetSimContext() : nullptr) {
    Connect(context->Simulation.GetRunStateEvent(), this, &TFormWEX::OnMotionRunState, &motionLinks_);
    panelMotion_->setEnabled(!context->Simulation.IsRunning());
  }
  if (rSelectionPool* pool = commander_->GetManager().GetSelectionPool()) {
    if (rSelection* tools = pool->GetSelectionClass(rSimToolSelection::ClassID))
      Connect(tools->GetSelectionChangedEvent(), this, &TFormWEX::OnToolSelectionChanged, &motionLinks_);
    if (rSelection* bases = pool->GetSelectionClass(rSimBaseSelection::ClassID))
      Connect(bases->GetSelectionChangedEvent(), this, &TFormWEX::OnBaseSelectionChanged, &motionLinks_);
  }
}

void TFormWEX::UnRegisterOwnCommands() {
  motionLinks_.DisconnectAll();
  ReleaseTeachPoint();
  controllerLinks_.DisconnectAll();
  pointController_ = nullptr;
  if (grid_) grid_->OnStatementExecute = nullptr;
  // The manager is told only while it lives: when the main window is
  // already past its own teardown, the manager and its tables are gone.
  rCommander* commander = LiveMainWindow() ? ownCommander_.data() : nullptr;
  if (commander) {
    rCommandManager& manager = commander->GetManager();
    rCommand* own[] = {tcpTranslate_, tcpRotate_, connectComponents_};
    bool running = false;
    for (int i = 0; i < manager.GetStackDepth(); ++i)
      for (rCommand* c : own) running = running || (c && manager.GetStackCommand(i) == c);
    if (running) manager.Abort();
    for (const char* name : {kWexTcpTranslateName, kWexTcpRotateName, kWexConnectName})
      commander->UnRegisterCommand(name);
  }
  delete connectComponents_;
  delete tcpRotate_;
  delete tcpTranslate_;
  connectComponents_ = nullptr;
  tcpRotate_ = nullptr;
  tcpTranslate_ = nullptr;
  ownCommander_ = nullptr;
}

rJointJogCommand* TFormWEX::JogCommand() const {
  rCommander* commander = LiveMainWindow() ? ownCommander_.data() : nullptr;
  return commander ? dynamic_cast<rJointJogCommand*>(commander->GetCommand("wexJogJoint")) : nullptr;
}

// --- the teach point -------------------------------------------------------------

void TFormWEX::HandOutTeachPoint() {
  if (grid_) grid_->SetPoint(point_);
  if (tcpTranslate_) tcpTranslate_->SetChain(chain_);
  if (tcpRotate_) tcpRotate_->SetChain(chain_);
  if (rJointJogCommand* jog = JogCommand()) jog->SetChain(point_);
}

void TFormWEX::CreateTeachPoint() {
  rSimController* controller = executor_ ? executor_->GetController() : nullptr;
  if (!controller) return;
  if (controller != pointController_) {
    controllerLinks_.DisconnectAll();
    pointController_ = controller;
    Connect(controller->GetPointEvent(), this, &TFormWEX::OnControllerPointEvent, &controllerLinks_);
    if (auto* robot = dynamic_cast<rSimRobotController*>(controller))
      Connect(robot->GetDestroyEvent(), this, &TFormWEX::OnRobotControllerDying, &controllerLinks_);
  }
  ReleaseTeachPoint();
  point_ = controller->CreatePoint();
  if (!point_) return;
  chain_ = dynamic_cast<rKinChain*>(point_);
  paramPanel_->Associate(&point_->GetVariables(), boundResource_ ? boundResource_->GetName() : nullptr);
  if (chain_) {
    chain_->ReadFromController();
    chain_->Forward();
    chain_->ConstrainParams();
  }
  HandOutTeachPoint();
}

void TFormWEX::ReleaseTeachPoint() {
  if (!point_) return;
  // Everyone who shows or moves the point lets go of it first.
  paramPanel_->Associate(nullptr);
  rJointSet* gone = point_;
  point_ = nullptr;
  chain_ = nullptr;
  HandOutTeachPoint();
  delete gone;
}

void TFormWEX::DropTeachPoint() {
  ReleaseTeachPoint();
  controllerLinks_.DisconnectAll();
  pointController_ = nullptr;
  if (grid_) grid_->SetPoint(nullptr);
}

void TFormWEX::OnControllerPointEvent(rSimController* controller, bool valid) {
  if (controller != pointController_) return;
  if (!valid && point_) {
    ReleaseTeachPoint();
    RefreshItemStates();
  } else if (valid && !point_ && executor_ && executor_->GetController() == controller) {
    CreateTeachPoint();
    RefreshItemStates();
  }
}

void TFormWEX::OnRobotControllerDying(rSimRobotController* controller) {
  if (controller != pointController_) return;
  // The chain's nodes belong to the dying controller's kinematics: the point
  // goes while they are whole.
  ReleaseTeachPoint();
  controllerLinks_.DisconnectAll();
  pointController_ = nullptr;
}

void TFormWEX::OnMotionRunState(Kinetra*, bool running) {
  panelMotion_->setEnabled(!running);
  if (running || !chain_) return;
  chain_->ReadFromController();
  chain_->Forward();
  chain_->ConstrainParams();
}

// --- the property panel of the point ---------------------------------------------

void TFormWEX::ParamPanelPropertyShow(rVariable* variable, rPropAction& action) {
  const unsigned flags = variable ? variable->GetFlags() : 0u;
  if ((flags & kWexShownFlag) == 0 || (flags & kWexReconfigureFlag) == 0) action = paHide;
}

void TFormWEX::ParamPanelPropertyEdit(rVariable* variable) {
  if (!chain_ || !variable) return;
  bool selectionChanged = false;
  auto* robot = dynamic_cast<rSimRobotController*>(pointController_);
  auto* pointer = dynamic_cast<rPointerVariable*>(variable);
  rSelectionPool* pool = commander_ ? commander_->GetManager().GetSelectionPool() : nullptr;
  if (pointer && pointer->GetRawTarget() && robot && pool) {
    // The frame is looked up among the robot's own, so that only a frame
    // of the bound robot is ever made current.
    const void* target = pointer->GetRawTarget();
    if (variable->GetName() == "Base") {
      for (int i = 0; i < robot->GetBaseCount(); ++i)
        if (static_cast<const void*>(robot->GetBaseAt(i)) == target) {
          if (auto* s = dynamic_cast<rSimBaseSelection*>(pool->GetSelectionClass(rSimBaseSelection::ClassID))) {
            s->SetCurrentBase(robot->GetBaseAt(i));
            selectionChanged = true;
          }
          break;
        }
    } else if (variable->GetName() == "Tool") {
      for (int i = 0; i < robot->GetToolCount(); ++i)
        if (static_cast<const void*>(robot->GetToolAt(i)) == target) {
          if (auto* s = dynamic_cast<rSimToolSelection*>(pool->GetSelectionClass(rSimToolSelection::ClassID))) {
            s->SetCurrentTool(robot->GetToolAt(i));
            selectionChanged = true;
          }
          break;
        }
    }
  }
  if (variable->GetFlags() & kWexSolveFlag) {
    // Solved and written only when reachable; an unreachable target leaves
    // the robot where it is, and the status bar says why the typed value
    // was put back.
    const bool reached = chain_->Inverse();
    if (reached) chain_->WriteToController(true);
    if (chain_) chain_->ConstrainParams();
    if (!reached) {
      rSimResource* robot = pointController_ ? pointController_->GetResource() : nullptr;
      const char* name = robot && robot->GetName() ? robot->GetName() : "";
      ShowStatus(QString::fromUtf8(rxlt("%1 cannot reach that target: the robot stays where it was", name)));
    }
    if (TFormMain* main = LiveMainWindow()) main->RequestRender(false);
  } else if (selectionChanged) {
    if (TFormMain* main = LiveMainWindow()) main->RequestRender(false);
  }
}

void TFormWEX::OnTypedTargetRefused(const rString& text) {
  if (!text.IsEmpty()) {
    refusalShown_ = true;
    ShowStatus(QString::fromUtf8(text.c_str()));
    return;
  }
  // A typed target taken after a refused one: the prompt of the jog comes
  // back in place of the refusal.
  if (!refusalShown_) return;
  refusalShown_ = false;
  rCommand* jog = commander_ ? commander_->GetManager().GetConcreteCommand(false) : nullptr;
  if (jog && !jog->GetPrompt().IsEmpty()) ShowStatus(QString::fromUtf8(rxlt(jog->GetPrompt().c_str())));
}

void TFormWEX::ShowStatus(const QString& text) {
  if (TFormMain* main = LiveMainWindow())
    if (auto* status = main->findChild<QLabel*>("LabelStatus")) status->setText(" " + text);
}

// --- base and tool selections ----------------------------------------------------

void TFormWEX::OnToolSelectionChanged(rSelection* selection) {
  if (inToolSelection_) return;
  inToolSelection_ = true;
  auto* tools = dynamic_cast<rSimToolSelection*>(selection);
  auto* robot = dynamic_cast<rSimRobotController*>(pointController_);
  rSimBaseFrame* tool = tools ? tools->GetCurrentTool() : nullptr;
  if (chain_ && tool && robot) {
    // Only a tool of the bound robot: another robot's frame would leave the
    // chain computing through a flange it does not move.
    bool own = false;
    for (int i = 0; i < robot->GetToolCount() && !own; ++i) own = robot->GetToolAt(i) == tool;
    if (own) {
      chain_->SetTool(tool);
      commander_->GetManager().GetSelectionController()->SetCurrentFocusGroup("WexToolOrder");
      commander_->GetManager().Abort();
      if (TFormMain* main = LiveMainWindow()) main->RunDeferredCallback();
    }
  }
  inToolSelection_ = false;
}

void TFormWEX::OnBaseSelectionChanged(rSelection* selection) {
  if (inBaseSelection_) return;
  inBaseSelection_ = true;
  auto* bases = dynamic_cast<rSimBaseSelection*>(selection);
  auto* robot = dynamic_cast<rSimRobotController*>(pointController_);
  rSimBaseFrame* base = bases ? bases->GetCurrentBase() : nullptr;
  if (chain_ && base && robot) {
    bool own = false;
    for (int i = 0; i < robot->GetBaseCount() && !own; ++i) own = robot->GetBaseAt(i) == base;
    if (own) {
      chain_->SetBase(base);
      commander_->GetManager().GetSelectionController()->SetCurrentFocusGroup("WexBaseOrder");
      commander_->GetManager().Abort();
      if (TFormMain* main = LiveMainWindow()) main->RunDeferredCallback();
    }
  }
  inBaseSelection_ = false;
}

// --- motion statements -----------------------------------------------------------

rWexMotionStatement* TFormWEX::CurrentMotion() const {
  return grid_ ? dynamic_cast<rWexMotionStatement*>(grid_->GetStatement()) : nullptr;
}

void TFormWEX::WexStatementGridStatementExecute() {
  // A running program moves the robot itself.
  if (!point_ || running_) return;
  point_->InitCalcs();
  if (point_->MakeComplete()) point_->WriteToController(true);
  if (chain_) {
    chain_->Forward();
    chain_->ConstrainParams();
  }
  if (TFormMain* main = LiveMainWindow()) {
    main->RequestRender(false);
    // The callback hands the keyboard to the view; a statement clicked in
    // the grid keeps it in the grid, where Delete deletes the statement
    // (in the view it would delete the selected components).
    const bool gridKeys = grid_ && grid_->window()->focusWidget() == grid_;
    main->RunDeferredCallback();
    if (gridKeys) grid_->setFocus(Qt::OtherFocusReason);
  }
}

void TFormWEX::SpeedButtonReteachClick() {
  rWexMotionStatement* motion = CurrentMotion();
  rJointSet* target = motion ? motion->GetTarget() : nullptr;
  if (!target || !point_ || running_) return;
  // The point takes the statement first, so that the target keeps its
  // interpolator, speeds, base and tool and only its place changes.
  point_->Assign(target);
  point_->ReadFromController();
  point_->MakeComplete();
  if (chain_) chain_->ConstrainParams();
  if (!target->Assign(point_)) return;
  target->WriteToController(true);
  MarkModified();
  if (TFormMain* main = LiveMainWindow()) main->RequestRender(false);
}

void TFormWEX::ShowMotionParameters() {
  rWexMotionStatement* motion = CurrentMotion();
  if (!motion) return;
  labelPositionName_->setText(QString::fromUtf8(motion->GetMarker().GetName().c_str()));

  const QString none = QString::fromUtf8(kWexNoFrame);
  for (QComboBox* combo : {comboBase_, comboTool_}) {
    combo->clear();
    combo->addItem(none);
    combo->setEditText(none);
  }
  if (auto* robot = dynamic_cast<rSimRobotController*>(executor_ ? executor_->GetController() : nullptr)) {
    for (int i = 0; i < robot->GetBaseCount(); ++i) comboBase_->addItem(QString::fromUtf8(robot->GetBaseName(i).c_str()));
    for (int i = 0; i < robot->GetToolCount(); ++i) comboTool_->addItem(QString::fromUtf8(robot->GetToolName(i).c_str()));
  }

  rJointSet* target = motion->GetTarget();
  auto* chain = dynamic_cast<rKinChain*>(target);
  if (chain) {
    if (rSimBaseFrame* base = chain->GetBase()) comboBase_->setEditText(QString::fromUtf8(base->GetName().c_str()));
    if (rSimBaseFrame* tool = chain->GetTool()) comboTool_->setEditText(QString::fromUtf8(tool->GetName().c_str()));
  }
  if (target) {
    rMotionInterpolator::Creator* type = target->GetInterpolatorType();
    comboInterpolator_->setCurrentText(type && type->GetName() == "Linear" ? "LIN" : "PTP");
  }
  comboBase_->setEnabled(chain != nullptr);
  comboTool_->setEnabled(chain != nullptr);
  panelMotion_->show();
}

void TFormWEX::ComboBoxBaseChange() { FrameComboChange(true); }

void TFormWEX::ComboBoxToolChange() { FrameComboChange(false); }

void TFormWEX::FrameComboChange(bool base) {
  QComboBox* combo = base ? comboBase_ : comboTool_;
  rWexMotionStatement* motion = CurrentMotion();
  auto* chain = dynamic_cast<rKinChain*>(motion ? motion->GetTarget() : nullptr);
  auto* robot = dynamic_cast<rSimRobotController*>(executor_ ? executor_->GetController() : nullptr);
  if (!chain || !robot || running_) return;
  const QString text = combo->currentText();
  // A typed text that is no item changes nothing.
  if (combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) return;
  const QByteArray name = text.toUtf8();
  if (text == QString::fromUtf8(kWexNoFrame)) {
    if (base) chain->SetBase(nullptr);
    else chain->SetTool(nullptr);
  } else if (base) {
    const int index = robot->GetBaseIndexByName(name.constData());
    if (index < 0) return;
    if (chain->GetBase()) {
      // The statement moves its marker to the new base and solves the same
      // place there.
      motion->SetBaseName(name.constData());
    } else {
      chain->SetBase(robot->GetBaseAt(index));
    }
  } else {
    const int index = robot->GetToolIndexByName(name.constData());
    if (index < 0) return;
    chain->SetTool(robot->GetToolAt(index));
  }
  MarkModified();
}

void TFormWEX::ComboBoxInterpolatorChange() {
  rWexMotionStatement* motion = CurrentMotion();
  rJointSet* target = motion ? motion->GetTarget() : nullptr;
  if (!target || running_) return;
  rMotionInterpolator::Creator* type =
      rMotionInterpolator::FindInterpolator(comboInterpolator_->currentText() == "LIN" ? "Linear" : "Joint");
  if (!type || type == target->GetInterpolatorType()) return;
  // Setting the variable notifies its listeners: the target takes the
  // parameters of the new type.
  target->SetInterpolatorType(type);
  grid_->InitializeGrid();
  MarkModified();
}

void TFormWEX::SpeedButtonAdvancedClick() {
  rWexMotionStatement* motion = CurrentMotion();
  rJointSet* target = motion ? motion->GetTarget() : nullptr;
  if (!target) return;
  QDialog dialog(this);
  dialog.setObjectName("FormAdvancedSettings");
  dialog.setWindowTitle(QString::fromUtf8(rxlt("Position %1", motion->GetMarker().GetName().c_str())));
  auto* column = new QVBoxLayout(&dialog);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* panel = new rPropertyPanel(&dialog);
  panel->setObjectName("ParamPanelAdvanced");
  panel->SetUseApplyCancel(false);
  panel->SetCommandManager(commander_);
  panel->OnPropertyShow = [](QObject*, rVariable* variable, rPropAction& action) {
    if (!variable || (variable->GetFlags() & kWexShownFlag) == 0) action = paHide;
  };
  panel->OnPropertyEdit = [this](QObject*, rVariable* variable) { ParamPanelPropertyEdit(variable); };
  panel->Associate(&target->GetVariables(), boundResource_ ? boundResource_->GetName() : nullptr);
  column->addWidget(panel, 1);
  AddCloseBar(dialog, *column);
  dialog.resize(std::max(panel->GetNameWidth() + panel->GetValueWidth(), 200), panel->GetTotalHeight() + 30);
  if (ExecAdvancedDialog) ExecAdvancedDialog(&dialog);
  // The panel lets go of the target's space before anything else may.
  panel->Associate(nullptr);
}
