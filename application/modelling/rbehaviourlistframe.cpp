/*
 * Lists the behaviours of the one selected simulation node as rows of name and type, and lets the
 * user rename, delete and edit them. Once SetCommandManager and then Init have run, a change of
 * node selection sets node_ and FillList rebuilds the rows. Selecting a row stores its behaviour
 * in selected_, on which renaming, deleting and the property dialog work. A finished create
 * command also refills the list, then opens the dialog. Rows hold bare pointers to behaviours, so
 * a removal must be followed by a refill. The filling_ flag and signal blockers keep the code's
 * own list changes from being handled as user edits.
 */
#include "modelling/rbehaviourlistframe.h"

#include <QDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <initializer_list>


#include "commands/rcommander.h"
#include "commands/rfirecommand.h"
#include "editors/rclosebar.h"
#include "editors/robjectpanels.h"
#include "foundation/rassert.h"
#include "foundation/rdialog.h"
#include "local/rxlt.h"
#include "mainwindow/timagelist.h"
#include "rt/rtcmdevent.h"
#include "service/rcommandmanager.h"
#include "service/rselection.h"
#include "simulation/commands/rsimnodeselection.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"

namespace {

QString BehTr(const char* text) { return QString::fromUtf8(rxlt(text)); }

// The behaviour's address is kept in column 0 as a quintptr, and RowOf and the selection handler
// cast it back. ImageRole holds the category picture's index, or -1 for none.
constexpr int BehaviourRole = Qt::UserRole;
constexpr int ImageRole = Qt::UserRole + 1;

// The category pictures: a coloured disc with the category's initial.
QImage BehPicture(QColor colour, QChar letter) {
  // The image starts transparent so that only the disc shows. The ellipse spans 1 to 15 in the 16
  // pixel square, which leaves room for its smoothed outline.
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(colour);
  p.setPen(colour.darker(150));
  p.drawEllipse(QRectF(1, 1, 14, 14));
  QFont font = p.font();
  font.setPixelSize(9);
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString(letter));
  return image;
}

// The sixteen categories with their pictures; three share the last one.
struct BehCategory {
  const char* name;
  // Index into ImageList1, so it must stay within the pictures the constructor adds, 0 to 13.
  int image;
  std::initializer_list<const char*> types;
};
const BehCategory& BehCategoryAt(int i);
constexpr int BehCategoryCount = 16;

// The type strings must match GetTypeName exactly, since they are looked up as keys. A type
// missing here gets no category and no icon, but is still listed.
const BehCategory kBehCategories[BehCategoryCount] = {
    {"Path", 0, {"rAccuMovementPath", "rMovementPath", "rBiDirectionalPath", "rBucketMoverPath"}},
    {"Signal",
     1,
     {"rSimBoolSignal", "rSimIntSignal", "rSimDoubleSignal", "rSimMatrixSignal", "rSimStringSignal",
      "rSimFramePtrSignal", "rSimResourcePtrSignal", "rSimFunctionalityPtrSignal", "rSimBufferBoolSignal",
      "rSimBufferIntSignal", "rSimBufferDoubleSignal", "rSimBufferStringSignal", "rSimBufferFramePtrSignal",
      "rSimBufferResourcePtrSignal"}},
    {"Sensor", 2, {"rSimVolumeSensor", "rRayCastSensor", "rResourceSensor", "rProcessPoint"}},
    {"Controller", 3, {"rSimController", "rSimKinController", "rSimRobotController"}},
    {"Container",
     4,
     {"rSimContainer", "rSimPatternContainer", "rSimFrameContainer", "rToolContainer", "dIzuzContainer"}},
    {"Track", 5, {"rTrackFunctionality", "rSimPositionTrack", "rSimVisibilityTrack", "rVariableKeyframer"}},
    {"Kinematics",
     6,
     {"rKinCartesian", "rKinScara", "rKinArticulated", "rKinParallellogram", "rKinDelta", "rKinTricept"}},
    {"Interface", 7, {"rSimInterface", "rSimDynamicInterface", "rWexPublisher"}},
    {"Map", 8, {"rSimBoolSignalMap", "rSimDoubleSignalMap", "rSimStringSignalMap"}},
    {"Creator", 9, {"rResourceCreator", "rContainerFiller", "rResourceFeeder"}},
    {"Effect", 10, {"rParticleSystem"}},
    {"Rule",
     11,
     {"rSimRouting", "rSimProcessValue", "rSimIntProcessValue", "rSimBoolProcessValue", "rSimStringProcessValue",
      "rSimDoubleProcessValue"}},
    {"Interactive", 12, {"rJogInfo", "rDocumentLinks", "rNote"}},
    {"Miscellaneous",
     13,
     {"rVariableChanger", "rFunctionalityToggler", "rSimCapacityBlock", "rJointManipulator", "rSimStatistics",
      "rWexExecutor", "rNex1Connection", "rSimGrabber", "rMechanism", "rSimFlowProxy"}},
    {"VariableCreator",
     13,
     {"rSimIntVariableCreator", "rSimBoolVariableCreator", "rSimDoubleVariableCreator", "rSimStringVariableCreator"}},
    {"Adapter", 13, {"rSimLogicAdapter", "rSignalAdapter"}},
};

const BehCategory& BehCategoryAt(int i) { return kBehCategories[i]; }

// The name a behaviour class is shown by: the language table's, else the
// class name.
QString FriendlyName(const char* type) {
  return type ? QString::fromUtf8(rFunctionality::GetFriendlyName(type)) : QString();
}

}  // namespace

TFrameFunctionality::TFrameFunctionality(QWidget* owner) : TFrame(owner) {
  setObjectName("FrameFunctionality");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);

  ImageList1 = new TImageList(this);
  ImageList1->setObjectName("ImageList1");
  // The position in this array and in the letters below is the image number used by
  // kBehCategories, so the three must be changed together. For example, image 2 is the green disc
  // with "s", used by Sensor.
  const QColor colours[14] = {QColor(40, 90, 200),  QColor(200, 120, 20), QColor(30, 150, 60),  QColor(180, 50, 50),
                              QColor(120, 80, 40),  QColor(60, 130, 130), QColor(150, 60, 160), QColor(40, 140, 200),
                              QColor(160, 140, 30), QColor(20, 110, 40),  QColor(220, 80, 140), QColor(90, 60, 180),
                              QColor(230, 150, 40), QColor(100, 100, 100)};
  // Fourteen letters, one for each colour. Some repeat, such as "C" at 3 and 9, and there the
  // colour tells the pictures apart.
  const char letters[] = "PSsCcTKIMCERIX";
  for (int i = 0; i < 14; ++i) ImageList1->Add(BehPicture(colours[i], QChar(letters[i])));

  ListViewFunctionalities = new QTreeWidget(this);
  ListViewFunctionalities->setObjectName("ListViewFunctionalities");
  ListViewFunctionalities->setColumnCount(2);
  ListViewFunctionalities->setHeaderLabels({BehTr("Name"), BehTr("Type")});
  ListViewFunctionalities->header()->resizeSection(0, 100);
  ListViewFunctionalities->header()->resizeSection(1, 100);
  ListViewFunctionalities->setRootIsDecorated(false);
  ListViewFunctionalities->setDragEnabled(true);
  // Rows can be dragged out of the list, but nothing can be dropped on it, so the row order stays
  // that of the node's behaviours.
  ListViewFunctionalities->setDragDropMode(QAbstractItemView::DragOnly);
  ListViewFunctionalities->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  ListViewFunctionalities->setContextMenuPolicy(Qt::CustomContextMenu);
  QPalette palette = ListViewFunctionalities->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::Window));
  ListViewFunctionalities->setPalette(palette);
  layout->addWidget(ListViewFunctionalities);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  QMenu* newMenu = PopupMenu1->addMenu(BehTr("New"));
  New1 = newMenu->menuAction();
  New1->setObjectName("New1");
  New1->setVisible(false);
  Delete1 = PopupMenu1->addAction(BehTr("Delete"));
  Delete1->setObjectName("Delete1");

  // With no row left selected the handler gets null and false, which clears selected_. Changes
  // made while FillList runs are ignored, as the rows are then incomplete.
  connect(ListViewFunctionalities, &QTreeWidget::itemSelectionChanged, this, [this] {
    if (filling_) return;
    const QList<QTreeWidgetItem*> rows = ListViewFunctionalities->selectedItems();
    ListViewFunctionalitiesSelectItem(rows.isEmpty() ? nullptr : rows.first(), !rows.isEmpty());
  });
  // Qt emits itemChanged for any change of an item's data, by code as well as by the user, hence
  // the filling_ test. Column 1 is the type and is never taken as a name.
  connect(ListViewFunctionalities, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* row, int column) {
    if (!filling_ && column == 0) ListViewFunctionalitiesEdited(row, row->text(0));
  });
  connect(ListViewFunctionalities, &QTreeWidget::itemDoubleClicked, this,
          [this] { ListViewFunctionalitiesDblClick(); });
  connect(ListViewFunctionalities, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { PopupMenu1->popup(ListViewFunctionalities->viewport()->mapToGlobal(pos)); });
  connect(Delete1, &QAction::triggered, this, &TFrameFunctionality::Delete1Click);

  // The dialog is run through this replaceable function. By default it blocks until the dialog
  // closes, and ShowProperties relies on that because it reads the name field right afterwards.
  RunDialog = [](QDialog& d) { return d.exec(); };
  BuildCategoryTables();
  BuildNewMenu();
}

TFrameFunctionality::~TFrameFunctionality() {
  // The list dies with the frame's children, after the members it reports to.
  ListViewFunctionalities->blockSignals(true);
  links_.DisconnectAll();
  // The manager was given the address of the member createCommand_, so the registration has to end
  // before this frame's members are destroyed.
  if (commandManager_ && connected_) commandManager_->UnRegisterCommand("simCreateFunctionality");
}

// Turns the static table into two lookups: category to image, and type to category. For "rNote"
// the second gives "Interactive" and the first then gives 12. BuildNewMenu reads both, so this
// must run before it.
void TFrameFunctionality::BuildCategoryTables() {
  for (int i = 0; i < BehCategoryCount; ++i) {
    const BehCategory& c = BehCategoryAt(i);
    categoryImages_.Insert(rString(c.name), c.image);
    for (const char* type : c.types) categoryOfType_.Insert(rString(type), rString(c.name));
  }
}

void TFrameFunctionality::BuildNewMenu() {
  QMenu* newMenu = New1->menu();
  for (int i = 0; i < categoryImages_.Count(); ++i) {
    const rString& category = categoryImages_.At(i).key;
    const QIcon icon(QPixmap::fromImage(ImageList1->GetShownImage(categoryImages_.At(i).value)));
    QMenu* sub = newMenu->addMenu(icon, QString::fromUtf8(category.c_str()));
    // The type table is scanned once for each category, which collects the types whose category
    // matches the submenu. The entries carry the category's icon.
    for (int t = 0; t < categoryOfType_.Count(); ++t)
      if (categoryOfType_.At(t).value == category)
        sub->addAction(icon, FriendlyName(categoryOfType_.At(t).key.c_str()));
  }
}

rString TFrameFunctionality::CategoryOf(const rString& type) const {
  const rString* category = categoryOfType_.Lookup(type);
  return category ? *category : rString();
}

int TFrameFunctionality::CategoryImage(const rString& category) const {
  const int* image = categoryImages_.Lookup(category);
  return image ? *image : -1;
}

int TFrameFunctionality::GetTypeImage(const rFunctionality* f) const {
  if (!f) return -1;
  // A type outside the table (a plug-in's, say) has no category picture.
  const rString* category = categoryOfType_.Lookup(rString(f->GetTypeName()));
  return category ? CategoryImage(*category) : -1;
}

rCommander* TFrameFunctionality::GetCommandManager() const { return commandManager_.data(); }
void TFrameFunctionality::SetCommandManager(rCommander* commander) { commandManager_ = commander; }

void TFrameFunctionality::Init() {
  // Without a command manager nothing is marked as done, so Init can be called again once one is
  // set. After the first real pass, further calls do nothing, which avoids connecting and
  // registering twice.
  if (!commandManager_ || connected_) return;
  connected_ = true;
  if (!nodeSelection_) {
    nodeSelection_ = dynamic_cast<rSimNodeSelection*>(
        commandManager_->GetManager().GetSelectionPool()->GetSelectionClass(rSimNodeSelection::ClassID));
    if (!rASSERT(nodeSelection_)) return;
    Connect(nodeSelection_->GetSelectionChangedEvent(), this, &TFrameFunctionality::NodeSelectionChanged, &links_);
  }
  commandManager_->RegisterCommand("simCreateFunctionality", &createCommand_);
  Connect(createCommand_.GetPostExecuteEvent(), this, &TFrameFunctionality::CreateCommandExecuted, &links_);
  // The list follows the node selection from its next change on.
}

void TFrameFunctionality::NodeSelectionChanged(rSelection*) {
  // Only a selection of exactly one node is shown. With none, or with two or more, node_ becomes
  // null and FillList leaves the list empty.
  node_ = nodeSelection_ && nodeSelection_->Count() == 1 ? nodeSelection_->GetNode(0) : nullptr;
  FillList();
}

QTreeWidgetItem* TFrameFunctionality::RowOf(const rFunctionality* f) const {
  // Only addresses are compared and the behaviour is never read. A null f ends the loop at once
  // and gives null.
  for (int i = 0; f && i < ListViewFunctionalities->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = ListViewFunctionalities->topLevelItem(i);
    if (reinterpret_cast<rFunctionality*>(row->data(0, BehaviourRole).value<quintptr>()) == f) return row;
  }
  return nullptr;
}

void TFrameFunctionality::FillList() {
  filling_ = true;
  {
    const QSignalBlocker quiet(ListViewFunctionalities);
    ListViewFunctionalities->clear();
  }
  if (!node_) {
    filling_ = false;
    return;
  }
  for (rFunctionality* f = node_->Functionalities().head; f; f = rTDLinkList<rFunctionality>::Next(f)) {
    // A nameless behaviour is given its type's friendly name, and the check command is fired for
    // it. The row's text is read from the behaviour only after that, not taken from the friendly
    // name.
    if (rString(f->GetName()).IsEmpty() && commandManager_) {
      f->SetName(FriendlyName(f->GetTypeName()).toUtf8().constData());
      FireCommand(commandManager_->GetManager(), "simCheckFunctionalityName", 0, new rTEventParam1<rFunctionality*>(f));
    }
    auto* row = new QTreeWidgetItem;
    row->setFlags(row->flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled);
    row->setText(0, QString::fromUtf8(f->GetName()));
    row->setText(1, FriendlyName(f->GetTypeName()));
    row->setData(0, BehaviourRole, QVariant::fromValue(quintptr(f)));
    const int image = GetTypeImage(f);
    row->setData(0, ImageRole, image);
    if (image >= 0) row->setIcon(0, QIcon(QPixmap::fromImage(ImageList1->GetShownImage(image))));
    const QSignalBlocker quiet(ListViewFunctionalities);
    ListViewFunctionalities->addTopLevelItem(row);
  }
  filling_ = false;
  // A kept behaviour the list no longer shows is let go: the popup's
  // commands never reach another node's behaviour through this list.
  if (selected_ && !RowOf(selected_)) {
    selected_ = nullptr;
    Raise(OnFunctionalityChanged);
  }
}

void TFrameFunctionality::Raise(const NotifyEvent& event) {
  if (event) event(this);
}

void TFrameFunctionality::ListViewFunctionalitiesSelectItem(QTreeWidgetItem* item, bool selected) {
  selected_ =
      selected && item ? reinterpret_cast<rFunctionality*>(item->data(0, BehaviourRole).value<quintptr>()) : nullptr;
  Raise(OnFunctionalityChanged);
}

void TFrameFunctionality::NameConflict(const rString& name, bool taken) {
  const char* text = taken ? rxlt("Functionality name '%1' already exists.", name.c_str())
                           : rxlt("Functionality name can not be empty.");
  const rString shown(text);
  dIzuzDialog::GetGlobal()->Message(shown.c_str(), rxlt("Functionality Name Conflict"), dIzuzDialog::Warning,
                                    dIzuzDialog::ButtonsOK);
}

void TFrameFunctionality::ListViewFunctionalitiesEdited(QTreeWidgetItem* item, const QString& caption) {
  // The name goes to selected_, not to a behaviour looked up from the item, so an edit without a
  // selected behaviour is ignored.
  if (!selected_ || !item) return;
  const rString typed(caption.toUtf8().constData());
  const rString old(selected_->GetName());
  if (typed == old) return;
  // The new name is set first and then checked, because the check command works on the behaviour
  // itself. If the name read back differs from the typed one, the typed name counts as taken. For
  // example, "Path" read back as "Path_1" shows the message and restores the old name.
  selected_->SetName(typed.c_str());
  if (commandManager_)
    FireCommand(commandManager_->GetManager(), "simCheckFunctionalityName", 0,
                new rTEventParam1<rFunctionality*>(selected_));
  if (!typed.IsEmpty() && typed == rString(selected_->GetName())) return;
  NameConflict(typed, !typed.IsEmpty());
  selected_->SetName(old.c_str());
  // Without the blocker, putting the old caption back would emit itemChanged and run this handler
  // again.
  const QSignalBlocker quiet(ListViewFunctionalities);
  item->setText(0, QString::fromUtf8(old.c_str()));
}

void TFrameFunctionality::MarkWorldModified() {
  if (commandManager_) commandManager_->GetManager().SetWorldModified();
}

void TFrameFunctionality::Delete1Click() {
  if (!selected_ || !node_) return;
  rFunctionality* f = selected_;
  // selected_ is cleared before the delete so that it never points to a destroyed behaviour. The
  // behaviour is unlinked from the node before it is destroyed, and FillList then drops the row
  // that still holds its address.
  selected_ = nullptr;
  node_->RemoveFunctionality(f);
  delete f;
  FillList();
  // Nothing else records the deletion: without the mark a save could be
  // skipped and the behaviour's loss go unsaved.
  MarkWorldModified();
}

void TFrameFunctionality::CreateCommandExecuted(rCommand*) {
  if (!node_) return;
  // The new behaviour is taken to be the last in the node's list, so this depends on creation
  // appending at the tail. Setting selected_ before FillList lets it survive the refill, as its
  // row then exists.
  selected_ = node_->Functionalities().tail;
  FillList();
  ShowProperties();
}

void TFrameFunctionality::ListViewFunctionalitiesDblClick() { ShowProperties(); }

void TFrameFunctionality::ShowProperties() {
  if (!selected_) return;
  // f keeps the behaviour the dialog was opened for, since selected_ can change while the dialog
  // runs. The two are compared again before Evaluate.
  rFunctionality* f = selected_;
  QDialog form(this);
  form.setObjectName("FunctionalityProperties");

  auto* topPanel = new QWidget(&form);
  topPanel->setFixedHeight(21);
  auto* topLayout = new QHBoxLayout(topPanel);
  topLayout->setContentsMargins(0, 0, 0, 0);
  topLayout->setSpacing(0);
  auto* label = new QLabel(BehTr(" Name "), topPanel);
  auto* edit = new QLineEdit(QString::fromUtf8(f->GetName()), topPanel);
  edit->setObjectName("NameEdit");
  topLayout->addWidget(label);
  topLayout->addWidget(edit, 1);

  auto* panel = new rFunctionalityPropertyPanel(&form);
  panel->SetCommandManager(commandManager_);
  panel->Associate(f);
  panel->OnSetupChange = [&form](QObject* sender) {
    if (auto* p = qobject_cast<rFunctionalityPropertyPanel*>(sender))
      form.resize(form.width(), p->GetTotalHeight() + 55);
  };
  // Widens the label so that the name field lines up with the panel's value column. With a name
  // column of 100 and a label hint of 40, the label becomes 92 wide; a hint of 95 is left alone.
  if (label->sizeHint().width() < panel->GetNameWidth() - 8) label->setFixedWidth(panel->GetNameWidth() - 8);

  auto* layout = new QVBoxLayout(&form);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(topPanel);
  layout->addWidget(panel, 1);
  AddCloseBar(form, *layout);

  form.setWindowTitle(QString::fromUtf8(rxlt("Properties of %1", rString(f->GetName()).c_str())));
  renamePending_ = false;
  // The value side is wide enough for the whole name, but never narrower than the panel's value
  // column. A name of 150 pixels gives 158, which wins over a value width of 120.
  int w = QFontMetrics(edit->font()).horizontalAdvance(QString::fromUtf8(f->GetName())) + 8;
  if (w < panel->GetValueWidth()) w = panel->GetValueWidth();
  form.resize(panel->GetNameWidth() + w, panel->GetTotalHeight() + 55);
  if (QScreen* screen = form.screen()) form.move(screen->availableGeometry().center() - form.rect().center());

  connect(edit, &QLineEdit::editingFinished, this, &TFrameFunctionality::DialogNameExit);
  dialog_ = &form;
  dialogName_ = edit;
  RunDialog(form);
  // The field is left as the dialog closes: its last text counts.
  DialogNameExit();
  // The dialog and its field live only until this method returns, so both pointers are cleared
  // here. DialogNameExit does nothing while dialogName_ is null.
  dialog_ = nullptr;
  dialogName_ = nullptr;
  disconnect(edit, nullptr, this, nullptr);
  panel->Associate(nullptr);
  // A rename typed in the dialog takes effect only here, after the panel has let go of the
  // behaviour and before it is evaluated.
  ApplyPendingRename();
  if (selected_ == f) f->Evaluate();
  Raise(OnModified);
}

void TFrameFunctionality::DialogNameExit() {
  if (!dialogName_ || !selected_) return;
  const rString typed(dialogName_->text().toUtf8().constData());
  // An unchanged name returns before the search, so the behaviour cannot clash with itself. It
  // also keeps the call made after the dialog closes from repeating the message, because a refused
  // name has been replaced by the current one.
  if (typed == rString(selected_->GetName())) return;
  bool taken = false;
  // The name must be unique among all behaviours of the resource, not just those of the node. A
  // behaviour without a resource is only checked for an empty name.
  if (rSimResource* resource = selected_->GetResource())
    for (rSimResource::FunctionalityIterator it(resource); !it.AtEnd(); ++it)
      if (typed == rString(it->GetName())) taken = true;
  if (taken || typed.IsEmpty()) {
    NameConflict(typed, taken);
    dialogName_->setText(QString::fromUtf8(selected_->GetName()));
    return;
  }
  renamePending_ = true;
  pendingName_ = typed;
}

void TFrameFunctionality::ApplyPendingRename() {
  if (!renamePending_ || !selected_) return;
  // Clearing the flag first means that a pending name is applied once.
  renamePending_ = false;
  selected_->SetName(pendingName_.c_str());
  QTreeWidgetItem* row = ListViewFunctionalities->currentItem();
  // After a creation the refilled list has no selected row, so the row is found by its behaviour
  // instead. If there is none, the behaviour keeps its new name and only the caption update is
  // skipped.
  if (!row || !row->isSelected()) row = RowOf(selected_);
  if (!row) return;
  const QSignalBlocker quiet(ListViewFunctionalities);
  row->setText(0, QString::fromUtf8(pendingName_.c_str()));
}
