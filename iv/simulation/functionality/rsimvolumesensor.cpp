/*
 * Detects components whose meshes reach into a box spanned by the positions of two frames.
 * ProcessVolume sets the box and empties the hit list, then TraverseNode walks the node tree from
 * the world root and compares mesh bounding boxes with it through PolyMeshBBoxTest. The precise
 * method adds a collision test when no mesh lies fully inside. The first hit goes to Report,
 * unless all hits are wanted, in which case they stay in the list. The same two frames place the
 * drawn box, which is refreshed independently of detection.
 */
#include "simulation/functionality/rsimvolumesensor.h"

#include <cmath>

#include "foundation/rassert.h"
#include "foundation/rmatrix.h"
#include "foundation/rstream.h"
#include "local/rxlt.h"
#include "scene/rframe.h"
#include "scene/rgeocontainer.h"
#include "scene/rmaterial.h"
#include "scene/rlayer.h"
#include "scene/rpolymesh.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"

namespace {
constexpr unsigned kMaterialFlags = 512;
// The order is that of the method values, starting at 0: ReadToken stores a word's position less
// one. Words must not be reordered without the values.
constexpr const char kMethodWords[] = "intersect:center_inside:fully_inside:precise";
}  // namespace

rSimVolumeSensor::rSimVolumeSensor()
    : rBoxSensor("DetectionContainer", "ComponentSignal"), materialVar_("VolumeMaterial", 1) {
  AddVariables(nullptr);
  BuildBoxVisualization();
}

rSimVolumeSensor::rSimVolumeSensor(const rSimVolumeSensor& o) : rBoxSensor(o), materialVar_("VolumeMaterial", 1) {
  AddVariables(&o);
  materialVar_.SetValue(o.materialVar_.GetValue());
  BuildBoxVisualization();
}

rSimVolumeSensor::~rSimVolumeSensor() = default;

// Shared by both constructors: o is null for a new sensor and the source for a copy.
void rSimVolumeSensor::AddVariables(const rSimVolumeSensor* o) {
  methodVar_.AddNamedStep(Precise, rxlt("Precise Test"));
  methodVar_.AddNamedStep(Intersect, rxlt("BBox Intersect"));
  methodVar_.AddNamedStep(CenterInside, rxlt("BBox Center Inside"));
  methodVar_.AddNamedStep(FullyInside, rxlt("BBox Fully Inside"));
  materialVar_.SetFlags(kMaterialFlags);
  AddBoxVariables(&materialVar_, o);
}

void rSimVolumeSensor::Evaluate() {
  rFunctionality::Evaluate();
  rASSERT(GetResource());
  UpdateVolumeVisualization();
}

// Only refreshes the drawn box; detection runs in ProcessVolume.
void rSimVolumeSensor::Update(double) { UpdateVolumeVisualization(); }

// Only the frames' positions count, their rotation is ignored. With a frame missing the result is
// false, min and max are not set, and callers must stop.
bool rSimVolumeSensor::Box(rVector& min, rVector& max) {
  rFrame* a = GetFrame1();
  rFrame* b = GetFrame2();
  if (!a || !b) return false;
  GetBoundVectors(a->GetMatrix().GetP(), b->GetMatrix().GetP(), min, max);
  return true;
}

void rSimVolumeSensor::UpdateVolumeVisualization() {
  rVector min, max;
  if (!Box(min, max)) return;
  drawing_.SetGroupShown(show_);
  PlaceBox(min, max);
  box_->SetMaterial(materialVar_.GetValue());
}

// The early returns for a missing frame or world node report nothing and leave the hits of the
// previous run in place.
void rSimVolumeSensor::ProcessVolume() {
  rVector min, max;
  if (!Box(min, max)) return;
  UpdateTree(false);
  rSimNode* node = GetNode();
  rSimNode* world = node ? node->GetWorldRootNode() : nullptr;
  if (!rASSERT(world)) return;
  const rVector half = (max - min) * 0.5;
  // The bound is kept as centre and half extents: corners (1,0,0) and (3,4,6) give half (1,2,3)
  // and centre (2,2,3). TraverseNode reads it in the sensor node's coordinates.
  boxBound_.Set(min + half, half);

  rSimResource* found = nullptr;
  const int method = methodVar_.GetValue();
  hits_.Clear();
  if (method == Precise) {
    UpdateVolumeVisualization();
    // A part fully inside needs no collision test: the fully-inside test
    // runs first under that method, and the precise one comes back after.
    methodVar_.SetValue(FullyInside);
    TraverseNode(world, methodVar_.GetValue());
    methodVar_.SetValue(method);
    if (hits_.Count() > 0) {
      found = hits_[0]->GetResource();
      rASSERT(found);
    } else {
      found = CollideBox(testParent_);
    }
  } else {
    TraverseNode(world, method);
    if (hits_.Count() > 0) {
      found = hits_[0]->GetResource();
      rASSERT(found);
    }
  }
  // With all hits wanted the result is the content of hits_, and no single component is reported.
  if (allHits_) return;
  Report(found);
}

// A result of true ends the whole walk, false lets it go on with the next sibling. The early
// returns of false drop a node together with its subtree, whereas clearing testable skips only the
// node's own meshes and still visits its children.
bool rSimVolumeSensor::TraverseNode(rSimNode* node, int method) {
  if (!node) return false;
  rSimResource* own = GetResource();
  if (!testParent_ && own && node->GetResource() == own) return false;
  bool testable = true;
  if (node->GetResource() && testParent_)
    for (rSimNode* n = GetNode(); n && testable; n = n->GetParent()) testable = n != node;
  // Climbs from the node's parent upwards, so nodes at any depth below the own component's parent
  // are dropped, but that parent itself is not.
  if (!testSiblings_ && own) {
    rSimNode* ownParent = own->GetParent();
    for (rSimNode* a = node->GetParent(); a; a = a->GetParent())
      if (a == ownParent) return false;
  }
  if (testable && onlyContained_) testable = node->IsContained();
  if (testable) {
    const rMatrix sensorWorld = GetNode()->Transform()->GetWorldMatrix();
    const rMatrix m = node->Transform()->GetInverseWorldMatrix() * sensorWorld;
    // m leads from sensor coordinates to those of the node. A miss also skips the children, so
    // this relies on the node's bound enclosing them.
    if (!node->GetBound()->Intersects(boxBound_, m)) return false;
    rGeometry* geometry = node->GetGeometry();
    rGeoContainer* container = geometry ? geometry->GetContainer() : nullptr;
    if (container && container->Count() > 0) {
      const rBound cb = container->GetBound();
      rMatrix sensorInverse = sensorWorld;
      sensorInverse.Invert();
      const rMatrix n = sensorInverse * node->Transform()->GetWorldMatrix();
      // The two bounds are tested against each other in both directions, each time in the other's
      // coordinates, to rule out most misses before the loop over the meshes.
      if (cb.Intersects(boxBound_, m) && boxBound_.Intersects(cb, n)) {
        const rVector c = m.Transform(boxBound_.GetCenter());
        const rVector h = m.DilationProduct(boxBound_.GetHalfDiagonal());
        for (int i = 0; i < container->Count(); ++i) {
          rGeoSet* set = container->GetSet(i);
          // Sets that are disabled, not shown or on an invisible layer cannot cause a hit.
          if (!set || set->GetKind() != rGeoSet::MeshSet || !set->GetEnable() || !set->TestFlags(rGeoSet::Shown))
            continue;
          if (set->GetLayer() && !set->GetLayer()->GetVisibility(0)) continue;
          if (!PolyMeshBBoxTest(c, h, static_cast<rPolyMesh*>(set), method)) continue;
          hits_.Add(node);
          // Leaving at the first matching mesh enters the node just once. When all hits are wanted
          // this returns false: the walk continues with the siblings, but the children of the hit
          // node are not visited.
          return !allHits_;
        }
      }
    }
  }
  for (rSimNode* c = node->GetFirstChild(); c; c = c->GetNextSibling())
    if (TraverseNode(c, method)) return true;
  return false;
}

// Compares centre distance d with the half extents e of the mesh and h of the sensor box, and
// every axis must pass. With h = 5 and e = 2, Intersect needs d < 7, CenterInside d <= 5 and
// FullyInside d <= 3, so d = 4 passes the first two only. Boxes that merely touch do not
// intersect, and a mesh larger than the box is never fully inside.
bool rSimVolumeSensor::PolyMeshBBoxTest(const rVector& c, const rVector& h, rPolyMesh* mesh, int method) {
  if (!mesh) return false;
  const rBBox& box = mesh->GetBBox();
  if (!box.IsValid()) return false;
  const rVector m = box.GetCenter();
  const rVector e = box.GetHalfDiagonal();
  const double d[3] = {std::fabs(m.x - c.x), std::fabs(m.y - c.y), std::fabs(m.z - c.z)};
  const double es[3] = {e.x, e.y, e.z};
  const double hs[3] = {h.x, h.y, h.z};
  for (int a = 0; a < 3; ++a) {
    switch (method) {
      case Intersect:
        if (!(d[a] < es[a] + hs[a])) return false;
        break;
      case CenterInside:
        if (!(d[a] <= hs[a])) return false;
        break;
      case FullyInside:
        if (!(d[a] <= hs[a] - es[a])) return false;
        break;
      // Precise ends up here and matches nothing, which is why ProcessVolume walks the tree with
      // FullyInside instead.
      default: return false;
    }
  }
  return true;
}

// The case numbers are positions in the key list, counted from 1. A new key belongs at the end, or
// the cases after it have to be renumbered.
bool rSimVolumeSensor::ReadToken(rStream* s, rString& key) {
  switch (key.KeyIndex("FrameLower:ResourceSignal:TransformUpdate:ShowVolume:Sampling:SampleFrequency:"
                       "RangeFunctionality:VolumeMaterial:ResourceBoolSignal:FrameUpper:TestMethod:AllHits:"
                       "TestOnlyContained:TestSiblings:TestParent:AnswerMiss")) {
    case 1: return lower_.ReadValue(s) && s->Assert();
    case 2: return componentVar_.ReadValue(s) && s->Assert();
    case 3: return ReadFlag(s, updateScene_);
    case 4: return ReadFlag(s, show_);
    case 5: return ReadFlag(s, useSampling_);
    case 6: return ReadSampleTime(s);
    case 7: return containerVar_.ReadValue(s) && s->Assert();
    case 8: return materialVar_.ReadValue(s) && s->Assert();
    case 9: return boolVar_.ReadValue(s) && s->Assert();
    case 10: return upper_.ReadValue(s) && s->Assert();
    case 11: {
      rString word;
      *s >> word;
      if (!s->Assert()) return false;
      const int k = word.Lower().KeyIndex(kMethodWords);
      // "Center_inside" is lowered, found at position 2 and stored as 1. An unknown word selects
      // Intersect and does not fail the read.
      methodVar_.SetValue(k > 0 ? k - 1 : Intersect);
      return true;
    }
    case 12: return ReadFlag(s, allHits_);
    case 13: return ReadFlag(s, onlyContained_);
    case 14: return ReadFlag(s, testSiblings_);
    case 15: return ReadFlag(s, testParent_);
    case 16: return ReadFlag(s, answerMiss_);
    default: return rFunctionality::ReadToken(s, key);
  }
}

bool rSimVolumeSensor::WriteContent(rStream* s) {
  if (!rFunctionality::WriteContent(s)) return false;
  WriteRef(s, "FrameLower", lower_);
  WriteRef(s, "FrameUpper", upper_);
  WriteRef(s, "ResourceSignal", componentVar_);
  WriteRef(s, "ResourceBoolSignal", boolVar_);
  WriteRef(s, "RangeFunctionality", containerVar_);
  *s << "TransformUpdate " << (updateScene_ ? 1 : 0) << "\n";
  *s << "ShowVolume " << (show_ ? 1 : 0) << "\n";
  *s << "Sampling " << (useSampling_ ? 1 : 0) << "\n";
  WriteAnswerMiss(s);
  *s << "SampleFrequency " << sampleTime_ << "\n";
  *s << "VolumeMaterial ";
  materialVar_.WriteValue(s);
  *s << "\n";
  // Intersect is not written, so reading it back relies on the sensor already having that method
  // when no "TestMethod" line comes.
  if (const int m = methodVar_.GetValue(); m != Intersect) {
    const char* word = m == CenterInside ? "Center_inside" : m == FullyInside ? "Fully_inside" : m == Precise ? "Precise" : "Intersect";
    *s << "TestMethod " << word << "\n";
  }
  *s << "AllHits " << (allHits_ ? 1 : 0) << "\n";
  *s << "TestOnlyContained " << (onlyContained_ ? 1 : 0) << "\n";
  *s << "TestSiblings " << (testSiblings_ ? 1 : 0) << "\n";
  *s << "TestParent " << (testParent_ ? 1 : 0) << "\n";
  return s->Assert();
}
