// The controller window's program panel, poll and motions.
#include "nex/unitnex.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "commands/rcommander.h"
#include "foundation/rassert.h"
#include "foundation/rdialog.h"
#include "foundation/renvironment.h"
#include "foundation/ruri.h"
#include "local/rxlt.h"
#include "mainwindow/rappcontext.h"
#include "mainwindow/unitmain.h"
#include "nex/unitnex_p.h"
#include "scene/rlayer.h"
#include "scene/rmessage.h"
#include "scene/rprogresscontext.h"
#include "scene/rtransforms.h"
#include "service/rcommandmanager.h"
#include "service/rselectioncontroller.h"
#include "simcontext/rsimcontext.h"
#include "simulation/commands/rsimworldselection.h"
#include "simulation/control/rsimbaseframe.h"
#include "simulation/control/rsimjointinfo.h"
#include "simulation/control/rsimrobotcontroller.h"
#include "simulation/kinetra.h"
#include "simulation/mechanism/rkinchain.h"
#include "simulation/mechanism/rkinematics.h"
#include "simulation/mechanism/rkinnode.h"
#include "simulation/nex/rnex1connection.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"


using namespace nexwindow;

// --- the program panel ------------------------------------------------------------------

void TFormNex::ShowModes(bool) {
  if (!link_) return;
  // Setting a slider or combo box from code emits the same change signals as the user's hand does;
  // updating_ is up for as long as the values come from the controller.
  updating_ = true;
  rString answer;
  int percent = 0;
  // When the read fails or the answer holds no override, both the bar and its label keep what they
  // showed.
  if (link_->ReadVariable("", "$OV_PRO", answer) == 0 && rNexOverrideOf(answer, percent)) {
    // The bar keeps the number within its range; the label shows where the
    // bar stands.
    speed_->setValue(percent);
    speedLabel_->setText(rxlt("Speed %1", Format("%d%%", speed_->value()).c_str()));
  }
  if (link_->ReadVariable("", "$MODE_OP", answer) == 0) mode_->setCurrentIndex(rNexModeIndexOf(answer));
  // A link dropped meanwhile answers the mode with its no-connection text.
  if (link_->IsConnected()) proMode_->setCurrentIndex(rNexProgramModeIndexOf(link_->GetProgramMode()));
  updating_ = false;
}

void TFormNex::ButtonResetCycleTimeClick() {
  if (link_) link_->ResetCycleTime();
  motionTime_->setText("0.0");
}

void TFormNex::ClearUnconnected() {
  // The boxes go off through their click handlers, which also drop the base and tool frames and
  // abort a drag on them.
  SetShowBoxes(false);
  ClearPositions();
  const bool held = fillingLists_;
  fillingLists_ = true;
  programs_->clear();
  fillingLists_ = held;
  procName_->clear();
  motionTime_->clear();
  // With the shown name empty, the first poll after a new connection sees a change of program even
  // if the same one is still selected, and so loads its frames and positions again.
  shownProgram_ = rString();
  procTimer_->stop();
  ApplyTagRule();
  Redraw();
}

void TFormNex::ProcTimerTimer() {
  // The binding is checked before link_ is used, as the component may have died since the last
  // tick. Each later check of the connection follows calls to the controller, any of which may
  // have dropped the link.
  if (DropDeadBinding()) return;
  if (!link_ || !link_->IsConnected()) return ClearUnconnected();
  // A call that the controller does not answer in its time drops the link:
  // the tick then ends there, and the panel says so.
  const int state = link_->PollProgramState();
  if (!link_->IsConnected()) return ClearUnconnected();
  const double seconds = link_->GetCycleTime();
  // A time that is not finite shows as an empty label; 12.34 shows as "12.3".
  motionTime_->setText(std::isfinite(seconds) ? QString::asprintf("%.1f", seconds) : QString());
  const rString name = link_->GetProgramName();
  // While choosing_ is up the mode controls are left alone, so the poll does not change them under
  // the user.
  if (link_->IsConnected() && !choosing_) ShowModes(false);
  if (!link_->IsConnected()) return ClearUnconnected();
  bool redraw = false;
  // An empty name does not count as a change, so frames and positions stay. It is still stored as
  // the shown name below, so when the name goes from "MAIN" to empty and back to "MAIN",
  // everything is loaded again.
  if (name != shownProgram_ && !name.IsEmpty()) {
    // The controller changed program: frames and positions follow it.
    for (QCheckBox* box : {showBasesBox_, showToolsBox_})
      if (box->isChecked()) {
        // Off and on again, each with its handler, drops the old frames and reads them anew; a box
        // that was off stays off.
        box->setChecked(false);
        box == showBasesBox_ ? CheckBoxShowBasesClick() : CheckBoxShowToolsClick();
        box->setChecked(true);
        box == showBasesBox_ ? CheckBoxShowBasesClick() : CheckBoxShowToolsClick();
      }
    // Cleared before the search, so if no listed program has the new name, the panel stays without
    // positions instead of showing those of the old program.
    ClearPositions();
    programName_ = name;
    // The listed program of that name (its caption, lower-cased) is
    // selected, which loads its positions; the list itself stays as read.
    const QString caption = NexText(name.Lower());
    for (int i = 0; i < programs_->count(); ++i)
      if (programs_->item(i)->text() == caption) {
        programs_->setCurrentItem(programs_->item(i));
        break;
      }
    redraw = true;
  }
  shownProgram_ = name;
  procName_->setText(NexText(name));
  // The state is stored before the simulation follows it: the start check
  // (OnSimulationRunning) then judges the state that started it.
  const int previous = programState_;
  programState_ = state;
  // The simulation follows changes of state, not the state itself, so a state that persists does
  // not switch it again on each tick.
  if (state != previous) FollowProgramState(state);
  TFormMain* main = LiveMainWindow();
  rSimContext* context = main ? main->GetSimContext() : nullptr;
  // The exception to following changes only: while the program stands stopped, a simulation found
  // running is stopped at every poll, even if the state is the same as before.
  if (state == rNex1Connection::ProgramStop && context && context->Simulation.IsRunning()) {
    link_->SetForwarding(false);
    context->SetRunning(false);
    link_->SetForwarding(true);
  }
  if (redraw) Redraw();
}

void TFormNex::FollowProgramState(int state) {
  TFormMain* main = LiveMainWindow();
  rSimContext* context = main ? main->GetSimContext() : nullptr;
  // The caller has already stored the new state, so a change that arrives without a simulation
  // context is not made up for at a later tick.
  if (!context || !link_) return;
  // Forwarding is off while the window itself switches the simulation, because the change came
  // from the controller in the first place.
  link_->SetForwarding(false);
  switch (state) {
    case rNex1Connection::ProgramReset: context->ResetSimulation(); break;
    case rNex1Connection::ProgramStop:
    case rNex1Connection::ProgramEnd: context->SetRunning(false); break;
    case rNex1Connection::ProgramActive: context->SetRunning(true); break;
    case rNex1Connection::ProgramFree:
      // Beyond stopping the simulation, this state takes away the frames and positions and unticks
      // both show boxes. States not named in the switch leave the simulation as it is.
      SetShowBoxes(false);
      ClearPositions();
      context->SetRunning(false);
      Redraw();
      break;
    default: break;
  }
  if (link_) link_->SetForwarding(true);
}

void TFormNex::RefreshListViewPrograms() {
  const bool held = fillingLists_;
  fillingLists_ = true;
  programs_->clear();
  fillingLists_ = held;
  // The list has been emptied by now, so without a ready link it stays empty instead of showing
  // programs of an earlier connection.
  if (!link_ || link_->GetClientStatus() != 0) return;
  const rString folder = programRoot_ + programPath_;
  programName_ = link_->GetProgramName().Lower();
  const std::vector<rNexProgramFile> files = rNexListPrograms(folder, programName_);
  QListWidgetItem* current = nullptr;
  fillingLists_ = true;
  // The first file of the current program's name is selected; any other of
  // that name is marked as the current one.
  for (const rNexProgramFile& f : files) {
    auto* item = new QListWidgetItem(NexText(f.caption), programs_);
    NexSetProgramImage(item, f.current && current ? 0 : 1);
    if (f.current && !current) current = item;
  }
  // The flag goes back before the row is selected, so that the selection counts as a real one and
  // not as part of the filling.
  fillingLists_ = held;
  // Selecting the current program loads its positions.
  if (current) programs_->setCurrentItem(current);
}

void TFormNex::ListViewPositionsContextPopup() {
  if (!haveRemembered_) {
    moveLin_->setEnabled(false);
    movePtp_->setEnabled(false);
    moveLin_->setText(rxlt("Move Lin To <>"));
    movePtp_->setText(rxlt("Move PTP To <>"));
    return;
  }
  moveLin_->setEnabled(true);
  movePtp_->setEnabled(true);
  moveLin_->setText(rxlt("Move Lin To <%1>", rememberedRow_.c_str()));
  movePtp_->setText(rxlt("Move PTP To <%1>", rememberedRow_.c_str()));
  // The call is needed for more than its result: it fills configurations_, from which Move picks
  // the row for a PTP motion. A linear motion does not use the rows and stays enabled.
  if (!FindPosition(rememberedRow_) || !AnalyseConfigurations()) movePtp_->setEnabled(false);
}

bool TFormNex::AnalyseConfigurations() {
  // All rows are reset first, so a false return leaves none marked from an earlier position. t
  // must start at 0 because its bits are added one by one below.
  for (rNexConfigurationRow& row : configurations_) {
    row.reachable = false;
    row.t = 0;
  }
  rNexPosition* position = FindPosition(rememberedRow_);
  rSimRobotController* controller = link_ ? link_->GetController() : nullptr;
  if (!bound_ || !position || !controller) return false;
  double tool[6], base[6];
  if (link_->GetCurrentTool(tool) != 0 || link_->GetCurrentBase(base) != 0) return false;
  rMatrix toolMatrix, baseMatrix;
  if (!rNexFrameValueToMatrix(tool, toolMatrix) || !rNexFrameValueToMatrix(base, baseMatrix)) return false;
  // A point of the robot's own, solved for the position in the
  // controller's current base and tool, made as frames on the robot's
  // world base and flange. They stay out of the robot's frame lists, so
  // the robot and its layout are never touched.
  rSimNode* worldBase = controller->GetWorldBaseNode();
  rSimNode* flange = controller->GetFlangeNode();
  if (!worldBase || !flange) return false;
  // Declared before the point, so they are destroyed after it; the chain is given their addresses
  // and must not outlive them.
  rSimBaseFrame currentBase, currentTool;
  currentBase.SetName("_%_CurrentNexBase__%");
  currentBase.Node().Set(worldBase);
  currentBase.SetPosition(baseMatrix);
  currentTool.SetName("_%_CurrentNexTool__%");
  currentTool.Node().Set(flange);
  currentTool.SetPosition(toolMatrix);
  std::unique_ptr<rJointSet> point(controller->CreatePoint());
  auto* chain = dynamic_cast<rKinChain*>(point.get());
  if (!chain) return false;
  // The chain first takes over the controller's values, then gets the temporary base and tool, and
  // only then the target, which is solved with these two.
  chain->ReadFromController();
  chain->SetBase(&currentBase);
  chain->SetTool(&currentTool);
  chain->SetTarget(position->frame.GetMatrix());
  chain->NearestConfig();
  rKinNode* master = chain->GetMaster();
  rKinObject* kin = master ? master->GetKinObject() : nullptr;
  auto* config = kin && kin->GetVarSpace()
                     ? dynamic_cast<rTStepVariable<rString>*>(kin->GetVarSpace()->Find("Configuration"))
                     : nullptr;
  if (!config) return false;
  // First pass: a row qualifies if the kinematics offers its bits as a configuration. The second
  // pass strikes out those that have no solution for the target or break a joint limit.
  for (rNexConfigurationRow& row : configurations_)
    for (int i = 0; i < config->GetStepCount(); ++i)
      if (config->GetStep(i) == rString(row.bits)) row.reachable = true;
  const rString kept = config->GetValue();
  for (rNexConfigurationRow& row : configurations_) {
    if (!row.reachable) continue;
    config->SetValue(rString(row.bits));
    if (!chain->Inverse()) {
      row.reachable = false;
      continue;
    }
    for (int j = 0; j < 6 && j < kin->GetJointCount() && j < master->GetDestCount(); ++j) {
      const double value = master->GetDest(j) ? *master->GetDest(j) : 0.0;
      rSimJointInfo* joint = controller->GetJoint(j);
      // A joint without information is not checked against limits. A row dropped here may hold an
      // incomplete t, which does not matter since it is no longer marked reachable.
      if (joint && !joint->CheckLimits(value)) {
        row.reachable = false;
        break;
      }
      // Bit j is set when joint j, counted from 0, is negative. With joints 0 and 2 negative, t is
      // 1 + 4 = 5; a value of exactly zero sets no bit.
      if (value < 0.0) row.t |= 1 << j;
    }
  }
  config->SetValue(kept);
  // True means the analysis ran, not that a row is reachable; Move handles the case of no
  // reachable row itself.
  return true;
}

// kind 0 moves home, 1 moves PTP to the remembered position, and anything else moves there
// linearly. A missing link, position or record returns -1 without a message; only a refused motion
// is reported.
int TFormNex::Move(int kind) {
  if (!link_ || !bound_ || !link_->IsConnected()) return -1;
  NexTimerPause pause(procTimer_);
  int result = 0;
  if (kind == 0) {
    result = link_->MoveHome();
  } else {
    rNexPosition* p = haveRemembered_ ? FindPosition(rememberedRow_) : nullptr;
    if (!p) return -1;
    NexPosition record;
    const rString variable = (rString("X") + p->frame.GetName()).Upper();
    if (link_->ReadPositionRecord(p->module.c_str(), variable.c_str(), &record) != 0 ||
        record.type != nex::kPositionE6)
      return -1;
    for (NexAxis& a : record.axes) a.state = 1;
    record.s.state = 1;
    record.t.state = 1;
    rNexMatrixToPosition(p->frame.GetMatrix(), record);
    if (kind == 1) {
      // The choice rests on the rows left by the last AnalyseConfigurations, which the context
      // menu runs, and on the s value just read from the controller. If no row fits, s and t keep
      // the values read and only their state becomes 2.
      const int row = rNexNearestReachableRow(configurations_, record.s.value);
      if (row >= 0) {
        record.s = {configurations_[std::size_t(row)].s, 1};
        record.t = {configurations_[std::size_t(row)].t, 1};
      } else {
        record.s.state = 2;
        record.t.state = 2;
      }
      result = link_->MovePtp(&record);
    } else {
      result = link_->MoveLin(&record);
    }
  }
  if (result != 0) {
    dIzuzDialog::GetGlobal()->Message(link_->GetLastMessage().c_str(), rxlt("NEX Controller"),
                                      dIzuzDialog::Information, dIzuzDialog::ButtonsOK);
  } else {
    link_->Procedure16();
    link_->Procedure17();
    link_->Procedure14();
  }
  return result;
}

void TFormNex::miMoveHomeClick() { Move(0); }
void TFormNex::miMovePTPToPositionClick() { Move(1); }
void TFormNex::miMoveLinToPositionClick() { Move(2); }
