/*
 * Shows the parameters of the one selected simulation resource as rows of a list and lets the user
 * create, delete, reorder, rename and edit them. A change of selection runs FillList, which makes
 * the rows; selecting a row then sets current_ and currentRow_, the pair that the dialog and the
 * renaming work on. Rows hold bare addresses of parameters they do not own, so a row has to go
 * before its parameter does. Code that changes the list itself blocks its signals or sets filling_
 * or ownChange_, so that its slots do not run again. The row order is written back into the
 * parameters as group numbers.
 */
#include "modelling/rparameterframe.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <string>

#include "commands/rcommander.h"
#include "editors/rscalaredits.h"
#include "editors/rvariableedit.h"
#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "local/rxlt.h"
#include "mainwindow/timagelist.h"
#include "modelling/rframemaps.h"
#include "modelling/rparameterconstraints.h"
#include "modelling/rparameterlistview.h"
#include "rt/rtvariable.h"
#include "scene/rexpressionvariable.h"
#include "scene/rmemovariable.h"
#include "scene/rvariablespace.h"
#include "service/rcommandmanager.h"
#include "scene/rmessage.h"
#include "service/rselection.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/resource/rsimresource.h"

namespace {

QString ParamTr(const char* text) { return QString::fromUtf8(rxlt(text)); }

// Data roles of column 0. ParamRole holds the address of the row's parameter as a quintptr, which
// ParameterOf reads back; the other two keep the picture numbers that RefreshRow last drew.
constexpr int ParamRole = Qt::UserRole;
constexpr int TypeImageRole = Qt::UserRole + 1;
constexpr int StateImageRole = Qt::UserRole + 2;
constexpr int ConstraintsBoxHeight = 42;

// "<type> Parameter: <name>" of a row.
QString DialogTitle(const QTreeWidgetItem* row, const QString& name) {
  // The type is taken from column 1, so a limited integer named Width gives "Integer Range
  // Parameter: Width" before translation. The UTF-8 temporaries live until the end of the full
  // expression, which is long enough for rxlt to read them.
  return QString::fromUtf8(rxlt("%1 Parameter: %2", row->text(1).toUtf8().constData(), name.toUtf8().constData()));
}
QString DialogTitle(const QTreeWidgetItem* row) { return DialogTitle(row, row->text(0)); }

}  // namespace

TFrameVariable::TFrameVariable(QWidget* owner) : TFrame(owner) {
  setObjectName("FrameVariable");
  auto* top = new QVBoxLayout(this);
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(0);

  // The tool bar of new parameters.
  auto* panel3 = new QWidget(this);
  panel3->setObjectName("Panel3");
  panel3->setFixedHeight(44);
  auto* p3 = new QVBoxLayout(panel3);
  p3->setContentsMargins(2, 0, 2, 0);
  auto* groupBox = new QGroupBox(ParamTr("Add a Parameter"), panel3);
  groupBox->setObjectName("VariableGroupBox");
  p3->addWidget(groupBox);
  auto* bar = new QHBoxLayout(groupBox);
  bar->setContentsMargins(2, 0, 2, 0);
  bar->setSpacing(0);

  ImageList1 = new TImageList(this);
  ImageList1->setObjectName("ImageList1");
  // The order is the picture number: RefreshRow passes the image of rDescribeParameter as an index
  // into this list, and the tool buttons below use fixed numbers from it (0 the first "I", 3 the
  // first "R", 6 "B", 7 the first "S", 9 "V", 11 "M", 14 "E"). Inserting an entry in the middle
  // would shift every picture after it.
  const struct {
    const char* letter;
    QColor colour;
  } types[] = {{"I", QColor(40, 90, 200)},  {"I", QColor(40, 140, 200)}, {"I", QColor(40, 60, 150)},
               {"R", QColor(30, 150, 60)},  {"R", QColor(60, 180, 90)},  {"R", QColor(20, 110, 40)},
               {"B", QColor(200, 120, 20)}, {"S", QColor(150, 60, 160)}, {"S", QColor(110, 40, 120)},
               {"V", QColor(180, 50, 50)},  {"v", QColor(150, 50, 50)},  {"M", QColor(120, 80, 40)},
               {"m", QColor(100, 70, 40)},  {"U", QColor(60, 130, 130)}, {"E", QColor(90, 90, 90)},
               {"P", QColor(160, 140, 30)}};
  for (const auto& t : types) ImageList1->Add(rParameterPicture(t.colour, t.letter));
  ImageList2 = new TImageList(this);
  ImageList2->setObjectName("ImageList2");
  // One picture for each result of rParameterStateImage, 0 to 6. The first two are green and the
  // other five grey.
  const char* states[] = {"+", "-", "+", "-", "+", "-", "x"};
  for (int i = 0; i < 7; ++i)
    ImageList2->Add(rParameterPicture(i < 2 ? QColor(80, 160, 80) : QColor(150, 150, 150), states[i]));

  // Buttons start disabled, because a new parameter needs a variable space to go into; FillList
  // enables them once a single resource is selected. The click slot copies the handler pointer,
  // since the slot outlives this constructor's locals.
  auto button = [&](const char* name, const char* hint, int image, void (TFrameVariable::*handler)()) {
    auto* b = new QToolButton(groupBox);
    b->setObjectName(name);
    b->setToolTip(ParamTr(hint));
    b->setAutoRaise(true);
    b->setFixedWidth(24);
    b->setIcon(QIcon(QPixmap::fromImage(ImageList1->GetShownImage(image))));
    b->setEnabled(false);
    connect(b, &QToolButton::clicked, this, [this, handler] { (this->*handler)(); });
    bar->addWidget(b);
    return b;
  };
  BoolToolButton = button("BoolToolButton", "Boolean Parameter", 6, &TFrameVariable::Boolean1Click);
  IntegerToolButton = button("IntegerToolButton", "Integer Parameter", 0, &TFrameVariable::Integer1Click);
  RealToolButton = button("RealToolButton", "Real Parameter", 3, &TFrameVariable::Real1Click);
  VectorToolButton = button("VectorToolButton", "Vector Parameter", 9, &TFrameVariable::Vector1Click);
  MatrixToolButton = button("MatrixToolButton", "Matrix Parameter", 11, &TFrameVariable::Matrix1Click);
  StringToolButton = button("StringToolButton", "String Parameter", 7, &TFrameVariable::String1Click);
  bar->addSpacing(8);
  ExpressionToolButton = button("ExpressionToolButton", "Expression Parameter", 14, &TFrameVariable::Expression1Click);
  bar->addStretch(1);
  top->addWidget(panel3);

  // The list.
  VarList = new rParameterListView(this, this);
  top->addWidget(VarList, 1);
  // An empty selection passes the former current row with false, which clears current_ and hides
  // the panel. During a fill the slot stays quiet, as FillList selects one row itself at the end.
  connect(VarList, &QTreeWidget::itemSelectionChanged, this, [this] {
    if (filling_) return;
    const QList<QTreeWidgetItem*> selected = VarList->selectedItems();
    if (selected.isEmpty())
      VarListSelectItem(currentRow_, false);
    else
      VarListSelectItem(selected.first(), true);
  });
  // Qt sends itemChanged for changes made by code as well as for typed ones, and for icons and
  // data too. That is why the methods here that write to a row block the list's signals first;
  // otherwise they would be taken for a rename.
  connect(VarList, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* row, int column) {
    if (!filling_ && column == 0) VarListEdited(row, row->text(0));
  });
  connect(VarList, &QTreeWidget::itemDoubleClicked, this, [this] { VarListDblClick(); });
  connect(VarList, &QWidget::customContextMenuRequested, this, &TFrameVariable::VarListContextPopup);

  // The popup menu.
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  QMenu* newMenu = PopupMenu1->addMenu(ParamTr("New"));
  // New1 is the submenu's own action, so disabling it greys out the whole submenu.
  New1 = newMenu->menuAction();
  New1->setObjectName("New1");
  auto entry = [&](const char* name, const char* caption, void (TFrameVariable::*handler)()) {
    QAction* a = newMenu->addAction(ParamTr(caption));
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    return a;
  };
  Boolean1 = entry("Boolean1", "Boolean", &TFrameVariable::Boolean1Click);
  Integer1 = entry("Integer1", "Integer", &TFrameVariable::Integer1Click);
  Real1 = entry("Real1", "Real", &TFrameVariable::Real1Click);
  Vector1 = entry("Vector1", "Vector", &TFrameVariable::Vector1Click);
  Matrix1 = entry("Matrix1", "Matrix", &TFrameVariable::Matrix1Click);
  String1 = entry("String1", "String", &TFrameVariable::String1Click);
  newMenu->addSeparator();
  Expression1 = entry("Expression1", "Expression", &TFrameVariable::Expression1Click);
  PopupMenu1->addSeparator();
  Delete1 = PopupMenu1->addAction(ParamTr("Delete"));
  Delete1->setObjectName("Delete1");
  connect(Delete1, &QAction::triggered, this, &TFrameVariable::Delete1Click);

  // The dialog and the panel it shows.
  FDialog = new QDialog(this);
  FDialog->setObjectName("FDialog");
  auto* dialogLayout = new QVBoxLayout(FDialog);
  dialogLayout->setContentsMargins(0, 0, 0, 0);
  dialogLayout->setSpacing(0);

  // The panel begins as a hidden child of the frame. The first OpenDialog moves it into FDialog,
  // where it stays.
  VarPanel = new QWidget(this);
  VarPanel->setObjectName("VarPanel");
  VarPanel->hide();
  auto* vp = new QVBoxLayout(VarPanel);
  vp->setContentsMargins(0, 0, 0, 0);
  vp->setSpacing(0);

  Panel2 = new QWidget(VarPanel);
  Panel2->setObjectName("Panel2");
  Panel2->setFixedHeight(46);
  auto* p2 = new QGridLayout(Panel2);
  p2->setContentsMargins(6, 2, 6, 2);
  auto* nameLabel = new QLabel(ParamTr("Name"), Panel2);
  NameEdit = new QLineEdit(Panel2);
  NameEdit->setObjectName("NameEdit");
  cbVisible = new QCheckBox(ParamTr("Visible"), Panel2);
  cbVisible->setObjectName("cbVisible");
  // Why a typed name was refused, under the field until a name is taken.
  NameProblem = new QLabel(Panel2);
  NameProblem->setObjectName("NameProblem");
  NameProblem->setWordWrap(true);
  NameProblem->setStyleSheet("color: #b00000");
  NameProblem->hide();
  p2->addWidget(nameLabel, 0, 0);
  p2->addWidget(NameEdit, 0, 1);
  p2->addWidget(cbVisible, 1, 1);
  p2->addWidget(NameProblem, 2, 0, 1, 2);
  // editingFinished comes on Enter and also when the field loses the focus, so clicking Close
  // right after typing still hands over the name.
  connect(NameEdit, &QLineEdit::editingFinished, this, &TFrameVariable::NameEditExit);

  Panel1 = new QWidget(VarPanel);
  Panel1->setObjectName("Panel1");
  Panel1->setFixedHeight(78);
  auto* p1 = new QHBoxLayout(Panel1);
  p1->setContentsMargins(2, 0, 2, 0);
  auto* writeBox = new QGroupBox(ParamTr("Allow write when"), Panel1);
  auto* changeBox = new QGroupBox(ParamTr("On change"), Panel1);
  p1->addWidget(writeBox);
  p1->addWidget(changeBox);
  auto* wl = new QVBoxLayout(writeBox);
  auto* cl = new QVBoxLayout(changeBox);
  wl->setContentsMargins(4, 0, 4, 0);
  cl->setContentsMargins(4, 0, 4, 0);
  wl->setSpacing(0);
  cl->setSpacing(0);
  auto box = [&](QWidget* parent, QVBoxLayout* layout, const char* name, const char* caption) {
    auto* c = new QCheckBox(ParamTr(caption), parent);
    c->setObjectName(name);
    if (layout) layout->addWidget(c);
    return c;
  };
  cbDisconnected = box(writeBox, wl, "cbDisconnected", "Disconnected");
  cbConnected = box(writeBox, wl, "cbConnected", "Connected");
  cbSimulating = box(writeBox, wl, "cbSimulating", "Simulating");
  cbRebuild = box(changeBox, cl, "cbRebuild", "Rebuild geometry");
  cbReconfig = box(changeBox, cl, "cbReconfig", "Reconfigure");
  cbUpdate = box(changeBox, cl, "cbUpdate", "Update simulation");
  // Pairs each box with its flag bit. The slot uses clicked and not toggled, because ShowParameter
  // sets the boxes from code and setChecked sends toggled but no clicked; the flags are thus not
  // written back while they are merely being shown.
  const std::pair<QCheckBox*, unsigned> flagBoxes[] = {{cbVisible, rVariable::Visible},
                                                       {cbDisconnected, rVariable::WriteDisconnected},
                                                       {cbConnected, rVariable::WriteConnected},
                                                       {cbSimulating, rVariable::WriteSimulating},
                                                       {cbRebuild, rVariable::Rebuild},
                                                       {cbReconfig, rVariable::Reconfigure},
                                                       {cbUpdate, rVariable::Update}};
  for (const auto& flag : flagBoxes) {
    connect(flag.first, &QCheckBox::clicked, this, [this, c = flag.first, bit = flag.second] { FlagBoxClicked(c, bit); });
  }

  DefBox = new QGroupBox(ParamTr("Default value"), VarPanel);
  DefBox->setObjectName("DefBox");
  auto* defLayout = new QVBoxLayout(DefBox);
  defLayout->setContentsMargins(4, 0, 4, 0);
  defLayout->setAlignment(Qt::AlignTop);
  DefBox->hide();

  Constraints = new QGroupBox(ParamTr("Constraints"), VarPanel);
  Constraints->setObjectName("Constraints");
  Constraints->setFixedHeight(ConstraintsBoxHeight);
  new QHBoxLayout(Constraints);
  Constraints->layout()->setContentsMargins(6, 0, 6, 0);
  ConstraintButtons = new QButtonGroup(Constraints);
  connect(ConstraintButtons, &QButtonGroup::idClicked, this, [this] { ConstraintsClick(); });

  RangePanel = new QWidget(VarPanel);
  RangePanel->setObjectName("RangePanel");
  RangePanel->setFixedHeight(68);
  auto* rp = new QVBoxLayout(RangePanel);
  rp->setContentsMargins(2, 0, 2, 0);
  auto* rangeBox = new QGroupBox(ParamTr("Range"), RangePanel);
  rp->addWidget(rangeBox);
  auto* rl = new QGridLayout(rangeBox);
  rl->setContentsMargins(6, 0, 6, 2);
  rl->setVerticalSpacing(2);
  MinEdit = new QLineEdit(rangeBox);
  MinEdit->setObjectName("MinEdit");
  MaxEdit = new QLineEdit(rangeBox);
  MaxEdit->setObjectName("MaxEdit");
  rl->addWidget(new QLabel(ParamTr("Min"), rangeBox), 0, 0);
  rl->addWidget(MinEdit, 0, 1);
  rl->addWidget(new QLabel(ParamTr("Max"), rangeBox), 1, 0);
  rl->addWidget(MaxEdit, 1, 1);
  connect(MinEdit, &QLineEdit::editingFinished, this, &TFrameVariable::MinEditExit);
  connect(MaxEdit, &QLineEdit::editingFinished, this, &TFrameVariable::MaxEditExit);
  RangePanel->hide();

  SetPanel = new QWidget(VarPanel);
  SetPanel->setObjectName("SetPanel");
  SetPanel->setFixedHeight(110);
  auto* sp = new QVBoxLayout(SetPanel);
  sp->setContentsMargins(2, 0, 2, 0);
  auto* setBox = new QGroupBox(ParamTr("Allowed Values"), SetPanel);
  sp->addWidget(setBox);
  auto* sl = new QHBoxLayout(setBox);
  ValList = new QListWidget(setBox);
  ValList->setObjectName("ValList");
  sl->addWidget(ValList, 1);
  auto* buttons = new QVBoxLayout;
  bAdd = new QPushButton(ParamTr("Add"), setBox);
  bAdd->setObjectName("bAdd");
  bRem = new QPushButton(ParamTr("Remove"), setBox);
  bRem->setObjectName("bRem");
  bAdd->setEnabled(false);
  bRem->setEnabled(false);
  buttons->addWidget(bAdd);
  buttons->addWidget(bRem);
  buttons->addStretch(1);
  sl->addLayout(buttons);
  // Both signals are needed: a click on the row that is already current changes no row, and moving
  // with the arrow keys sends no click. A click on another row calls ValListClick twice, so it has
  // to bear repetition.
  connect(ValList, &QListWidget::itemClicked, this, [this] { ValListClick(); });
  connect(ValList, &QListWidget::currentRowChanged, this, [this] { ValListClick(); });
  connect(bAdd, &QPushButton::clicked, this, &TFrameVariable::bAddClick);
  connect(bRem, &QPushButton::clicked, this, &TFrameVariable::bRemClick);
  SetPanel->hide();

  vp->addWidget(Panel2);
  vp->addWidget(Panel1);
  vp->addWidget(DefBox);
  vp->addWidget(Constraints);
  vp->addWidget(RangePanel);
  vp->addWidget(SetPanel);
  vp->addStretch(1);

  auto* bottom = new QWidget(FDialog);
  bottom->setFixedHeight(30);
  auto* close = new QPushButton(ParamTr("Close"), bottom);
  close->setObjectName("bClose");
  close->move(4, 4);
  // Enter belongs to the field it is pressed in (a name, a limit): no button
  // of the dialog takes it, so it never closes the dialog.
  for (QPushButton* b : {close, bAdd, bRem}) {
    b->setAutoDefault(false);
    b->setDefault(false);
  }
  connect(close, &QPushButton::clicked, FDialog, &QDialog::accept);
  // The stretch and the bottom bar come first here; OpenDialog later inserts VarPanel at index 0,
  // above both.
  dialogLayout->addStretch(1);
  dialogLayout->addWidget(bottom);

  // Held as a callable that can be replaced. OpenDialog reads the pending name as soon as it
  // returns, so a replacement must not return before the editing is done.
  RunDialog = [](QDialog& d) { return d.exec(); };
  // The input box stands over the parameter dialog while that is open.
  AskText = [this](const QString& caption, const QString& prompt, QString& value) {
    bool ok = false;
    QWidget* over = FDialog->isVisible() ? static_cast<QWidget*>(FDialog) : this;
    const QString typed = QInputDialog::getText(over, caption, prompt, QLineEdit::Normal, value, &ok);
    // On Cancel value keeps what the caller put in, and the result is false.
    if (ok) value = typed;
    return ok;
  };
  // Without a command manager this does nothing yet, and Init has to be called again once one is
  // set.
  Init();
}

TFrameVariable::~TFrameVariable() {
  // The lists die with the frame's children, after the members they report to.
  VarList->blockSignals(true);
  ValList->blockSignals(true);
  // The event links go before the editor and the cached objects, so that no selection or space
  // event can reach the frame while it is half taken down.
  links_.DisconnectAll();
  spaceLinks_.DisconnectAll();
  // The editor is tied to a parameter and is deleted here by hand, ahead of the other child
  // widgets.
  delete defaultEditor_;
  defaultEditor_ = nullptr;
  // The alternatives kept from a constraint change belong to no variable space, so the frame owns
  // them and must free them. Either may be null.
  delete cachedRange_;
  delete cachedSet_;
}

rCommander* TFrameVariable::GetCommandManager() const { return commandManager_.data(); }
// Stores the manager only; the list stays unconnected until Init runs.
void TFrameVariable::SetCommandManager(rCommander* commander) { commandManager_ = commander; }

// May be called any number of times: it returns until there is a command manager, and connected_
// makes sure that the selection event is linked just once. A second link would fill the list twice
// for each change.
void TFrameVariable::Init() {
  if (connected_ || !commandManager_) return;
  auto* selection = commandManager_->GetManager().GetSelectionPool()->GetSelectionClass(rSimResourceSelection::ClassID);
  if (!rASSERT(selection)) return;
  connected_ = true;
  Connect(selection->GetSelectionChangedEvent(), this, &TFrameVariable::SelectionChanged, &links_);
  // The event reports later changes, so the selection that exists already is shown by this direct
  // call.
  SelectionChanged(selection);
}

// Gives null for a null row and also for a row without a stored address, since an empty QVariant
// reads as 0. Callers can therefore pass the result of itemAt or popupRow_ unchecked.
rVariable* TFrameVariable::ParameterOf(const QTreeWidgetItem* row) {
  return row ? reinterpret_cast<rVariable*>(row->data(0, ParamRole).value<quintptr>()) : nullptr;
}

// Searches the rows from the top and compares addresses without reading v, so it also works for a
// parameter that is just being removed. Protected parameters have no row and give null.
QTreeWidgetItem* TFrameVariable::RowOf(const rVariable* v) const {
  if (!v) return nullptr;
  for (int i = 0; i < VarList->topLevelItemCount(); ++i)
    if (ParameterOf(VarList->topLevelItem(i)) == v) return VarList->topLevelItem(i);
  return nullptr;
}

void TFrameVariable::SelectionChanged(rSelection*) { FillList(); }

void TFrameVariable::SetToolsEnabled(bool on) {
  for (QToolButton* b : {BoolToolButton, IntegerToolButton, RealToolButton, VectorToolButton, MatrixToolButton,
                         StringToolButton, ExpressionToolButton})
    b->setEnabled(on);
}

// Builds the list anew from the selection. Everything that refers to the old resource (rows, space
// link, current and popup row) is dropped before the new selection is looked at, so an early
// return leaves the frame empty and not half filled.
void TFrameVariable::FillList() {
  {
    // Unblocked, clearing would run the selection slot while the rows are being destroyed.
    const QSignalBlocker quiet(VarList);
    VarList->clear();
  }
  spaceLinks_.DisconnectAll();
  variables_ = nullptr;
  resource_ = nullptr;
  current_ = nullptr;
  currentRow_ = nullptr;
  popupRow_ = nullptr;
  auto* selection =
      commandManager_
          ? dynamic_cast<rSimResourceSelection*>(
                commandManager_->GetManager().GetSelectionPool()->GetSelectionClass(rSimResourceSelection::ClassID))
          : nullptr;
  // Exactly one selected node that is an rSimResource counts. With none, with two or more, or with
  // a node of another class the result is null, and the list and tools are switched off.
  auto* resource = selection && selection->Count() == 1 ? dynamic_cast<rSimResource*>(selection->GetNode(0)) : nullptr;
  if (!resource) {
    VarList->setEnabled(false);
    SetToolsEnabled(false);
    if (cachedOwner_) DropCachedFor(nullptr);
    return;
  }
  VarList->setEnabled(true);
  resource_ = resource;
  variables_ = resource->GetVariableSpace();
  // Lets a parameter that is removed elsewhere take its row along. The link goes into spaceLinks_,
  // apart from the selection link, because it is renewed with each fill.
  Connect(variables_->addRemoveEvent, this, &TFrameVariable::SpaceChanged, &spaceLinks_);
  const rTQTable<rVariable*> rows = rParameterRows(variables_);
  // Each added row would become the selected one in turn: only the last one
  // stays so, and it is selected once.
  filling_ = true;
  for (int i = 0; i < rows.Count(); ++i) AddRow(rows[i]);
  filling_ = false;
  {
    const QSignalBlocker quiet(VarList);
    VarList->addTopLevelItems(fillRows_);
  }
  fillRows_.clear();
  // In an empty list the index is -1, for which Qt returns null, so nothing is selected.
  if (QTreeWidgetItem* last = VarList->topLevelItem(VarList->topLevelItemCount() - 1)) {
    VarList->setCurrentItem(last);
    last->setSelected(true);
    // Usually the selection signal has already made the row current. This call covers the case
    // where Qt saw no change and sent none.
    if (currentRow_ != last) VarListSelectItem(last, true);
  }
  // Numbers the listed parameters without gaps from the order just shown. A mere fill does not
  // mark the world as modified.
  StoreOrder();
  // Cached alternatives of a parameter that is no longer listed are dropped,
  // so that they can never reach another one.
  if (cachedOwner_ && !RowOf(cachedOwner_)) DropCachedFor(nullptr);
  SetToolsEnabled(true);
}

void TFrameVariable::SpaceChanged(rVariableSpace*, rVariable* v, bool added) {
  // New parameters get their row from CreateParameter, and DeleteRow has removed its row already
  // when it sets ownChange_. What is left are removals made elsewhere.
  if (added || ownChange_) return;
  // A behaviour deleted elsewhere takes its parameters along: no row may
  // keep pointing at one of them.
  if (v == cachedOwner_) DropCachedFor(nullptr);
  QTreeWidgetItem* row = RowOf(v);
  if (!row) return;
  // The default value editor is associated with the parameter, so it has to go along with it. If
  // the dialog is open at that moment, OpenDialog finds current_ null afterwards and skips the
  // pending rename.
  if (v == current_ || row == currentRow_) {
    current_ = nullptr;
    currentRow_ = nullptr;
    delete defaultEditor_;
    defaultEditor_ = nullptr;
    VarPanel->hide();
  }
  if (row == popupRow_) popupRow_ = nullptr;
  // Deleting a selected row changes the selection, which would otherwise call the selection slot
  // in the middle of this.
  const QSignalBlocker quiet(VarList);
  delete row;
}

// Brings the type text and pictures of a row up to date with its parameter, while the name in
// column 0 is left alone. It has to run after a change of the Visible flag, as FlagBoxClicked
// does.
void TFrameVariable::RefreshRow(QTreeWidgetItem* row) {
  rVariable* v = ParameterOf(row);
  if (!v) return;
  const rParameterType type = rDescribeParameter(v);
  const int state = rParameterStateImage(v->GetFlags());
  const QSignalBlocker quiet(VarList);
  row->setText(1, QString::fromUtf8(type.text.c_str()));
  row->setData(0, TypeImageRole, type.image);
  row->setData(0, StateImageRole, state);
  // The state picture stands left of the type picture, as one icon.
  QPixmap both(32, 16);
  both.fill(Qt::transparent);
  {
    QPainter p(&both);
    p.drawImage(0, 0, ImageList2->GetShownImage(state));
    // The state fills x 0 to 15 and the type x 16 to 31. A type without a picture (-1) leaves the
    // right half transparent, so the state pictures still line up from row to row.
    if (type.image >= 0) p.drawImage(16, 0, ImageList1->GetShownImage(type.image));
  }
  row->setIcon(0, QIcon(both));
}

// Adds a row in one of two ways. During a fill the row is only collected in fillRows_; otherwise
// it enters the list and becomes current, which CreateParameter relies on when it opens the dialog
// next. Null and protected parameters are passed over.
void TFrameVariable::AddRow(rVariable* v) {
  if (!v || (v->GetFlags() & rVariable::Protected)) return;
  auto* row = new QTreeWidgetItem;
  row->setFlags(row->flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled);
  row->setText(0, QString::fromUtf8(v->GetName().c_str()));
  row->setData(0, ParamRole, QVariant::fromValue(quintptr(v)));
  RefreshRow(row);
  if (filling_) {
    // A fill enters its rows at once when they are all made.
    fillRows_.append(row);
    return;
  }
  {
    const QSignalBlocker quiet(VarList);
    VarList->addTopLevelItem(row);
  }
  VarList->setCurrentItem(row);
  row->setSelected(true);
  if (currentRow_ != row) VarListSelectItem(row, true);
}

// Writes each row's position into its parameter as the group number: three rows get FirstGroup,
// FirstGroup + 1 and FirstGroup + 2. It has to run after each insertion, deletion or move.
void TFrameVariable::StoreOrder() {
  for (int i = 0; i < VarList->topLevelItemCount(); ++i)
    if (rVariable* v = ParameterOf(VarList->topLevelItem(i))) v->SetGroup(FirstGroup + i);
}

// Keeps current_ and currentRow_ in step: both are set or both are null. A row without a parameter
// therefore counts as no current row.
void TFrameVariable::VarListSelectItem(QTreeWidgetItem* row, bool selected) {
  if (selected) {
    currentRow_ = row;
    current_ = ParameterOf(row);
    if (!current_) currentRow_ = nullptr;
  } else {
    VarPanel->hide();
    current_ = nullptr;
    currentRow_ = nullptr;
  }
}

bool TFrameVariable::VarListEditing(QTreeWidgetItem* row) {
  rVariable* v = ParameterOf(row);
  return v && !(v->GetFlags() & rVariable::Protected);
}

// Takes a name typed in the list. Unlike a name typed in the dialog it applies at once; a refused
// one is replaced by the old name, with the reason as a warning.
void TFrameVariable::VarListEdited(QTreeWidgetItem* row, const QString& caption) {
  if (!current_ || !currentRow_ || NameEdit->isReadOnly()) return;
  if (row != currentRow_) {
    // Only the current row is renamed; any other edit is taken back.
    if (rVariable* v = ParameterOf(row)) {
      const QSignalBlocker quiet(VarList);
      row->setText(0, QString::fromUtf8(v->GetName().c_str()));
    }
    return;
  }
  const rString name(caption.toUtf8().constData());
  // The setText calls below would otherwise send itemChanged and enter this method again.
  const QSignalBlocker quiet(VarList);
  // current_ is passed as the exception, so that confirming the unchanged name is not refused as
  // taken.
  const rString problem = rParameterNameProblem(name, variables_, current_);
  if (problem.IsEmpty()) {
    // Compared before SetName, since afterwards the two are equal. An edit that ends with the same
    // name sends no change and leaves the world unmarked.
    const bool renamed = current_->GetName() != name;
    current_->SetName(name.c_str());
    NameEdit->setText(caption);
    row->setText(0, caption);
    if (renamed) {
      current_->NotifyChange();  // as after a rename in the dialog
      // Nothing else records a rename in place: without the mark the layout
      // could be closed without the question and the new name lost.
      MarkWorldModified();
    }
  } else {
    row->setText(0, QString::fromUtf8(current_->GetName().c_str()));
    if (rMessageContext* messages = rMessageContext::Get()) messages->AddWarning(problem);
  }
}

void TFrameVariable::VarListContextPopup(const QPoint& pos) {
  const bool on = variables_ != nullptr;
  for (QAction* a : {New1, Boolean1, Integer1, Real1, Vector1, Matrix1, String1, Expression1, Delete1})
    a->setEnabled(on);
  SetToolsEnabled(on);
  QTreeWidgetItem* row = VarList->itemAt(pos);
  rVariable* v = ParameterOf(row);
  // The popup row is remembered apart from the current one, because Delete acts on the row under
  // the mouse. Over empty space it is null and Delete is greyed out.
  popupRow_ = v && !(v->GetFlags() & rVariable::Protected) ? row : nullptr;
  Delete1->setEnabled(on && popupRow_);
  PopupMenu1->popup(VarList->viewport()->mapToGlobal(pos));
}

void TFrameVariable::MarkWorldModified() {
  if (commandManager_) commandManager_->GetManager().SetWorldModified();
}

// Removes a row and its parameter for good. All references in the frame (current and popup row,
// the row itself, cached alternatives) are cleared first and the object goes last, so nothing
// keeps its address. A null row or one without a parameter does nothing.
void TFrameVariable::DeleteRow(QTreeWidgetItem* row) {
  rVariable* v = ParameterOf(row);
  if (!v) return;
  if (v == current_ || row == currentRow_) {
    current_ = nullptr;
    currentRow_ = nullptr;
  }
  if (row == popupRow_) popupRow_ = nullptr;
  {
    const QSignalBlocker quiet(VarList);
    delete row;
  }
  if (v == cachedOwner_) DropCachedFor(nullptr);
  // Makes SpaceChanged ignore the removal that follows, which has been dealt with here.
  ownChange_ = true;
  // A parameter in a space is removed through it; one that belongs to no space is deleted
  // directly.
  if (rVariableSpace* space = v->GetSpace())
    space->Remove(v, true);
  else
    delete v;
  ownChange_ = false;
  StoreOrder();
  // Nothing else records the deletion: without the mark a save could be
  // skipped and the change lost.
  MarkWorldModified();
}

// popupRow_ may be null, which DeleteRow ignores.
void TFrameVariable::Delete1Click() { DeleteRow(popupRow_); }

void TFrameVariable::VarListKeyDown(int key) {
  if (key != 46) return;
  const QList<QTreeWidgetItem*> selected = VarList->selectedItems();
  if (!selected.isEmpty()) DeleteRow(selected.first());
}

// Moves the selected row to where it was dropped; t is -1 below or between rows. The items are
// taken out and put back, not made anew, so currentRow_ and popupRow_ stay valid.
void TFrameVariable::VarListDragDrop(int t) {
  const QList<QTreeWidgetItem*> selected = VarList->selectedItems();
  if (selected.isEmpty()) return;
  const int s = VarList->indexOfTopLevelItem(selected.first());
  if (s < 0 || t == s) return;
  const std::vector<int> order = rReorderedRows(VarList->topLevelItemCount(), s, t);
  QList<QTreeWidgetItem*> rows;
  {
    const QSignalBlocker quiet(VarList);
    for (int i = 0; i < VarList->topLevelItemCount(); ++i) rows.append(VarList->topLevelItem(i));
    while (VarList->topLevelItemCount()) VarList->takeTopLevelItem(0);
    // order holds old indices by new position: {2, 0, 1} would put the former third row first.
    // rows keeps the old order, so rows[s] is still the dragged one.
    for (int i : order) VarList->addTopLevelItem(rows[i]);
    VarList->setCurrentItem(rows[s]);
    rows[s]->setSelected(true);
  }
  StoreOrder();
  // The group numbers a save writes carry the new order; nothing else
  // records it.
  MarkWorldModified();
}

// --- new parameters ---

void TFrameVariable::CreateParameter(rVariable* v, bool rebuild, bool openDialog) {
  // The steps depend on each other: the space must hold the parameter before its row is shown,
  // AddRow makes that row current, and OpenDialog then works on the current row.
  if (rebuild) v->SetFlag(rVariable::Rebuild);
  variables_->Add(v);
  AddRow(v);
  StoreOrder();
  // The dialog reports through OnModified when it closes; without it the change has to be marked
  // here.
  if (openDialog)
    OpenDialog();
  else
    MarkWorldModified();
}

// Make is an expression and is evaluated inside the handler, after name exists, which is why this
// is a macro. With Integer_1 already taken, the next integer is called Integer_2. Nothing happens
// while no single resource is selected.
#define ZS_NEW_PARAMETER(Handler, Word, Make)                 \
  void TFrameVariable::Handler() {                            \
    if (!variables_) return;                                  \
    const rString name = rNewParameterName(Word, variables_); \
    CreateParameter(Make, true, true);                        \
  }
ZS_NEW_PARAMETER(Integer1Click, "Integer", new rTVariable<int>(name.c_str()))
ZS_NEW_PARAMETER(Real1Click, "Real", new rTVariable<double>(name.c_str()))
ZS_NEW_PARAMETER(Boolean1Click, "Boolean", new rTVariable<bool>(name.c_str()))
ZS_NEW_PARAMETER(String1Click, "String", new rTVariable<rString>(name.c_str()))
ZS_NEW_PARAMETER(Vector1Click, "Vector", new rTVariable<rVector>(name.c_str()))
ZS_NEW_PARAMETER(Matrix1Click, "Matrix", new rTVariable<rMatrix>(name.c_str()))
ZS_NEW_PARAMETER(Uri1Click, "Uri", new rTVariable<rUri>(name.c_str()))
ZS_NEW_PARAMETER(Expression1Click, "Expression", new rExpressionVariable(name.c_str(), ""))
#undef ZS_NEW_PARAMETER

void TFrameVariable::Memo1Click() {
  // A memo differs from the types above: it does not get the Rebuild flag, and no dialog opens for
  // it.
  if (!variables_) return;
  CreateParameter(new rMemoVariable(rNewParameterName("Memo", variables_).c_str()), false, false);
}

// --- the dialog ---

void TFrameVariable::OpenDialog() {
  if (!current_ || !currentRow_) return;
  // Filled before it is shown, so that the sizes below are those of this parameter's panels.
  ShowParameter(current_);
  // True only on the first call. insertWidget also makes the dialog the panel's parent.
  if (VarPanel->parentWidget() != FDialog) {
    static_cast<QVBoxLayout*>(FDialog->layout())->insertWidget(0, VarPanel, 1);
  }
  VarPanel->show();
  FDialog->resize(300, VarPanel->height() + 30);
  FitDialog();
  if (QScreen* screen = FDialog->screen())
    FDialog->move(screen->availableGeometry().center() - FDialog->rect().center());
  // Clears a request left over from an earlier dialog, which would otherwise give its name to this
  // parameter.
  renamePending_ = false;
  RunDialog(*FDialog);
  // current_ is checked again because the parameter may have been removed while the dialog was
  // open.
  if (renamePending_ && current_) {
    renamePending_ = false;
    // Leaving the name field takes its text as the name, also unchanged.
    const bool renamed = current_->GetName() != pendingName_;
    current_->SetName(pendingName_.c_str());
    if (currentRow_) {
      const QSignalBlocker quiet(VarList);
      currentRow_->setText(0, QString::fromUtf8(pendingName_.c_str()));
    }
    if (currentRow_) FDialog->setWindowTitle(DialogTitle(currentRow_));
    // The editor is made anew so that it is set up for the parameter under its new name.
    BuildDefaultEditor();
    // Expressions that name the new name read its value now: the component
    // takes the rename as a change of that value (a rebuild, say).
    if (renamed) current_->NotifyChange();
  }
  // Every close counts as a change, a look too.
  if (OnModified) OnModified(this);
}

void TFrameVariable::VarListDblClick() { OpenDialog(); }

void TFrameVariable::ShowParameter(rVariable* v) {
  // Comes before current_ changes, so that alternatives kept for another parameter are not offered
  // for this one. A null v ends here with nothing current.
  DropCachedFor(v);
  current_ = v;
  if (!v) return;
  NameEdit->setText(QString::fromUtf8(v->GetName().c_str()));
  ShowNameProblem(rString());
  const unsigned f = v->GetFlags();
  cbVisible->setChecked(f & rVariable::Visible);
  cbDisconnected->setChecked(f & rVariable::WriteDisconnected);
  cbConnected->setChecked(f & rVariable::WriteConnected);
  cbSimulating->setChecked(f & rVariable::WriteSimulating);
  cbRebuild->setChecked(f & rVariable::Rebuild);
  cbReconfig->setChecked(f & rVariable::Reconfigure);
  cbUpdate->setChecked(f & rVariable::Update);
  SetUpConstraints(v);
  NameEdit->setReadOnly(false);
  MinEdit->setReadOnly(false);
  MaxEdit->setReadOnly(false);
  for (QWidget* w : std::initializer_list<QWidget*>{cbVisible, cbDisconnected, cbConnected, cbSimulating, cbRebuild,
                                                    cbReconfig, cbUpdate, Constraints, bAdd, bRem})
    w->setEnabled(true);
  BuildDefaultEditor();
  // Has to follow the constraint set-up and the editor, since it adds up the panels that are shown
  // at this point.
  FitDialog();
  if (QTreeWidgetItem* row = RowOf(current_)) FDialog->setWindowTitle(DialogTitle(row));
}

// Asks isHidden and not isVisible: the heights are needed before the dialog is on screen, when
// isVisible is false for all its children.
int TFrameVariable::ConstraintsHeight() const {
  int h = 0;
  if (!Constraints->isHidden()) h += Constraints->height();
  if (!RangePanel->isHidden()) h += RangePanel->height();
  if (!SetPanel->isHidden()) h += SetPanel->height();
  return h;
}

// Fits the panel to its parts. Name (46), flags (78), constraints (42) and a default value box of
// 42 make 208, and the dialog adds its bottom bar of 30 to reach 238; a range panel adds 68 more.
// Before the panel has moved into the dialog, only the panel is sized.
void TFrameVariable::FitDialog() {
  int h = Panel1->height() + Panel2->height() + ConstraintsHeight();
  if (!DefBox->isHidden()) h += DefBox->height();
  VarPanel->setFixedHeight(h);
  if (VarPanel->parentWidget() == FDialog) FDialog->setFixedSize(300, h + 30);
}

// Replaces the editor of the default value by one for current_. It has to run again whenever
// current_ becomes another object, since the editor stays associated with the one it was made for.
// If there is no editor for the parameter's class, the box is hidden and takes no height.
void TFrameVariable::BuildDefaultEditor() {
  delete defaultEditor_;
  defaultEditor_ = nullptr;
  if (!current_) return;
  rVariableEdit* editor = rVariableEdit::CreateVarEdit(current_, DefBox);
  if (!editor) {
    DefBox->hide();
    return;
  }
  defaultEditor_ = editor;
  // A default value is shown with all its digits.
  if (auto* real = qobject_cast<rDoubleVarEdit*>(editor)) real->SetFormat("%f");
  editor->setParent(DefBox);
  DefBox->layout()->addWidget(editor);
  editor->Associate(current_);
  editor->SetEditLabel("");
  editor->SetNameWidth(editor->GetMinNameWidth());
  editor->SetValueWidth(editor->GetMinValueWidth());
  editor->setFixedHeight(21);
  // With the editor at 21 the box is 42 high, the figure FitDialog adds.
  DefBox->setFixedHeight(editor->height() + 21);
  // Applies the empty label and the minimum widths again after the editor has changed its set-up,
  // so that they match its new content.
  editor->OnSetupChanged = [](QObject* sender) {
    if (auto* e = qobject_cast<rVariableEdit*>(sender)) {
      e->SetEditLabel("");
      e->SetNameWidth(e->GetMinNameWidth());
      e->SetValueWidth(e->GetMinValueWidth());
    }
  };
  editor->show();
  DefBox->show();
}

// Checks the typed name but only notes it; OpenDialog applies it after the dialog has closed. A
// refused name is replaced in the field by the current one, and the reason appears below it.
void TFrameVariable::NameEditExit() {
  if (!current_ || NameEdit->isReadOnly()) return;
  const rString name(NameEdit->text().toUtf8().constData());
  const rString problem = rParameterNameProblem(name, variables_, current_);
  ShowNameProblem(problem);
  if (problem.IsEmpty()) {
    renamePending_ = true;
    // The name applies when the dialog closes, and so does its title.
    pendingName_ = name;
  } else {
    NameEdit->setText(QString::fromUtf8(current_->GetName().c_str()));
  }
}

void TFrameVariable::ShowNameProblem(const rString& problem) {
  const bool shown = !problem.IsEmpty();
  // Returns when the same reason is already shown or there is still none, which spares a new
  // layout of the dialog.
  if (shown == !NameProblem->isHidden() && NameProblem->text() == QString::fromUtf8(problem.c_str())) return;
  NameProblem->setText(QString::fromUtf8(problem.c_str()));
  NameProblem->setVisible(shown);
  // The panel grows by the reason's lines while it is shown.
  const int extra = shown ? NameProblem->heightForWidth(300 - 12) + 8 : 0;
  Panel2->setFixedHeight(46 + extra);
  FitDialog();
}

// Writes the flag into the parameter at once, unlike the name, which waits for the dialog to
// close. Qt has already switched the box when clicked arrives, so isChecked is the new state.
void TFrameVariable::FlagBoxClicked(QCheckBox* box, unsigned bit) {
  if (!current_) return;
  if (box->isChecked())
    current_->SetFlag(bit);
  else
    current_->UnsetFlags(bit);
  if (box == cbVisible && currentRow_) RefreshRow(currentRow_);
}
