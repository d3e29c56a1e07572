/*
 * Builds a frame filled by a tree without a header, together with a popup menu and two image
 * lists, all owned through Qt parents. Init marks the frame as initialised once a command manager
 * is present. The lookups lead from the frame to the shown node and root, and from a feature to
 * its tree row.
 */
#include "frames/rfeaturetreeframe.h"

#include <QAction>
#include <QMenu>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "commands/rcommander.h"
#include "mainwindow/timagelist.h"
#include "service/rcommand.h"
#include "simulation/resource/rsimnode.h"

struct TFrameFeature::Selections {};

TFrameFeature::TFrameFeature(QWidget* owner) : TFrame(owner), sel_(std::make_unique<Selections>()) {
  setObjectName("FrameFeature");
  auto* layout = new QVBoxLayout(this);
  // Without this the style's default margins would leave a gap around the tree.
  layout->setContentsMargins(0, 0, 0, 0);
  FeatureView = new QTreeWidget(this);
  FeatureView->setObjectName("FeatureView");
  FeatureView->setHeaderHidden(true);
  layout->addWidget(FeatureView);
  PopupMenuFeature = new QMenu(this);
  PopupMenuFeature->setObjectName("PopupMenuFeature");
  // The menu owns both separator actions. They start out adjacent, so an action meant to stand
  // between them has to be inserted before miCommandEnd.
  miCommandBegin = PopupMenuFeature->addSeparator();
  miCommandBegin->setObjectName("miCommandBegin");
  miCommandEnd = PopupMenuFeature->addSeparator();
  miCommandEnd->setObjectName("miCommandEnd");
  ImageList1 = new TImageList(this);
  ImageList1->setObjectName("ImageList1");
  ImageListDisabled = new TImageList(this);
  ImageListDisabled->setObjectName("ImageListDisabled");
}

// Selections must be a complete type where sel_ is destroyed, hence the definition here.
TFrameFeature::~TFrameFeature() = default;

void TFrameFeature::Init() {
  // A call made before commandManager_ is set leaves the flag false, so Init can be called again
  // later; after one success further calls do nothing.
  if (initialised_ || !commandManager_) return;
  initialised_ = true;
}

int TFrameFeature::ImageIndex(const char*) { return -1; }
rSimNode* TFrameFeature::GetShownNode() const { return node_.Get(); }
// Null both when root_ is empty and when it holds a node that is not an rRootFeature.
rRootFeature* TFrameFeature::GetShownRoot() const { return dynamic_cast<rRootFeature*>(root_.Get()); }
QTreeWidgetItem* TFrameFeature::ItemOf(const rFeatureNode* feature) const {
  // The cast is not checked at run time: whatever is stored as a feature's item must be a
  // QTreeWidgetItem.
  return feature ? static_cast<QTreeWidgetItem*>(feature->GetItem()) : nullptr;
}
rFeatureNode* TFrameFeature::FeatureOf(const QTreeWidgetItem*) { return nullptr; }
void TFrameFeature::UpdateFromSelection(bool) {}
void TFrameFeature::Rebuild() {}
void TFrameFeature::OnSyncronization(rFeatureNode::NodeSyncronization, rFeatureNode*, rFeatureNode*) {}
void TFrameFeature::FeatureViewClick() {}
bool TFrameFeature::FillContextMenu(const QPoint&) { return false; }
void TFrameFeature::FeatureViewDblClick() {}
void TFrameFeature::FeatureViewEdited(QTreeWidgetItem*, const QString&) {}
bool TFrameFeature::CanDrop(QTreeWidgetItem*, QTreeWidgetItem*) const { return false; }
bool TFrameFeature::DropOn(QTreeWidgetItem*) { return false; }
void TFrameFeature::ShowProperties() {}
QList<QAction*> TFrameFeature::CommandActions() const { return {}; }
rCommand* TFrameFeature::CommandOf(const QAction*) { return nullptr; }
