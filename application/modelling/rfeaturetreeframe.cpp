/*
 * Shows the tree below one root feature and keeps it in step with the application's selections and
 * with the feature model. The constructor builds the widgets; Init, which needs the command
 * manager, connects the selection events and enters the menu commands. After that a selection
 * change runs through UpdateFromSelection, which picks a node and a root and has Rebuild fill the
 * tree, while the root's own events reach OnSyncronization, which patches single items. Item and
 * feature point at each other, so the link has to be cut before either goes. The flags filling_,
 * busy_ and clicking_ keep the frame from answering changes it makes itself.
 */
#include "modelling/rfeaturetreeframe.h"

// The frame's construction, its selection entries and their enable tests,
// and the tree: following the selections, building it from the shown root
// feature and mirroring the root's changes. The user's actions on the tree
// are in rfeaturetreeedit.cpp, the properties dialog in
// rfeaturetreedialog.cpp, the pictures in rfeaturetreepictures.cpp.

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QPalette>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <algorithm>

#include "commands/rcommander.h"
#include "foundation/rassert.h"
#include "local/rxlt.h"
#include "mainwindow/timagelist.h"
#include "modelling/rfeaturetreepictures.h"
#include "scene/rdsgnode.h"
#include "service/rcommand.h"
#include "service/rcommandmanager.h"
#include "service/rfeatures.h"
#include "service/rgeoselection.h"
#include "service/rmodelingcommands.h"
#include "service/rselection.h"
#include "simulation/commands/rsimnodeselection.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimnodeclass.h"

namespace {

// The mark the node destructor leaves in a node's id.
constexpr int kDyingNodeId = -2;

// The node a display element shows: the group data of a node's display
// group (whose level is one of the node levels); null for other elements.
rSimNode* FeatureTreeNodeOf(rDsgElement* element) {
  rDsgGroup* group = element ? element->AsGroup() : nullptr;
  if (!group) return nullptr;
  const int level = group->GetLevel();
  // The group data is untyped, so this level test is all that justifies the cast below. The range
  // alone is not enough: a mix of two level bits can lie between the bounds as a number, and the
  // single-bit test turns it away.
  const bool nodeLevel = level >= rDsgGroup::WorldLevel && level <= rDsgGroup::LinkLevel && rDsgGroup::IsSingleBit(level);
  return nodeLevel ? static_cast<rSimNode*>(group->GetGroupData()) : nullptr;
}

// The selection-entry flags the frame gives its entries.
constexpr int kTested = 448;  // the enable queries decide
// As bits, 56 is 32+16+8, 40 is 32+8 and 24 is 16+8, so the three share the 8 and differ in the
// other two. kTested, 256+128+64, has no bit in common with them.
constexpr int kOneOrMore = 56;
constexpr int kMoreThanOne = 40;
constexpr int kExactlyOne = 24;

}  // namespace

// Holds the shown root and hears of its death. The frame keeps one watch from construction on, so
// root_ can be followed at any time, while the root inside it may be null.
class TFrameFeature::RootWatch : public rTSmartCallback<rRootFeature, TFrameFeature::RootWatch> {
public:
  explicit RootWatch(TFrameFeature* frame) : frame_(frame) { SetOwner(this, &RootWatch::Died); }
  int Died(rSmartPtrTarget*, rTSmartCallback*) {
    frame_->RootDied();
    return 0;
  }

private:
  TFrameFeature* frame_;
};

TFrameFeature::TFrameFeature(QWidget* owner)
    : TFrame(owner), sel_(std::make_unique<Selections>()), root_(std::make_unique<RootWatch>(this)) {
  setObjectName("FrameFeature");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FeatureView = NewTreeView();
  FeatureView->setObjectName("FeatureView");
  FeatureView->setHeaderHidden(true);
  FeatureView->setIndentation(19);
  FeatureView->setDragEnabled(true);
  FeatureView->setAcceptDrops(true);
  FeatureView->setDragDropMode(QAbstractItemView::DragDrop);
  FeatureView->setDefaultDropAction(Qt::MoveAction);
  // F2 arrives as EditKeyPressed. SelectedClicked must stay in the set, because the tree view's
  // edit override looks for it before it starts the delayed rename.
  FeatureView->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  FeatureView->setContextMenuPolicy(Qt::CustomContextMenu);
  FeatureView->setPalette([this] {
    QPalette palette = FeatureView->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    // The selection shows as clearly without focus.
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    return palette;
  }());
  layout->addWidget(FeatureView);

  PopupMenuFeature = new QMenu(this);
  PopupMenuFeature->setObjectName("PopupMenuFeature");
  // The two separators bracket the selection's commands: FillContextMenu removes the actions
  // between them and inserts the new ones before miCommandEnd. Actions placed outside the pair
  // survive a refill.
  miCommandBegin = PopupMenuFeature->addSeparator();
  miCommandBegin->setObjectName("miCommandBegin");
  miCommandEnd = PopupMenuFeature->addSeparator();
  miCommandEnd->setObjectName("miCommandEnd");

  ImageList1 = new TImageList(this);
  ImageList1->setObjectName("ImageList1");
  ImageListDisabled = new TImageList(this);
  ImageListDisabled->setObjectName("ImageListDisabled");
  // The list holds the plain pictures first and their selected forms from SelectedOffset on, so
  // index SelectedOffset + n shows picture n selected. AddFeature relies on this layout, and the
  // grey list uses the same indices.
  for (int i = 0; i < ImageCount; ++i) {
    const QImage picture = rFeatureTreePicture(i % SelectedOffset, i >= SelectedOffset);
    ImageList1->Add(picture);
    ImageListDisabled->Add(rFeatureTreeGreyPicture(picture));
  }

  properties_ = std::make_unique<rFeaturePropertiesCommand>();
  properties_->SetName("Properties");
  // ShowProperties runs its dialog through this function object. It has to block until the dialog
  // closes, since the dialog lives on the caller's stack and the pointers to it are reset right
  // after the call.
  RunDialog = [](QDialog& dialog) { return dialog.exec(); };

  connect(FeatureView, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem*, int) { FeatureViewClick(); });
  connect(FeatureView, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int) { FeatureViewDblClick(); });
  // The widget sends this signal for every change of an item's data, whether typed or set by code.
  // Code that writes to items therefore sets filling_ first, or its own text would be taken for a
  // rename.
  connect(FeatureView, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
    if (!filling_) FeatureViewEdited(item, item->text(0));
  });
  connect(FeatureView, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    if (FillContextMenu(pos)) PopupMenuFeature->popup(FeatureView->viewport()->mapToGlobal(pos));
  });
}

// The links go first, so that no event reaches a half-destroyed frame.
TFrameFeature::~TFrameFeature() {
  links_.DisconnectAll();
  rootLink_.DisconnectAll();
  // Entries of the own command leave the selection before it dies, while
  // the selection is still in its manager's pool (and so alive).
  if (commandManager_ && sel_->features &&
      commandManager_->GetManager().GetSelectionPool()->GetSelectionClass(rFeatureSelection::ClassID) == sel_->features)
    sel_->features->RemoveCommand(properties_.get());
  // The root feature can outlive the frame, and its features would otherwise keep pointers to
  // items that are deleted with the tree.
  ClearItemRefs();
}

rCommand* TFrameFeature::Named(const char* name) const {
  return commandManager_ ? commandManager_->GetCommand(name) : nullptr;
}

// Without a command manager this returns before marking the frame initialised, so a later call can
// still do the work. Once it has run, further calls do nothing.
void TFrameFeature::Init() {
  if (initialised_ || !commandManager_) return;
  initialised_ = true;
  rCommandManager& manager = commandManager_->GetManager();
  rSelectionPool* pool = manager.GetSelectionPool();

  // A selection class that is absent or of another type leaves its pointer null. The assertion
  // reports it, but the frame carries on, which is why the code using these pointers tests them
  // first.
  sel_->components = dynamic_cast<rSimResourceSelection*>(pool->GetSelectionClass(rSimResourceSelection::ClassID));
  if (rASSERT(sel_->components))
    Connect(sel_->components->GetSelectionChangedEvent(), this, &TFrameFeature::ComponentChanged, &links_);
  sel_->features = dynamic_cast<rFeatureSelection*>(pool->GetSelectionClass(rFeatureSelection::ClassID));
  if (rASSERT(sel_->features))
    Connect(sel_->features->GetSelectionChangedEvent(), this, &TFrameFeature::FeatureChanged, &links_);
  sel_->nodes = dynamic_cast<rSimNodeSelection*>(pool->GetSelectionClass(rSimNodeSelection::ClassID));
  if (rASSERT(sel_->nodes)) Connect(sel_->nodes->GetSelectionChangedEvent(), this, &TFrameFeature::NodeChanged, &links_);
  sel_->geoSets = dynamic_cast<rGeoSetSelection*>(pool->GetSelectionClass(rGeoSetSelection::ClassID));
  rASSERT(sel_->geoSets);
  sel_->faces = dynamic_cast<rPolygonSelection*>(pool->GetSelectionClass(rPolygonSelection::ClassID));
  rASSERT(sel_->faces);

  EnterSelectionEntries();
  Connect(properties_->GetPostExecuteEvent(), this, &TFrameFeature::PostExecute, &links_);
  if (rCommand* create = Named("geoCreateFeature"))
    Connect(create->GetPostExecuteEvent(), this, &TFrameFeature::PostExecute, &links_);
  // The events report later changes only, so whatever is selected already is picked up here.
  UpdateFromSelection(true);
}

void TFrameFeature::EnterSelectionEntries() {
  // A command the command table does not hold (yet) has no entry: the menu
  // offers only what can run.
  auto set = [](rSelection* selection, const char* entry, rCommand* command, int flags) {
    rxlt(entry);
    if (selection && command) selection->SetCommand(entry, command, flags);
  };
  using Test = void (TFrameFeature::*)(rSelection*, rCommand*, bool&);
  // Adds an entry whose enabling is decided by a handler of the frame instead of by a count of
  // selected objects.
  auto tested = [this](rSelection* selection, const char* entry, rCommand* command, Test test) {
    rxlt(entry);
    if (!selection || !command) return;
    rSelection::CmdEntry* e = selection->AddEntry(entry, command, kTested);
    if (!e) return;
    if (test) Connect(e->GetEnableQueryEvent(), this, test, &links_);
    // Gives the command its first enabled state. The handler is connected before this, so that it
    // can already take part in the answer.
    command->SetEnabled(selection->TestFlags(kTested, e));
  };
  rSelection* features = sel_->features;
  rSelection* sets = sel_->geoSets;
  rSelection* faces = sel_->faces;
  tested(features, "Paste GeoSet", Named("geoGeoSetPaste"), &TFrameFeature::TestPaste);
  // DisabledReason compares the texts "Slice Feature" and "Collapse Feature" literally, so a
  // change of either text here has to be made there too, or the greyed entry loses its
  // explanation.
  tested(features, "Slice Feature", Named("geoClipDivideFeature"), &TFrameFeature::TestSlice);
  tested(features, "Collapse Feature", Named("geoFreezeFeature"), &TFrameFeature::TestCollapse);
  set(features, "Merge Features", Named("geoFeatureMerge"), kMoreThanOne);
  set(features, "Properties", properties_.get(), kExactlyOne);
  set(sets, "Cut", Named("geoGeoSetCut"), kOneOrMore);
  set(sets, "Copy", Named("geoGeoSetCopy"), kOneOrMore);
  set(sets, "Reverse Faces", Named("geoGeoSetReverse"), kOneOrMore);
  set(sets, "Merge Sets", Named("geoGeoSetMerge"), kMoreThanOne);
  tested(sets, "Move Sets To Feature", Named("geoGeoSetMoveFeature"), &TFrameFeature::TestMoveSets);
  set(sets, "Decompose Geoset", Named("geoMergeAdjacentPolygons"), kOneOrMore);
  tested(sets, "Assign Texture Coordinates", Named("geoAssignTextureCoordinate"), &TFrameFeature::TestTexture);
  set(faces, "Move Faces To Geoset", Named("geoPolygonToGeoset"), kOneOrMore);
  set(faces, "Merge Adjacent Faces To Geoset", Named("geoMergeAdjacentPolygonsWithSeed"), kOneOrMore);
}

void TFrameFeature::TestPaste(rSelection*, rCommand*, bool& enabled) {
  // The paste command knows its clipboard.
  enabled = rGeoSetPasteCommand::CheckSelection(sel_->features);
}

void TFrameFeature::TestSlice(rSelection*, rCommand*, bool& enabled) {
  enabled = sel_->features && sel_->features->Count() == 1 &&
            dynamic_cast<rGeoFeature*>(sel_->features->GetFeature(0)) != nullptr;
}

void TFrameFeature::TestCollapse(rSelection*, rCommand*, bool& enabled) {
  // The null test matters: the cast of a null feature also yields null, which the negation would
  // read as "not a root" and so enable the command.
  enabled = sel_->features && sel_->features->Count() == 1 && sel_->features->GetFeature(0) &&
            !dynamic_cast<rRootFeature*>(sel_->features->GetFeature(0));
}

void TFrameFeature::TestMoveSets(rSelection*, rCommand*, bool& enabled) {
  enabled = sel_->geoSets && sel_->features && sel_->geoSets->Count() > 0 && sel_->features->Count() > 0;
}

void TFrameFeature::TestTexture(rSelection*, rCommand*, bool& enabled) {
  // What counts is that geometry sets are the pool's current class, not how many are selected. The
  // null test keeps a missing selection from matching a pool without a current class.
  enabled = commandManager_ && sel_->geoSets &&
            commandManager_->GetManager().GetSelectionPool()->GetCurrent() == sel_->geoSets;
}

// --- following the selections -------------------------------------------------

rSimNode* TFrameFeature::GetShownNode() const { return node_.Get(); }
rRootFeature* TFrameFeature::GetShownRoot() const { return root_->Get(); }

void TFrameFeature::ComponentChanged(rSelection*) { UpdateFromSelection(true); }
void TFrameFeature::NodeChanged(rSelection*) { UpdateFromSelection(true); }
void TFrameFeature::FeatureChanged(rSelection*) {
  // FeatureViewClick changes this selection itself while clicking_ is set. The tree already shows
  // the clicked item then, so there is nothing to follow.
  if (!clicking_) UpdateFromSelection(false);
}

// Finds the node and root to show, swaps the tree if the root differs, then copies the features'
// selected state to the items. With forced set, the selected node decides even if features are
// selected; otherwise selected features come first. Setting the selections below can raise their
// events again, and busy_ stops such a nested call.
void TFrameFeature::UpdateFromSelection(bool forced) {
  if (busy_ || !initialised_) return;
  // A node being destroyed is half gone while its selection reports it.
  if (sel_->nodes && sel_->nodes->IsReportingDeath()) return;
  busy_ = true;
  rSimNode* node = nullptr;
  rRootFeature* root = nullptr;
  rFeatureSelection* features = sel_->features;
  const int count = features ? features->Count() : 0;
  if (count == 0 || forced) {
    // Only a single selected node decides. With none or several, node and root stay null and the
    // component selection gets its turn further down.
    if (sel_->nodes && sel_->nodes->Count() == 1) {
      node = sel_->nodes->GetNode(0);
      if (node && node->GetId() != kDyingNodeId && node->Class()) root = node->Class()->GetRootFeature();
    }
  } else {
    root = features->GetFeature(0) ? features->GetFeature(0)->GetRootFeature() : nullptr;
    // Features of different roots cannot share one tree, so a mixed selection ends with a null
    // root.
    for (int i = 1; i < count && root; ++i)
      if (!features->GetFeature(i) || features->GetFeature(i)->GetRootFeature() != root) root = nullptr;
    // The first feature whose display element leads to a node supplies the node; the others are
    // not asked.
    for (int i = 0; i < count && !node; ++i)
      if (rDsgElement* element = features->GetItemElement(i))
        node = FeatureTreeNodeOf(element);
    if (node && sel_->nodes) sel_->nodes->SetCurrentNode(node);
  }
  // The component is asked only if nothing at all was found. A single selected node whose class
  // has no root feature still fills node, so the tree goes empty instead of showing the
  // component's features.
  if (!node && !root && sel_->components && sel_->components->Count() == 1) {
    node = sel_->components->GetNode(0);
    if (node && node->GetId() != kDyingNodeId && node->Class()) root = node->Class()->GetRootFeature();
  }
  if (root != GetShownRoot()) {
    rootLink_.DisconnectAll();
    // ClearItemRefs works on the root that root_ holds, so it must run before root_ takes the new
    // one. Node and root are both set before Rebuild, which fills the tree only if it finds the
    // two.
    ClearItemRefs();
    root_->Set(root);
    node_ = node;
    if (features) {
      features->SetNode(node ? node->Visualization() : nullptr);
      features->SetRoot(root);
    }
    Rebuild();
    if (root) ConnectRoot(root);
  } else if (!root) {
    // Reached when no root was shown and none is found now: the node is dropped as well and the
    // tree stays empty.
    ClearItemRefs();
    node_ = nullptr;
    root_->Set(nullptr);
    rootLink_.DisconnectAll();
    Rebuild();
  }
  if (count == 0 && !FeatureView->selectedItems().isEmpty()) {
    FeatureView->clearSelection();
  } else if (count > 0) {
    // Features picked elsewhere (the 3D view) show selected here too.
    filling_ = true;
    // The feature's own flag is copied to each item, so this deselects as well as selects.
    for (QTreeWidgetItemIterator it(FeatureView); *it; ++it)
      if (rFeatureNode* f = FeatureOf(*it)) (*it)->setSelected(f->GetNodeSelected());
    filling_ = false;
  }
  busy_ = false;
}

void TFrameFeature::ConnectRoot(rRootFeature* root) {
  // The root has its own link holder, so that changing roots drops this connection without
  // touching those to the selections in links_.
  Connect(root->GetEvent(), this, &TFrameFeature::OnSyncronization, &rootLink_);
}

void TFrameFeature::RootDied() {
  rootLink_.DisconnectAll();
  current_ = nullptr;
  // The features below the root die with it: the items forget them first.
  filling_ = true;
  // From here on FeatureOf returns null for these items, so nothing that asks while the tree is
  // being cleared can reach a dying feature.
  for (QTreeWidgetItemIterator it(FeatureView); *it; ++it) (*it)->setData(0, FeatureRole, QVariant());
  FeatureView->clear();
  filling_ = false;
}

void TFrameFeature::ForgetItems(QTreeWidgetItem* item) {
  // A feature that already has another item keeps it; only a link back to this very item is cut.
  // The features must still be alive, since the item's pointer is followed.
  if (rFeatureNode* f = FeatureOf(item); f && f->GetItem() == item) f->SetItem(nullptr);
  for (int i = 0; i < item->childCount(); ++i) ForgetItems(item->child(i));
}

void TFrameFeature::ExpandAll(QTreeWidgetItem* item) {
  item->setExpanded(true);
  for (int i = 0; i < item->childCount(); ++i) ExpandAll(item->child(i));
}

// Run this before items are deleted, or ItemOf would hand out pointers to items that are gone.
void TFrameFeature::ClearItemRefs() {
  rRootFeature* root = GetShownRoot();
  if (!root) return;
  root->SetItem(nullptr);
  for (auto it = root->Begin(); !it.AtEnd(); ++it) (*it).SetItem(nullptr);
}

// Empties the tree and fills it from the shown root, leaving it empty if node or root is missing
// or the node is being destroyed. It ends with filling_ off whatever it was before, so a caller
// that still writes to items has to set it again.
void TFrameFeature::Rebuild() {
  filling_ = true;
  ClearItemRefs();
  FeatureView->clear();
  current_ = nullptr;
  rSimNode* node = node_.Get();
  rRootFeature* root = GetShownRoot();
  if (node && root) {
    FeatureView->clearSelection();
    if (node->GetId() != kDyingNodeId) {
      AddFeature(root, nullptr, false);
      FeatureView->setEnabled(true);
      FeatureView->expandAll();
    }
  }
  filling_ = false;
}

// Makes the item for a feature and, by recursion, for everything below it. A null parent marks the
// root. The flag first puts only this item at the front; its children are appended in the model's
// order.
void TFrameFeature::AddFeature(rFeatureNode* feature, QTreeWidgetItem* parent, bool first) {
  const bool isRoot = parent == nullptr;
  auto* item = new QTreeWidgetItem();
  item->setText(0, isRoot ? QStringLiteral("Root") : QString::fromUtf8(feature->GetName().c_str()));
  // Stored as a void pointer made from rFeatureNode*, and FeatureOf casts back to exactly that
  // type. Storing a pointer to a derived class instead could give a wrong address on the way back.
  item->setData(0, FeatureRole, QVariant::fromValue<void*>(feature));
  // Every item is renamed in place, the root's too (it renames the root
  // feature); the root is not dragged, since it lies above every target.
  item->setFlags(isRoot ? (item->flags() | Qt::ItemIsEditable | Qt::ItemIsDropEnabled) & ~Qt::ItemIsDragEnabled
                        : item->flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
  const int image = isRoot ? RootImage : ImageIndex(feature->GetClassName());
  // A class without a picture has a negative index. It must not be shifted by SelectedOffset,
  // since -1 would then land on a plain picture.
  const int selectedImage = image < 0 ? -1 : image + SelectedOffset;
  item->setData(0, ImageRole, image);
  item->setData(0, SelectedImageRole, selectedImage);
  if (image >= 0) {
    QIcon icon(QPixmap::fromImage(ImageList1->GetShownImage(image)));
    icon.addPixmap(QPixmap::fromImage(ImageList1->GetShownImage(selectedImage)), QIcon::Selected);
    item->setIcon(0, icon);
  }
  if (isRoot)
    FeatureView->addTopLevelItem(item);
  else if (first)
    parent->insertChild(0, item);
  else
    parent->addChild(item);
  feature->SetItem(item);
  // Selection is kept by the view, so this has to wait until the item has been added to it.
  item->setSelected(feature->GetNodeSelected());
  for (rFeatureNode* child = feature->GetFirstChild(); child; child = child->GetNextSibling())
    AddFeature(child, item, false);
}

rFeatureNode* TFrameFeature::FeatureOf(const QTreeWidgetItem* item) {
  return item ? static_cast<rFeatureNode*>(item->data(0, FeatureRole).value<void*>()) : nullptr;
}

QTreeWidgetItem* TFrameFeature::ItemOf(const rFeatureNode* feature) const {
  return feature ? static_cast<QTreeWidgetItem*>(feature->GetItem()) : nullptr;
}

// Mirrors one change of the shown root's tree. The filling_ flag covers the whole switch, so texts
// set here do not come back as renames.
void TFrameFeature::OnSyncronization(rFeatureNode::NodeSyncronization kind, rFeatureNode* feature,
                                     rFeatureNode* other) {
  filling_ = true;
  switch (kind) {
    case rFeatureNode::Rebuild:
      filling_ = false;
      Rebuild();
      break;
    case rFeatureNode::Changed:
      if (QTreeWidgetItem* item = ItemOf(feature)) {
        // The top item keeps its fixed text "Root" even when the root feature is renamed.
        if (item->parent()) item->setText(0, QString::fromUtf8(feature->GetName().c_str()));
        item->setSelected(feature->GetNodeSelected());
        current_ = feature;
      }
      break;
    case rFeatureNode::Moved: {
      QTreeWidgetItem* target = ItemOf(other);
      // Without an item for the new parent there is nowhere to put the feature, and the tree is
      // left as it is.
      if (!feature || !target) break;
      // The item goes where the model put the feature among the new
      // parent's children, with its subtree made anew.
      if (QTreeWidgetItem* item = ItemOf(feature)) {
        // Deleting an item deletes its child items too, so the whole subtree is unlinked from its
        // features first.
        ForgetItems(item);
        delete item;
      }
      // Counts the siblings ahead of the feature that have items. If the parent's children are now
      // A, B, feature, C, the index is 2: AddFeature puts the item in front of A, B, C, and it is
      // then taken out and inserted at 2, between B and C.
      int index = 0;
      for (rFeatureNode* c = other->GetFirstChild(); c && c != feature; c = c->GetNextSibling())
        if (ItemOf(c)) ++index;
      AddFeature(feature, target, true);
      if (QTreeWidgetItem* made = ItemOf(feature); made && index > 0) {
        target->removeChild(made);
        target->insertChild(std::min(index, target->childCount()), made);
      }
      // Newly made items start collapsed, and expanding works only on items in the tree, so this
      // comes after the final insertion.
      if (QTreeWidgetItem* made = ItemOf(feature)) ExpandAll(made);
      break;
    }
    case rFeatureNode::Deleted:
      if (QTreeWidgetItem* item = ItemOf(feature)) {
        feature->SetItem(nullptr);
        // Child items still there name features that die with this one.
        ForgetItems(item);
        delete item;
      }
      // Only the pointer is compared here; the feature is not followed.
      if (current_ == feature) current_ = nullptr;
      break;
    default:
      break;
  }
  filling_ = false;
}
