#pragma once
// The node tree of one component, "Component Node Tree" of the create
// window: the component as the root item and below it its own links
// (rSimLink, rSimKinLink, rSimPivotLink). Plain nodes and groups are left
// out with everything below them, and so is every component placed inside
// the shown one.
//
// The tree follows the component and node selections of the command
// manager's pool and the component's node-synchronisation event:
//
//   kind 0  rebuild
//   kind 1  the item takes the node's name and selection, becomes current
//   kind 2  the item moves to be the first child of its new parent's item
//           (made there when the node had none)
//   kind 4  the item goes (never the root's)
//   kind 9  the item passes to the migrated node
//
// kinds 3, 7 and 8 are ignored: a node appended as a last child shows at
// the next rebuild. The user renames nodes in place (a taken name is
// refused with a message), adds and deletes links from the context menu
// ("Link%1" with the first free number), re-parents a link by dragging it
// onto another node of the same component (never onto itself or one of its
// descendants), and opens the node properties dialog by a double click.
//
// Images (TImageList "ImageList1"): 0 component, 1 link, 2 kinematic link,
// 3 pivot link; a selected item shows the index + 4; any other class -1.
//
// The frame owns the two pivot commands it offers on the node selection
// ("Translate Pivot", "Rotate Pivot").
//
// GUI thread only.
#include <QHash>
#include <QPointer>
#include <QTreeWidget>
#include <functional>
#include <memory>

#include "commands/rcommander.h"
#include "foundation/rstring.h"
#include "mainwindow/tframe.h"
#include "modelling/rframemaps.h"
#include "rt/rtsmartptr.h"
#include "scene/rcmdevent.h"
#include "simulation/resource/rsimnode.h"

class dIzuzDialog;

class QAction;
class QDialog;
class QMenu;
class TImageList;
class rFeatureSelection;
class rNodePivotRotateCommand;
class rNodePivotTranslateCommand;
class rNodePropertiesDialog;
class rSelection;
class rSimNodeSelection;
class rSimResource;

// The tree view of the frame ("NodeView"). Drags over it and drops on it
// are decided by two replaceable handlers (the create window takes them
// over to accept features and behaviours too); without a handler nothing
// is accepted. An accepted drop is taken as a copy, so a source view never
// removes what was dragged: the handler moves the model itself.
class rNodeTreeView : public QTreeWidget {
  Q_OBJECT
 public:
  explicit rNodeTreeView(QWidget* parent = nullptr);

  // source: the widget the drag came from (null from another program);
  // target: the item under the cursor (null over empty space).
  std::function<bool(QObject* source, QTreeWidgetItem* target)> DragOverHandler;
  std::function<void(QObject* source, QTreeWidgetItem* target)> DragDropHandler;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
};

class TFrameHierarchy : public TFrame {
  Q_OBJECT
 public:
  using NotifyEvent = std::function<void(QObject* sender)>;

  explicit TFrameHierarchy(QWidget* parent = nullptr);
  ~TFrameHierarchy() override;

  rCommander* GetCommandManager() const { return commander_; }
  void SetCommandManager(rCommander* commander) { commander_ = commander; }
  // After every node selection change the frame handled, and after a link
  // was replaced by the node dialog.
  NotifyEvent OnNodeSelected;
  // After every change the user made through the frame.
  NotifyEvent OnModified;

  // Once, after the command manager was set: images, selection links, the
  // pivot commands on the node selection. Nothing without a commander or
  // when it has run.
  void Init();
  bool IsInitialized() const { return initialized_; }
  // The root item's text becomes the component's name again.
  void RefreshRootText();

  // --- controls ---
  rNodeTreeView* NodeView() const { return view_; }
  QMenu* NodeMenu() const { return menu_; }
  QAction* NewLinkAction() const { return newLink_; }
  QAction* DeleteLinkAction() const { return deleteLink_; }
  TImageList* Images() const { return images_; }

  // --- state ---
  // The component shown, or null.
  rSimResource* GetResource() const;
  // The node last clicked or synchronised (the node dialog works on it).
  rSimNode* GetCurrentNode() const { return currentNode_.Get(); }
  void SetCurrentNode(rSimNode* node) { currentNode_ = node; }
  // The item of a shown node, or null.
  QTreeWidgetItem* ItemOf(const rSimNode* node) const;
  // The node an item stands for, or null.
  rSimNode* NodeOf(const QTreeWidgetItem* item) const;
  // Set while the node dialog replaces a link: selection changes are
  // ignored meanwhile.
  bool IsBusy() const { return busy_; }
  void SetBusy(bool on) { busy_ = on; }
  rSimNodeSelection* GetNodeSelection() const { return nodeSelection_; }
  rNodePivotTranslateCommand* GetPivotTranslateCommand() const { return pivotTranslate_.get(); }
  rNodePivotRotateCommand* GetPivotRotateCommand() const { return pivotRotate_.get(); }
  // The image of a node by its run-time class, -1 for others.
  int GetImageIndex(const rSimNode* node) const;
  void RaiseNodeSelected();
  void RaiseModified();

  // --- handlers (the view's events; tests call them directly) ---
  void OnSelectionChanged(rSelection* selection);
  void OnNodeSyncronization(rSimNode::NodeSyncronization kind, rSimNode* node, rSimNode* other);
  void NodeViewClick();
  // Remembers the item at the point; answers whether a menu opens there,
  // with "Delete Link" enabled only for a link.
  bool NodeViewContextPopup(const QPoint& viewportPoint);
  // The item the context menu was opened on (tests set it directly).
  void SetMenuItem(QTreeWidgetItem* item) { menuItem_ = item; }
  void NewLink1Click();
  void DeleteLink1Click();
  bool NodeViewDragOver(QObject* source, QTreeWidgetItem* target);
  void NodeViewDragDrop(QObject* source, QTreeWidgetItem* target);
  // An in-place edit of item's text to text; a refused name puts the old
  // one back.
  void NodeViewEdited(QTreeWidgetItem* item, const QString& text);
  void NodeViewDblClick();

  // --- the node properties dialog ---
  // Opens the dialog for the current node when it is a link (needs a
  // selected item); OnModified follows when it closes.
  void OpenNodeDialog();
  // The dialog while it is open, else null.
  rNodePropertiesDialog* GetNodeDialog() const { return dialog_; }
  // Shows the dialog modally and answers its result; tests replace it to
  // work the dialog and close it.
  std::function<int(QDialog* dialog)> ExecNodeDialog;

  // --- rules, without a frame ---
  // The first "Link%1" (n = 1, 2, ...) that no own node of the component
  // carries.
  static rString FreeLinkName(rSimResource* component);
  // True when another own node of node's component carries name.
  static bool NameTakenInComponent(rSimNode* node, const char* name);
  // The box that refuses an empty name for node (a component or a link).
  static void NodeNameEmpty(dIzuzDialog* boxes, rSimNode* node);
  // A link may be dragged onto target: both nodes given and different, of
  // one component, dragged a link, and target not dragged itself nor below
  // it (walking up from target to the component).
  static bool CanReparent(rSimNode* dragged, rSimNode* target);

 private:
  void ShowResource(rSimNode* node);
  void Rebuild();
  // Makes the item of node (and its own links below) under parent, last or
  // first; null for a node that gets no item.
  QTreeWidgetItem* AddNode(rSimNode* node, QTreeWidgetItem* parent, bool first);
  // Forgets the nodes of item and its subtree.
  void Unmap(QTreeWidgetItem* item);
  void ClearItems();
  void SetItemImages(QTreeWidgetItem* item, rSimNode* node);
  void SetItemText(QTreeWidgetItem* item, const QString& text);
  void OnItemChanged(QTreeWidgetItem* item, int column);
  int ResourceDied(rSmartPtrTarget* dead, rTSmartCallback<rSimResource, TFrameHierarchy>* self);

  // Guarded: the frame lets go of the selection's entries only while the
  // commander (and with it the selection pool) lives.
  QPointer<rCommander> commander_;
  rNodeTreeView* view_ = nullptr;
  QMenu* menu_ = nullptr;
  QAction* newLink_ = nullptr;
  QAction* deleteLink_ = nullptr;
  TImageList* images_ = nullptr;
  rImageIndexMap imageMap_;

  rTSmartCallback<rSimResource, TFrameHierarchy> resource_;
  rTSmartPtr<rSimNode> currentNode_;
  QHash<const rSimNode*, QTreeWidgetItem*> items_;
  QTreeWidgetItem* menuItem_ = nullptr;
  rSimNodeSelection* nodeSelection_ = nullptr;
  rFeatureSelection* featureSelection_ = nullptr;
  bool initialized_ = false;
  bool busy_ = false;
  // Set while the frame writes an item's text itself.
  bool settingText_ = false;
  rEventClient selectionLinks_;
  rEventClient syncLinks_;
  std::unique_ptr<rNodePivotTranslateCommand> pivotTranslate_;
  std::unique_ptr<rNodePivotRotateCommand> pivotRotate_;
  rNodePropertiesDialog* dialog_ = nullptr;
};
