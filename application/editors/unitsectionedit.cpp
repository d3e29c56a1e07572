/*
 * Builds the dialog that edits an interface's sections and the fields of each, writing every
 * change into the interface at once. Selection drives the display: SetInterface fills the section
 * list, SectionSelected binds the frame box and has RefreshFields fill the field list, and
 * FieldSelected shows the field's attributes. The rows carry the same raw pointers as section_ and
 * field_, so add, paste and move change the model first and then bring the rows in step and
 * reselect by pointer. While filling_ is set the list handlers return at once, so a rebuild is not
 * taken for user input. UpdateControls derives what is enabled from editable_, the current
 * pointers and the two stored copies.
 */
#include "editors/unitsectionedit.h"

#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <string>

#include "editors/rfieldattributepanels.h"
#include "editors/robjectpickers.h"
#include "local/rxlt.h"
#include "mainwindow/timagelist.h"
#include "service/rfeatures.h"
#include "simulation/control/rsimjointexportfield.h"
#include "simulation/interface/rsimcompatibilityfield.h"
#include "simulation/interface/rsimdynamicinterface.h"
#include "simulation/interface/rsimexportfield.h"
#include "simulation/interface/rsimhierarchyfield.h"
#include "simulation/interface/rsiminterface.h"
#include "simulation/interface/rsimsignalfield.h"
#include "simulation/interface/rsimwexfield.h"

namespace {

// Column 0 of each row keeps its section or field pointer under this role, as a plain number.
// Nothing in the number tells the two kinds apart; the list the row belongs to does.
constexpr int kSectionEditObjectRole = Qt::UserRole;

QString SectionEditText(const char* key) { return QString::fromUtf8(rxlt(key)); }
// A name as listed: "Unnamed" for an empty one.
QString SectionEditName(const rString& name) {
  return name.IsEmpty() ? SectionEditText("Unnamed") : QString::fromUtf8(name.c_str());
}

// Reads back the pointer that SectionItem or SetFieldItem stored. T must be exactly the type
// stored there, because a cast through an integer makes no base class adjustment. A null item or a
// row without the data gives null.
template <class T>
T* SectionEditObject(const QTreeWidgetItem* item) {
  return item ? reinterpret_cast<T*>(item->data(0, kSectionEditObjectRole).value<quintptr>()) : nullptr;
}

// The kinds the new-field menus add: menu entry, its submenu (none at the
// top), the name a new field takes, the field it makes.
struct SectionEditKind {
  // Also the key by which AddField finds the kind again, so it must be unique over the whole
  // table, submenus included.
  const char* entry;
  const char* submenu;
  const char* name;
  // Makes a fresh field on the heap; AddField names it and hands it to a section.
  rSimInterfaceField* (*make)();
  // Decides only for entries at the top level. Those in a submenu are shown or hidden with the
  // submenu as a whole.
  bool dynamic;  // offered for a dynamic interface
};

// The order here is the order in the menus, and a submenu appears where its first entry stands.
// Each lambda spells out the base class as its return type, since it converts to the make pointer
// only when the signatures agree exactly.
const SectionEditKind kSectionEditKinds[] = {
    {"Flow Field", nullptr, "Flow", []() -> rSimInterfaceField* { return new rSimFlowField; }, false},
    {"Hierarchy Field", nullptr, "Hierarchy", []() -> rSimInterfaceField* { return new rSimHierarchyField; }, false},
    {"Signal Field", nullptr, "Signal", []() -> rSimInterfaceField* { return new rSimSignalField; }, true},
    {"Wex", nullptr, "Publish WEX", []() -> rSimInterfaceField* { return new rSimWexField; }, true},
    {"Joint", "Export", "Joint Export", []() -> rSimInterfaceField* { return new rSimJointExportField; }, true},
    {"Tool", "Export", "Tool Export", []() -> rSimInterfaceField* { return new rSimToolExportField; }, true},
    {"Base", "Export", "Base Export", []() -> rSimInterfaceField* { return new rSimBaseExportField; }, true},
    {"Integer", "Compatibility", "Integer Compatibility",
     []() -> rSimInterfaceField* { return new rTSimCompatibilityField<int>; }, false},
};

// The pictures of the tool bars and menus, by index of the image list:
// 0 new (a sheet with a star), 1 delete (a red cross), 2 copy (two sheets),
// 3 paste (a sheet on a board).
QImage SectionEditPicture(int index) {
  // Starts fully transparent, so the tool bar's own background shows around the drawing.
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink(64, 64, 64);
  // Coordinates on half pixels let a pen of width 1 cover exactly one row or column of pixels,
  // which keeps the edges crisp under antialiasing.
  auto sheet = [&](const QRectF& r) {
    p.setPen(QPen(ink, 1));
    p.setBrush(Qt::white);
    p.drawRect(r);
    p.setPen(QPen(QColor(150, 150, 150), 1));
    // The rulings start 3 below the top and stop short of the bottom edge. For the sheet of
    // picture 0, from 3.5 to 14.5, they fall at 6.5, 8.5, 10.5 and 12.5.
    for (double y = r.top() + 3; y < r.bottom() - 1; y += 2)
      p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
  };
  switch (index) {
    case 0: {
      sheet(QRectF(2.5, 3.5, 9, 11));
      p.setPen(QPen(QColor(230, 170, 0), 2));
      p.drawLine(QPointF(12, 1), QPointF(12, 7));
      p.drawLine(QPointF(9, 4), QPointF(15, 4));
      p.drawLine(QPointF(10, 2), QPointF(14, 6));
      p.drawLine(QPointF(14, 2), QPointF(10, 6));
      break;
    }
    case 1:
      p.setPen(QPen(QColor(200, 30, 30), 2.5, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
      p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
      break;
    case 2:
      sheet(QRectF(1.5, 1.5, 8, 10));
      sheet(QRectF(6.5, 4.5, 8, 10));
      break;
    // Any index other than 0, 1 and 2 gets the paste picture.
    default:
      p.setPen(QPen(QColor(90, 60, 20), 1));
      p.setBrush(QColor(190, 140, 70));
      p.drawRoundedRect(QRectF(1.5, 2.5, 10, 12), 1, 1);
      p.setBrush(QColor(160, 160, 160));
      p.drawRect(QRectF(4.5, 1.5, 4, 2));
      sheet(QRectF(6.5, 6.5, 8, 8.5));
      break;
  }
  return image;
}

// A flat tool bar of pictures without captions.
QToolBar* SectionEditToolBar(QWidget* parent, const char* name) {
  auto* bar = new QToolBar(parent);
  bar->setObjectName(name);
  bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  bar->setIconSize(QSize(16, 16));
  return bar;
}

// Enables every widget inside w, recursively.
void SectionEditEnableAll(QWidget* w, bool on) {
  // findChildren goes through all descendants but leaves out w itself, which keeps its own state.
  // Widgets created inside w afterwards are not covered.
  for (QWidget* child : w->findChildren<QWidget*>()) child->setEnabled(on);
}

}  // namespace

std::function<int(QDialog*)> TFormSectionEdit::Exec = [](QDialog* dialog) { return dialog->exec(); };

// Builds the window before any interface is bound. The order matters: the pictures come before the
// actions that use them, the actions before the buttons and menu entries that follow them, and the
// list signals are connected last, so that setting up the lists runs no handler.
TFormSectionEdit::TFormSectionEdit(QWidget* parent) : QDialog(parent) {
  setObjectName("FormSectionEdit");
  setWindowTitle(SectionEditText("Interface Sections Editor"));
  resize(396, 374);

  images_ = new TImageList(this);
  images_->setObjectName("ImageList1");
  // Adding in loop order makes the list index equal the picture index, which is the number the
  // action helper takes below. The icons are fetched only once all four are in.
  for (int i = 0; i < 4; ++i) images_->Add(SectionEditPicture(i));
  const QList<QIcon> icons = images_->GetIcons();

  // Makes an action owned by the window. An image index out of range gives an empty icon instead
  // of failing, and without a hint Qt uses the caption as the tool tip.
  auto action = [this, &icons](const char* name, const char* caption, const char* hint, bool visible, int image,
                               auto handler) {
    auto* a = new QAction(icons.value(image), SectionEditText(caption), this);
    a->setObjectName(name);
    if (hint) a->setToolTip(SectionEditText(hint));
    a->setVisible(visible);
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  actionNewSection = action("ActionNewSection", "New Section", "Add New Section", true, 0, [this] { NewSection(); });
  actionDeleteSection = action("ActionDeleteSection", "Delete Section", "Delete Current Section", true, 1, [this] { DeleteSection(); });
  // Passing false hides the action, and with it its tool bar button and its menu entry, which
  // copies the visibility. The handler can still be called directly.
  actionCopySection = action("ActionCopySection", "Copy Section", "Copy Current Section", false, 2, [this] { CopySection(); });
  actionPasteSection = action("ActionPasteSection", "Paste Section", nullptr, false, 3, [this] { PasteSection(); });
  actionDeleteField = action("ActionDeleteField", "Delete Field", nullptr, true, 1, [this] { DeleteField(); });
  actionCopyField = action("ActionCopyField", "Copy Field", "Copy Current Field", false, 2, [this] { CopyField(); });
  actionPasteField = action("ActionPasteField", "Paste Field", "Paste Copied Field", false, 3, [this] { PasteField(); });

  // Sections, left.
  auto* sectionGroup = new QGroupBox(SectionEditText("Interface Sections"));
  sectionGroup->setObjectName("GroupBoxSections");
  auto* sectionBar = SectionEditToolBar(sectionGroup, "ToolBarSections");
  newSectionButton_ = new QToolButton(sectionBar);
  newSectionButton_->setObjectName("ToolButton1");
  // The default action supplies the button's icon, tool tip and enabled state, so UpdateControls
  // has to set the action alone.
  newSectionButton_->setDefaultAction(actionNewSection);
  deleteSectionButton_ = new QToolButton(sectionBar);
  deleteSectionButton_->setObjectName("ToolButton2");
  deleteSectionButton_->setDefaultAction(actionDeleteSection);
  for (QToolButton* b : {newSectionButton_, deleteSectionButton_}) {
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
  }
  // A tool bar shows and hides its widgets through their actions.
  newSectionSlot_ = sectionBar->addWidget(newSectionButton_);
  deleteSectionSlot_ = sectionBar->addWidget(deleteSectionButton_);
  sectionBar->addAction(actionCopySection);
  sectionBar->addAction(actionPasteSection);
  // The tool bar creates the button while adding the action, so the widget can be looked up and
  // named only after addAction.
  sectionBar->widgetForAction(actionCopySection)->setObjectName("ToolButton3");
  sectionBar->widgetForAction(actionPasteSection)->setObjectName("ToolButton4");
  sections_ = new QTreeWidget(sectionGroup);
  sections_->setObjectName("ListViewSections");
  sections_->setColumnCount(1);
  sections_->setHeaderLabels({SectionEditText("Name")});
  // A stretched last column would fill the list and ignore the width set next; with a single
  // column that column is the last one.
  sections_->header()->setStretchLastSection(false);
  sections_->header()->resizeSection(0, 172);
  sections_->setRootIsDecorated(false);
  sections_->setSelectionMode(QAbstractItemView::SingleSelection);
  sections_->setContextMenuPolicy(Qt::CustomContextMenu);
  sectionMenu_ = new QMenu(this);
  sectionMenu_->setObjectName("PopupMenuSection");
  // The menu's entries carry their own names and follow the actions.
  auto entry = [](QMenu* menu, QAction* action, const char* name) {
    QAction* e = menu->addAction(action->icon(), action->text());
    e->setObjectName(name);
    auto follow = [e, action] {
      e->setText(action->text());
      e->setEnabled(action->isEnabled());
      e->setVisible(action->isVisible());
    };
    // The changed signal reports only later changes, so the state the action has now must be
    // copied once by hand.
    follow();
    // With the entry as context object, the connection ends when the entry is destroyed, and
    // follow cannot run on a dead one.
    connect(action, &QAction::changed, e, follow);
    // The entry only passes the click on to the action, so the command's handler is connected in
    // one place.
    connect(e, &QAction::triggered, action, &QAction::trigger);
  };
  entry(sectionMenu_, actionNewSection, "New1");
  entry(sectionMenu_, actionDeleteSection, "Delete1");
  entry(sectionMenu_, actionCopySection, "Copy1");
  entry(sectionMenu_, actionPasteSection, "Paste1");
  sectionUp_ = new QPushButton(SectionEditText("Up"));
  sectionUp_->setObjectName("ButtonSectionUp");
  sectionDown_ = new QPushButton(SectionEditText("Down"));
  sectionDown_->setObjectName("ButtonSectionDown");
  auto* sectionButtons = new QHBoxLayout;
  sectionButtons->addWidget(sectionUp_);
  sectionButtons->addWidget(sectionDown_);
  auto* sectionLayout = new QVBoxLayout(sectionGroup);
  sectionLayout->setContentsMargins(4, 4, 4, 4);
  sectionLayout->addWidget(sectionBar);
  sectionLayout->addWidget(sections_, 1);
  sectionLayout->addLayout(sectionButtons);
  auto* frameGroup = new QGroupBox(SectionEditText("Section Frame"));
  frameGroup->setObjectName("GroupBoxSectionFrame");
  frameBox_ = new rFeatureCombobox(frameGroup);
  frameBox_->setObjectName("SectionFrameComboBox");
  (new QVBoxLayout(frameGroup))->addWidget(frameBox_);
  auto* left = new QWidget;
  left->setObjectName("PanelSections");
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  leftLayout->addWidget(sectionGroup, 1);
  leftLayout->addWidget(frameGroup);

  // Fields, right.
  auto* fieldGroup = new QGroupBox(SectionEditText("Section Fields"));
  fieldGroup->setObjectName("GroupBoxFieldsIncluded");
  auto* fieldBar = SectionEditToolBar(fieldGroup, "ToolBarFields");
  newFieldMenu_ = new QMenu(this);
  newFieldMenu_->setObjectName("PopupMenuNewFields");
  // newFieldMenu_ must already be assigned here: FillNewFieldMenu compares its argument with it to
  // choose between the two sets of entry names.
  FillNewFieldMenu(newFieldMenu_);
  newFieldButton_ = new QToolButton(fieldBar);
  newFieldButton_->setObjectName("ToolButtonNewField");
  newFieldButton_->setIcon(icons.value(0));
  newFieldButton_->setText(SectionEditText("New"));
  newFieldButton_->setToolTip(SectionEditText("New"));
  newFieldButton_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  newFieldButton_->setAutoRaise(true);
  newFieldButton_->setMenu(newFieldMenu_);
  // A click opens the menu at once, as the button has no command of its own. Having no action
  // either, it is enabled directly in UpdateControls.
  newFieldButton_->setPopupMode(QToolButton::InstantPopup);
  fieldBar->addWidget(newFieldButton_);
  fieldBar->addAction(actionDeleteField);
  fieldBar->addAction(actionCopyField);
  fieldBar->addAction(actionPasteField);
  fields_ = new QTreeWidget(fieldGroup);
  fields_->setObjectName("ListViewFields");
  fields_->setColumnCount(2);
  fields_->setHeaderLabels({SectionEditText("Name"), SectionEditText("Type")});
  fields_->header()->setStretchLastSection(false);
  fields_->header()->resizeSection(0, 86);
  fields_->header()->resizeSection(1, 86);
  fields_->setRootIsDecorated(false);
  fields_->setSelectionMode(QAbstractItemView::SingleSelection);
  fields_->setContextMenuPolicy(Qt::CustomContextMenu);
  fieldMenu_ = new QMenu(this);
  fieldMenu_->setObjectName("PopupMenuFields");
  fieldMenuNew_ = fieldMenu_->addMenu(SectionEditText("New"));
  fieldMenuNew_->menuAction()->setObjectName("miNewField");
  // The second pass over the kinds. Its static entries join those of the drop-down in
  // staticKinds_, so both menus are switched together.
  FillNewFieldMenu(fieldMenuNew_);
  entry(fieldMenu_, actionDeleteField, "DeleteField2");
  entry(fieldMenu_, actionCopyField, "CopyField2");
  entry(fieldMenu_, actionPasteField, "PasteField2");
  fieldUp_ = new QPushButton(SectionEditText("Up"));
  fieldUp_->setObjectName("ButtonFieldUp");
  fieldDown_ = new QPushButton(SectionEditText("Down"));
  fieldDown_->setObjectName("ButtonFieldDown");
  auto* fieldButtons = new QHBoxLayout;
  fieldButtons->addWidget(fieldUp_);
  fieldButtons->addWidget(fieldDown_);
  auto* fieldLayout = new QVBoxLayout(fieldGroup);
  fieldLayout->setContentsMargins(4, 4, 4, 4);
  fieldLayout->addWidget(fieldBar);
  fieldLayout->addWidget(fields_, 1);
  fieldLayout->addLayout(fieldButtons);
  attributes_ = new rFieldAttributePanels;
  auto* right = new QSplitter(Qt::Vertical);
  right->setObjectName("PanelFields");
  right->addWidget(fieldGroup);
  // The attributes of the larger field kinds scroll rather than widen the
  // window beyond its size.
  auto* attributeScroll = new QScrollArea;
  attributeScroll->setObjectName("ScrollBoxFieldAttributes");
  attributeScroll->setWidgetResizable(true);
  attributeScroll->setFrameShape(QFrame::NoFrame);
  // The scroll area takes ownership of the panels, which were created without a parent.
  attributeScroll->setWidget(attributes_);
  right->addWidget(attributeScroll);

  auto* split = new QSplitter(Qt::Horizontal);
  split->addWidget(left);
  split->addWidget(right);
  // When the window grows, the extra width goes to the fields side. The starting sizes, 180 and
  // 216, add up to the window's width of 396.
  split->setStretchFactor(0, 0);
  split->setStretchFactor(1, 1);
  split->setSizes({180, 216});

  closeButton_ = new QPushButton(SectionEditText("Close"));
  closeButton_->setObjectName("ButtonClose");
  auto* bottomPanel = new QWidget;
  bottomPanel->setObjectName("PanelBottom");
  auto* bottom = new QHBoxLayout(bottomPanel);
  bottom->setContentsMargins(0, 0, 0, 0);
  bottom->addStretch(1);
  bottom->addWidget(closeButton_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(split, 1);
  layout->addWidget(bottomPanel);

  for (QPushButton* b : {sectionUp_, sectionDown_, fieldUp_, fieldDown_, closeButton_}) {
    b->setAutoDefault(false);
    b->setDefault(false);
  }
  // Up and Down share their panel's width.
  for (QPushButton* b : {sectionUp_, sectionDown_, fieldUp_, fieldDown_}) b->setMinimumWidth(40);

  connect(sections_, &QTreeWidget::itemSelectionChanged, this, [this] { SectionSelected(); });
  connect(fields_, &QTreeWidget::itemSelectionChanged, this, [this] { FieldSelected(); });
  // This signal also fires when code changes the text, data or flags of a listed row, not just
  // after typing. ItemRenamed therefore checks filling_ first.
  connect(sections_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* i, int c) { ItemRenamed(i, c); });
  connect(fields_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* i, int c) { ItemRenamed(i, c); });
  // The requested position is relative to the viewport, not to the tree widget with its header, so
  // it must be mapped from there or the menu would open too high.
  connect(sections_, &QTreeWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { sectionMenu_->popup(sections_->viewport()->mapToGlobal(at)); });
  connect(fields_, &QTreeWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { fieldMenu_->popup(fields_->viewport()->mapToGlobal(at)); });
  frameBox_->OnFeatureChanged = [this](QObject*) { SectionFrameChanged(); };
  connect(sectionUp_, &QPushButton::clicked, this, [this] { MoveSection(-1); });
  connect(sectionDown_, &QPushButton::clicked, this, [this] { MoveSection(1); });
  connect(fieldUp_, &QPushButton::clicked, this, [this] { MoveField(-1); });
  connect(fieldDown_, &QPushButton::clicked, this, [this] { MoveField(1); });
  connect(closeButton_, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });

  UpdateControls();
}

TFormSectionEdit::~TFormSectionEdit() {
  // The lists' signals must not reach handlers of a half-destroyed window.
  disconnect(sections_, nullptr, this, nullptr);
  disconnect(fields_, nullptr, this, nullptr);
}

// The Close button, Escape and the title bar's close box all end here, so the stored copies are
// dropped whichever way the window closes. A copy lasts for one showing of the window.
void TFormSectionEdit::done(int result) {
  copiedSection_.reset();
  copiedField_.reset();
  QDialog::done(result);
}

// Goes through kSectionEditKinds in order and creates a submenu when the first kind belonging to
// it comes up.
void TFormSectionEdit::FillNewFieldMenu(QMenu* menu) {
  // The tool button's drop-down and the list's "New" submenu name their
  // entries differently: Flow Field is FlowField1 in the first, MenuItem1 in
  // the second.
  const bool dropDown = menu == newFieldMenu_;
  struct EntryName {
    const char* entry;
    const char* dropDown;
    const char* submenu;
  };
  static const EntryName kNames[] = {{"Flow Field", "FlowField1", "MenuItem1"},
                                     {"Hierarchy Field", "HierarchyField1", "MenuItem2"},
                                     {"Signal Field", "SignalField1", "MenuItem3"},
                                     {"Wex", "Wex1", "MenuItem4"},
                                     {"Export", "ExportField1", "MenuItem5"},
                                     {"Compatibility", "CompatibilityField1", "MenuItem9"}};
  // Compares the characters, not the pointers, since equal literals need not share an address.
  // Entries without a row in kNames, such as Joint or Integer, give null and get no object name.
  auto nameOf = [dropDown](const char* entry) -> const char* {
    for (const EntryName& n : kNames)
      if (std::string(n.entry) == entry) return dropDown ? n.dropDown : n.submenu;
    return nullptr;
  };
  auto named = [&nameOf](QAction* a, const char* entry) {
    if (const char* name = nameOf(entry)) a->setObjectName(name);
  };
  QMenu* export_ = nullptr;
  QMenu* compatibility = nullptr;
  for (const SectionEditKind& kind : kSectionEditKinds) {
    QMenu* into = menu;
    if (kind.submenu && std::string(kind.submenu) == "Export") {
      if (!export_) {
        export_ = menu->addMenu(SectionEditText("Export"));
        named(export_->menuAction(), "Export");
      }
      // Any submenu name other than "Export" takes the branch below and lands under Compatibility,
      // so a third submenu needs a branch of its own.
      into = export_;
    } else if (kind.submenu) {
      if (!compatibility) {
        compatibility = menu->addMenu(SectionEditText("Compatibility"));
        named(compatibility->menuAction(), "Compatibility");
        // Hiding the submenu's own action takes all its entries along, so they are not collected
        // one by one.
        staticKinds_.push_back(compatibility->menuAction());
      }
      into = compatibility;
    }
    QAction* a = into->addAction(SectionEditText(kind.entry));
    named(a, kind.entry);
    if (!kind.dynamic && !kind.submenu) staticKinds_.push_back(a);
    // The caption is all that AddField receives. It is read when the entry is triggered, not when
    // the menu is built.
    connect(a, &QAction::triggered, this, [this, a] { AddField(a->text()); });
  }
}

// With false, Flow Field, Hierarchy Field and the Compatibility submenu vanish from both menus,
// while Signal Field, Wex and Export stay. The entries are hidden rather than removed, so a later
// SetInterface can bring them back.
void TFormSectionEdit::ShowStaticKinds(bool on) {
  for (QAction* a : staticKinds_) a->setVisible(on);
}

// Gives the text of the Type column. dynamic_cast also succeeds for derived classes, so the first
// match wins and a new class must be tested above any of its bases. A class not listed, or null,
// gets the name of the base class.
const char* TFormSectionEdit::FieldTypeName(const rSimInterfaceField* f) {
  // A class before its bases.
  if (dynamic_cast<const rSimFlowField*>(f)) return "rSimFlowField";
  if (dynamic_cast<const rSimSignalField*>(f)) return "rSimSignalField";
  if (dynamic_cast<const rSimHierarchyField*>(f)) return "rSimHierarchyField";
  if (dynamic_cast<const rSimConfigureField*>(f)) return "rSimConfigureField";
  if (dynamic_cast<const rSimJointExportField*>(f)) return "rSimJointExportField";
  if (dynamic_cast<const rSimToolExportField*>(f)) return "rSimToolExportField";
  if (dynamic_cast<const rTSimCompatibilityField<bool>*>(f)) return "rBoolCompatibilityField";
  if (dynamic_cast<const rTSimCompatibilityField<int>*>(f)) return "rIntCompatibilityField";
  if (dynamic_cast<const rTSimCompatibilityField<double>*>(f)) return "rDoubleCompatibilityField";
  if (dynamic_cast<const rTSimCompatibilityField<rString>*>(f)) return "rStringCompatibilityField";
  if (dynamic_cast<const rSimBitExpressionCompatibilityField*>(f)) return "rSimBitExpressionCompatibilityField";
  if (dynamic_cast<const rTSimCompatibilityField<unsigned long>*>(f)) return "rBitCompatibilityField";
  if (dynamic_cast<const rSimWexField*>(f)) return "rSimWexField";
  if (dynamic_cast<const rSimBaseExportField*>(f)) return "rSimBaseExportField";
  return "rSimInterfaceField";
}

// --- positions -----------------------------------------------------------------------------

int TFormSectionEdit::CurrentSectionIndex() const {
  if (!interface_ || !section_) return -1;
  for (int i = 0; i < interface_->SectionCount(); ++i)
    if (interface_->GetSection(i) == section_) return i;
  return -1;
}

int TFormSectionEdit::CurrentFieldIndex() const {
  if (!section_ || !field_) return -1;
  for (int i = 0; i < section_->FieldCount(); ++i)
    if (section_->GetField(i) == field_) return i;
  return -1;
}

// The answer is -1 both without an interface and for one with no sections, so no index passes the
// test for Down.
int TFormSectionEdit::LastSectionIndex() const { return interface_ ? interface_->SectionCount() - 1 : -1; }

int TFormSectionEdit::LastFieldIndex() const { return section_ ? section_->FieldCount() - 1 : -1; }

// --- binding and lists ---------------------------------------------------------------------

QTreeWidgetItem* TFormSectionEdit::SectionItem(rSimInterfaceSection* section) {
  auto* item = new QTreeWidgetItem;
  item->setText(0, SectionEditName(section->GetName()));
  item->setData(0, kSectionEditObjectRole, QVariant::fromValue(quintptr(section)));
  // Qt's tree items are not editable by default, so without this flag the edit triggers of the
  // list would have no effect on the row.
  if (editable_) item->setFlags(item->flags() | Qt::ItemIsEditable);
  return item;
}

// Both callers fill the item before it enters the list. On a listed row these calls would reach
// ItemRenamed unless filling_ is set.
void TFormSectionEdit::SetFieldItem(QTreeWidgetItem* item, rSimInterfaceField* field) {
  item->setText(0, SectionEditName(field->GetName()));
  item->setText(1, QString::fromUtf8(FieldTypeName(field)));
  item->setData(0, kSectionEditObjectRole, QVariant::fromValue(quintptr(field)));
  item->setFlags(item->flags() | Qt::ItemIsEditable);  // field names stay open
}

// Binds iface and rebuilds both lists. The commands call it again with the same interface to show
// a change, so the current section stays selected if it is still listed. Null leaves the window as
// it is.
void TFormSectionEdit::SetInterface(rSimInterface* iface) {
  if (!iface) return;
  // The old value is restored later instead of plain false, so a call made during an outer fill
  // does not lift the outer guard.
  const bool was = filling_;
  filling_ = true;
  attributes_->ShowEmpty();
  sections_->clear();
  fields_->clear();

  const bool connected = iface->IsConnected();
  // A connected interface can only be viewed, apart from renaming fields. This flag governs the
  // section rows, the attribute panels and every control in UpdateControls.
  editable_ = !connected;
  QString caption = QString::fromUtf8(rxlt("Interface %1", iface->GetName() ? iface->GetName() : ""));
  if (connected) caption += QStringLiteral(" [") + SectionEditText("Connected") + QStringLiteral("]");
  setWindowTitle(caption);
  sections_->setEditTriggers(editable_ ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                       : QAbstractItemView::NoEditTriggers);
  fields_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  SectionEditEnableAll(attributes_, editable_);

  // A dynamic interface shows its template section as the only row, so the commands for adding and
  // deleting sections and the list's context menu are taken away.
  const bool dynamic = dynamic_cast<rSimDynamicInterface*>(iface) != nullptr;
  sections_->setContextMenuPolicy(dynamic ? Qt::NoContextMenu : Qt::CustomContextMenu);
  newSectionSlot_->setVisible(!dynamic);
  deleteSectionSlot_->setVisible(!dynamic);
  ShowStaticKinds(!dynamic);

  // Both must be set before a row is selected below, because SectionSelected and FieldSelected
  // pass them on to the frame box and the attribute panels.
  component_ = iface->GetResource();
  interface_ = iface;
  // From here on a selection must get through to SectionSelected, which fills the field list.
  filling_ = was;

  if (dynamic) {
    if (rSimInterfaceSection* t = iface->GetTemplateSection()) {
      QTreeWidgetItem* item = SectionItem(t);
      sections_->addTopLevelItem(item);
      sections_->setCurrentItem(item);
    }
  } else {
    // Used only to compare addresses, so section_ may still belong to the interface shown before.
    // If it is not found, the first row is chosen.
    rSimInterfaceSection* keep = section_;
    bool listed = false;
    filling_ = true;
    for (int i = 0; i < iface->SectionCount(); ++i) {
      rSimInterfaceSection* s = iface->GetSection(i);
      sections_->addTopLevelItem(SectionItem(s));
      listed = listed || s == keep;
    }
    filling_ = was;
    if (sections_->topLevelItemCount() > 0) {
      if (listed)
        SelectSection(keep);
      else
        sections_->setCurrentItem(sections_->topLevelItem(0));
    } else {
      // Without a row no selection signal will come, so the current section and field have to be
      // cleared by hand.
      section_ = nullptr;
      field_ = nullptr;
    }
  }
  UpdateControls();
}

// Finds the row by its pointer and makes it current. Qt sends no selection signal for a row that
// is already current and selected, so the handler is called directly in that case; otherwise the
// fields would keep showing the old state. A section without a row leaves the selection alone.
void TFormSectionEdit::SelectSection(rSimInterfaceSection* section) {
  for (int i = 0; i < sections_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = sections_->topLevelItem(i);
    if (SectionEditObject<rSimInterfaceSection>(item) == section) {
      if (sections_->currentItem() == item && item->isSelected())
        SectionSelected();  // refills as a fresh selection does
      else
        sections_->setCurrentItem(item);
      break;
    }
  }
  UpdateControls();
}

// Works like SelectSection, on the field list. The rows must already show the section that holds
// the field, so callers select the section first.
void TFormSectionEdit::SelectField(rSimInterfaceField* field) {
  for (int i = 0; i < fields_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = fields_->topLevelItem(i);
    if (SectionEditObject<rSimInterfaceField>(item) == field) {
      if (fields_->currentItem() == item && item->isSelected())
        FieldSelected();
      else
        fields_->setCurrentItem(item);
      break;
    }
  }
  UpdateControls();
}

void TFormSectionEdit::SectionSelected() {
  if (filling_) return;
  // Clearing a list also empties the selection. section_ then keeps its last value, which lets a
  // rebuild find the same section again.
  QList<QTreeWidgetItem*> selected = sections_->selectedItems();
  auto* section = selected.isEmpty() ? nullptr : SectionEditObject<rSimInterfaceSection>(selected.first());
  if (!section) return;  // a deselection
  attributes_->ShowEmpty();
  // Set before the frame box is touched, so that if the box reports a change while it is being
  // filled, SectionFrameChanged writes to the section now shown and not to the one just left.
  section_ = section;
  frameBox_->SetSimulationComponent(component_);
  frameBox_->SetCurrentFeature(section->GetFrameFeature());
  frameBox_->AddFeatureOfType<rFrameFeature>(false);
  RefreshFields();
}

// Refills the field list from the current section. The current field stays selected if the section
// still holds it; otherwise the first one is taken. After DeleteField has cleared field_, for
// instance, the first remaining field becomes current.
void TFormSectionEdit::RefreshFields() {
  const bool was = filling_;
  filling_ = true;
  fields_->clear();
  filling_ = was;
  if (!section_) {
    field_ = nullptr;
    attributes_->ShowEmpty();
    UpdateControls();
    return;
  }
  rSimInterfaceField* keep = field_;
  bool listed = false;
  // Guards the inserts only. The selection afterwards has to run unguarded, or FieldSelected would
  // not show the attributes.
  filling_ = true;
  for (int i = 0; i < section_->FieldCount(); ++i) {
    rSimInterfaceField* f = section_->GetField(i);
    auto* item = new QTreeWidgetItem;
    SetFieldItem(item, f);
    fields_->addTopLevelItem(item);
    listed = listed || f == keep;
  }
  filling_ = was;
  if (fields_->topLevelItemCount() > 0) {
    if (listed)
      SelectField(keep);
    else
      fields_->setCurrentItem(fields_->topLevelItem(0));
  } else {
    // The section has no fields, so no selection signal will replace the old field or its panel.
    field_ = nullptr;
    attributes_->ShowEmpty();
  }
  UpdateControls();
}

void TFormSectionEdit::FieldSelected() {
  if (filling_) return;
  QList<QTreeWidgetItem*> selected = fields_->selectedItems();
  auto* field = selected.isEmpty() ? nullptr : SectionEditObject<rSimInterfaceField>(selected.first());
  if (!field) return;
  field_ = field;
  // The panels get the whole chain from component to field, plus editable_, so a connected
  // interface's attributes can be shown without being opened for editing.
  attributes_->ShowField(component_, interface_, section_, field, editable_);
  UpdateControls();
}

// Serves both lists. Column 1 holds the type name, which is derived and not stored, so only column
// 0 is written back.
void TFormSectionEdit::ItemRenamed(QTreeWidgetItem* item, int column) {
  if (filling_ || column != 0) return;
  const rString name(item->text(0).toUtf8().constData());
  // The owning list must be checked before the pointer is read, as the stored number does not say
  // whether it is a section or a field.
  if (item->treeWidget() == sections_) {
    if (auto* s = SectionEditObject<rSimInterfaceSection>(item)) s->SetName(name);
  } else if (auto* f = SectionEditObject<rSimInterfaceField>(item)) {
    f->SetName(name);
  }
}

void TFormSectionEdit::SectionFrameChanged() {
  if (!component_ || !interface_ || !section_) return;
  rFeatureNode* picked = frameBox_->GetCurrentFeature();
  // The cast gives null when nothing is picked or the feature is not a frame, and the section then
  // receives null as its frame feature.
  section_->SetFrameFeature(dynamic_cast<rFrameFeature*>(picked));
}

// --- enabling ---------------------------------------------------------------------------

void TFormSectionEdit::UpdateControls() {
  const bool e = editable_;
  actionNewSection->setEnabled(e && interface_);
  actionDeleteSection->setEnabled(e && section_);
  actionCopySection->setEnabled(e && section_);
  frameBox_->setEnabled(e && section_);
  actionPasteSection->setEnabled(e && copiedSection_);
  newFieldButton_->setEnabled(e && section_);
  fieldMenuNew_->setEnabled(e && section_);
  actionDeleteField->setEnabled(e && field_);
  actionCopyField->setEnabled(e && field_);
  actionPasteField->setEnabled(e && copiedField_);
  const int s = CurrentSectionIndex(), f = CurrentFieldIndex();
  // With three sections, indices 0 to 2, Up is enabled for 1 and 2 and Down for 0 and 1. An index
  // of -1 fails both tests.
  sectionUp_->setEnabled(e && s > 0);
  sectionDown_->setEnabled(e && s >= 0 && s <= LastSectionIndex() - 1);
  fieldUp_->setEnabled(e && f > 0);
  fieldDown_->setEnabled(e && f >= 0 && f <= LastFieldIndex() - 1);
}

// --- commands ---------------------------------------------------------------------------

void TFormSectionEdit::NewSection() {
  if (!interface_) return;
  auto* section = new rSimInterfaceSection;
  section->SetName("NewSection");
  // Made current before the rebuild, so that SetInterface finds it in the list and keeps it
  // instead of falling back to the first row.
  section_ = section;
  interface_->AddSection(section);
  SetInterface(interface_);
  SelectSection(section);
}

void TFormSectionEdit::DeleteSection() {
  if (!interface_ || !section_) return;
  rSimInterfaceSection* section = section_;
  // The pointers, the panels and the field rows all refer to the section or its fields, so they
  // are cleared before it is freed. With section_ null, the rebuild at the end selects the first
  // remaining section.
  section_ = nullptr;
  field_ = nullptr;
  attributes_->ShowEmpty();
  const bool was = filling_;
  filling_ = true;
  fields_->clear();
  filling_ = was;
  // Taken out first and freed second, so the interface does not list a dead section.
  interface_->RemoveSection(section);
  delete section;
  UpdateControls();
  SetInterface(interface_);
}

void TFormSectionEdit::CopySection() {
  if (!section_) return;
  // A clone is kept rather than the pointer, so the copy outlives a later deletion of the section.
  // An earlier copy is dropped.
  copiedSection_.reset(section_->ReferenceClone());
  UpdateControls();
}

void TFormSectionEdit::PasteSection() {
  if (!interface_ || !copiedSection_) return;
  // The stored copy itself goes into the interface, and a new clone of it takes its place. Pasting
  // twice therefore adds two separate sections.
  rSimInterfaceSection* section = copiedSection_.release();
  copiedSection_.reset(section->ReferenceClone());
  section_ = section;
  interface_->AddSection(section);
  SetInterface(interface_);
  SelectSection(section);
}

// Adds a field of the kind whose translated menu caption is given. "Joint", for example, makes a
// rSimJointExportField named "Joint Export". A caption that matches no kind adds nothing.
void TFormSectionEdit::AddField(const QString& caption) {
  if (!section_ || !interface_) return;
  QString entry = caption;
  // An ampersand marks a shortcut letter in menu texts and may have been put into the caption; the
  // table's entries have none.
  entry.remove(QLatin1Char('&'));
  for (const SectionEditKind& kind : kSectionEditKinds) {
    if (entry != SectionEditText(kind.entry)) continue;
    rSimInterfaceField* field = kind.make();
    field->SetName(kind.name);
    // Held locally because the rebuild below selects rows, and their handlers assign section_
    // anew.
    rSimInterfaceSection* section = section_;
    section->AddField(field);
    // These three go from outside in: the section rows, then the section whose fields fill the
    // second list, and only then the new field's row, which does not exist earlier.
    SetInterface(interface_);
    SelectSection(section);
    SelectField(field);
    return;
  }
}

void TFormSectionEdit::DeleteField() {
  if (!interface_ || !section_ || !field_) return;
  rSimInterfaceField* field = field_;
  // The panels still show this field, so they are emptied and the pointer is cleared before the
  // field is freed.
  field_ = nullptr;
  attributes_->ShowEmpty();
  section_->RemoveField(field);
  delete field;
  RefreshFields();
}

void TFormSectionEdit::CopyField() {
  if (!field_) return;
  copiedField_.reset(field_->ReferenceClone());
  UpdateControls();
}

void TFormSectionEdit::PasteField() {
  if (!interface_ || !section_ || !copiedField_) return;
  // As with sections, the stored copy is handed over and replaced by a clone, so the next paste
  // adds a field of its own.
  rSimInterfaceField* field = copiedField_.release();
  copiedField_.reset(field->ReferenceClone());
  rSimInterfaceSection* section = section_;
  section->AddField(field);
  SetInterface(interface_);
  SelectSection(section);
  SelectField(field);
}

// Moves the current section by step places, -1 for Up and 1 for Down. From index 2 with step -1,
// sections 2 and 1 are swapped, row 2 is taken out and a new row goes in at 1, which pushes the
// neighbour down to 2.
void TFormSectionEdit::MoveSection(int step) {
  if (!interface_ || !section_) return;
  const int p = CurrentSectionIndex();
  if (p < 0) return;
  const int q = p + step;
  // The model is changed first. If the target is out of range or the swap is refused, the rows
  // stay as they are.
  if (q < 0 || q >= interface_->SectionCount() || !interface_->SwapSections(p, q)) return;
  rSimInterfaceSection* section = section_;
  const bool was = filling_;
  filling_ = true;
  // Taking out a row moves Qt's selection to another one. Without filling_ set, that would make
  // the neighbour the current section.
  delete sections_->takeTopLevelItem(p);
  sections_->insertTopLevelItem(q, SectionItem(section));
  filling_ = was;
  SelectSection(section);
}

// Follows the same steps as MoveSection, within the current section's fields.
void TFormSectionEdit::MoveField(int step) {
  if (!interface_ || !section_ || !field_) return;
  const int p = CurrentFieldIndex();
  if (p < 0) return;
  const int q = p + step;
  if (q < 0 || q >= section_->FieldCount() || !section_->SwapFields(p, q)) return;
  rSimInterfaceField* field = field_;
  const bool was = filling_;
  filling_ = true;
  delete fields_->takeTopLevelItem(p);
  auto* item = new QTreeWidgetItem;
  SetFieldItem(item, field);
  fields_->insertTopLevelItem(q, item);
  filling_ = was;
  // Selecting the section again refills the field rows from the model, so the list shows the
  // swapped order. The moved field's new row can be selected only after that.
  SelectSection(section_);
  SelectField(field);
}

// Opens the editor modally for iface and returns once it closes; a null iface shows nothing and
// answers false.
bool EditInterfaceSections(QWidget* parent, rSimInterface* iface) {
  if (!iface) return false;
  TFormSectionEdit editor(parent);
  editor.SetInterface(iface);
  // The window opens at the centre of the screen, not over its "..." row.
  if (QScreen* screen = editor.screen() ? editor.screen() : QGuiApplication::primaryScreen()) {
    // The rectangle includes the window frame and is shifted without changing its size. Its top
    // left corner is what move expects, since move places the frame and not the inner area.
    QRect frame = editor.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    editor.move(frame.topLeft());
  }
  // The dialog's result is ignored, because every edit has already reached the interface by the
  // time the window closes.
  TFormSectionEdit::Exec(&editor);
  return true;
}
