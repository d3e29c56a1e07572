// The plane split of a geometry feature ("geoClipDivideFeature"): the pure
// geometry of it, away from the command.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/rexception.h"
#include "foundation/rtexthook.h"
#include "scene/rgeocontainer.h"
#include "scene/rgeoset.h"
#include "scene/rlineset.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"
#include "scene/rprogresscontext.h"
#include "service/rfeature.h"
#include "service/rfeatures.h"
#include "service/rmodelingcommands.h"
#include "service/rregiontriangulation.h"

namespace {

// Points closer to the plane than this share of the mesh's diagonal lie on
// it: a plane through a corner makes no sliver faces.
constexpr double kOnPlaneShare = 1e-7;

// Cuts of meshes with this many faces in all report their progress.
constexpr double kProgressFrom = 20000;

struct Plane {
  rVector point;
  rVector normal;  // unit length
  double Distance(const rVector& p) const { return (p - point).Dot(normal); }
};

int SignOf(double d) { return d > 0.0 ? 1 : d < 0.0 ? -1 : 0; }

double Tolerance(const rGeoSet& set) {
  const rBBox& box = set.GetBBox();
  return box.IsValid() ? kOnPlaneShare * (box.GetMax() - box.GetMin()).Length() : 0.0;
}

template <class Set>
void CopyLook(const Set& from, Set& to) {
  to.SetName(from.GetName());
  to.SetEnable(from.GetEnable());
  to.SetFlags(from.GetFlags());
  to.SetMaterial(from.GetMaterial());
  to.SetInheritance(from.GetInheritance());
  to.SetLayer(from.GetLayer());
}

// --- planar polygons ---------------------------------------------------------------

using P2 = rMeshOps::Point2;

double Cross2(const P2& o, const P2& a, const P2& b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

double Area2(const std::vector<P2>& ring) {
  double a = 0.0;
  for (std::size_t i = 0, n = ring.size(); i < n; ++i) {
    const P2& p = ring[i];
    const P2& q = ring[(i + 1) % n];
    a += p.x * q.y - q.x * p.y;
  }
  return a;
}

// p inside the ring ids of pts.
bool Inside(const std::vector<P2>& pts, const std::vector<int>& ids, const P2& p) {
  bool in = false;
  for (std::size_t i = 0, j = ids.size() - 1; i < ids.size(); j = i++) {
    const P2& a = pts[std::size_t(ids[i])];
    const P2& b = pts[std::size_t(ids[j])];
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}

// --- meshes --------------------------------------------------------------------------

// One side of a cut mesh under construction.
struct Side {
  std::unique_ptr<rPolyMesh> mesh;
  std::unordered_map<const rPolyPoint*, rPolyPoint*> copies;  // the original's points
  std::map<std::pair<const rPolyPoint*, const rPolyPoint*>, rPolyPoint*> cuts;  // by the cut edge
  std::unordered_set<const rPolyPoint*> onPlane;                // this side's points on the plane
  std::unordered_map<const rPolyPoint*, const rPolyPoint*> origin;  // copy -> original
};

// A corner of a cut face: an original point, or the cut of the edge (a, b).
struct Corner {
  const rPolyPoint* a;
  const rPolyPoint* b = nullptr;
  bool operator==(const Corner& o) const { return a == o.a && b == o.b; }
};

class MeshSlicer {
public:
  // progress, when set, is told the share of the work done now and then.
  MeshSlicer(rPolyMesh& mesh, const Plane& plane, std::function<void(double)> progress = {})
      : mesh_(mesh), plane_(plane), progress_(std::move(progress)) {
    eps_ = Tolerance(mesh);
    for (const rPolyPoint* p : mesh.Points()) {
      double d = plane.Distance(p->position);
      if (std::abs(d) <= eps_) d = 0.0;
      distance_[p] = d;
    }
    for (int s = 0; s < 2; ++s) {
      sides_[s].mesh = std::make_unique<rPolyMesh>();
      CopyLook(mesh, *sides_[s].mesh);
      sides_[s].mesh->SetUseBackface(mesh.GetUseBackface());
    }
  }

  // Cuts the faces into the two sides (0 behind, 1 in front) and caps them.
  void Run() {
    // Edges open in the mesh before the cut (one face along them) are not
    // closed by a cap.
    std::map<std::pair<const rPolyPoint*, const rPolyPoint*>, int> uses;
    for (const rPolygon* f : mesh_.Polygons()) {
      const int n = f->VertexCount();
      for (int i = 0; i < n; ++i) ++uses[Key(f->GetVertex(i)->GetPoint(), f->GetVertex((i + 1) % n)->GetPoint())];
    }
    for (const auto& [edge, count] : uses)
      if (count == 1) openBefore_.insert(edge);
    const double faces = double(std::max(mesh_.PolygonCount(), 1));
    int done = 0;
    for (rPolygon* f : mesh_.Polygons()) {
      Face(*f);
      if (progress_ && ++done % 1024 == 0) progress_(0.5 * done / faces);
    }
    for (int s = 0; s < 2; ++s) Caps(s);
    if (progress_) progress_(1.0);
  }
  rPolyMesh* Take(int side) {
    rPolyMesh* m = sides_[side].mesh.get();
    if (m->PolygonCount() == 0) return nullptr;
    m->Update(true);
    return sides_[side].mesh.release();
  }
  bool Has(int side) const { return sides_[side].mesh->PolygonCount() > 0; }

private:
  static std::pair<const rPolyPoint*, const rPolyPoint*> Key(const rPolyPoint* a, const rPolyPoint* b) {
    return a < b ? std::pair{a, b} : std::pair{b, a};
  }
  int SignAt(const rPolyPoint* p) const { return SignOf(distance_.at(p)); }

  rPolyPoint* PointOf(int s, const Corner& c) {
    Side& side = sides_[s];
    if (!c.b) {
      auto [it, made] = side.copies.emplace(c.a, nullptr);
      if (made) {
        it->second = side.mesh->AddPoint(c.a->position);
        it->second->SetUV(c.a->u, c.a->v);
        side.origin[it->second] = c.a;
        if (distance_.at(c.a) == 0.0) side.onPlane.insert(it->second);
      }
      return it->second;
    }
    const auto key = Key(c.a, c.b);
    auto [it, made] = side.cuts.emplace(key, nullptr);
    if (made) {
      // Computed from the edge in one order, so that both sides and both
      // faces of the edge get the same point.
      const rPolyPoint *a = key.first, *b = key.second;
      const double da = distance_.at(a), db = distance_.at(b);
      const double t = da / (da - db);
      rPolyPoint* p = side.mesh->AddPoint(a->position + (b->position - a->position) * t);
      p->SetUV(float(a->u + (b->u - a->u) * t), float(a->v + (b->v - a->v) * t));
      side.onPlane.insert(p);
      it->second = p;
    }
    return it->second;
  }

  void Emit(int s, const rPolygon& from, const std::vector<Corner>& corners) {
    std::vector<rPolyPoint*> ring;
    for (const Corner& c : corners) {
      rPolyPoint* p = PointOf(s, c);
      if (ring.empty() || ring.back() != p) ring.push_back(p);
    }
    while (ring.size() > 1 && ring.front() == ring.back()) ring.pop_back();
    if (ring.size() < 3) return;
    rPolygon* f = sides_[s].mesh->NewPolygon();
    for (rPolyPoint* p : ring) f->AddVertex(p);
    f->SetMaterial(from.GetMaterial());
    f->flags = from.flags;
  }

  void Whole(int s, const rPolygon& f, const std::vector<const rPolyPoint*>& ring) {
    std::vector<Corner> corners;
    for (const rPolyPoint* p : ring) corners.push_back({p});
    Emit(s, f, corners);
  }

  void Face(const rPolygon& f) {
    std::vector<const rPolyPoint*> ring;
    for (const rVertex* v : f.Vertices()) ring.push_back(v->GetPoint());
    Ring(f, ring);
  }

  void Ring(const rPolygon& f, const std::vector<const rPolyPoint*>& ring) {
    const std::size_t n = ring.size();
    bool pos = false, neg = false;
    for (const rPolyPoint* p : ring) {
      pos |= SignAt(p) > 0;
      neg |= SignAt(p) < 0;
    }
    if (!pos && !neg) {
      // A face in the plane closes the side its front looks away from.
      Whole(f.GetNormal().Dot(plane_.normal) >= 0.0 ? 0 : 1, f, ring);
      return;
    }
    if (!neg) return Whole(1, f, ring);
    if (!pos) return Whole(0, f, ring);
    // The nearest side met before and after each corner, zeros skipped.
    std::vector<int> before(n), after(n);
    int last = 0;
    for (std::size_t k = 0; k < 2 * n; ++k) {
      const int s = SignAt(ring[k % n]);
      if (s) last = s;
      before[k % n] = last;
    }
    last = 0;
    for (std::size_t k = 2 * n; k-- > 0;) {
      const int s = SignAt(ring[k % n]);
      if (s) last = s;
      after[k % n] = last;
    }
    int changes = 0;
    for (std::size_t i = 0; i < n; ++i)
      if (SignAt(ring[i]) && after[(i + 1) % n] != SignAt(ring[i])) ++changes;
    if (changes > 2 && n > 3) return Split(f, ring);
    std::vector<Corner> corners[2];
    for (std::size_t i = 0; i < n; ++i) {
      const rPolyPoint* p = ring[i];
      const rPolyPoint* q = ring[(i + 1) % n];
      const int s = SignAt(p);
      if (s > 0 || (s == 0 && (before[i] > 0 || after[i] > 0))) corners[1].push_back({p});
      if (s < 0 || (s == 0 && (before[i] < 0 || after[i] < 0))) corners[0].push_back({p});
      if (s * SignAt(q) < 0) {
        corners[0].push_back({p, q});
        corners[1].push_back({p, q});
      }
    }
    Emit(0, f, corners[0]);
    Emit(1, f, corners[1]);
  }

  // A face that crosses the plane more than once (not convex) is cut as the
  // triangles it is made of.
  void Split(const rPolygon& f, const std::vector<const rPolyPoint*>& ring) {
    rVector n = f.GetNormal();
    if (n.Length() < 0.5) n = plane_.normal;
    const rVector u = std::abs(n.x) < 0.9 ? rVector(1, 0, 0).Cross(n) : rVector(0, 1, 0).Cross(n);
    const rVector uu = u * (1.0 / u.Length());
    const rVector vv = n.Cross(uu);
    std::vector<P2> pts;
    for (const rPolyPoint* p : ring) pts.push_back({p->position.Dot(uu), p->position.Dot(vv)});
    std::vector<int> ids(ring.size());
    for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = int(i);
    if (Area2(pts) < 0) std::reverse(ids.begin(), ids.end());
    const bool flipped = Area2(pts) < 0;
    for (auto t : rMeshOps::TriangulateRegion(pts, ids, {}, eps_)) {
      if (flipped) std::swap(t[0], t[2]);
      Ring(f, {ring[t[0]], ring[t[1]], ring[t[2]]});
    }
  }

  // Closes side s where its edges in the plane close into loops.
  void Caps(int s) {
    Side& side = sides_[s];
    if (side.onPlane.empty()) return;
    // The edges of the side's faces in the plane, directed as the faces run;
    // those without a face running them back are the cut's rim.
    std::map<std::pair<rPolyPoint*, rPolyPoint*>, int> run;
    for (const rPolygon* f : side.mesh->Polygons()) {
      const int n = f->VertexCount();
      for (int i = 0; i < n; ++i) {
        rPolyPoint* a = f->GetVertex(i)->GetPoint();
        rPolyPoint* b = f->GetVertex((i + 1) % n)->GetPoint();
        if (side.onPlane.count(a) && side.onPlane.count(b)) ++run[{a, b}];
      }
    }
    // A cap runs its rim the other way.
    std::multimap<rPolyPoint*, rPolyPoint*> rim;
    for (const auto& [edge, count] : run) {
      auto back = run.find({edge.second, edge.first});
      const int open = count - (back == run.end() ? 0 : back->second);
      if (open <= 0) continue;
      auto oa = side.origin.find(edge.first), ob = side.origin.find(edge.second);
      if (oa != side.origin.end() && ob != side.origin.end() && openBefore_.count(Key(oa->second, ob->second)))
        continue;
      for (int k = 0; k < open; ++k) rim.emplace(edge.second, edge.first);
    }
    std::vector<std::vector<rPolyPoint*>> loops;
    while (!rim.empty()) {
      auto it = rim.begin();
      rPolyPoint* start = it->first;
      std::vector<rPolyPoint*> loop{start};
      rPolyPoint* at = it->second;
      rim.erase(it);
      bool closed = false;
      while (true) {
        if (at == start) {
          closed = true;
          break;
        }
        loop.push_back(at);
        auto next = rim.find(at);
        if (next == rim.end()) break;
        at = next->second;
        rim.erase(next);
      }
      if (closed && loop.size() >= 3) loops.push_back(std::move(loop));
    }
    if (loops.empty()) return;

    // The cap of the part behind looks along the normal, the other against.
    const rVector n = s == 0 ? plane_.normal : -plane_.normal;
    const rVector u0 = std::abs(n.x) < 0.9 ? rVector(1, 0, 0).Cross(n) : rVector(0, 1, 0).Cross(n);
    const rVector u = u0 * (1.0 / u0.Length());
    const rVector v = n.Cross(u);
    std::vector<P2> pts;
    std::vector<rPolyPoint*> points;
    std::vector<std::vector<int>> rings;
    for (const auto& loop : loops) {
      std::vector<int> ids;
      for (rPolyPoint* p : loop) {
        ids.push_back(int(pts.size()));
        pts.push_back({p->position.Dot(u), p->position.Dot(v)});
        points.push_back(p);
      }
      rings.push_back(std::move(ids));
    }
    std::vector<double> areas;
    struct Box {
      double x0, y0, x1, y1;
    };
    std::vector<Box> boxes;
    for (const auto& r : rings) {
      std::vector<P2> corners;
      Box box{pts[std::size_t(r[0])].x, pts[std::size_t(r[0])].y, pts[std::size_t(r[0])].x, pts[std::size_t(r[0])].y};
      for (int i : r) {
        const P2& p = pts[std::size_t(i)];
        corners.push_back(p);
        box = {std::min(box.x0, p.x), std::min(box.y0, p.y), std::max(box.x1, p.x), std::max(box.y1, p.y)};
      }
      areas.push_back(Area2(corners));
      boxes.push_back(box);
    }
    // A loop running the other way is a hole of the smallest outer loop
    // around it; one around which there is none is capped as it runs.
    std::vector<std::size_t> outers;
    for (std::size_t o = 0; o < rings.size(); ++o)
      if (areas[o] > 0) outers.push_back(o);
    std::sort(outers.begin(), outers.end(), [&](std::size_t a, std::size_t b) { return areas[a] < areas[b]; });
    std::vector<std::vector<int>> holesOf(rings.size());
    std::vector<bool> isHole(rings.size(), false);
    for (std::size_t h = 0; h < rings.size(); ++h) {
      if (areas[h] >= 0) continue;
      const P2& at = pts[std::size_t(rings[h][0])];
      for (std::size_t o : outers) {
        const Box& b = boxes[o];
        if (at.x < b.x0 || at.x > b.x1 || at.y < b.y0 || at.y > b.y1 || !Inside(pts, rings[o], at)) continue;
        isHole[h] = true;
        holesOf[o].push_back(int(h));
        break;
      }
    }
    const double eps = std::max(eps_, 1e-12);
    // Progress goes by the points capped.
    std::size_t total = 0, capped = 0;
    for (const auto& r : rings) total += r.size();
    for (std::size_t o = 0; o < rings.size(); ++o) {
      if (isHole[o]) continue;
      std::vector<int> ring = rings[o];
      if (areas[o] < 0) std::reverse(ring.begin(), ring.end());
      bool convex = holesOf[o].empty();
      for (std::size_t i = 0, m = ring.size(); convex && i < m; ++i)
        if (Cross2(pts[std::size_t(ring[i])], pts[std::size_t(ring[(i + 1) % m])], pts[std::size_t(ring[(i + 2) % m])]) <
            -eps * eps)
          convex = false;
      auto face = [&](const std::vector<int>& ids, bool reversed) {
        rPolygon* f = side.mesh->NewPolygon();
        if (reversed)
          for (auto it = ids.rbegin(); it != ids.rend(); ++it) f->AddVertex(points[std::size_t(*it)]);
        else
          for (int i : ids) f->AddVertex(points[std::size_t(i)]);
      };
      // A loop found running the wrong way (an inside-out mesh) is capped
      // as it runs, so its cap agrees with its faces.
      const bool reversed = areas[o] < 0;
      std::size_t size = ring.size();
      for (int h : holesOf[o]) size += rings[std::size_t(h)].size();
      if (convex) {
        face(ring, reversed);
      } else {
        std::vector<std::vector<int>> holes;
        for (int h : holesOf[o]) holes.push_back(rings[std::size_t(h)]);
        std::function<void(double)> step;
        if (progress_)
          step = [&](double share) { progress_(0.5 + 0.25 * s + 0.25 * (capped + share * size) / total); };
        for (const auto& t : rMeshOps::TriangulateRegion(pts, ring, holes, eps, step))
          face({t[0], t[1], t[2]}, reversed);
      }
      capped += size;
    }
  }

  rPolyMesh& mesh_;
  Plane plane_;
  std::function<void(double)> progress_;
  double eps_ = 0.0;
  std::unordered_map<const rPolyPoint*, double> distance_;
  std::set<std::pair<const rPolyPoint*, const rPolyPoint*>> openBefore_;
  Side sides_[2];
};

// --- line sets -----------------------------------------------------------------------

// The polylines of a line set cut where they cross the plane: each piece
// goes to its side (a segment in the plane stays behind).
void SliceLines(const rLineSet& lines, const Plane& plane, std::unique_ptr<rLineSet> out[2]) {
  const double eps = Tolerance(lines);
  for (int s = 0; s < 2; ++s) {
    out[s] = std::make_unique<rLineSet>();
    CopyLook(lines, *out[s]);
  }
  std::map<const rLinePoint*, rLinePoint*> copies[2];
  auto copyOf = [&](int s, const rLinePoint* p) {
    auto [it, made] = copies[s].emplace(p, nullptr);
    if (made) it->second = out[s]->AddPoint(p->position);
    return it->second;
  };
  auto distance = [&](const rLinePoint* p) {
    const double d = plane.Distance(p->position);
    return std::abs(d) <= eps ? 0.0 : d;
  };
  for (const rLine* line : lines.Lines()) {
    rLine* open[2] = {nullptr, nullptr};
    rLinePoint* lastAdded[2] = {nullptr, nullptr};
    auto add = [&](int s, rLinePoint* a, rLinePoint* b) {
      if (!open[s] || lastAdded[s] != a) {
        open[s] = out[s]->NewLine();
        open[s]->SetMaterial(line->GetMaterial());
        open[s]->flags = line->flags;
        open[s]->AddPoint(a);
      }
      open[s]->AddPoint(b);
      lastAdded[s] = b;
    };
    for (int i = 0; i + 1 < line->PointCount(); ++i) {
      const rLinePoint* p = line->GetPoint(i);
      const rLinePoint* q = line->GetPoint(i + 1);
      const double dp = distance(p), dq = distance(q);
      if (SignOf(dp) * SignOf(dq) < 0) {
        // Each side gets its part, up to a point on the plane of its own.
        const rVector at = p->position + (q->position - p->position) * (dp / (dp - dq));
        const int sp = dp > 0 ? 1 : 0;
        rLinePoint* mid[2] = {out[0]->AddPoint(at), out[1]->AddPoint(at)};
        add(sp, copyOf(sp, p), mid[sp]);
        add(1 - sp, mid[1 - sp], copyOf(1 - sp, q));
        continue;
      }
      const int s = (dp > 0 || dq > 0) ? 1 : 0;
      add(s, copyOf(s, p), copyOf(s, q));
    }
    // A line of one point stays with its side.
    if (line->PointCount() == 1) {
      const int s = distance(line->GetPoint(0)) > 0 ? 1 : 0;
      rLine* single = out[s]->NewLine();
      single->SetMaterial(line->GetMaterial());
      single->flags = line->flags;
      single->AddPoint(copyOf(s, line->GetPoint(0)));
    }
  }
}

// A name for the new feature that no feature of the tree has.
rString UniqueInTree(rFeatureNode* top, const rString& base) {
  std::set<rString> names;
  std::vector<rFeatureNode*> open{top};
  while (!open.empty()) {
    rFeatureNode* f = open.back();
    open.pop_back();
    names.insert(f->GetName());
    for (rFeatureNode* c = f->GetFirstChild(); c; c = c->GetNextSibling()) open.push_back(c);
  }
  rString name = base;
  for (int n = 2; names.count(name); ++n) name = base + Format("_%d", n);
  return name;
}

}  // namespace

bool rFeatureClipCommand::UsablePlane(const rVector& point, const rVector& normal) {
  for (double c : {point.x, point.y, point.z, normal.x, normal.y, normal.z})
    if (!std::isfinite(c)) return false;
  const double length = normal.Length();
  return std::isfinite(length) && length > 0.0;
}

rGeoFeature* rFeatureClipCommand::Slice(rGeoFeature* feature, const rVector& point, const rVector& normal,
                                        rString* why) {
  auto refuse = [why](const char* text) -> rGeoFeature* {
    if (why) *why = rLocalText(text);
    return nullptr;
  };
  rFeatureNode* parent = feature ? feature->GetParent() : nullptr;
  if (!parent) return refuse("Select one geometry feature of a feature tree");
  if (!UsablePlane(point, normal)) return refuse("The plane needs a finite point and a normal that is not zero");
  const Plane plane{point, normal * (1.0 / normal.Length())};

  // Both parts of every set first; the feature changes only when the plane
  // leaves something on each side.
  rGeoContainer& geo = feature->GetGeometry();
  struct Piece {
    rGeoSet* set;
    int side;  // 0 behind, 1 in front, -1 split into parts
    std::unique_ptr<rGeoSet> parts[2];
  };
  std::vector<Piece> pieces;
  bool has[2] = {false, false};
  // A large cut shows how far it is.
  double faces = 0.0, cut = 0.0;
  for (int i = 0; i < geo.Count(); ++i)
    if (auto* mesh = dynamic_cast<rPolyMesh*>(geo.GetSet(i))) faces += mesh->PolygonCount();
  std::optional<rProgressContext::Instance> progress;
  if (faces >= kProgressFrom) progress.emplace(rLocalText("Slicing %1", feature->GetName().c_str()));
  int shown = -1;
  // Geometry beyond what the plane arithmetic holds (points that are not
  // finite, spans whose square overflows) is refused; the feature is not
  // touched before every set is cut.
  try {
    for (int i = 0; i < geo.Count(); ++i) {
      Piece& piece = pieces.emplace_back();
      piece.set = geo.GetSet(i);
      piece.side = 0;  // kinds a geometry feature does not cut stay with it
      if (auto* mesh = dynamic_cast<rPolyMesh*>(piece.set)) {
        std::function<void(double)> report;
        const double size = mesh->PolygonCount();
        if (progress)
          report = [&, size](double share) {
            const double f = std::min(1.0, (cut + share * size) / faces);
            if (int(100 * f) > shown) {
              shown = int(100 * f);
              progress->Set(f);
            }
          };
        MeshSlicer slicer(*mesh, plane, report);
        slicer.Run();
        cut += size;
        if (slicer.Has(0) && slicer.Has(1)) {
          piece.side = -1;
          piece.parts[0].reset(slicer.Take(0));
          piece.parts[1].reset(slicer.Take(1));
        } else if (slicer.Has(0) || slicer.Has(1)) {
          piece.side = slicer.Has(1) ? 1 : 0;
          has[piece.side] = true;
        }
      } else if (auto* lines = dynamic_cast<rLineSet*>(piece.set)) {
        std::unique_ptr<rLineSet> cut[2];
        SliceLines(*lines, plane, cut);
        const bool any[2] = {cut[0]->LineCount() > 0, cut[1]->LineCount() > 0};
        if (any[0] && any[1]) {
          piece.side = -1;
          piece.parts[0] = std::move(cut[0]);
          piece.parts[1] = std::move(cut[1]);
        } else if (any[0] || any[1]) {
          piece.side = any[1] ? 1 : 0;
          has[piece.side] = true;
        }
      }
      if (piece.side < 0) has[0] = has[1] = true;
    }
  } catch (const rException& e) {
    if (why) *why = rLocalText("The feature's geometry cannot be cut: %1", e.GetError().c_str());
    return nullptr;
  }
  if (!has[0] || !has[1]) return refuse("The plane does not cut the feature");

  auto* front = new rGeoFeature();
  rFeatureNode* root = feature->GetRootFeature();
  front->SetName(UniqueInTree(root ? root : parent, rFeatureCreateCommand::DefaultName("rGeoFeature")));
  // The feature's sets again in their order, a split set's part behind in
  // its place; what lies in front goes to the new feature in the same order.
  for (Piece& piece : pieces) geo.RemoveSet(piece.set);
  for (Piece& piece : pieces) {
    if (piece.side == 0) {
      geo.AddSet(piece.set, true);
    } else if (piece.side == 1) {
      front->GetGeometry().AddSet(piece.set, true);
    } else {
      delete piece.set;
      geo.AddSet(piece.parts[0].release(), true);
      front->GetGeometry().AddSet(piece.parts[1].release(), true);
    }
  }
  // Bound like its sibling, right after it: the siblings after the feature
  // go behind the new one.
  front->TraverseSetVariableSpace(parent->GetVariableSpace().GetVarSpace());
  std::vector<rFeatureNode*> after;
  for (rFeatureNode* c = feature->GetNextSibling(); c; c = c->GetNextSibling()) after.push_back(c);
  parent->AddLastChild(front);
  for (rFeatureNode* c : after) parent->AddLastChild(c);
  feature->LocalUpdate(nullptr);
  front->LocalUpdate(nullptr);
  return front;
}
