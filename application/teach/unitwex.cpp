#include "teach/unitwex.h"

#include <QAction>
#include <QActionGroup>
#include <QDockWidget>
#include <QEvent>
#include <algorithm>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QIcon>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSize>
#include <QSizePolicy>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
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

// The jog rows under the jog buttons: the area asks for the rows' whole
// height and scrolls them when it gets less.
class JogRowsArea final : public QScrollArea {
public:
  explicit JogRowsArea(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
  QSize sizeHint() const override {
    // The property panel fixes its height to its rows.
    const int rows = widget() ? widget()->minimumHeight() : 0;
    return {QScrollArea::sizeHint().width(), rows + 2 * frameWidth()};
  }
  QSize minimumSizeHint() const override { return {QScrollArea::minimumSizeHint().width(), 0}; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const bool eaten = QScrollArea::eventFilter(watched, event);
    if (watched == widget() && event->type() == QEvent::Resize) updateGeometry();
    return eaten;
  }
};

struct WexActionRow {
  const char* name;
  const char* caption;
  const char* hint;
  int tag;
  int kind;  // statement kind of an add action, 0 for none
};

// The window's actions; a Tag of -1 marks an action without a rule.
const WexActionRow kWexActions[] = {
    {"wexJogJoint", "Jog Joints", "Jog Joints by Dragging with Mouse", 0, 0},
    {"wexProgramNew", "New Program", "New Program", 4, 0},
    {"wexProgramLoad", "Load Program", "Load Program", 4, 0},
    {"wexProgramSave", "Save Program", "SaveProgram", 1, 0},
    {"wexProgramDelete", "Delete Program", "Delete Program", 1, 0},
    {"wexProgramSaveAsNex", "Export to Nexcode", "Export to Nexcode", 1, 0},
    {"wexRoutineNew", "New Sequence", "New Sequence", 1, 0},
    {"wexRoutineDelete", "Delete Sequence", "Delete Sequence", 2, 0},
    {"wexRoutineCopy", "Copy Sequence", "Copy Sequence", 2, 0},
    {"wexRoutineCut", "Cut Sequence", "Cut Sequence", 2, 0},
    {"wexRoutinePaste", "Paste Sequence", "Paste Sequence", 5, 0},
    {"wexRoutineRename", "Rename Sequence", "Rename Sequence", 2, 0},
    {"wexStatementAddPtp", "PTP", "Add Point To Point Motion", 10, rWexStatementGrid::StatementPtp},
    {"wexStatementAddLinear", "Linear", "Add Linear Motion Statement", 14, rWexStatementGrid::StatementLinear},
    {"wexStatementAddHome", "Move Home", "Add Move Home Statement", 10, rWexStatementGrid::StatementHome},
    {"wexStatementAddGrasp", "Grasp", "Grasp an Item with a Gripper", 22, rWexStatementGrid::StatementGrasp},
    {"wexStatementAddRelease", "Release", "Release grasped item", 38, rWexStatementGrid::StatementRelease},
    {"wexStatementAddSetBase", "Set Base", "Change base location", 14, rWexStatementGrid::StatementSetBase},
    {"wexStatementAddSetTool", "Set Tool", "Change tool location", 14, rWexStatementGrid::StatementSetTool},
    {"wexStatementAddSetBin", "Bin Out", "Set Bin Out", 6, rWexStatementGrid::StatementSetOutput},
    {"wexStatementAddWaitBin", "Bin In", "Wait For Binary Input", 6, rWexStatementGrid::StatementWaitInput},
    {"wexStatementAddCallRoutine", "Call Routine", "Call a Subroutine", 6, rWexStatementGrid::StatementCall},
    {"wexStatementAddDelay", "Delay", "Add Delay Statement", 2, rWexStatementGrid::StatementDelay},
    {"wexStatementAddComment", "Comment", "Add Comment Statement", 2, rWexStatementGrid::StatementComment},
    {"wexStatementAddHalt", "Halt Simulation", "Halt the Simulation", 6, rWexStatementGrid::StatementHalt},
    {"wexStatementAddStartRemoteRoutine", "Start Remote Routine", "Start a Remote Routine", 6,
     rWexStatementGrid::StatementRemoteCall},
    {"wexStatementAddWaitRemoteRoutine", "Wait for Remote Routine", "Wait for Remote Routine to Complete", 6,
     rWexStatementGrid::StatementRemoteWait},
    {"wexStatementDelete", "Delete", "Delete Current Statement", 3, 0},
    {"wexConnectComponents", "wexConnectComponents", "wexConnectComponents", -1, 0},
    {"wexRoutineViewSmall", "wexRoutineViewSmall", "wexRoutineViewSmall", -1, 0},
};

using wexwindow::kTagProperty;
using wexwindow::WexJogPicture;
using wexwindow::WexProgramPicture;
using wexwindow::WexRoutinePicture;
using wexwindow::WexStatementPictures;

const char* const kKindProperty = "zsStatementKind";

QString WexRoutineCaption(const rWexRoutine* routine) {
  const rString name(routine->name);
  return name.IsEmpty() ? QStringLiteral("Main") : QString::fromUtf8(name.c_str());
}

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

  BuildFrame();

  mainWindow_ = FindMainWindow(owner);
  if (!rASSERT(mainWindow_)) return;
  commander_ = mainWindow_->GetCommandManager();
  if (!rASSERT(commander_)) return;
  for (rCommandToolButton* b : findChildren<rCommandToolButton*>()) b->SetCommandManager(commander_);
  RegisterOwnCommands();
  rSimContext* context = mainWindow_->GetSimContext();
  grid_->SetSimContext(context);
  // A skin may bring its own billboard pictures; the program draws them
  // otherwise.
  QImage normal = mainWindow_->LoadSkinBitmap("imgWexProgramBillboard.tga");
  QImage active = mainWindow_->LoadSkinBitmap("imgWexProgramActiveBillboard.tga");
  if (normal.isNull()) normal = rWexBillboards::DefaultPicture(false);
  if (active.isNull()) active = rWexBillboards::DefaultPicture(true);
  billboards_ = std::make_unique<rWexBillboards>(&commander_->GetManager(), normal, active);
  billboards_->SetBindHandler([this](rWexExecutor* executor) { BindExecutor(executor, true); });
  billboards_->SetRemovedHandler([this](rWexExecutor* gone) {
    // The bound executor's own death is handled by OnExecutorDestroyed;
    // another's dying still unbinds, as the table of programs changed.
    if (!boundResource_ || gone == executor_) return;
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
  if (context) Connect(context->Simulation.GetRunStateEvent(), this, &TFormWEX::OnRunStateChanged, &worldLinks_);
  // A gripper docked or undocked by plug-and-play brings or takes the
  // routes that Grasp and Release need.
  if (auto* plugPlay = dynamic_cast<rPlugPlayCommand*>(commander_->GetManager().ResolveCommand("simPlugPlay"))) {
    Connect(plugPlay->GetDockedEvent(), this, &TFormWEX::OnPlugPlayDocking, &worldLinks_);
    Connect(plugPlay->GetUnDockedEvent(), this, &TFormWEX::OnPlugPlayDocking, &worldLinks_);
  }
  controllerWatch_.SetOwner(this, &TFormWEX::ControllerDied);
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
  appContext_->SetCurrentGroup(4);
  connect(appContext_, &rAppContext::OnActivated, this, [this](QObject*) {
    if (InFront()) FormShow();
  });
  connect(appContext_, &rAppContext::OnDeactivated, this, [this](QObject*) { FormHide(); });
  mainWindow_->RegisterAppContext(appContext_);
  RefreshItemStates();
}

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

QAction* TFormWEX::MakeAction(const char* name, const char* caption, const char* hint, int tag) {
  auto* action = new QAction(rxlt(caption), this);
  action->setObjectName(name);
  action->setToolTip(rxlt(hint));
  action->setProperty(kTagProperty, tag);
  actions_[rString(name)] = action;
  return action;
}

void TFormWEX::BuildFrame() {
  for (const WexActionRow& row : kWexActions) {
    QAction* a = MakeAction(row.name, row.caption, row.hint, row.tag);
    a->setProperty(kKindProperty, row.kind);
  }
  // The statement and action pictures ("imlStatements", drawn here; a skin
  // may replace them): 0 to 16 the statements' as the grid shows them, then
  // 17 cut, 18 copy, 19 paste, 20 new, 22 load, 23 save and 25 export. The
  // sequence and program buttons thus show pictures, and the narrow
  // window's bar holds all eight.
  statementImages_ = new TImageList(this);
  statementImages_->setObjectName("imlStatements");
  for (const QPixmap& picture : WexStatementPictures()) statementImages_->Add(picture.toImage());
  while (statementImages_->Count() <= 25) {
    const int i = statementImages_->Count();
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    if (i >= 17 && i <= 20) picture = WexRoutinePicture(i - 16);  // cut, copy, paste, new
    if (i == 22 || i == 23 || i == 25) picture = WexProgramPicture(i);
    statementImages_->Add(picture);
  }
  // The buttons are made with their pictures: a bar laid out with captions
  // would keep the window at their width.
  ApplyStatementImages();
  auto on = [this](const char* name, void (TFormWEX::*handler)()) {
    connect(Action(name), &QAction::triggered, this, [this, handler] { (this->*handler)(); });
  };
  on("wexProgramNew", &TFormWEX::wexProgramNewExecute);
  on("wexProgramLoad", &TFormWEX::wexProgramLoadExecute);
  on("wexProgramSave", &TFormWEX::wexProgramSaveExecute);
  on("wexProgramDelete", &TFormWEX::wexProgramDeleteExecute);
  on("wexProgramSaveAsNex", &TFormWEX::wexProgramSaveAsNexExecute);
  on("wexRoutineNew", &TFormWEX::wexRoutineNewExecute);
  on("wexRoutineRename", &TFormWEX::wexRoutineRenameExecute);
  on("wexRoutineDelete", &TFormWEX::wexRoutineDeleteExecute);
  on("wexRoutineCopy", &TFormWEX::wexRoutineCopyExecute);
  on("wexRoutineCut", &TFormWEX::wexRoutineCutExecute);
  on("wexRoutinePaste", &TFormWEX::wexRoutinePasteExecute);
  connect(Action("wexJogJoint"), &QAction::triggered, this, [this] { DefActionExecute(Action("wexJogJoint")); });
  for (const WexActionRow& row : kWexActions)
    if (row.kind) {
      const int kind = row.kind;
      connect(Action(row.name), &QAction::triggered, this, [this, kind] { AddStatement(kind); });
    }
  connect(Action("wexStatementDelete"), &QAction::triggered, this, [this] {
    if (!grid_->GetStatement() || running_) return;
    // Not a statement a paused program stands on or returns after: deleted,
    // the executor would go on in freed memory.
    if (executor_ && executor_->IsStatementActive(grid_->GetStatement())) {
      Warn(rxlt("Cannot delete the statement: the robot program is running it"));
      return;
    }
    grid_->DeleteStatement(grid_->GetStatement());
    MarkModified();
    RefreshItemStates();
  });

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* panelProgram = new QWidget(this);
  panelProgram->setObjectName("PanelProgram");
  panelProgram->setFixedHeight(33);
  auto* label = new QLabel(rxlt("No Program Selected"), panelProgram);
  label->setObjectName("ResourceLabel");
  label->setAlignment(Qt::AlignCenter);
  (new QVBoxLayout(panelProgram))->addWidget(label);
  resourceLabel_ = label;
  panelProgram->hide();
  column->addWidget(panelProgram);

  // Jog: the command buttons and the parameter panel of the teach point.
  auto* panelJog = new QWidget(this);
  panelJog->setObjectName("PanelJog");
  // At least the design's 144; where the window has room the panel grows
  // to show every row (a robot's six joints), in a short window the rows
  // scroll.
  panelJog->setMinimumHeight(144);
  panelJog->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  auto* grbJog = new QGroupBox(rxlt("Jog"), panelJog);
  grbJog->setObjectName("grbJog");
  (new QVBoxLayout(panelJog))->addWidget(grbJog);
  panelJog->layout()->setContentsMargins(0, 0, 0, 0);
  auto* jogColumn = new QVBoxLayout(grbJog);
  panelColor_ = new QFrame(grbJog);
  panelColor_->setObjectName("PanelColor");
  static_cast<QFrame*>(panelColor_)->setFrameStyle(QFrame::Panel | QFrame::Raised);
  panelColor_->setMinimumHeight(64);
  auto* colorColumn = new QVBoxLayout(panelColor_);
  colorColumn->setContentsMargins(0, 0, 0, 0);
  colorColumn->setSpacing(0);
  panelColorTopBorder_ = new QWidget(panelColor_);
  panelColorTopBorder_->setObjectName("PanelColorTopBorder");
  panelColorTopBorder_->setFixedHeight(4);
  colorColumn->addWidget(panelColorTopBorder_);
  jogBar_ = new QToolBar(panelColor_);
  jogBar_->setObjectName("ToolBarJog");
  jogBar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  struct JogButton {
    const char* name;
    const char* caption;
    const char* command;
    int tag;
  };
  // The large jog pictures live in an image list of their own, which a skin
  // can replace.
  jogImages_ = new TImageList(this);
  jogImages_->setObjectName("ImageListJog32");
  for (int i = 0; i < 3; ++i) jogImages_->Add(WexJogPicture(i));
  const std::initializer_list<JogButton> jogButtons = {
      JogButton{"rCommandToolButtonJogJoints", "Jog Joints", "wexJogJoint", 8},
      JogButton{"rCommandToolButtonTrnTool", "Trn Tool", "wexTcpTranslate", 12},
      JogButton{"rCommandToolButtonRotTool", "Rot Tool", "wexTcpRotate", 12}};
  for (const JogButton& j : jogButtons) {
    auto* b = new rCommandToolButton(jogBar_);
    b->setObjectName(j.name);
    b->setText(rxlt(j.caption));
    b->setIcon(QIcon(QPixmap::fromImage(jogImages_->GetShownImage(int(&j - jogButtons.begin())))));
    b->setIconSize(QSize(32, 32));
    // The caption under the large picture, on a button of at least the
    // design's 54 by 52.
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setMinimumSize(54, 52);
    b->SetCommandName(j.command);
    b->setProperty(kTagProperty, j.tag);
    jogBar_->addWidget(b);
  }
  // A skin's pictures reach the buttons when it replaces the list's images.
  connect(jogImages_, &TImageList::Changed, this, [this] {
    const char* const names[] = {"rCommandToolButtonJogJoints", "rCommandToolButtonTrnTool",
                                 "rCommandToolButtonRotTool"};
    for (int i = 0; i < 3; ++i)
      if (auto* b = jogBar_->findChild<rCommandToolButton*>(names[i]))
        b->setIcon(QIcon(QPixmap::fromImage(jogImages_->GetShownImage(i))));
  });
  colorColumn->addWidget(jogBar_);
  jogColumn->addWidget(panelColor_);
  auto* rows = new JogRowsArea(grbJog);
  rows->setObjectName("ScrollBoxJogRows");
  paramPanel_ = new rPropertyPanel();
  paramPanel_->setObjectName("ParamPanel");
  rows->setWidget(paramPanel_);
  jogColumn->addWidget(rows);
  column->addWidget(panelJog);

  auto* splitter = new QSplitter(Qt::Vertical, this);
  splitter->setObjectName("Splitter1");
  splitter->setChildrenCollapsible(false);

  // Sequences.
  auto* panelRoutine = new QWidget(splitter);
  panelRoutine->setObjectName("PanelRoutine");
  panelRoutine->setMinimumHeight(85);
  auto* groupRoutine = new QGroupBox(rxlt("Sequences"), panelRoutine);
  groupRoutine->setObjectName("GroupBoxRoutine");
  (new QVBoxLayout(panelRoutine))->addWidget(groupRoutine);
  panelRoutine->layout()->setContentsMargins(0, 0, 0, 0);
  auto* routineColumn = new QVBoxLayout(groupRoutine);
  // The sequence and program buttons as a flat row of small pictures, so
  // all eight stay in sight in the narrow window.
  auto* bar1 = new QWidget(groupRoutine);
  bar1->setObjectName("ToolBar1");
  auto* bar1Row = new QHBoxLayout(bar1);
  bar1Row->setContentsMargins(0, 0, 0, 0);
  bar1Row->setSpacing(0);
  auto addButton = [this, bar1, bar1Row](const char* action) {
    auto* button = new QToolButton(bar1);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIconSize(QSize(16, 16));
    button->setDefaultAction(Action(action));
    bar1Row->addWidget(button);
    return button;
  };
  for (const char* n : {"wexRoutineNew", "wexRoutineCut", "wexRoutineCopy", "wexRoutinePaste", "wexRoutineDelete"})
    addButton(n);
  auto* separator = new QFrame(bar1);
  separator->setFrameStyle(QFrame::VLine | QFrame::Sunken);
  bar1Row->addSpacing(2);
  bar1Row->addWidget(separator);
  bar1Row->addSpacing(2);
  for (const char* n : {"wexProgramLoad", "wexProgramSave"}) addButton(n);
  addButton("wexProgramSaveAsNex")->setObjectName("ToolButtonWexToNex");
  bar1Row->addStretch(1);
  routineColumn->addWidget(bar1);
  sequences_ = new QListWidget(groupRoutine);
  sequences_->setObjectName("ListViewSequences");
  routineImages_ = new TImageList(this);
  routineImages_->setObjectName("ImageListRoutine");
  for (int i = 0; i <= 6; ++i) routineImages_->Add(WexRoutinePicture(i));
  BuildRoutineMenu();
  sequences_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(sequences_, &QListWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { routineMenu_->popup(sequences_->viewport()->mapToGlobal(at)); });
  ShowLargeSequenceIcons(true);
  connect(sequences_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    if (!refreshingList_) ListViewSequencesSelectItem(item);
  });
  connect(sequences_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (!refreshingList_) ListViewSequencesEdited(item);
  });
  routineColumn->addWidget(sequences_);

  // Statements.
  auto* panelStatements = new QWidget(splitter);
  panelStatements->setObjectName("PanelStatements");
  panelStatements->setMinimumHeight(120);
  auto* groupStatements = new QGroupBox(rxlt("Statements"), panelStatements);
  groupStatements->setObjectName("GroupBoxStatements");
  (new QVBoxLayout(panelStatements))->addWidget(groupStatements);
  panelStatements->layout()->setContentsMargins(0, 0, 0, 0);
  auto* statementColumn = new QVBoxLayout(groupStatements);
  auto* parameters = new QWidget(groupStatements);
  parameters->setObjectName("PanelStatementParameters");
  parameters->setFixedHeight(24);
  BuildStatementPanels(parameters);
  BuildMotionPanel(parameters);
  statementColumn->addWidget(parameters);
  // The statement buttons wrap after Halt into a second row, so every
  // button stays in sight in the narrow window. Each button carries its own
  // name, so a skin, a caption table or a hidden-element list can name it;
  // the last three stay hidden.
  auto* bar2 = new QWidget(groupStatements);
  bar2->setObjectName("ToolBar2");
  auto* bar2Rows = new QVBoxLayout(bar2);
  bar2Rows->setContentsMargins(0, 0, 0, 0);
  bar2Rows->setSpacing(0);
  QHBoxLayout* bar2Row = nullptr;
  struct StatementButton {
    const char* button;
    const char* action;
    bool shown;
    bool wraps;  // the first button of a new row
  };
  for (const StatementButton& b :
       {StatementButton{"ToolButtonPtp", "wexStatementAddPtp", true, true},
        StatementButton{"ToolButtonLin", "wexStatementAddLinear", true, false},
        StatementButton{"ToolButtonGrasp", "wexStatementAddGrasp", true, false},
        StatementButton{"ToolButton1Release", "wexStatementAddRelease", true, false},
        StatementButton{"ToolButtonCall", "wexStatementAddCallRoutine", true, false},
        StatementButton{"ToolButtonComment", "wexStatementAddComment", true, false},
        StatementButton{"ToolButtonDelay", "wexStatementAddDelay", true, false},
        StatementButton{"ToolButtonStop", "wexStatementAddHalt", true, false},
        StatementButton{"ToolButtonSetOutput", "wexStatementAddSetBin", true, true},
        StatementButton{"ToolButtonWaitInput", "wexStatementAddWaitBin", true, false},
        StatementButton{"ToolButtonCallRemote", "wexStatementAddStartRemoteRoutine", true, false},
        StatementButton{"ToolButtonWaitRemote", "wexStatementAddWaitRemoteRoutine", true, false},
        StatementButton{"ToolButtonDelete", "wexStatementDelete", true, false},
        StatementButton{"ToolButtonSetBase", "wexStatementAddSetBase", false, false},
        StatementButton{"ToolButtonSetTool", "wexStatementAddSetTool", false, false},
        StatementButton{"ToolButtonHome", "wexStatementAddHome", false, false}}) {
    if (b.wraps || !bar2Row) {
      if (bar2Row) bar2Row->addStretch(1);
      bar2Row = new QHBoxLayout;
      bar2Row->setSpacing(0);
      bar2Rows->addLayout(bar2Row);
    }
    auto* button = new QToolButton(bar2);
    button->setObjectName(b.button);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIconSize(QSize(16, 16));
    button->setDefaultAction(Action(b.action));
    bar2Row->addWidget(button);
    if (!b.shown) button->hide();
  }
  if (bar2Row) bar2Row->addStretch(1);
  statementColumn->addWidget(bar2);
  grid_ = new rWexStatementGrid(groupStatements);
  grid_->setObjectName("WexStatementGrid");
  grid_->setToolTip(rxlt("Click To Select or Drag to Move a Statement"));
  ApplyStatementImages();
  connect(statementImages_, &TImageList::Changed, this, [this] { ApplyStatementImages(); });
  grid_->OnStatmentChanged = [this](QObject*) { OnGridStatementChanged(); };
  grid_->OnStatementSelected = [this](QObject*) {
    if (interactive_ && commander_) commander_->GetManager().Reset();
  };
  statementColumn->addWidget(grid_, 1);
  column->addWidget(splitter, 1);
}

void TFormWEX::ApplyStatementImages() {
  if (grid_) {
    grid_->Images.clear();
    for (int i = 0; i <= 16 && i < statementImages_->Count(); ++i)
      grid_->Images << QPixmap::fromImage(statementImages_->GetShownImage(i));
    grid_->update();
  }
  // Each action's picture by its image number of the design.
  const std::pair<const char*, int> images[] = {{"wexProgramNew", 20},
                                                {"wexProgramLoad", 22},
                                                {"wexProgramSave", 23},
                                                {"wexProgramDelete", 11},
                                                {"wexProgramSaveAsNex", 25},
                                                {"wexRoutineNew", 20},
                                                {"wexRoutineDelete", 11},
                                                {"wexRoutineCopy", 18},
                                                {"wexRoutineCut", 17},
                                                {"wexRoutinePaste", 19},
                                                {"wexStatementAddPtp", 5},
                                                {"wexStatementAddLinear", 6},
                                                {"wexStatementAddHome", 6},
                                                {"wexStatementAddGrasp", 2},
                                                {"wexStatementAddRelease", 8},
                                                {"wexStatementAddSetBase", 8},
                                                {"wexStatementAddSetTool", 8},
                                                {"wexStatementAddSetBin", 7},
                                                {"wexStatementAddWaitBin", 3},
                                                {"wexStatementAddCallRoutine", 0},
                                                {"wexStatementAddDelay", 9},
                                                {"wexStatementAddComment", 1},
                                                {"wexStatementAddHalt", 10},
                                                {"wexStatementAddStartRemoteRoutine", 12},
                                                {"wexStatementAddWaitRemoteRoutine", 13},
                                                {"wexStatementDelete", 11}};
  for (const auto& [name, image] : images)
    if (QAction* action = Action(name))
      action->setIcon(QIcon(QPixmap::fromImage(statementImages_->GetShownImage(image))));
}

void TFormWEX::BuildRoutineMenu() {
  routineMenu_ = new QMenu(this);
  routineMenu_->setObjectName("PopupMenuRoutine");
  auto* views = new QActionGroup(this);
  auto view = [this, views](const char* object, const char* caption, bool large) {
    QAction* a = routineMenu_->addAction(rxlt(caption));
    a->setObjectName(object);
    a->setCheckable(true);
    a->setChecked(large);
    views->addAction(a);
    connect(a, &QAction::triggered, this, [this, large] { ShowLargeSequenceIcons(large); });
  };
  view("SmallIcons1", "Small Icons", false);
  view("LargeIcons1", "Large Icons", true);
  routineMenu_->addSeparator();
  // Each entry runs the window's action and follows its state; the menu
  // shows the routine pictures, not the action's own.
  auto entry = [this](const char* object, const char* name, int image) {
    QAction* action = Action(name);
    if (!action) return;
    QAction* a = routineMenu_->addAction(action->text());
    a->setObjectName(object);
    if (image >= 0) a->setIcon(QIcon(QPixmap::fromImage(routineImages_->GetShownImage(image))));
    auto follow = [a, action] {
      a->setText(action->text());
      a->setEnabled(action->isEnabled());
      a->setVisible(action->isVisible());
    };
    follow();
    connect(action, &QAction::changed, a, follow);
    connect(a, &QAction::triggered, action, [action] { action->trigger(); });
  };
  entry("NewSequence1", "wexRoutineNew", 4);
  entry("CutRoutine1", "wexRoutineCut", -1);
  entry("CopySequence1", "wexRoutineCopy", 2);
  entry("PasteSequence1", "wexRoutinePaste", 3);
  entry("Delete1", "wexRoutineDelete", 5);
  entry("RenameSequence1", "wexRoutineRename", -1);
  routineMenu_->addSeparator();
  entry("Load1", "wexProgramLoad", -1);
  entry("Save1", "wexProgramSave", -1);
}

void TFormWEX::ShowLargeSequenceIcons(bool large) {
  // Small icons: picture left of the name, items in rows; large icons:
  // picture above the name, items on a grid. Both take the routine pictures.
  sequences_->setViewMode(large ? QListView::IconMode : QListView::ListMode);
  sequences_->setFlow(QListView::LeftToRight);
  sequences_->setWrapping(true);
  sequences_->setMovement(QListView::Static);
  sequences_->setResizeMode(QListView::Adjust);
  sequences_->setIconSize(QSize(16, 16));
  sequences_->setSpacing(large ? 4 : 2);
}

void TFormWEX::SetSequenceImage(QListWidgetItem* item, int image) {
  item->setData(Qt::UserRole, image);
  item->setIcon(QIcon(QPixmap::fromImage(routineImages_->GetShownImage(image))));
}

QAction* TFormWEX::Action(const char* name) const {
  auto it = actions_.find(rString(name));
  return it == actions_.end() ? nullptr : it->second;
}

QList<rWexExecutor*> TFormWEX::WorldExecutors() const {
  QList<rWexExecutor*> out;
  TFormMain* main = LiveMainWindow();
  rSimContext* context = main ? main->GetSimContext() : nullptr;
  if (context && context->Simulation.GetWorld()) WexCollectExecutors(context->Simulation.GetWorld(), out);
  return out;
}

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

void TFormWEX::BindExecutor(rWexExecutor* executor, bool create) {
  if (selectionLevel_ == 1 && executor == executor_) executor = nullptr;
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

  if (billboards_) billboards_->SetActive(executor_, false);
  executor_ = executor;
  if (billboards_ && executor_) billboards_->SetActive(executor_, true);
  if (executor_) {
    boundResource_ = executor_->GetResource();
    if (boundResource_) static_cast<QLabel*>(resourceLabel_)->setText(QString::fromUtf8(boundResource_->GetName()));
    program_ = executor_->GetProgram();
    controllerWatch_ = executor_->GetController();
    Connect(executor_->GetRoutineEvent(), this, &TFormWEX::OnExecutorRoutine, &executorLinks_);
    Connect(executor_->GetStatementEvent(), this, &TFormWEX::OnExecutorStatementIndex, &executorLinks_);
    Connect(executor_->GetDestroyEvent(), this, &TFormWEX::OnExecutorDestroyed, &executorLinks_);
    if (!program_ && create) {
      const rString component = boundResource_ ? rString(boundResource_->GetName()) : rString();
      program_ = executor_->NewProgram((component + "_Program").c_str());
      MarkModified();
    }
    if (executor_->GetController()) CreateTeachPoint();
  }
  RefreshRoutineList();
  if (program_ && program_->GetRoutineCount() > 0) {
    SetCurrentRoutine(nullptr);
    ShowPaths(true);
  } else {
    SetCurrentRoutine(program_ ? program_->GetMainRoutine() : nullptr);
  }
  if (program_) {
    selectionLevel_ = 1;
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
    for (const char* name : {"SimTranslateProgram", "SimRotateProgram"})
      if (auto* drag = dynamic_cast<rWexProgramDragCommand*>(m.ResolveCommand(name))) drag->SetProgram(program_);
    // A TCP jog that was running goes on with the new robot's chain, or
    // ends when no robot is bound.
    for (rCommand* jog : {static_cast<rCommand*>(tcpTranslate_), static_cast<rCommand*>(tcpRotate_)})
      if (jog && jog->IsActive()) {
        if (boundResource_) m.Execute(jog, 0, nullptr);
        else m.Abort();
      }
  }
  RefreshItemStates();
}

void TFormWEX::SetCurrentRoutine(rWexRoutine* routine) {
  selectionLevel_ = 2;
  if (routine_ && routine_ != routine) routine_->SetPathVisibility(false);
  routine_ = routine;
  if (routine_) routine_->SetPathVisibility(true);
  grid_->SetRoutine(routine_);
  if (routine_) {
    const QString caption = WexRoutineCaption(routine_);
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
  QTimer::singleShot(0, this, [this] { FollowFront(); });
}

void TFormWEX::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  FormHide();
}

bool TFormWEX::event(QEvent* event) {
  if (event->type() == QEvent::ParentChange) {
    disconnect(dockWatch_);
    if (auto* dock = qobject_cast<QDockWidget*>(parentWidget()))
      dockWatch_ = connect(dock, &QDockWidget::visibilityChanged, this, [this] {
        // Tab switches show, hide and move the dock windows on the way.
        QTimer::singleShot(0, this, [this] { FollowFront(); });
      });
  }
  return QWidget::event(event);
}

bool TFormWEX::InFront() const { return isVisible() && !visibleRegion().isEmpty(); }

bool TFormWEX::IsTabbed() const {
  auto* dock = qobject_cast<QDockWidget*>(parentWidget());
  auto* main = dock ? qobject_cast<QMainWindow*>(dock->parentWidget()) : nullptr;
  return main && !main->tabifiedDockWidgets(dock).isEmpty();
}

void TFormWEX::FollowFront() {
  const bool front = InFront();
  if (front && !billboardsShown_) FormShow();
  else if (!front && billboardsShown_) FormHide();
}

void TFormWEX::FormShow() {
  if (!billboardsShown_) {
    if (billboards_ && !billboards_->IsShown()) BuildBillboards();
    const QList<rWexExecutor*> executors = WorldExecutors();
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
  const int space = w2 - w1 > 0 ? w2 - w1 : 1;
  const int fillers = (jogBar_->width() - 3 * w) / (3 * space);
  if (fillers > 0) {
    const int before = fillers / 2;
    jogJoints->setText(QString(before, QLatin1Char(' ')) + caption + QString(fillers - before, QLatin1Char(' ')));
  }
  // The three buttons sit in the middle of the bar.
  const int indent = std::max(0, (jogBar_->width() - 3 * jogJoints->sizeHint().width()) / 2);
  jogBar_->setContentsMargins(indent, 0, 0, 0);
}

void TFormWEX::FormHide() {
  TFormMain* main = LiveMainWindow();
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
