#pragma once
// The modelling commands: they make, collapse, join and split features of a
// component's feature tree and edit the geometry sets and faces of geometry
// features. Each works on the selections of the command manager's
// selection pool ("FeatureSelection", "GeoSetSelection", "PolygonSelection",
// "PointSelection") and refuses, with an error message naming the command,
// when what it needs is not selected.
//
//   name                                  class
//   "geoCreateFeature" (class name arg)   rFeatureCreateCommand
//   "geoFreezeFeature"                    rFeatureFreezeCommand
//   "geoClipDivideFeature"                rFeatureClipCommand
//   "geoFeatureMerge"                     rFeatureMergeCommand
//   "geoFeatureCopy" / "Cut" / "Paste"    rFeatureCopyCommand, rFeatureCutCommand, rFeaturePasteCommand
//   (the selections' "Delete" entries)    rFeatureDeleteCommand, rGeoSetDeleteCommand, rPolygonDeleteCommand,
//                                         rEdgeDeleteCommand
//   (run by the feature tree's menu)      rFeaturePropertiesCommand
//   "geoGeoSetCopy" / "Cut" / "Paste"     rGeoSetCopyCommand, rGeoSetCutCommand, rGeoSetPasteCommand
//   "geoGeoSetReverse"                    rGeoSetReverseCommand
//   "geoGeoSetMerge"                      rGeoSetMergeCommand
//   "geoGeoSetMoveFeature"                rGeoSetMoveFeatureCommand
//   "geoMergeAdjacentPolygons"            rMergeAdjacentPolygonsCommand
//   "geoMergeAdjacentPolygonsWithSeed"    rMergeAdjacentPolygonsWithSeedCommand
//   "geoPolygonToGeoset"                  rPolygonMoveGeosetCommand
//   "geoPolygonReverse"                   rPolygonReverseCommand
//   "geoPolygonExtrude"                   rPolygonExtrudeCommand
//   "geoMergePoints"                      rMergePointsCommand
//   "geoAssignTextureCoordinate"          rAssignTextureCoordinateCommand
//   "simGeoSetSelect", "geoPointSelect",    rGeoSetSelectCommand, rPointSelectCommand,
//   "geoFeatureSelect" and the other picks rFeatureSelectCommand ... (see rGeoPickCommand)
//   "utilBoolValue", "utilDoubleValue",   rBoolValueCommand, rDoubleValueCommand,
//   "utilVectorLength"                    rVectorLengthCommand
//   "utilVectorLengthHandle"              rVectorLengthHandle
//   "geoEdgeDelete" (the edge selection's "Delete")  rEdgeDeleteCommand
//   "geoPolygonCreate", "geoLineCreate",  rPolygonCreateCommand, rLineCreateCommand,
//   "geoBezierCurveCreate"                rCurveCreateCommand
//
// Geometry is edited where it is kept: a selected set that a geometry
// feature generated stands for the feature's own set it was copied from, and
// the feature is evaluated again afterwards, so the edit survives the next
// evaluation and is written with the component.
#include <memory>
#include <vector>

#include "foundation/rmatrix.h"
#include "foundation/rstring.h"
#include "foundation/rvector.h"
#include "rt/rtcommand.h"
#include "rt/rtsmartptr.h"
#include "service/rautoselectcommand.h"
#include "service/rcommand.h"
#include "service/rvaluecommands.h"

class rDragUtilityCommand;
class rFeatureNode;
class rFeatureSelection;
class rGeoFeature;
class rGeoSet;
class rGeoSetSelection;
class rLine;
class rLinePoint;
class rLineSet;
class rPointSelection;
class rPolyMesh;
class rPolygon;
class rPolygonSelection;
class rRootFeature;
class rSelection;
class rCommandEvent;
class rWindowData;

// The base of the commands that edit a feature's geometry. A view that
// isolates an edited feature leaves such a command running (it does not
// fall back to the feature selection while one runs).
class rGeoModelingCommand : public rCommand {
public:
  explicit rGeoModelingCommand(Type type = RunOnce) : rCommand(type) {}

  // The selections of the manager's pool, or null without one.
  rFeatureSelection* GetFeatureSelection() const;
  rGeoSetSelection* GetGeoSetSelection() const;
  rPolygonSelection* GetPolygonSelection() const;
  rPointSelection* GetPointSelection() const;

  // The set an edit of picked must change: picked itself when it is one of
  // a selected geometry feature's own sets, else the geometry feature's set
  // picked was copied from; owner receives that feature. Null when picked
  // is no geometry feature's.
  rGeoSet* EditableSet(rGeoSet* picked, rGeoFeature** owner) const { return EditableSetOf(*this, picked, owner); }
  // The same for any command (the selections of its manager's pool).
  static rGeoSet* EditableSetOf(const rCommand& command, rGeoSet* picked, rGeoFeature** owner);
  // The editable sets of the geometry-set selection, each once, with their
  // owners (same order).
  void SelectedSets(std::vector<rGeoSet*>& sets, std::vector<rGeoFeature*>& owners) const;
  // The selected faces grouped by the editable mesh they belong to.
  struct FaceGroup {
    rPolyMesh* mesh;
    rGeoFeature* owner;
    std::vector<rPolygon*> faces;
  };
  std::vector<FaceGroup> SelectedFaces() const;
  // Re-evaluates the features (each once) and renders.
  void Rebuild(const std::vector<rGeoFeature*>& owners);

protected:
  // Ends the run with the error "<name>: text" (rCommandFailureException).
  [[noreturn]] void Refuse(const rString& text);
};

// "geoCreateFeature(<class>)": a feature of the named class, with its
// default parameters and a name unique in the component, under the first
// selected feature (or the tree's root when none is selected). When a
// command "CheckOnFeatureCreate" is registered it runs first with a bool
// and a false answer cancels. The new feature becomes the selected one.
class rFeatureCreateCommand : public rTCommand1<const char*> {
public:
  rFeatureCreateCommand();
  // The feature the last run made, until the next run.
  rFeatureNode* GetCreated() const { return created_; }
  // The name a new feature of the class gets before it is made unique.
  static rString DefaultName(const char* className);

private:
  void Start();
  rFeatureNode* created_ = nullptr;
};

// "geoFreezeFeature": evaluates the selected feature's subtree and puts one
// geometry feature holding the result in its place (same name, same
// parent, same position among the siblings). Not for the root feature.
class rFeatureFreezeCommand : public rGeoModelingCommand {
public:
  rFeatureFreezeCommand();
  // Enabled for exactly one selected feature that is not a root.
  static bool CheckSelection(rFeatureSelection* features);
  // Collapses feature; the new geometry feature, or null when refused.
  static rGeoFeature* Freeze(rFeatureNode* feature);

private:
  void Start();
};

// "geoClipDivideFeature": splits the one selected geometry feature by a
// plane (point and normal in the feature's own coordinates). It starts with
// the plane of normal +Z through the centre of the feature's bounding box,
// puts the application data's object matrix on a frame at the plane (its Z
// along the normal, the feature's world matrix as parent) and runs
// "simTranslate" and "simRotate" nested on it: the plane is dragged in the
// view and typed in the parameter bar's Translate and Rotate strips. Enter
// (CompletionAsked of either utility) ends both and slices; Escape in the
// view ends both with nothing changed. A plane that does not cut the
// feature is refused with a warning and the utilities run again.
class rFeatureClipCommand : public rGeoModelingCommand {
public:
  rFeatureClipCommand();
  // Enabled for exactly one selected geometry feature.
  static bool CheckSelection(rFeatureSelection* features);
  // A point and normal that make a plane: finite, the normal not zero.
  static bool UsablePlane(const rVector& point, const rVector& normal);
  // Cuts every mesh and line set of the feature's own geometry by the plane.
  // The feature keeps what lies behind it (against the normal); a new
  // geometry feature right after it among its siblings gets what lies in
  // front, named as a new geometry feature, unique in the feature tree. A
  // face across the plane is cut in two, with one new point per cut edge
  // shared by the faces on that edge (texture coordinates interpolated,
  // material and flags kept); points within a small distance of the plane
  // (relative to the mesh's size) count as on it. Where a side's cut edges
  // close into loops, each loop is closed by a cap face (triangles where the
  // loop is not convex or surrounds a hole), so a closed mesh stays closed.
  // Both features are evaluated again. Null, with the reason in why, when
  // the plane is unusable or leaves all of the geometry on one side; the
  // feature is then unchanged. A cut of 20 000 faces or more reports its
  // progress on the current progress context ("Slicing" and the feature's
  // name).
  static rGeoFeature* Slice(rGeoFeature* feature, const rVector& point, const rVector& normal,
                            rString* why = nullptr);

  // The plane (feature coordinates). SetSlicePlane takes a usable plane
  // (moving the running utilities' frame there), or answers false and keeps
  // the old one.
  rVector GetSlicePoint() const { return point_; }
  rVector GetSliceNormal() const { return normal_; }
  bool SetSlicePlane(const rVector& point, const rVector& normal);

  void Close() override;

private:
  void Start();
  // Runs the utilities on the plane's frame; the command goes on when both
  // ended.
  void Drag();
  void Resumed();
  void Confirm();
  void Notify(rCommand* command, rCommand::NotificationType type);
  void UtilityEnded(rCommand* command);
  // The plane as a frame in the feature's coordinates: origin at the point,
  // Z along the normal.
  rMatrix PlaneFrame() const;
  rTSmartPtr<rFeatureNode> feature_;
  rVector point_ = rVector(0.0);
  rVector normal_ = rVector(0.0, 0.0, 1.0);
  rMatrix world_;  // the feature's coordinates in the world
  rDragUtilityCommand* translate_ = nullptr;
  rDragUtilityCommand* rotate_ = nullptr;
  bool sliceAsked_ = false;
  bool syncing_ = false;
};

// "geoFeatureMerge": joins the selected geometry features (two or more)
// into the first: the others' sets are moved there, placed relative to it,
// and the others are deleted.
class rFeatureMergeCommand : public rGeoModelingCommand {
public:
  rFeatureMergeCommand();

private:
  void Start();
};

// Opens nothing itself: whoever shows feature properties listens to its
// post-execute event.
class rFeaturePropertiesCommand : public rCommand {
public:
  rFeaturePropertiesCommand();

private:
  void Start() {}
};

// The clipboard of features shared by the feature copy, cut and paste
// commands: deep copies of whole subtrees.
class rFeatureClipboard {
public:
  rFeatureClipboard();
  ~rFeatureClipboard();
  static rFeatureClipboard& Get();
  void Clear();
  // Copies of the features with their subtrees (the clipboard owns them).
  void Put(const std::vector<rFeatureNode*>& features);
  int Count() const { return int(features_.size()); }
  const rFeatureNode* At(int i) const;

private:
  std::vector<std::unique_ptr<rFeatureNode>> features_;
};

// "geoFeatureCopy": the selected features (a feature inside another
// selected one goes with that one) go to the clipboard. The root is never
// copied.
class rFeatureCopyCommand : public rGeoModelingCommand {
public:
  rFeatureCopyCommand();
  // The selected features that are no root and have no selected ancestor.
  static std::vector<rFeatureNode*> TopSelected(rFeatureSelection* features);

private:
  void Start();
};

// "geoFeatureCut": copy, then delete the features.
class rFeatureCutCommand : public rGeoModelingCommand {
public:
  rFeatureCutCommand();

private:
  void Start();
};

// "geoFeaturePaste": copies of the clipboard's features go under the first
// selected feature, or under the root of the tree being worked on when none
// is selected; each gets a name unique in the component
// ("simCheckFeatureName" when registered) and is evaluated. The pasted
// features become the selection.
class rFeaturePasteCommand : public rGeoModelingCommand {
public:
  rFeaturePasteCommand();

private:
  void Start();
};

// Deletes the selected features with their subtrees (never the root).
class rFeatureDeleteCommand : public rGeoModelingCommand {
public:
  rFeatureDeleteCommand();

private:
  void Start();
};

// Deletes the selected sets from their geometry features.
class rGeoSetDeleteCommand : public rGeoModelingCommand {
public:
  rGeoSetDeleteCommand();

private:
  void Start();
};

// Deletes the selected faces (and the points no face uses any more).
class rPolygonDeleteCommand : public rGeoModelingCommand {
public:
  rPolygonDeleteCommand();

private:
  void Start();
};

// Deletes the selected edges. An edge between two faces is taken out by
// joining those faces into one polygon (the first face's material; the
// second face's winding is followed the way the first runs, so the joined
// ring keeps the first face's orientation); an edge of one face removes
// that face and the points nothing uses any more. An edge of three faces or
// more, or two faces that share more than this edge (the joined ring would
// pass a point twice), is left alone with a message naming the command.
class rEdgeDeleteCommand : public rGeoModelingCommand {
public:
  rEdgeDeleteCommand();

private:
  void Start();
};

// The clipboard of geometry sets shared by copy, cut and paste: deep copies
// in the coordinates of the features they came from.
class rGeoSetClipboard {
public:
  rGeoSetClipboard();
  ~rGeoSetClipboard();
  static rGeoSetClipboard& Get();
  void Clear();
  // Copies of the sets (the clipboard owns them).
  void Put(const std::vector<const rGeoSet*>& sets);
  int Count() const { return int(sets_.size()); }
  const rGeoSet* At(int i) const;

private:
  std::vector<std::unique_ptr<rGeoSet>> sets_;
};

// "geoGeoSetCopy": the selected sets (their editable sources) go to the
// clipboard.
class rGeoSetCopyCommand : public rGeoModelingCommand {
public:
  rGeoSetCopyCommand();

protected:
  void Start();
};

// "geoGeoSetCut": copy, then delete the sets from their features.
class rGeoSetCutCommand : public rGeoModelingCommand {
public:
  rGeoSetCutCommand();

private:
  void Start();
};

// "geoGeoSetPaste": copies of the clipboard's sets go into the one selected
// geometry feature.
class rGeoSetPasteCommand : public rGeoModelingCommand {
public:
  rGeoSetPasteCommand();
  // Enabled when the clipboard holds sets and exactly one geometry feature
  // is selected.
  static bool CheckSelection(rFeatureSelection* features);

private:
  void Start();
};

// "geoGeoSetReverse": reverses every face of the selected sets.
class rGeoSetReverseCommand : public rGeoModelingCommand {
public:
  rGeoSetReverseCommand();

private:
  void Start();
};

// "geoGeoSetMerge": joins the selected meshes of one geometry feature into
// the first of them.
class rGeoSetMergeCommand : public rGeoModelingCommand {
public:
  rGeoSetMergeCommand();

private:
  void Start();
};

// "geoGeoSetMoveFeature": moves the selected sets into a new geometry
// feature under the first selected feature (beside the sets' own feature
// when no other feature is selected), keeping their place.
class rGeoSetMoveFeatureCommand : public rGeoModelingCommand {
public:
  rGeoSetMoveFeatureCommand();
  // Enabled when sets and features are both selected.
  static bool CheckSelection(rGeoSetSelection* sets, rFeatureSelection* features);

private:
  void Start();
};

// "geoMergeAdjacentPolygons": decomposes each selected mesh into its
// connected parts (faces joined by a shared edge), one mesh each.
class rMergeAdjacentPolygonsCommand : public rGeoModelingCommand {
public:
  rMergeAdjacentPolygonsCommand();

private:
  void Start();
};

// "geoMergeAdjacentPolygonsWithSeed": the faces connected to the selected
// faces move to a new mesh of the same feature.
class rMergeAdjacentPolygonsWithSeedCommand : public rGeoModelingCommand {
public:
  rMergeAdjacentPolygonsWithSeedCommand();

private:
  void Start();
};

// "geoPolygonToGeoset": the selected faces move to a new mesh of the same
// feature.
class rPolygonMoveGeosetCommand : public rGeoModelingCommand {
public:
  rPolygonMoveGeosetCommand();

private:
  void Start();
};

// "geoPolygonReverse": reverses the selected faces.
class rPolygonReverseCommand : public rGeoModelingCommand {
public:
  rPolygonReverseCommand();

private:
  void Start();
};

// "geoPolygonExtrude": pushes the selected faces out along their normals by
// a length, joining the moved region to its old edges by side faces. The
// length is the value of the number command registered as
// "utilDoubleValue" when that holds a non-zero number (the parameter bar
// edits it), else GetLength.
class rPolygonExtrudeCommand : public rGeoModelingCommand {
public:
  rPolygonExtrudeCommand();
  double GetLength() const { return length_; }
  void SetLength(double length) { length_ = length; }

private:
  void Start();
  double length_ = 100.0;
};

// "geoMergePoints": merges coincident points (within 1e-6 of the mesh's
// bound) of the selected meshes.
class rMergePointsCommand : public rGeoModelingCommand {
public:
  rMergePointsCommand();
  // Merges the mesh's coincident points; answers how many went.
  static int MergeCoincident(rPolyMesh& mesh);

private:
  void Start();
};

// "geoAssignTextureCoordinate": planar texture coordinates on the selected
// sets: u and v are the positions along X and Y (feature coordinates)
// divided by the (U, V) repeat sizes. It assigns when it starts and waits:
// each (U, V) the parameter bar sets assigns again (notification 1) until
// the user confirms. A zero or non-finite size is refused.
class rAssignTextureCoordinateCommand : public rGeoModelingCommand, public rTextureCoordinateValue {
public:
  rAssignTextureCoordinateCommand();
  rVector GetTextureCoordinate() const override { return uv_; }
  // The (U, V) repeat sizes; while the command runs a new size assigns at
  // once (notification 1).
  void SetTextureCoordinate(const rVector& uv) override;

private:
  void Start();
  bool Assign();
  void Ignore(rCommandEvent*, rWindowData*) {}
  rVector uv_ = rVector(1000.0, 1000.0, 0.0);
};

// The feature selection's "Translate" and "Rotate": the first selected
// feature (never the root) is dragged with "simTranslate" / "simRotate".
// A transform or frame feature has its "Transform" rewritten at each step
// (the placement text of rTransformText); any other feature is first put
// under a new transform feature in its place, which is then the one dragged
// (and selected). One run is one undo step: undo puts the old text back.
class rFeatureDragCommand : public rGeoModelingCommand {
public:
  bool UndoSupported() override { return false; }
  bool SupportsOverrideActivation() override { return true; }
  rCommandMemento* CreateMemento() override;
  int Undo(rCommandMemento& memento) override;
  // The feature the last run dragged.
  rFeatureNode* GetDragged() const;

protected:
  rFeatureDragCommand(const char* name, const char* utility);
  ~rFeatureDragCommand() override;
  void Close() override;
  // The dragged feature's new placement in world coordinates.
  virtual rMatrix DraggedWorld() = 0;
  rCommand* utility_ = nullptr;

private:
  void Start();
  void Notify(rCommand* command, rCommand::NotificationType type);
  const char* utilityName_;
  rTSmartPtr<rFeatureNode> dragged_;
  rMatrix parent_;  // the world matrix the Transform is relative to
};

class rFeatureTranslateCommand : public rFeatureDragCommand {
public:
  rFeatureTranslateCommand();

protected:
  rMatrix DraggedWorld() override;
};

class rFeatureRotateCommand : public rFeatureDragCommand {
public:
  rFeatureRotateCommand();

protected:
  rMatrix DraggedWorld() override;
};

// Moving and turning geometry with "simTranslate" / "simRotate": the
// points of the selected sets (rGeoSetTranslateCommand,
// rGeoSetRotateCommand), of the selected faces ("geoPolygonTranslate") or
// the selected points (the point selection's "Translate"). The handle sits
// at the centre of the points; each step places them anew from where they
// were when the drag began, in the geometry feature's own set and in the
// evaluated copy that was picked, so the selection stays while the drag
// goes on. Not undoable.
class rGeometryDragCommand : public rGeoModelingCommand {
public:
  enum Source { SetPoints, FacePoints, Points };
  bool SupportsOverrideActivation() override { return true; }

protected:
  rGeometryDragCommand(Source source, const char* name, const char* utility);
  ~rGeometryDragCommand() override;
  void Close() override;
  virtual rMatrix DraggedWorld() = 0;
  rCommand* utility_ = nullptr;

private:
  struct Moved;
  void Start();
  void Notify(rCommand* command, rCommand::NotificationType type);
  Source source_;
  const char* utilityName_;
  std::vector<Moved> moved_;
  rMatrix start_;  // the handle's world placement when the drag began
};

class rGeoSetTranslateCommand : public rGeometryDragCommand {
public:
  rGeoSetTranslateCommand();

protected:
  rMatrix DraggedWorld() override;
};

class rGeoSetRotateCommand : public rGeometryDragCommand {
public:
  rGeoSetRotateCommand();

protected:
  rMatrix DraggedWorld() override;
};

class rPolygonTranslateCommand : public rGeometryDragCommand {
public:
  rPolygonTranslateCommand();

protected:
  rMatrix DraggedWorld() override;
};

class rPointTranslateCommand : public rGeometryDragCommand {
public:
  rPointTranslateCommand();

protected:
  rMatrix DraggedWorld() override;
};

// The picks of the geometry selections: a click (or a rubber band, for
// whole sets and features) in the 3D view fills the selection with what
// lies under the pointer, through the select types of rAutoSelectCommand
// (type 0 "selClickSelect" replacing, Shift or Ctrl adding).
//   rGeoSetSelectCommand ("simGeoSetSelect")   the mesh hit    (set, -1)
//   rPolygonSelectCommand (faces' "Select")    the face hit    (mesh, face)
//   rPointSelectCommand ("geoPointSelect")     the hit face's corner nearest the hit (mesh, point)
//   rEdgeSelectCommand (edges' "Select")       the hit face's edge nearest the hit   (mesh, edge)
//   rLineSelectCommand (lines' "Select")       the line near the pointer (line set, line)
//   rFeatureSelectCommand ("geoFeatureSelect") the feature that made the set hit
class rGeoPickCommand : public rAutoSelectCommand {
public:
  enum Target { Sets, Faces, Points, Edges, Lines, Features };
  rGeoPickCommand(Target target, const char* name, const char* prompt);
  ~rGeoPickCommand() override;

  rSelection* GetSelection() override;
  int GetPickFilter() override { return target_ == Lines ? PickLines : PickFaces; }
  // Rewrites the record so that its primitive is the index the target
  // selection takes; refuses what the target cannot hold.
  bool Filter(rHitEntry& entry, rHitInfo& hit) override;
  Target GetTarget() const { return target_; }

protected:
  // What a pick does to the target selection.
  virtual void Added(const rHitInfo& hit);
  virtual void Removed(const rHitInfo& hit);
  virtual void Cleared();
  // Forgets the picks the command holds (not the target selection).
  void ForgetPicks();

private:
  class Picks;
  friend class Picks;
  Target target_;
  std::unique_ptr<Picks> picks_;
};

class rGeoSetSelectCommand : public rGeoPickCommand {
public:
  rGeoSetSelectCommand();
};
class rPolygonSelectCommand : public rGeoPickCommand {
public:
  rPolygonSelectCommand();
};
class rPointSelectCommand : public rGeoPickCommand {
public:
  rPointSelectCommand();
};
class rEdgeSelectCommand : public rGeoPickCommand {
public:
  rEdgeSelectCommand();
};
class rLineSelectCommand : public rGeoPickCommand {
public:
  rLineSelectCommand();
};
class rFeatureSelectCommand : public rGeoPickCommand {
public:
  rFeatureSelectCommand();
};

// "geoPolygonCreate": each click adds the corner nearest the hit (of the
// mesh being built on) to a new face; confirming (Enter) makes the face
// from three or more corners, in click order, and ends. The mesh is the
// editable source of the one selected set, else the first mesh of the one
// selected geometry feature (a new one when it has none). Corners of other
// meshes are not taken.
class rPolygonCreateCommand : public rGeoPickCommand {
public:
  rPolygonCreateCommand();
  void Open() override;
  // The corners clicked so far (indices in the mesh) and the mesh.
  const std::vector<int>& GetCorners() const { return corners_; }
  rPolyMesh* GetMesh() const { return mesh_; }

protected:
  void Added(const rHitInfo& hit) override;
  void Removed(const rHitInfo&) override {}
  void Cleared() override {}

private:
  void Finish();
  rPolyMesh* mesh_ = nullptr;
  rGeoFeature* owner_ = nullptr;
  std::vector<int> corners_;
};

// "geoLineCreate": each click in the view adds a point to a new polyline,
// snapped as for a new face (the hit face's corner nearest the hit, of any
// mesh) and kept in the geometry feature's coordinates. The polyline goes
// into the editable source of the one selected line set, else into the
// first line set of the geometry feature of the one selected set or of the
// one selected geometry feature (a new set "Line" when it has none). It is
// drawn as it grows. Backspace takes the last point back; Enter, a double
// click or a right click ends (a polyline needs two points or more);
// Escape, or aborting the command, takes back everything the run added.
class rLineCreateCommand : public rGeoPickCommand {
public:
  rLineCreateCommand();
  ~rLineCreateCommand() override;
  void Open() override;
  void Close() override;
  // The points clicked so far, in the feature's coordinates.
  const std::vector<rVector>& GetPoints() const { return points_; }
  // The feature drawn into and the set that shows the points (null before
  // the first point when the run makes a new set).
  rGeoFeature* GetOwner() const;
  rLineSet* GetLineSet() const { return set_; }
  void ProcessInput(rCommandEvent* event, rWindowData* window) override;

protected:
  rLineCreateCommand(const char* name, const char* prompt, bool curve);
  // Picks go straight to the command (see ProcessInput).
  void Added(const rHitInfo&) override {}
  void Removed(const rHitInfo&) override {}
  void Cleared() override {}

private:
  // The point a pick stands for in the owner's coordinates; false for a
  // pick that is no corner.
  bool PointOf(const rHitInfo& hit, rVector& point) const;
  void AddPoint(const rVector& point);
  void RemoveLastPoint();
  void Finish();
  void Cancel();
  // The set drawn into when it still belongs to the live owner, else null
  // (what the run had added died with it).
  rLineSet* LiveSet();
  // Takes what the run put into the set out again (and a set it made).
  void TakeBack();
  // Writes the points into the set and evaluates the feature again.
  void Show();
  // Answers how far the feature's coordinates are from the world's, for
  // a point not taken from one of the owner's own meshes.
  rMatrix OwnerWorld() const;

  const bool curve_;
  rTSmartPtr<rGeoFeature> owner_;
  rLineSet* set_ = nullptr;
  bool createdSet_ = false;
  bool finished_ = false;
  std::vector<rVector> points_;
  // What the run added to an existing set.
  std::vector<rLinePoint*> added_;
  rLine* line_ = nullptr;
};

// "geoBezierCurveCreate": clicks as for "geoLineCreate" give the control
// points of a Bezier curve in a new line set "Curve" of the feature; the
// set keeps them as its curve's control points and draws the curve through
// them as a polyline of samples. Enter, a double click or a right click ends
// (a curve needs two control points or more).
class rCurveCreateCommand : public rLineCreateCommand {
public:
  rCurveCreateCommand();
  // The samples drawn for the control points: the Bezier curve of degree
  // n - 1 at evenly spaced parameters, both ends included.
  static std::vector<rVector> Sample(const std::vector<rVector>& controls);
};

// Value holders the parameter bar edits while another command waits for
// them; Enter or "Done" (notification 32) ends them.
class rDoubleValueCommand : public rCommand, public rDoubleValue {
public:
  rDoubleValueCommand();
  double GetDoubleValue() const override { return value_; }
  void SetDoubleValue(double value) override;
  rString GetValueDescription() const override { return GetDescription(); }

private:
  // Input is the parameter bar's; clicks in the view change nothing.
  void Ignore(rCommandEvent*, rWindowData*) {}
  void Start();
  double value_ = 0.0;
};

class rBoolValueCommand : public rCommand, public rBoolValue {
public:
  rBoolValueCommand();
  bool GetBoolValue() const override { return value_; }
  void SetBoolValue(bool value) override;
  rString GetValueDescription() const override { return GetDescription(); }

private:
  // Input is the parameter bar's; clicks in the view change nothing.
  void Ignore(rCommandEvent*, rWindowData*) {}
  void Start();
  bool value_ = false;
};

class rVectorLengthCommand : public rCommand, public rVectorLengthValue {
public:
  rVectorLengthCommand();
  double GetVectorLength() const override { return length_; }
  void SetVectorLength(double length) override;
  bool RequiresCompleting() const override { return completing_; }
  void SetRequiresCompleting(bool on) { completing_ = on; }
  rString GetLengthDescription() const override { return GetDescription(); }

private:
  // Input is the parameter bar's; clicks in the view change nothing.
  void Ignore(rCommandEvent*, rWindowData*) {}
  void Start();
  double length_ = 0.0;
  bool completing_ = true;
};

// The length holder with a handle in the view: a left drag changes the
// length by the pointer's vertical travel (up lengthens), one pixel being
// the view's height at the look-at point divided by the viewport's height,
// and each step reports DragChanged. Typing works as for
// "utilVectorLength"; Enter, "Done" or a right press ends it.
class rVectorLengthHandle : public rCommand, public rVectorLengthValue {
public:
  rVectorLengthHandle();
  double GetVectorLength() const override { return length_; }
  void SetVectorLength(double length) override;
  bool RequiresCompleting() const override { return completing_; }
  void SetRequiresCompleting(bool on) { completing_ = on; }
  rString GetLengthDescription() const override { return GetDescription(); }
  // World length of one pixel of drag in view (0 for a view without a size).
  static double LengthPerPixel(const class r3dWindowData& view);

private:
  void Start();
  void Input(rCommandEvent* event, rWindowData* window);
  double length_ = 0.0;
  bool completing_ = true;
  bool dragging_ = false;
  int lastY_ = 0;
};
