#pragma once
// The create window "FormCreate" (caption "Create", application context
// "Geometry"): a component is modelled here. The node tree of the selected
// component (TFrameHierarchy) stands over three pages, "Geometry" (the
// feature tree with the feature, geometry-set and face tool bars),
// "Behavior" (the behaviour list under twelve fly-out buttons of behaviour
// types) and "Parameter" (the parameter frame). The window gives the four
// frames the main window's command manager, marks the world modified for
// any change they report, isolates an edited geometry feature in the 3D
// view (rFeatureEditView) and takes features and behaviours dropped on the
// node tree:
//
//   a feature   is cut from its node and pasted into the target node's
//               feature tree ("geoFeatureCut", "geoFeaturePaste"); the root
//               feature never moves;
//   a behaviour is appended to the target node's behaviour list (a new id);
//   a link      is re-parented by the node tree itself.
//
// Enabling: the behaviour buttons while at least one node is selected; the
// geometry-set and face buttons (and the "Geometry Set" box) while exactly
// one geometry feature is selected.
//
// The window owns and registers "CheckOnFeatureCreate"
// (rCheckFeatureCreateCommand): a feature may be created when a node is
// selected; otherwise the user is asked, and on OK a new component "Name"
// is added as the last top-level component of the world and selected as
// component, node and root feature.
//
// GUI thread only; the main window must exist when the window is made.
#include <QPointer>
#include <QWidget>
#include <memory>

#include "foundation/rstring.h"
#include "rt/rtcommand.h"
#include "scene/rcmdevent.h"

class QGroupBox;
class QLabel;
class QTabWidget;
class QToolBar;
class QTreeWidgetItem;
class TFormMain;
class TFrameFeature;
class TFrameFunctionality;
class TFrameVariable;
class TFrameHierarchy;
class rAppContext;
class rCmdFlyOutButton;
class rCommandButton;
class rCommandToolButton;
class rCommander;
class rFeatureEditView;
class rFeatureNode;
class rFeatureSelection;
class rFunctionality;
class rSelection;
class rSimNode;
class rSimNodeSelection;

// "CheckOnFeatureCreate": argument bool& may (see the window above).
class rCheckFeatureCreateCommand : public rTCommand1<bool&> {
 public:
  rCheckFeatureCreateCommand();
  void StartState();
};

class TFormCreate : public QWidget {
  Q_OBJECT
 public:
  explicit TFormCreate(QWidget* owner = nullptr);
  ~TFormCreate() override;

  TFormMain* GetMainWindow() const { return main_; }
  rAppContext* AppContext() const { return createContext_; }
  bool IsInitialized() const { return initialized_; }

  // --- frames ---
  TFrameHierarchy* FrameHierarchy() const { return hierarchy_; }
  TFrameFeature* FrameFeature() const { return feature_; }
  TFrameFunctionality* FrameFunctionality() const { return functionality_; }
  TFrameVariable* FrameVariable() const { return variable_; }
  rFeatureEditView* EditView() const { return editView_.get(); }
  rCheckFeatureCreateCommand* CheckCommand() const { return checkCommand_.get(); }

  // --- controls ---
  QTabWidget* PageControl() const { return pages_; }
  QToolBar* ToolBarGeometry() const { return toolBarGeometry_; }
  QToolBar* ToolBarPolygonal() const { return toolBarPolygonal_; }
  QWidget* ToolBarFunctionalities() const { return toolBarFunctionalities_; }
  QGroupBox* GroupBoxGeometry() const { return groupBoxGeometry_; }
  QGroupBox* GroupBoxPolygonal() const { return groupBoxPolygonal_; }
  // The command buttons of a tool bar (or of the behaviour rows), in order.
  QList<rCommandButton*> ButtonsOf(QWidget* bar) const;

  // --- handlers ---
  void FormShow();
  void OnNodeSelectionChanged(rSelection* selection);
  void OnFeatureSelectionChanged(rSelection* selection);
  void FrameModified(QObject* sender);
  // Drags over and drops on the node tree; source is the dragged-from
  // widget, target the node tree's item under the cursor.
  bool FrameHierarchy1NodeViewDragOver(QObject* source, QTreeWidgetItem* target);
  void FrameHierarchy1NodeViewDragDrop(QObject* source, QTreeWidgetItem* target);

  // The feature the feature tree would drag (its selected item's), and the
  // behaviour the behaviour list would.
  rFeatureNode* DraggedFeature() const;
  rFunctionality* DraggedBehaviour() const;
  // What a drop of a feature or a behaviour on node's item does.
  void DropFeature(rFeatureNode* feature, rSimNode* node);
  void DropBehaviour(rFunctionality* behaviour, rSimNode* node);

 private:
  void BuildForm();
  QWidget* BuildGeometryPage();
  QWidget* BuildBehaviourPage();
  void SetUp();
  void RegisterDisplayNames();
  rCommandToolButton* AddToolButton(QToolBar* bar, const char* name, const char* hint, int image, const char* command);
  rCmdFlyOutButton* AddFlyOut(QToolBar* bar, const char* name, const char* hint, int image);

  TFormMain* main_ = nullptr;
  QPointer<rCommander> commander_;
  rAppContext* createContext_ = nullptr;
  TFrameHierarchy* hierarchy_ = nullptr;
  TFrameFeature* feature_ = nullptr;
  TFrameFunctionality* functionality_ = nullptr;
  TFrameVariable* variable_ = nullptr;
  QTabWidget* pages_ = nullptr;
  QToolBar* toolBar1_ = nullptr;
  QToolBar* toolBarGeometry_ = nullptr;
  QToolBar* toolBarPolygonal_ = nullptr;
  QWidget* toolBarFunctionalities_ = nullptr;
  QGroupBox* groupBoxGeometry_ = nullptr;
  QGroupBox* groupBoxPolygonal_ = nullptr;
  QList<rCmdFlyOutButton*> flyOuts_;
  QList<rCommandToolButton*> toolButtons_;
  rSimNodeSelection* nodeSelection_ = nullptr;
  rFeatureSelection* featureSelection_ = nullptr;
  std::unique_ptr<rFeatureEditView> editView_;
  std::unique_ptr<rCheckFeatureCreateCommand> checkCommand_;
  bool initialized_ = false;
  // The pool, feature selection and manager; the node selection.
  rEventClient links_;
  rEventClient nodeLinks_;
};
