/*
 * Runs a tool window that binds one simulation component at a time to a NEX controller link and
 * shows that controller's program, modes, speed and frames. Bind is the hub: billboard picks,
 * arriving and leaving components and the destructor go through it, and it replaces link_, lists_
 * and bound_ together before refreshing the lists and the enabled controls. DropDeadBinding must
 * run before the link is used, because the component can die without notice. visible_ records
 * whether the content is in front; FormShow and FormHide switch on it, and together with link_ it
 * decides whether procTimer_ polls. Commands and selections are registered once in the constructor
 * and removed in the destructor after the binding is released.
 */
#include "nex/unitnex.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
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
#include <string>
#include <utility>

#include "commands/rcommander.h"
#include "foundation/rassert.h"
#include "foundation/rdialog.h"
#include "foundation/renvironment.h"
#include "foundation/ruri.h"
#include "local/rxlt.h"
#include "mainwindow/rappcontext.h"
#include "mainwindow/unitmain.h"
#include "nex/rnexconfirmedhosts.h"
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
#include "simulation/functionality/rfunctionality.h"
#include "simulation/kinetra.h"
#include "simulation/mechanism/rkinchain.h"
#include "simulation/mechanism/rkinematics.h"
#include "simulation/mechanism/rkinnode.h"
#include "simulation/nex/rnex1connection.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "startup/rparameterinfo.h"
#include "toolwindows/rformregistry.h"

ZS_REGISTER_FORM("FormNex", TFormNex)

namespace {

// Name of the dynamic property that marks controls needing a live link. ApplyTagRule acts on the
// value 1 only; a control without the property reads as 0 and keeps its own enabled state.
const char* const kTagProperty = "zsTag";

// Column 0 takes the spare width and the others keep the width the caller sets. Stretching of the
// last section is turned off because it would otherwise override the width of the status or base
// column.
QTreeWidget* NexFrameList(QWidget* parent, const char* name, const QStringList& columns) {
  auto* list = new QTreeWidget(parent);
  list->setObjectName(name);
  list->setRootIsDecorated(false);
  list->setHeaderLabels(columns);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setProperty(kTagProperty, 1);
  list->header()->setStretchLastSection(false);
  list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  return list;
}

}  // namespace

using namespace nexwindow;

// --- construction -----------------------------------------------------------------

TFormNex::TFormNex(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName("FormNex");
  setWindowTitle(rxlt("NEX"));
  resize(240, 640);
  configurations_ = rNexConfigurationTable();
  // Comes before anything that can fail: the destructor and the list refreshes use the timers and
  // widgets without testing them, so they must exist even when no main window is found.
  BuildFrame();

  mainWindow_ = FindMainWindow(owner);
  if (!rASSERT(mainWindow_)) return;
  try {
    commander_ = mainWindow_->GetCommandManager();
    // Jumps to the handler below, which reports the failure but leaves the window standing. Later
    // methods therefore still test commander_ and billboards_ before using them.
    if (!commander_) throw 0;
    mainWindow_->ShowSplashProgress(rxlt("Initializing FormNex..."));
    // The billboards' pictures come from the skin; without them a billboard
    // is a plain 64 x 64 square.
    const QImage normal = mainWindow_->LoadSkinBitmap("imgNexBillboard.tga");
    const QImage active = mainWindow_->LoadSkinBitmap("imgNexActiveBillboard.tga");
    const QImage inactive = mainWindow_->LoadSkinBitmap("imgNexInActiveBillboard.tga");
    billboards_ = std::make_unique<rNexBillboards>(&commander_->GetManager(), normal, active, inactive);
    // A component handed over here is bound without asking about its host. Handing over the one
    // already bound releases it, so the same handler serves as an on and off switch.
    billboards_->SetBindHandler([this](rSimResource* component) { SetConnectionResource(component); });
    // The product's colour.
    if (rParameterInfo* parameters = mainWindow_->GetParameters()) {
      QPalette p = palette();
      p.setColor(QPalette::Window, parameters->GetColor(1));
      setPalette(p);
      setAutoFillBackground(true);
    }

    rCommandManager& manager = commander_->GetManager();
    if (rSelectionPool* pool = manager.GetSelectionPool())
      if (auto* world = dynamic_cast<rSimWorldSelection*>(pool->GetSelectionClass(rSimWorldSelection::ClassID))) {
        Connect(world->GetResourceAddedEvent(), this, &TFormNex::OnResourceAdded, &links_);
        Connect(world->GetResourceRemovedEvent(), this, &TFormNex::OnResourceRemoved, &links_);
      }
    if (rSimContext* context = mainWindow_->GetSimContext())
      Connect(context->Simulation.GetRunStateEvent(), this, &TFormNex::OnSimulationRunning, &links_);
    RegisterCommands();

    appContext_ = new rAppContext(this);
    appContext_->SetRegName("Nex");
    for (const char* group : {"NexPositionSelection", "NexToolSelection", "NexBaseSelection",
                              "Nex1ConnectionSelection", "DefaultOrder"})
      appContext_->AddSelGroup(group);
    appContext_->SetCurrentGroup(3);
    // Activation alone is not enough: the content is built only if the widget is visible, and
    // visible_ keeps it from being built twice.
    connect(appContext_, &rAppContext::OnActivated, this, [this] {
      if (!visible_ && isVisible()) FormShow();
    });
    // Another window's context taking over hides the window's content, as
    // its dock leaving the front does.
    connect(appContext_, &rAppContext::OnDeactivated, this, [this](QObject*) {
      if (visible_) FormHide();
    });
    mainWindow_->RegisterAppContext(appContext_);
  } catch (...) {
    dIzuzDialog::GetGlobal()->Message(rxlt("Error Initializing FormNex"), rxlt("Error"), dIzuzDialog::Error,
                                      dIzuzDialog::ButtonsOK);
  }
  // No link exists yet, so this disables every control tagged 1 until a binding connects. It also
  // runs after a failed initialization.
  ApplyTagRule();
}

// Teardown order matters: first the timers and event links stop, so nothing calls back into a
// half-released window, then the binding goes, then the commands, and the billboards last because
// releasing the binding still changes a billboard's look.
TFormNex::~TFormNex() {
  procTimer_->stop();
  connectionTimer_->stop();
  links_.DisconnectAll();
  if (LiveMainWindow()) {
    DropDeadBinding();
    // Passing the bound component again is how Bind is told to release it: frames are cleared and
    // the link is disconnected while the world still exists.
    if (bound_) SetConnectionResource(bound_);
  } else {
    // The world goes with the main window: nothing of it is touched.
    positions_.clear();
    lists_.reset();
    link_.reset();
    bound_ = nullptr;
  }
  UnRegisterCommands();
  billboards_.reset();
}

// Creates all widgets, actions and timers and wires them, without needing a main window or a link.
// Every slot made here must therefore cope with link_ being null. Neither timer is started here;
// Bind and FormShow do that.
void TFormNex::BuildFrame() {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(2, 2, 2, 2);

  auto* program = new QGroupBox(rxlt("Program Execution"), this);
  program->setObjectName("GroupBoxProgram");
  auto* grid = new QGridLayout(program);
  // Puts a caption in column 0 of the given row. Tag 0 sets no property, so that caption stays
  // enabled without a link; tag 1 makes it follow the link.
  auto label = [&](const char* name, const char* text, int row, int tag) {
    auto* l = new QLabel(rxlt(text), program);
    l->setObjectName(name);
    if (tag) l->setProperty(kTagProperty, tag);
    grid->addWidget(l, row, 0);
    return l;
  };
  label("LabelProcName", "Proc Name", 0, 0);
  procName_ = new QLabel(program);
  procName_->setObjectName("StaticTextProcName");
  procName_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  grid->addWidget(procName_, 0, 1, 1, 2);
  label("LabelMotionTime", "Motion Time", 1, 0);
  motionTime_ = new QLabel(program);
  motionTime_->setObjectName("StaticTextMotionTime");
  grid->addWidget(motionTime_, 1, 1);
  auto* reset = new QPushButton(rxlt("Reset"), program);
  reset->setObjectName("ButtonResetCycleTime");
  connect(reset, &QPushButton::clicked, this, &TFormNex::ButtonResetCycleTimeClick);
  grid->addWidget(reset, 1, 2);
  label("LabelMode", "Op. Mode", 2, 1);
  mode_ = new QComboBox(program);
  mode_->setObjectName("ComboBoxMode");
  mode_->addItems({"#T1", "#T2", "#EX", "#AUT"});
  mode_->setMaxVisibleItems(4);
  // A mode the controller did not give (no link, or an answer outside the
  // list) shows as a dash, not as an empty box.
  mode_->setPlaceholderText("-");
  mode_->setCurrentIndex(-1);
  mode_->setProperty(kTagProperty, 1);
  grid->addWidget(mode_, 2, 1, 1, 2);
  label("LabelProMode", "Pro. Mode", 3, 1);
  proMode_ = new QComboBox(program);
  proMode_->setObjectName("ComboBoxProMode");
  proMode_->addItems({"#GO", "#MSTEP", "#ISTEP"});
  proMode_->setPlaceholderText("-");
  proMode_->setCurrentIndex(-1);
  proMode_->setProperty(kTagProperty, 1);
  grid->addWidget(proMode_, 3, 1, 1, 2);
  speedLabel_ = label("LabelSpeed", "Speed %1", 4, 1);
  // The helper translates the text without an argument, so the caption is set again here with the
  // starting value filled in.
  speedLabel_->setText(rxlt("Speed %1", "100%"));
  speed_ = new QSlider(Qt::Horizontal, program);
  speed_->setObjectName("TrackBarSpeed");
  speed_->setRange(1, 100);
  // Set before valueChanged is connected, so the starting value is never taken for a user's choice
  // and written to the controller.
  speed_->setValue(100);
  speed_->setTickInterval(1);
  speed_->setProperty(kTagProperty, 1);
  grid->addWidget(speed_, 4, 1, 1, 2);
  // Kept hidden, with the design's caption, for skins and caption tables
  // that name them.
  for (const auto& [hidden, caption] : {std::pair<const char*, const char*>{"LabelMoveTime", "Move Time"},
                                        std::pair<const char*, const char*>{"StaticTextMoveTime", ""}}) {
    auto* l = new QLabel(*caption ? QString::fromUtf8(rxlt(caption)) : QString(), program);
    l->setObjectName(hidden);
    l->hide();
  }
  column->addWidget(program);

  // Choosing in a mode box holds the poll off speed and modes until the
  // choice is made or the box is left.
  for (QComboBox* box : {mode_, proMode_}) {
    // The signal activated comes from a user's choice, not from setCurrentIndex, and updating_
    // guards the write as well. Picking the second entry of the mode box writes "#T2" to
    // "$MODE_OP"; the other box writes its text to "$PRO_MODE1". choosing_ is cleared even when
    // nothing was written, so the poll is not held off for good.
    connect(box, QOverload<int>::of(&QComboBox::activated), this, [this, box](int index) {
      if (!updating_ && link_ && index >= 0)
        link_->WriteVariable("", box == mode_ ? "$MODE_OP" : "$PRO_MODE1", box->itemText(index).toUtf8().constData());
      choosing_ = false;
    });
  }
  mode_->installEventFilter(this);
  proMode_->installEventFilter(this);
  // Unlike activated, valueChanged also fires when code moves the bar. Code that only displays a
  // value must hold updating_, or the value would be written straight back to the controller.
  // Moving the bar to 40 by hand writes "40" to "$OV_PRO" and shows "Speed 40%".
  connect(speed_, &QSlider::valueChanged, this, [this](int value) {
    if (updating_ || !link_) return;
    link_->WriteVariable("", "$OV_PRO", Format("%d", value).c_str());
    speedLabel_->setText(rxlt("Speed %1", Format("%d%%", value).c_str()));
  });

  auto* splitter = new QSplitter(Qt::Vertical, this);
  splitter->setObjectName("Splitter1");
  programs_ = new QListWidget(splitter);
  programs_->setObjectName("ListViewPrograms");
  programs_->setIconSize(QSize(16, 16));
  // Positions belong to the selected program, so those of the program being left are cleared
  // before the new ones load. While fillingLists_ is set the list is being emptied or refilled,
  // and the row changes this causes must not load anything.
  connect(programs_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* now, QListWidgetItem* before) {
    if (fillingLists_) return;
    NexSetProgramImage(before, 1);
    if (before) ClearPositions();
    if (now) {
      NexSetProgramImage(now, 0);
      LoadProgramPositions(NexText(now->text()));
    }
  });

  auto* data = new QGroupBox(rxlt("Positional Data"), splitter);
  data->setObjectName("GroupBoxData");
  auto* dataColumn = new QVBoxLayout(data);
  pages_ = new QTabWidget(data);
  pages_->setObjectName("PageControlData");
  dataColumn->addWidget(pages_);
  // One row describes one tab. The list member is given by address because the loop below creates
  // the widget and stores it there; the two member pointers are the slots behind the tab's
  // buttons.
  struct Page {
    const char* caption;
    QTreeWidget** list;
    const char* listName;
    QStringList columns;
    const char* upload;
    const char* download;
    void (TFormNex::*uploadClick)();
    void (TFormNex::*downloadClick)();
  };
  const Page pages[] = {
      {"Bases", &bases_, "ListViewBases", {rxlt("Name"), rxlt("Status")}, "ButtonUploadBases", "ButtonDownloadBases",
       &TFormNex::ButtonUploadBasesClick, &TFormNex::ButtonDownloadBasesClick},
      {"Tools", &tools_, "ListViewTools", {rxlt("Name"), rxlt("Status")}, "ButtonUploadTools", "ButtonDownloadTools",
       &TFormNex::ButtonUploadToolsClick, &TFormNex::ButtonDownloadToolsClick},
      {"Positions", &positionsList_, "ListViewPositions", {rxlt("Name"), rxlt("Status"), rxlt("Base")},
       "ButtonUploadPositions", "ButtonDownloadPositions", &TFormNex::ButtonUploadPositionsClick,
       &TFormNex::ButtonDownloadPositionsClick},
  };
  // The status column gets the larger of a minimum, 100 or 80 with three columns, and the text
  // width plus 12. If "Synchronized" measures 75 pixels, the result is 100 on the first two tabs
  // and 87 on the positions tab.
  for (const Page& p : pages) {
    auto* page = new QWidget(pages_);
    page->setObjectName(QString("TabSheet") + p.caption);
    auto* pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(2, 2, 2, 2);
    *p.list = NexFrameList(page, p.listName, p.columns);
    // The status column is as wide as its longest text in this font.
    const int status = std::max(p.columns.size() == 3 ? 80 : 100,
                                (*p.list)->fontMetrics().horizontalAdvance(rxlt("Synchronized")) + 12);
    (*p.list)->setColumnWidth(1, status);
    // Only the positions list has a third column, which names the base.
    if (p.columns.size() == 3) (*p.list)->setColumnWidth(2, 60);
    pageColumn->addWidget(*p.list);
    auto* buttons = new QHBoxLayout;
    for (auto [name, caption, click] : {std::tuple{p.upload, "From NEX", p.uploadClick},
                                        std::tuple{p.download, "To NEX", p.downloadClick}}) {
      auto* b = new QPushButton(rxlt(caption), page);
      b->setObjectName(name);
      b->setProperty(kTagProperty, 1);
      // The member pointer is copied into the lambda under its own name, because C++17 does not
      // let a lambda capture a structured binding directly.
      connect(b, &QPushButton::clicked, this, [this, click = click] { (this->*click)(); });
      buttons->addWidget(b);
    }
    pageColumn->addLayout(buttons);
    pages_->addTab(page, rxlt(p.caption));
  }
  // Tabs count from 0 in table order, so the window opens on the positions. Reordering the table
  // changes which tab this picks.
  pages_->setCurrentIndex(2);
  // The show boxes sit on hidden panels: the window sets them itself. They
  // are ticked while the bound link is connected (on binding, and again by
  // the poll once the controller has a program after "P_FREE" cleared
  // them), so the bases and tools of its controller are read and listed.
  auto* hidden = new QWidget(data);
  hidden->setObjectName("PanelShow");
  hidden->hide();
  showBasesBox_ = new QCheckBox(rxlt("Show Bases"), hidden);
  showBasesBox_->setObjectName("CheckBoxShowBases");
  showToolsBox_ = new QCheckBox(rxlt("Show Tools"), hidden);
  showToolsBox_->setObjectName("CheckBoxShowTools");
  for (QCheckBox* box : {showBasesBox_, showToolsBox_}) box->setProperty(kTagProperty, 1);
  // The signal clicked is not raised by setChecked. Code that sets these boxes itself must also
  // build or clear the frames, as Bind and FormHide do.
  connect(showBasesBox_, &QCheckBox::clicked, this, &TFormNex::CheckBoxShowBasesClick);
  connect(showToolsBox_, &QCheckBox::clicked, this, &TFormNex::CheckBoxShowToolsClick);
  column->addWidget(splitter, 1);

  connect(bases_, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* item) { SelectFrameRow(NexBaseFrame, item); });
  connect(tools_, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* item) { SelectFrameRow(NexToolFrame, item); });
  connect(positionsList_, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* item) { SelectFrameRow(NexPositionFrame, item); });

  popup_ = new QMenu(this);
  popup_->setObjectName("PopupMenuPositions");
  moveHome_ = popup_->addAction(rxlt("Move Home"), this, &TFormNex::miMoveHomeClick);
  moveHome_->setObjectName("miMoveHome");
  movePtp_ = popup_->addAction(rxlt("Move PTP To"), this, &TFormNex::miMovePTPToPositionClick);
  movePtp_->setObjectName("miMovePTPToPosition");
  moveLin_ = popup_->addAction(rxlt("Move Lin To"), this, &TFormNex::miMoveLinToPositionClick);
  moveLin_->setObjectName("miMoveLinToPosition");
  positionsList_->setContextMenuPolicy(Qt::CustomContextMenu);
  // The popup handler runs before the menu opens, so any change it makes to the actions is already
  // in place. The point arrives in the coordinates of the list's viewport, not of the list, and is
  // mapped from there.
  connect(positionsList_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    ListViewPositionsContextPopup();
    popup_->popup(positionsList_->viewport()->mapToGlobal(at));
  });

  procTimer_ = new QTimer(this);
  procTimer_->setObjectName("ProcTimer");
  procTimer_->setInterval(100);
  connect(procTimer_, &QTimer::timeout, this, &TFormNex::ProcTimerTimer);
  connectionTimer_ = new QTimer(this);
  connectionTimer_->setObjectName("ConnectionTimer");
  // Although QTimer repeats by default, this one acts once per start, because its slot stops it
  // first.
  connectionTimer_->setInterval(500);
  connect(connectionTimer_, &QTimer::timeout, this, &TFormNex::ConnectionTimerTimer);
}

// Only watches the two mode boxes; the event always goes on to the base class, so the boxes behave
// as usual. Leaving a box without a choice clears choosing_ here, and making a choice clears it in
// the activated slot.
bool TFormNex::eventFilter(QObject* watched, QEvent* event) {
  if (watched == mode_ || watched == proMode_) {
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress) choosing_ = true;
    else if (event->type() == QEvent::FocusOut) choosing_ = false;
  }
  return QWidget::eventFilter(watched, event);
}

// Searches the whole widget tree by object name and gives null if no widget has it, so renaming a
// widget in BuildFrame breaks callers silently.
QWidget* TFormNex::Control(const char* name) const { return findChild<QWidget*>(name); }

// --- commands and selections ------------------------------------------------------

void TFormNex::RegisterCommands() {
  // Needs the commander and does nothing without one, leaving commands_ empty, so
  // UnRegisterCommands then has nothing to delete.
  if (!commander_) return;
  rCommandManager& manager = commander_->GetManager();
  // Records each command with its registered name: UnRegisterCommands needs the name to take it
  // out of the commander and the pointer to delete it.
  auto add = [this](const char* name, rCommand* command) {
    commander_->RegisterCommand(name, command);
    commands_.emplace_back(name, command);
  };
  auto* connectionSelect = new rNex1ConnectionSelectCommand;
  add("nexConnectionSelect", connectionSelect);
  connectionSelection_.SetCommand("Select", connectionSelect, 0);
  connectionSelection_.SetAliasName(rxlt("Nex1Connections"));
  // Its own name (the selection bar's and the context's), besides its class.
  connectionSelection_.AddName("Nex1ConnectionSelection");
  connectionSelection_.AddName("Nex1Connections");
  connectionSelection_.SetSelectionVisibility(false);
  connectionSelection_.AddLayer("Nex1Connections");

  struct Kind {
    int kind;
    const char* word;
    rNexFrameSelection* selection;
    const char* alias;
  };
  const Kind kinds[] = {{NexBaseFrame, "Base", &baseSelection_, "NexBases"},
                        {NexToolFrame, "Tool", &toolSelection_, "NexTools"},
                        {NexPositionFrame, "Position", &positionSelection_, "NexPositions"}};
  // Each kind gets its own three commands, told apart by the frame kind. For the word "Tool" these
  // are nexToolSelect, nexToolTranslate and nexToolRotate, all hung into toolSelection_.
  for (const Kind& k : kinds) {
    auto* select = new rNexFrameSelectCommand;
    select->SetFrameKind(k.kind);
    auto* translate = new rNexFrameTranslateCommand;
    translate->SetFrameKind(k.kind);
    auto* rotate = new rNexFrameRotateCommand;
    rotate->SetFrameKind(k.kind);
    add(Format("nex%sSelect", k.word), select);
    add(Format("nex%sTranslate", k.word), translate);
    add(Format("nex%sRotate", k.word), rotate);
    // Translate and rotate share a base class, so both report to the same handler,
    // OnFrameModified, whichever way a frame was dragged. The handler is connected through links_,
    // which the destructor cuts before the commands are deleted.
    for (rNexFrameDragCommand* drag : {static_cast<rNexFrameDragCommand*>(translate),
                                       static_cast<rNexFrameDragCommand*>(rotate)}) {
      drags_.push_back(drag);
      Connect(drag->frameChanged, this, &TFormNex::OnFrameModified, &links_);
    }
    k.selection->SetCommand("Select", select, 0);
    k.selection->SetCommand("Translate", translate, 56);
    k.selection->SetCommand("Rotate", rotate, 56);
    k.selection->SetAliasName(rxlt(k.alias));
  }
  // The selections are members of the window and not heap objects, so they must be unregistered
  // before the window goes; UnRegisterCommands does that.
  for (rSelection* s : std::initializer_list<rSelection*>{&connectionSelection_, &baseSelection_, &toolSelection_,
                                                          &positionSelection_})
    commander_->RegisterSelection(s);
  if (rSelectionPool* pool = manager.GetSelectionPool()) pool->AddLayer("Nex1Connections");
  // The three frame selections are entered under two names each. SetFocusGroup and the application
  // context use the names without "Group". A name added here must also be listed in
  // UnRegisterCommands.
  if (rSelectionController* controller = manager.GetSelectionController()) {
    controller->AddGroup("NexBaseSelectionGroup", rNexBaseSelection::ClassID);
    controller->AddGroup("NexToolSelectionGroup", rNexToolSelection::ClassID);
    controller->AddGroup("NexPositionSelectionGroup", rNexPositionSelection::ClassID);
    controller->AddGroup("NexBaseSelection", rNexBaseSelection::ClassID);
    controller->AddGroup("NexToolSelection", rNexToolSelection::ClassID);
    controller->AddGroup("NexPositionSelection", rNexPositionSelection::ClassID);
    controller->AddGroup("Nex1ConnectionSelection", rNex1ConnectionSelection::ClassID);
  }
}

// Undoes RegisterCommands. With the main window gone only the command objects are deleted, since
// the manager and controller can no longer be reached.
void TFormNex::UnRegisterCommands() {
  rCommander* commander = LiveMainWindow() ? commander_.data() : nullptr;
  if (commander) {
    rCommandManager& manager = commander->GetManager();
    // Looks through the whole command stack, not just its top, for one of this window's commands.
    // Such a command is aborted first, because deleting it while it is stacked would leave the
    // manager with a dangling pointer.
    bool running = false;
    for (int i = 0; i < manager.GetStackDepth(); ++i)
      for (auto& [name, command] : commands_) running = running || manager.GetStackCommand(i) == command;
    if (running) manager.Abort();
    if (rSelectionController* controller = manager.GetSelectionController())
      for (const char* group : {"NexBaseSelectionGroup", "NexToolSelectionGroup", "NexPositionSelectionGroup",
                                "NexBaseSelection", "NexToolSelection", "NexPositionSelection",
                                "Nex1ConnectionSelection"})
        controller->RemoveGroup(group);
    // Selections go before commands because they refer to them, and the commands are deleted only
    // after both are out of the commander.
    for (rSelection* s : std::initializer_list<rSelection*>{&connectionSelection_, &baseSelection_,
                                                            &toolSelection_, &positionSelection_})
      commander->UnRegisterSelection(s);
    for (auto& [name, command] : commands_) commander->UnRegisterCommand(name);
  }
  for (auto& [name, command] : commands_) delete command;
  commands_.clear();
  drags_.clear();
}

void TFormNex::SetFocusGroup(int group) {
  // Index 0 is a filler so that group can be used directly: 2 focuses "NexToolSelection". Values
  // outside 1 to 3 are ignored before the array is read.
  const char* names[] = {nullptr, "NexBaseSelection", "NexToolSelection", "NexPositionSelection"};
  if (group < 1 || group > 3 || !commander_) return;
  if (rSelectionController* controller = commander_->GetManager().GetSelectionController())
    controller->SetCurrentFocusGroup(names[group]);
}

// --- binding ------------------------------------------------------------------------

TFormMain* TFormNex::LiveMainWindow() const {
  // The cast asks for the object's present type. While the main window is being destroyed and its
  // own destructor has already run, it no longer counts as TFormMain and this gives null even if
  // the pointer is still set. Callers must take null to mean that nothing of the world may be
  // touched.
  return mainWindow_ ? qobject_cast<TFormMain*>(static_cast<QObject*>(mainWindow_)) : nullptr;
}

// The order of the tests matters: a dead binding is dropped first, which empties link_, so
// IsConnected is never asked of a link whose component is gone.
bool TFormNex::Ready() { return !DropDeadBinding() && link_ && bound_ && link_->IsConnected(); }

// A bound component that died without the world's removal event (its
// layout closed, say) takes the binding along; nothing of it is touched.
bool TFormNex::DropDeadBinding() {
  // Returns true only when a binding was actually dropped, and callers use that to stop at once.
  // Without a link, or with the connection still alive, nothing changes. The usual release through
  // Bind is avoided because it would reach into the dead component.
  if (!link_ || connectionAlive_.Get()) return false;
  procTimer_->stop();
  // The selections let go of their current frames before the positions are destroyed, so none is
  // left with a frame that no longer exists.
  for (rNexFrameSelection* s : {static_cast<rNexFrameSelection*>(&baseSelection_),
                                static_cast<rNexFrameSelection*>(&toolSelection_),
                                static_cast<rNexFrameSelection*>(&positionSelection_)})
    s->SetCurrentFrame(nullptr);
  positions_.clear();
  positionStates_.clear();
  lists_.reset();
  link_.reset();
  connection_ = nullptr;
  bound_ = nullptr;
  haveRemembered_ = false;
  rememberedRow_ = rString();
  // The old value is kept and restored, not simply cleared, because the caller may itself be in
  // the middle of filling the lists.
  const bool held = fillingLists_;
  fillingLists_ = true;
  for (QTreeWidget* list : {bases_, tools_, positionsList_}) list->clear();
  programs_->clear();
  fillingLists_ = held;
  showBasesBox_->setChecked(false);
  showToolsBox_->setChecked(false);
  procName_->clear();
  motionTime_->clear();
  mode_->setCurrentIndex(-1);
  proMode_->setCurrentIndex(-1);
  shownProgram_ = rString();
  programState_ = 0;
  ApplyTagRule();
  return true;
}

void TFormNex::ForgetConfirmedHosts() { NexForgetConfirmedHosts(); }

// For bindings made on purpose: no question is asked about the host. Passing the bound component
// or null releases the binding.
void TFormNex::SetConnectionResource(rSimResource* component) { Bind(component, false); }

// A host already confirmed is accepted without asking. Refusing is not remembered, so the same
// host is asked about again next time; the component then stays bound with its link unconnected.
bool TFormNex::MayConnect(const rString& host) {
  if (host.IsEmpty()) return true;  // the link itself refuses without a host
  for (const rString& h : NexConfirmedHosts())
    if (h == host) return true;
  const int answer = dIzuzDialog::GetGlobal()->Message(
      rxlt("The layout links a robot to the NEX controller at %1.\nConnect to this host?", NexShownHost(host).c_str()),
      rxlt("NEX Controller"), dIzuzDialog::Confirmation, dIzuzDialog::ButtonsYesNo);
  if (answer != dIzuzDialog::AnswerYes) return false;
  NexRememberHost(host);
  return true;
}

// Three cases share this path: null or the component already bound releases the binding, another
// component replaces it, and a component without a connection is bound with link_ left null. With
// ask set, a host not yet confirmed needs the user's consent before connecting.
void TFormNex::Bind(rSimResource* component, bool ask) {
  // Remembered before the drop, which sets bound_ to null. If the requested component turns out to
  // be the one that died, the pointer must not be used again and the call becomes a release.
  rSimResource* before = bound_;
  if (DropDeadBinding() && component == before) component = nullptr;
  ClearToolFrames();
  ClearBaseFrames();
  bool reset = false;
  // Marks that a component with a billboard was bound before. In that case the show boxes are not
  // set and no frames are built further down.
  if (bound_ && billboards_ && billboards_->HasBillboard(bound_)) {
    billboards_->SetLook(bound_, rNexBillboards::Normal);
    reset = true;
  }
  bool unbound = false;
  // A release takes down frames and positions first and disconnects last, while link_ still
  // exists. It is destroyed only after this block.
  if (component == bound_ || !component) {
    if (bound_) {
      SetShowBoxes(false);
      ClearPositions();
      if (link_) link_->Disconnect();
      unbound = true;
    }
    component = nullptr;
  }
  // The positions hang in the old robot's elements: they go with it.
  if (component != bound_) ClearPositions();
  // lists_ is built from *link_, so it is destroyed before it.
  lists_.reset();
  link_.reset();
  connection_ = nullptr;
  bound_ = component;
  connectionSelection_.SetConnection(nullptr);

  if (bound_) {
    // The connection is kept under watch in connectionAlive_, which is what DropDeadBinding later
    // tests. MakeLink may be unset, and then the component is bound without a link.
    connection_ = FindNexConnection(bound_);
    connectionAlive_ = connection_;
    if (connection_) {
      link_ = MakeLink ? MakeLink(connection_) : nullptr;
      connectionSelection_.SetConnection(connection_);
    }
    if (link_) {
      if (!link_->GetProgramRoot().IsEmpty()) {
        programRoot_ = link_->GetProgramRoot();
        // The Nexcode export takes its templates from the controller's
        // TEMPLATE folder.
        rUri uri = rUri::FromLocalPath(programRoot_);
        uri.ChangeToDir();
        uri += "TEMPLATE";
        uri.ChangeToDir();
        rEnvironment::SetValue<rStoreString>(rEnvironment::GetGlobal(), "Moxel.NexcodeTemplate",
                                             rStoreString(uri.GetString().c_str()), 1);
      }
      // An empty path leaves the one from an earlier binding in place, as with the program root
      // above.
      if (!link_->GetProgramPath().IsEmpty()) programPath_ = link_->GetProgramPath();
      lists_ = std::make_unique<rNexFrameLists>(*link_);
      // The short circuit matters: without ask the question is never shown. After a refusal link_
      // and lists_ still exist, so code must test IsConnected and not just link_.
      if (!ask || MayConnect(link_->GetHost())) ConnectBound();
    } else {
      programName_ = rString();
    }
  } else {
    programName_ = rString();
  }
  // The frames of a first binding; after a switch from another component
  // they stay empty until the show boxes are set again.
  if (!reset) {
    const bool show = link_ && link_->IsConnected();
    for (QCheckBox* box : {showBasesBox_, showToolsBox_}) box->setChecked(show);
    BuildToolFrames();
    BuildBaseFrames();
  }
  RefreshListViewPrograms();
  RefreshListViewTools();
  RefreshListViewBases();
  // Runs after the connection attempt and after a release alike, as the enabled state depends on
  // the outcome.
  ApplyTagRule();
  if (unbound) Redraw();
  // Starting a running timer begins its interval anew, so the look is checked half a second after
  // the latest binding.
  connectionTimer_->start();
  // Polling needs both a link and a window in front. A binding made while hidden starts it later,
  // in FormShow.
  if (link_ && visible_) procTimer_->start();
  else procTimer_->stop();
}

// Needs link_ and bound_ set. The billboard is shown as active at once, without waiting for data;
// ConnectionTimerTimer corrects it if the link is not receiving by then.
void TFormNex::ConnectBound() {
  rProgressContext::Instance progress(rxlt("Connecting to NEX..."));
  link_->Connect();
  if (billboards_) billboards_->SetLook(bound_, rNexBillboards::Active);
  // Long names are cut to their first 255 characters, so a name of 300 loses its last 45. The
  // stored names and the label all take this shortened form.
  const rString name = link_->GetProgramName().Substring(0, 255);
  programName_ = name;
  shownProgram_ = name;
  procName_->setText(NexText(name));
  ShowModes(true);
  ButtonResetCycleTimeClick();
}

// Reaches nested widgets too, including the boxes on the hidden panel. Nothing calls it by itself
// when the link changes, so whoever connects, drops or replaces the link must call it.
void TFormNex::ApplyTagRule() {
  const bool on = link_ && link_->IsConnected();
  for (QWidget* w : findChildren<QWidget*>())
    if (w->property(kTagProperty).toInt() == 1) w->setEnabled(on);
}

void TFormNex::Redraw() {
  // Base elements are placed before the render request, so the next picture shows them where they
  // belong.
  PlaceBaseElements();
  if (TFormMain* main = LiveMainWindow()) main->RequestRender(false);
}

// --- show and hide --------------------------------------------------------------------

void TFormNex::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A window alone is in front at once; tab switches show and move the
  // dock windows on the way, and which one is in front is known once they
  // are done.
  auto* dock = qobject_cast<QDockWidget*>(parentWidget());
  auto* main = dock ? qobject_cast<QMainWindow*>(dock->parentWidget()) : nullptr;
  if (!visible_ && !(main && !main->tabifiedDockWidgets(dock).isEmpty())) FormShow();
  // Runs once the pending show and move events are through and corrects the choice made above.
  // Tying the call to this window cancels it if the window is destroyed first.
  QTimer::singleShot(0, this, [this] { FollowFront(); });
}

void TFormNex::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (visible_) FormHide();
}

bool TFormNex::event(QEvent* event) {
  if (event->type() == QEvent::ParentChange) {
    // When the window moves to another dock the old one must no longer report, or it would keep
    // triggering checks. On the first parent change the handle is empty and this does nothing.
    disconnect(dockWatch_);
    if (auto* dock = qobject_cast<QDockWidget*>(parentWidget()))
      dockWatch_ = connect(dock, &QDockWidget::visibilityChanged, this,
                           [this] { QTimer::singleShot(0, this, [this] { FollowFront(); }); });
  }
  return QWidget::event(event);
}

void TFormNex::FollowFront() {
  // A dock behind another tab can still be visible by its own flag, so some part of it must really
  // be exposed. Comparing with visible_ makes FormShow and FormHide run only on a change, however
  // often this is called.
  const bool front = isVisible() && !visibleRegion().isEmpty();
  if (front && !visible_) FormShow();
  else if (!front && visible_) FormHide();
}

void TFormNex::FormShow() {
  TFormMain* main = LiveMainWindow();
  rSimContext* context = main ? main->GetSimContext() : nullptr;
  if (billboards_ && context) {
    billboards_->CreateBillboards(context->Simulation.GetWorld());
    // The look depends on data arriving, not on being connected: a link that is connected but
    // silent shows as inactive.
    if (bound_) billboards_->SetLook(bound_, link_ && link_->IsReceiving() ? rNexBillboards::Active
                                                                          : rNexBillboards::Inactive);
    if (rLayer* layer = billboards_->GetLayer()) layer->SetVisibility(true);
  }
  // The caption loader reads label texts as keys, where a "%" is markup:
  // the speed is shown again from the bar.
  speedLabel_->setText(rxlt("Speed %1", Format("%d%%", speed_->value()).c_str()));
  ApplyTagRule();
  Redraw();
  // From here on new components are noticed and Bind may start the poll.
  visible_ = true;
  if (link_) procTimer_->start();
}

// Hiding stops the poll and removes the display but keeps bound_ and link_, so the controller
// stays connected and FormShow can carry on with the same binding.
void TFormNex::FormHide() {
  visible_ = false;
  procTimer_->stop();
  if (billboards_ && LiveMainWindow()) {
    // The frame elements go with the billboards: the frames leave them.
    ClearToolFrames();
    ClearBaseFrames();
    ClearPositions();
    // Unticking raises no clicked signal, which is why the frames are cleared explicitly above.
    showBasesBox_->setChecked(false);
    showToolsBox_->setChecked(false);
    billboards_->ClearBillboards();
    if (rLayer* layer = billboards_->GetLayer()) layer->SetVisibility(false);
  }
  if (TFormMain* main = LiveMainWindow()) main->RequestRender(false);
}

// --- world events ---------------------------------------------------------------------

void TFormNex::OnResourceAdded(rSimResource* component) {
  // Additions while hidden can be skipped, because FormShow creates the billboards for the whole
  // world.
  if (!visible_ || !billboards_) return;
  // A component for which no billboard is added is not bound either, so ordinary parts of a layout
  // pass by without a question.
  if (!billboards_->AddBillboard(component)) return;
  // A component that arrives with a layout names its controller's host
  // itself: it is bound, and called only when the user agrees.
  Bind(component, true);
}

void TFormNex::OnResourceRemoved(rSimResource* component) {
  DropDeadBinding();
  // The null test is needed because with nothing bound a null component would equal bound_. The
  // billboard is removed afterwards, since Bind still resets its look.
  if (component && component == bound_) Bind(nullptr, false);
  if (billboards_) billboards_->RemoveBillboard(component);
}

void TFormNex::OnSimulationRunning(Kinetra*, bool running) {
  // A start is held back only if a live, receiving link has no program ready to run. Stops, and
  // starts without such a link, pass through untouched.
  if (DropDeadBinding()) return;
  if (!running || !link_ || !link_->IsConnected() || !link_->IsReceiving()) return;
  TFormMain* main = LiveMainWindow();
  rSimContext* context = main ? main->GetSimContext() : nullptr;
  // Both message branches set the state to 0, which leads into the stop below. A further start
  // then takes the state 0 branch until the state is set anew elsewhere; with any other state the
  // simulation keeps running.
  if (programState_ == rNex1Connection::ProgramEnd) {
    dIzuzDialog::GetGlobal()->Message(rxlt("Program reached the end.\nPlease reset before starting simulation."),
                                      rxlt("NEX Controller"), dIzuzDialog::Information, dIzuzDialog::ButtonsOK);
    programState_ = 0;
  } else if (programState_ == rNex1Connection::ProgramFree) {
    dIzuzDialog::GetGlobal()->Message(rxlt("No NEX Program loaded.\nPlease load before starting simulation."),
                                      rxlt("NEX Controller"), dIzuzDialog::Information, dIzuzDialog::ButtonsOK);
    programState_ = 0;
  } else if (programState_ == 0) {
    // The user should learn why the start did not take.
    link_->ReportStartStopped();
  }
  if (programState_ == 0 && context) {
    // Forwarding is off only around the stop made here and is switched on again right after. A
    // run-state event raised by this stop has running false and leaves at the top, so it does not
    // loop.
    link_->SetForwarding(false);
    context->SetRunning(false);
    link_->SetForwarding(true);
  }
}

// Fires once, half a second after the last Bind, giving the link time to deliver before the
// billboard's look is settled. A component that died meanwhile is dropped first, so only the
// redraw remains.
void TFormNex::ConnectionTimerTimer() {
  connectionTimer_->stop();
  DropDeadBinding();
  if (bound_ && billboards_)
    billboards_->SetLook(bound_, link_ && link_->IsReceiving() ? rNexBillboards::Active : rNexBillboards::Inactive);
  if (TFormMain* main = LiveMainWindow()) main->RequestRender(false);
}
