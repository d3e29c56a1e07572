/*
 * Finds pairs of scene elements whose triangle meshes touch or come within a tolerance, using FCL
 * bounding volume trees. A round starts with BeginCollisionTesting, which undoes highlights,
 * empties the records and opens a new session. Traverse and SelfTraverse then gather elements with
 * their placed meshes and append one record per colliding pair. EndCollisionTesting highlights the
 * recorded elements when display is on and drops cached trees the session did not use. Trees
 * outlive a round in a cache keyed on mesh address, so an unchanged mesh costs nothing to prepare
 * again.
 */
#include "scene/rcollisiontraverser.h"

#include <fcl/geometry/bvh/BVH_model.h>
#include <fcl/math/bv/OBBRSS.h>
#include <fcl/narrowphase/collision.h>
#include <fcl/narrowphase/distance.h>

#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/rmatrix.h"
#include "rt/rtsmartrefptr.h"
#include "scene/rdsgnode.h"
#include "scene/rgeocontainer.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"

namespace {

using Model = fcl::BVHModel<fcl::OBBRSSd>;

// Knows whether a set still lives: it links to the set, and a dying set
// clears the links that point at it. Caches and highlight lists key on set
// addresses, which a new set may reuse.
class rSetWatch final : public rGeoSet {
public:
  explicit rSetWatch(rGeoSet* set) : rGeoSet(0) { SetLinkedSet(set); }
  rGeoSet* Clone() const override { return new rSetWatch(GetLinkedSet()); }
  void Transform(const rMatrix&) override {}
  // The null test matters: once the link is cleared GetLinkedSet gives null, and a null argument
  // would otherwise count as watched.
  bool Watches(const rGeoSet* set) const { return set && GetLinkedSet() == set; }

protected:
  void ComputeBBox(rBBox&) const override {}
};

// The triangles of a mesh: polygons of more than three corners as fans.
void ReadMesh(const rPolyMesh& mesh, const rMatrix* place, std::vector<fcl::Vector3d>& points,
              std::vector<fcl::Triangle>& triangles) {
  points.clear();
  triangles.clear();
  std::unordered_map<const rPolyPoint*, std::size_t> index;
  index.reserve(mesh.Points().size());
  points.reserve(mesh.Points().size());
  for (const rPolyPoint* p : mesh.Points()) {
    rVector v = place ? place->Transform(p->position) : p->position;
    // Indices follow the order of Points(), not of the polygons, so moving points leaves the
    // triangle list unchanged and ModelFor can refit instead of rebuild.
    index.emplace(p, points.size());
    points.emplace_back(v.x, v.y, v.z);
  }
  for (const rPolygon* poly : mesh.Polygons()) {
    const auto& vs = poly->Vertices();
    if (vs.size() < 3) continue;
    auto at = [&](std::size_t i) { return index.at(vs[i]->GetPoint()); };
    // Corners 0 to 4 give (0,1,2), (0,2,3) and (0,3,4); n corners give n - 2 triangles.
    for (std::size_t i = 1; i + 1 < vs.size(); ++i) triangles.emplace_back(at(0), at(i), at(i + 1));
  }
}

// Order counts: the same triangles listed differently compare unequal, which costs a rebuild but
// never lets a refit pair points with the wrong triangles.
bool SameTriangles(const std::vector<fcl::Triangle>& a, const std::vector<fcl::Triangle>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    for (int k = 0; k < 3; ++k)
      if (a[i][k] != b[i][k]) return false;
  return true;
}

std::unique_ptr<Model> BuildModel(const std::vector<fcl::Vector3d>& points,
                                  const std::vector<fcl::Triangle>& triangles) {
  auto model = std::make_unique<Model>();
  model->beginModel(static_cast<int>(triangles.size()), static_cast<int>(points.size()));
  model->addSubModel(points, triangles);
  model->endModel();
  // WorldBox reads the local box, so it must be computed before the model is handed out.
  model->computeLocalAABB();
  return model;
}

// Rotation and translation of a matrix, or false when it scales, shears or
// projects (the trees are tested under rigid motions only).
bool RigidTransform(const rMatrix& m, fcl::Transform3d& tf) {
  // The columns must have unit length and be perpendicular to each other within eps. A scale of 2
  // along x makes the first dot product 4 and is refused. On false, tf is left as it was.
  constexpr double eps = 1e-9;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      double dot = 0.0;
      for (int r = 0; r < 3; ++r) dot += m(r, i) * m(r, j);
      if (std::fabs(dot - (i == j ? 1.0 : 0.0)) > eps) return false;
    }
  }
  if (m(3, 0) != 0.0 || m(3, 1) != 0.0 || m(3, 2) != 0.0 || m(3, 3) != 1.0) return false;
  tf.setIdentity();
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) tf.linear()(r, c) = m(r, c);
    tf.translation()(r) = m(r, 3);
  }
  return true;
}

// The box around the tree's local box placed by tf.
fcl::AABBd WorldBox(const Model& model, const fcl::Transform3d& tf) {
  const fcl::AABBd& local = model.aabb_local;
  // Corner 0 starts the box and the loop adds the other seven. Each bit of c picks max over min on
  // one axis, so c = 5 is max x, min y, max z. All eight are needed, since a rotation can make any
  // of them the outermost.
  fcl::AABBd box(tf * local.min_);
  for (int c = 1; c < 8; ++c) {
    fcl::Vector3d corner((c & 1) ? local.max_.x() : local.min_.x(), (c & 2) ? local.max_.y() : local.min_.y(),
                         (c & 4) ? local.max_.z() : local.min_.z());
    box += tf * corner;
  }
  return box;
}

// A tree kept between rounds. The triangles are those it was built from, the revision is the mesh
// state it reflects, and the session is the last one that used it.
struct CacheEntry {
  std::unique_ptr<rSetWatch> watch;
  std::uint32_t revision = 0;
  std::vector<fcl::Triangle> triangles;
  std::unique_ptr<Model> model;
  std::uint64_t session = 0;
};

// One mesh of one element, ready for a test: its tree, where it lies, and
// its box in world coordinates.
struct Placed {
  rPolyMesh* mesh = nullptr;
  // Points at a cached tree or at own. Both are held through unique_ptr, so moving a Placed or
  // rehashing the cache leaves the pointer valid.
  const Model* model = nullptr;
  std::unique_ptr<Model> own;  // a tree made in world coordinates (non-rigid placement)
  fcl::Transform3d tf = fcl::Transform3d::Identity();
  fcl::AABBd box;
};

struct Gathered {
  rDsgElement* element = nullptr;
  std::vector<Placed> meshes;
};

// The material a set had before it was first highlighted, held by reference so that it can be put
// back.
struct Hilight {
  std::unique_ptr<rSetWatch> watch;
  rTSmartRefPtr<rMaterial> material;
};

}  // namespace

struct rCollisionTraverser::Impl {
  int options = 0;
  bool display = false;
  // Slot 0 goes to the first element of a record, slot 1 to the second.
  rTSmartRefPtr<rMaterial> hilight[2];
  // Not owned, and only compared by address here, never followed.
  rDsgNode* excluded = nullptr;

  std::unordered_map<const rPolyMesh*, CacheEntry> cache;
  std::uint64_t session = 1;
  std::uint64_t builds = 0;
  std::uint64_t refits = 0;

  std::vector<CollisionRecord> records;
  std::unordered_set<std::uint64_t> seenHash;  // quick filter for repeated pairs
  std::unordered_map<const rGeoSet*, Hilight> hilighted;

  // Scratch buffers shared by ModelFor and Place. ReadMesh clears them first, so nothing may rely
  // on their contents after the next call.
  std::vector<fcl::Vector3d> points;
  std::vector<fcl::Triangle> triangles;

  // Looks at the whole round: under StopAtFirst a record from an earlier Traverse makes later
  // calls return 0 until BeginCollisionTesting empties the list.
  bool Full() const { return (options & StopAtFirst) && !records.empty(); }

  bool UnderExcluded(rDsgNode* n) const {
    if (!excluded) return false;
    for (; n; n = n->parent)
      if (n == excluded) return true;
    return false;
  }

  // The tree of a mesh in its own coordinates, made or refreshed as needed.
  const Model* ModelFor(rPolyMesh* mesh) {
    // Three outcomes, cheapest first: reuse the tree when the revision matches, refit it when only
    // positions moved, or build a new one. Returns null for a mesh without triangles. The entry's
    // watch is checked before anything else in it is believed.
    auto it = cache.find(mesh);
    if (it != cache.end() && !it->second.watch->Watches(mesh)) {
      cache.erase(it);  // a dead mesh's entry, its address now reused
      it = cache.end();
    }
    if (it != cache.end() && it->second.revision == mesh->GetRevision()) {
      // Marks the tree as used, or EndCollisionTesting would drop it.
      it->second.session = session;
      return it->second.model.get();
    }
    ReadMesh(*mesh, nullptr, points, triangles);
    if (triangles.empty()) {
      if (it != cache.end()) cache.erase(it);
      return nullptr;
    }
    // A refit keeps the tree's structure and only moves its boxes, so it needs the same number of
    // points and the same triangles in the same order.
    if (it != cache.end() && it->second.model->num_vertices == static_cast<int>(points.size()) &&
        SameTriangles(it->second.triangles, triangles)) {
      CacheEntry& e = it->second;
      e.model->beginUpdateModel();
      e.model->updateSubModel(points);
      e.model->endUpdateModel(true, true);
      e.model->computeLocalAABB();
      e.revision = mesh->GetRevision();
      e.session = session;
      ++refits;
      return e.model.get();
    }
    // Either makes an entry or reuses one whose triangles or point count changed; in the second
    // case the existing watch still holds.
    CacheEntry& e = cache[mesh];
    if (!e.watch) e.watch = std::make_unique<rSetWatch>(mesh);
    e.model = BuildModel(points, triangles);
    // The entry takes the list without a copy; the scratch buffer gets the old one, which the next
    // ReadMesh clears.
    e.triangles.swap(triangles);
    e.revision = mesh->GetRevision();
    e.session = session;
    ++builds;
    return e.model.get();
  }

  // Fills g with the testable meshes of one element; g.meshes stays empty when there is no
  // container or no mesh with triangles.
  void Place(rDsgElement* element, Gathered& g) {
    g.element = element;
    rGeoContainer* container = element->GetGeoContainer();
    if (!container) return;
    const rMatrix& world = element->GetWorldMatrix();
    fcl::Transform3d tf;
    bool rigid = RigidTransform(world, tf);
    for (int i = 0; i < container->Count(); ++i) {
      rGeoSet* set = container->GetSet(i);
      // The kind check is what makes the static_cast below valid.
      if (!set || set->GetKind() != rGeoSet::MeshSet) continue;
      auto* mesh = static_cast<rPolyMesh*>(set);
      Placed p;
      p.mesh = mesh;
      if (rigid) {
        p.model = ModelFor(mesh);
        if (!p.model) continue;
        p.tf = tf;
      } else {
        // The placement is baked into the points, so p.tf stays the identity. Such a tree depends
        // on the element's matrix and not just on the mesh, so it is built anew at each gathering,
        // is not cached and does not show in the build count.
        ReadMesh(*mesh, &world, points, triangles);
        if (triangles.empty()) continue;
        p.own = BuildModel(points, triangles);
        p.model = p.own.get();
      }
      p.box = WorldBox(*p.model, p.tf);
      g.meshes.push_back(std::move(p));
    }
  }

  // The elements of a side, each with its meshes placed.
  void Gather(rDsgNode* start, bool recursive, std::vector<Gathered>& out) {
    // A start inside the excluded subtree yields nothing, even when start is not the excluded node
    // itself.
    if (!start || UnderExcluded(start)) return;
    auto take = [&](rDsgNode* n) {
      if (rDsgElement* e = n->AsElement()) {
        Gathered g;
        Place(e, g);
        if (!g.meshes.empty()) out.push_back(std::move(g));
      }
    };
    take(start);
    // Without recursion a side is start and its direct children, leaving out children that are
    // groups.
    if (!recursive) {
      for (rDsgNode* c = start->firstChild; c; c = c->next)
        if (c != excluded && !c->AsGroup()) take(c);
      return;
    }
    // Pre-order below start, skipping the left-out subtree.
    rDsgNode* n = start->firstChild;
    // Goes down to the first child where there is one, else climbs until a node has a next
    // sibling. Reaching start ends the walk, so the siblings of start are never visited.
    while (n) {
      if (n != excluded) {
        take(n);
        if (n->firstChild) {
          n = n->firstChild;
          continue;
        }
      }
      while (n != start && !n->next) n = n->parent;
      if (n == start) break;
      n = n->next;
    }
  }

  // Tests run from cheap to costly: boxes, then triangle contact, then distance, which is computed
  // only for a positive tolerance when there is no contact.
  static bool Collide(const Placed& a, const Placed& b, double tolerance) {
    // Growing one of the two boxes is enough. With tolerance 5, a box ending at x = 10 grows to 15
    // and reaches one starting at 13; growing both would let through gaps of up to 10.
    fcl::AABBd grown = a.box;
    if (tolerance > 0.0) {
      grown.min_ -= fcl::Vector3d::Constant(tolerance);
      grown.max_ += fcl::Vector3d::Constant(tolerance);
    }
    if (!grown.overlap(b.box)) return false;
    fcl::CollisionRequestd request;
    fcl::CollisionResultd result;
    fcl::collide(a.model, a.tf, b.model, b.tf, request, result);
    if (result.isCollision()) return true;
    if (tolerance <= 0.0) return false;
    // The independent solver: the default one answers wrong for boxes.
    fcl::DistanceRequestd drequest;
    drequest.gjk_solver_type = fcl::GST_INDEP;
    fcl::DistanceResultd dresult;
    double d = fcl::distance(a.model, a.tf, b.model, b.tf, drequest, dresult);
    return d <= tolerance;
  }

  // Stops at the first mesh pair that collides, so a pair of elements gets one record, naming
  // those two meshes. Meshes of the same element are not tested against each other.
  bool TestPair(const Gathered& a, const Gathered& b, double tolerance) {
    if (a.element == b.element) return false;
    for (const Placed& pa : a.meshes) {
      for (const Placed& pb : b.meshes) {
        if (!Collide(pa, pb, tolerance)) continue;
        Record(a.element, pa.mesh, b.element, pb.mesh);
        return true;
      }
    }
    return false;
  }

  // The order matters: a record of (b, a) does not match (a, b).
  bool Seen(rDsgElement* a, rDsgElement* b) const {
    for (const CollisionRecord& r : records)
      if (r.element[0] == a && r.element[1] == b) return true;
    return false;
  }

  // Multiplying only one address makes (a, b) and (b, a) hash differently as a rule. Different
  // pairs may still share a value, so a match is only a hint.
  static std::uint64_t PairHash(const rDsgElement* a, const rDsgElement* b) {
    auto x = reinterpret_cast<std::uintptr_t>(a);
    auto y = reinterpret_cast<std::uintptr_t>(b);
    return static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(y);
  }

  void Record(rDsgElement* a, rGeoSet* sa, rDsgElement* b, rGeoSet* sb) {
    CollisionRecord r;
    r.element[0] = a;
    r.element[1] = b;
    r.set[0] = sa;
    r.set[1] = sb;
    records.push_back(r);
    seenHash.insert(PairHash(a, b));
  }

  // The hash rules out most new pairs at once; the linear scan in Seen runs only on a match and
  // settles it.
  bool Known(rDsgElement* a, rDsgElement* b) const {
    return seenHash.count(PairHash(a, b)) != 0 && Seen(a, b);
  }

  void ClearHilighting() {
    // The key of a dead set must not be followed, so the watch is asked first.
    for (auto& [set, h] : hilighted)
      if (h.watch->Watches(set)) const_cast<rGeoSet*>(set)->SetMaterial(h.material.Get());
    hilighted.clear();
  }

  void HilightElement(rDsgElement* element, rMaterial* material) {
    if (!element || !material) return;
    rGeoContainer* container = element->GetGeoContainer();
    if (!container) return;
    for (int i = 0; i < container->Count(); ++i) {
      rGeoSet* set = container->GetSet(i);
      if (!set || set->GetKind() != rGeoSet::MeshSet) continue;
      // The old material is saved only the first time. An element in several records comes here
      // again, and saving then would store the highlight as the original. The last material set is
      // the one that shows.
      auto it = hilighted.find(set);
      // The entry belongs to a dead set whose address this one reuses; keeping it would later give
      // this set the wrong material.
      if (it != hilighted.end() && !it->second.watch->Watches(set)) {
        hilighted.erase(it);
        it = hilighted.end();
      }
      if (it == hilighted.end()) {
        Hilight h;
        h.watch = std::make_unique<rSetWatch>(set);
        h.material = set->GetMaterial();
        hilighted.emplace(set, std::move(h));
      }
      set->SetMaterial(material);
    }
  }
};

rCollisionTraverser::rCollisionTraverser() : impl_(std::make_unique<Impl>()) {}

// Sets may outlive the traverser, so they get their own materials back first.
rCollisionTraverser::~rCollisionTraverser() { impl_->ClearHilighting(); }

int rCollisionTraverser::GetOptions() const { return impl_->options; }
void rCollisionTraverser::SetOptions(int options) { impl_->options = options; }
bool rCollisionTraverser::GetCollisionDisplay() const { return impl_->display; }
void rCollisionTraverser::SetCollisionDisplay(bool on) { impl_->display = on; }

// Slots other than 0 and 1 are ignored.
void rCollisionTraverser::SetHilightMaterial(int slot, rMaterial* m) {
  if (slot == 0 || slot == 1) impl_->hilight[slot] = m;
}

rMaterial* rCollisionTraverser::GetHilightMaterial(int slot) const {
  return slot == 0 || slot == 1 ? impl_->hilight[slot].Get() : nullptr;
}

void rCollisionTraverser::SetExcludedGroup(rDsgNode* group) { impl_->excluded = group; }
rDsgNode* rCollisionTraverser::GetExcludedGroup() const { return impl_->excluded; }

void rCollisionTraverser::BeginCollisionTesting() {
  impl_->ClearHilighting();
  impl_->records.clear();
  impl_->seenHash.clear();
  // From here each cached tree counts as unused until ModelFor touches it.
  ++impl_->session;
}

void rCollisionTraverser::EndCollisionTesting() {
  Impl& d = *impl_;
  if (d.display) {
    for (const CollisionRecord& r : d.records) {
      d.HilightElement(r.element[0], d.hilight[0].Get());
      d.HilightElement(r.element[1], d.hilight[1].Get());
    }
  }
  for (auto it = d.cache.begin(); it != d.cache.end();) {
    if (it->second.session != d.session)
      it = d.cache.erase(it);
    else
      ++it;
  }
}

// Tests elements of side A against those of side B and returns how many records this call added,
// not the round's total.
int rCollisionTraverser::Traverse(rDsgNode* a, bool recursiveA, rDsgNode* b, bool recursiveB,
                                  double tolerance) {
  Impl& d = *impl_;
  std::size_t before = d.records.size();
  if (d.Full()) return 0;
  std::vector<Gathered> sideA, sideB;
  d.Gather(a, recursiveA, sideA);
  if (sideA.empty()) return 0;
  d.Gather(b, recursiveB, sideB);
  std::unordered_set<const rDsgElement*> inA;
  for (const Gathered& g : sideA) inA.insert(g.element);
  for (const Gathered& ga : sideA) {
    for (const Gathered& gb : sideB) {
      // An element on both sides counts for A only. With A = {1, 2} and B = {2, 3} the pairs 1-3
      // and 2-3 are tested, but 1-2 is not; pairs within one side are the work of SelfTraverse.
      if (inA.count(gb.element) || d.Known(ga.element, gb.element)) continue;
      d.TestPair(ga, gb, tolerance);
      if (d.Full()) return static_cast<int>(d.records.size() - before);
    }
  }
  return static_cast<int>(d.records.size() - before);
}

int rCollisionTraverser::SelfTraverse(rDsgNode* a, bool recursive, double tolerance) {
  Impl& d = *impl_;
  std::size_t before = d.records.size();
  if (d.Full()) return 0;
  std::vector<Gathered> side;
  d.Gather(a, recursive, side);
  for (std::size_t i = 0; i < side.size(); ++i) {
    // Starting at i + 1 takes each pair once: three elements give 0-1, 0-2 and 1-2.
    for (std::size_t j = i + 1; j < side.size(); ++j) {
      // Both orders are checked, since a Traverse in the same round may have recorded the pair the
      // other way round.
      if (d.Known(side[i].element, side[j].element) || d.Known(side[j].element, side[i].element)) continue;
      d.TestPair(side[i], side[j], tolerance);
      if (d.Full()) return static_cast<int>(d.records.size() - before);
    }
  }
  return static_cast<int>(d.records.size() - before);
}

int rCollisionTraverser::GetCollisionCount() const { return static_cast<int>(impl_->records.size()); }

// The pointer goes into a vector, so it holds only until the next record is added or a new round
// begins. An index out of range gives null.
const rCollisionTraverser::CollisionRecord* rCollisionTraverser::GetCollisionRecord(int i) const {
  if (i < 0 || i >= GetCollisionCount()) return nullptr;
  return &impl_->records[static_cast<std::size_t>(i)];
}

void rCollisionTraverser::ClearCollisionHilighting() { impl_->ClearHilighting(); }

std::uint64_t rCollisionTraverser::GetBuildCount() const { return impl_->builds; }
std::uint64_t rCollisionTraverser::GetRefitCount() const { return impl_->refits; }
