/*
 * Builds the teach window and keeps it bound to at most one WEX executor. The constructor hooks
 * the window up to the command manager, the selection pool, the run state and the billboards;
 * those sources, or the window coming to the front, lead to BindExecutor. BindExecutor drops
 * everything held for the old executor, takes over the new one's component, controller and
 * program, and hands on to SetCurrentRoutine, which shows one sequence in the grid and the list.
 * selectionLevel_ carries the result between them: 0 nothing bound, 1 the program as a whole, 2 a
 * single sequence. Showing and hiding run through FormShow and FormHide, with billboardsShown_
 * remembering which came last.
 */
#include "teach/unitwex.h"

#include <QAction>
#include <QDockWidget>
#include <QEvent>
#include <algorithm>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QResizeEvent>
#include <QTimer>
#include <QToolBar>
#include <utility>
#include <initializer_list>
#include <cmath>

#include "commands/rcommander.h"
#include "commands/rfiledialogsupport.h"
#include "commandwidgets/rcommandtoolbutton.h"
#include "editors/rpropertypanel.h"
#include "foundation/rassert.h"
#include "foundation/rdialog.h"
#include "local/rxlt.h"
#include "mainwindow/rappcontext.h"
#include "mainwindow/relidedlabel.h"
#include "mainwindow/timagelist.h"
#include "mainwindow/unitmain.h"
#include "scene/rlayer.h"
#include "simulation/control/rsimcontroller.h"
#include "simulation/interface/rplugplaycommand.h"
#include "startup/rparameterinfo.h"
#include "scene/rvariablespace.h"
#include "service/rcommandmanager.h"
#include "service/rselection.h"
#include "service/rselectioncontroller.h"
#include "simulation/commands/rtcprotatecommand.h"
#include "simulation/commands/rtcptranslatecommand.h"
#include "simcontext/rsimcontext.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/commands/rsimworldselection.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "simulation/wex/commands/rwexselection.h"
#include "simulation/wex/commands/rwexdragcommand.h"
#include "simulation/wex/execution/rwexexecutor.h"
#include "simulation/wex/language/rwexprogram.h"
#include "simulation/wex/language/rwexroutine.h"
#include "teach/rwexselectors.h"
#include "teach/rwexstatementgrid.h"
#include "teach/unitwex_p.h"
#include "toolwindows/rformregistry.h"

ZS_REGISTER_FORM("FormWEX", TFormWEX)

namespace {

// Walks the tree depth first: a node's own executors are appended before those of its children,
// which gives the tree order WorldExecutors promises. The node must not be null, as it is
// dereferenced at once; out is added to and not cleared.
void WexCollectExecutors(rSimNode* node, QList<rWexExecutor*>& out) {
  for (rFunctionality* f = node->Functionalities().head; f; f = rTDLinkList<rFunctionality>::Next(f))
    if (auto* e = dynamic_cast<rWexExecutor*>(f)) out << e;
  for (rSimNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) WexCollectExecutors(c, out);
}

}  // namespace


// --- construction -----------------------------------------------------------------

TFormWEX::TFormWEX(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName("FormWEX");
  setWindowTitle(rxlt("Teach"));
  resize(220, 628);

  // The value is overwritten only when the dialog is accepted, so a caller's proposed text
  // survives a cancel.
  AskText = [this](const QString& caption, const QString& prompt, QString& value) {
    bool ok = false;
    const QString got = QInputDialog::getText(this, caption, prompt, QLineEdit::Normal, value, &ok);
    if (ok) value = got;
    return ok;
  };
  AskFile = [this](bool save, const rString& filter, int entry, QString& file) {
    QFileDialog dialog(this);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    rFileDialogSupport::SetFilter(&dialog, filter, entry);
    if (save) dialog.setDefaultSuffix("wex");
    if (!file.isEmpty()) dialog.selectFile(file);
    return rFileDialogSupport::Run(&dialog, file);
  };

  // The frame comes before the checks below because the code after them already uses its widgets:
  // the tool buttons, the grid, the colour panels and the jog bar.
  BuildFrame();

  mainWindow_ = FindMainWindow(owner);
  // When either check fails the window keeps its frame but has no commander_, no billboards_ and
  // no application context. This is why BindExecutor, MarkModified and FormHide test these
  // pointers before using them.
  if (!rASSERT(mainWindow_)) return;
  commander_ = mainWindow_->GetCommandManager();
  if (!rASSERT(commander_)) return;
  for (rCommandToolButton* b : findChildren<rCommandToolButton*>()) b->SetCommandManager(commander_);
  RegisterOwnCommands();
  rSimContext* context = mainWindow_->GetSimContext();
  grid_->SetSimContext(context);
  // The billboards' pictures come from the skin; without them a billboard
  // is a plain square.
  const QImage normal = mainWindow_->LoadSkinBitmap("imgWexProgramBillboard.tga");
  const QImage active = mainWindow_->LoadSkinBitmap("imgWexProgramActiveBillboard.tga");
  billboards_ = std::make_unique<rWexBillboards>(&commander_->GetManager(), normal, active);
  // Passing true for create means that a click on the billboard of a robot without a program also
  // gives it a new, empty one.
  billboards_->SetBindHandler([this](rWexExecutor* executor) { BindExecutor(executor, true); });
  billboards_->SetRemovedHandler([this](rWexExecutor* gone) {
    // The bound executor's own death is handled by OnExecutorDestroyed;
    // another's dying still unbinds, as the table of programs changed.
    if (!boundResource_ || gone == executor_) return;
    // With interactive_ off, the SetCurrentRoutine inside the unbinding neither starts a command
    // nor asks for a render while an executor is going away. Afterwards the flag is worked out
    // again from running_, because a running simulation must keep it off.
    interactive_ = false;
    BindExecutor(nullptr, false);
    interactive_ = !running_;
  });

  rSelectionPool* pool = commander_->GetManager().GetSelectionPool();
  rASSERT(pool && pool->GetSelectionClass(rWexStatementSelection::ClassID));
  if (pool) {
    if (auto* world = dynamic_cast<rSimWorldSelection*>(pool->GetSelectionClass(rSimWorldSelection::ClassID)))
    {
      Connect(world->GetResourceRemovedEvent(), this, &TFormWEX::OnResourceRemoved, &worldLinks_);
      Connect(world->GetResourceAddedEvent(), this, &TFormWEX::OnResourceAdded, &worldLinks_);
    }
    if (rSelection* s = pool->GetSelectionClass(rWexProgramSelection::ClassID))
      Connect(s->GetSelectionChangedEvent(), this, &TFormWEX::OnProgramSelectionChanged, &worldLinks_);
    if (rSelection* s = pool->GetSelectionClass(rWexStatementSelection::ClassID))
      Connect(s->GetSelectionChangedEvent(), this, &TFormWEX::OnStatementSelectionChanged, &worldLinks_);
  }
  // All links to the world, the selections and the simulation are collected in worldLinks_, apart
  // from those of the bound executor in executorLinks_. BindExecutor can so cut the latter on each
  // rebinding and leave these in place.
  if (context) Connect(context->Simulation.GetRunStateEvent(), this, &TFormWEX::OnRunStateChanged, &worldLinks_);
  // A gripper docked or undocked by plug-and-play brings or takes the
  // routes that Grasp and Release need.
  if (auto* plugPlay = dynamic_cast<rPlugPlayCommand*>(commander_->GetManager().ResolveCommand("simPlugPlay"))) {
    Connect(plugPlay->GetDockedEvent(), this, &TFormWEX::OnPlugPlayDocking, &worldLinks_);
    Connect(plugPlay->GetUnDockedEvent(), this, &TFormWEX::OnPlugPlayDocking, &worldLinks_);
  }
  controllerWatch_.SetOwner(this, &TFormWEX::ControllerDied);
  // The event connected above reports changes, so the state at this moment has to be read once by
  // hand; a window opened during a run would otherwise start as editable.
  running_ = context && context->Simulation.IsRunning();
  interactive_ = !running_;

  // The jog strip takes the product's colour 3.
  if (rParameterInfo* parameters = mainWindow_->GetParameters()) {
    const QColor colour = parameters->GetColor(3);
    for (QWidget* w : {panelColor_, panelColorTopBorder_, static_cast<QWidget*>(jogBar_)}) {
      QPalette palette = w->palette();
      palette.setColor(QPalette::Window, colour);
      palette.setColor(QPalette::Button, colour);
      w->setPalette(palette);
      w->setAutoFillBackground(true);
    }
  }
  // Entering the window gives the selection focus to the robot's positions,
  // tools, bases, sequences and programs; programs first.
  appContext_ = new rAppContext(this);
  appContext_->setObjectName("rAppContext1");
  appContext_->SetRegName("Wex");
  for (const char* group : {"WexPositionOrder", "WexToolOrder", "WexBaseOrder", "WexRoutineSelection",
                            "WexProgramSelection", "DefaultOrder"})
    appContext_->AddSelGroup(group);
  // The index counts from 0 in the order of the list above, so 4 is "WexProgramSelection".
  appContext_->SetCurrentGroup(4);
  // The context can be activated while the window is a tab behind another; the billboards then
  // wait until FollowFront finds it in front.
  connect(appContext_, &rAppContext::OnActivated, this, [this](QObject*) {
    if (InFront()) FormShow();
  });
  connect(appContext_, &rAppContext::OnDeactivated, this, [this](QObject*) { FormHide(); });
  mainWindow_->RegisterAppContext(appContext_);
  RefreshItemStates();
}

// The order matters: the controller watch, the commands and the event links go first, so that
// releasing the billboards and emptying the grid cannot call back into a half-destroyed window.
TFormWEX::~TFormWEX() {
  controllerWatch_ = nullptr;
  UnRegisterOwnCommands();
  worldLinks_.DisconnectAll();
  executorLinks_.DisconnectAll();
  // The billboards let go of their handles while the manager lives.
  billboards_.reset();
  if (grid_) {
    grid_->SetPoint(nullptr);
    grid_->SetRoutine(nullptr);
  }
}

QAction* TFormWEX::Action(const char* name) const {
  auto it = actions_.find(rString(name));
  return it == actions_.end() ? nullptr : it->second;
}

// The list is collected anew on each call and is empty when the main window, its simulation
// context or the world is missing.
QList<rWexExecutor*> TFormWEX::WorldExecutors() const {
  QList<rWexExecutor*> out;
  TFormMain* main = LiveMainWindow();
  rSimContext* context = main ? main->GetSimContext() : nullptr;
  if (context && context->Simulation.GetWorld()) WexCollectExecutors(context->Simulation.GetWorld(), out);
  return out;
}

// The action's object name doubles as the name of the command to execute, so renaming an action
// also changes what it runs.
void TFormWEX::DefActionExecute(QAction* action) {
  if (action && commander_) commander_->GetManager().Execute(action->objectName().toUtf8().constData(), 0, nullptr);
}

// --- messages ------------------------------------------------------------------------

void TFormWEX::Warn(const char* text) {
  dIzuzDialog::GetGlobal()->Message(text, rxlt("Teach"), dIzuzDialog::Warning, dIzuzDialog::ButtonsOK);
}

void TFormWEX::Inform(const char* text) {
  dIzuzDialog::GetGlobal()->Message(text, rxlt("Teach"), dIzuzDialog::Information, dIzuzDialog::ButtonsOK);
}

bool TFormWEX::Confirm(const char* text) {
  return dIzuzDialog::GetGlobal()->Message(text, rxlt("Confirm"), dIzuzDialog::Confirmation,
                                           dIzuzDialog::ButtonsYesNo) == dIzuzDialog::AnswerYes;
}

void TFormWEX::MarkModified() {
  if (commander_) commander_->GetManager().SetWorldModified();
}

// --- binding -------------------------------------------------------------------------

void TFormWEX::ShowPaths(bool on) {
  if (!program_) return;
  if (rWexRoutine* main = program_->GetMainRoutine()) main->SetPathVisibility(on);
  for (int i = 0; i < program_->GetRoutineCount(); ++i) program_->GetRoutine(i)->SetPathVisibility(on);
}

// Works in two halves: first all that belongs to the old executor is released, then the new one is
// taken up. A null executor runs the same path and leaves the window unbound at level 0.
void TFormWEX::BindExecutor(rWexExecutor* executor, bool create) {
  // This is the toggle. With A bound at level 1, picking A again turns the request into null and
  // unbinds; with A bound at level 2, the same pick rebinds A and returns to its whole program.
  if (selectionLevel_ == 1 && executor == executor_) executor = nullptr;
  // Has to run while program_ still points to the old program, since ShowPaths works on that
  // member.
  if (boundResource_) ShowPaths(false);
  DropTeachPoint();
  controllerWatch_ = nullptr;
  grid_->SetRoutine(nullptr);
  boundResource_ = nullptr;
  executorLinks_.DisconnectAll();
  program_ = nullptr;
  routine_ = nullptr;
  statement_ = nullptr;
  static_cast<QLabel*>(resourceLabel_)->setText(QString());

  // Uses the old executor_ to put out its billboard, so it must stand before the assignment below.
  if (billboards_) billboards_->SetActive(executor_, false);
  executor_ = executor;
  if (billboards_ && executor_) billboards_->SetActive(executor_, true);
  if (executor_) {
    boundResource_ = executor_->GetResource();
    if (boundResource_) static_cast<QLabel*>(resourceLabel_)->setText(rShownText(QString::fromUtf8(boundResource_->GetName())));
    program_ = executor_->GetProgram();
    controllerWatch_ = executor_->GetController();
    Connect(executor_->GetRoutineEvent(), this, &TFormWEX::OnExecutorRoutine, &executorLinks_);
    Connect(executor_->GetStatementEvent(), this, &TFormWEX::OnExecutorStatementIndex, &executorLinks_);
    Connect(executor_->GetDestroyEvent(), this, &TFormWEX::OnExecutorDestroyed, &executorLinks_);
    // For a component named "R1" the new program is called "R1_Program"; without a component the
    // name is just "_Program". The world is marked modified because it now holds something that
    // needs saving.
    if (!program_ && create) {
      const rString component = boundResource_ ? rString(boundResource_->GetName()) : rString();
      program_ = executor_->NewProgram((component + "_Program").c_str());
      MarkModified();
    }
    if (executor_->GetController()) CreateTeachPoint();
  }
  RefreshRoutineList();
  // With several sequences none is chosen and all paths are shown, as the program is selected as a
  // whole. A program without subroutines goes straight to its main routine.
  if (program_ && program_->GetRoutineCount() > 0) {
    SetCurrentRoutine(nullptr);
    ShowPaths(true);
  } else {
    SetCurrentRoutine(program_ ? program_->GetMainRoutine() : nullptr);
  }
  if (program_) {
    // SetCurrentRoutine has just set the level to 2, even for a null routine, so the final level
    // must be written after it.
    selectionLevel_ = 1;
    // The flag marks the selection change below as made by this method. Should it lead back here
    // with the same executor, the level is already 1 and the toggle at the top would undo the
    // binding just made.
    if (!inProgramSelection_ && commander_) {
      inProgramSelection_ = true;
      rCommandManager& m = commander_->GetManager();
      if (rSelectionController* focus = m.GetSelectionController()) focus->SetCurrentFocusGroup("WexProgramSelection");
      if (auto* s = dynamic_cast<rWexProgramSelection*>(
              m.GetSelectionPool()->GetSelectionClass(rWexProgramSelection::ClassID)))
        s->SetCurrentProgram(program_);
      inProgramSelection_ = false;
    }
  } else {
    selectionLevel_ = 0;
  }
  // The program drags move the bound program's positions.
  if (commander_) {
    rCommandManager& m = commander_->GetManager();
    // After an unbinding program_ is null here, so the drag commands do not keep a pointer to the
    // former program.
    for (const char* name : {"SimTranslateProgram", "SimRotateProgram"})
      if (auto* drag = dynamic_cast<rWexProgramDragCommand*>(m.ResolveCommand(name))) drag->SetProgram(program_);
    // A TCP jog that was running goes on with the new robot's chain, or
    // ends when no robot is bound.
    for (rCommand* jog : {static_cast<rCommand*>(tcpTranslate_), static_cast<rCommand*>(tcpRotate_)})
      if (jog && jog->IsActive()) {
        // Executing the active jog once more makes it start over with the teach point created
        // above for the new controller.
        if (boundResource_) m.Execute(jog, 0, nullptr);
        else m.Abort();
      }
  }
  RefreshItemStates();
}

// A null routine is allowed and leaves the grid empty. The old routine's path is hidden only when
// the routine really changes. The call ends at level 2, so a caller that wants the program level
// sets it afterwards.
void TFormWEX::SetCurrentRoutine(rWexRoutine* routine) {
  selectionLevel_ = 2;
  if (routine_ && routine_ != routine) routine_->SetPathVisibility(false);
  routine_ = routine;
  if (routine_) routine_->SetPathVisibility(true);
  grid_->SetRoutine(routine_);
  if (routine_) {
    // Only the main routine is "Main"; a subroutine is its name, even none.
    const QString caption = routine_ == (program_ ? program_->GetMainRoutine() : nullptr)
                                ? QStringLiteral("Main")
                                : QString::fromUtf8(rString(routine_->name).c_str());
    // The old value is kept and put back, not simply cleared, because the caller may itself be in
    // the middle of refreshing the list. While the flag is set, the setCurrentItem below can be
    // told apart from a pick by the user.
    const bool held = refreshingList_;
    refreshingList_ = true;
    for (int i = 0; i < sequences_->count(); ++i) {
      QListWidgetItem* item = sequences_->item(i);
      const bool current = item->text() == caption;
      SetSequenceImage(item, current ? 6 : 0);
      if (current) sequences_->setCurrentItem(item);
    }
    refreshingList_ = held;
  }
  RunSelectionBaseCommand();
  // The former statement belonged to the previous sequence. It is cleared before
  // RefreshItemStates, so that the actions are not judged by a stale pointer.
  statement_ = nullptr;
  if (TFormMain* main = interactive_ ? LiveMainWindow() : nullptr) main->RequestRender(false);
  RefreshItemStates();
}

void TFormWEX::RunSelectionBaseCommand() {
  if (!interactive_ || !commander_) return;
  rCommandManager& m = commander_->GetManager();
  rSelectionPool* pool = m.GetSelectionPool();
  rCommand* working = m.GetConcreteCommand(false);
  if (!pool || !working || !pool->GetCurrent()) return;
  // The group the working command runs for (the first class that offers
  // it names it), run again for the class current now: a Translate of
  // components goes on as a Translate of what the sequence shows.
  for (int i = 0; i < pool->Count(); ++i)
    if (rSelection::CmdEntry* entry = pool->Get(i)->FindEntry(working)) {
      rCommand* command = pool->GetCurrent()->GetCommand(entry->name.c_str());
      // The comparison keeps a command that already fits the current class from being started
      // over. The search ends with the first class that knows the working command, even if the
      // current class has no counterpart.
      if (command && command != working) m.Execute(command, 0, nullptr);
      return;
    }
}

// --- showing -------------------------------------------------------------------------

void TFormWEX::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A tab among others is shown before the dock layout has put the one in
  // front and moved the others out of sight: it is looked at once that is
  // over. A window of its own is in front at once.
  if (!IsTabbed()) FollowFront();
  // For a window that is not tabbed this is a second call, which does nothing if the state is
  // unchanged, as FollowFront acts only on a difference from billboardsShown_.
  QTimer::singleShot(0, this, [this] { FollowFront(); });
}

void TFormWEX::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  FormHide();
}

bool TFormWEX::event(QEvent* event) {
  if (event->type() == QEvent::ParentChange) {
    // The link to the former dock window is cut first, so the window follows one dock at a time,
    // and none after it is moved to a parent that is no dock.
    disconnect(dockWatch_);
    if (auto* dock = qobject_cast<QDockWidget*>(parentWidget()))
      dockWatch_ = connect(dock, &QDockWidget::visibilityChanged, this, [this] {
        // Tab switches show, hide and move the dock windows on the way.
        QTimer::singleShot(0, this, [this] { FollowFront(); });
      });
  }
  return QWidget::event(event);
}

// isVisible alone is not enough, as a tab in the background can still count as visible; its
// visible region is empty, however.
bool TFormWEX::InFront() const { return isVisible() && !visibleRegion().isEmpty(); }

bool TFormWEX::IsTabbed() const {
  auto* dock = qobject_cast<QDockWidget*>(parentWidget());
  auto* main = dock ? qobject_cast<QMainWindow*>(dock->parentWidget()) : nullptr;
  return main && !main->tabifiedDockWidgets(dock).isEmpty();
}

// Several signals may report the same tab switch. Comparing with billboardsShown_ lets only real
// changes through, so FormShow and FormHide are not repeated for each of them.
void TFormWEX::FollowFront() {
  const bool front = InFront();
  if (front && !billboardsShown_) FormShow();
  else if (!front && billboardsShown_) FormHide();
}

void TFormWEX::FormShow() {
  if (!billboardsShown_) {
    if (billboards_ && !billboards_->IsShown()) BuildBillboards();
    const QList<rWexExecutor*> executors = WorldExecutors();
    // Only a single executor is bound unasked, and gets a program if it has none. With two or more
    // the choice is left to the user, and an existing binding is kept.
    if (executors.size() == 1 && !program_) BindExecutor(executors.front(), true);
  }
  if (selectionLevel_ == 1) ShowPaths(true);
  else if (selectionLevel_ == 2 && routine_) routine_->SetPathVisibility(true);
  if (TFormMain* main = LiveMainWindow()) main->RequestRender(false);
  billboardsShown_ = true;
  FormResize();
}

void TFormWEX::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The jog bar takes its new width when the layout has run.
  QTimer::singleShot(0, this, [this] { FormResize(); });
}

void TFormWEX::FormResize() {
  auto* jogJoints = jogBar_->findChild<rCommandToolButton*>("rCommandToolButtonJogJoints");
  if (!jogJoints) return;
  // The width of one space in the button's caption, measured as the button
  // grows by it.
  const QString xs(34, QLatin1Char('X'));
  jogJoints->setText(xs);
  const int w1 = jogJoints->sizeHint().width();
  jogJoints->setText(xs + QLatin1Char(' '));
  const int w2 = jogJoints->sizeHint().width();
  const QString caption = QString::fromUtf8(rxlt("Jog Joints"));
  jogJoints->setText(caption);
  const int w = jogJoints->sizeHint().width();
  // Falls back to 1 when the style shows no growth for a space, which keeps the division below
  // from dividing by zero.
  const int space = w2 - w1 > 0 ? w2 - w1 : 1;
  // Example: in a bar 300 wide, with a caption width of 70 and a space of 4, this gives (300 -
  // 210) / 12 = 7 spaces, 3 before and 4 after. Each button is then 98 wide, and the indent below
  // becomes (300 - 294) / 2 = 3. In a bar too narrow for the three buttons the result is not
  // positive and the caption stays bare.
  const int fillers = (jogBar_->width() - 3 * w) / (3 * space);
  if (fillers > 0) {
    const int before = fillers / 2;
    jogJoints->setText(QString(before, QLatin1Char(' ')) + caption + QString(fillers - before, QLatin1Char(' ')));
  }
  // The three buttons sit in the middle of the bar.
  const int indent = std::max(0, (jogBar_->width() - 3 * jogJoints->sizeHint().width()) / 2);
  jogBar_->setContentsMargins(indent, 0, 0, 0);
}

// May be called when the window is already hidden, as both the hide event and the deactivated
// context lead here. It does not clear the bound executor or program itself, so a later FormShow
// can show the paths again.
void TFormWEX::FormHide() {
  TFormMain* main = LiveMainWindow();
  // Once the main window is going down, the pool and the billboards are left alone and only the
  // flag is brought up to date.
  if (!main) {
    billboardsShown_ = false;
    return;
  }
  main->RequestRender(false);
  // Picks of statements and programs mean nothing without the window: the
  // pool goes back to components.
  if (rSelectionPool* pool = commander_ ? commander_->GetManager().GetSelectionPool() : nullptr) {
    rSelection* current = pool->GetCurrent();
    const rString kind = current ? rString(current->GetClass()) : rString();
    // Other selection classes, such as components, stay current, and the command manager is reset
    // only when the pool held one of these two kinds.
    if (kind == rWexStatementSelection::ClassID || kind == rWexProgramSelection::ClassID) {
      if (rSelection* resources = pool->GetSelectionClass(rSimResourceSelection::ClassID)) pool->SetCurrent(resources);
      commander_->GetManager().Reset();
    }
  }
  if (billboards_ && billboards_->IsShown()) {
    billboards_->Hide();
    billboards_->GetLayer()->SetVisibility(false);
  }
  billboardsShown_ = false;
}
