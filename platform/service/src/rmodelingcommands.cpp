/*
 * Implements the modelling commands that change a tree of geometry features and the meshes, faces,
 * edges, points and lines in it. The usual path runs from a shared selection through
 * EditableSetOf, which maps a displayed copy to the set its feature owns, to an edit of that set
 * and then to Rebuild or LocalUpdate. Pick commands fill those selections. Drags and the slice
 * plane run a translate or rotate utility above themselves and exchange world matrices with it
 * through rApplicationData. A command that cannot work throws rCommandFailureException.
 */
#include "service/rmodelingcommands.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "foundation/rtexthook.h"
#include "scene/rdsgnode.h"
#include "scene/rgeocontainer.h"
#include "scene/rlineset.h"
#include "scene/rgeoset.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"
#include "service/r3dwindowdata.h"
#include "service/rapplicationdata.h"
#include "service/rcommandmanager.h"
#include "service/rdragcommands.h"
#include "service/rdragsupport.h"
#include "service/rfeatures.h"
#include "service/rgeoselection.h"
#include "service/rselection.h"
#include "service/rvisualselection.h"

namespace {

// Also false without a manager, so optional steps such as the name check are skipped when nobody
// provides them.
bool Registered(rCommandManager* manager, const char* name) { return manager && manager->ResolveCommand(name); }

// Null and repeated items are dropped and the first-seen order stays, which matters where the
// first item is special, as the target of a feature merge is.
template <class T>
void AddOnce(std::vector<T*>& list, T* item) {
  if (item && std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

// Moves feature to sit right after anchor among anchor's siblings (the tree
// knows only "first" and "last": the siblings after anchor go to the end
// behind it).
void PlaceAfter(rFeatureNode* feature, rFeatureNode* anchor) {
  // With siblings A, B, C and a feature F to go after A, B and C are collected, F is appended,
  // then B and C are appended again, which gives A, F, B, C. An anchor without a parent has no
  // siblings, so nothing happens.
  rFeatureNode* parent = anchor->GetParent();
  if (!parent) return;
  // Collected before anything moves, because AddLastChild changes the sibling chain this loop
  // walks.
  std::vector<rFeatureNode*> after;
  for (rFeatureNode* c = anchor->GetNextSibling(); c; c = c->GetNextSibling())
    if (c != feature) after.push_back(c);
  parent->AddLastChild(feature);
  for (rFeatureNode* c : after) parent->AddLastChild(c);
}

// Binds a new feature to the variables its parent reads.
void BindLike(rFeatureNode* feature, rFeatureNode* parent) {
  // The callers here do this before the feature joins the tree, so its first evaluation already
  // finds its variables. Without a parent the feature keeps the space it has.
  if (parent) feature->TraverseSetVariableSpace(parent->GetVariableSpace().GetVarSpace());
}

// The mesh's polygons split into groups joined by shared edges.
std::vector<std::vector<rPolygon*>> Connected(rPolyMesh& mesh, const std::vector<rPolygon*>& seeds) {
  // The flood below walks from corner to mate, so the links between neighbouring faces must be
  // current first.
  mesh.Update(true);
  // Shared by all floods, so a polygon lands in one group at most.
  std::unordered_set<rPolygon*> seen;
  std::vector<std::vector<rPolygon*>> groups;
  auto flood = [&](rPolygon* start) {
    // An explicit stack instead of recursion, so a large connected mesh cannot exhaust the call
    // stack.
    std::vector<rPolygon*> group, stack{start};
    seen.insert(start);
    while (!stack.empty()) {
      rPolygon* p = stack.back();
      stack.pop_back();
      group.push_back(p);
      for (const rVertex* v : p->Vertices()) {
        // No mate means the edge is a border, where the flood stops.
        rVertex* mate = v->GetMate();
        // The insert marks a polygon when it is pushed, not when it is popped, so one reached over
        // several edges is stacked once.
        if (mate && seen.insert(mate->GetPolygon()).second) stack.push_back(mate->GetPolygon());
      }
    }
    // Keep the mesh's order so that a group reads like the mesh it left.
    std::vector<rPolygon*> ordered;
    std::unordered_set<rPolygon*> in(group.begin(), group.end());
    for (rPolygon* q : mesh.Polygons())
      if (in.count(q)) ordered.push_back(q);
    groups.push_back(std::move(ordered));
  };
  // Seeds in the same connected part give one group. If faces 0 to 2 hang together and 3 to 5 do
  // too, seeds 0, 1 and 4 give two groups of three. A part without a seed is left out.
  for (rPolygon* s : seeds)
    if (!seen.count(s)) flood(s);
  return groups;
}

// Removes the polygons, and then the points nothing uses any more.
void RemoveFaces(rPolyMesh& mesh, const std::vector<rPolygon*>& faces) {
  // The polygons go first, because which points are unused can only be told from the polygons that
  // remain. Points that were unused before the call go too.
  for (rPolygon* p : faces) mesh.RemovePolygon(p);
  std::unordered_set<const rPolyPoint*> used;
  for (const rPolygon* p : mesh.Polygons())
    for (const rVertex* v : p->Vertices()) used.insert(v->GetPoint());
  // Gathered in a list of their own, since removing a point changes the list being walked.
  std::vector<rPolyPoint*> unused;
  for (rPolyPoint* p : mesh.Points())
    if (!used.count(p)) unused.push_back(p);
  for (rPolyPoint* p : unused) mesh.RemovePoint(p);
  // Faces are gone, so edges and mates are built anew; the polygon pointers passed in must not be
  // used after this.
  mesh.Update(true);
}

// A new mesh of the owner made of faces (taken out of mesh).
rPolyMesh* SplitOff(rPolyMesh& mesh, const std::vector<rPolygon*>& faces, const rString& name) {
  // The caller receives the new mesh and has to hand it to a container. Name, material and
  // backface setting come along so that the part looks like the mesh it left.
  auto* part = new rPolyMesh();
  part->SetName(name);
  part->SetMaterial(mesh.GetMaterial());
  part->SetUseBackface(mesh.GetUseBackface());
  // Copied before RemoveFaces takes the faces out of the mesh; the other order would read removed
  // polygons. Both meshes share one coordinate system, hence the identity matrix.
  rMeshOps::AppendPolygons(*part, mesh, rMatrix(), false, &faces);
  RemoveFaces(mesh, faces);
  return part;
}

// The base name is tried first and numbering starts at 2: with "Body" and "Body_2" taken the
// result is "Body_3". A name is free only until the next set is added, so each new set needs its
// own call.
rString UniqueSetName(const rGeoContainer& geo, const rString& base) {
  rString name = base;
  for (int n = 2; geo.FindSet(name) >= 0; ++n) name = base + Format("_%d", n);
  return name;
}

}  // namespace

// ------------------------------------------------------------ shared helpers

rFeatureSelection* rGeoModelingCommand::GetFeatureSelection() const {
  // The casts in these getters give null when no selection of the type is there, so callers test
  // the result before they use it.
  return dynamic_cast<rFeatureSelection*>(GetSelectionClass(rFeatureSelection::ClassID));
}
rGeoSetSelection* rGeoModelingCommand::GetGeoSetSelection() const {
  return dynamic_cast<rGeoSetSelection*>(GetSelectionClass(rGeoSetSelection::ClassID));
}
rPolygonSelection* rGeoModelingCommand::GetPolygonSelection() const {
  return dynamic_cast<rPolygonSelection*>(GetSelectionClass(rPolygonSelection::ClassID));
}
rPointSelection* rGeoModelingCommand::GetPointSelection() const {
  return dynamic_cast<rPointSelection*>(GetSelectionClass(rPointSelection::ClassID));
}

// Returns the set a command may change for a picked one, and its feature in owner. Both are null
// when the pick belongs to no geometry feature, so callers can skip such an item without further
// tests.
rGeoSet* rGeoModelingCommand::EditableSetOf(const rCommand& command, rGeoSet* picked, rGeoFeature** owner) {
  if (owner) *owner = nullptr;
  if (!picked) return nullptr;
  // A copy placed by evaluation: its feature and the source it links to.
  if (auto* feature = static_cast<rFeatureNode*>(picked->GetFeatureObject())) {
    auto* geo = dynamic_cast<rGeoFeature*>(feature);
    // The copy is only a display of its source. A change made to the copy alone would be lost at
    // the next evaluation, which is why the source is returned.
    rGeoSet* source = picked->GetLinkedSet();
    // The source must still be among the feature's own sets; a link by itself does not prove that.
    if (geo && source && geo->GetGeometry().FindSet(source) >= 0) {
      if (owner) *owner = geo;
      return source;
    }
    // An evaluated set of another kind of feature has no mesh of its own to edit, and the search
    // among selected features below is not meant for it.
    return nullptr;
  }
  // One of a selected feature's own sets (a view that edits the feature
  // shows those directly).
  if (auto* features = dynamic_cast<rFeatureSelection*>(command.GetSelectionClass(rFeatureSelection::ClassID))) {
    for (int i = 0; i < features->Count(); ++i) {
      auto* geo = dynamic_cast<rGeoFeature*>(features->GetFeature(i));
      if (geo && geo->GetGeometry().FindSet(picked) >= 0) {
        if (owner) *owner = geo;
        return picked;
      }
    }
  }
  return nullptr;
}

// Fills two parallel lists: owners[i] is the feature that holds sets[i]. Callers index both with
// one counter, so an entry must be added to both or to neither.
void rGeoModelingCommand::SelectedSets(std::vector<rGeoSet*>& sets, std::vector<rGeoFeature*>& owners) const {
  sets.clear();
  owners.clear();
  rGeoSetSelection* selection = GetGeoSetSelection();
  if (!selection) return;
  for (int i = 0; i < selection->Count(); ++i) {
    rGeoFeature* owner = nullptr;
    rGeoSet* set = EditableSet(selection->GetGeoSet(i), &owner);
    // Several displayed copies can lead to one source. It is listed once, as a second entry would
    // make a command delete, move or reverse it twice.
    if (!set || std::find(sets.begin(), sets.end(), set) != sets.end()) continue;
    sets.push_back(set);
    owners.push_back(owner);
  }
}

// Gathers the picked faces by the mesh they belong to, so a caller can change a mesh in one step.
// A group is made only for a face that was found, so none is empty.
std::vector<rGeoModelingCommand::FaceGroup> rGeoModelingCommand::SelectedFaces() const {
  std::vector<FaceGroup> groups;
  rPolygonSelection* selection = GetPolygonSelection();
  if (!selection) return groups;
  for (int i = 0; i < selection->Count(); ++i) {
    rGeoFeature* owner = nullptr;
    auto* mesh = dynamic_cast<rPolyMesh*>(EditableSet(selection->GetItemSet(i), &owner));
    // A copy keeps the polygon order of its source, so the index names the
    // same face in both.
    rPolygon* face = mesh ? mesh->GetPolygon(selection->GetItemIndex(i)) : nullptr;
    if (!face) continue;
    auto it = std::find_if(groups.begin(), groups.end(), [&](const FaceGroup& g) { return g.mesh == mesh; });
    if (it == groups.end()) it = groups.insert(groups.end(), FaceGroup{mesh, owner, {}});
    // The same face picked on two copies of a mesh counts once.
    AddOnce(it->faces, face);
  }
  return groups;
}

// The owners may repeat, as they do when several sets of one feature were edited; each feature is
// evaluated once, in the order first seen. An empty list marks no change and only renders.
void rGeoModelingCommand::Rebuild(const std::vector<rGeoFeature*>& owners) {
  std::vector<rGeoFeature*> once;
  for (rGeoFeature* f : owners) AddOnce(once, f);
  // Rebuilt after a change: some modelling commands go on changing until
  // the user ends them (texture sizes typed while it waits), which an
  // Escape does without marking anything.
  if (!once.empty()) WorldChanged();
  for (rGeoFeature* f : once) f->LocalUpdate(nullptr);
  Render();
}

// Never returns normally. The callers write "return Refuse(...)" so that the end of the path is
// visible. The text starts with the command's name, as in "geoFeatureCut: ...".
void rGeoModelingCommand::Refuse(const rString& text) { throw rCommandFailureException(GetName() + ": " + text); }

// ---------------------------------------------------------------- features

rFeatureCreateCommand::rFeatureCreateCommand() {
  SetName("geoCreateFeature");
  AddState(&rFeatureCreateCommand::Start);
}

// Gives a new feature its first name. A class outside the table loses a leading "r" and a trailing
// "Feature": "rSweepFeature" becomes "SweepFeature", then "Sweep". A null or empty class name
// gives "Feature".
rString rFeatureCreateCommand::DefaultName(const char* className) {
  static const std::map<std::string, const char*> kNames = {
      {"rPrimitiveBoxFeature", "Block"},        {"rPrimitiveCylinderFeature", "Cylinder"},
      {"rPrimitiveConeFeature", "Cone"},        {"rPrimitiveSphereFeature", "Sphere"},
      {"rGeoFeature", "Geometry"},              {"rFrameFeature", "Frame"},
      {"rPlaneFeature", "Plane"},               {"rTransformFeature", "Transform"},
      {"rMirrorFeature", "Mirror"},             {"rSwitchFeature", "Switch"},
      {"rLinearCloneFeature", "LinearClone"},   {"rAngularCloneFeature", "AngularClone"},
      {"rExtrudeFeature", "Extrude"},           {"rRevolveFeature", "Revolve"},
      {"rBooleanFeature", "Boolean"}};
  std::string cls = className ? className : "";
  auto it = kNames.find(cls);
  if (it != kNames.end()) return it->second;
  if (cls.size() > 1 && cls[0] == 'r') cls.erase(0, 1);
  // The length must exceed seven, so a class called just "Feature" keeps its name instead of
  // ending up empty.
  if (cls.size() > 7 && cls.compare(cls.size() - 7, 7, "Feature") == 0) cls.erase(cls.size() - 7);
  return cls.empty() ? rString("Feature") : rString(cls.c_str());
}

void rFeatureCreateCommand::Start() {
  // Cleared first, so after a refusal or a cancel no feature of an earlier run is taken for the
  // new one.
  created_ = nullptr;
  Param* p = GetParam();
  const char* cls = p ? p->Get1() : nullptr;
  auto refuse = [this](const rString& text) { throw rCommandFailureException(GetName() + ": " + text); };
  if (!cls || !*cls) return refuse(rLocalText("No feature class given"));
  // Held by a smart pointer until it joins the tree, so that each refusal and the cancel below
  // free it. A root feature is refused because a tree position below another feature is no place
  // for one.
  std::unique_ptr<rFeatureNode> feature(rFeatureLoader::Create(cls));
  if (!feature || dynamic_cast<rRootFeature*>(feature.get()))
    return refuse(rLocalText("Unknown feature class") + ": " + cls);
  // Without a node the user may have a component made first, or cancel.
  if (Registered(GetCommandManager(), "CheckOnFeatureCreate")) {
    // The command gets a reference to this flag and may set it to false; the run then ends
    // quietly, without an error.
    bool go = true;
    Execute("CheckOnFeatureCreate", new rTEventParam1<bool&>(go));
    if (!go) return;
  }
  // Read only now, because the check above may have made a component and changed the selection.
  auto* features = dynamic_cast<rFeatureSelection*>(GetSelectionClass(rFeatureSelection::ClassID));
  rFeatureNode* parent = nullptr;
  // The first selected feature becomes the parent; with nothing selected the new one goes directly
  // under the root.
  if (features) parent = features->Count() > 0 ? features->GetFeature(0) : features->GetRoot();
  if (!parent || !parent->GetRootFeature()) return refuse(rLocalText("Select a node or a feature first"));
  // Ownership passes to the tree with AddLastChild below; from here on there is no refusal that
  // could leak the feature.
  rFeatureNode* f = feature.release();
  f->SetName(DefaultName(cls));
  BindLike(f, parent);
  parent->AddLastChild(f);
  if (Registered(GetCommandManager(), "simCheckFeatureName"))
    Execute("simCheckFeatureName", new rTEventParam1<rFeatureNode*>(f));
  // Evaluated after the name check, so the feature is complete when it is selected and shown.
  f->LocalUpdate(nullptr);
  features->ClearAndAddFeature(f);
  created_ = f;
  Render();
}

rFeatureFreezeCommand::rFeatureFreezeCommand() {
  SetName("geoFreezeFeature");
  AddState(&rFeatureFreezeCommand::Start);
}

// The single feature needs a parent because its frozen replacement is put among that parent's
// children; a root has no such place.
bool rFeatureFreezeCommand::CheckSelection(rFeatureSelection* features) {
  if (!features || features->Count() != 1) return false;
  rFeatureNode* f = features->GetFeature(0);
  return f && f->GetParent() && !dynamic_cast<rRootFeature*>(f);
}

// Replaces a feature and what is below it with one geometry feature that holds the evaluated
// meshes. The old feature is deleted, so the caller's pointer is dead on success. A null result
// means that nothing was changed.
rGeoFeature* rFeatureFreezeCommand::Freeze(rFeatureNode* feature) {
  rFeatureNode* parent = feature ? feature->GetParent() : nullptr;
  rRootFeature* root = feature ? feature->GetRootFeature() : nullptr;
  if (!parent || !root) return nullptr;
  // What the subtree makes by itself, in the parent's coordinates: an
  // operation above would otherwise take the subtree's meshes as its own.
  rGeoContainer made;
  // Evaluation writes into the root's geometry, so the root is lent this empty container for one
  // pass and then gets its own back.
  rGeoContainer* shown = root->GetGeometry();
  root->SetGeometry(&made);
  {
    // The block ends the evaluation object before the root's geometry is put back.
    rFeatureEvaluation ev;
    feature->EvaluateFeaturesBegin(&ev, true);
    feature->EvaluateFeaturesEnd(&ev, true);
  }
  // Restored before the tree is touched or evaluated again, because the temporary container is
  // local to this function.
  root->SetGeometry(shown);
  auto* frozen = new rGeoFeature();
  frozen->SetName(feature->GetName());
  // The replacement carries the name and id on, so it stands in the tree as the feature it
  // replaces.
  frozen->SetId(feature->GetId());
  while (made.Count() > 0) {
    // Position 0 each time: every removal moves the remaining sets forward until none is left.
    rGeoSet* set = made.GetSet(0);
    made.RemoveSet(set);
    // Link and feature object mark an evaluated copy. They must go, or EditableSetOf would take
    // the frozen feature's own mesh for a copy of the old one.
    set->SetLinkedSet(nullptr);
    set->SetFeatureObject(nullptr);
    if (dynamic_cast<rPolyMesh*>(set))
      frozen->AddMesh(static_cast<rPolyMesh*>(set));
    else
      delete set;  // a geometry feature keeps meshes only
  }
  BindLike(frozen, parent);
  // The old feature serves as the anchor, so it may be deleted only after this.
  PlaceAfter(frozen, feature);
  // The displayed geometry is dropped while the feature still exists to identify it.
  feature->DeleteFeatureVisualization(true);
  delete feature;
  frozen->LocalUpdate(nullptr);
  return frozen;
}

void rFeatureFreezeCommand::Start() {
  rFeatureSelection* features = GetFeatureSelection();
  if (!CheckSelection(features)) return Refuse(rLocalText("Select one feature below the root"));
  rGeoFeature* frozen = Freeze(features->GetFeature(0));
  if (!frozen) return Refuse(rLocalText("The feature belongs to no evaluated tree"));
  // The selection now names the replacement, since the feature it held has been deleted.
  features->ClearAndAddFeature(frozen);
  Render();
}

rFeatureClipCommand::rFeatureClipCommand() : rGeoModelingCommand(Interactive) {
  SetName("geoClipDivideFeature");
  AddState(&rFeatureClipCommand::Start);
}

bool rFeatureClipCommand::CheckSelection(rFeatureSelection* features) {
  // A plane can only cut a feature that owns meshes, so other feature classes are turned down
  // here.
  return features && features->Count() == 1 && dynamic_cast<rGeoFeature*>(features->GetFeature(0));
}

// Sets the plane in the feature's own coordinates and returns false if it was refused. While the
// command runs, the utilities' handles are moved along.
bool rFeatureClipCommand::SetSlicePlane(const rVector& point, const rVector& normal) {
  // A plane without a direction, or not in space, cuts nothing: the old
  // one stays.
  if (!UsablePlane(point, normal)) return false;
  point_ = point;
  normal_ = normal;
  if (IsActive())
    if (auto* app = dynamic_cast<rApplicationData*>(GetSelectionClass(rApplicationData::ClassID))) {
      // The utilities work in world coordinates, so the plane's frame is brought there first.
      app->SetObjectMatrix(world_ * PlaneFrame());
      // Resetting a utility can make it notify this command. The flag makes Notify ignore that, or
      // the plane would be set again from its own change.
      syncing_ = true;
      if (translate_) translate_->ObjectMatrixReset();
      if (rotate_) rotate_->ObjectMatrixReset();
      syncing_ = false;
    }
  return true;
}

// Packs the plane into a matrix: the position is the point, and the normal lies along the axis
// that Notify reads back with GetA.
rMatrix rFeatureClipCommand::PlaneFrame() const {
  rMatrix frame;
  frame.SetIJK(normal_.x, normal_.y, normal_.z);
  frame.SetPosition(point_);
  return frame;
}

// Undoes what Drag connected. A run that was refused early may not have its utilities yet, hence
// the null test.
void rFeatureClipCommand::Close() {
  for (rDragUtilityCommand* utility : {translate_, rotate_}) {
    // Ends the notifications first, so no late drag message reaches a command that is closing.
    rStopFollowingDragUtility(this, utility);
    if (utility)
      while (DisconnectFrom(utility->GetPostExecuteEvent())) {
      }
  }
}

// Starts with a plane through the middle of the feature's bounding box, facing its Z axis. For a
// box from 0 to 10 in each direction that is the point (5, 5, 5) with normal (0, 0, 1).
void rFeatureClipCommand::Start() {
  rFeatureSelection* features = GetFeatureSelection();
  if (!CheckSelection(features)) return Refuse(rLocalText("Select one geometry feature"));
  auto* feature = static_cast<rGeoFeature*>(features->GetFeature(0));
  rBBox box;
  for (int i = 0; i < feature->GetGeometry().Count(); ++i) {
    const rGeoSet* set = feature->GetGeometry().GetSet(i);
    // Sets without points have no valid box and must not widen the sum; if none has one, there is
    // nothing to cut.
    if (set->GetBBox().IsValid()) box.Add(set->GetBBox());
  }
  if (!box.IsValid()) return Refuse(rLocalText("The feature has no geometry"));
  // Resolved once and kept for later runs of this command.
  if (!translate_) translate_ = rResolveDragUtility<rTranslateCommand>(*this, "simTranslate");
  if (!rotate_) rotate_ = rResolveDragUtility<rRotateCommand>(*this, "simRotate");
  if (!translate_ || !rotate_) return;
  // Remembered so that Confirm can tell whether the selection still holds the feature the plane
  // was placed for.
  feature_ = feature;
  point_ = box.GetCenter();
  normal_ = rVector(0.0, 0.0, 1.0);
  // The element the feature was picked on gives the place in the scene; without one the
  // selection's node does.
  rDsgElement* element = features->GetItemElement(0);
  if (!element) element = features->GetNode();
  // Read from right to left: feature coordinates go through the feature's path to the element and
  // from there to the world.
  world_ = (element ? element->GetWorldMatrix() : rMatrix()) * feature->GetFullPathTransformation();
  SendNotification(Initialised);
  Drag();
}

// Begins one round of placing the plane. Start calls it, and Confirm does again when the slice
// failed, so it must leave no connection doubled.
void rFeatureClipCommand::Drag() {
  auto* app = dynamic_cast<rApplicationData*>(GetSelectionClass(rApplicationData::ClassID));
  if (!app) return;
  // Both matrices are set before the utilities run, because they take their starting frame from
  // the application data.
  app->SetParentMatrix(world_);
  app->SetObjectMatrix(world_ * PlaneFrame());
  // A confirmation belongs to one round; without the reset, Escape in a second round would still
  // slice.
  sliceAsked_ = false;
  for (rDragUtilityCommand* utility : {translate_, rotate_}) {
    rFollowDragUtility(this, utility, &rFeatureClipCommand::Notify);
    // Drops connections of an earlier round, so that UtilityEnded runs once for each utility that
    // ends.
    while (DisconnectFrom(utility->GetPostExecuteEvent())) {
    }
    Connect(utility->GetPostExecuteEvent(), this, &rFeatureClipCommand::UtilityEnded, this);
  }
  // Both utilities wait above this command; it goes on when they ended.
  SetNextState(&rFeatureClipCommand::Resumed);
  // Rotation is executed second and so lies on top of translation; the handles of both are active
  // together.
  Execute(translate_);
  Execute(rotate_);
}

// Handles messages from either utility: a confirmation is noted, and a drag or typed value moves
// the plane.
void rFeatureClipCommand::Notify(rCommand* command, rCommand::NotificationType type) {
  // Tested ahead of the filter below, so a confirmation is not lost when it comes with no drag
  // flag.
  if (type & CompletionAsked) sliceAsked_ = true;
  if (syncing_ || !(type & (DragChanged | TypedChanged))) return;
  auto* app = dynamic_cast<rApplicationData*>(GetSelectionClass(rApplicationData::ClassID));
  if (!app) return;
  // The utility's frame expressed in feature coordinates, the inverse of the product that Drag
  // stored.
  const rMatrix frame = rMatrix::AtoB(world_, app->GetObjectMatrix());
  // A frame that gives no usable plane is ignored and the last good one remains in force.
  if (UsablePlane(frame.GetP(), frame.GetA())) {
    point_ = frame.GetP();
    normal_ = frame.GetA();
  }
  // The other utility's handles follow the frame.
  syncing_ = true;
  // Only the other utility is reset. The one being dragged set the frame itself, and a reset in
  // the middle of its drag would disturb it.
  if (command == translate_ && rotate_) rotate_->ObjectMatrixReset();
  if (command == rotate_ && translate_) translate_->ObjectMatrixReset();
  syncing_ = false;
}

void rFeatureClipCommand::UtilityEnded(rCommand* command) {
  // Enter or Escape ends the utility on top; the one below it ends with it.
  rDragUtilityCommand* other = command == translate_ ? rotate_ : translate_;
  // The test for activity also ends the exchange: stopping the other brings this method back, and
  // by then its partner has ended.
  if (other && other->IsActive()) other->StopCommand();
}

// Reached after both utilities have ended, whether by Enter or by Escape; sliceAsked_ tells the
// two apart.
void rFeatureClipCommand::Resumed() {
  // Escape: nothing changes.
  if (!sliceAsked_) return;
  Confirm();
}

void rFeatureClipCommand::Confirm() {
  rFeatureSelection* features = GetFeatureSelection();
  // Null if the feature was deleted while the plane was being placed.
  auto* feature = dynamic_cast<rGeoFeature*>(feature_.Get());
  // The plane is in that feature's coordinates: it must still be the one.
  if (!feature || !CheckSelection(features) || features->GetFeature(0) != feature)
    return Refuse(rLocalText("Select one geometry feature"));
  rString why;
  // On success the feature itself keeps one part and the returned new feature holds the other; on
  // failure the reason is in why.
  rGeoFeature* front = Slice(feature, point_, normal_, &why);
  if (!front) {
    // The user may place the plane again.
    WarningMessage(GetName() + ": " + why);
    // The plane is kept, so the utilities reappear where the user left them.
    Drag();
    return;
  }
  if (Registered(GetCommandManager(), "simCheckFeatureName"))
    Execute("simCheckFeatureName", new rTEventParam1<rFeatureNode*>(front));
  // Both parts are selected, so the next command can work on either.
  features->ClearAndAddFeature(feature);
  features->AddFeature(front);
  SetNextState(nullptr);
  Render();
}

rFeatureMergeCommand::rFeatureMergeCommand() {
  SetName("geoFeatureMerge");
  AddState(&rFeatureMergeCommand::Start);
}

// Moves the sets of the selected geometry features into the one selected first and deletes the
// others. The target keeps its place, name and transformation.
void rFeatureMergeCommand::Start() {
  rFeatureSelection* features = GetFeatureSelection();
  std::vector<rGeoFeature*> geos;
  for (int i = 0; features && i < features->Count(); ++i)
    if (auto* g = dynamic_cast<rGeoFeature*>(features->GetFeature(i))) AddOnce(geos, g);
  if (geos.size() < 2) return Refuse(rLocalText("Select two or more geometry features"));
  rGeoFeature* target = geos.front();
  // The inverse turns coordinates above the features into the target's own.
  rMatrix toTarget = target->GetFullPathTransformation();
  toTarget.Invert();
  for (std::size_t i = 1; i < geos.size(); ++i) {
    rGeoFeature* other = geos[i];
    // A feature inside another one dies with it; its sets were taken first.
    if (other->IsAncestorOf(target)) continue;
    // Takes a point out of the other feature's coordinates and into the target's. With paths
    // shifted by 10 and 4 along X, a point at x = 1 arrives at 1 + 10 - 4 = 7 and stays where it
    // was seen.
    const rMatrix m = toTarget * other->GetFullPathTransformation();
    for (int k = 0; k < other->GetGeometry().Count(); ++k) {
      // Cloned because the other feature owns its sets and takes them along when it is deleted.
      rGeoSet* copy = other->GetGeometry().GetSet(k)->Clone();
      copy->Transform(m);
      target->GetGeometry().AddSet(copy, true);
    }
    // Children of the merged feature stay in the tree, under the target.
    while (rFeatureNode* c = other->GetFirstChild()) target->AddLastChild(c);
    // The children have left by now, so a selected feature below this one is still alive when its
    // own turn comes.
    other->DeleteFeatureVisualization(true);
    delete other;
  }
  // Replaces a selection whose other entries have just been deleted.
  features->ClearAndAddFeature(target);
  target->LocalUpdate(nullptr);
  Render();
}

rFeaturePropertiesCommand::rFeaturePropertiesCommand() {
  // Showing properties alone must not mark the scene as changed.
  SetDoesNotChangeWorld(true);
  AddState(&rFeaturePropertiesCommand::Start);
}

// --------------------------------------------------------- feature clipboard

rFeatureClipboard::rFeatureClipboard() = default;
rFeatureClipboard::~rFeatureClipboard() = default;

// One clipboard for the whole program, made at first use, so features copied in one place can be
// pasted in another.
rFeatureClipboard& rFeatureClipboard::Get() {
  static rFeatureClipboard clipboard;
  return clipboard;
}

void rFeatureClipboard::Clear() { features_.clear(); }

// Replaces the contents with clones. Later edits to the originals, or their deletion by a cut, do
// not reach the clipboard.
void rFeatureClipboard::Put(const std::vector<rFeatureNode*>& features) {
  features_.clear();
  for (rFeatureNode* f : features)
    if (f) features_.emplace_back(f->Clone());
}

// An index outside the range gives null. The clipboard keeps ownership, so a caller that wants to
// put the feature into a tree has to clone it.
const rFeatureNode* rFeatureClipboard::At(int i) const {
  return i >= 0 && i < Count() ? features_[std::size_t(i)].get() : nullptr;
}

rFeatureCopyCommand::rFeatureCopyCommand() {
  SetName("geoFeatureCopy");
  SetDoesNotChangeWorld(true);
  AddState(&rFeatureCopyCommand::Start);
}

// Reduces a selection to features with no selected ancestor. With A, its child A1 and B selected,
// the result is A and B. Otherwise a copy would hold A1 twice, and a cut would delete A1 after A
// had already taken it along.
std::vector<rFeatureNode*> rFeatureCopyCommand::TopSelected(rFeatureSelection* features) {
  std::vector<rFeatureNode*> picked, top;
  for (int i = 0; features && i < features->Count(); ++i) {
    rFeatureNode* f = features->GetFeature(i);
    // Roots and features outside a tree cannot be copied, cut or deleted by these commands.
    if (f && f->GetParent() && !dynamic_cast<rRootFeature*>(f)) AddOnce(picked, f);
  }
  for (rFeatureNode* f : picked) {
    bool inside = false;
    for (rFeatureNode* other : picked) inside = inside || (other != f && other->IsAncestorOf(f));
    if (!inside) top.push_back(f);
  }
  return top;
}

void rFeatureCopyCommand::Start() {
  std::vector<rFeatureNode*> top = TopSelected(GetFeatureSelection());
  if (top.empty()) return Refuse(rLocalText("Select features below the root"));
  // Copying leaves the tree alone, which is why the constructor marks the command as not changing
  // the world.
  rFeatureClipboard::Get().Put(top);
}

rFeatureCutCommand::rFeatureCutCommand() {
  SetName("geoFeatureCut");
  AddState(&rFeatureCutCommand::Start);
}

void rFeatureCutCommand::Start() {
  rFeatureSelection* features = GetFeatureSelection();
  std::vector<rFeatureNode*> top = rFeatureCopyCommand::TopSelected(features);
  if (top.empty()) return Refuse(rLocalText("Select features below the root"));
  // The clones must be made before the loop below deletes their originals.
  rFeatureClipboard::Get().Put(top);
  for (rFeatureNode* f : top) {
    // Called first, as the displayed geometry is found through the feature.
    f->DeleteFeatureVisualization(true);
    delete f;  // the selection and the views are told
  }
  Render();
}

rFeaturePasteCommand::rFeaturePasteCommand() {
  SetName("geoFeaturePaste");
  AddState(&rFeaturePasteCommand::Start);
}

// Puts a clone of each clipboard feature under the first selected feature, or under the root if
// none is selected.
void rFeaturePasteCommand::Start() {
  const rFeatureClipboard& clip = rFeatureClipboard::Get();
  if (clip.Count() == 0) return Refuse(rLocalText("The clipboard holds no features"));
  rFeatureSelection* features = GetFeatureSelection();
  rFeatureNode* parent = nullptr;
  if (features) parent = features->Count() > 0 ? features->GetFeature(0) : features->GetRoot();
  if (!parent || !parent->GetRootFeature()) return Refuse(rLocalText("Select a node or a feature first"));
  std::vector<rFeatureNode*> pasted;
  for (int i = 0; i < clip.Count(); ++i) {
    // A new clone each time, so the clipboard can be pasted again and again.
    rFeatureNode* f = clip.At(i)->Clone();
    BindLike(f, parent);
    parent->AddLastChild(f);
    // Runs for each feature after it joins the tree and before the next one does, so every check
    // sees the names already pasted.
    if (Registered(GetCommandManager(), "simCheckFeatureName"))
      Execute("simCheckFeatureName", new rTEventParam1<rFeatureNode*>(f));
    f->LocalUpdate(nullptr);
    pasted.push_back(f);
  }
  // Changed last, with the pasted features gathered beforehand; the parent above was read from
  // this same selection. It cannot be null here, since a parent was found through it.
  features->Clear();
  for (rFeatureNode* f : pasted) features->AddFeature(f);
  Render();
}

rFeatureDeleteCommand::rFeatureDeleteCommand() {
  SetName("geoFeatureDelete");
  AddState(&rFeatureDeleteCommand::Start);
}

void rFeatureDeleteCommand::Start() {
  // The same reduction a cut uses: a selected child goes with its selected parent and must not be
  // deleted again.
  std::vector<rFeatureNode*> top = rFeatureCopyCommand::TopSelected(GetFeatureSelection());
  if (top.empty()) return Refuse(rLocalText("Select features below the root"));
  for (rFeatureNode* f : top) {
    f->DeleteFeatureVisualization(true);
    delete f;
  }
  Render();
}

rGeoSetDeleteCommand::rGeoSetDeleteCommand() {
  SetName("geoGeoSetDelete");
  AddState(&rGeoSetDeleteCommand::Start);
}

void rGeoSetDeleteCommand::Start() {
  std::vector<rGeoSet*> sets;
  std::vector<rGeoFeature*> owners;
  SelectedSets(sets, owners);
  if (sets.empty()) return Refuse(rLocalText("Select geometry sets of a geometry feature"));
  // The container gives the set up first; only a set it really released is deleted, so it is never
  // freed twice.
  for (std::size_t i = 0; i < sets.size(); ++i)
    if (owners[i]->GetGeometry().RemoveSet(sets[i])) delete sets[i];
  Rebuild(owners);
}

rPolygonDeleteCommand::rPolygonDeleteCommand() {
  SetName("geoPolygonDelete");
  AddState(&rPolygonDeleteCommand::Start);
}

void rPolygonDeleteCommand::Start() {
  std::vector<FaceGroup> groups = SelectedFaces();
  if (groups.empty()) return Refuse(rLocalText("Select faces of a geometry feature"));
  // The selection holds face indices, which would name other faces once some are removed.
  // SelectedFaces has already turned them into pointers.
  if (rPolygonSelection* sel = GetPolygonSelection()) sel->Clear();
  std::vector<rGeoFeature*> owners;
  for (FaceGroup& g : groups) {
    RemoveFaces(*g.mesh, g.faces);
    owners.push_back(g.owner);
  }
  Rebuild(owners);
}

rEdgeDeleteCommand::rEdgeDeleteCommand() {
  SetName("geoEdgeDelete");
  AddState(&rEdgeDeleteCommand::Start);
}

namespace {

// The edge of mesh between the two points (either way), or null.
rEdge* EdgeBetween(const rPolyMesh& mesh, const rPolyPoint* a, const rPolyPoint* b) {
  // Searches the list as it stands after the last Update, so it must be asked again whenever the
  // mesh has changed.
  for (rEdge* e : mesh.Edges())
    if ((e->p0 == a && e->p1 == b) || (e->p0 == b && e->p1 == a)) return e;
  return nullptr;
}

// The points of face's ring in order.
std::vector<rPolyPoint*> RingOf(const rPolygon& face) {
  std::vector<rPolyPoint*> ring;
  for (const rVertex* v : face.Vertices()) ring.push_back(v->GetPoint());
  return ring;
}

// Where ring runs from a straight to b (cyclically), or -1.
int StepAt(const std::vector<rPolyPoint*>& ring, const rPolyPoint* a, const rPolyPoint* b) {
  // The step from the last point back to the first counts too: in the ring p, q, r the step from r
  // to p is at 2.
  const std::size_t n = ring.size();
  for (std::size_t i = 0; i < n; ++i)
    if (ring[i] == a && ring[(i + 1) % n] == b) return int(i);
  return -1;
}

// The ring of first and second joined across the edge a–b: first's ring
// from b round to a, then second's points other than a and b. Empty when
// the joined ring would pass a point twice.
std::vector<rPolyPoint*> JoinedRing(const rPolygon& first, const rPolygon& second, rPolyPoint* a, rPolyPoint* b) {
  // Example: first is 1 2 3 4, second is 3 2 5 6, the shared edge 2-3. With a = 2 and b = 3, i is
  // 1 and j is 0. The first loop gives 3 4 1 2, the second adds 5 6, and the ring is 3 4 1 2 5 6.
  std::vector<rPolyPoint*> one = RingOf(first);
  int i = StepAt(one, a, b);
  // The first face may run along the edge the other way; a and b then change roles, so that its
  // ring can again be read from b to a.
  if (i < 0) {
    std::swap(a, b);
    i = StepAt(one, a, b);
  }
  std::vector<rPolyPoint*> two = RingOf(second);
  // The second face runs b to a when both wind the same way.
  int j = StepAt(two, b, a);
  if (j < 0) {
    // A second face that winds against the first is turned round, and the joined ring takes the
    // winding of the first.
    std::reverse(two.begin(), two.end());
    j = StepAt(two, b, a);
  }
  // The edge is not a step in one of the rings, so they cannot be joined here.
  if (i < 0 || j < 0) return {};
  std::vector<rPolyPoint*> ring;
  const std::size_t n = one.size(), m = two.size();
  // Starts one place after i, which is b, and goes once round to a.
  for (std::size_t k = 0; k < n; ++k) ring.push_back(one[(std::size_t(i) + 1 + k) % n]);  // b ... a
  // Skips b and a, the first two places from j, because the first face has supplied them.
  for (std::size_t k = 2; k < m; ++k) ring.push_back(two[(std::size_t(j) + k) % m]);
  // Faces that share more than this edge would pass a point twice and form a ring that touches
  // itself.
  std::unordered_set<const rPolyPoint*> seen;
  for (const rPolyPoint* p : ring)
    if (!seen.insert(p).second) return {};
  return ring;
}

}  // namespace

// Deletes edges: one with a single face takes that face along, one between two faces joins them.
// Other edges stay and are counted for a warning.
void rEdgeDeleteCommand::Start() {
  auto* selection = dynamic_cast<rEdgeSelection*>(GetSelectionClass(rEdgeSelection::ClassID));
  // Edges are kept by their end points: every change rebuilds a mesh's
  // edge list, so an index would name another edge after the first one.
  struct Target {
    rPolyMesh* mesh;
    rGeoFeature* owner;
    rPolyPoint* a;
    rPolyPoint* b;
  };
  // Filled completely before any mesh changes, because the picked indices are valid only for the
  // present edge lists.
  std::vector<Target> targets;
  for (int i = 0; selection && i < selection->Count(); ++i) {
    auto* picked = dynamic_cast<rPolyMesh*>(selection->GetItemSet(i));
    rGeoFeature* owner = nullptr;
    auto* mesh = dynamic_cast<rPolyMesh*>(EditableSet(picked, &owner));
    const int index = selection->GetItemIndex(i);
    // A pick without an editable mesh also ends here, before the picked mesh is used.
    if (!mesh || index < 0 || index >= int(picked->Edges().size())) continue;
    // A copy keeps its source's polygon order and rings, so the picked
    // edge's first use names the same corner in the source.
    const rEdge* e = picked->Edges()[std::size_t(index)];
    if (e->uses.empty()) continue;
    // A use is the corner where a face starts along the edge; the edge ends at the next corner of
    // that face.
    const rVertex* use = e->uses.front();
    const auto& polys = picked->Polygons();
    const auto face = std::find(polys.begin(), polys.end(), use->GetPolygon());
    const auto& ring = use->GetPolygon()->Vertices();
    const auto corner = std::find(ring.begin(), ring.end(), use);
    rPolygon* sourceFace = mesh->GetPolygon(int(face - polys.begin()));
    // Face and corner must be found in the copy, and the source's face must have as many corners;
    // otherwise the positions would not name the same edge.
    if (face == polys.end() || corner == ring.end() || !sourceFace ||
        sourceFace->VertexCount() != int(ring.size()))
      continue;
    const rVertex* sourceUse = sourceFace->GetVertex(int(corner - ring.begin()));
    rPolyPoint* a = sourceUse->GetPoint();
    // The remainder wraps the last corner to the first: in a face of four corners, corner 3 is
    // followed by (3 + 1) % 4 = 0.
    rPolyPoint* b = sourceFace->GetVertex(int((corner - ring.begin() + 1) % std::ptrdiff_t(ring.size())))->GetPoint();
    targets.push_back({mesh, owner, a, b});
  }
  if (targets.empty()) return Refuse(rLocalText("Select edges of a geometry feature"));
  // Every change below renumbers edges, so the selected indices are given up first.
  selection->Clear();
  std::vector<rGeoFeature*> owners;
  int left = 0;
  for (const Target& t : targets) {
    // Looked up afresh for each target, as an earlier one may have rebuilt the list.
    rEdge* e = EdgeBetween(*t.mesh, t.a, t.b);
    if (!e) continue;  // gone with a face an earlier edge removed
    std::vector<rPolygon*> faces;
    // A face that uses the edge twice is counted once.
    for (rVertex* v : e->uses) AddOnce(faces, v->GetPolygon());
    if (faces.size() == 1) {
      RemoveFaces(*t.mesh, faces);
    } else {
      std::vector<rPolyPoint*> ring;
      // With more than two faces the ring stays empty, and the test below leaves the edge alone.
      if (faces.size() == 2) ring = JoinedRing(*faces[0], *faces[1], t.a, t.b);
      if (ring.size() < 3) {
        ++left;
        continue;
      }
      // Made while both faces still exist, since the material is read from the first. Its points
      // stay in the mesh when the old faces go.
      rPolygon* joined = t.mesh->NewPolygon();
      for (rPolyPoint* p : ring) joined->AddVertex(p);
      joined->SetMaterial(faces[0]->GetMaterial());
      for (rPolygon* f : faces) t.mesh->RemovePolygon(f);
      // The next target searches the edge list and its uses, so they must match the joined face.
      t.mesh->Update(true);
    }
    // Only meshes that were changed are listed; if no edge could go, Rebuild marks nothing.
    owners.push_back(t.owner);
  }
  Rebuild(owners);
  if (left > 0)
    WarningMessage(rLocalText("%1: %2 edge(s) left: they join three faces or more, or faces that share other edges",
                              GetName().c_str(), Format("%d", left).c_str()));
}

// ----------------------------------------------------------- geometry sets

rGeoSetClipboard::rGeoSetClipboard() = default;
rGeoSetClipboard::~rGeoSetClipboard() = default;

rGeoSetClipboard& rGeoSetClipboard::Get() {
  static rGeoSetClipboard clipboard;
  return clipboard;
}

void rGeoSetClipboard::Clear() { sets_.clear(); }

// Keeps clones, so the originals may be changed or deleted afterwards. Null entries are skipped.
void rGeoSetClipboard::Put(const std::vector<const rGeoSet*>& sets) {
  sets_.clear();
  for (const rGeoSet* s : sets) {
    if (!s) continue;
    rGeoSet* copy = s->Clone();
    // The link and the feature object point into the tree the set came from, which may be gone
    // when the copy is pasted.
    copy->SetLinkedSet(nullptr);
    copy->SetFeatureObject(nullptr);
    sets_.emplace_back(copy);
  }
}

const rGeoSet* rGeoSetClipboard::At(int i) const {
  return i >= 0 && i < Count() ? sets_[std::size_t(i)].get() : nullptr;
}

rGeoSetCopyCommand::rGeoSetCopyCommand() {
  SetName("geoGeoSetCopy");
  SetDoesNotChangeWorld(true);
  AddState(&rGeoSetCopyCommand::Start);
}

void rGeoSetCopyCommand::Start() {
  std::vector<rGeoSet*> sets;
  std::vector<rGeoFeature*> owners;
  SelectedSets(sets, owners);
  if (sets.empty()) return Refuse(rLocalText("Select geometry sets of a geometry feature"));
  // The braces build the list of const pointers that Put takes from the list of plain ones.
  rGeoSetClipboard::Get().Put({sets.begin(), sets.end()});
}

rGeoSetCutCommand::rGeoSetCutCommand() {
  SetName("geoGeoSetCut");
  AddState(&rGeoSetCutCommand::Start);
}

void rGeoSetCutCommand::Start() {
  std::vector<rGeoSet*> sets;
  std::vector<rGeoFeature*> owners;
  SelectedSets(sets, owners);
  if (sets.empty()) return Refuse(rLocalText("Select geometry sets of a geometry feature"));
  // Copied before the sets are deleted below.
  rGeoSetClipboard::Get().Put({sets.begin(), sets.end()});
  for (std::size_t i = 0; i < sets.size(); ++i)
    if (owners[i]->GetGeometry().RemoveSet(sets[i])) delete sets[i];
  Rebuild(owners);
}

rGeoSetPasteCommand::rGeoSetPasteCommand() {
  SetName("geoGeoSetPaste");
  AddState(&rGeoSetPasteCommand::Start);
}

// Also false with an empty clipboard. Start tests for that on its own first, so the user reads the
// right reason.
bool rGeoSetPasteCommand::CheckSelection(rFeatureSelection* features) {
  return rGeoSetClipboard::Get().Count() > 0 && features && features->Count() == 1 &&
         dynamic_cast<rGeoFeature*>(features->GetFeature(0));
}

void rGeoSetPasteCommand::Start() {
  rFeatureSelection* features = GetFeatureSelection();
  if (rGeoSetClipboard::Get().Count() == 0) return Refuse(rLocalText("The clipboard holds no geometry sets"));
  if (!CheckSelection(features)) return Refuse(rLocalText("Select one geometry feature"));
  auto* target = static_cast<rGeoFeature*>(features->GetFeature(0));
  const rGeoSetClipboard& clip = rGeoSetClipboard::Get();
  // The clones keep their coordinates, which now count from the target's origin. A set from a
  // feature placed elsewhere therefore appears moved, unlike after a feature merge.
  for (int i = 0; i < clip.Count(); ++i) target->GetGeometry().AddSet(clip.At(i)->Clone(), true);
  Rebuild({target});
}

rGeoSetReverseCommand::rGeoSetReverseCommand() {
  SetName("geoGeoSetReverse");
  AddState(&rGeoSetReverseCommand::Start);
}

// Turns all faces of the selected meshes; other sets in the selection are passed over, and only a
// selection with no mesh at all is refused.
void rGeoSetReverseCommand::Start() {
  std::vector<rGeoSet*> sets;
  std::vector<rGeoFeature*> owners;
  SelectedSets(sets, owners);
  bool any = false;
  for (rGeoSet* s : sets)
    if (auto* mesh = dynamic_cast<rPolyMesh*>(s)) {
      rMeshOps::ReversePolygons(*mesh);
      any = true;
    }
  if (!any) return Refuse(rLocalText("Select meshes of a geometry feature"));
  Rebuild(owners);
}

rGeoSetMergeCommand::rGeoSetMergeCommand() {
  SetName("geoGeoSetMerge");
  AddState(&rGeoSetMergeCommand::Start);
}

// Appends the selected meshes to the first and deletes them. Only meshes of the first set's
// feature take part, since sets of other features have coordinates of their own.
void rGeoSetMergeCommand::Start() {
  std::vector<rGeoSet*> sets;
  std::vector<rGeoFeature*> owners;
  SelectedSets(sets, owners);
  std::vector<rPolyMesh*> meshes;
  for (std::size_t i = 0; i < sets.size(); ++i)
    if (auto* m = dynamic_cast<rPolyMesh*>(sets[i]); m && owners[i] == owners.front()) meshes.push_back(m);
  if (meshes.size() < 2) return Refuse(rLocalText("Select two or more meshes of one geometry feature"));
  rPolyMesh* target = meshes.front();
  // Safe to read only after the test above, which also rules out an empty list.
  rGeoFeature* owner = owners.front();
  for (std::size_t i = 1; i < meshes.size(); ++i) {
    // All meshes share the feature's coordinates, so no transformation is needed.
    rMeshOps::AppendPolygons(*target, *meshes[i], rMatrix(), false);
    if (owner->GetGeometry().RemoveSet(meshes[i])) delete meshes[i];
  }
  Rebuild({owner});
}

rGeoSetMoveFeatureCommand::rGeoSetMoveFeatureCommand() {
  SetName("geoGeoSetMoveFeature");
  AddState(&rGeoSetMoveFeatureCommand::Start);
}

bool rGeoSetMoveFeatureCommand::CheckSelection(rGeoSetSelection* sets, rFeatureSelection* features) {
  return sets && features && sets->Count() > 0 && features->Count() > 0;
}

// Makes a new geometry feature under the first selected feature and moves the selected sets into
// it.
void rGeoSetMoveFeatureCommand::Start() {
  rFeatureSelection* features = GetFeatureSelection();
  if (!CheckSelection(GetGeoSetSelection(), features)) return Refuse(rLocalText("Select geometry sets and a feature"));
  std::vector<rGeoSet*> sets;
  std::vector<rGeoFeature*> owners;
  SelectedSets(sets, owners);
  if (sets.empty()) return Refuse(rLocalText("Select geometry sets of a geometry feature"));
  rFeatureNode* parent = features->GetFeature(0);
  if (!parent || !parent->GetRootFeature()) return Refuse(rLocalText("Select a feature of the tree"));
  auto* moved = new rGeoFeature();
  moved->SetName(rFeatureCreateCommand::DefaultName("rGeoFeature"));
  BindLike(moved, parent);
  parent->AddLastChild(moved);
  if (Registered(GetCommandManager(), "simCheckFeatureName"))
    Execute("simCheckFeatureName", new rTEventParam1<rFeatureNode*>(moved));
  // Computed after the new feature has its place, because its full path depends on its parents. A
  // set from a path shifted by 10 along X, going to one shifted by 3, moves by 7 in its own
  // numbers.
  rMatrix toNew = moved->GetFullPathTransformation();
  toNew.Invert();
  for (std::size_t i = 0; i < sets.size(); ++i) {
    // Out of the old feature's coordinates into the new one's: the set
    // stays where it was seen.
    owners[i]->GetGeometry().RemoveSet(sets[i]);
    sets[i]->Transform(toNew * owners[i]->GetFullPathTransformation());
    moved->GetGeometry().AddSet(sets[i], true);
  }
  // The old owners have lost sets and the new feature has gained them, so all of them need
  // evaluation.
  std::vector<rGeoFeature*> update = owners;
  update.push_back(moved);
  Rebuild(update);
}

// ----------------------------------------------------------------- faces

rMergeAdjacentPolygonsCommand::rMergeAdjacentPolygonsCommand() {
  SetName("geoMergeAdjacentPolygons");
  AddState(&rMergeAdjacentPolygonsCommand::Start);
}

// Splits each selected mesh into its connected parts, one mesh for each.
void rMergeAdjacentPolygonsCommand::Start() {
  std::vector<rGeoSet*> sets;
  std::vector<rGeoFeature*> owners;
  SelectedSets(sets, owners);
  bool any = false;
  for (std::size_t i = 0; i < sets.size(); ++i) {
    auto* mesh = dynamic_cast<rPolyMesh*>(sets[i]);
    if (!mesh) continue;
    any = true;
    // With all polygons as seeds, the groups together cover the whole mesh.
    auto groups = Connected(*mesh, mesh->Polygons());
    // Group 0 stays in the mesh itself, so a mesh in one piece is not changed. Three parts of
    // "Body" end up as "Body", "Body_2" and "Body_3".
    for (std::size_t g = 1; g < groups.size(); ++g) {
      rGeoContainer& geo = owners[i]->GetGeometry();
      geo.AddSet(SplitOff(*mesh, groups[g], UniqueSetName(geo, mesh->GetName())), true);
    }
  }
  if (!any) return Refuse(rLocalText("Select meshes of a geometry feature"));
  Rebuild(owners);
}

rMergeAdjacentPolygonsWithSeedCommand::rMergeAdjacentPolygonsWithSeedCommand() {
  SetName("geoMergeAdjacentPolygonsWithSeed");
  AddState(&rMergeAdjacentPolygonsWithSeedCommand::Start);
}

// Lets the picked faces grow to the connected parts they lie in and moves those parts out into one
// new mesh for each mesh touched.
void rMergeAdjacentPolygonsWithSeedCommand::Start() {
  std::vector<FaceGroup> groups = SelectedFaces();
  if (groups.empty()) return Refuse(rLocalText("Select faces of a geometry feature"));
  std::vector<rGeoFeature*> owners;
  for (FaceGroup& g : groups) {
    std::vector<rPolygon*> faces;
    for (auto& part : Connected(*g.mesh, g.faces)) faces.insert(faces.end(), part.begin(), part.end());
    rGeoContainer& geo = g.owner->GetGeometry();
    // If the parts make up the whole mesh there is nothing to separate, and splitting would only
    // leave an empty mesh behind.
    if (int(faces.size()) < g.mesh->PolygonCount())
      geo.AddSet(SplitOff(*g.mesh, faces, UniqueSetName(geo, g.mesh->GetName())), true);
    owners.push_back(g.owner);
  }
  // The faces may have left their mesh, so the picked indices no longer fit.
  if (rPolygonSelection* sel = GetPolygonSelection()) sel->Clear();
  Rebuild(owners);
}

rPolygonMoveGeosetCommand::rPolygonMoveGeosetCommand() {
  SetName("geoPolygonToGeoset");
  AddState(&rPolygonMoveGeosetCommand::Start);
}

// Moves just the picked faces into a new mesh, without growing them over their neighbours.
void rPolygonMoveGeosetCommand::Start() {
  std::vector<FaceGroup> groups = SelectedFaces();
  if (groups.empty()) return Refuse(rLocalText("Select faces of a geometry feature"));
  std::vector<rGeoFeature*> owners;
  for (FaceGroup& g : groups) {
    rGeoContainer& geo = g.owner->GetGeometry();
    // When all faces are picked, the mesh already is the set that was asked for.
    if (int(g.faces.size()) < g.mesh->PolygonCount())
      geo.AddSet(SplitOff(*g.mesh, g.faces, UniqueSetName(geo, g.mesh->GetName())), true);
    owners.push_back(g.owner);
  }
  if (rPolygonSelection* sel = GetPolygonSelection()) sel->Clear();
  Rebuild(owners);
}

rPolygonReverseCommand::rPolygonReverseCommand() {
  SetName("geoPolygonReverse");
  AddState(&rPolygonReverseCommand::Start);
}

// Turns the picked faces only. No face is added or removed, so the selection can stay as it is.
void rPolygonReverseCommand::Start() {
  std::vector<FaceGroup> groups = SelectedFaces();
  if (groups.empty()) return Refuse(rLocalText("Select faces of a geometry feature"));
  std::vector<rGeoFeature*> owners;
  for (FaceGroup& g : groups) {
    rMeshOps::ReversePolygons(*g.mesh, &g.faces);
    owners.push_back(g.owner);
  }
  Rebuild(owners);
}

rPolygonExtrudeCommand::rPolygonExtrudeCommand() {
  SetName("geoPolygonExtrude");
  AddState(&rPolygonExtrudeCommand::Start);
}

// Pushes the picked faces out along their normals and closes the gap with side faces. Neighbouring
// picked faces move as one region, with sides only round its border.
void rPolygonExtrudeCommand::Start() {
  double length = length_;
  if (rCommandManager* m = GetCommandManager())
    if (auto* typed = dynamic_cast<rDoubleValue*>(m->ResolveCommand("utilDoubleValue"))) {
      // A typed length goes before the command's own; zero or a non-finite value is passed over
      // and the own length is used.
      const double v = typed->GetDoubleValue();
      if (std::isfinite(v) && v != 0.0) length = v;
    }
  if (!std::isfinite(length) || length == 0.0) return Refuse(rLocalText("The extrusion length is zero"));
  std::vector<FaceGroup> groups = SelectedFaces();
  if (groups.empty()) return Refuse(rLocalText("Select faces of a geometry feature"));
  std::vector<rGeoFeature*> owners;
  for (FaceGroup& g : groups) {
    rPolyMesh& mesh = *g.mesh;
    // Normals and mates are read below and must fit the present faces.
    mesh.Update(true);
    std::unordered_set<rPolygon*> chosen(g.faces.begin(), g.faces.end());
    // Each corner of the region moves along the mean normal of its chosen
    // faces.
    std::unordered_map<rPolyPoint*, rVector> push;
    for (rPolygon* f : g.faces)
      for (const rVertex* v : f->Vertices()) {
        // The first chosen face at a point enters its normal, later ones add theirs; the sum is
        // scaled to length 1 further down.
        auto [it, fresh] = push.emplace(v->GetPoint(), f->GetNormal());
        if (!fresh) it->second += f->GetNormal();
      }
    std::unordered_map<rPolyPoint*, rPolyPoint*> moved;
    for (auto& [p, n] : push) {
      const double len = n.Length();
      // Example: normals (0, 0, 1) and (1, 0, 0) add up to length 1.414, so the direction is
      // (0.707, 0, 0.707) and a length of 10 moves the point by 7.07 on both axes. Opposite
      // normals cancel, and the new point then lies on the old one.
      const rVector dir = len > 0.0 ? n * (1.0 / len) : rVector(0.0);
      // A new point is made instead of moving the old one, which the sides and the faces outside
      // the region still need.
      rPolyPoint* q = mesh.AddPoint(p->position + dir * length);
      q->u = p->u;
      q->v = p->v;
      moved.emplace(p, q);
    }
    // What a polygon needs to be made again. The counted reference keeps the material alive while
    // no polygon holds it.
    struct Face {
      std::vector<rPolyPoint*> corners;
      rTSmartRefPtr<rMaterial> material;
      unsigned char flags;
    };
    // Both lists are filled before a polygon is removed, since the mates that tell where the
    // region ends vanish with the old faces.
    std::vector<Face> faces, sides;
    for (rPolygon* poly : mesh.Polygons()) {
      Face f{{}, poly->GetMaterial(), poly->flags};
      const bool in = chosen.count(poly) > 0;
      for (const rVertex* v : poly->Vertices()) {
        // Chosen faces go onto the new points, the others stay on the old ones.
        f.corners.push_back(in ? moved[v->GetPoint()] : v->GetPoint());
        // A side on every edge where the region ends.
        rVertex* mate = v->GetMate();
        // An edge between two chosen faces gets no side, as it would be a wall inside the solid.
        if (in && (!mate || !chosen.count(mate->GetPolygon()))) {
          rPolyPoint* a = v->GetPoint();
          rPolyPoint* b = v->GetNext()->GetPoint();
          // Begins along the edge in the direction of its face, so for a positive length the side
          // faces outwards.
          sides.push_back(Face{{a, b, moved[b], moved[a]}, poly->GetMaterial(), poly->flags});
        }
      }
      faces.push_back(std::move(f));
    }
    while (mesh.PolygonCount() > 0) mesh.RemovePolygon(mesh.GetPolygon(mesh.PolygonCount() - 1));
    // The sides go last, so the existing faces keep their indices and the selection still names
    // the same ones.
    faces.insert(faces.end(), sides.begin(), sides.end());
    for (const Face& f : faces) {
      rPolygon* p = mesh.NewPolygon();
      for (rPolyPoint* pt : f.corners) p->AddVertex(pt);
      p->SetMaterial(f.material.Get());
      p->flags = f.flags;
    }
    mesh.Update(true);
    owners.push_back(g.owner);
  }
  Rebuild(owners);
}

rMergePointsCommand::rMergePointsCommand() {
  SetName("geoMergePoints");
  AddState(&rMergePointsCommand::Start);
}

// Merges points that lie within a small distance of each other and returns how many disappeared.
int rMergePointsCommand::MergeCoincident(rPolyMesh& mesh) {
  if (mesh.PointCount() < 2) return 0;
  rVector lo, hi;
  mesh.GetBoundingBox(lo, hi);
  // The tolerance follows the size of the mesh: with a diagonal of 2000 it is 0.002. The lower
  // limit keeps it above zero when all points lie in one place.
  const double tol = std::max(1e-6 * (hi - lo).Length(), 1e-12);
  // Sorted along X, a point can only meet those within tol further on.
  std::vector<rPolyPoint*> order(mesh.Points().begin(), mesh.Points().end());
  std::sort(order.begin(), order.end(),
            [](const rPolyPoint* a, const rPolyPoint* b) { return a->position.x < b->position.x; });
  // Maps each vanishing point to the one that stays.
  std::unordered_map<rPolyPoint*, rPolyPoint*> keep;
  for (std::size_t i = 0; i < order.size(); ++i) {
    // A point that goes takes no others with it, so a chain cannot creep. With points at 0, 0.8
    // and 1.6 tolerances the second merges into the first and the third stays.
    if (keep.count(order[i])) continue;
    // Stops at the first point too far along X; those after it are farther still.
    for (std::size_t j = i + 1; j < order.size() && order[j]->position.x - order[i]->position.x <= tol; ++j)
      if (!keep.count(order[j]) && (order[j]->position - order[i]->position).Length() <= tol)
        keep.emplace(order[j], order[i]);
  }
  // Without a match the mesh is left untouched, including its face order.
  if (keep.empty()) return 0;
  struct Face {
    std::vector<rPolyPoint*> corners;
    rTSmartRefPtr<rMaterial> material;
    unsigned char flags;
  };
  std::vector<Face> faces;
  for (rPolygon* poly : mesh.Polygons()) {
    Face f{{}, poly->GetMaterial(), poly->flags};
    for (const rVertex* v : poly->Vertices()) {
      auto it = keep.find(v->GetPoint());
      rPolyPoint* p = it == keep.end() ? v->GetPoint() : it->second;
      // Corners that became one point are written once: with 2 merged into 1, the ring 1 2 3 4
      // turns into 1 3 4.
      if (f.corners.empty() || f.corners.back() != p) f.corners.push_back(p);
    }
    while (f.corners.size() > 1 && f.corners.front() == f.corners.back()) f.corners.pop_back();
    // Kept even if it has become too small; the size is judged when the faces are made again.
    faces.push_back(std::move(f));
  }
  while (mesh.PolygonCount() > 0) mesh.RemovePolygon(mesh.GetPolygon(mesh.PolygonCount() - 1));
  for (const Face& f : faces) {
    if (f.corners.size() < 3) continue;  // collapsed to an edge or a point
    rPolygon* p = mesh.NewPolygon();
    for (rPolyPoint* pt : f.corners) p->AddVertex(pt);
    p->SetMaterial(f.material.Get());
    p->flags = f.flags;
  }
  // Only now does no face refer to the merged points, so they can be removed.
  for (auto& [gone, kept] : keep) mesh.RemovePoint(gone);
  mesh.Update(true);
  return int(keep.size());
}

void rMergePointsCommand::Start() {
  std::vector<rGeoSet*> sets;
  std::vector<rGeoFeature*> owners;
  SelectedSets(sets, owners);
  bool any = false;
  int merged = 0;
  for (rGeoSet* s : sets)
    if (auto* mesh = dynamic_cast<rPolyMesh*>(s)) {
      any = true;
      merged += MergeCoincident(*mesh);
    }
  if (!any) return Refuse(rLocalText("Select meshes of a geometry feature"));
  // Also reports zero, so the user sees that the command ran.
  Message(Format(rLocalText("%d points merged").c_str(), merged));
  Rebuild(owners);
}

rAssignTextureCoordinateCommand::rAssignTextureCoordinateCommand() : rGeoModelingCommand(Interactive) {
  SetName("geoAssignTextureCoordinate");
  AddState(&rAssignTextureCoordinateCommand::Start);
}

namespace {
// Both sizes are divisors in Assign, so neither may be zero; negative ones pass and mirror the
// texture.
bool UsableTextureSize(const rVector& uv) {
  return std::isfinite(uv.x) && std::isfinite(uv.y) && uv.x != 0.0 && uv.y != 0.0;
}
}  // namespace

void rAssignTextureCoordinateCommand::SetTextureCoordinate(const rVector& uv) {
  // A zero or non-finite size would divide by nothing: the old one stays.
  if (!UsableTextureSize(uv)) return;
  uv_ = uv;
  // Before the command runs, the size is just stored and Start uses it.
  if (!IsActive()) return;
  // The meshes follow each typed size while the command waits.
  Assign();
  SendNotification(Initialised);
}

// Projects the texture along Z: u and v are x and y divided by the texture's size. With a width of
// 100, a point at x = 250 gets u = 2.5. False means that no editable mesh was selected.
bool rAssignTextureCoordinateCommand::Assign() {
  std::vector<rGeoSet*> sets;
  std::vector<rGeoFeature*> owners;
  SelectedSets(sets, owners);
  bool any = false;
  for (rGeoSet* s : sets)
    if (auto* mesh = dynamic_cast<rPolyMesh*>(s)) {
      any = true;
      for (rPolyPoint* p : mesh->Points()) p->SetUV(float(p->position.x / uv_.x), float(p->position.y / uv_.y));
      // The faces stay as they are, so the links between them need not be built again.
      mesh->Update(false);
    }
  if (any) Rebuild(owners);
  return any;
}

void rAssignTextureCoordinateCommand::Start() {
  if (!UsableTextureSize(uv_)) return Refuse(Format(rLocalText("Texture size %g x %g refused").c_str(), uv_.x, uv_.y));
  if (!Assign()) return Refuse(rLocalText("Select meshes of a geometry feature"));
  // Typed sizes apply at once until the user confirms.
  ProcessEventMethod(&rAssignTextureCoordinateCommand::Ignore);
}

// ------------------------------------------------------------ feature drags

namespace {

// The old "Transform" of a dragged feature, held weakly.
class rFeatureDragMemento : public rCommandMemento {
public:
  rTSmartPtr<rFeatureNode> feature;
  rString transform;
};

}  // namespace

rFeatureDragCommand::rFeatureDragCommand(const char* name, const char* utility)
    : rGeoModelingCommand(Interactive), utilityName_(utility) {
  SetName(name);
  AddState(&rFeatureDragCommand::Start);
}

rFeatureDragCommand::~rFeatureDragCommand() = default;

// Null once the feature has been deleted, as the command does not own it.
rFeatureNode* rFeatureDragCommand::GetDragged() const { return dragged_.Get(); }

void rFeatureDragCommand::Close() { rStopFollowingDragUtility(this, utility_); }

// Finds the feature to drag, makes sure it is a transform, hands its frame to the utility and runs
// it. Notify then writes each movement back.
void rFeatureDragCommand::Start() {
  if (!utility_) utility_ = rResolveDragUtility<rDragUtilityCommand>(*this, utilityName_);
  if (!utility_) return;
  rFeatureSelection* features = GetFeatureSelection();
  rFeatureNode* feature = nullptr;
  rDsgElement* element = nullptr;
  // The first selected feature below the root is dragged; others are left where they are.
  for (int i = 0; features && i < features->Count() && !feature; ++i) {
    rFeatureNode* f = features->GetFeature(i);
    if (f && f->GetParent() && !dynamic_cast<rRootFeature*>(f)) {
      feature = f;
      element = features->GetItemElement(i);
    }
  }
  if (!feature || !feature->GetRootFeature()) return Refuse(rLocalText("Select a feature below the root"));
  if (!element) element = features->GetNode();
  // A selected transform is dragged itself, so repeated drags do not stack one transform upon
  // another.
  auto* target = dynamic_cast<rTransformFeature*>(feature);
  if (!target) {
    // Only a transform places what is below it: one takes the feature's
    // place and the feature goes under it.
    target = new rTransformFeature();
    target->SetName(rFeatureCreateCommand::DefaultName("rTransformFeature"));
    BindLike(target, feature->GetParent());
    // The feature must still be under its old parent here, because its position is what the new
    // transform takes over.
    PlaceAfter(target, feature);
    target->AddLastChild(feature);
    if (Registered(GetCommandManager(), "simCheckFeatureName"))
      Execute("simCheckFeatureName", new rTEventParam1<rFeatureNode*>(target));
    // With the transform selected, the next drag finds it and adds no second one.
    features->ClearAndAddFeature(target, element);
  }
  const rMatrix elementWorld = element ? element->GetWorldMatrix() : rMatrix();
  // World matrix of the target's parent. The transform's own matrix is left out, as it is what the
  // drag changes.
  parent_ = elementWorld * target->GetParent()->GetFullPathTransformation();
  dragged_ = target;
  if (auto* app = dynamic_cast<rApplicationData*>(GetSelectionClass(rApplicationData::ClassID))) {
    // Object and parent matrix are set before the utility starts from them.
    app->SetObjectMatrix(parent_ * target->GetLocalTransform());
    app->SetParentMatrix(parent_);
  }
  // Must come after dragged_ is set, because CreateMemento reads it, and before the utility can
  // change the transform.
  CreateUndoStateNow();
  rFollowDragUtility(this, utility_, &rFeatureDragCommand::Notify);
  Execute(utility_);
}

// Only drags and typed values change the transform; other messages of the utility are passed over.
void rFeatureDragCommand::Notify(rCommand*, rCommand::NotificationType type) {
  if (!(type & (DragChanged | TypedChanged))) return;
  rFeatureNode* feature = dragged_.Get();
  if (!feature) return;
  // The dragged place as seen from the parent, which is what the "Transform" parameter holds.
  rMatrix local = rMatrix::AtoB(parent_, DraggedWorld());
  local.Uniform();
  feature->SetParameter("Transform", rTransformText(local));
  feature->LocalUpdate(nullptr);
  // Tells observers of the tree that the parameter has a new value; the evaluation alone concerns
  // the geometry.
  feature->SignalSyncronization(rFeatureNode::Changed, feature, nullptr);
  BatchRender();
}

// Saves the parameter's text, so an undo restores exactly what was there, without a detour over a
// matrix.
rCommandMemento* rFeatureDragCommand::CreateMemento() {
  rFeatureNode* feature = dragged_.Get();
  if (!feature) return nullptr;
  auto* m = new rFeatureDragMemento;
  m->feature = feature;
  m->transform = feature->GetParameter("Transform");
  return m;
}

// Returns 0 if the memento is of another kind or its feature has been deleted; otherwise the old
// text is set and evaluated just as in Notify.
int rFeatureDragCommand::Undo(rCommandMemento& memento) {
  auto* m = dynamic_cast<rFeatureDragMemento*>(&memento);
  rFeatureNode* feature = m ? m->feature.Get() : nullptr;
  if (!feature) return 0;
  feature->SetParameter("Transform", m->transform);
  feature->LocalUpdate(nullptr);
  feature->SignalSyncronization(rFeatureNode::Changed, feature, nullptr);
  return Restored;
}

rFeatureTranslateCommand::rFeatureTranslateCommand() : rFeatureDragCommand("geoFeatureTranslate", "simTranslate") {}

rMatrix rFeatureTranslateCommand::DraggedWorld() {
  auto* app = dynamic_cast<rApplicationData*>(GetSelectionClass(rApplicationData::ClassID));
  // The orientation comes from the object matrix, and only the position from the utility.
  rMatrix m = app ? app->GetObjectMatrix() : rMatrix();
  if (auto* translate = dynamic_cast<rTranslateCommand*>(utility_)) m.SetPosition(translate->GetWorldPosition());
  return m;
}

rFeatureRotateCommand::rFeatureRotateCommand() : rFeatureDragCommand("geoFeatureRotate", "simRotate") {}

rMatrix rFeatureRotateCommand::DraggedWorld() {
  auto* rotate = dynamic_cast<rRotateCommand*>(utility_);
  // The rotation utility supplies the complete matrix, so the object matrix is not needed here.
  return rotate ? rotate->GetAbsolutePosition() : rMatrix();
}

// ----------------------------------------------------------- geometry drags

// One picked mesh's moved points: their places when the drag began in the
// picked mesh (element coordinates) and in the feature's own mesh.
struct rGeometryDragCommand::Moved {
  // The copy the user sees and picked. It equals source when the edit view shows the feature's own
  // set.
  rPolyMesh* picked = nullptr;
  rPolyMesh* source = nullptr;
  rMatrix elementWorld;
  rMatrix toElement;     // its inverse
  rMatrix sourceWorld;   // element world * the owner's full path
  rMatrix toSource;      // its inverse
  // Indices valid in both meshes. The start positions below run parallel: entry k of each belongs
  // to points[k].
  std::vector<int> points;
  std::vector<rVector> pickedStart, sourceStart;
};

rGeometryDragCommand::rGeometryDragCommand(Source source, const char* name, const char* utility)
    : rGeoModelingCommand(Interactive), source_(source), utilityName_(utility) {
  SetName(name);
  AddState(&rGeometryDragCommand::Start);
}

rGeometryDragCommand::~rGeometryDragCommand() = default;

void rGeometryDragCommand::Close() { rStopFollowingDragUtility(this, utility_); }

// Collects the points to move from the selection that fits source_, stores where they are and
// starts the utility at their centre.
void rGeometryDragCommand::Start() {
  if (!utility_) utility_ = rResolveDragUtility<rDragUtilityCommand>(*this, utilityName_);
  if (!utility_) return;
  // Entries of an earlier run hold mesh pointers that may be stale.
  moved_.clear();
  rGeoEditSelection* selection = nullptr;
  if (source_ == SetPoints) selection = GetGeoSetSelection();
  if (source_ == FacePoints) selection = GetPolygonSelection();
  if (source_ == Points) selection = GetPointSelection();
  rFeatureSelection* features = GetFeatureSelection();
  for (int i = 0; selection && i < selection->Count(); ++i) {
    auto* picked = dynamic_cast<rPolyMesh*>(selection->GetItemSet(i));
    rGeoFeature* owner = nullptr;
    auto* source = dynamic_cast<rPolyMesh*>(EditableSet(picked, &owner));
    // One index is used for both meshes, which needs equal point counts.
    if (!source || source->PointCount() != picked->PointCount()) continue;
    // Each picked mesh has one entry, however many of its faces or points are selected.
    auto it = std::find_if(moved_.begin(), moved_.end(), [&](const Moved& m) { return m.picked == picked; });
    if (it == moved_.end()) {
      Moved m;
      m.picked = picked;
      m.source = source;
      // A copy lives in the tree's element, placed by the owner's path; the
      // feature's own set is shown by the edit view in a group of its own
      // at the world origin, so its coordinates are the world's.
      rDsgElement* element = features ? features->GetNode() : nullptr;
      const rMatrix elementWorld = element ? element->GetWorldMatrix() : rMatrix();
      m.elementWorld = elementWorld;
      m.toElement = elementWorld;
      m.toElement.Invert();
      m.sourceWorld = picked == source ? rMatrix() : elementWorld * owner->GetFullPathTransformation();
      m.toSource = m.sourceWorld;
      m.toSource.Invert();
      it = moved_.insert(moved_.end(), std::move(m));
    }
    const int index = selection->GetItemIndex(i);
    if (source_ == SetPoints) {
      // A set selected more than once adds its points only the first time.
      if (it->points.empty())
        for (int k = 0; k < picked->PointCount(); ++k) it->points.push_back(k);
    } else if (source_ == FacePoints) {
      // Faces give their corners as point indices. Neighbouring faces share corners, and a point
      // listed twice would weigh double in the centre.
      rPolygon* face = picked->GetPolygon(index);
      if (!face) continue;
      const auto& pts = picked->Points();
      for (const rVertex* v : face->Vertices()) {
        auto at = std::find(pts.begin(), pts.end(), v->GetPoint());
        if (at != pts.end() && std::find(it->points.begin(), it->points.end(), int(at - pts.begin())) == it->points.end())
          it->points.push_back(int(at - pts.begin()));
      }
    } else if (index >= 0 && index < picked->PointCount() &&
               std::find(it->points.begin(), it->points.end(), index) == it->points.end()) {
      it->points.push_back(index);
    }
  }
  // The handle at the centre of everything moved, in world coordinates.
  rVector centre(0.0);
  int n = 0;
  for (Moved& m : moved_) {
    for (int k : m.points) {
      // Runs in step with points, which is complete by now; Notify depends on the equal order.
      m.pickedStart.push_back(m.picked->GetPoint(k)->position);
      m.sourceStart.push_back(m.source->GetPoint(k)->position);
      // Summed in world coordinates, because the meshes may have different frames.
      centre += m.sourceWorld.Transform(m.sourceStart.back());
      ++n;
    }
  }
  if (n == 0) return Refuse(rLocalText("Select geometry of a geometry feature"));
  start_ = rMatrix();
  // The mean of the points: two at x = 0 and x = 10 put the handle at 5. The frame starts without
  // a rotation.
  start_.SetPosition(centre * (1.0 / n));
  if (auto* app = dynamic_cast<rApplicationData*>(GetSelectionClass(rApplicationData::ClassID))) {
    app->SetObjectMatrix(start_);
    app->SetParentMatrix(rMatrix());
  }
  rFollowDragUtility(this, utility_, &rGeometryDragCommand::Notify);
  Execute(utility_);
}

// Moves the points from their stored start by the whole distance dragged so far, so rounding does
// not add up over many messages.
void rGeometryDragCommand::Notify(rCommand*, rCommand::NotificationType type) {
  if (!(type & (DragChanged | TypedChanged))) return;
  rMatrix back = start_;
  if (!back.Invert()) return;
  // Moving the handle from x = 5 to x = 8 gives a shift of 3.
  const rMatrix delta = DraggedWorld() * back;  // world: from the start to now
  for (Moved& m : moved_) {
    // From right to left: own coordinates to the world, the movement there, and back. The world's
    // movement thus holds for meshes with a rotated or scaled frame too.
    const rMatrix inSource = m.toSource * delta * m.sourceWorld;
    const rMatrix inElement = m.toElement * delta * m.elementWorld;
    for (std::size_t k = 0; k < m.points.size(); ++k) {
      m.source->GetPoint(m.points[k])->position = inSource.Transform(m.sourceStart[k]);
      // The copy is moved along so that the view follows without an evaluation in each step. If
      // both are the same mesh, a second write would use the wrong frame.
      if (m.picked != m.source) m.picked->GetPoint(m.points[k])->position = inElement.Transform(m.pickedStart[k]);
    }
    // Positions changed but faces did not, so the links are kept.
    m.source->Update(false);
    if (m.picked != m.source) m.picked->Update(false);
  }
  BatchRender();
}

namespace {
// Takes the orientation from the object matrix and the position from the utility, so a translation
// does not turn anything.
rMatrix TranslatedWorld(rCommand& cmd, rCommand* utility) {
  auto* app = dynamic_cast<rApplicationData*>(cmd.GetSelectionClass(rApplicationData::ClassID));
  rMatrix m = app ? app->GetObjectMatrix() : rMatrix();
  if (auto* translate = dynamic_cast<rTranslateCommand*>(utility)) m.SetPosition(translate->GetWorldPosition());
  return m;
}
rMatrix RotatedWorld(rCommand* utility) {
  auto* rotate = dynamic_cast<rRotateCommand*>(utility);
  return rotate ? rotate->GetAbsolutePosition() : rMatrix();
}
}  // namespace

rGeoSetTranslateCommand::rGeoSetTranslateCommand()
    : rGeometryDragCommand(SetPoints, "geoGeoSetTranslate", "simTranslate") {}
rMatrix rGeoSetTranslateCommand::DraggedWorld() { return TranslatedWorld(*this, utility_); }
rGeoSetRotateCommand::rGeoSetRotateCommand() : rGeometryDragCommand(SetPoints, "geoGeoSetRotate", "simRotate") {}
rMatrix rGeoSetRotateCommand::DraggedWorld() { return RotatedWorld(utility_); }
rPolygonTranslateCommand::rPolygonTranslateCommand()
    : rGeometryDragCommand(FacePoints, "geoPolygonTranslate", "simTranslate") {}
rMatrix rPolygonTranslateCommand::DraggedWorld() { return TranslatedWorld(*this, utility_); }
rPointTranslateCommand::rPointTranslateCommand() : rGeometryDragCommand(Points, "geoPointTranslate", "simTranslate") {}
rMatrix rPointTranslateCommand::DraggedWorld() { return TranslatedWorld(*this, utility_); }

// ------------------------------------------------------------------- picks

// The picks as the pick machinery keeps them; each change goes on to the
// target selection.
class rGeoPickCommand::Picks : public rHitInfoSelection {
public:
  explicit Picks(rGeoPickCommand* owner) : rHitInfoSelection("GeoPickSelection"), owner_(owner) {}
  void Clear() override {
    rHitInfoSelection::Clear();
    // A plain click replaces: what was selected another way goes too.
    owner_->Cleared();
  }
  // Passes on each pick as it is added, so that the shared selection grows together with this one.
  void ItemAdded(rHitInfo* hit) override {
    if (hit) owner_->Added(*hit);
  }
  void ItemRemoved(rHitInfo* hit) override {
    if (hit) owner_->Removed(*hit);
  }

private:
  // The command owns this object through picks_, so the pointer stays valid as long as the object
  // lives.
  rGeoPickCommand* owner_;
};

rGeoPickCommand::rGeoPickCommand(Target target, const char* name, const char* prompt)
    : target_(target), picks_(new Picks(this)) {
  SetName(name);
  SetSelectType(0, "selClickSelect", Replace);
  // A rectangle is offered for whole sets and features only; the other targets need one exact hit
  // each.
  if (target == Sets || target == Features) SetSelectType(2, "selRectSelect", Replace);
  SetPrompt(rLocalText(prompt));
}

rGeoPickCommand::~rGeoPickCommand() = default;

rSelection* rGeoPickCommand::GetSelection() { return picks_.get(); }

namespace {

// The distance from p to the segment a-b.
double SegmentDistance(const rVector& p, const rVector& a, const rVector& b) {
  // Example: from (0, 0, 0) to (10, 0, 0) with p at (12, 3, 0), t is 1.2 and is cut to 1, so the
  // distance to the end point is 3.61. A segment of length zero gives the distance to a.
  const rVector ab = b - a;
  const double len2 = ab.Dot(ab);
  double t = len2 > 0.0 ? (p - a).Dot(ab) / len2 : 0.0;
  t = t < 0.0 ? 0.0 : t > 1.0 ? 1.0 : t;
  return (p - (a + ab * t)).Length();
}

}  // namespace

// Decides whether a ray hit counts for the target and stores its index as the primitive: a face,
// point, edge or line index, or -1 where the whole set or feature is meant.
bool rGeoPickCommand::Filter(rHitEntry& entry, rHitInfo& hit) {
  hit.SetElement(entry.element);
  hit.SetGeoSet(entry.set);
  hit.SetPoint(entry.point);
  hit.SetPrimitive(-1);
  // Hits without a set, or marked as frame, have nothing to select.
  if (!entry.set || entry.frame) return false;
  if (target_ == Lines) {
    if (!dynamic_cast<rLineSet*>(entry.set) || entry.polygon < 0) return false;
    hit.SetPrimitive(entry.polygon);
    return true;
  }
  auto* mesh = dynamic_cast<rPolyMesh*>(entry.set);
  // Only a set that evaluation tied to a feature can lead back to one.
  if (target_ == Features) return entry.set->GetFeatureObject() != nullptr;
  if (!mesh) return false;
  if (target_ == Sets) return true;
  rPolygon* face = mesh->GetPolygon(entry.polygon);
  if (!face || face->VertexCount() == 0) return false;
  if (target_ == Faces) {
    hit.SetPrimitive(entry.polygon);
    return true;
  }
  // Corners and edges are chosen in the mesh's own coordinates.
  rVector local = entry.point;
  if (entry.element) {
    // The hit point is in world coordinates while the corners are in the mesh's. If the matrix has
    // no inverse, the point is used unchanged.
    rMatrix toLocal = entry.element->GetWorldMatrix();
    if (toLocal.Invert()) local = toLocal.Transform(entry.point);
  }
  if (target_ == Points) {
    rPolyPoint* best = nullptr;
    double bestDistance = 0.0;
    // Only corners of the face that was hit are compared, so a nearer point on another face is not
    // chosen.
    for (const rVertex* v : face->Vertices()) {
      const double d = (v->GetPoint()->position - local).Length();
      if (!best || d < bestDistance) best = v->GetPoint(), bestDistance = d;
    }
    const auto& points = mesh->Points();
    // Selections store positions in the point list, so the pointer is turned into its index.
    auto it = std::find(points.begin(), points.end(), best);
    if (it == points.end()) return false;
    hit.SetPrimitive(int(it - points.begin()));
    return true;
  }
  // Edges: the face's edge nearest the hit (edges are built by Update).
  if (mesh->Edges().empty()) mesh->Update(true);
  rEdge* best = nullptr;
  double bestDistance = 0.0;
  for (const rVertex* v : face->Vertices()) {
    // A corner without an edge or a successor cannot name an edge.
    if (!v->GetEdge() || !v->GetNext()) continue;
    const double d = SegmentDistance(local, v->GetPoint()->position, v->GetNext()->GetPoint()->position);
    if (!best || d < bestDistance) best = v->GetEdge(), bestDistance = d;
  }
  // The index counts in the present edge list and holds until that list is built again.
  const auto& edges = mesh->Edges();
  auto it = std::find(edges.begin(), edges.end(), best);
  if (it == edges.end()) return false;
  hit.SetPrimitive(int(it - edges.begin()));
  return true;
}

void rGeoPickCommand::Added(const rHitInfo& hit) {
  if (target_ == Features) {
    auto* features = dynamic_cast<rFeatureSelection*>(GetSelectionClass(rFeatureSelection::ClassID));
    // The set carries its feature as a plain object pointer; without a set or a feature the pick
    // is ignored.
    auto* feature = hit.GetGeoSet() ? static_cast<rFeatureNode*>(hit.GetGeoSet()->GetFeatureObject()) : nullptr;
    if (features && feature) features->AddFeature(feature, hit.GetElement());
    return;
  }
  // Indexed by target_, so the order must be that of the Target values. Features have returned
  // above and need no entry.
  static const char* const kClasses[] = {rGeoSetSelection::ClassID, rPolygonSelection::ClassID,
                                         rPointSelection::ClassID, rEdgeSelection::ClassID,
                                         rLineSelection::ClassID};
  if (auto* target = dynamic_cast<rGeoEditSelection*>(GetSelectionClass(kClasses[target_])))
    target->AddItem(hit.GetGeoSet(), hit.GetPrimitive());
}

// The counterpart of Added: it must find the same selection and the same item, or a deselected
// pick would stay in the target.
void rGeoPickCommand::Removed(const rHitInfo& hit) {
  if (target_ == Features) {
    auto* features = dynamic_cast<rFeatureSelection*>(GetSelectionClass(rFeatureSelection::ClassID));
    auto* feature = hit.GetGeoSet() ? static_cast<rFeatureNode*>(hit.GetGeoSet()->GetFeatureObject()) : nullptr;
    if (features && feature) features->RemoveFeature(feature);
    return;
  }
  static const char* const kClasses[] = {rGeoSetSelection::ClassID, rPolygonSelection::ClassID,
                                         rPointSelection::ClassID, rEdgeSelection::ClassID,
                                         rLineSelection::ClassID};
  if (auto* target = dynamic_cast<rGeoEditSelection*>(GetSelectionClass(kClasses[target_])))
    target->RemoveItem(hit.GetGeoSet(), hit.GetPrimitive());
}

void rGeoPickCommand::Cleared() {
  // Features are in this table, because clearing works alike for all selections and needs no
  // branch.
  static const char* const kClasses[] = {rGeoSetSelection::ClassID, rPolygonSelection::ClassID,
                                         rPointSelection::ClassID, rEdgeSelection::ClassID,
                                         rLineSelection::ClassID, rFeatureSelection::ClassID};
  if (rSelection* target = GetSelectionClass(kClasses[target_])) target->Clear();
}

void rGeoPickCommand::ForgetPicks() {
  // Dropped without telling the target.
  std::unique_ptr<Picks> fresh(new Picks(this));
  // The old object is destroyed at the end of this function without a call to Clear, which would
  // empty the target selection.
  picks_.swap(fresh);
}

rPolygonCreateCommand::rPolygonCreateCommand()
    : rGeoPickCommand(Points, "geoPolygonCreate", "Click the corners of the new face, then press Enter.") {
  // Every click adds a corner; nothing is replaced.
  SetSelectType(0, "selClickSelect", Add);
  SetSelectType(1, "selClickSelect", Add);
  // Unlike a pick, a run that ends with a face changes the world.
  SetDoesNotChangeWorld(false);
}

void rPolygonCreateCommand::Open() {
  // Comes first, because the settings below replace what the base sets up.
  rGeoPickCommand::Open();
  // A run starts without an enter state: Enter finishes this one.
  EnterMethod(&rPolygonCreateCommand::Finish);
  ForgetPicks();
  // The command object serves several runs, so nothing of the last one may remain.
  corners_.clear();
  mesh_ = nullptr;
  owner_ = nullptr;
  auto* sets = dynamic_cast<rGeoSetSelection*>(GetSelectionClass(rGeoSetSelection::ClassID));
  if (sets && sets->Count() == 1) {
    // A single selected set decides alone, even when it leads to no mesh; Finish then refuses
    // instead of building on another mesh by surprise.
    mesh_ = dynamic_cast<rPolyMesh*>(rGeoModelingCommand::EditableSetOf(*this, sets->GetGeoSet(0), &owner_));
    return;
  }
  auto* features = dynamic_cast<rFeatureSelection*>(GetSelectionClass(rFeatureSelection::ClassID));
  auto* geo = features && features->Count() == 1 ? dynamic_cast<rGeoFeature*>(features->GetFeature(0)) : nullptr;
  if (!geo) return;
  owner_ = geo;
  // The corners are points of the mesh the face goes into, so a feature
  // without a mesh has none to click (and gets no empty one left behind).
  for (int i = 0; i < geo->GetGeometry().Count() && !mesh_; ++i)
    mesh_ = dynamic_cast<rPolyMesh*>(geo->GetGeometry().GetSet(i));
}

// Replaces the base's handling: a click becomes a corner of the face and does not enter the shared
// point selection.
void rPolygonCreateCommand::Added(const rHitInfo& hit) {
  rGeoFeature* owner = nullptr;
  auto* source = dynamic_cast<rPolyMesh*>(rGeoModelingCommand::EditableSetOf(*this, hit.GetGeoSet(), &owner));
  // Copy and own set both lead to the same source, so a corner may be clicked on either.
  if (!mesh_ || source != mesh_) {
    WarningMessage(rLocalText("The corner is not on the mesh being built on"));
    return;
  }
  const int index = hit.GetPrimitive();
  if (index < 0 || index >= mesh_->PointCount()) return;
  // A second click on the same corner would give the face an edge of length zero.
  if (!corners_.empty() && corners_.back() == index) return;
  corners_.push_back(index);
}

void rPolygonCreateCommand::Finish() {
  // Set before the checks, so the command ends even when one of them throws.
  SetNextState(nullptr);
  // Works on a copy without a closing click: corners 4 7 9 4 become 4 7 9.
  std::vector<int> corners = corners_;
  while (corners.size() > 1 && corners.front() == corners.back()) corners.pop_back();
  if (!owner_)
    throw rCommandFailureException(GetName() + ": " + rLocalText("Select one geometry set or one geometry feature"));
  if (!mesh_)
    throw rCommandFailureException(GetName() + ": " + rLocalText("The feature has no mesh to put a face in"));
  if (corners.size() < 3)
    throw rCommandFailureException(GetName() + ": " + rLocalText("A face needs three corners or more"));
  rPolygon* face = mesh_->NewPolygon();
  for (int i : corners) face->AddVertex(mesh_->GetPoint(i));
  // Edges and mates must include the new face before the feature is evaluated.
  mesh_->Update(true);
  corners_.clear();
  owner_->LocalUpdate(nullptr);
  Render();
}

// ------------------------------------------------------------ lines, curves

namespace {
constexpr int kBackspaceKey = 8;
constexpr int kEnterKey = 13;
constexpr int kEscapeKey = 27;
}  // namespace

rLineCreateCommand::rLineCreateCommand()
    : rLineCreateCommand("geoLineCreate",
                         "Click the points of the line; Backspace takes the last one back, Enter or a double "
                         "click ends.",
                         false) {}

rLineCreateCommand::rLineCreateCommand(const char* name, const char* prompt, bool curve)
    : rGeoPickCommand(Points, name, prompt), curve_(curve) {
  // Unlike a pick, the run changes the feature's geometry.
  SetDoesNotChangeWorld(false);
}

rLineCreateCommand::~rLineCreateCommand() = default;

rGeoFeature* rLineCreateCommand::GetOwner() const { return owner_.Get(); }

void rLineCreateCommand::Open() {
  rGeoPickCommand::Open();
  EnterMethod(&rLineCreateCommand::Finish);
  // Cancel may have switched this on in an earlier run, so it is reset for each one.
  SetDoesNotChangeWorld(false);
  ForgetPicks();
  points_.clear();
  added_.clear();
  line_ = nullptr;
  set_ = nullptr;
  createdSet_ = false;
  finished_ = false;
  // Stays empty until an owner is found, so that Close has nothing to take back after the refusal
  // below.
  owner_ = nullptr;
  rGeoFeature* owner = nullptr;
  rGeoSet* source = nullptr;
  auto* sets = dynamic_cast<rGeoSetSelection*>(GetSelectionClass(rGeoSetSelection::ClassID));
  if (sets && sets->Count() == 1) {
    source = rGeoModelingCommand::EditableSetOf(*this, sets->GetGeoSet(0), &owner);
  } else {
    auto* features = dynamic_cast<rFeatureSelection*>(GetSelectionClass(rFeatureSelection::ClassID));
    if (features && features->Count() == 1) owner = dynamic_cast<rGeoFeature*>(features->GetFeature(0));
  }
  if (!owner)
    throw rCommandFailureException(GetName() + ": " + rLocalText("Select one geometry set or one geometry feature"));
  owner_ = owner;
  // A curve keeps its control points in a set of its own; a polyline joins
  // the selected line set, else the feature's first one.
  if (curve_) return;
  // Null if the selected set is no line set; the loop then looks for the first one in the feature.
  set_ = dynamic_cast<rLineSet*>(source);
  for (int i = 0; !set_ && i < owner->GetGeometry().Count(); ++i)
    set_ = dynamic_cast<rLineSet*>(owner->GetGeometry().GetSet(i));
}

void rLineCreateCommand::Close() {
  if (!finished_) {
    // Ended without confirming (Escape, an abort, a refusal): nothing of
    // the run stays.
    points_.clear();
    // An error while clearing up is reported instead of thrown, so that the members below are
    // reset and the base is closed in any case.
    try {
      Show();
    } catch (const rException& e) {
      ErrorMessage(e.GetError());
    }
  }
  owner_ = nullptr;
  set_ = nullptr;
  line_ = nullptr;
  added_.clear();
  rGeoPickCommand::Close();
}

// Handles the run's input itself. In a double click the first press adds the point, the second is
// ignored and the release ends the line.
void rLineCreateCommand::ProcessInput(rCommandEvent* event, rWindowData* window) {
  if (!event) return;
  const int state = event->GetState();
  switch (event->GetType()) {
    case rCommandEvent::KeyDown:
      if (event->GetKey() == kEscapeKey) return Cancel();
      if (event->GetKey() == kBackspaceKey) return RemoveLastPoint();
      if (event->GetKey() == kEnterKey) return Finish();
      return;
    case rCommandEvent::Press: {
      // The right button ends the run only when the left one is not held as well.
      if ((state & rCommandEvent::RightButton) && !(state & rCommandEvent::LeftButton)) return Finish();
      // The second press of a double click lands on the point just added.
      if (!(state & rCommandEvent::LeftButton) || (state & rCommandEvent::DoubleClick)) return;
      auto* view = dynamic_cast<r3dWindowData*>(window);
      rHitInfo hit;
      rVector point;
      // A click that hits nothing usable gives a warning and leaves the points so far untouched.
      if (!view || !StartPick(view, event->GetX(), event->GetY(), hit) || !PointOf(hit, point)) {
        WarningMessage(GetName() + ": " + rLocalText("Click on a corner of a face"));
        return;
      }
      AddPoint(point);
      return;
    }
    case rCommandEvent::Release:
      if (state & rCommandEvent::DoubleClick) Finish();
      return;
    default:
      return;
  }
}

// Maps owner coordinates to the world through the feature's path and the node that shows the tree.
rMatrix rLineCreateCommand::OwnerWorld() const {
  rGeoFeature* owner = owner_.Get();
  auto* features = dynamic_cast<rFeatureSelection*>(GetSelectionClass(rFeatureSelection::ClassID));
  rDsgElement* node = features ? features->GetNode() : nullptr;
  rMatrix world = node ? node->GetWorldMatrix() : rMatrix();
  if (owner) world *= owner->GetFullPathTransformation();
  return world;
}

bool rLineCreateCommand::PointOf(const rHitInfo& hit, rVector& point) const {
  auto* mesh = dynamic_cast<rPolyMesh*>(hit.GetGeoSet());
  rPolyPoint* corner = mesh ? mesh->GetPoint(hit.GetPrimitive()) : nullptr;
  rGeoFeature* owner = owner_.Get();
  if (!corner || !owner) return false;
  // A corner of the feature's own mesh, or of a copy of it: the same point
  // of the own mesh, in whatever place the view shows the copy.
  rGeoFeature* of = nullptr;
  auto* source = dynamic_cast<rPolyMesh*>(rGeoModelingCommand::EditableSetOf(*this, mesh, &of));
  // Equal point counts allow the copy's index in the source, whose numbers are exact; the way over
  // the world below would add rounding.
  if (source && of == owner && source->PointCount() == mesh->PointCount()) {
    point = source->GetPoint(hit.GetPrimitive())->position;
    return true;
  }
  // A corner of another feature's mesh goes to the world and from there into the owner's
  // coordinates.
  rVector world = corner->position;
  if (hit.GetElement()) world = hit.GetElement()->GetWorldMatrix().Transform(world);
  rMatrix toOwner = OwnerWorld();
  if (!toOwner.Invert()) return false;
  point = toOwner.Transform(world);
  // A matrix that is nearly singular can give values that are no place in space; such a point is
  // refused.
  return std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z);
}

void rLineCreateCommand::AddPoint(const rVector& point) {
  // The same point twice in a row would make a segment of length zero.
  if (!points_.empty() && points_.back() == point) return;
  points_.push_back(point);
  Show();
}

void rLineCreateCommand::RemoveLastPoint() {
  if (points_.empty()) return;
  points_.pop_back();
  Show();
}

void rLineCreateCommand::Finish() {
  // As the first step it ends the run even when a check below throws; finished_ is then still
  // false, and Close takes the line back.
  SetNextState(nullptr);
  if (points_.size() < 2)
    throw rCommandFailureException(GetName() + ": " +
                                   (curve_ ? rLocalText("A curve needs two control points or more")
                                           : rLocalText("A line needs two points or more")));
  // A set deleted meanwhile is made again while its feature lives.
  if (!LiveSet()) Show();
  // Show could not make the set again, so its feature no longer exists.
  if (!LiveSet())
    throw rCommandFailureException(GetName() + ": " + rLocalText("The geometry feature is gone"));
  // Tells Close to leave the result in place.
  finished_ = true;
}

void rLineCreateCommand::Cancel() {
  points_.clear();
  // With no points left, this only removes what the run had added.
  Show();
  // Nothing changed: the end leaves the world as it was.
  SetDoesNotChangeWorld(true);
  SetNextState(nullptr);
}

// Returns the run's set if the feature still holds it. The pointer is compared but not followed
// until that is known, since the set may have been deleted.
rLineSet* rLineCreateCommand::LiveSet() {
  rGeoFeature* owner = owner_.Get();
  if (set_ && (!owner || owner->GetGeometry().FindSet(set_) < 0)) {
    // The set went (with its feature, or deleted): so did what the run added.
    set_ = nullptr;
    createdSet_ = false;
    line_ = nullptr;
    added_.clear();
  }
  return set_;
}

void rLineCreateCommand::TakeBack() {
  if (rLineSet* set = LiveSet()) {
    // The line goes before its points, as it refers to them.
    if (line_) set->RemoveLine(line_);
    for (rLinePoint* p : added_) set->RemovePoint(p);
    if (curve_) set->DeleteCurve();
  }
  line_ = nullptr;
  added_.clear();
}

// Builds the display anew from points_ after each change: takes back the last state, then adds the
// present one. Points that were in the set before the run are not touched.
void rLineCreateCommand::Show() {
  TakeBack();
  rGeoFeature* owner = owner_.Get();
  if (!owner) return;
  // A set the run made and no longer needs leaves the feature; it is freed
  // once evaluation has replaced the copies that link to it.
  std::unique_ptr<rLineSet> dropped;
  if (points_.empty()) {
    // Only a set this run made is removed; one that belonged to the feature before stays, even if
    // empty.
    if (createdSet_ && set_) {
      owner->GetGeometry().RemoveSet(set_);
      dropped.reset(set_);
      set_ = nullptr;
      createdSet_ = false;
    }
  } else {
    if (!set_) {
      set_ = new rLineSet();
      set_->SetName(UniqueSetName(owner->GetGeometry(), curve_ ? "Curve" : "Line"));
      owner->GetGeometry().AddSet(set_, true);
      createdSet_ = true;
    }
    // The control points are stored beside the sampled line, so the set keeps the curve as well as
    // its drawn form.
    if (curve_) {
      rCurve* curve = set_->AllocCurve();
      for (const rVector& p : points_) curve->AddControlPoint(p);
    }
    // Both branches yield a temporary list that lives as long as the loop.
    for (const rVector& p : curve_ ? rCurveCreateCommand::Sample(points_) : points_)
      added_.push_back(set_->AddPoint(p));
    // A polyline is written only with two points or more.
    if (added_.size() >= 2) {
      line_ = set_->NewLine();
      for (rLinePoint* p : added_) line_->AddPoint(p);
    }
    set_->SetChanged();
  }
  // Must run before dropped goes out of scope at the end of the function, because displayed copies
  // may link to that set until now.
  owner->LocalUpdate(nullptr);
  Render();
}

rCurveCreateCommand::rCurveCreateCommand()
    : rLineCreateCommand("geoBezierCurveCreate",
                         "Click the control points of the curve; Backspace takes the last one back, Enter or a "
                         "double click ends.",
                         true) {}

// Turns Bezier control points into the points of a polyline. Fewer than two controls make no curve
// and are returned as they are.
std::vector<rVector> rCurveCreateCommand::Sample(const std::vector<rVector>& controls) {
  if (controls.size() < 2) return controls;
  // Enough samples for a smooth curve of this degree, and no more.
  const int segments = std::min(256, 16 * int(controls.size() - 1));
  std::vector<rVector> out;
  out.reserve(std::size_t(segments) + 1);
  std::vector<rVector> work(controls.size());
  for (int i = 0; i <= segments; ++i) {
    const double t = double(i) / segments;
    // de Casteljau: stable for any degree.
    work = controls;
    // Each level replaces neighbours by the point between them. Controls at x = 0, 10, 30 with t =
    // 0.5 give 5 and 20, then 12.5, which is the point on the curve.
    for (std::size_t level = work.size() - 1; level > 0; --level)
      for (std::size_t k = 0; k < level; ++k) work[k] = work[k] * (1.0 - t) + work[k + 1] * t;
    out.push_back(work[0]);
  }
  // The ends are the end control points exactly.
  out.front() = controls.front();
  out.back() = controls.back();
  return out;
}

rGeoSetSelectCommand::rGeoSetSelectCommand() : rGeoPickCommand(Sets, "simGeoSetSelect", "Click to select geometry sets.") {}
rPolygonSelectCommand::rPolygonSelectCommand() : rGeoPickCommand(Faces, "geoPolygonSelect", "Click to select faces.") {}
rPointSelectCommand::rPointSelectCommand() : rGeoPickCommand(Points, "geoPointSelect", "Click to select points.") {}
rEdgeSelectCommand::rEdgeSelectCommand() : rGeoPickCommand(Edges, "geoEdgeSelect", "Click to select edges.") {}
rLineSelectCommand::rLineSelectCommand() : rGeoPickCommand(Lines, "geoLineSelect", "Click to select lines.") {}
rFeatureSelectCommand::rFeatureSelectCommand()
    : rGeoPickCommand(Features, "geoFeatureSelect", "Click to select features.") {}

// ------------------------------------------------------------------ values


rDoubleValueCommand::rDoubleValueCommand() : rCommand(Interactive) {
  SetDoesNotChangeWorld(true);
  AddState(&rDoubleValueCommand::Start);
}
void rDoubleValueCommand::SetDoubleValue(double value) {
  // A value that is not finite is dropped without a message, and listeners keep the last good one.
  if (!std::isfinite(value)) return;
  value_ = value;
  SendNotification(TypedChanged);
}
// The command stays active but ignores input in the view; the value arrives through
// SetDoubleValue.
void rDoubleValueCommand::Start() { ProcessEventMethod(&rDoubleValueCommand::Ignore); }

rBoolValueCommand::rBoolValueCommand() : rCommand(Interactive) {
  SetDoesNotChangeWorld(true);
  AddState(&rBoolValueCommand::Start);
}
void rBoolValueCommand::SetBoolValue(bool value) {
  value_ = value;
  // Sent even when the value is the same as before.
  SendNotification(TypedChanged);
}
void rBoolValueCommand::Start() { ProcessEventMethod(&rBoolValueCommand::Ignore); }

rVectorLengthCommand::rVectorLengthCommand() : rCommand(Interactive) {
  SetDoesNotChangeWorld(true);
  AddState(&rVectorLengthCommand::Start);
}
void rVectorLengthCommand::SetVectorLength(double length) {
  if (!std::isfinite(length)) return;
  length_ = length;
  SendNotification(TypedChanged);
}
void rVectorLengthCommand::Start() { ProcessEventMethod(&rVectorLengthCommand::Ignore); }

rVectorLengthHandle::rVectorLengthHandle() : rCommand(Interactive) {
  // The length is a value of whoever asked for it; the world stays as it is.
  SetDoesNotChangeWorld(true);
  AddState(&rVectorLengthHandle::Start);
}

void rVectorLengthHandle::SetVectorLength(double length) {
  // The same rule as in the drag below: the length is finite at all times.
  if (!std::isfinite(length)) return;
  length_ = length;
  SendNotification(TypedChanged);
}

// The world length that one pixel covers at the view's distance, or 0 when the view gives no
// usable answer, which makes a drag do nothing.
double rVectorLengthHandle::LengthPerPixel(const r3dWindowData& view) {
  if (view.GetViewportHeight() <= 0) return 0.0;
  // Half the field of view in radians: 60 degrees give 60 * pi / 360 = 0.524. At distance 1000 and
  // height 500 one pixel is then 2 * 1000 * 0.577 / 500 = 2.31.
  const double halfAngle = view.GetFieldOfView() * std::numbers::pi / 360.0;
  const double perPixel = 2.0 * view.GetDistance() * std::tan(halfAngle) / view.GetViewportHeight();
  return std::isfinite(perPixel) && perPixel > 0.0 ? perPixel : 0.0;
}

void rVectorLengthHandle::Start() {
  // A drag that was cut off in an earlier run must not go on in this one.
  dragging_ = false;
  ProcessEventMethod(&rVectorLengthHandle::Input);
}

void rVectorLengthHandle::Input(rCommandEvent* event, rWindowData* window) {
  auto* view = dynamic_cast<r3dWindowData*>(window);
  if (!event) return;
  const int buttons = event->GetState() & rCommandEvent::ButtonMask;
  switch (event->GetType()) {
  case rCommandEvent::Press:
    // The right button alone ends the command; together with others it does not.
    if (buttons == rCommandEvent::RightButton) {
      dragging_ = false;
      SetNextState(nullptr);
      return;
    }
    // Only the left button alone drags; any other combination stops a drag in progress.
    dragging_ = buttons == rCommandEvent::LeftButton;
    lastY_ = event->GetY();
    break;
  case rCommandEvent::Move: {
    if (!dragging_ || !view) return;
    const int dy = event->GetY() - lastY_;
    // Updated before the checks below, so a step that is refused is not made up for by the next
    // one.
    lastY_ = event->GetY();
    // The sign makes a smaller Y lengthen: 10 pixels towards smaller Y at 2.31 per pixel add 23.1.
    const double step = -double(dy) * LengthPerPixel(*view);
    // Listeners hear nothing when the length would not change or would no longer be finite.
    if (step == 0.0 || !std::isfinite(length_ + step)) return;
    length_ += step;
    // Differs from the TypedChanged of SetVectorLength, so a listener can tell a drag from a typed
    // length.
    SendNotification(DragChanged);
    break;
  }
  case rCommandEvent::Release:
    dragging_ = false;
    break;
  default:
    break;
  }
}
