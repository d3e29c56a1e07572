/*
 * Lets the user pick frame features by clicking and then translate, rotate or snap them. Picks are
 * mirrored into the feature selection, and the drag and snap commands work on the first frame
 * feature they find there. Both take the feature's parent placement first, obtain a wanted world
 * matrix from a helper command, and store it as the "Transform" parameter relative to that parent.
 * Before changing anything they create an undo state, whose memento holds the old parameter text.
 */
#include "service/rframefeaturecommands.h"

#include "foundation/rtexthook.h"
#include "scene/rdsgnode.h"
#include "scene/rframe.h"
#include "scene/rgeoset.h"
#include "scene/rlayer.h"
#include "service/rapplicationdata.h"
#include "service/rcommandmanager.h"
#include "service/rdragcommands.h"
#include "service/rdragsupport.h"
#include "service/rfeatures.h"
#include "service/rgeoselection.h"

namespace {

// rFrameFeatureOf compares layer names with this text, so a frame on a layer of another name
// cannot be picked.
constexpr const char* kFrameLayer = "FrameFeatures";

rFeatureSelection* FeatureSelectionOf(const rCommand& command) {
  return dynamic_cast<rFeatureSelection*>(command.GetSelectionClass(rFeatureSelection::ClassID));
}

// The first selected frame feature and the element it was picked in.
rFrameFeature* SelectedFrame(const rCommand& command, rDsgElement** element) {
  rFeatureSelection* features = FeatureSelectionOf(command);
  if (!features) return nullptr;
  // Selected features of other types are skipped, so a mixed selection still works; frames after
  // the first are ignored.
  for (int i = 0; i < features->Count(); ++i)
    if (auto* frame = dynamic_cast<rFrameFeature*>(features->GetFeature(i))) {
      // Written only when a frame is found, so callers set their pointer to null beforehand.
      if (element) *element = features->GetItemElement(i);
      return frame;
    }
  return nullptr;
}

}  // namespace

rFrameFeature* rFrameFeatureOf(const rHitInfo& hit) {
  rFrame* frame = hit.GetFrame();
  if (!frame || !frame->GetUserData()) return nullptr;
  // Only frames of the frame-feature layer carry their feature as user
  // data; robot frames and positions carry other objects.
  rGeoSet* set = hit.GetGeoSet();
  rLayer* layer = set ? set->GetLayer() : nullptr;
  if (!layer || layer->GetName() != kFrameLayer) return nullptr;
  // The cast checks nothing at run time, so the layer test has to come first.
  return static_cast<rFrameFeature*>(frame->GetUserData());
}

// The frame's matrix is the full path placement within the element (this
// feature's own Transform included); its Transform is relative to the
// placement without it.
bool rFrameFeaturePlacement(rFrameFeature* feature, rDsgElement* element, rMatrix& world, rMatrix& parent) {
  if (!feature || !feature->GetFrame()) return false;
  const rMatrix elementWorld = element ? element->GetWorldMatrix() : rMatrix();
  const rMatrix frame = feature->GetFrame()->GetMatrix();
  rMatrix local = feature->GetLocalTransform();
  // A Transform without an inverse gives no parent placement; world and parent are then left
  // untouched.
  if (!local.Invert()) return false;
  world = elementWorld * frame;
  // Taking the feature's own Transform off the right leaves the placement it is relative to. With
  // pure shifts along x: element at 100, frame matrix 30, Transform 10 give world 130 and parent
  // 120.
  parent = world * local;
  return true;
}

// The way back from rFrameFeaturePlacement: parent has to come from there, for the same feature.
// With parent at x 120, a world x of 150 is stored as a Transform of 30.
void rSetFrameFeatureWorld(rFrameFeature* feature, const rMatrix& parent, const rMatrix& world) {
  if (!feature) return;
  rMatrix local = rMatrix::AtoB(parent, world);
  local.Uniform();
  feature->SetParameter("Transform", rTransformText(local));
  feature->LocalUpdate(nullptr);
  feature->SignalSyncronization(rFeatureNode::Changed, feature, nullptr);
}

// --- selection ---------------------------------------------------------------------------

rFrameSelectCommand::Picks::Picks() : rHitInfoSelection("FramePickSelection") {}

void rFrameSelectCommand::Picks::Clear() {
  rHitInfoSelection::Clear();
  // A plain click replaces the selection: frames picked before through the
  // feature tree go as well.
  if (features) features->Clear();
}

void rFrameSelectCommand::Picks::ItemAdded(rHitInfo* hit) {
  // GetSelection sets features; while it is null, a pick stays in the hit selection alone.
  if (features && hit) features->AddFeature(rFrameFeatureOf(*hit), hit->GetElement());
}

void rFrameSelectCommand::Picks::ItemRemoved(rHitInfo* hit) {
  if (features && hit) features->RemoveFeature(rFrameFeatureOf(*hit));
}

rFrameSelectCommand::rFrameSelectCommand() {
  SetName("SelectFrame");
  SetDescription("This command selects frames");
  SetSelectType(0, "selClickSelect", Replace);
  SetPrompt(rLocalText("Click to select frames."));
}

rFrameSelectCommand::~rFrameSelectCommand() = default;

rSelection* rFrameSelectCommand::GetSelection() {
  // Looked up on every call, so picks go to the feature selection the command has now.
  picks_.features = FeatureSelectionOf(*this);
  return &picks_;
}

bool rFrameSelectCommand::Filter(rHitEntry& entry, rHitInfo& hit) {
  // rFrameFeatureOf reads the frame and the set from the hit, so the hit is filled in before the
  // test.
  hit.SetElement(entry.element);
  hit.SetGeoSet(entry.set);
  hit.SetFrame(entry.frame);
  hit.SetPrimitive(-1);
  hit.SetPoint(entry.point);
  return rFrameFeatureOf(hit) != nullptr;
}

// --- drags -------------------------------------------------------------------------------

rFrameDragCommand::rFrameDragCommand(const char* name, const char* utility) : rCommand(Interactive), utilityName_(utility) {
  SetName(name);
  AddState(&rFrameDragCommand::init_state);
  AddState(&rFrameDragCommand::drag_state);
}

void rFrameDragCommand::Open() {
  // Resolved once and kept for later openings; a failed lookup is tried again at the next one, and
  // init_state goes no further without it.
  if (!utility_) utility_ = rResolveDragUtility<rDragUtilityCommand>(*this, utilityName_);
}

void rFrameDragCommand::Close() { rStopFollowingDragUtility(this, utility_); }

rFrameFeature* rFrameDragCommand::CurrentFeature() const { return SelectedFrame(*this, nullptr); }

void rFrameDragCommand::init_state() {
  if (!utility_) return;
  if (!CurrentFeature()) {
    WarningMessage(rLocalText("Select a frame first"));
    return;
  }
  SetNextState(&rFrameDragCommand::drag_state);
}

void rFrameDragCommand::drag_state() {
  rDsgElement* element = nullptr;
  // The selection is read again, as this state needs the element as well as the feature.
  rFrameFeature* feature = SelectedFrame(*this, &element);
  auto* app = dynamic_cast<rApplicationData*>(GetSelectionClass(rApplicationData::ClassID));
  rMatrix world, parent;
  if (!feature || !app || !rFrameFeaturePlacement(feature, element, world, parent)) return;
  feature_ = feature;
  // The parent stays fixed for the whole drag, so every notification is measured from the same
  // base.
  parent_ = parent;
  app->SetObjectMatrix(world);
  app->SetParentMatrix(parent);
  // The memento reads the current Transform, so it has to be made before the utility can move the
  // frame.
  CreateUndoStateNow();
  rFollowDragUtility(this, utility_, &rFrameDragCommand::Notify);
  Execute(utility_);
}

void rFrameDragCommand::Notify(rCommand*, rCommand::NotificationType type) {
  if (!(type & (DragChanged | TypedChanged))) return;
  rFrameFeature* feature = feature_.Get();
  // The feature may have gone since the drag began.
  if (!feature) return;
  // The world matrix is absolute, so repeated notifications do not add up: with parent at x 120,
  // positions 150 and then 160 store 30 and then 40.
  rSetFrameFeatureWorld(feature, parent_, DraggedWorld());
  BatchRender();
}

rCommandMemento* rFrameDragCommand::CreateMemento() { return rFrameMemento::Of(CurrentFeature()); }

int rFrameDragCommand::Undo(rCommandMemento& memento) {
  auto* m = dynamic_cast<rFrameMemento*>(&memento);
  return m && m->Restore() ? Restored : 0;
}

rFrameDragCommand::rFrameMemento* rFrameDragCommand::rFrameMemento::Of(rFrameFeature* feature) {
  if (!feature) return nullptr;
  auto* m = new rFrameMemento;
  m->feature = feature;
  // Keeping the parameter text rather than a matrix lets Restore put back exactly what was there,
  // without a conversion.
  m->transform = feature->GetParameter("Transform");
  return m;
}

bool rFrameDragCommand::rFrameMemento::Restore() {
  rFrameFeature* target = feature.Get();
  if (!target) return false;
  target->SetParameter("Transform", transform);
  target->LocalUpdate(nullptr);
  target->SignalSyncronization(rFeatureNode::Changed, target, nullptr);
  return true;
}

rFrameTranslateCommand::rFrameTranslateCommand() : rFrameDragCommand("TranslateFrame", "simTranslate") {}

rMatrix rFrameTranslateCommand::DraggedWorld() {
  auto* app = dynamic_cast<rApplicationData*>(GetSelectionClass(rApplicationData::ClassID));
  // The utility supplies only the position; the rest of the matrix comes from the object matrix
  // that drag_state handed to the application data.
  rMatrix m = app ? app->GetObjectMatrix() : rMatrix();
  if (auto* translate = dynamic_cast<rTranslateCommand*>(utility_)) m.SetPosition(translate->GetWorldPosition());
  return m;
}

rFrameRotateCommand::rFrameRotateCommand() : rFrameDragCommand("RotateFrame", "simRotate") {}

rMatrix rFrameRotateCommand::DraggedWorld() {
  auto* rotate = dynamic_cast<rRotateCommand*>(utility_);
  return rotate ? rotate->GetAbsolutePosition() : rMatrix();
}

// --- snap --------------------------------------------------------------------------------

rFrameSnapCommand::rFrameSnapCommand() : rCommand(Interactive) {
  SetName("SnapFrame");
  AddState(&rFrameSnapCommand::State_Init);
  AddState(&rFrameSnapCommand::State_SelectSnapTarget);
  AddState(&rFrameSnapCommand::State_Snap);
}

rFrameSnapCommand::~rFrameSnapCommand() = default;

void rFrameSnapCommand::State_Init() {
  // CreateMemento reads this field, so there is no memento until a snap has found its feature.
  snapped_ = nullptr;
  if (!osnap_) {
    osnap_ = rResolveDragUtility<rOsnapCommand>(*this, "simOsnap");
    if (!osnap_) return;
  }
  if (!SelectedFrame(*this, nullptr)) {
    WarningMessage(rLocalText("Select a frame first"));
    return;
  }
  Message(rLocalText("Snap frame on point"));
  SetNextState(&rFrameSnapCommand::State_SelectSnapTarget);
}

void rFrameSnapCommand::State_SelectSnapTarget() {
  GetCommandManager()->Execute(osnap_, SubStep, nullptr);
  SetNextState(&rFrameSnapCommand::State_Snap);
}

void rFrameSnapCommand::State_Snap() {
  // Set ahead of the early returns, so a pick without a valid point leads to another pick.
  SetNextState(&rFrameSnapCommand::State_SelectSnapTarget);
  if (!osnap_->IsValidSnapPoint()) return;
  rDsgElement* element = nullptr;
  rFrameFeature* feature = SelectedFrame(*this, &element);
  rMatrix world, parent;
  if (!rFrameFeaturePlacement(feature, element, world, parent)) return;
  // CreateMemento takes the feature from here, so this comes before the undo state, and both come
  // before the change.
  snapped_ = feature;
  CreateUndoStateNow();
  // Starting from the present placement keeps the orientation when the target offers a point
  // without a normal.
  rMatrix target = world;
  if (osnap_->IsFrameSnap()) {
    target = osnap_->GetSnapFrame();
  } else {
    if (osnap_->HasSnapNormal()) {
      const rVector& n = osnap_->GetSnapNormal();
      target.SetIJK(n.x, n.y, n.z);
    }
    target.SetPosition(osnap_->GetSnapPoint());
  }
  rSetFrameFeatureWorld(feature, parent, target);
  // The user snaps until ending the command, mostly with Escape.
  WorldChanged();
  BatchRender();
}

rCommandMemento* rFrameSnapCommand::CreateMemento() { return rFrameDragCommand::rFrameMemento::Of(snapped_.Get()); }

int rFrameSnapCommand::Undo(rCommandMemento& memento) {
  auto* m = dynamic_cast<rFrameDragCommand::rFrameMemento*>(&memento);
  return m && m->Restore() ? Restored : 0;
}
