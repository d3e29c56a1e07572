#pragma once
// rFeatureEditView: while the faces, lines, points or geometry sets of one
// geometry feature are edited, the modelling window isolates that feature
// in the 3D view. The feature's geometry is shown through an edit display
// group of its own, and the other top-level components either leave the
// world (edit modes 0 and 1) or are drawn in a neutral grey (mode 2).
//
// The view opens when a geometry-edit selection class becomes the pool's
// current class while exactly one geometry feature is selected, and closes
// when the current class is no longer a geometry-edit one. The edit group
// shows the sets the feature placed into its node (moved over from the
// node's geometry, in the feature's own coordinates in mode 0), and shows
// them afresh after each command that placed them again and after each
// evaluation of the feature's tree while it is open. Closing puts
// everything back as it was: the components return to the world in the
// order they had, each keeps the material and inheritance it had before,
// and the feature places its geometry into its node again from its own
// sets.
//
// Settings, read once by Setup (each written with its default when absent):
//   "Modeling.Geometry.EditMode"    0: the feature at the world origin in its
//                                   own coordinates, components detached;
//                                   1: the feature in place, components
//                                   detached; 2 (default): the feature in
//                                   place, components drawn grey.
//   "Modeling.Geometry.DirectEdit"  non-zero: direct evaluation of features,
//                                   and geometry edited in place when the
//                                   feature tree allows it (default 0).
//
// The modelling window owns one view, calls Setup once its command manager
// is known, and the view connects itself to the selection pool and the
// command manager. GUI thread only.
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/rmatrix.h"
#include "rt/rtsmartptr.h"
#include "rt/rtsmartrefptr.h"
#include "scene/rcmdevent.h"
#include "service/rfeature.h"

class rCommand;
class rCommander;
class rDsgGroup;
class rGeoFeature;
class rGeometry;
class rMaterial;
class rRootFeature;
class rSelection;
class rSimContext;
class rSimNode;

class rFeatureEditView {
public:
  // Render requests go here (the window passes the main window's request).
  using RenderRequest = std::function<void()>;
  // The world node whose top-level children the view isolates from.
  using WorldSource = std::function<rSimNode*()>;

  rFeatureEditView();
  ~rFeatureEditView();
  rFeatureEditView(const rFeatureEditView&) = delete;
  rFeatureEditView& operator=(const rFeatureEditView&) = delete;

  // Reads the two settings, applies direct evaluation, builds the edit
  // display group and the grey material, and connects to the pool's two
  // selection-type events and the manager's command event. Once.
  void Setup(rCommander* commander, WorldSource world, RenderRequest render);
  // The same with the simulation context's world.
  void Setup(rCommander* commander, rSimContext* context, RenderRequest render);

  // --- the handlers the connections call ---
  // The pool's first selection-type event: remembers the class it reports.
  void SelectionTypeChanging(rSelection* previous);
  // The pool's second selection-type event: opens, switches or closes.
  void SelectionTypeChanged(rSelection* current);
  // The manager's command event.
  void CommandStarted(rCommand* command);
  // The manager's command-closed event.
  void CommandClosed(rCommand* command);
  // The edited feature's tree while the view is open: an evaluation while a
  // command runs (a line drawn click by click) is shown at once.
  void FeatureSynchronised(rFeatureNode::NodeSyncronization kind, rFeatureNode* node, rFeatureNode* other);

  // --- state ---
  bool IsOpen() const { return open_; }
  int GetEditMode() const { return editMode_; }
  bool GetDirectEdit() const { return directEdit_; }
  bool GetOptimized() const { return optimized_; }
  bool GetTransformed() const { return transformed_; }
  rGeoFeature* GetEditedFeature() const;
  rDsgGroup* GetEditGroup() const { return group_.get(); }
  rMaterial* GetGreyMaterial() const;
  // The top-level components found when the view opened, in their order.
  std::vector<rSimNode*> GetAffected() const;

private:
  struct Affected;
  class EditedFeature;
  void Open();
  void Close();
  void TakeVisualization();
  // Shows the sets the edited feature placed into its node afresh, if any.
  void ShowFresh();
  rRootFeature* EditedRoot() const;
  void SetEdited(rGeoFeature* feature);
  void EditedDied();
  void Render();
  rSelection* Selection(const char* classId) const;

  QPointer<rCommander> commander_;
  WorldSource world_;
  RenderRequest render_;
  std::unique_ptr<EditedFeature> edited_;
  bool setUp_ = false;
  bool open_ = false;
  int editMode_ = 2;
  bool directEdit_ = false;
  bool optimized_ = false;
  bool transformed_ = false;
  rSelection* lastReported_ = nullptr;
  std::unique_ptr<rDsgGroup> group_;
  std::unique_ptr<rGeometry> geometry_;
  rTSmartRefPtr<rMaterial> grey_;
  std::vector<std::unique_ptr<Affected>> affected_;
  std::unique_ptr<rTSmartPtr<rSimNode>> openWorld_;
  rEventClient links_;
  rEventClient rootLinks_;
};
