/*
 * Stores a polygon mesh as shared points, polygons with their own corner vertices, and edges
 * derived from both, and offers ray tests, triangulation and transformation on it. The mesh owns
 * points, polygons, edges and cache, and each polygon owns its vertices. Edges and mates are only
 * valid for the topology they were built from: calls that remove or replace polygons clear them,
 * and Update(true) builds them again. Polygon normals must be current before BuildEdges, because
 * it classifies edges by comparing them.
 */
#include "scene/rpolymesh.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "foundation/rmatrix.h"
#include "scene/rmaterial.h"

namespace {

// Newell's normal of a ring of points: robust for concave and slightly
// non-planar polygons; its length is twice the polygon's area.
rVector NewellNormal(const std::vector<rVertex*>& ring) {
  // For the unit square (0,0), (1,0), (1,1), (0,1) at z = 0 only the third side contributes, (1 -
  // 0) * (1 + 1), which gives n = (0, 0, 2): twice the area, pointing to the side from which the
  // ring runs counter-clockwise.
  rVector n(0.0);
  const std::size_t count = ring.size();
  for (std::size_t i = 0; i < count; ++i) {
    const rVector& p = ring[i]->GetPoint()->position;
    const rVector& q = ring[(i + 1) % count]->GetPoint()->position;
    n.x += (p.y - q.y) * (p.z + q.z);
    n.y += (p.z - q.z) * (p.x + q.x);
    n.z += (p.x - q.x) * (p.y + q.y);
  }
  return n;
}

// The axis to drop when projecting onto a plane with normal n, and the two
// that stay, chosen cyclically so that a ring running counter-clockwise about
// n keeps a positive area when n[drop] > 0.
struct Projection {
  int u, v;
  // Factor for the u coordinate; -1 mirrors the projection so that a ring with n[drop] < 0 also
  // runs counter-clockwise.
  double sign;
};

Projection ProjectionFor(const rVector& n) {
  double ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
  // Dropping the largest component keeps the projected area from collapsing. For n = (0, -2, 1) y
  // is dropped, z and x remain, and the sign is -1.
  if (ax >= ay && ax >= az) return {1, 2, n.x < 0 ? -1.0 : 1.0};
  if (ay >= az) return {2, 0, n.y < 0 ? -1.0 : 1.0};
  return {0, 1, n.z < 0 ? -1.0 : 1.0};
}

double Coord(const rVector& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

struct P2 {
  double x, y;
};

// Twice the signed area of a, b, c: positive for a left turn, zero when the points lie on one
// line.
double Cross(const P2& a, const P2& b, const P2& c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

// p inside or on the triangle a, b, c (counter-clockwise).
bool InTriangle(const P2& p, const P2& a, const P2& b, const P2& c) {
  return Cross(a, b, p) >= 0.0 && Cross(b, c, p) >= 0.0 && Cross(c, a, p) >= 0.0;
}

rVector ToVector(const float* f) { return rVector(f[0], f[1], f[2]); }

}  // namespace

// --- rVertex, rPolygon -------------------------------------------------------

void rVertex::SetNormal(const rVector& n) {
  normal_[0] = static_cast<float>(n.x);
  normal_[1] = static_cast<float>(n.y);
  normal_[2] = static_cast<float>(n.z);
}

rPolygon::~rPolygon() {
  for (rVertex* v : vertices_) delete v;
}

// Keeps the ring closed at each step: the former last vertex points to the new one, and the new
// one to the first. The polygon owns the vertex but not the point. Normals and edges are not
// touched, so the mesh needs Update(true) once its polygons are complete.
rVertex* rPolygon::AddVertex(rPolyPoint* point) {
  if (!point) return nullptr;
  rVertex* v = new rVertex(this, point);
  if (!vertices_.empty()) {
    vertices_.back()->next_ = v;
    v->next_ = vertices_.front();
  } else {
    v->next_ = v;
  }
  vertices_.push_back(v);
  return v;
}

void rPolygon::SetMaterial(rMaterial* m) { material_ = m; }

void rPolygon::ComputeNormal() {
  normal_ = NewellNormal(vertices_);
  normal_.Norm();
}

// Closes the ring again and gives each corner the flat polygon normal, so corner normals set
// earlier are overwritten.
void rPolygon::Update() {
  ComputeNormal();
  const std::size_t count = vertices_.size();
  for (std::size_t i = 0; i < count; ++i) {
    vertices_[i]->next_ = vertices_[(i + 1) % count];
    vertices_[i]->SetNormal(normal_);
  }
}

bool rPolygon::IntersectsRay(const rVector& origin, const rVector& dir, rVector* point, double* tOut) const {
  if (vertices_.size() < 3) return false;
  // A fresh normal: the points may have moved since the last Update.
  rVector n = NewellNormal(vertices_);
  if (n.Square() == 0.0) return false;
  n.Norm();
  const double denom = n.Dot(dir);
  // A ray parallel to the plane has no single hit point, even if it lies in the plane. Both sides
  // of the polygon can be hit, as the sign of denom is not tested.
  if (denom == 0.0 || !std::isfinite(denom)) return false;
  const rVector p0 = vertices_.front()->GetPoint()->position;
  const double t = n.Dot(p0 - origin) / denom;
  // Written as a negation so that NaN is rejected too. t counts in lengths of dir, so it is a
  // distance only for a unit dir.
  if (!(t >= 0.0) || !std::isfinite(t)) return false;
  const rVector hit = origin + dir * t;

  // Crossing test in the projection that keeps the most area; the half-open
  // rule counts a hit on an edge shared by two polygons in exactly one.
  const Projection pr = ProjectionFor(n);
  // pr.sign is not needed here: mirroring the polygon and the hit together does not change the
  // number of crossings.
  const double hx = Coord(hit, pr.u), hy = Coord(hit, pr.v);
  bool inside = false;
  const std::size_t count = vertices_.size();
  for (std::size_t i = 0, j = count - 1; i < count; j = i++) {
    const rVector& a = vertices_[i]->GetPoint()->position;
    const rVector& b = vertices_[j]->GetPoint()->position;
    const double ax = Coord(a, pr.u), ay = Coord(a, pr.v);
    const double bx = Coord(b, pr.u), by = Coord(b, pr.v);
    // The two ends lie on different sides of hy, so by - ay cannot be zero in the division below.
    if ((ay > hy) != (by > hy)) {
      const double x = ax + (hy - ay) * (bx - ax) / (by - ay);
      // Only crossings to the right of the hit count. In a unit square with the hit at (0.5, 0.5),
      // the side at x = 1 toggles and the one at x = 0 does not, which leaves it inside.
      if (hx < x) inside = !inside;
    }
  }
  if (!inside) return false;
  if (point) *point = rVector(hit.x, hit.y, hit.z);
  if (tOut) *tOut = t;
  return true;
}

// --- rMeshCache, rPolyMesh ---------------------------------------------------

rMeshCache::~rMeshCache() = default;

rPolyMesh::rPolyMesh() : rGeoSet(MeshSet) {}

rPolyMesh::rPolyMesh(const rPolyMesh& o) : rGeoSet(o), useBackface_(o.useBackface_) {
  // Maps each source point to its copy, so that corners that shared a point share one in the new
  // mesh as well.
  std::unordered_map<const rPolyPoint*, rPolyPoint*> map;
  points_.reserve(o.points_.size());
  for (const rPolyPoint* p : o.points_) {
    rPolyPoint* c = new rPolyPoint(*p);
    points_.push_back(c);
    map.emplace(p, c);
  }
  polygons_.reserve(o.polygons_.size());
  for (const rPolygon* src : o.polygons_) {
    rPolygon* dst = new rPolygon(this);
    polygons_.push_back(dst);
    dst->normal_ = src->normal_;
    dst->material_ = src->material_;
    dst->flags = src->flags;
    for (const rVertex* v : src->vertices_) {
      auto it = map.find(v->point_);
      if (it == map.end()) continue;  // a point of another mesh: not copied
      rVertex* c = dst->AddVertex(it->second);
      std::copy(v->normal_, v->normal_ + 3, c->normal_);
    }
  }
  // Edges are rebuilt because those of o refer to its own vertices. Update would not do here, as
  // it would overwrite the corner normals just copied.
  BuildEdges();
}

rPolyMesh::~rPolyMesh() {
  delete cache_;
  // Has to run while the polygons exist, since it resets the edge and mate pointers in their
  // vertices.
  ClearEdges();
  for (rPolygon* p : polygons_) delete p;
  for (rPolyPoint* p : points_) delete p;
}

rPolyPoint* rPolyMesh::AddPoint(const rVector& position) {
  rPolyPoint* p = new rPolyPoint;
  p->position = rVector(position.x, position.y, position.z);
  // Taken before the point is appended, so the first point gets index 0.
  p->index = PointCount();
  points_.push_back(p);
  SetChanged();
  return p;
}

bool rPolyMesh::RemovePoint(rPolyPoint* point) {
  auto it = std::find(points_.begin(), points_.end(), point);
  if (it == points_.end()) return false;
  // A point still used by a polygon is not removed, as the vertex would be left with a dangling
  // pointer.
  for (const rPolygon* poly : polygons_)
    for (const rVertex* v : poly->vertices_)
      if (v->point_ == point) return false;
  points_.erase(it);
  delete point;
  SetChanged();
  return true;
}

// Closes the gaps left by RemovePoint: after point 1 of 0, 1, 2 is removed the indices read 0, 2
// until this makes them 0, 1.
void rPolyMesh::RenumberPoints() {
  for (std::size_t i = 0; i < points_.size(); ++i) points_[i]->index = static_cast<int>(i);
}

rPolygon* rPolyMesh::NewPolygon() {
  rPolygon* p = new rPolygon(this);
  polygons_.push_back(p);
  return p;
}

bool rPolyMesh::RemovePolygon(rPolygon* polygon) {
  auto it = std::find(polygons_.begin(), polygons_.end(), polygon);
  if (it == polygons_.end()) return false;
  // Edges and mates refer to its vertex uses.
  ClearEdges();
  polygons_.erase(it);
  delete polygon;
  SetChanged();
  return true;
}

// Replaces each polygon of more than three corners with triangles and returns how many were made;
// polygons of up to three corners stay the same objects and are not counted. A polygon of n
// corners yields n - 2 triangles, so a square counts as 2. Pointers to the replaced polygons and
// their vertices are invalid afterwards.
int rPolyMesh::Triangulate() {
  ClearEdges();
  int made = 0;
  std::vector<rPolygon*> result;
  result.reserve(polygons_.size());
  for (rPolygon* poly : polygons_) {
    const std::size_t n = poly->vertices_.size();
    if (n <= 3) {
      result.push_back(poly);
      continue;
    }
    // Ear clipping in the plane of the polygon.
    const rVector normal = NewellNormal(poly->vertices_);
    const Projection pr = ProjectionFor(normal);
    std::vector<P2> pts(n);
    for (std::size_t i = 0; i < n; ++i) {
      const rVector& p = poly->vertices_[i]->point_->position;
      // With the sign applied the ring is counter-clockwise, as Cross and InTriangle expect; a
      // positive Cross then means a convex corner.
      pts[i] = {Coord(p, pr.u) * pr.sign, Coord(p, pr.v)};
    }
    std::vector<std::size_t> ring(n);
    for (std::size_t i = 0; i < n; ++i) ring[i] = i;
    std::vector<std::array<std::size_t, 3>> tris;
    // Without a normal there is no usable plane to clip in, so the whole ring goes to the fan
    // below.
    const bool degenerate = normal.Square() == 0.0;
    while (ring.size() > 3 && !degenerate) {
      bool clipped = false;
      const std::size_t m = ring.size();
      for (std::size_t k = 0; k < m; ++k) {
        // Adding m before subtracting keeps the unsigned index from wrapping below zero at k = 0.
        const std::size_t ia = ring[(k + m - 1) % m], ib = ring[k], ic = ring[(k + 1) % m];
        const P2 &a = pts[ia], &b = pts[ib], &c = pts[ic];
        if (Cross(a, b, c) <= 0.0) continue;  // reflex or flat corner
        bool empty = true;
        for (std::size_t r : ring) {
          if (r == ia || r == ib || r == ic) continue;
          const P2& p = pts[r];
          // Points that coincide with a corner (bridges, repeats) do not block it.
          if ((p.x == a.x && p.y == a.y) || (p.x == b.x && p.y == b.y) || (p.x == c.x && p.y == c.y)) continue;
          if (InTriangle(p, a, b, c)) {
            empty = false;
            break;
          }
        }
        if (!empty) continue;
        tris.push_back({ia, ib, ic});
        // Only the tip of the ear leaves the ring. The scan then starts over, because m and k no
        // longer fit the shortened ring.
        ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(k));
        clipped = true;
        break;
      }
      if (!clipped) break;  // self-intersecting: fan out the rest
    }
    // Usually just the last three corners are left here and give one triangle. A ring given up
    // early is fanned out from its first corner, so m remaining corners give m - 2 triangles.
    for (std::size_t k = 1; k + 1 < ring.size(); ++k) tris.push_back({ring[0], ring[k], ring[k + 1]});

    for (const auto& t : tris) {
      rPolygon* tri = new rPolygon(this);
      tri->material_ = poly->material_;
      tri->flags = poly->flags;
      for (std::size_t idx : t) {
        const rVertex* src = poly->vertices_[idx];
        rVertex* v = tri->AddVertex(src->point_);
        std::copy(src->normal_, src->normal_ + 3, v->normal_);
      }
      tri->ComputeNormal();
      result.push_back(tri);
      ++made;
    }
    delete poly;
  }
  polygons_.swap(result);
  Update(true);
  return made;
}

void rPolyMesh::Update(bool topology) {
  // Polygons come first: BuildEdges follows their next_ links and compares their normals.
  for (rPolygon* p : polygons_) p->Update();
  if (topology) BuildEdges();
  SetChanged();
}

void rPolyMesh::ClearEdges() {
  for (rPolygon* p : polygons_)
    for (rVertex* v : p->vertices_) {
      v->edge_ = nullptr;
      v->mate_ = nullptr;
    }
  for (rEdge* e : edges_) delete e;
  edges_.clear();
}

void rPolyMesh::BuildEdges() {
  ClearEdges();
  struct PairHash {
    std::size_t operator()(const std::pair<const void*, const void*>& k) const {
      auto a = reinterpret_cast<std::uintptr_t>(k.first), b = reinterpret_cast<std::uintptr_t>(k.second);
      return std::hash<std::uintptr_t>()(a * 31u + b);
    }
  };
  std::unordered_map<std::pair<const void*, const void*>, rEdge*, PairHash> map;
  for (rPolygon* poly : polygons_) {
    for (rVertex* v : poly->vertices_) {
      rPolyPoint* p = v->point_;
      rPolyPoint* q = v->next_ ? v->next_->point_ : nullptr;
      // A corner that repeats the point of its successor spans no edge; its edge_ stays null.
      if (!q || p == q) continue;
      // The two points are ordered by address, so that neighbours running along the edge in
      // opposite directions find the same entry.
      std::pair<const void*, const void*> key = std::less<const void*>()(p, q) ? std::make_pair(p, q) : std::make_pair(q, p);
      // A reference into the map: it is null on first sight of the pair, and assigning to it
      // registers the new edge. edges_ keeps the order of first use, which does not depend on the
      // hash.
      rEdge*& e = map[key];
      if (!e) {
        e = new rEdge;
        e->p0 = p;
        e->p1 = q;
        edges_.push_back(e);
      }
      e->uses.push_back(v);
      v->edge_ = e;
    }
  }
  const double cosCrease = std::cos(kCreaseAngle * 3.14159265358979323846 / 180.0);
  for (rEdge* e : edges_) {
    // One use marks a border and more than two a branching of the surface. Only an edge with
    // exactly two uses links its vertices as mates.
    if (e->uses.size() == 1) {
      e->category = rEdge::Open;
    } else if (e->uses.size() > 2) {
      e->category = rEdge::NonManifold;
    } else {
      rVertex* a = e->uses[0];
      rVertex* b = e->uses[1];
      a->mate_ = b;
      b->mate_ = a;
      // The dot product of unit normals is the cosine of the angle between them, so a value below
      // cosCrease means a bend of more than kCreaseAngle.
      const double c = a->polygon_->normal_.Dot(b->polygon_->normal_);
      e->category = c < cosCrease ? rEdge::Sharp : rEdge::Smooth;
    }
  }
}

void rPolyMesh::SetCache(rMeshCache* cache) {
  // The mesh takes ownership and deletes the cache it replaces. Passing the current cache again
  // keeps it and only stamps it with the present revision.
  if (cache != cache_) delete cache_;
  cache_ = cache;
  if (cache_) cache_->revision = GetRevision();
}

void rPolyMesh::Transform(const rMatrix& m) {
  // The points move first, because ComputeNormal below derives the polygon normals from their new
  // positions. Corner normals cannot be derived that way and are transformed one by one and
  // brought back to unit length.
  for (rPolyPoint* p : points_) p->position = m.Transform(p->position);
  for (rPolygon* poly : polygons_) {
    for (rVertex* v : poly->vertices_) {
      rVector n = m.TransformNormal(ToVector(v->normal_));
      v->SetNormal(n.Norm());
    }
    poly->ComputeNormal();
  }
  // Sharp and smooth may change under a non-rigid transform.
  if (!edges_.empty()) BuildEdges();
  SetChanged();
}

void rPolyMesh::ComputeBBox(rBBox& box) const {
  // Points that no polygon uses count as well.
  for (const rPolyPoint* p : points_) box.Add(p->position);
}
