/*
 * Implements the scene tree's feature nodes: some emit stored or computed geometry, some push a
 * transform or pick a child, and the operations rework the meshes their children emitted.
 * Evaluation runs through LocalEvaluateBegin and LocalEvaluateEnd. A primitive builds its mesh in
 * Begin, while an operation notes in Begin how many sets the root container holds and in End
 * passes the meshes added since then to Generate. Generate lists new sets and the operands they
 * replace, and End swaps them in the container. The readers and writers at the top handle the
 * nested text blocks in which geometry is stored, and rely on points being given before whatever
 * refers to them.
 */
#include "service/rfeatures.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <unordered_map>

#include "foundation/rstream.h"
#include "foundation/rtexthook.h"
#include "foundation/rtokenblock.h"
#include "foundation/ruri.h"
#include "scene/rframe.h"
#include "scene/rgeocontainer.h"
#include "scene/rlineset.h"
#include "scene/rmaterial.h"
#include "scene/rmessage.h"
#include "scene/rpolymesh.h"
#include "service/rgeoreader.h"
#include "service/rmatreader.h"

namespace {

// Sections of round primitives: fewer than 3 make no solid, and an
// expression that runs away must not exhaust memory.
constexpr int kMinSections = 3;
// Upper end of the section count. With it the largest sphere has 256 sections and 128 stacks, so
// 127 rings of 256 points plus two poles, 32514 points.
constexpr int kMaxSections = 256;
// Mesh sizes accepted from a Geometry block.
constexpr long long kMaxCount = 50000000;

// Brings a section count into the range without reporting it: 2 becomes 3, 16 stays, 1000 becomes
// 256.
int ClampSections(int n) { return n < kMinSections ? kMinSections : n > kMaxSections ? kMaxSections : n; }

// Ends a read by throwing, with the stream's current location in the text. Being noreturn, it lets
// the readers call it in the middle of a loop and rely on the checked condition afterwards.
[[noreturn]] void Corrupt(rStream* s, const rString& what) {
  throw rMessage(rLocalText("Syntax error"), what + " " + rLocalText("at") + " " + s->GetLocation(),
                 rMessage::Highlight | rMessage::Error);
}

// Reads a count between 0 and kMaxCount. The upper limit fits an int, so the loops that run up to
// a count may cast their index to int without overflow.
long long ReadCount(rStream* s) {
  // Starts out of range, so a read that leaves the variable untouched is refused by the same test.
  long long n = -1;
  *s >> n;
  if (s->GetError() != rStream::NoError || n < 0 || n > kMaxCount) Corrupt(s, rLocalText("Bad count"));
  return n;
}

double ReadNumber(rStream* s) {
  double d = 0.0;
  *s >> d;
  if (s->GetError() != rStream::NoError) Corrupt(s, rLocalText("Number expected"));
  return d;
}

// Reports an unknown key and steps over its data, so that reading goes on with the next key. The
// key itself has been consumed already; a section that cannot be skipped leaves no known place to
// resume and ends the read.
void SkipUnknownKey(rStream* s, const rString& key) {
  // The context tied to the stream is preferred, so the message joins the others of the same load;
  // without one it goes to the general context.
  rMessageContext* c = rMessageContext::GetFrom(s);
  (c ? c : rMessageContext::Get())->AddMessage(rLocalText("Unknown token encountered") + ": " + key);
  rString fault;
  if (!rTokenBlock::SkipSection(*s, &fault))
    throw rMessage(rLocalText("File corrupted"), fault, rMessage::Highlight | rMessage::Error);
}

// Reads the "{" of a block; a missing one, or a block nested too deep, is
// corrupt.
void OpenBlock(rTokenBlock& block, rStream* s) {
  if (block.Open()) return;
  // Open fails for two reasons. With an error text set on the stream, that text is the message;
  // without one, the brace is simply missing and Corrupt adds the location.
  if (!s->GetErrorText().IsEmpty())  // the text names the place already
    throw rMessage(rLocalText("Syntax error"), s->GetErrorText(), rMessage::Highlight | rMessage::Error);
  Corrupt(s, rString("\"{\" ") + rLocalText("expected"));
}

// The items every set block may hold ("Name", "Material"); false for any
// other token.
bool ReadSetItem(const rStringToken& t, rStream* s, rGeoSet& set) {
  // Nothing is read from the stream before the token is recognised, so on false the caller can
  // still try its own keys on the same token.
  if (t != "Name" && t != "Material") return false;
  rString name;
  if (t == "Name") {
    if (!name.Read(*s)) Corrupt(s, rLocalText("Name expected"));
    set.SetName(name);
  } else {
    if (!name.Read(*s)) Corrupt(s, rLocalText("Material name expected"));
    // An empty name is how the writers store a set without a material, so it is turned back into a
    // null pointer and not looked up.
    set.SetMaterial(name.IsEmpty() ? nullptr : rMatReader::FindMaterial(name.c_str(), true));
  }
  return true;
}

// Reads the body of a Mesh block, the keyword having been consumed by the caller, and returns a
// new mesh that the caller must take over. Points must come before UVs and Polygons, since both
// are checked against the points read so far.
rPolyMesh* ReadMesh(rStream* s) {
  auto* mesh = new rPolyMesh();
  try {
    rTokenBlock block(s);
    OpenBlock(block, s);
    rStringToken t;
    for (;;) {
      if (!block.Next(t)) {
        // Next also returns false when the data ends or fails, so IsClosed is needed to tell a
        // proper closing brace from a truncated block.
        if (block.IsClosed()) break;
        Corrupt(s, rLocalText("Mesh block not closed"));
      }
      // The branch is empty because ReadSetItem has already read and stored the value.
      if (ReadSetItem(t, s, *mesh)) {
      } else if (t == "Points") {
        // A second list would append to the first and shift the meaning of the counts and indices
        // that follow, so it is refused once the mesh has points.
        if (mesh->PointCount() > 0) Corrupt(s, rLocalText("Points given twice"));
        long long n = ReadCount(s);
        for (long long i = 0; i < n; ++i) {
          // The three reads are separate declarators, which are evaluated from left to right. As
          // arguments of one call their order would be unspecified and the coordinates could
          // change places.
          double x = ReadNumber(s), y = ReadNumber(s), z = ReadNumber(s);
          mesh->AddPoint(x, y, z);
        }
      } else if (t == "UVs") {
        long long n = ReadCount(s);
        // UVs carry no index: pair i belongs to point i, so the two counts must agree.
        if (n != mesh->PointCount()) Corrupt(s, rLocalText("UV count differs from the point count"));
        for (long long i = 0; i < n; ++i) {
          double u = ReadNumber(s), v = ReadNumber(s);
          mesh->GetPoint(int(i))->SetUV(float(u), float(v));
        }
      } else if (t == "Polygons") {
        long long n = ReadCount(s);
        for (long long i = 0; i < n; ++i) {
          long long corners = ReadCount(s);
          if (corners < 3) Corrupt(s, rLocalText("A polygon needs three corners"));
          rPolygon* p = mesh->NewPolygon();
          for (long long k = 0; k < corners; ++k) {
            // Each index is zero based and checked before GetPoint is called with it. With 8
            // points, 0 to 7 are accepted and 8 is corrupt.
            long long index = -1;
            *s >> index;
            if (s->GetError() != rStream::NoError || index < 0 || index >= mesh->PointCount())
              Corrupt(s, rLocalText("Bad point index"));
            p->AddVertex(mesh->GetPoint(int(index)));
          }
        }
      } else if (t == "BackFaces") {
        int on = 0;
        *s >> on;
        mesh->SetUseBackface(on != 0);
      } else {
        SkipUnknownKey(s, t);
      }
      // Catches a failed read in a branch that does not test the stream itself, such as BackFaces,
      // before the next token is taken.
      if (s->GetError() != rStream::NoError) Corrupt(s, s->GetErrorText());
    }
  } catch (...) {
    // Until the return the mesh belongs to this function, so an error from a nested reader has to
    // free it before passing on.
    delete mesh;
    throw;
  }
  // Done once after the block is complete, not after each polygon, because the keys may still
  // change the mesh until then.
  mesh->Update(true);
  return mesh;
}

// Writes the block that ReadMesh reads. The order matters: Points first, then UVs, then Polygons,
// as the reader checks the last two against the points.
void WriteMesh(rStream* s, const rPolyMesh& mesh) {
  *s << "Mesh\n{\nName ";
  mesh.GetName().Write(*s);
  *s << "\nMaterial ";
  rString(mesh.GetMaterial() ? mesh.GetMaterial()->GetName() : rString()).Write(*s);
  // Written only when set; a mesh read without this key keeps the value it was constructed with.
  if (mesh.GetUseBackface()) *s << "\nBackFaces 1";
  *s << "\nPoints " << mesh.PointCount() << "\n";
  bool uvs = false;
  for (const rPolyPoint* p : mesh.Points()) {
    *s << p->position.x << " " << p->position.y << " " << p->position.z << "\n";
    // One point with a nonzero u or v is enough to write UVs for the whole list, since the reader
    // wants as many pairs as points.
    uvs = uvs || p->u != 0.0f || p->v != 0.0f;
  }
  if (uvs) {
    *s << "UVs " << mesh.PointCount() << "\n";
    for (const rPolyPoint* p : mesh.Points()) *s << double(p->u) << " " << double(p->v) << "\n";
  }
  // Corners name points by their place in the list.
  std::unordered_map<const rPolyPoint*, int> index;
  // Built once so that a corner finds its number by a hash lookup. Searching the point list for
  // each corner would make large meshes quadratic to write.
  for (int i = 0; i < mesh.PointCount(); ++i) index[mesh.GetPoint(i)] = i;
  *s << "Polygons " << mesh.PolygonCount() << "\n";
  for (const rPolygon* poly : mesh.Polygons()) {
    *s << poly->VertexCount();
    for (const rVertex* v : poly->Vertices()) *s << " " << index[v->GetPoint()];
    *s << "\n";
  }
  *s << "}\n";
}

// Reads the body of a Lines block in the same way as ReadMesh, with the same ownership rule.
// Points must precede Lines, whose indices refer to them, while Curve has control points of its
// own and may stand anywhere.
rLineSet* ReadLines(rStream* s) {
  auto* set = new rLineSet();
  try {
    rTokenBlock block(s);
    OpenBlock(block, s);
    rStringToken t;
    for (;;) {
      if (!block.Next(t)) {
        if (block.IsClosed()) break;
        Corrupt(s, rLocalText("Line block not closed"));
      }
      if (ReadSetItem(t, s, *set)) {
      } else if (t == "Points") {
        if (set->PointCount() > 0) Corrupt(s, rLocalText("Points given twice"));
        long long n = ReadCount(s);
        for (long long i = 0; i < n; ++i) {
          double x = ReadNumber(s), y = ReadNumber(s), z = ReadNumber(s);
          set->AddPoint(rVector(x, y, z));
        }
      } else if (t == "Lines") {
        long long n = ReadCount(s);
        for (long long i = 0; i < n; ++i) {
          long long count = ReadCount(s);
          // Lines are polylines: a count of 4 is followed by four indices and gives three
          // connected segments.
          if (count < 2) Corrupt(s, rLocalText("A line needs two points"));
          rLine* line = set->NewLine();
          for (long long k = 0; k < count; ++k) {
            long long index = -1;
            *s >> index;
            if (s->GetError() != rStream::NoError || index < 0 || index >= set->PointCount())
              Corrupt(s, rLocalText("Bad point index"));
            line->AddPoint(set->GetPoint(int(index)));
          }
        }
      } else if (t == "Curve") {
        // The set has a single curve, and AllocCurve is called once for it; a second block would
        // otherwise mix its control points with the first or replace them.
        if (set->GetCurve()) Corrupt(s, rLocalText("Curve given twice"));
        long long n = ReadCount(s);
        rCurve* curve = set->AllocCurve();
        for (long long i = 0; i < n; ++i) {
          double x = ReadNumber(s), y = ReadNumber(s), z = ReadNumber(s);
          curve->AddControlPoint(rVector(x, y, z));
        }
      } else {
        SkipUnknownKey(s, t);
      }
      if (s->GetError() != rStream::NoError) Corrupt(s, s->GetErrorText());
    }
  } catch (...) {
    // As in ReadMesh, the set is freed here because the caller has not received it yet.
    delete set;
    throw;
  }
  return set;
}

// Counterpart of ReadLines, with points written ahead of the lines that number them.
void WriteLines(rStream* s, const rLineSet& set) {
  *s << "Lines\n{\nName ";
  set.GetName().Write(*s);
  *s << "\nMaterial ";
  rString(set.GetMaterial() ? set.GetMaterial()->GetName() : rString()).Write(*s);
  *s << "\nPoints " << set.PointCount() << "\n";
  for (const rLinePoint* p : set.Points()) *s << p->position.x << " " << p->position.y << " " << p->position.z << "\n";
  std::unordered_map<const rLinePoint*, int> index;
  // The numbers follow the order in which the points were written just above, which is the order
  // in which the reader will add them again.
  for (int i = 0; i < set.PointCount(); ++i) index[set.GetPoint(i)] = i;
  *s << "Lines " << set.LineCount() << "\n";
  for (const rLine* line : set.Lines()) {
    *s << line->PointCount();
    for (const rLinePoint* p : line->Points()) *s << " " << index[p];
    *s << "\n";
  }
  // A curve without control points is still written, with count 0, so that it exists again after
  // reading.
  if (const rCurve* curve = set.GetCurve()) {
    *s << "Curve " << curve->ControlPointCount() << "\n";
    for (int i = 0; i < curve->ControlPointCount(); ++i) {
      const rVector& p = *curve->GetControlPoint(i);
      *s << p.x << " " << p.y << " " << p.z << "\n";
    }
  }
  *s << "}\n";
}

// --- primitive meshes (outward normals, counter-clockwise from outside) ---

void AddPolygon(rPolyMesh* m, std::initializer_list<rPolyPoint*> pts) {
  rPolygon* p = m->NewPolygon();
  for (rPolyPoint* pt : pts) p->AddVertex(pt);
}

// Adds n points on a circle at height z, starting on +X and running counter-clockwise seen from
// +Z. With n = 4 they lie at 0, 90, 180 and 270 degrees; the start is not repeated, so callers
// close the ring with an index modulo n.
std::vector<rPolyPoint*> Ring(rPolyMesh* m, double radius, double z, int n) {
  std::vector<rPolyPoint*> ring;
  for (int i = 0; i < n; ++i) {
    double a = 2.0 * std::numbers::pi * i / n;
    ring.push_back(m->AddPoint(radius * std::cos(a), radius * std::sin(a), z));
  }
  return ring;
}

// Closes a ring with one n-sided polygon. Ring order faces +Z; for a bottom cap the corners are
// taken from last to first, which turns the face towards -Z.
void AddCap(rPolyMesh* m, const std::vector<rPolyPoint*>& ring, bool up) {
  rPolygon* p = m->NewPolygon();
  int n = int(ring.size());
  for (int i = 0; i < n; ++i) p->AddVertex(ring[std::size_t(up ? i : n - 1 - i)]);
}

// A frustum around Z from z = 0 (radius r0) to z = h (radius r1); a radius of
// 0 makes an apex.
rPolyMesh* Frustum(double r0, double r1, double h, int n) {
  auto* m = new rPolyMesh();
  // The test is for exact zero, so a tiny radius still gives a full ring and a cap.
  bool apex0 = r0 == 0.0, apex1 = r1 == 0.0;
  std::vector<rPolyPoint*> b, t;
  rPolyPoint* bottomApex = nullptr;
  rPolyPoint* topApex = nullptr;
  if (apex0) bottomApex = m->AddPoint(0.0, 0.0, 0.0); else b = Ring(m, r0, 0.0, n);
  if (apex1) topApex = m->AddPoint(0.0, 0.0, h); else t = Ring(m, r1, h, n);
  if (apex0 && apex1) return m;  // a line has no faces
  for (int i = 0; i < n; ++i) {
    // Wraps the last side back to the first point: with 16 sections, side 15 joins points 15 and
    // 0.
    int j = (i + 1) % n;
    auto bi = std::size_t(i), bj = std::size_t(j);
    // An apex turns the quad into a triangle by replacing two corners with one point. Repeating
    // the apex as two corners would leave an edge of no length.
    if (apex0) AddPolygon(m, {bottomApex, t[bj], t[bi]});
    else if (apex1) AddPolygon(m, {b[bi], b[bj], topApex});
    else AddPolygon(m, {b[bi], b[bj], t[bj], t[bi]});
  }
  // An end that is an apex has an empty ring, so a cap there would be a polygon without corners.
  if (!apex0) AddCap(m, b, false);
  if (!apex1) AddCap(m, t, true);
  return m;
}

// Gives the registry a plain function for each class, all with the same signature. The node is
// newly allocated and passes to whoever calls the creator.
template <class T>
rFeatureNode* Make() {
  return new T();
}

}  // namespace

// The feature classes of this library, entered when the feature registry is
// built (rfeature.cpp), so they never depend on a static object of this unit.
void rEnterBuiltInFeatures(std::map<rString, rFeatureLoader::Creator>& creators) {
  creators.emplace("rGeoFeature", &Make<rGeoFeature>);
  creators.emplace("rTransformFeature", &Make<rTransformFeature>);
  creators.emplace("rFrameFeature", &Make<rFrameFeature>);
  creators.emplace("rSwitchFeature", &Make<rSwitchFeature>);
  creators.emplace("rPrimitiveBoxFeature", &Make<rPrimitiveBoxFeature>);
  creators.emplace("rPrimitiveCylinderFeature", &Make<rPrimitiveCylinderFeature>);
  creators.emplace("rPrimitiveConeFeature", &Make<rPrimitiveConeFeature>);
  creators.emplace("rPrimitiveSphereFeature", &Make<rPrimitiveSphereFeature>);
  creators.emplace("rCreatorFeature", &Make<rCreatorFeature>);
  creators.emplace("rPlaneFeature", &Make<rPlaneFeature>);
  creators.emplace("rBooleanFeature", &Make<rBooleanFeature>);
  creators.emplace("rExtrudeFeature", &Make<rExtrudeFeature>);
  creators.emplace("rRevolveFeature", &Make<rRevolveFeature>);
  creators.emplace("rMirrorFeature", &Make<rMirrorFeature>);
  creators.emplace("rLinearCloneFeature", &Make<rLinearCloneFeature>);
  creators.emplace("rAngularCloneFeature", &Make<rAngularCloneFeature>);
}

// ---------------------------------------------------------------- rGeoFeature

rGeoFeature::rGeoFeature() : geometry_(new rGeoContainer()) {}

// Makes a deep copy: sets are cloned and texture objects duplicated, since the destructor deletes
// the texture objects and two features sharing them would delete them twice.
rGeoFeature::rGeoFeature(const rGeoFeature& o)
    : rFeatureNode(o), geometry_(new rGeoContainer()), fileUri_(o.fileUri_), loaded_(o.loaded_) {
  for (int i = 0; i < o.geometry_->Count(); ++i) geometry_->AddSet(o.geometry_->GetSet(i)->Clone(), true);
  for (const TexObject* t : o.texObjects_) texObjects_.push_back(new TexObject(*t));
}

rGeoFeature::~rGeoFeature() {
  for (TexObject* t : texObjects_) delete t;
}

void rGeoFeature::AddMesh(rPolyMesh* mesh) { geometry_->AddSet(mesh, true); }

// A set counts as this feature's own in two cases: it lies in the stored geometry, or it names
// this feature as its origin, as a set placed elsewhere by evaluation can.
bool rGeoFeature::ContainsSet(const rGeoSet* set) const {
  if (!set) return false;
  return geometry_->FindSet(set) >= 0 || set->GetFeatureObject() == this;
}

// Replaces the stored geometry by a file's content. The file is read into a local container first,
// and the old content is cleared only when that has succeeded.
void rGeoFeature::ReadGeometry(const rUri& uri) {
  rGeoContainer read;
  rGeoReader::ReadFile(uri, read);  // throws, leaving the feature as it was
  geometry_->Clear();
  read.MoveContent(geometry_.get());
  fileUri_ = uri;
  loaded_ = true;
}

// Takes the Geometry key and leaves others to the base class. The block's sets are added to those
// already stored.
bool rGeoFeature::ReadToken(const rString& key, rStream* s) {
  if (key != "Geometry") return rFeatureNode::ReadToken(key, s);
  ReadGeometryBlock(s, *geometry_);
  return true;
}

// The base class writes its part first, and the result then depends on the stream's error state
// after the geometry block.
bool rGeoFeature::WriteContent(rStream* s) const {
  rFeatureNode::WriteContent(s);
  return WriteGeometryBlock(s, *geometry_);
}

void rGeoFeature::ReadGeometryBlock(rStream* s, rGeoContainer& container) {
  rTokenBlock block(s);
  OpenBlock(block, s);
  rStringToken t;
  for (;;) {
    if (!block.Next(t)) {
      if (block.IsClosed()) return;
      Corrupt(s, rLocalText("Geometry block not closed"));
    }
    if (t == "Mesh")
      container.AddSet(ReadMesh(s), true);
    else if (t == "Lines")
      container.AddSet(ReadLines(s), true);
    else
      SkipUnknownKey(s, t);
  }
}

// Writes meshes and line sets; a set of another type is passed over, as the block format has no
// keyword for it.
bool rGeoFeature::WriteGeometryBlock(rStream* s, const rGeoContainer& container) {
  *s << "Geometry\n{\n";
  for (int i = 0; i < container.Count(); ++i)
    if (auto* mesh = dynamic_cast<const rPolyMesh*>(container.GetSet(i)))
      WriteMesh(s, *mesh);
    else if (auto* lines = dynamic_cast<const rLineSet*>(container.GetSet(i)))
      WriteLines(s, *lines);
  *s << "}\n";
  return s->GetError() == rStream::NoError;
}

bool rGeoFeature::LocalEvaluateBegin(rFeatureEvaluation* ev, bool) {
  // Stored sets go out through EmitSet, which takes them by reference, and stay in this feature
  // for the next evaluation. Freshly built meshes are handed over through EmitNewSet instead.
  for (int i = 0; i < geometry_->Count(); ++i) EmitSet(ev, *geometry_->GetSet(i));
  return true;
}

// ---------------------------------------------------- transform and frame

namespace {
// Ends with a null pointer, which marks the end for code walking the list, as in the other
// parameter tables. The strings must match those given to AddParameter.
const char* const kTransformParams[] = {"Transform", nullptr};
}

rTransformFeature::rTransformFeature() { AddParameter("Transform", ""); }

const char* const* rTransformFeature::GetParameterNames() const { return kTransformParams; }

rMatrix rTransformFeature::GetLocalTransform() const { return GetMatrixParameter("Transform"); }

// Pushes the local transform so that it applies to what is evaluated before the matching End. Push
// and pop must stay paired, or later features would be placed by a leftover transform.
bool rTransformFeature::LocalEvaluateBegin(rFeatureEvaluation* ev, bool) {
  ev->PushTransform(GetLocalTransform());
  return true;
}

void rTransformFeature::LocalEvaluateEnd(rFeatureEvaluation* ev, bool) { ev->PopTransform(); }

rFrameFeature::rFrameFeature() : frame_(new rFrame()) { frame_->SetUserData(this); }

// The new frame is a copy of the source's frame, so its user data is set again: it must lead back
// to this feature and not to the one copied from.
rFrameFeature::rFrameFeature(const rFrameFeature& o) : rTransformFeature(o), frame_(new rFrame(*o.frame_)) {
  frame_->SetUserData(this);
}

rFrameFeature::~rFrameFeature() = default;

bool rFrameFeature::ReadToken(const rString& key, rStream* s) {
  if (key != "Frame") return rTransformFeature::ReadToken(key, s);
  rString name;
  // A name that cannot be read leaves the frame's present name. The key still counts as handled,
  // so the base class does not see it.
  if (name.Read(*s)) frame_->SetName(name);
  return true;
}

bool rFrameFeature::WriteContent(rStream* s) const {
  rTransformFeature::WriteContent(s);
  *s << "Frame ";
  frame_->GetName().Write(*s);
  *s << "\n";
  return s->GetError() == rStream::NoError;
}

bool rFrameFeature::LocalEvaluateBegin(rFeatureEvaluation* ev, bool flag) {
  // The base class must push first: GetTransform then includes this feature's own transform, and
  // the frame receives the accumulated placement instead of the parent's.
  rTransformFeature::LocalEvaluateBegin(ev, flag);
  frame_->SetMatrix(ev->GetTransform());
  return true;
}

// -------------------------------------------------------------------- switch

namespace {
const char* const kSwitchParams[] = {"Selector", nullptr};
}

rSwitchFeature::rSwitchFeature() { AddParameter("Selector", "1"); }

const char* const* rSwitchFeature::GetParameterNames() const { return kSwitchParams; }

// The base class is still called with the container argument, but its answer is dropped and the
// result is false in every case. Which child counts depends on the selector, so the children
// cannot be treated as one fixed body of geometry.
bool rSwitchFeature::GeometryOptimizationPossible(rFeatureEvaluation* ev, rGeoContainer** container) {
  rFeatureNode::GeometryOptimizationPossible(ev, container);
  return false;
}

void rSwitchFeature::GetActiveChildren(std::vector<rFeatureNode*>& out) {
  out.clear();
  // The selector counts from 1: 1 picks child 0 and 3 picks child 2. Zero and negative values pick
  // none, and so does a selector for which GetChild returns null.
  int k = GetSelector();
  if (k < 1) return;
  if (rFeatureNode* c = GetChild(k - 1)) out.push_back(c);
}

// ---------------------------------------------------------------- primitives

rPrimitiveFeature::rPrimitiveFeature() : material_(new rMaterialVariable("Material")) {
  GetVariableSpace().Add(material_);
}

rPrimitiveFeature::rPrimitiveFeature(const rPrimitiveFeature& o)
    : rFeatureNode(o),
      material_(dynamic_cast<rMaterialVariable*>(GetVariableSpace().rVariableSpace::Find("Material"))) {
  if (!material_) {
    material_ = new rMaterialVariable("Material");
    GetVariableSpace().Add(material_);
    // Reached when the copied space holds no such variable: a new one is added and takes over the
    // source's material.
    material_->SetValue(o.GetMaterial());
  }
}

rMaterial* rPrimitiveFeature::GetMaterial() const { return material_ ? material_->GetValue() : nullptr; }

bool rPrimitiveFeature::ReadToken(const rString& key, rStream* s) {
  if (key != "Material") return rFeatureNode::ReadToken(key, s);
  material_->ReadValue(s);
  return true;
}

bool rPrimitiveFeature::WriteContent(rStream* s) const {
  rFeatureNode::WriteContent(s);
  *s << "Material ";
  material_->WriteValue(s);
  *s << "\n";
  return s->GetError() == rStream::NoError;
}

// Shared by the primitives: MakeMesh supplies the shape, and the name and material are set here
// before the mesh is emitted.
bool rPrimitiveFeature::LocalEvaluateBegin(rFeatureEvaluation* ev, bool) {
  rPolyMesh* mesh = MakeMesh();
  // No mesh means nothing to emit, which is not a failure, so evaluation continues.
  if (!mesh) return true;
  mesh->SetName(GetName());
  // Without a material the mesh is left as built; a null material is not assigned.
  if (rMaterial* m = GetMaterial()) mesh->SetMaterial(m);
  mesh->Update(true);
  EmitNewSet(ev, mesh);
  return true;
}

namespace {
const char* const kBoxParams[] = {"Length", "Width", "Height", nullptr};
const char* const kCylinderParams[] = {"Radius", "Height", "Sections", nullptr};
const char* const kConeParams[] = {"BottomRadius", "TopRadius", "Height", "Sections", nullptr};
const char* const kSphereParams[] = {"Radius", "Sections", nullptr};
}  // namespace

rPrimitiveBoxFeature::rPrimitiveBoxFeature() {
  AddParameter("Length", "100");
  AddParameter("Width", "100");
  AddParameter("Height", "100");
}

const char* const* rPrimitiveBoxFeature::GetParameterNames() const { return kBoxParams; }

// Builds a box centred on the origin in X and Y that stands on z = 0, hence the halved length and
// width but full height.
rPolyMesh* rPrimitiveBoxFeature::MakeMesh() const {
  double l = GetDoubleParameter("Length", 100.0) / 2.0;
  double w = GetDoubleParameter("Width", 100.0) / 2.0;
  double h = GetDoubleParameter("Height", 100.0);
  auto* m = new rPolyMesh();
  rPolyPoint* p[8];
  // The bits of i choose the corner: bit 0 the X side, bit 1 the Y side, bit 2 the top. With the
  // default sizes i = 5 (binary 101) gives (50, -50, 100). The corner lists below depend on this
  // numbering.
  for (int i = 0; i < 8; ++i) p[i] = m->AddPoint((i & 1) ? l : -l, (i & 2) ? w : -w, (i & 4) ? h : 0.0);
  AddPolygon(m, {p[0], p[2], p[3], p[1]});  // bottom
  AddPolygon(m, {p[4], p[5], p[7], p[6]});  // top
  AddPolygon(m, {p[0], p[1], p[5], p[4]});  // -Y
  AddPolygon(m, {p[2], p[6], p[7], p[3]});  // +Y
  AddPolygon(m, {p[0], p[4], p[6], p[2]});  // -X
  AddPolygon(m, {p[1], p[3], p[7], p[5]});  // +X
  return m;
}

rPrimitiveCylinderFeature::rPrimitiveCylinderFeature() {
  AddParameter("Radius", "50");
  AddParameter("Height", "100");
  AddParameter("Sections", "16");
}

const char* const* rPrimitiveCylinderFeature::GetParameterNames() const { return kCylinderParams; }

rPolyMesh* rPrimitiveCylinderFeature::MakeMesh() const {
  double r = GetDoubleParameter("Radius", 50.0);
  // A cylinder is a frustum with equal radii; with radius 0 both ends are apexes and the mesh has
  // two points and no faces.
  return Frustum(r, r, GetDoubleParameter("Height", 100.0), ClampSections(GetIntParameter("Sections", 16)));
}

rPrimitiveConeFeature::rPrimitiveConeFeature() {
  AddParameter("BottomRadius", "50");
  AddParameter("TopRadius", "0");
  AddParameter("Height", "100");
  AddParameter("Sections", "16");
}

const char* const* rPrimitiveConeFeature::GetParameterNames() const { return kConeParams; }

rPolyMesh* rPrimitiveConeFeature::MakeMesh() const {
  return Frustum(GetDoubleParameter("BottomRadius", 50.0), GetDoubleParameter("TopRadius", 0.0),
                 GetDoubleParameter("Height", 100.0), ClampSections(GetIntParameter("Sections", 16)));
}

rPrimitiveSphereFeature::rPrimitiveSphereFeature() {
  AddParameter("Radius", "50");
  AddParameter("Sections", "16");
}

const char* const* rPrimitiveSphereFeature::GetParameterNames() const { return kSphereParams; }

// Builds the sphere around the origin from two poles and rings of latitude: triangles at the
// poles, quads between neighbouring rings.
rPolyMesh* rPrimitiveSphereFeature::MakeMesh() const {
  double r = GetDoubleParameter("Radius", 50.0);
  int n = ClampSections(GetIntParameter("Sections", 16));
  // Two stacks are the least that leave a ring between the poles, and front() and back() below
  // need one. 16 sections give 8 stacks and 7 rings; 3 sections give 2 stacks and one ring on the
  // equator.
  int stacks = n / 2 < 2 ? 2 : n / 2;
  auto* m = new rPolyMesh();
  rPolyPoint* north = m->AddPoint(0.0, 0.0, r);
  std::vector<std::vector<rPolyPoint*>> rings;
  for (int k = 1; k < stacks; ++k) {
    double theta = std::numbers::pi * k / stacks;
    rings.push_back(Ring(m, r * std::sin(theta), r * std::cos(theta), n));
  }
  rPolyPoint* south = m->AddPoint(0.0, 0.0, -r);
  for (int i = 0; i < n; ++i) {
    auto a = std::size_t(i), b = std::size_t((i + 1) % n);
    AddPolygon(m, {north, rings.front()[a], rings.front()[b]});
    // Written as k + 1 < size to avoid subtracting from an unsigned size. With a single ring the
    // loop does not run, and both poles join that ring.
    for (std::size_t k = 0; k + 1 < rings.size(); ++k)
      AddPolygon(m, {rings[k][a], rings[k + 1][a], rings[k + 1][b], rings[k][b]});
    AddPolygon(m, {south, rings.back()[b], rings.back()[a]});
  }
  return m;
}

// ---------------------------------------------------------- plane, operations

rPlaneFeature::rPlaneFeature() { AddParameter("Transform", ""); }
const char* const* rPlaneFeature::GetParameterNames() const { return kTransformParams; }

namespace {
const char* const kBooleanParams[] = {"Operation", nullptr};
const char* const kExtrudeParams[] = {"Length", nullptr};
const char* const kRevolveParams[] = {"Angle", "Sections", nullptr};
const char* const kMirrorParams[] = {"Plane", nullptr};
const char* const kLinearCloneParams[] = {"Count", "Step", nullptr};
const char* const kAngularCloneParams[] = {"Count", "Angle", nullptr};
}  // namespace

rBooleanFeature::rBooleanFeature() { AddParameter("Operation", "0"); }
const char* const* rBooleanFeature::GetParameterNames() const { return kBooleanParams; }

// ------------------------------------------------------------- mesh helpers

namespace rMeshOps {

// Reverses the corner order of the listed polygons, or of the whole mesh when which is null. The
// mesh is taken apart and rebuilt in the same polygon order, so pointers to its former polygons,
// including those in which, must not be used afterwards.
void ReversePolygons(rPolyMesh& mesh, const std::vector<rPolygon*>* which) {
  struct Face {
    std::vector<rPolyPoint*> corners;
    // Holds a counted reference, so the material survives the removal of the polygon that carried
    // it.
    rTSmartRefPtr<rMaterial> material;
    unsigned char flags;
    bool reverse;
  };
  std::vector<Face> faces;
  faces.reserve(std::size_t(mesh.PolygonCount()));
  bool any = false;
  for (rPolygon* poly : mesh.Polygons()) {
    Face f{{}, poly->GetMaterial(), poly->flags, true};
    if (which) f.reverse = std::find(which->begin(), which->end(), poly) != which->end();
    any = any || f.reverse;
    for (const rVertex* v : poly->Vertices()) f.corners.push_back(v->GetPoint());
    faces.push_back(std::move(f));
  }
  // With nothing to reverse the mesh is left untouched, and pointers to its polygons remain
  // usable.
  if (!any) return;
  while (mesh.PolygonCount() > 0) mesh.RemovePolygon(mesh.GetPolygon(mesh.PolygonCount() - 1));
  for (Face& f : faces) {
    if (f.reverse) std::reverse(f.corners.begin(), f.corners.end());
    rPolygon* p = mesh.NewPolygon();
    for (rPolyPoint* pt : f.corners) p->AddVertex(pt);
    p->SetMaterial(f.material.Get());
    p->flags = f.flags;
  }
  mesh.Update(true);
}

// Returns six times the signed volume by splitting each polygon into a fan from its first corner;
// a quad gives the triangles 0-1-2 and 0-2-3. A unit cube facing outwards yields 6, facing inwards
// -6. The value is independent of the origin only for a closed mesh.
double SignedVolume6(const rPolyMesh& mesh) {
  double v = 0.0;
  for (const rPolygon* poly : mesh.Polygons()) {
    const auto& vs = poly->Vertices();
    if (vs.size() < 3) continue;
    const rVector& a = vs[0]->GetPoint()->position;
    for (std::size_t i = 1; i + 1 < vs.size(); ++i)
      v += a.Dot(vs[i]->GetPoint()->position.Cross(vs[i + 1]->GetPoint()->position));
  }
  return v;
}

// Copies the polygons of src, or those listed in which, into dst with their points moved by m.
// Material and flags go along. Use reverse when m mirrors, since a reflection turns the faces
// round.
void AppendPolygons(rPolyMesh& dst, const rPolyMesh& src, const rMatrix& m, bool reverse,
                    const std::vector<rPolygon*>* which) {
  // Maps source points to their copies, so corners that share a point in src share one in dst and
  // the faces stay connected. Points are copied on first use, so those used by no copied polygon
  // are left behind. The map lasts for one call: two calls do not share points.
  std::unordered_map<const rPolyPoint*, rPolyPoint*> map;
  auto pointOf = [&](const rPolyPoint* p) {
    auto it = map.find(p);
    if (it != map.end()) return it->second;
    rPolyPoint* q = dst.AddPoint(m.Transform(p->position));
    q->u = p->u;
    q->v = p->v;
    map.emplace(p, q);
    return q;
  };
  for (rPolygon* poly : src.Polygons()) {
    if (which && std::find(which->begin(), which->end(), poly) == which->end()) continue;
    std::vector<rPolyPoint*> corners;
    for (const rVertex* v : poly->Vertices()) corners.push_back(pointOf(v->GetPoint()));
    if (reverse) std::reverse(corners.begin(), corners.end());
    rPolygon* p = dst.NewPolygon();
    for (rPolyPoint* pt : corners) p->AddVertex(pt);
    p->SetMaterial(poly->GetMaterial());
    p->flags = poly->flags;
  }
  dst.Update(true);
}

}  // namespace rMeshOps

namespace {

// An empty mesh that takes the operand's name and material.
rPolyMesh* MeshLike(const rPolyMesh& operand) {
  auto* m = new rPolyMesh();
  m->SetName(operand.GetName());
  m->SetMaterial(operand.GetMaterial());
  m->SetUseBackface(operand.GetUseBackface());
  return m;
}

// A placement from an expression may hold infinities (Tx(1e308 * 10)):
// geometry placed by it would be lost to every bound and pick.
bool FinitePlacement(const rFeatureNode& f, const char* parameter, const rMatrix& m) {
  for (int i = 0; i < 16; ++i)
    if (!std::isfinite(m.Data()[i])) {
      rMessageContext::Get()->AddWarning(rMessage(rLocalText("Error evaluating feature") + ": " + f.GetName() + " (" +
                                                      parameter + ")",
                                                  rLocalText("Placement is not finite"), rMessage::Highlight));
      return false;
    }
  return true;
}

// Turns a closed result outwards: built with one consistent orientation,
// it faces inwards exactly when its volume comes out negative.
void FaceOutwards(rPolyMesh& m) {
  // Brings the mesh up to date before it is measured and possibly rebuilt.
  m.Update(true);
  if (rMeshOps::SignedVolume6(m) < 0.0) rMeshOps::ReversePolygons(m);
}

// The corners of every polygon, and the open edges (from, to) in the
// direction their polygon runs.
struct Profile {
  std::vector<std::vector<int>> faces;
  // Edges without a neighbouring polygon, which form the outline. A sweep raises a wall on these
  // alone; inner edges would make walls inside the solid.
  std::vector<std::pair<int, int>> open;
  std::vector<rVector> points;
};

// Collects plain indices and positions from an operand. It updates and renumbers the mesh, so the
// operand is not left strictly unchanged.
Profile ProfileOf(rPolyMesh& mesh) {
  mesh.Update(true);
  // Must come before the loops: the faces and edges store point->index, which is used as a
  // position in the points list copied next.
  mesh.RenumberPoints();
  Profile pr;
  for (const rPolyPoint* p : mesh.Points()) pr.points.push_back(p->position);
  for (const rPolygon* poly : mesh.Polygons()) {
    if (poly->VertexCount() < 3) continue;
    std::vector<int> f;
    for (const rVertex* v : poly->Vertices()) {
      f.push_back(v->GetPoint()->index);
      // A corner stands for the edge to its successor, and a missing mate means that no other
      // polygon shares that edge. The pair keeps the polygon's direction, which SweepFaces needs
      // to orient the walls.
      if (!v->GetMate() && v->GetNext()) pr.open.emplace_back(v->GetPoint()->index, v->GetNext()->GetPoint()->index);
    }
    pr.faces.push_back(std::move(f));
  }
  return pr;
}

// A polygon through the given points, with repeated neighbours (points on
// a revolve's axis) dropped; fewer than three corners make none.
void AddRing(rPolyMesh* m, std::vector<rPolyPoint*> corners) {
  std::vector<rPolyPoint*> ring;
  for (rPolyPoint* p : corners)
    if (ring.empty() || ring.back() != p) ring.push_back(p);
  while (ring.size() > 1 && ring.front() == ring.back()) ring.pop_back();
  if (ring.size() < 3) return;
  rPolygon* poly = m->NewPolygon();
  for (rPolyPoint* p : ring) poly->AddVertex(p);
}

// Points a sweep made: layer k of profile point i; points on the axis are
// shared by every layer.
struct Layers {
  std::vector<std::vector<rPolyPoint*>> at;  // [layer][point]
  rPolyPoint* operator()(int layer, int i) const { return at[std::size_t(layer)][std::size_t(i)]; }
};

// The faces of a sweep between its layers: the first layer's faces, the
// last layer's faces turned round (when capped) and one side face per open
// edge and step, all oriented alike.
void SweepFaces(rPolyMesh* m, const Profile& pr, const Layers& layers, bool closedLoop, bool caps) {
  const int n = int(layers.at.size());
  if (caps) {
    for (const auto& f : pr.faces) {
      std::vector<rPolyPoint*> first, last;
      // The first layer's corners are taken backwards and the last layer's in profile order, so
      // the two ends face away from each other.
      for (auto it = f.rbegin(); it != f.rend(); ++it) first.push_back(layers(0, *it));
      for (int i : f) last.push_back(layers(n - 1, i));
      AddRing(m, first);
      AddRing(m, last);
    }
  }
  // Seventeen layers of an open sweep have 16 steps between them. Sixteen layers of a closed loop
  // also have 16, the last one going from layer 15 to layer 0 through the modulo.
  const int steps = closedLoop ? n : n - 1;
  for (int k = 0; k < steps; ++k) {
    int k1 = (k + 1) % n;
    // The wall runs along the edge in the first layer and back in the next. It thus crosses each
    // end face's edge in the opposite direction, which makes the orientation consistent.
    for (const auto& [a, b] : pr.open) AddRing(m, {layers(k, a), layers(k, b), layers(k1, b), layers(k1, a)});
  }
}

}  // namespace

// ----------------------------------------------------------------- operations

bool rGeneratingFeature::LocalEvaluateBegin(rFeatureEvaluation* ev, bool) {
  rRootFeature* root = GetRootFeature();
  start_ = root && root->GetGeometry() ? root->GetGeometry()->Count() : 0;
  place_ = ev ? ev->GetTransform() : rMatrix();
  return true;
}

void rGeneratingFeature::LocalEvaluateEnd(rFeatureEvaluation*, bool) {
  rRootFeature* root = GetRootFeature();
  rGeoContainer* geo = root ? root->GetGeometry() : nullptr;
  if (!geo) return;
  // What the children placed since this operation began.
  std::vector<rPolyMesh*> operands;
  // Sets before start_ belong to features evaluated earlier. With 5 sets at the start and 2 added
  // by children, indices 5 and 6 are examined. Line sets are not collected and stay in place. An
  // inner operation's results lie in this range too, so operations can be nested.
  for (int i = start_; i < geo->Count(); ++i)
    if (auto* mesh = dynamic_cast<rPolyMesh*>(geo->GetSet(i))) operands.push_back(mesh);
  std::vector<rGeoSet*> out, consumed;
  // Generate only fills the two lists; the container is left unchanged until it returns, so the
  // operand pointers stay valid while it works.
  Generate(place_, operands, out, consumed);
  for (rGeoSet* set : consumed)
    if (geo->RemoveSet(set)) delete set;
  for (rGeoSet* set : out) {
    if (auto* mesh = dynamic_cast<rPolyMesh*>(set)) mesh->Update(true);
    // No evaluation is passed, because the results were computed from operands that already carry
    // their placement; another transform would move them twice.
    EmitNewSet(nullptr, set);
  }
}

rExtrudeFeature::rExtrudeFeature() { AddParameter("Length", "100"); }
const char* const* rExtrudeFeature::GetParameterNames() const { return kExtrudeParams; }

// Sweeps each operand along the placement's own direction into a closed solid. A consumed operand
// is replaced by its solid; one without faces stays as it is.
void rExtrudeFeature::Generate(const rMatrix& place, const std::vector<rPolyMesh*>& operands,
                               std::vector<rGeoSet*>& out, std::vector<rGeoSet*>& consumed) {
  const double length = GetDoubleParameter("Length", 100.0);
  if (!std::isfinite(length) || length == 0.0) return;  // nothing to sweep: the operands stay
  const rVector step = place.GetA() * length;
  for (rPolyMesh* operand : operands) {
    Profile pr = ProfileOf(*operand);
    if (pr.faces.empty()) continue;
    rPolyMesh* m = MeshLike(*operand);
    Layers layers;
    // Two layers suffice for a straight sweep: the profile and its shifted copy. Every profile
    // point is added in order, so an index means the same point in both.
    layers.at.resize(2);
    for (const rVector& p : pr.points) layers.at[0].push_back(m->AddPoint(p));
    for (const rVector& p : pr.points) layers.at[1].push_back(m->AddPoint(p + step));
    SweepFaces(m, pr, layers, false, true);
    // A negative length sweeps the other way and leaves the solid inside out, which this call
    // corrects.
    FaceOutwards(*m);
    out.push_back(m);
    consumed.push_back(operand);
  }
}

rRevolveFeature::rRevolveFeature() {
  AddParameter("Angle", "360");
  AddParameter("Sections", "16");
}
const char* const* rRevolveFeature::GetParameterNames() const { return kRevolveParams; }

// Turns each operand around the Z axis of the placement. A partial turn has one more layer than
// sections and capped ends; a full turn closes on itself and needs no caps.
void rRevolveFeature::Generate(const rMatrix& place, const std::vector<rPolyMesh*>& operands,
                               std::vector<rGeoSet*>& out, std::vector<rGeoSet*>& consumed) {
  double angle = GetDoubleParameter("Angle", 360.0);
  if (!std::isfinite(angle) || angle == 0.0) return;
  // More than one turn would lay faces over those already made, so the angle is limited to one
  // turn either way; the sign gives the direction.
  if (angle > 360.0) angle = 360.0;
  if (angle < -360.0) angle = -360.0;
  const bool full = std::abs(angle) >= 360.0;
  const int sections = ClampSections(GetIntParameter("Sections", 16));
  // For 90 degrees in 4 sections there are 5 layers, at 0, 22.5, 45, 67.5 and 90. For 360 degrees
  // in 16 sections there are 16, the last at 337.5, since a layer at 360 would repeat the first.
  const int layerCount = full ? sections : sections + 1;
  rMatrix toLocal = place;
  toLocal.Invert();
  for (rPolyMesh* operand : operands) {
    Profile pr = ProfileOf(*operand);
    if (pr.faces.empty()) continue;
    rPolyMesh* m = MeshLike(*operand);
    Layers layers;
    layers.at.resize(std::size_t(layerCount));
    // The shared point for each profile point on the axis, null until the first layer creates it.
    // Later layers reuse the pointer, which lets AddRing recognise the repeated corner.
    std::vector<rPolyPoint*> onAxis(pr.points.size(), nullptr);
    for (int k = 0; k < layerCount; ++k) {
      rMatrix turn;
      turn.RotateRelZ(angle * k / sections);
      // Read from right to left: into the placement's coordinates, turn about Z, and back. This
      // lets the axis lie anywhere in the scene.
      const rMatrix m3 = place * turn * toLocal;
      for (std::size_t i = 0; i < pr.points.size(); ++i) {
        const rVector local = toLocal.Transform(pr.points[i]);
        // In local coordinates the axis is x = y = 0, so the distance is the length of (x, y). The
        // small tolerance absorbs rounding left by the inverse transform.
        const bool axis = std::hypot(local.x, local.y) < 1e-9;
        if (axis && onAxis[i]) {
          layers.at[std::size_t(k)].push_back(onAxis[i]);
          continue;
        }
        rPolyPoint* p = m->AddPoint(m3.Transform(pr.points[i]));
        if (axis) onAxis[i] = p;
        layers.at[std::size_t(k)].push_back(p);
      }
    }
    SweepFaces(m, pr, layers, full, !full);
    FaceOutwards(*m);
    out.push_back(m);
    consumed.push_back(operand);
  }
}

rMirrorFeature::rMirrorFeature() { AddParameter("Plane", ""); }
const char* const* rMirrorFeature::GetParameterNames() const { return kMirrorParams; }

// Adds a mirrored mesh for each operand. The consumed list is not used, so the originals remain
// beside their images.
void rMirrorFeature::Generate(const rMatrix& place, const std::vector<rPolyMesh*>& operands,
                              std::vector<rGeoSet*>& out, std::vector<rGeoSet*>&) {
  // Into the plane's coordinates, Z negated, back again: a reflection,
  // which turns every face inside out, so the corner order is reversed.
  const rMatrix local = GetMatrixParameter("Plane");
  if (!FinitePlacement(*this, "Plane", local)) return;
  // The plane is given relative to the operation, so its placement is applied first to bring it
  // into the operands' coordinates.
  const rMatrix plane = place * local;
  rMatrix toPlane = plane;
  toPlane.Invert();
  rMatrix flip;
  // A point at (1, 2, 3) in the plane's coordinates goes to (1, 2, -3), while points with Z = 0
  // stay where they are.
  flip(2, 2) = -1.0;
  const rMatrix reflect = plane * flip * toPlane;
  for (rPolyMesh* operand : operands) {
    rPolyMesh* m = MeshLike(*operand);
    rMeshOps::AppendPolygons(*m, *operand, reflect, true);
    out.push_back(m);
  }
}

rLinearCloneFeature::rLinearCloneFeature() {
  AddParameter("Count", "2");
  AddParameter("Step", "Tx(100)");
}
const char* const* rLinearCloneFeature::GetParameterNames() const { return kLinearCloneParams; }

namespace {

// Returns a count from 1 to max. Too large a value is cut with a warning, while zero and negative
// values silently become 1, which means the operands alone without copies.
int CloneCount(const rFeatureNode& f, int max) {
  int n = f.GetIntParameter("Count", 2);
  if (n > max) {
    rMessageContext::Get()->AddWarning(rMessage(rLocalText("Too many copies") + ": " + f.GetName(),
                                                Format("Count %d > %d", n, max), rMessage::Highlight));
    n = max;
  }
  return n < 1 ? 1 : n;
}

// Copies 1 .. count-1 of every operand, copy i placed by place * step^i *
// place^-1 (the operands are copy 0).
void EmitCopies(const rMatrix& place, const rMatrix& step, int count, const std::vector<rPolyMesh*>& operands,
                std::vector<rGeoSet*>& out) {
  rMatrix toLocal = place;
  toLocal.Invert();
  rMatrix power;
  for (int i = 1; i < count; ++i) {
    // The step is accumulated, so a step with both rotation and translation continues from the
    // previous copy. With Tx(100) and a count of 3, the copies lie at 100 and 200 along the
    // placement's X axis.
    power *= step;
    const rMatrix m = place * power * toLocal;
    for (rPolyMesh* operand : operands) {
      rPolyMesh* copy = operand->Clone();
      copy->Transform(m);
      // The copy has been moved on its own, so it must not keep a link carried over from the
      // operand.
      copy->SetLinkedSet(nullptr);
      out.push_back(copy);
    }
  }
}

}  // namespace

void rLinearCloneFeature::Generate(const rMatrix& place, const std::vector<rPolyMesh*>& operands,
                                   std::vector<rGeoSet*>& out, std::vector<rGeoSet*>&) {
  const rMatrix step = GetMatrixParameter("Step");
  // Tested before copying, as one bad element would spread to the later copies through the
  // repeated product.
  if (!FinitePlacement(*this, "Step", step)) return;
  EmitCopies(place, step, CloneCount(*this, MaxCopies), operands, out);
}

rAngularCloneFeature::rAngularCloneFeature() {
  AddParameter("Count", "2");
  AddParameter("Angle", "90");
}
const char* const* rAngularCloneFeature::GetParameterNames() const { return kAngularCloneParams; }

// Works like the linear clone with a rotation about the placement's Z axis as the step. Angle is
// the turn between neighbours, not the total: 4 copies at 90 degrees stand at 0, 90, 180 and 270.
void rAngularCloneFeature::Generate(const rMatrix& place, const std::vector<rPolyMesh*>& operands,
                                    std::vector<rGeoSet*>& out, std::vector<rGeoSet*>&) {
  const double angle = GetDoubleParameter("Angle", 90.0);
  // A single number needs no matrix check; an angle that is not finite simply leaves the operands
  // without copies.
  if (!std::isfinite(angle)) return;
  rMatrix step;
  step.RotateRelZ(angle);
  EmitCopies(place, step, CloneCount(*this, MaxCopies), operands, out);
}
