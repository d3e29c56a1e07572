// The teach window's controls: the action rows, the program, sequence and
// statement panes, the jog strip, and the pictures the controls show.
#include "teach/unitwex.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QSize>
#include <QSizePolicy>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <utility>

#include "commands/rcommander.h"
#include "commandwidgets/rcommandtoolbutton.h"
#include "editors/rpropertypanel.h"
#include "local/rxlt.h"
#include "mainwindow/relidedlabel.h"
#include "mainwindow/timagelist.h"
#include "service/rcommandmanager.h"
#include "simulation/wex/execution/rwexexecutor.h"
#include "teach/rwexstatementgrid.h"
#include "teach/unitwex_p.h"

namespace {

// The jog rows under the jog buttons: the area asks for the rows' whole
// height and scrolls them when it gets less.
class JogRowsArea final : public QScrollArea {
public:
  explicit JogRowsArea(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    // The panel is always stretched to the viewport's width by setWidgetResizable, so only the
    // height can overflow and a horizontal bar would just take room from the rows.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
  // With no frame, frameWidth() is 0 and the hint is exactly the panel's minimum height: rows
  // adding up to 120 pixels ask for 120. Before a widget is set the height asked for is 0.
  QSize sizeHint() const override {
    // The property panel fixes its height to its rows.
    const int rows = widget() ? widget()->minimumHeight() : 0;
    return {QScrollArea::sizeHint().width(), rows + 2 * frameWidth()};
  }
  // A minimum height of 0 lets the layout squeeze the area below the height of its rows, and only
  // then does the vertical bar appear. The base class's own minimum would hold the window taller
  // than needed.
  QSize minimumSizeHint() const override { return {QScrollArea::minimumSizeHint().width(), 0}; }

protected:
  // QScrollArea::setWidget installs the area as an event filter on its widget, so the panel's
  // resizes arrive here without further setup. The base class handles the event first, because it
  // keeps the scroll range right. Then updateGeometry makes the layout ask for sizeHint again;
  // without it the area would keep the height of the previous set of rows when a teach point with
  // more or fewer joints is associated.
  bool eventFilter(QObject* watched, QEvent* event) override {
    const bool eaten = QScrollArea::eventFilter(watched, event);
    if (watched == widget() && event->type() == QEvent::Resize) updateGeometry();
    return eaten;
  }
};

// Watches presses on a list's viewport and runs pressed for a press on the
// item the list has chosen (before the list handles the press).
class rWexChosenItemPress : public QObject {
public:
  // The list is also the QObject parent, so the filter is deleted with it and list_ needs no check
  // for null.
  rWexChosenItemPress(QListWidget* list, std::function<void(QListWidgetItem*)> pressed)
      : QObject(list), list_(list), pressed_(std::move(pressed)) {}

protected:
  // A list emits no currentItemChanged for a press on its current item, and this filter fills that
  // gap. It must look before the list handles the press, since afterwards the pressed item would
  // be the current one in every case. The position is relative to the viewport, which is what
  // itemAt expects. No button is singled out, so a right press counts too. The event is passed on
  // and never eaten here, so selecting and editing go on as usual.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress && watched == list_->viewport()) {
      const auto* press = static_cast<QMouseEvent*>(event);
      QListWidgetItem* item = list_->itemAt(press->position().toPoint());
      if (item && item == list_->currentItem() && item->isSelected()) pressed_(item);
    }
    return QObject::eventFilter(watched, event);
  }

private:
  QListWidget* list_;
  std::function<void(QListWidgetItem*)> pressed_;
};

// One row per action. The name serves as the object name and as the key in actions_, so it must be
// unique; caption and hint are untranslated texts that MakeAction passes through rxlt.
struct WexActionRow {
  const char* name;
  const char* caption;
  const char* hint;
  int tag;
  // An add action needs a kind other than 0, because BuildFrame connects AddStatement only to the
  // rows whose kind is not 0.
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

// BuildFrame stores each row's kind on its action under this name, 0 included. Its own connections
// take the kind from the table and not from this property.
const char* const kKindProperty = "zsStatementKind";

}  // namespace

// The window is the action's parent and deletes it; actions_ only refers to it. A second action
// with the same name would take over the entry while the first lived on unreachable by name.
// Nothing is connected here: that is left to BuildFrame.
QAction* TFormWEX::MakeAction(const char* name, const char* caption, const char* hint, int tag) {
  auto* action = new QAction(rxlt(caption), this);
  action->setObjectName(name);
  action->setToolTip(rxlt(hint));
  action->setProperty(kTagProperty, tag);
  actions_[rString(name)] = action;
  return action;
}

// The order of the steps matters. The actions come first, because buttons and menu entries are
// made from them; each image list is filled before whatever reads its pictures; paramPanel_ exists
// before BuildMotionPanel sets callbacks on it. From top to bottom the window holds the program
// label, the jog pane and a splitter with sequences above statements.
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
  // Positions in the list are the picture numbers, so every number up to 25 needs an entry. With
  // 17 statement pictures the loop starts at i = 17, which takes routine picture 1 (cut), and i =
  // 20 takes picture 4 (new). Numbers 21 and 24 stay transparent and merely keep 22, 23 and 25 in
  // their places. Should there be fewer statement pictures, the gap is filled with transparent
  // ones too and the later numbers do not shift.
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
  // Takes a handler without parameters and connects it by the action's name, with the window as
  // context, so the connection ends with the window. The action must have been made already.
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
  // This handler wants the action itself as its argument, so it cannot go through the helper
  // above.
  connect(Action("wexJogJoint"), &QAction::triggered, this, [this] { DefActionExecute(Action("wexJogJoint")); });
  for (const WexActionRow& row : kWexActions)
    if (row.kind) {
      // The kind is captured by value, as the connection outlives the loop. The Delay row, for
      // instance, ends up calling AddStatement(StatementDelay) on each trigger.
      const int kind = row.kind;
      connect(Action(row.name), &QAction::triggered, this, [this, kind] { AddStatement(kind); });
    }
  connect(Action("wexStatementDelete"), &QAction::triggered, this, [this] {
    // The guard is needed even though the action can be disabled by its Tag: with no current
    // statement there is nothing to delete, and a running program must not lose a statement under
    // it. The states are refreshed last, so that they are worked out from the grid as it is after
    // the deletion.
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
  auto* label = new rElidedLabel(rxlt("No Program Selected"), panelProgram);
  label->setObjectName("ResourceLabel");
  label->setAlignment(Qt::AlignCenter);
  (new QVBoxLayout(panelProgram))->addWidget(label);
  resourceLabel_ = label;
  // A hidden widget takes no room in the layout, so the jog pane sits at the window's top edge for
  // as long as this one stays hidden.
  panelProgram->hide();
  column->addWidget(panelProgram);

  // Jog: the command buttons and the parameter panel of the teach point.
  auto* panelJog = new QWidget(this);
  panelJog->setObjectName("PanelJog");
  // At least the design's 144; where the window has room the panel grows
  // to show every row (a robot's six joints), in a short window the rows
  // scroll.
  panelJog->setMinimumHeight(144);
  // Maximum makes the size hint the upper limit. The hint comes up through the nested layouts from
  // JogRowsArea::sizeHint, so the pane stops growing once all rows show, and the remaining height
  // goes to the splitter, which is added with stretch 1.
  panelJog->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  auto* grbJog = new QGroupBox(rxlt("Jog"), panelJog);
  grbJog->setObjectName("grbJog");
  (new QVBoxLayout(panelJog))->addWidget(grbJog);
  panelJog->layout()->setContentsMargins(0, 0, 0, 0);
  auto* jogColumn = new QVBoxLayout(grbJog);
  panelColor_ = new QFrame(grbJog);
  panelColor_->setObjectName("PanelColor");
  // The cast holds because the object was made as a QFrame just above; the member has a more
  // general type.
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
  // The pictures go in by the same order as the buttons below: the position of a button in
  // jogButtons is also its picture's index.
  for (int i = 0; i < 3; ++i) jogImages_->Add(WexJogPicture(i));
  const std::initializer_list<JogButton> jogButtons = {
      JogButton{"rCommandToolButtonJogJoints", "Jog Joints", "wexJogJoint", 8},
      JogButton{"rCommandToolButtonTrnTool", "Trn Tool", "wexTcpTranslate", 12},
      JogButton{"rCommandToolButtonRotTool", "Rot Tool", "wexTcpRotate", 12}};
  for (const JogButton& j : jogButtons) {
    auto* b = new rCommandToolButton(jogBar_);
    b->setObjectName(j.name);
    b->setText(rxlt(j.caption));
    // The elements of an initializer list lie side by side, so the pointer difference is the
    // button's index: for Rot Tool, the third, it is 2. Reordering the buttons means reordering
    // the pictures and the names in the Changed handler as well.
    b->setIcon(QIcon(QPixmap::fromImage(jogImages_->GetShownImage(int(&j - jogButtons.begin())))));
    b->setIconSize(QSize(32, 32));
    // The caption under the large picture, on a button of at least the
    // design's 54 by 52.
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setMinimumSize(54, 52);
    // These buttons run a command by name and not a QAction, which is why the Tag is set on the
    // button itself. The two tool commands are registered later, by RegisterOwnCommands, under
    // exactly these names; JogCommand looks up the joint jog as wexJogJoint.
    b->SetCommandName(j.command);
    b->setProperty(kTagProperty, j.tag);
    jogBar_->addWidget(b);
  }
  // A skin's pictures reach the buttons when it replaces the list's images.
  connect(jogImages_, &TImageList::Changed, this, [this] {
    // Same order as jogButtons, since the loop index serves for both the name and the picture. A
    // button that is not found by its object name is passed over.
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
  // Made without a parent because setWidget takes ownership below. BuildMotionPanel later sets the
  // callbacks that decide which variables show and what an edit does.
  paramPanel_ = new rPropertyPanel();
  paramPanel_->setObjectName("ParamPanel");
  rows->setWidget(paramPanel_);
  jogColumn->addWidget(rows);
  column->addWidget(panelJog);

  auto* splitter = new QSplitter(Qt::Vertical, this);
  splitter->setObjectName("Splitter1");
  // Neither pane can be dragged away entirely: the handle stops at their minimum heights, 85 for
  // the sequences and 120 for the statements.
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
  // A default action gives the button its icon, tooltip and enabled state and keeps them in step,
  // so nothing has to update these buttons when the action changes. The button is returned so that
  // the caller can name it, as is done for the export button. The calls below make five sequence
  // buttons and three program buttons.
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
  // Filled before BuildRoutineMenu, whose entries fetch their icons from this list by index while
  // they are being made.
  for (int i = 0; i <= 6; ++i) routineImages_->Add(WexRoutinePicture(i));
  BuildRoutineMenu();
  // The signal this policy turns on gives the position relative to the viewport, hence the mapping
  // through viewport() and not through the list.
  sequences_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(sequences_, &QListWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { routineMenu_->popup(sequences_->viewport()->mapToGlobal(at)); });
  // The menu entry for large icons starts out checked, but setChecked emits no triggered signal,
  // so the matching view has to be set here.
  ShowLargeSequenceIcons(true);
  // A sequence chosen in the list, by the mouse or the keys, becomes
  // current; a press on the one already chosen makes it current again.
  connect(sequences_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item, QListWidgetItem*) {
    // The item is null when the list loses its current item, for example when it is cleared. While
    // refreshingList_ is set, changes come from the program filling the list and are not a choice
    // by the user.
    if (!refreshingList_ && item) ListViewSequencesSelectItem(item);
  });
  // Mouse presses go to the viewport and not to the list, so the filter sits there. A press on
  // another item leaves the filter silent and is reported by currentItemChanged instead, so one
  // press never selects twice.
  sequences_->viewport()->installEventFilter(new rWexChosenItemPress(sequences_, [this](QListWidgetItem* item) {
    if (!refreshingList_) ListViewSequencesSelectItem(item);
  }));
  connect(sequences_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    // itemChanged fires for changes made by code as well as for a typed name: the data and the
    // icon that SetSequenceImage writes each cause it. Code that touches items must therefore hold
    // refreshingList_, or its change is handled as an edit by the user.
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
  // A fixed height keeps the buttons and the grid from moving when another parameter panel is
  // shown in the strip.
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
    // The first button opens a row in any case, as bar2Row is still null. ToolButtonPtp starts row
    // one, which takes eight buttons up to ToolButtonStop; ToolButtonSetOutput then closes that
    // row with a stretch, which pushes its buttons to the left, and starts row two. The last row
    // gets its stretch after the loop.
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
    // A widget hidden explicitly stays hidden when its parent is shown. The button still exists
    // under its name and follows its action.
    if (!b.shown) button->hide();
  }
  if (bar2Row) bar2Row->addStretch(1);
  statementColumn->addWidget(bar2);
  grid_ = new rWexStatementGrid(groupStatements);
  grid_->setObjectName("WexStatementGrid");
  grid_->setToolTip(rxlt("Click To Select or Drag to Move a Statement"));
  // The earlier call, before there was a grid, could only give the actions their icons. This one
  // hands the grid its pictures.
  ApplyStatementImages();
  connect(statementImages_, &TImageList::Changed, this, [this] { ApplyStatementImages(); });
  // The grid reports through single callback members, so an assignment replaces the previous
  // receiver. OnStatementExecute is not set here: RegisterOwnCommands sets it and
  // UnRegisterOwnCommands clears it, along with the commands and the teach point it works with.
  grid_->OnStatmentChanged = [this](QObject*) { OnGridStatementChanged(); };
  grid_->OnStatementSelected = [this](QObject*) {
    if (interactive_ && commander_) commander_->GetManager().Reset();
  };
  statementColumn->addWidget(grid_, 1);
  column->addWidget(splitter, 1);
}

// Runs again in full whenever the image list reports a change, so it must replace pictures and
// never add to the old ones.
void TFormWEX::ApplyStatementImages() {
  if (grid_) {
    // Without clearing, each run would append another set and the grid would go on showing the
    // first. Only numbers 0 to 16 belong to the grid; the later ones are for buttons.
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
  // Several actions share a number: all three delete actions take 11 and both new actions take 20.
  // Setting the icon makes the action emit changed, through which its tool button picks up the new
  // picture. A name that yields no action is skipped.
  for (const auto& [name, image] : images)
    if (QAction* action = Action(name))
      action->setIcon(QIcon(QPixmap::fromImage(statementImages_->GetShownImage(image))));
}

void TFormWEX::BuildRoutineMenu() {
  routineMenu_ = new QMenu(this);
  routineMenu_->setObjectName("PopupMenuRoutine");
  // An action group is exclusive by default, so choosing one view unchecks the other.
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
    // A name without an action yields no menu entry. Otherwise the entry is an action of its own,
    // so it can carry its own object name and picture; adding the window's action directly would
    // show that action's name and icon.
    QAction* action = Action(name);
    if (!action) return;
    QAction* a = routineMenu_->addAction(action->text());
    a->setObjectName(object);
    // An index of -1 leaves the entry without a picture.
    if (image >= 0) a->setIcon(QIcon(QPixmap::fromImage(routineImages_->GetShownImage(image))));
    auto follow = [a, action] {
      a->setText(action->text());
      a->setEnabled(action->isEnabled());
      a->setVisible(action->isVisible());
    };
    // The changed signal tells only of later changes, so the present state is copied once by hand.
    // Both connections end with whichever of the two actions goes first. No loop arises, since
    // follow writes to the menu entry and listens to the window's action.
    follow();
    connect(action, &QAction::changed, a, follow);
    // Going through trigger() runs the same handlers as the button, and a disabled action ignores
    // it.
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
  // The view mode brings defaults that do not suit here: list mode runs items downward without
  // wrapping, and icon mode lets the user drag them about. Setting flow, wrapping and movement
  // explicitly makes both modes behave alike, and Adjust lays the items out anew when the pane's
  // width changes.
  sequences_->setFlow(QListView::LeftToRight);
  sequences_->setWrapping(true);
  sequences_->setMovement(QListView::Static);
  sequences_->setResizeMode(QListView::Adjust);
  sequences_->setIconSize(QSize(16, 16));
  sequences_->setSpacing(large ? 4 : 2);
}

void TFormWEX::SetSequenceImage(QListWidgetItem* item, int image) {
  // The number is kept with the item because an icon alone does not tell which picture it is. It
  // indexes routineImages_, which BuildFrame fills with 0 to 6.
  item->setData(Qt::UserRole, image);
  item->setIcon(QIcon(QPixmap::fromImage(routineImages_->GetShownImage(image))));
}
