/*
 * Runs the tool window that binds one robot component of the simulated world to a NEX controller
 * and keeps the two in step. Bind is the hub: it swaps bound_, link_, lists_ and the selections
 * together, and the panels are refilled from them. While the window is shown, procTimer_ polls the
 * controller's program state and lets the simulation follow it. Frames edited in the scene come
 * back through OnFrameModified, and the buttons move ticked rows to or from the controller. Frames
 * hang in billboard elements, so they have to be cleared before the billboards go.
 */
#include "toolwindows/unitnex.h"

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
#include "scene/rlayer.h"
#include "scene/rmessage.h"
#include "scene/rprogresscontext.h"
#include "scene/rtransforms.h"
#include "service/rcommandmanager.h"
#include "service/rselectioncontroller.h"
#include "simcontext/rsimcontext.h"
#include "simulation/commands/rsimworldselection.h"
#include "simulation/control/rsimrobotcontroller.h"
#include "simulation/control/rsimbaseframe.h"
#include "simulation/control/rsimjointinfo.h"
#include "simulation/kinetra.h"
#include "simulation/mechanism/rkinchain.h"
#include "simulation/mechanism/rkinematics.h"
#include "simulation/mechanism/rkinnode.h"
#include "simulation/nex/rnex1connection.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "toolwindows/rformregistry.h"

ZS_REGISTER_FORM("FormNex", TFormNex)

namespace {

// The value 1 marks a widget that ApplyTagRule enables only while the link is connected. A widget
// without the property reads as 0 and is left alone.
const char* const kTagProperty = "zsTag";
const char* const kConfirmedHostsKey = "Nex.ConfirmedHosts";
// Applied to the name both in ConnectBound and in ProcTimerTimer, so the two are cut alike. If
// only one side cut a name of 300 characters, the first poll after connecting would take the same
// program for a changed one and rebuild its frames and positions.
constexpr int kProgramNameMax = 255;

// The hosts the user agreed to call, one per line.
std::vector<rString> NexConfirmedHosts() {
  std::vector<rString> hosts;
  rEnvironment* env = rEnvironment::GetGlobal();
  if (!env->IsSet(kConfirmedHostsKey)) return hosts;
  const rString text(rEnvironment::GetValue<rStoreString>(env, kConfirmedHostsKey).c_str());
  rString rest = text, line;
  // Each turn cuts one line off the front and goes on with the tail until nothing is left; empty
  // lines are skipped, so they never count as a host.
  while (!rest.IsEmpty()) {
    rString tail;
    rest.SplitFirst('\n', line, tail);
    if (!line.IsEmpty()) hosts.push_back(line);
    rest = tail;
  }
  return hosts;
}

// Rewrites the whole entry with the new host at the end, one newline between hosts and none after
// the last. Duplicates are not looked for here: MayConnect calls this only for a host it did not
// find in the list.
void NexRememberHost(const rString& host) {
  std::vector<rString> hosts = NexConfirmedHosts();
  rString text;
  for (const rString& h : hosts) text += h + "\n";
  text += host;
  rEnvironment::SetValue<rStoreString>(rEnvironment::GetGlobal(), kConfirmedHostsKey, rStoreString(text.c_str()), 1);
}

QTreeWidget* NexFrameList(QWidget* parent, const char* name, const QStringList& columns) {
  auto* list = new QTreeWidget(parent);
  list->setObjectName(name);
  list->setRootIsDecorated(false);
  list->setHeaderLabels(columns);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setProperty(kTagProperty, 1);
  // Column 0 takes the spare width and the others keep the widths BuildFrame gives them, so the
  // last column must not stretch as well.
  list->header()->setStretchLastSection(false);
  list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  return list;
}

QString NexText(const rString& text) { return QString::fromUtf8(text.c_str()); }
rString NexText(const QString& text) { return rString(text.toUtf8().constData()); }

// Pauses a timer for a scope and puts it back as it was.
struct NexTimerPause {
  QTimer* timer;
  bool was;
  explicit NexTimerPause(QTimer* t) : timer(t), was(t && t->isActive()) {
    if (timer) timer->stop();
  }
  ~NexTimerPause() {
    // A timer that was idle stays idle, so pauses can nest: the inner one finds the timer stopped
    // and leaves the restart to the outer one. The restart begins a full interval, not the rest of
    // the old one.
    if (timer && was) timer->start();
  }
};

}  // namespace

// --- construction -----------------------------------------------------------------

TFormNex::TFormNex(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName("FormNex");
  setWindowTitle(rxlt("NEX"));
  resize(240, 640);
  configurations_ = rNexConfigurationTable();
  // Comes before the search for the main window, because the destructor and the clearing methods
  // use the timers, lists and boxes without testing them, even when the constructor returns early
  // below.
  BuildFrame();

  mainWindow_ = FindMainWindow(owner);
  if (!rASSERT(mainWindow_)) return;
  try {
    commander_ = mainWindow_->GetCommandManager();
    // Sends a missing command manager into the same error box as a failure further down. The
    // window then stays alive with a null commander_, which is why the later methods test it.
    if (!commander_) throw 0;
    mainWindow_->ShowSplashProgress(rxlt("Initializing FormNex..."));
    QImage normal = mainWindow_->LoadSkinBitmap("imgNexBillboard.tga");
    QImage active = mainWindow_->LoadSkinBitmap("imgNexActiveBillboard.tga");
    QImage inactive = mainWindow_->LoadSkinBitmap("imgNexInActiveBillboard.tga");
    if (normal.isNull()) normal = rNexBillboards::DefaultPicture(rNexBillboards::Normal);
    if (active.isNull()) active = rNexBillboards::DefaultPicture(rNexBillboards::Active);
    if (inactive.isNull()) inactive = rNexBillboards::DefaultPicture(rNexBillboards::Inactive);
    billboards_ = std::make_unique<rNexBillboards>(&commander_->GetManager(), normal, active, inactive);
    // A component reported here is bound without the host question. Reporting the one already
    // bound unbinds it, since Bind treats the same component as a toggle.
    billboards_->SetBindHandler([this](rSimResource* component) { SetConnectionResource(component); });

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
    connect(appContext_, &rAppContext::OnActivated, this, [this] {
      // Covers an activation of a window that is on screen but has not been through FormShow;
      // visible_ keeps FormShow from running a second time.
      if (!visible_ && isVisible()) FormShow();
    });
    mainWindow_->RegisterAppContext(appContext_);
  } catch (...) {
    dIzuzDialog::GetGlobal()->Message(rxlt("Error Initializing FormNex"), rxlt("Error"), dIzuzDialog::Error,
                                      dIzuzDialog::ButtonsOK);
  }
  ApplyTagRule();
}

// Takes things down in the order of their dependence: timers and event links first so nothing
// calls back in, then the binding, then the commands, and the billboards last because frames and
// elements hang in them.
TFormNex::~TFormNex() {
  procTimer_->stop();
  connectionTimer_->stop();
  links_.DisconnectAll();
  if (LiveMainWindow()) {
    // Passing the component that is already bound makes Bind unbind it, which clears the frames
    // and positions and disconnects the link.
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

void TFormNex::BuildFrame() {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(2, 2, 2, 2);

  auto* program = new QGroupBox(rxlt("Program Execution"), this);
  program->setObjectName("GroupBoxProgram");
  auto* grid = new QGridLayout(program);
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
  mode_->setProperty(kTagProperty, 1);
  grid->addWidget(mode_, 2, 1, 1, 2);
  label("LabelProMode", "Pro. Mode", 3, 1);
  proMode_ = new QComboBox(program);
  proMode_->setObjectName("ComboBoxProMode");
  proMode_->addItems({"#GO", "#MSTEP", "#ISTEP"});
  proMode_->setProperty(kTagProperty, 1);
  grid->addWidget(proMode_, 3, 1, 1, 2);
  speedLabel_ = label("LabelSpeed", "Speed 100%", 4, 1);
  speed_ = new QSlider(Qt::Horizontal, program);
  speed_->setObjectName("TrackBarSpeed");
  speed_->setRange(1, 100);
  speed_->setValue(100);
  speed_->setTickInterval(1);
  speed_->setProperty(kTagProperty, 1);
  grid->addWidget(speed_, 4, 1, 1, 2);
  for (const char* hidden : {"LabelMoveTime", "StaticTextMoveTime"}) {
    auto* l = new QLabel(program);
    l->setObjectName(hidden);
    l->hide();
  }
  column->addWidget(program);

  // Choosing in a mode box holds the poll off speed and modes until the
  // choice is made or the box is left.
  for (QComboBox* box : {mode_, proMode_}) {
    // QComboBox emits activated only for a choice by the user, not for the setCurrentIndex calls
    // in ShowModes, so polled modes are not written back. The item text itself, such as "#T1", is
    // the value sent.
    connect(box, QOverload<int>::of(&QComboBox::activated), this, [this, box](int index) {
      if (!updating_ && link_ && index >= 0)
        link_->WriteVariable("", box == mode_ ? "$MODE_OP" : "$PRO_MODE1", box->itemText(index).toUtf8().constData());
      choosing_ = false;
    });
  }
  mode_->installEventFilter(this);
  proMode_->installEventFilter(this);
  // Unlike activated, valueChanged is also emitted when the program calls setValue. The updating_
  // test therefore keeps ShowModes from sending the speed it has just read back to the controller.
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
  // Picking another program drops the positions of the old row before loading those of the new
  // one. LoadProgramPositions clears too, but it can return before doing so, and the old positions
  // would then stay under the new program. Refilling the list sets fillingLists_ so that rows
  // coming and going load nothing.
  connect(programs_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* now, QListWidgetItem* before) {
    if (fillingLists_) return;
    if (before) before->setData(Qt::UserRole, 1);
    if (before) ClearPositions();
    if (now) {
      now->setData(Qt::UserRole, 0);
      LoadProgramPositions(NexText(now->text()));
    }
  });

  auto* data = new QGroupBox(rxlt("Positional Data"), splitter);
  data->setObjectName("GroupBoxData");
  auto* dataColumn = new QVBoxLayout(data);
  pages_ = new QTabWidget(data);
  pages_->setObjectName("PageControlData");
  dataColumn->addWidget(pages_);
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
  // One row per tab, with member pointers for the list to fill in and the button handlers to call.
  // The order counts: setCurrentIndex(2) below opens Positions as the third tab, and having three
  // columns is what marks the positions list when the widths are set.
  const Page pages[] = {
      {"Bases", &bases_, "ListViewBases", {rxlt("Name"), rxlt("Status")}, "ButtonUploadBases", "ButtonDownloadBases",
       &TFormNex::ButtonUploadBasesClick, &TFormNex::ButtonDownloadBasesClick},
      {"Tools", &tools_, "ListViewTools", {rxlt("Name"), rxlt("Status")}, "ButtonUploadTools", "ButtonDownloadTools",
       &TFormNex::ButtonUploadToolsClick, &TFormNex::ButtonDownloadToolsClick},
      {"Positions", &positionsList_, "ListViewPositions", {rxlt("Name"), rxlt("Status"), rxlt("Base")},
       "ButtonUploadPositions", "ButtonDownloadPositions", &TFormNex::ButtonUploadPositionsClick,
       &TFormNex::ButtonDownloadPositionsClick},
  };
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
    if (p.columns.size() == 3) (*p.list)->setColumnWidth(2, 60);
    pageColumn->addWidget(*p.list);
    auto* buttons = new QHBoxLayout;
    for (auto [name, caption, click] : {std::tuple{p.upload, "From NEX", p.uploadClick},
                                        std::tuple{p.download, "To NEX", p.downloadClick}}) {
      auto* b = new QPushButton(rxlt(caption), page);
      b->setObjectName(name);
      b->setProperty(kTagProperty, 1);
      connect(b, &QPushButton::clicked, this, [this, click] { (this->*click)(); });
      buttons->addWidget(b);
    }
    pageColumn->addLayout(buttons);
    pages_->addTab(page, rxlt(p.caption));
  }
  pages_->setCurrentIndex(2);
  // The show boxes sit on hidden panels: the window sets them itself.
  auto* hidden = new QWidget(data);
  hidden->setObjectName("PanelShow");
  hidden->hide();
  showBasesBox_ = new QCheckBox(rxlt("Show Bases"), hidden);
  showBasesBox_->setObjectName("CheckBoxShowBases");
  showToolsBox_ = new QCheckBox(rxlt("Show Tools"), hidden);
  showToolsBox_->setObjectName("CheckBoxShowTools");
  for (QCheckBox* box : {showBasesBox_, showToolsBox_}) box->setProperty(kTagProperty, 1);
  // QCheckBox emits clicked for a user's click but not for setChecked. Code that changes a box
  // must call the handler itself, as SetShowBoxes does, or clear the frames on its own, as
  // FormHide does.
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
  connect(positionsList_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // Captions and enabled states are worked out just before the menu opens. This is also where
    // the configuration table that a PTP move reads is brought up to date.
    ListViewPositionsContextPopup();
    popup_->popup(positionsList_->viewport()->mapToGlobal(at));
  });

  procTimer_ = new QTimer(this);
  procTimer_->setObjectName("ProcTimer");
  procTimer_->setInterval(100);
  connect(procTimer_, &QTimer::timeout, this, &TFormNex::ProcTimerTimer);
  connectionTimer_ = new QTimer(this);
  connectionTimer_->setObjectName("ConnectionTimer");
  connectionTimer_->setInterval(500);
  connect(connectionTimer_, &QTimer::timeout, this, &TFormNex::ConnectionTimerTimer);
}

bool TFormNex::eventFilter(QObject* watched, QEvent* event) {
  if (watched == mode_ || watched == proMode_) {
    // Only notes that the user is at the box; the event is still passed on, so the box works as
    // usual. ProcTimerTimer skips ShowModes while choosing_ is set, otherwise a poll could change
    // the box under the user's hand.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress) choosing_ = true;
    else if (event->type() == QEvent::FocusOut) choosing_ = false;
  }
  return QWidget::eventFilter(watched, event);
}

QWidget* TFormNex::Control(const char* name) const { return findChild<QWidget*>(name); }

// --- commands and selections ------------------------------------------------------

void TFormNex::RegisterCommands() {
  // Each command goes into commands_ as well as to the commander, because this window owns them:
  // UnRegisterCommands takes them back by name and deletes them from that list.
  if (!commander_) return;
  rCommandManager& manager = commander_->GetManager();
  auto add = [this](const char* name, rCommand* command) {
    commander_->RegisterCommand(name, command);
    commands_.emplace_back(name, command);
  };
  auto* connectionSelect = new rNex1ConnectionSelectCommand;
  add("nexConnectionSelect", connectionSelect);
  connectionSelection_.SetCommand("Select", connectionSelect, 0);
  connectionSelection_.SetAliasName(rxlt("Nex1Connections"));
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
  // Each kind gets three commands named after its word: "Base" gives nexBaseSelect,
  // nexBaseTranslate and nexBaseRotate. SetFrameKind ties a command to its kind, and the clearing
  // methods later ask for that kind to find a drag they have to abort.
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
    // Both drag commands report through frameChanged, so a translation and a rotation end in the
    // same OnFrameModified. The casts are needed because an initializer list has to hold a single
    // type.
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
  for (rSelection* s : std::initializer_list<rSelection*>{&connectionSelection_, &baseSelection_, &toolSelection_,
                                                          &positionSelection_})
    commander_->RegisterSelection(s);
  if (rSelectionPool* pool = manager.GetSelectionPool()) pool->AddLayer("Nex1Connections");
  if (rSelectionController* controller = manager.GetSelectionController()) {
    // Each frame kind is added under two group names for the same class. SetFocusGroup uses the
    // ones without the "Group" ending, and so does the list given to the application context;
    // UnRegisterCommands has to remove both sets.
    controller->AddGroup("NexBaseSelectionGroup", rNexBaseSelection::ClassID);
    controller->AddGroup("NexToolSelectionGroup", rNexToolSelection::ClassID);
    controller->AddGroup("NexPositionSelectionGroup", rNexPositionSelection::ClassID);
    controller->AddGroup("NexBaseSelection", rNexBaseSelection::ClassID);
    controller->AddGroup("NexToolSelection", rNexToolSelection::ClassID);
    controller->AddGroup("NexPositionSelection", rNexPositionSelection::ClassID);
    controller->AddGroup("Nex1ConnectionSelection", rNex1ConnectionSelection::ClassID);
  }
}

// Withdraws the commands, groups and selections from the commander while it can still be reached,
// then frees the commands in either case. With the main window gone, only the freeing is done.
void TFormNex::UnRegisterCommands() {
  rCommander* commander = LiveMainWindow() ? commander_.data() : nullptr;
  if (commander) {
    rCommandManager& manager = commander->GetManager();
    bool running = false;
    // Looks through the whole command stack, not just its top. A command of this window that is
    // still running must be aborted before it is deleted below, or the manager would keep a
    // pointer to freed memory.
    for (int i = 0; i < manager.GetStackDepth(); ++i)
      for (auto& [name, command] : commands_) running = running || manager.GetStackCommand(i) == command;
    if (running) manager.Abort();
    if (rSelectionController* controller = manager.GetSelectionController())
      for (const char* group : {"NexBaseSelectionGroup", "NexToolSelectionGroup", "NexPositionSelectionGroup",
                                "NexBaseSelection", "NexToolSelection", "NexPositionSelection",
                                "Nex1ConnectionSelection"})
        controller->RemoveGroup(group);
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
  // Indexed by the frame kind the callers pass: 1 for bases, 2 for tools, 3 for positions. Entry 0
  // is a filler that the range test keeps out of reach.
  const char* names[] = {nullptr, "NexBaseSelection", "NexToolSelection", "NexPositionSelection"};
  if (group < 1 || group > 3 || !commander_) return;
  if (rSelectionController* controller = commander_->GetManager().GetSelectionController())
    controller->SetCurrentFocusGroup(names[group]);
}

// --- binding ------------------------------------------------------------------------

TFormMain* TFormNex::LiveMainWindow() const {
  // A set pointer is not enough. qobject_cast asks for the object's present dynamic type, so a
  // main window whose own destructor has already run, and which is now deleting its children,
  // gives null here. Anything that touches the world, the commander or the renderer goes by this
  // answer.
  return mainWindow_ ? qobject_cast<TFormMain*>(static_cast<QObject*>(mainWindow_)) : nullptr;
}

// The condition for the transfer buttons: a component is bound, it has a link, and the link is
// connected at this moment. A link that exists but is not connected does not count.
bool TFormNex::Ready() const { return link_ && bound_ && link_->IsConnected(); }

void TFormNex::ForgetConfirmedHosts() { rEnvironment::GetGlobal()->SetEntry(kConfirmedHostsKey, nullptr, 0); }

void TFormNex::SetConnectionResource(rSimResource* component) { Bind(component, false); }

// Asks the user once per host. A yes is stored and found again by exact comparison the next time;
// a no is not stored, so the question returns when a component with that host is next added.
bool TFormNex::MayConnect(const rString& host) {
  if (host.IsEmpty()) return true;  // the link itself refuses without a host
  for (const rString& h : NexConfirmedHosts())
    if (h == host) return true;
  const int answer = dIzuzDialog::GetGlobal()->Message(
      rxlt("The layout links a robot to the NEX controller at %1.\nConnect to this host?", host.c_str()),
      rxlt("NEX Controller"), dIzuzDialog::Confirmation, dIzuzDialog::ButtonsYesNo);
  if (answer != dIzuzDialog::AnswerYes) return false;
  NexRememberHost(host);
  return true;
}

// Moves the window from one bound component to another, or to none. Everything that belongs to the
// old one goes first, then link, lists and selection are made for the new one, then the panels are
// refilled. With ask set, the user must agree to the host before the link is connected; without
// agreement the component stays bound with an unconnected link.
void TFormNex::Bind(rSimResource* component, bool ask) {
  ClearToolFrames();
  ClearBaseFrames();
  bool billboardReset = false;
  if (bound_ && billboards_ && billboards_->HasBillboard(bound_)) {
    billboards_->SetLook(bound_, rNexBillboards::Normal);
    billboardReset = true;
  }
  bool unbound = false;
  // Binding the component that is already bound, or passing null, means unbind. With A bound,
  // Bind(A) clears the positions, disconnects the link and goes on as if null had been passed.
  // With nothing bound, Bind(null) finds nothing to undo and only refreshes the panels.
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
  // The lists are built on the link below, so they are dropped before it.
  lists_.reset();
  link_.reset();
  connection_ = nullptr;
  bound_ = component;
  connectionSelection_.SetConnection(nullptr);

  if (bound_) {
    connection_ = FindNexConnection(bound_);
    if (connection_) {
      // MakeLink may be unset or may return null. The component is then bound without a link, and
      // the lists, the buttons and the poll stay off.
      link_ = MakeLink ? MakeLink(connection_) : nullptr;
      connectionSelection_.SetConnection(connection_);
    }
    if (link_) {
      // An empty root or path from the link does not overwrite the stored one, so the value of an
      // earlier link stays in use.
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
      if (!link_->GetProgramPath().IsEmpty()) programPath_ = link_->GetProgramPath();
      lists_ = std::make_unique<rNexFrameLists>(*link_);
      if (!ask || MayConnect(link_->GetHost())) ConnectBound();
    } else {
      programName_ = rString();
    }
  } else {
    programName_ = rString();
  }
  if (!billboardReset) {
    BuildToolFrames();
    BuildBaseFrames();
  }
  RefreshListViewPrograms();
  RefreshListViewTools();
  RefreshListViewBases();
  ApplyTagRule();
  if (unbound) Redraw();
  // Gives the link half a second before its billboard is judged: ConnectionTimerTimer runs once,
  // 500 ms from here, and shows Active or Inactive by whether data is being received by then.
  connectionTimer_->start();
  // Polling needs both a link and a window on screen. A bind made while the window is hidden
  // leaves the timer stopped, and FormShow starts it later.
  if (link_ && visible_) procTimer_->start();
  else procTimer_->stop();
}

// Needs link_ and bound_ to be set, which Bind has made sure of. The billboard is shown as Active
// straight after the call and corrected by the connection timer if nothing is received.
void TFormNex::ConnectBound() {
  rProgressContext::Instance progress(rxlt("Connecting to NEX..."));
  link_->Connect();
  if (billboards_) billboards_->SetLook(bound_, rNexBillboards::Active);
  rString name = link_->GetProgramName();
  if (name.Length() > kProgramNameMax) name = name.Substring(0, kProgramNameMax);
  programName_ = name;
  // Recording the name as already shown keeps the first poll from taking it for a program change,
  // which would rebuild the frames and load the positions a second time.
  shownProgram_ = name;
  procName_->setText(NexText(name));
  ShowModes(true);
  ButtonResetCycleTimeClick();
}

// Has to be called again after anything that changes the connection, because the widgets do not
// watch the link themselves. It searches all descendants, so a new control only needs the property
// to take part.
void TFormNex::ApplyTagRule() {
  const bool on = link_ && link_->IsConnected();
  for (QWidget* w : findChildren<QWidget*>())
    if (w->property(kTagProperty).toInt() == 1) w->setEnabled(on);
}

// The elements are placed before the render request, so that the picture shows bases that were
// edited or loaded since the last one.
void TFormNex::Redraw() {
  PlaceBaseElements();
  if (TFormMain* main = LiveMainWindow()) main->RequestRender(false);
}

// --- show and hide --------------------------------------------------------------------

void TFormNex::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Qt also sends a show event when a minimized window is restored, so visible_ decides whether
  // the work is still to be done. hideEvent pairs with it in the same way.
  if (!visible_) FormShow();
}

void TFormNex::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (visible_) FormHide();
}

// Creates the billboards for the current world before setting the bound component's look, since
// the look belongs to a billboard. The poll starts only when there is a link to ask.
void TFormNex::FormShow() {
  TFormMain* main = LiveMainWindow();
  rSimContext* context = main ? main->GetSimContext() : nullptr;
  if (billboards_ && context) {
    billboards_->CreateBillboards(context->Simulation.GetWorld());
    if (bound_) billboards_->SetLook(bound_, link_ && link_->IsReceiving() ? rNexBillboards::Active
                                                                          : rNexBillboards::Inactive);
    if (rLayer* layer = billboards_->GetLayer()) layer->SetVisibility(true);
  }
  ApplyTagRule();
  Redraw();
  visible_ = true;
  if (link_) procTimer_->start();
}

void TFormNex::FormHide() {
  // Cleared first, so that a component added from here on is ignored by OnResourceAdded and a bind
  // does not start the poll.
  visible_ = false;
  procTimer_->stop();
  if (billboards_ && LiveMainWindow()) {
    // The frame elements go with the billboards: the frames leave them.
    ClearToolFrames();
    ClearBaseFrames();
    ClearPositions();
    // setChecked does not run the click handlers; the frames have already been cleared above, so
    // only the marks are left to remove.
    showBasesBox_->setChecked(false);
    showToolsBox_->setChecked(false);
    billboards_->ClearBillboards();
    if (rLayer* layer = billboards_->GetLayer()) layer->SetVisibility(false);
  }
  if (TFormMain* main = LiveMainWindow()) main->RequestRender(false);
}

// --- world events ---------------------------------------------------------------------

void TFormNex::OnResourceAdded(rSimResource* component) {
  if (!visible_ || !billboards_) return;
  // Components that get no billboard are not candidates for a binding, and the current binding
  // stays as it is.
  if (!billboards_->AddBillboard(component)) return;
  // A component that arrives with a layout names its controller's host
  // itself: it is bound, and called only when the user agrees.
  Bind(component, true);
}

void TFormNex::OnResourceRemoved(rSimResource* component) {
  // Unbinds while the billboard still exists, because Bind puts its look back to Normal and clears
  // the frames that hang in it. The removal of the billboard has to come after.
  if (component && component == bound_) Bind(nullptr, false);
  if (billboards_) billboards_->RemoveBillboard(component);
}

// Judges each start of the simulation against the last polled program state while the link is
// receiving. An ended or missing program is reported and its state set to 0, and 0 is what makes
// the last step stop the simulation again. With a stopped or active program the start is let
// through here.
void TFormNex::OnSimulationRunning(Kinetra*, bool running) {
  if (!running || !link_ || !link_->IsConnected() || !link_->IsReceiving()) return;
  TFormMain* main = LiveMainWindow();
  rSimContext* context = main ? main->GetSimContext() : nullptr;
  if (programState_ == rNex1Connection::ProgramEnd) {
    dIzuzDialog::GetGlobal()->Message(rxlt("Program reached the end.\nPlease reset before starting simulation."),
                                      rxlt("NEX Controller"), dIzuzDialog::Information, dIzuzDialog::ButtonsOK);
    programState_ = 0;
  } else if (programState_ == rNex1Connection::ProgramFree) {
    dIzuzDialog::GetGlobal()->Message(rxlt("No NEX Program loaded.\nPlease load before starting simulation."),
                                      rxlt("NEX Controller"), dIzuzDialog::Information, dIzuzDialog::ButtonsOK);
    // Setting the state to 0 also makes the next poll see a change, so FollowProgramState runs
    // again even if the controller still reports the same state.
    programState_ = 0;
  } else if (programState_ == 0) {
    // The user should learn why the start did not take.
    if (rMessageContext* messages = rMessageContext::Get())
      messages->AddMessage(rxlt("NEX Controller: the simulation was stopped, the controller's program state is not "
                                "known yet"));
  }
  if (programState_ == 0 && context) {
    // Forwarding is switched off around the stop, as at every place in this class where the
    // controller's state drives the simulation. The stop may raise the run state event again; that
    // call returns at the first test because running is false.
    link_->SetForwarding(false);
    context->SetRunning(false);
    link_->SetForwarding(true);
  }
}

// Stops its own timer, so each bind gets one late check and not a repeating one.
void TFormNex::ConnectionTimerTimer() {
  connectionTimer_->stop();
  if (bound_ && billboards_)
    billboards_->SetLook(bound_, link_ && link_->IsReceiving() ? rNexBillboards::Active : rNexBillboards::Inactive);
  if (TFormMain* main = LiveMainWindow()) main->RequestRender(false);
}

// --- frames ---------------------------------------------------------------------------

void TFormNex::ClearBaseFrames() {
  // A drag still working on a base frame is aborted first, then the selection lets go of its
  // frame, and only then are the frames freed. In another order the command or the selection would
  // be left holding a frame that no longer exists.
  if (commander_ && LiveMainWindow())
    for (rNexFrameDragCommand* drag : drags_)
      if (drag->GetFrameKind() == NexBaseFrame && drag->IsActive()) commander_->GetManager().Abort();
  baseSelection_.SetCurrentFrame(nullptr);
  if (lists_) lists_->ClearBases();
  bases_->clear();
}

// Keeps the same order as ClearBaseFrames, abort, deselect, free, but leaves drags of bases and
// positions running.
void TFormNex::ClearToolFrames() {
  if (commander_ && LiveMainWindow())
    for (rNexFrameDragCommand* drag : drags_)
      if (drag->GetFrameKind() == NexToolFrame && drag->IsActive()) commander_->GetManager().Abort();
  toolSelection_.SetCurrentFrame(nullptr);
  if (lists_) lists_->ClearTools();
  tools_->clear();
}

// Starts by clearing, so it can be called at any time to rebuild. If the box is unticked, or there
// is no link or controller, it ends with no frames and an empty list.
void TFormNex::BuildBaseFrames() {
  ClearBaseFrames();
  if (!lists_ || !bound_ || !link_ || !link_->GetController() || !showBasesBox_->isChecked()) return;
  lists_->ReadBases(bound_);
  // Runs from 0 up to and including kNexBaseCount. Base 0 is built because positions can hang in
  // its element, but its frame is hidden below and SelectFrameRow does not offer it.
  for (int n = 0; n <= kNexBaseCount; ++n) {
    rNexBase* base = lists_->Base(n);
    if (!base) continue;
    base->node = billboards_ ? billboards_->BaseElement(bound_, n) : nullptr;
    // The frame gets a default matrix because the placement is carried by the element it hangs in:
    // PlaceBaseElements puts editMatrix there. With the placement in both, it would be applied
    // twice.
    base->frame.SetMatrix(rMatrix());
    if (rFrameSet* set = billboards_ ? billboards_->BaseSet(bound_, n) : nullptr) {
      set->AddFrame(&base->frame);
      set->SetChanged();
    }
    if (n == 0) base->frame.UnsetFlag(rFrame::Visible);
  }
  PlaceBaseElements();
  RefreshListViewBases();
}

// All tools share one element and one frame set of the bound component, unlike the bases, which
// have one of each per number. That is why the set is told of the change once, after the loop, and
// why the numbers start at 1.
void TFormNex::BuildToolFrames() {
  ClearToolFrames();
  if (!lists_ || !bound_ || !link_ || !link_->GetController() || !showToolsBox_->isChecked()) return;
  lists_->ReadTools(bound_);
  rFrameSet* set = billboards_ ? billboards_->ToolSet(bound_) : nullptr;
  for (int n = 1; n <= kNexToolCount; ++n) {
    rNexTool* tool = lists_->Tool(n);
    if (!tool) continue;
    tool->node = billboards_ ? billboards_->ToolElement(bound_) : nullptr;
    if (set) set->AddFrame(&tool->frame);
  }
  if (set) set->SetChanged();
  RefreshListViewTools();
}

// Copies each base's edited matrix to its element, which moves whatever hangs in it, the positions
// of that base included. Numbers without a base or an element are skipped, so it may be called
// while no frames are built.
void TFormNex::PlaceBaseElements() {
  if (!lists_ || !bound_ || !billboards_) return;
  for (int n = 0; n <= kNexBaseCount; ++n) {
    rNexBase* base = lists_->Base(n);
    rDsgGroup* element = billboards_->BaseElement(bound_, n);
    if (base && element && element->GetTransforms()) element->GetTransforms()->SetLocalMatrix(*base->editMatrix);
  }
}

// Calls both handlers itself because setChecked does not emit clicked. Switching off therefore
// clears the frames, and switching on builds them.
void TFormNex::SetShowBoxes(bool on) {
  for (QCheckBox* box : {showBasesBox_, showToolsBox_}) box->setChecked(on);
  CheckBoxShowBasesClick();
  CheckBoxShowToolsClick();
}

void TFormNex::CheckBoxShowBasesClick() {
  if (showBasesBox_->isChecked()) BuildBaseFrames();
  else ClearBaseFrames();
  Redraw();
}

void TFormNex::CheckBoxShowToolsClick() {
  if (showToolsBox_->isChecked()) BuildToolFrames();
  else ClearToolFrames();
  Redraw();
}

// Frees the positions in the same order as the other frames and forgets the remembered row, which
// would otherwise name a position the context menu can no longer find.
void TFormNex::ClearPositions() {
  if (commander_ && LiveMainWindow())
    for (rNexFrameDragCommand* drag : drags_)
      if (drag->GetFrameKind() == NexPositionFrame && drag->IsActive()) commander_->GetManager().Abort();
  positionSelection_.SetCurrentFrame(nullptr);
  positions_.clear();
  positionStates_.clear();
  haveRemembered_ = false;
  rememberedRow_ = rString();
  // The old value is put back instead of false, so that a call made while another method is
  // filling a list does not end that method's protection too early.
  const bool held = fillingLists_;
  fillingLists_ = true;
  positionsList_->clear();
  fillingLists_ = held;
}

// Returns the first position with exactly this name, or null. The pointer is good only until the
// next ClearPositions or program load, so callers look it up by name each time and do not keep it.
rNexPosition* TFormNex::FindPosition(const rString& name) const {
  for (const auto& p : positions_)
    if (p->frame.GetName() == name) return p.get();
  return nullptr;
}

void TFormNex::LoadProgramPositions(const rString& program) {
  // Needs the element of base 0, because that is where a position with an unusable base number is
  // put. If it is missing, the method returns before clearing anything.
  if (!bound_ || !link_ || !billboards_ || !billboards_->BaseElement(bound_, 0)) return;
  ClearPositions();
  Redraw();
  std::vector<std::string> lines;
  std::vector<rString> warnings;
  // The declarations come from the program's data file, the values from the controller through the
  // link. Problems found on the way are collected and posted together once the positions stand.
  rNexReadDatFile(programRoot_, programPath_, program, lines, &warnings);
  const std::vector<rNexDatPosition> declared = rNexScanDatLines(lines, &warnings);
  positions_ = rNexLoadProgramPositions(*link_, program, declared, bound_);
  for (auto& p : positions_) {
    // A base number outside the known range falls back to base 0, so that -1, for example, still
    // gives an element and a frame set to hang in. The list then shows such a position as BASE[0].
    if (p->baseNumber < 0 || p->baseNumber > kNexBaseCount) p->baseNumber = 0;
    p->node = billboards_->BaseElement(bound_, p->baseNumber);
    if (rFrameSet* set = billboards_->PositionSet(bound_, p->baseNumber)) {
      set->AddFrame(&p->frame);
      set->SetChanged();
    }
  }
  if (rMessageContext* messages = rMessageContext::Get())
    for (const rString& w : warnings) messages->AddMessage(w);
  RefreshListViewPositions();
  Redraw();
}

// --- lists ------------------------------------------------------------------------------

void TFormNex::FillFrameList(QTreeWidget* list, const std::vector<rNexFrameLists::Row>& rows) {
  // Rows are written in the order of the vector, and ReadTicks relies on this: it matches list row
  // i to entry i. The flag keeps the rebuild from being taken for a selection by the user.
  const bool held = fillingLists_;
  fillingLists_ = true;
  list->clear();
  for (const rNexFrameLists::Row& row : rows) {
    auto* item = new QTreeWidgetItem(list, {NexText(row.caption), rxlt(rNexStatusText(row.state))});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, row.ticked ? Qt::Checked : Qt::Unchecked);
  }
  fillingLists_ = held;
}

// Must be called before FillFrameList wherever the user's ticks should survive, because the refill
// draws them from the rows. It stops at the shorter of the two, so an empty list changes nothing.
void TFormNex::ReadTicks(QTreeWidget* list, std::vector<rNexFrameLists::Row>& rows) {
  for (int i = 0; i < list->topLevelItemCount() && std::size_t(i) < rows.size(); ++i)
    rows[std::size_t(i)].ticked = list->topLevelItem(i)->checkState(0) == Qt::Checked;
}

void TFormNex::RefreshListViewBases() {
  if (!lists_ || lists_->BaseRows().empty()) {
    FillFrameList(bases_, {});
    return;
  }
  lists_->Refresh();
  FillFrameList(bases_, lists_->BaseRows());
}

void TFormNex::RefreshListViewTools() {
  if (!lists_ || lists_->ToolRows().empty()) {
    FillFrameList(tools_, {});
    return;
  }
  lists_->Refresh();
  FillFrameList(tools_, lists_->ToolRows());
}

// Reads every listed position from the controller again and compares it with the local frame, so
// its cost grows with the list. A failed read is handed to the comparison as such.
void TFormNex::RefreshListViewPositions() {
  std::vector<bool> ticks;
  // Ticks are kept by row number, which holds as long as positions_ has not changed since the last
  // fill. After a program load the list is already empty, so all rows start unticked.
  for (int i = 0; i < positionsList_->topLevelItemCount(); ++i)
    ticks.push_back(positionsList_->topLevelItem(i)->checkState(0) == Qt::Checked);
  positionStates_.assign(positions_.size(), rNexSyncState::Undefined);
  const bool held = fillingLists_;
  fillingLists_ = true;
  positionsList_->clear();
  for (std::size_t i = 0; i < positions_.size(); ++i) {
    rNexPosition& p = *positions_[i];
    rNexPosition fresh;
    const bool read = link_ && rNexLoadPosition(*link_, p.module, p.frame.GetName(), fresh);
    positionStates_[i] = rNexCompare(read, fresh.frame.GetMatrix(), p.frame.GetMatrix());
    auto* item = new QTreeWidgetItem(positionsList_, {NexText(p.frame.GetName()),
                                                      rxlt(rNexStatusText(positionStates_[i])),
                                                      QString("BASE[%1]").arg(p.baseNumber)});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, i < ticks.size() && ticks[i] ? Qt::Checked : Qt::Unchecked);
  }
  fillingLists_ = held;
}

void TFormNex::SelectFrameRow(int kind, QTreeWidgetItem* item) {
  if (fillingLists_) return;
  // Remembered by name for the context menu and for Move. A null item, sent when the selection
  // goes, forgets the row, while the frame selected in the scene is left as it is.
  if (kind == NexPositionFrame) {
    haveRemembered_ = item != nullptr;
    rememberedRow_ = item ? NexText(item->text(0)) : rString();
  }
  if (!item) return;
  const rString caption = NexText(item->text(0));
  rNexFrame* frame = nullptr;
  rNexFrameSelection* selection = nullptr;
  if (kind == NexBaseFrame && lists_) {
    for (int n = 1; n <= kNexBaseCount && !frame; ++n)
      if (rNexBase* b = lists_->Base(n); b && b->frame.GetName() == caption) frame = b;
    selection = &baseSelection_;
  } else if (kind == NexToolFrame && lists_) {
    for (int n = 1; n <= kNexToolCount && !frame; ++n)
      if (rNexTool* t = lists_->Tool(n); t && t->frame.GetName() == caption) frame = t;
    selection = &toolSelection_;
  } else if (kind == NexPositionFrame) {
    frame = FindPosition(caption);
    selection = &positionSelection_;
  }
  if (!frame || !selection) return;
  // The focus group is switched before the frame is set, so that the selection that gets the frame
  // is the one in focus.
  SetFocusGroup(kind);
  selection->SetCurrentFrame(frame);
  if (TFormMain* main = LiveMainWindow()) main->RunDeferredCallback();
}

// Runs for every change a drag command reports. The ticks are read back first, since the refill
// would otherwise undo what the user ticked since the last one.
void TFormNex::OnFrameModified(rNexFrame* frame) {
  if (!frame) return;
  if (lists_) {
    ReadTicks(bases_, lists_->BaseRows());
    ReadTicks(tools_, lists_->ToolRows());
    lists_->FrameModified(frame);
    FillFrameList(bases_, lists_->BaseRows());
    FillFrameList(tools_, lists_->ToolRows());
  }
  for (int i = 0; i < positionsList_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = positionsList_->topLevelItem(i);
    if (NexText(item->text(0)) != frame->frame.GetName()) continue;
    // Ticks the row as well as marking it, so that the next press of "To NEX" sends the edited
    // position without further clicks.
    item->setCheckState(0, Qt::Checked);
    item->setText(1, rxlt("Modified"));
    if (std::size_t(i) < positionStates_.size()) positionStates_[std::size_t(i)] = rNexSyncState::Modified;
  }
  // After a base was dragged, its element has to follow the edited matrix.
  PlaceBaseElements();
}

// --- transfers ----------------------------------------------------------------------------

void TFormNex::ButtonDownloadBasesClick() {
  // Download means from this window to the controller, the button "To NEX"; upload is the opposite
  // way. All four base and tool handlers read the ticks, transfer, then refill, because the
  // transfer works on the rows and not on the widgets.
  if (!Ready() || !lists_) return;
  ReadTicks(bases_, lists_->BaseRows());
  lists_->SendTickedBases();
  FillFrameList(bases_, lists_->BaseRows());
  SetFocusGroup(NexBaseFrame);
  Redraw();
}

void TFormNex::ButtonUploadBasesClick() {
  if (!Ready() || !lists_) return;
  ReadTicks(bases_, lists_->BaseRows());
  lists_->LoadTickedBases();
  FillFrameList(bases_, lists_->BaseRows());
  SetFocusGroup(NexBaseFrame);
  Redraw();
}

void TFormNex::ButtonDownloadToolsClick() {
  if (!Ready() || !lists_) return;
  ReadTicks(tools_, lists_->ToolRows());
  lists_->SendTickedTools();
  FillFrameList(tools_, lists_->ToolRows());
  SetFocusGroup(NexToolFrame);
  Redraw();
}

void TFormNex::ButtonUploadToolsClick() {
  if (!Ready() || !lists_) return;
  ReadTicks(tools_, lists_->ToolRows());
  lists_->LoadTickedTools();
  // Loaded tool values change frames that are already in the shared set, so the set has to be
  // told.
  if (rFrameSet* set = billboards_ ? billboards_->ToolSet(bound_) : nullptr) set->SetChanged();
  FillFrameList(tools_, lists_->ToolRows());
  SetFocusGroup(NexToolFrame);
  Redraw();
}

// Overwrites the local frames with the controller's values, which discards local edits of the
// ticked rows. A row whose read fails is skipped and keeps its tick.
void TFormNex::ButtonUploadPositionsClick() {
  if (!Ready() || !link_->GetController()) return;
  for (int i = 0; i < positionsList_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = positionsList_->topLevelItem(i);
    if (item->checkState(0) != Qt::Checked) continue;
    rNexPosition* p = FindPosition(NexText(item->text(0)));
    if (!p || !rNexLoadPosition(*link_, p->module, p->frame.GetName(), *p)) continue;
    item->setCheckState(0, Qt::Unchecked);
    if (rFrameSet* set = p->frame.GetSet()) set->SetChanged();
  }
  // Comes after the ticks were taken off, because the refresh carries them over: rows that went
  // through return unticked, failed ones stay ticked for another try.
  RefreshListViewPositions();
  SetFocusGroup(NexPositionFrame);
  Redraw();
}

void TFormNex::ButtonDownloadPositionsClick() {
  if (!Ready()) return;
  for (int i = 0; i < positionsList_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = positionsList_->topLevelItem(i);
    if (item->checkState(0) != Qt::Checked) continue;
    const rString caption = NexText(item->text(0));
    if (SendPosition(caption)) {
      item->setCheckState(0, Qt::Unchecked);
    } else {
      // A failure is reported per row and the loop goes on, so one bad position does not hold back
      // the others.
      dIzuzDialog::GetGlobal()->Message((rString(rxlt("Failed to download position ")) + caption).c_str(),
                                        rxlt("Warning"), dIzuzDialog::Warning, dIzuzDialog::ButtonsOK);
    }
  }
  RefreshListViewPositions();
  SetFocusGroup(NexPositionFrame);
  Redraw();
}

// Reads the controller's record, changes it and writes it back, so fields not set here keep the
// controller's values. It fails without writing when the window is not ready, the position is
// unknown, the read fails or the record is not of the E6 type. The poll is paused meanwhile and
// resumes on every way out.
bool TFormNex::SendPosition(const rString& name) {
  if (!Ready()) return false;
  rNexPosition* p = FindPosition(name);
  if (!p) return false;
  NexTimerPause pause(procTimer_);
  NexPosition record;
  // The controller's variable is the position's name with an X in front, in capitals: "p1" becomes
  // "XP1". Move builds it the same way.
  const rString variable = (rString("X") + name).Upper();
  if (link_->ReadPositionRecord(p->module.c_str(), variable.c_str(), &record) != 0 ||
      record.type != nex::kPositionE6)
    return false;
  // The states are set before the matrix is converted into the record: 4 for the first six axes, 3
  // for the remaining ones and for s and t.
  for (int i = 0; i < nex::kAxisCount; ++i) record.axes[i].state = i < 6 ? 4 : 3;
  record.s.state = 3;
  record.t.state = 3;
  rNexMatrixToPosition(p->frame.GetMatrix(), record);
  return link_->WritePositionRecord(p->module.c_str(), variable.c_str(), &record) == 0;
}

// --- the program panel ------------------------------------------------------------------

void TFormNex::ShowModes(bool) {
  if (!link_) return;
  // While this is set, the slider's handler returns at once. That is also why the speed label has
  // to be set here and not left to the handler: a reading of 40 moves the slider to 40 and writes
  // "Speed 40%".
  updating_ = true;
  rString answer;
  int percent = 0;
  // A failed read or an answer that cannot be parsed leaves the slider as it was, so one missed
  // poll does not make the panel jump.
  if (link_->ReadVariable("", "$OV_PRO", answer) == 0 && rNexOverrideOf(answer, percent)) {
    speed_->setValue(percent);
    speedLabel_->setText(rxlt("Speed %1", Format("%d%%", percent).c_str()));
  }
  if (link_->ReadVariable("", "$MODE_OP", answer) == 0) mode_->setCurrentIndex(rNexModeIndexOf(answer));
  proMode_->setCurrentIndex(rNexProgramModeIndexOf(link_->GetProgramMode()));
  updating_ = false;
}

void TFormNex::ButtonResetCycleTimeClick() {
  if (link_) link_->ResetCycleTime();
  motionTime_->setText("0.0");
}

// One poll, every 100 ms. It shows time, name and modes, lets frames and positions follow a
// changed program, and passes a changed state on to the simulation. The order matters: the program
// change is handled before the state, and the render request comes at the end.
void TFormNex::ProcTimerTimer() {
  // A lost connection empties the panels and stops the poll, so this branch runs once per loss. A
  // new bind, or showing the window again, starts the timer.
  if (!link_ || !link_->IsConnected()) {
    SetShowBoxes(false);
    ClearPositions();
    const bool held = fillingLists_;
    fillingLists_ = true;
    programs_->clear();
    fillingLists_ = held;
    procName_->clear();
    motionTime_->clear();
    shownProgram_ = rString();
    procTimer_->stop();
    ApplyTagRule();
    Redraw();
    return;
  }
  const int state = link_->PollProgramState();
  const double seconds = link_->GetCycleTime();
  // A time that is not finite shows as blank; 12.34 seconds shows as "12.3".
  motionTime_->setText(std::isfinite(seconds) ? QString::asprintf("%.1f", seconds) : QString());
  rString name = link_->GetProgramName();
  if (name.Length() > kProgramNameMax) name = name.Substring(0, kProgramNameMax);
  if (!choosing_) ShowModes(false);
  bool redraw = false;
  // An empty name clears nothing, but it is stored as the shown one below. A program that goes
  // from "a" to empty and back to "a" therefore counts as changed and is loaded again.
  if (name != shownProgram_ && !name.IsEmpty()) {
    // The controller changed program: frames and positions follow it.
    for (QCheckBox* box : {showBasesBox_, showToolsBox_})
      if (box->isChecked()) {
        // Switched off and on through the handlers, because setChecked alone would rebuild
        // nothing.
        box->setChecked(false);
        box == showBasesBox_ ? CheckBoxShowBasesClick() : CheckBoxShowToolsClick();
        box->setChecked(true);
        box == showBasesBox_ ? CheckBoxShowBasesClick() : CheckBoxShowToolsClick();
      }
    ClearPositions();
    programName_ = name;
    RefreshListViewPrograms();
    redraw = true;
  }
  shownProgram_ = name;
  procName_->setText(NexText(name));
  // The state is stored before the simulation follows it: the start check
  // (OnSimulationRunning) then judges the state that started it.
  const int previous = programState_;
  programState_ = state;
  if (state != previous) FollowProgramState(state);
  TFormMain* main = LiveMainWindow();
  rSimContext* context = main ? main->GetSimContext() : nullptr;
  // Checked at every poll, not only on a change. If the user starts the simulation while the
  // controller stays stopped, OnSimulationRunning lets it pass and FollowProgramState is not
  // called; the next poll stops it here.
  if (state == rNex1Connection::ProgramStop && context && context->Simulation.IsRunning()) {
    link_->SetForwarding(false);
    context->SetRunning(false);
    link_->SetForwarding(true);
  }
  if (redraw) Redraw();
}

// Called only when the state differs from the last one, so a reset or start is passed on once and
// not at each poll. A state not listed in the switch leaves the simulation alone.
void TFormNex::FollowProgramState(int state) {
  TFormMain* main = LiveMainWindow();
  rSimContext* context = main ? main->GetSimContext() : nullptr;
  if (!context || !link_) return;
  link_->SetForwarding(false);
  switch (state) {
    case rNex1Connection::ProgramReset: context->ResetSimulation(); break;
    case rNex1Connection::ProgramStop:
    case rNex1Connection::ProgramEnd: context->SetRunning(false); break;
    case rNex1Connection::ProgramActive: context->SetRunning(true); break;
    case rNex1Connection::ProgramFree:
      // With no program loaded, its frames and positions have nothing to belong to, so they go
      // along with the stop.
      SetShowBoxes(false);
      ClearPositions();
      context->SetRunning(false);
      Redraw();
      break;
    default: break;
  }
  // The link is tested again because the switch calls out of this class, and code run from there
  // could have bound something else.
  if (link_) link_->SetForwarding(true);
}

// The list is emptied even when no link can answer, so it does not show the programs of an earlier
// controller.
void TFormNex::RefreshListViewPrograms() {
  const bool held = fillingLists_;
  fillingLists_ = true;
  programs_->clear();
  fillingLists_ = held;
  if (!link_ || link_->GetClientStatus() != 0) return;
  // The two parts are joined as they are, with no separator added, so one of them has to bring it.
  const rString folder = programRoot_ + programPath_;
  programName_ = link_->GetProgramName().Lower();
  std::vector<rString> warnings;
  const std::vector<rNexProgramFile> files = rNexListPrograms(folder, programName_, &warnings);
  if (rMessageContext* messages = rMessageContext::Get())
    for (const rString& w : warnings) messages->AddMessage(w);
  QListWidgetItem* current = nullptr;
  fillingLists_ = true;
  for (const rNexProgramFile& f : files) {
    auto* item = new QListWidgetItem(NexText(f.caption), programs_);
    item->setData(Qt::UserRole, 1);
    if (f.current && !current) current = item;
  }
  // The flag is put back before the current row is set. Left on, it would make the handler of the
  // list return early and the positions would not be loaded.
  fillingLists_ = held;
  // Selecting the current program loads its positions.
  if (current) programs_->setCurrentItem(current);
}

// Without a remembered row both moves are disabled. With one, the linear move is always offered,
// while PTP also needs the position to be found and the analysis to run through; an analysis that
// finds no reachable row still leaves PTP enabled, and Move handles that case.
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
  if (!FindPosition(rememberedRow_) || !AnalyseConfigurations()) movePtp_->setEnabled(false);
}

// Works out which configurations reach the remembered position and stores reachable and t in each
// row of configurations_, which Move reads later. The rows are reset first, so a failed run leaves
// none marked as reachable. True means the analysis was carried out, not that some row is
// reachable.
bool TFormNex::AnalyseConfigurations() {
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
  rSimBaseFrame currentBase, currentTool;
  currentBase.SetName("_%_CurrentNexBase__%");
  currentBase.Node().Set(worldBase);
  currentBase.SetPosition(baseMatrix);
  currentTool.SetName("_%_CurrentNexTool__%");
  currentTool.Node().Set(flange);
  currentTool.SetPosition(toolMatrix);
  // Declared after the two frames on purpose: locals are destroyed in reverse order, so the point
  // goes before the base and tool frames it refers to.
  std::unique_ptr<rJointSet> point(controller->CreatePoint());
  auto* chain = dynamic_cast<rKinChain*>(point.get());
  if (!chain) return false;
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
  // First pass: only the configurations this robot's kinematics offers as steps are kept as
  // candidates. The second pass solves each of them and strikes out those that have no solution or
  // break a joint limit.
  for (rNexConfigurationRow& row : configurations_)
    for (int i = 0; i < config->GetStepCount(); ++i)
      if (config->GetStep(i) == rString(row.bits)) row.reachable = true;
  const rString kept = config->GetValue();
  for (rNexConfigurationRow& row : configurations_) {
    if (!row.reachable) continue;
    config->SetValue(rString(row.bits));
    // The configuration is set before solving, because the solution depends on it. The value kept
    // above is put back after the loop.
    if (!chain->Inverse()) {
      row.reachable = false;
      continue;
    }
    for (int j = 0; j < 6 && j < kin->GetJointCount() && j < master->GetDestCount(); ++j) {
      const double value = master->GetDest(j) ? *master->GetDest(j) : 0.0;
      rSimJointInfo* joint = controller->GetJoint(j);
      if (joint && !joint->CheckLimits(value)) {
        row.reachable = false;
        break;
      }
      // Bit j of t is set when joint j is negative. Joint values of 10, -90, 90, 0, -5 and 0 set
      // bits 1 and 4, so t is 2 + 16 = 18. Zero counts as not negative.
      if (value < 0.0) row.t |= 1 << j;
    }
  }
  config->SetValue(kept);
  return true;
}

// Kind 0 moves home, 1 moves PTP and any other kind moves linearly to the remembered position. The
// result is 0 on success, -1 without a message box when the move could not be prepared, and
// otherwise the link's own code, shown with its last message. The poll stays paused while that box
// is open.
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
      // Uses the table as the context menu's analysis left it, and looks for the row nearest to
      // the s value in the record. Only s and t are taken from the row; the place itself comes
      // from the frame's matrix.
      const int row = rNexNearestReachableRow(configurations_, record.s.value);
      if (row >= 0) {
        record.s = {configurations_[std::size_t(row)].s, 1};
        record.t = {configurations_[std::size_t(row)].t, 1};
      } else {
        // With no reachable row, s and t are not replaced; only their state changes to 2. The move
        // is still tried, and the link's answer decides.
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
