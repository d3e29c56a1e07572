#include "modelling/rnodetreeframe.h"

#include <QAction>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>
#include <cstring>

#include "commands/rcommander.h"
#include "foundation/rassert.h"
#include "foundation/rdialog.h"
#include "local/rxlt.h"
#include "mainwindow/relidedlabel.h"
#include "mainwindow/timagelist.h"
#include "modelling/rnodepropertiesdialog.h"
#include "rt/rtcommand.h"
#include "service/rautoselectcommand.h"
#include "service/rcommandmanager.h"
#include "service/rgeoselection.h"
#include "service/rselection.h"
#include "simulation/commands/rnodepivotcommands.h"
#include "simulation/commands/rsimnodeselection.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/commands/rsimworldselection.h"
#include "simulation/resource/rsimlink.h"
#include "simulation/resource/rsimresource.h"

namespace {

// The selected image of an item is its image + this.
constexpr int kSelectedImageOffset = 4;
// The node of an item, as a pointer value.
constexpr int kNodeRole = Qt::UserRole;
// The image and selected image numbers the item shows (for skins and
// tests: the icon itself does not tell).
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kSelectedImageRole = Qt::UserRole + 2;
// The selection entries of the two pivot commands: one or more nodes.
constexpr int kPivotEntryFlags = 56;

// The node pictures: component, link, kinematic link, pivot link, then the
// same four as shown selected. Drawn here; a skin may replace them.
void NodeTreeDrawImages(TImageList* list) {
  const QColor colours[] = {QColor(60, 110, 190), QColor(120, 120, 120), QColor(210, 130, 40), QColor(60, 150, 80)};
  const char* marks[] = {"C", "L", "J", "P"};
  for (int selected = 0; selected < 2; ++selected) {
    for (int i = 0; i < 4; ++i) {
      QImage image(16, 16, QImage::Format_ARGB32);
      image.fill(Qt::transparent);
      QPainter p(&image);
      p.setRenderHint(QPainter::Antialiasing);
      const QColor fill = selected ? colours[i].lighter(135) : colours[i];
      p.setBrush(fill);
      p.setPen(selected ? QColor(Qt::black) : fill.darker(150));
      if (i == 0)
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
      else
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
      QFont f = p.font();
      f.setPixelSize(9);
      f.setBold(true);
      p.setFont(f);
      p.setPen(Qt::white);
      p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, marks[i]);
      p.end();
      list->Add(image);
    }
  }
}

// A row lays out its whole text at every paint and click: a name of
// megabytes would hold the window for seconds, so the row holds the name as
// far as a row can show it. An edit that leaves that text as it is keeps the
// whole name.
QString NodeTreeText(rSimNode* node) {
  const char* name = node ? node->GetName(nullptr) : nullptr;
  return rShownText(QString::fromUtf8(name ? name : ""));
}

}  // namespace

// --- the view ---------------------------------------------------------------------

rNodeTreeView::rNodeTreeView(QWidget* parent) : QTreeWidget(parent) {}

void rNodeTreeView::dragEnterEvent(QDragEnterEvent* event) {
  // Whether a drop is taken is decided over each item (dragMoveEvent).
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void rNodeTreeView::dragMoveEvent(QDragMoveEvent* event) {
  QTreeWidgetItem* target = itemAt(event->position().toPoint());
  const bool accepted = DragOverHandler && DragOverHandler(event->source(), target);
  if (accepted) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void rNodeTreeView::dropEvent(QDropEvent* event) {
  QTreeWidgetItem* target = itemAt(event->position().toPoint());
  if (!DragOverHandler || !DragOverHandler(event->source(), target)) {
    event->ignore();
    return;
  }
  // A copy: the source view keeps its rows; the handler moves the model,
  // and the views follow the model's own signals.
  event->setDropAction(Qt::CopyAction);
  event->accept();
  if (DragDropHandler) DragDropHandler(event->source(), target);
}

// --- the frame ----------------------------------------------------------------------

TFrameHierarchy::TFrameHierarchy(QWidget* parent) : TFrame(parent) {
  setObjectName("FrameHierarchy");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);

  images_ = new TImageList(this);
  images_->setObjectName("ImageList1");
  NodeTreeDrawImages(images_);

  view_ = new rNodeTreeView(this);
  view_->setObjectName("NodeView");
  view_->setHeaderHidden(true);
  view_->setColumnCount(1);
  view_->setIndentation(19);
  view_->setIconSize(QSize(16, 16));
  view_->setSelectionMode(QAbstractItemView::SingleSelection);
  view_->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
  view_->setDragEnabled(true);
  view_->setAcceptDrops(true);
  view_->setDragDropMode(QAbstractItemView::DragDrop);
  view_->setDefaultDropAction(Qt::CopyAction);
  view_->setContextMenuPolicy(Qt::CustomContextMenu);
  view_->setBackgroundRole(QPalette::Button);
  view_->setAutoFillBackground(true);
  view_->DragOverHandler = [this](QObject* source, QTreeWidgetItem* target) {
    return NodeViewDragOver(source, target);
  };
  view_->DragDropHandler = [this](QObject* source, QTreeWidgetItem* target) { NodeViewDragDrop(source, target); };
  layout->addWidget(view_);

  menu_ = new QMenu(this);
  menu_->setObjectName("NodeMenu");
  newLink_ = menu_->addAction(rxlt("New Link"));
  newLink_->setObjectName("NewLink1");
  deleteLink_ = menu_->addAction(rxlt("Delete Link"));
  deleteLink_->setObjectName("DeleteLink1");
  connect(newLink_, &QAction::triggered, this, [this] { NewLink1Click(); });
  connect(deleteLink_, &QAction::triggered, this, [this] { DeleteLink1Click(); });

  connect(view_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem*, int) { NodeViewClick(); });
  connect(view_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int) { NodeViewDblClick(); });
  connect(view_, &QTreeWidget::itemChanged, this, &TFrameHierarchy::OnItemChanged);
  connect(view_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    if (NodeViewContextPopup(at)) menu_->popup(view_->viewport()->mapToGlobal(at));
  });

  ExecNodeDialog = [](QDialog* dialog) { return dialog->exec(); };
  resource_.SetOwner(this, &TFrameHierarchy::ResourceDied);
}

TFrameHierarchy::~TFrameHierarchy() {
  syncLinks_.DisconnectAll();
  selectionLinks_.DisconnectAll();
  // The entries of the pivot commands go with them while the selection
  // lives (the main window frees its tool windows before its commander).
  if (nodeSelection_ && commander_) {
    nodeSelection_->RemoveCommand(pivotTranslate_.get());
    nodeSelection_->RemoveCommand(pivotRotate_.get());
  }
  view_->DragOverHandler = nullptr;
  view_->DragDropHandler = nullptr;
  items_.clear();
}

void TFrameHierarchy::Init() {
  if (!commander_ || initialized_) return;
  imageMap_["rSimResource"] = 0;
  imageMap_["rSimLink"] = 1;
  imageMap_["rSimKinLink"] = 2;
  imageMap_["rSimPivotLink"] = 3;

  rSelectionPool* pool = commander_->GetManager().GetSelectionPool();
  if (!rASSERT(pool)) return;
  if (rSelection* components = pool->GetSelectionClass(rSimResourceSelection::ClassID))
    Connect(components->GetSelectionChangedEvent(), this, &TFrameHierarchy::OnSelectionChanged, &selectionLinks_);
  nodeSelection_ = dynamic_cast<rSimNodeSelection*>(pool->GetSelectionClass(rSimNodeSelection::ClassID));
  if (!rASSERT(nodeSelection_)) return;
  Connect(nodeSelection_->GetSelectionChangedEvent(), this, &TFrameHierarchy::OnSelectionChanged, &selectionLinks_);
  pivotTranslate_ = std::make_unique<rNodePivotTranslateCommand>();
  pivotRotate_ = std::make_unique<rNodePivotRotateCommand>();
  nodeSelection_->SetCommand(rxlt("Translate Pivot"), pivotTranslate_.get(), kPivotEntryFlags);
  nodeSelection_->SetCommand(rxlt("Rotate Pivot"), pivotRotate_.get(), kPivotEntryFlags);
  featureSelection_ = dynamic_cast<rFeatureSelection*>(pool->GetSelectionClass(rFeatureSelection::ClassID));
  if (!rASSERT(featureSelection_)) return;
  initialized_ = true;
}

rSimResource* TFrameHierarchy::GetResource() const { return resource_.Get(); }

QTreeWidgetItem* TFrameHierarchy::ItemOf(const rSimNode* node) const { return node ? items_.value(node) : nullptr; }

rSimNode* TFrameHierarchy::NodeOf(const QTreeWidgetItem* item) const {
  if (!item) return nullptr;
  auto* node = reinterpret_cast<rSimNode*>(item->data(0, kNodeRole).value<quintptr>());
  // Only a node the frame still maps to this very item is alive.
  return node && items_.value(node) == item ? node : nullptr;
}

int TFrameHierarchy::GetImageIndex(const rSimNode* node) const { return rNodeImageIndex(imageMap_, node); }

void TFrameHierarchy::RaiseNodeSelected() {
  if (OnNodeSelected) OnNodeSelected(this);
}

void TFrameHierarchy::RaiseModified() {
  if (OnModified) OnModified(this);
}

void TFrameHierarchy::RefreshRootText() {
  rSimResource* r = resource_.Get();
  if (QTreeWidgetItem* item = ItemOf(r)) SetItemText(item, NodeTreeText(r));
}

// --- following the selection and the component ----------------------------------------

void TFrameHierarchy::OnSelectionChanged(rSelection* selection) {
  if (busy_ || !commander_ || !selection) return;
  if (auto* components = dynamic_cast<rSimResourceSelection*>(selection)) {
    ShowResource(components->Count() == 1 ? components->GetNode(0) : nullptr);
    return;
  }
  if (selection != nodeSelection_) return;
  if (nodeSelection_->Count() == 1) {
    rSimNode* node = nodeSelection_->GetNode(0);
    ShowResource(node ? node->GetResource() : nullptr);
    OnNodeSyncronization(rSimNode::SyncName, node, nullptr);
  }
  RaiseNodeSelected();
}

void TFrameHierarchy::ShowResource(rSimNode* node) {
  auto* r = dynamic_cast<rSimResource*>(node);
  if (r == resource_.Get()) return;
  syncLinks_.DisconnectAll();
  resource_ = r ? r->GetResource() : nullptr;
  Rebuild();
  if (rSimResource* shown = resource_.Get())
    Connect(*shown->GetNodeSyncronizationEvent(), this, &TFrameHierarchy::OnNodeSyncronization, &syncLinks_);
}

int TFrameHierarchy::ResourceDied(rSmartPtrTarget*, rTSmartCallback<rSimResource, TFrameHierarchy>*) {
  // The component's event died with it; its items name nodes that are gone.
  syncLinks_.DisconnectAll();
  ClearItems();
  return 0;
}

void TFrameHierarchy::ClearItems() {
  menuItem_ = nullptr;
  items_.clear();
  settingText_ = true;
  view_->clear();
  settingText_ = false;
}

void TFrameHierarchy::Rebuild() {
  ClearItems();
  rSimResource* r = resource_.Get();
  if (!r) return;
  AddNode(r, nullptr, false);
  view_->setEnabled(true);
  view_->expandAll();
}

void TFrameHierarchy::SetItemImages(QTreeWidgetItem* item, rSimNode* node) {
  const int image = GetImageIndex(node);
  const int selected = image < 0 ? -1 : image + kSelectedImageOffset;
  item->setData(0, kImageRole, image);
  item->setData(0, kSelectedImageRole, selected);
  QIcon icon;
  if (image >= 0) icon.addPixmap(QPixmap::fromImage(images_->GetShownImage(image)), QIcon::Normal);
  if (selected >= 0) icon.addPixmap(QPixmap::fromImage(images_->GetShownImage(selected)), QIcon::Selected);
  settingText_ = true;
  item->setIcon(0, icon);
  settingText_ = false;
}

void TFrameHierarchy::SetItemText(QTreeWidgetItem* item, const QString& text) {
  settingText_ = true;
  item->setText(0, text);
  settingText_ = false;
}

QTreeWidgetItem* TFrameHierarchy::AddNode(rSimNode* node, QTreeWidgetItem* parent, bool first) {
  if (!node) return nullptr;
  if (!dynamic_cast<rSimLink*>(node) && !dynamic_cast<rSimResource*>(node)) return nullptr;
  auto* item = new QTreeWidgetItem;
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemIsDragEnabled |
                 Qt::ItemIsDropEnabled);
  item->setData(0, kNodeRole, QVariant::fromValue(quintptr(node)));
  item->setText(0, NodeTreeText(node));
  SetItemImages(item, node);
  settingText_ = true;
  if (parent) {
    if (first)
      parent->insertChild(0, item);
    else
      parent->addChild(item);
  } else if (first) {
    view_->insertTopLevelItem(0, item);
  } else {
    view_->addTopLevelItem(item);
  }
  settingText_ = false;
  items_.insert(node, item);
  item->setSelected(node->GetNodeSelected());
  for (rSimNode* c = node->GetFirstChild(); c; c = c->GetNextSibling())
    if (!dynamic_cast<rSimResource*>(c)) AddNode(c, item, false);
  return item;
}

void TFrameHierarchy::Unmap(QTreeWidgetItem* item) {
  if (!item) return;
  if (item == menuItem_) menuItem_ = nullptr;
  for (int i = 0; i < item->childCount(); ++i) Unmap(item->child(i));
  if (rSimNode* node = NodeOf(item)) items_.remove(node);
}

void TFrameHierarchy::OnNodeSyncronization(rSimNode::NodeSyncronization kind, rSimNode* node, rSimNode* other) {
  rSimResource* shown = resource_.Get();
  if (node && node->GetResource() != shown) return;
  switch (kind) {
    case rSimNode::SyncBatch: Rebuild(); break;
    case rSimNode::SyncName: {
      QTreeWidgetItem* item = ItemOf(node);
      if (!item) break;
      SetItemText(item, NodeTreeText(node));
      item->setSelected(node->GetNodeSelected());
      currentNode_ = node;
      view_->setCurrentItem(item);
      break;
    }
    case rSimNode::SyncAddChild: {
      // A parent without an item of its own puts the node at the top level.
      QTreeWidgetItem* parentItem = ItemOf(other);
      QTreeWidgetItem* item = ItemOf(node);
      if (item) {
        if (QTreeWidgetItem* old = item->parent())
          old->removeChild(item);
        else
          view_->takeTopLevelItem(view_->indexOfTopLevelItem(item));
        if (parentItem)
          parentItem->insertChild(0, item);
        else
          view_->insertTopLevelItem(0, item);
      } else {
        AddNode(node, parentItem, true);
      }
      if (parentItem) parentItem->setExpanded(true);
      break;
    }
    case rSimNode::SyncDetach: {
      QTreeWidgetItem* item = ItemOf(node);
      if (!item || node == shown) break;
      // A node moved under a new parent is reported added there before it
      // is detached from the old one: its item has moved already and stays.
      if (item->parent() != ItemOf(node->GetParent())) break;
      Unmap(item);
      delete item;
      break;
    }
    case rSimNode::SyncMigrate: {
      QTreeWidgetItem* item = ItemOf(node);
      if (!item || !other) break;
      items_.remove(node);
      items_.insert(other, item);
      item->setData(0, kNodeRole, QVariant::fromValue(quintptr(other)));
      SetItemImages(item, other);
      item->setSelected(other->GetNodeSelected());
      currentNode_ = other;
      view_->setCurrentItem(item);
      break;
    }
    default:
      // Added as last child, after or before a sibling: shown at the next
      // rebuild.
      break;
  }
}

// --- the user's actions -----------------------------------------------------------------

void TFrameHierarchy::NodeViewClick() {
  QTreeWidgetItem* item = view_->currentItem();
  if (!item) return;
  rSimNode* previous = currentNode_.Get();
  rSimNode* node = NodeOf(item);
  currentNode_ = node;
  if (!commander_) return;
  rCommandManager& manager = commander_->GetManager();
  // The node's pick command takes the clicked node as its pick, so what
  // works on the last pick (the material assignment) acts on this node as
  // on one picked in the 3D view.
  if (nodeSelection_)
    if (auto* pick = dynamic_cast<rAutoSelectCommand*>(nodeSelection_->GetCommand("Select")))
      pick->SetPick(node ? node->Visualization() : nullptr);
  if (node != previous && featureSelection_) featureSelection_->ClearAndAddFeature(nullptr);
  if (nodeSelection_) nodeSelection_->SetCurrentNode(node);
  if (node) {
    // A command that gives way to others goes with the gesture in progress
    // (the manager starts afresh); any other running command is aborted.
    rCommand* running = manager.GetConcreteCommand(false);
    if (running && running->SupportsOverrideActivation())
      manager.Reset();
    else
      manager.Abort(false);
  }
  if (node || node != previous) commander_->RenderScene();
}

bool TFrameHierarchy::NodeViewContextPopup(const QPoint& viewportPoint) {
  menuItem_ = view_->itemAt(viewportPoint);
  if (!menuItem_) return false;
  newLink_->setEnabled(true);
  deleteLink_->setEnabled(dynamic_cast<rSimLink*>(NodeOf(menuItem_)) != nullptr);
  return true;
}

rString TFrameHierarchy::FreeLinkName(rSimResource* component) {
  for (int n = 1;; ++n) {
    const rString number = std::to_string(n).c_str();
    const rString name = rxlt("Link%1", number.c_str());
    if (!component) return name;
    bool taken = false;
    for (rSimNode::ResIterator it(component); !it.AtEnd() && !taken; it.Increment()) {
      const char* own = it.Element()->GetName(nullptr);
      taken = own && name == own;
    }
    if (!taken) return name;
  }
}

bool TFrameHierarchy::NameTakenInComponent(rSimNode* node, const char* name) {
  rSimResource* component = node ? node->GetResource() : nullptr;
  if (!component || !name) return false;
  for (rSimNode::ResIterator it(component); !it.AtEnd(); it.Increment()) {
    rSimNode* other = it.Element();
    if (other == node) continue;
    const char* own = other->GetName(nullptr);
    if (own && std::strcmp(own, name) == 0) return true;
  }
  return false;
}

void TFrameHierarchy::NewLink1Click() {
  rSimNode* parent = NodeOf(menuItem_);
  if (!parent) return;
  rSimResource* component = parent->GetResource();
  auto* link = new rSimLink;
  link->SetName(FreeLinkName(component).c_str());
  link->SetResource(component);
  parent->AddChild(link);
  link->Evaluate(nullptr, true);
  link->FinalizeFunctions();
  // The new link becomes the current node as a click on it would make it:
  // a feature selected on another node would make the next feature go there.
  if (featureSelection_) featureSelection_->ClearAndAddFeature(nullptr);
  if (nodeSelection_) nodeSelection_->SetCurrentNode(link);
  // The selection handler made the link current; without a selection it
  // is made current here.
  currentNode_ = link;
  if (QTreeWidgetItem* item = ItemOf(link)) view_->setCurrentItem(item);
  OpenNodeDialog();
  RaiseModified();
}

void TFrameHierarchy::DeleteLink1Click() {
  auto* link = dynamic_cast<rSimLink*>(NodeOf(menuItem_));
  if (!link) return;
  menuItem_ = nullptr;
  rSimNode* parent = link->GetParent();
  link->Detach();
  delete link;
  if (nodeSelection_) nodeSelection_->SetCurrentNode(parent);
  RaiseModified();
}

bool TFrameHierarchy::CanReparent(rSimNode* dragged, rSimNode* target) {
  if (!dragged || !target || dragged == target) return false;
  if (dragged->GetResource() != target->GetResource()) return false;
  if (!dynamic_cast<rSimLink*>(dragged)) return false;
  for (rSimNode* n = target; n; n = n->GetParent()) {
    if (n == dragged) return false;
    if (dynamic_cast<rSimResource*>(n)) break;
  }
  return true;
}

bool TFrameHierarchy::NodeViewDragOver(QObject* source, QTreeWidgetItem* target) {
  if (source != view_) return false;
  return CanReparent(NodeOf(view_->currentItem()), NodeOf(target));
}

void TFrameHierarchy::NodeViewDragDrop(QObject* source, QTreeWidgetItem* target) {
  if (source != view_) return;
  rSimNode* dragged = NodeOf(view_->currentItem());
  rSimNode* node = NodeOf(target);
  // The whole check again, the walk included: a link hung below itself
  // would make the tree a loop.
  if (!CanReparent(dragged, node)) return;
  dragged->AttachTo(node);
  RaiseModified();
}

void TFrameHierarchy::OnItemChanged(QTreeWidgetItem* item, int column) {
  if (settingText_ || column != 0) return;
  NodeViewEdited(item, item->text(0));
}

void TFrameHierarchy::NodeNameEmpty(dIzuzDialog* boxes, rSimNode* node) {
  if (dynamic_cast<rSimResource*>(node))
    boxes->Message(rxlt("Resource name can not be empty."), rxlt("Resource Name Conflict"), dIzuzDialog::Warning,
                   dIzuzDialog::ButtonsOK);
  else
    boxes->Message(rxlt("Link name can not be empty."), rxlt("Link Name Conflict"), dIzuzDialog::Warning,
                   dIzuzDialog::ButtonsOK);
}

void TFrameHierarchy::NodeViewEdited(QTreeWidgetItem* item, const QString& text) {
  rSimNode* node = NodeOf(item);
  if (!rASSERT(node)) return;
  const QString old = NodeTreeText(node);
  if (text == old) return;
  const QByteArray name = text.toUtf8();
  dIzuzDialog* boxes = dIzuzDialog::GetGlobal();
  if (text.isEmpty()) {
    // A node without a name is given a made-up "#<number>" as soon as it
    // is asked for one, the same for every such node: two of them would
    // share it, and a reference to one would read back the other.
    if (boxes) NodeNameEmpty(boxes, node);
    SetItemText(item, old);
  } else if (dynamic_cast<rSimResource*>(node)) {
    rSimNode* world = nullptr;
    if (commander_)
      if (auto* worlds = dynamic_cast<rSimWorldSelection*>(
              commander_->GetManager().GetSelectionPool()->GetSelectionClass(rSimWorldSelection::ClassID)))
        world = worlds->GetWorldRootNode();
    rString wanted(name.constData());
    bool found = false;
    if (commander_)
      commander_->GetManager().Execute("simCheckResourceName", 0,
                                       new rTEventParam3<rSimNode*, rString&, bool&>(world, wanted, found));
    if (found) {
      if (boxes)
        boxes->Message(rxlt("Resource name '%1' exists already", name.constData()), rxlt("Resource Name Conflict"),
                       dIzuzDialog::Warning, dIzuzDialog::ButtonsOK);
      SetItemText(item, old);
    } else {
      node->SetName(name.constData());
      SetItemText(item, NodeTreeText(node));
    }
  } else if (NameTakenInComponent(node, name.constData())) {
    if (boxes)
      boxes->Message(rxlt("Link name '%1' exists already", name.constData()), rxlt("Link Name Conflict"),
                     dIzuzDialog::Warning, dIzuzDialog::ButtonsOK);
    SetItemText(item, old);
  } else {
    node->SetName(name.constData());
    SetItemText(item, NodeTreeText(node));
  }
  RaiseModified();
}

void TFrameHierarchy::NodeViewDblClick() { OpenNodeDialog(); }

void TFrameHierarchy::OpenNodeDialog() {
  QTreeWidgetItem* item = view_->currentItem();
  rSimNode* node = currentNode_.Get();
  if (!item || !node || dialog_) return;
  item->setExpanded(true);
  if (!dynamic_cast<rSimLink*>(node)) return;
  auto* dialog = new rNodePropertiesDialog(this);
  dialog_ = dialog;
  if (ExecNodeDialog) ExecNodeDialog(dialog);
  dialog_ = nullptr;
  delete dialog;
  RaiseModified();
}
