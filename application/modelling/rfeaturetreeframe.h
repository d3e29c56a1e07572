#pragma once
// TFrameFeature: the "Node Feature Tree" of the modelling window's
// "Geometry" page. It shows the feature tree of one node: the root feature
// of the node's class as the item "Root" and every feature below it. The
// tree follows the component, node and feature selections of the command
// manager's selection pool and mirrors every structural change the shown
// root feature signals (rebuild, changed, moved, deleted).
//
// The geometry commands themselves belong to the simulation context's
// command table; the frame reaches them by name through the command manager
// and enters them in the context menus of the feature, geometry-set and face
// selections. A feature is selected by a click, renamed in place (a name
// another feature of the component has is refused and the old one kept),
// re-parented by dragging it onto another feature (never onto itself or one
// of its own descendants), and edited in a properties dialog (double click,
// "Properties", or right after "geoCreateFeature" ran): its name, and its
// parameters in a property panel; an edited parameter re-evaluates the
// feature.
//
// The context menu keeps each command in its action's data (a guarded
// pointer), never as a number written into a text.
//
// Pictures: ImageList1 holds 36 pictures and, from index 36 on, the
// selected look of each (picture + 36), so every feature class has both; a
// feature class has a picture index (ImageIndex), the root item shows 10
// (46 when selected). The window's geometry tool bars use the same list and
// indices; ImageListDisabled holds the same pictures greyed.
//
// Set CommandManager, then call Init once. GUI thread only.
//
// The frame's units: rfeaturetreeframe.cpp (construction, selection entries,
// building and following the tree), rfeaturetreeedit.cpp (click, context
// menu, rename, drag and drop), rfeaturetreedialog.cpp (the properties
// dialog), rfeaturetreepictures.cpp (the pictures).
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "commands/rcommander.h"  // the guarded pointer to it is read inline
#include "mainwindow/tframe.h"
#include "rt/rtsmartptr.h"
#include "scene/rcmdevent.h"
#include "service/rfeature.h"

class QAction;
class QDialog;
class QLineEdit;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class TImageList;
class rCommand;
class rFeatureNode;
class rFeatureSelection;
class rGeoSetSelection;
class rPolygonSelection;
class rRootFeature;
class rSelection;
class rSimNode;
class rSimNodeSelection;
class rSimResourceSelection;
class rVariable;

class TFrameFeature : public TFrame {
  Q_OBJECT
public:
  using NotifyEvent = std::function<void(QObject* sender)>;
  // Runs a dialog modally and answers its result; tests replace it to drive
  // the dialog without a nested event loop.
  using DialogRunner = std::function<int(QDialog& dialog)>;

  // Pictures: the selected look of an item is its picture + SelectedOffset.
  static constexpr int SelectedOffset = 36;
  static constexpr int RootImage = 10;
  static constexpr int ImageCount = 72;

  explicit TFrameFeature(QWidget* owner = nullptr);
  ~TFrameFeature() override;

  rCommander* GetCommandManager() const { return commandManager_.data(); }
  void SetCommandManager(rCommander* commander) { commandManager_ = commander; }
  // Connects to the selections and enters the selection entries; once, and
  // only when CommandManager is set.
  void Init();
  bool IsInitialised() const { return initialised_; }
  // Does nothing (the form names it).
  void EditCommandsClick() {}

  // The picture of a feature class (run-time class name); -1 when the class
  // has none.
  static int ImageIndex(const char* className);

  // --- what is shown ---
  rSimNode* GetShownNode() const;
  rRootFeature* GetShownRoot() const;
  rFeatureNode* GetCurrentFeature() const { return current_; }
  // The item that shows feature, or null.
  QTreeWidgetItem* ItemOf(const rFeatureNode* feature) const;
  // The feature an item carries, or null.
  static rFeatureNode* FeatureOf(const QTreeWidgetItem* item);

  // --- handlers (public so that the window and the tests reach them) ---
  // Follows the selections (forced: the node or component selection changed).
  void UpdateFromSelection(bool forced);
  void Rebuild();
  void OnSyncronization(rFeatureNode::NodeSyncronization kind, rFeatureNode* feature, rFeatureNode* other);
  void FeatureViewClick();
  // Fills the context menu for the item at pos (viewport coordinates);
  // answers whether the menu would open. ContextMenuAt also opens it.
  bool FillContextMenu(const QPoint& pos);
  void FeatureViewDblClick();
  void FeatureViewEdited(QTreeWidgetItem* item, const QString& text);
  // Whether dragged may be dropped on target (both items of the tree).
  bool CanDrop(QTreeWidgetItem* dragged, QTreeWidgetItem* target) const;
  // Drops the selected item onto target; false when refused.
  bool DropOn(QTreeWidgetItem* target);
  // Opens the properties dialog for the current feature (never the root).
  void ShowProperties();

  // --- controls ---
  QTreeWidget* FeatureView;
  QMenu* PopupMenuFeature;
  QAction* miCommandBegin;
  QAction* miCommandEnd;
  TImageList* ImageList1;
  TImageList* ImageListDisabled;
  // While the properties dialog is open: the dialog and its name field.
  QDialog* PropertiesDialog() const { return dialog_; }
  QLineEdit* DialogNameEdit() const { return dialogName_; }
  // The command actions between miCommandBegin and miCommandEnd.
  QList<QAction*> CommandActions() const;
  // The command an action of the context menu runs: the one its data holds,
  // and only while the feature selection still has an entry for it (null
  // otherwise, so a command that died is never reached).
  rCommand* CommandOf(const QAction* action) const;
  // Why the feature selection's entry is greyed ("Slice Feature", "Collapse
  // Feature"); empty when no reason is known.
  QString DisabledReason(const rString& entry) const;
  // The item data roles: the feature, and the picture and selected picture.
  enum Roles { FeatureRole = 0x0100 + 1, ImageRole, SelectedImageRole };

  NotifyEvent OnModified;
  DialogRunner RunDialog;

private:
  class TreeView;
  friend class TreeView;
  class RootWatch;
  // The selections the frame follows and fills (looked up by Init).
  struct Selections {
    rSimResourceSelection* components = nullptr;
    rFeatureSelection* features = nullptr;
    rSimNodeSelection* nodes = nullptr;
    rGeoSetSelection* geoSets = nullptr;
    rPolygonSelection* faces = nullptr;
  };
  // The tree view (rfeaturetreeedit.cpp).
  QTreeWidget* NewTreeView();
  void AddFeature(rFeatureNode* feature, QTreeWidgetItem* parent, bool first);
  void ClearItemRefs();
  void ForgetItems(QTreeWidgetItem* item);
  static void ExpandAll(QTreeWidgetItem* item);
  void EnterSelectionEntries();
  void ConnectRoot(rRootFeature* root);
  void RunAction(QAction* action);
  bool ApplyName(rFeatureNode* feature, const rString& wanted);
  void DialogNameExit();
  void PropertyChanged(rVariable* variable);
  void PostExecute(rCommand* command);
  void TestPaste(rSelection*, rCommand*, bool& enabled);
  void TestSlice(rSelection*, rCommand*, bool& enabled);
  void TestCollapse(rSelection*, rCommand*, bool& enabled);
  void TestMoveSets(rSelection*, rCommand*, bool& enabled);
  void TestTexture(rSelection*, rCommand*, bool& enabled);
  void ComponentChanged(rSelection*);
  void FeatureChanged(rSelection*);
  void NodeChanged(rSelection*);
  void RootDied();
  void NameConflict(const rString& wanted);
  rCommand* Named(const char* name) const;
  void Raise(const NotifyEvent& event);

  // Guarded: the frame may outlive the manager at shut-down.
  QPointer<rCommander> commandManager_;
  std::unique_ptr<Selections> sel_;
  rTSmartPtr<rSimNode> node_;
  std::unique_ptr<RootWatch> root_;
  rFeatureNode* current_ = nullptr;
  bool initialised_ = false;
  bool busy_ = false;
  bool clicking_ = false;
  bool filling_ = false;
  rEventClient links_;
  rEventClient rootLink_;
  std::unique_ptr<rCommand> properties_;
  QDialog* dialog_ = nullptr;
  QLineEdit* dialogName_ = nullptr;
  rFeatureNode* dialogFeature_ = nullptr;
};
