#include "scene/rraypicker.h"

#include <algorithm>
#include <cmath>

#include "foundation/rmatrix.h"
#include "scene/rdsggraph.h"
#include "scene/rdsgnode.h"
#include "scene/rgeocontainer.h"
#include "scene/rlayer.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"
#include "scene/rrayhit.h"
#include "scene/rtransforms.h"

namespace {

// The world matrix that places the subtree of node from the local matrices
// of the records on the path to the root; worked out here rather than read
// from the records so a pick does not depend on an update pass having run.
// A record shared by a node and its parent is applied once.
rMatrix PathMatrix(rDsgNode* node) {
  rMatrix world;
  const rTransforms* below = nullptr;
  for (rDsgNode* n = node; n; n = n->parent) {
    const rTransforms* t = n->GetTransforms();
    if (t && t != below) world.PreMultiply(t->GetLocalMatrix());
    if (t) below = t;
  }
  return world;
}

// Entry and exit distances of the ray o + t·d through the box, clipped to
// [0, tMax]; false when it misses.
bool RayBox(const rVector& o, const rVector& d, const rVector& lo, const rVector& hi, double tMax) {
  double t0 = 0.0, t1 = tMax;
  const double os[3] = {o.x, o.y, o.z}, ds[3] = {d.x, d.y, d.z};
  const double ls[3] = {lo.x, lo.y, lo.z}, hs[3] = {hi.x, hi.y, hi.z};
  for (int a = 0; a < 3; ++a) {
    if (ds[a] == 0.0) {
      if (os[a] < ls[a] || os[a] > hs[a]) return false;
      continue;
    }
    const double inv = 1.0 / ds[a];
    double tn = (ls[a] - os[a]) * inv, tf = (hs[a] - os[a]) * inv;
    if (tn > tf) std::swap(tn, tf);
    if (tn > t0) t0 = tn;
    if (tf < t1) t1 = tf;
    if (t0 > t1) return false;
  }
  return true;
}

// The distance t >= 0 at which o + t·d crosses the triangle (either face).
bool RayTriangle(const rVector& o, const rVector& d, const rVector& a, const rVector& b, const rVector& c,
                 double& t) {
  const rVector e1 = b - a, e2 = c - a;
  const rVector p = d.Cross(e2);
  const double det = e1.Dot(p);
  if (det == 0.0 || !std::isfinite(det)) return false;
  const double inv = 1.0 / det;
  const rVector s = o - a;
  const double u = s.Dot(p) * inv;
  if (u < 0.0 || u > 1.0) return false;
  const rVector q = s.Cross(e1);
  const double v = d.Dot(q) * inv;
  if (v < 0.0 || u + v > 1.0) return false;
  t = e2.Dot(q) * inv;
  return t >= 0.0;
}

// The ray o + t·d of world coordinates in the coordinates that world maps
// from: the affine part solved through the 3 x 3 cofactors, which is what
// a full 4 x 4 inversion would give for these matrices at a fraction of its
// cost. The direction stays unnormalised so that t keeps its meaning. False
// for a singular matrix.
bool LocalRay(const rMatrix& world, const rVector& o, const rVector& d, rVector& lo, rVector& ld) {
  const rVector a = world.GetN(), b = world.GetO(), c = world.GetA();
  const rVector bc = b.Cross(c), ca = c.Cross(a), ab = a.Cross(b);
  const double det = a.Dot(bc);
  if (det == 0.0 || !std::isfinite(det)) return false;
  const double inv = 1.0 / det;
  // The rows of the inverse are bc, ca and ab over det.
  const rVector q = o - world.GetP();
  lo = rVector(bc.Dot(q) * inv, ca.Dot(q) * inv, ab.Dot(q) * inv);
  ld = rVector(bc.Dot(d) * inv, ca.Dot(d) * inv, ab.Dot(d) * inv);
  return true;
}

}  // namespace

void rRayPicker::Reset() {
  ray_ = rRay();
  level_ = 16;
  mask_ = -1;
  bufferSize_ = 10;
  flag_ = 0;
  excluded_ = nullptr;
  hits_.clear();
}

int rRayPicker::Traverse(rDsgNode* start) {
  hits_.clear();
  if (!start) return 0;
  // A start inside the excluded subtree has nothing to pick.
  for (rDsgNode* n = start; n; n = n->parent)
    if (n == excluded_) return 0;
  // The walk applies the start node's own record (unless its parent shares it).
  Walk(start, start->parent ? PathMatrix(start->parent) : rMatrix());
  return GetHitCount();
}

void rRayPicker::Walk(rDsgNode* node, const rMatrix& parentWorld) {
  if (node == excluded_) return;
  if (!(flag_ & PickHidden) && !IsNodeShown(node)) return;
  const rMatrix world = PlacedMatrix(node, parentWorld);
  if (rDsgElement* element = node->AsElement()) TestElement(element, world);
  for (rDsgNode* c = node->firstChild; c; c = c->next) Walk(c, world);
}

bool rRayPicker::IsNodeShown(rDsgNode* node) {
  rDsgElement* element = node->AsElement();
  if (!element) return true;
  if (!element->IsShown()) return false;
  const rDsgGroup* g = element->AsGroup();
  return !g || g->IsGroupShown();
}

rMatrix rRayPicker::PlacedMatrix(const rDsgNode* node, const rMatrix& parentWorld) {
  const rTransforms* own = node->GetTransforms();
  const rTransforms* above = node->parent ? node->parent->GetTransforms() : nullptr;
  return own && own != above ? parentWorld * own->GetLocalMatrix() : parentWorld;
}

void rRayPicker::TestElement(rDsgElement* element, const rMatrix& world) {
  rGeoContainer* container = element->GetGeoContainer();
  if (!container || container->Count() == 0) return;

  // The group that a hit in this element reports; without one nothing here
  // can be picked.
  rDsgGroup* group = nullptr;
  int climbed = 0;
  for (rDsgNode* n = element; n && climbed <= level_; n = n->parent, ++climbed) {
    rDsgGroup* g = n->AsGroup();
    if (!g) continue;
    const int level = g->GetLevel();
    if (mask_ == -1 || (rDsgGroup::IsSingleBit(level) && (level & mask_) == level)) {
      group = g;
      break;
    }
  }
  if (!group) return;
  const bool hidden = (flag_ & PickHidden) != 0;

  // Billboards face the screen at the element's origin, sized in pixels:
  // their square is tested where the view draws it, as a disc around that
  // point seen along the ray. Without the ray's pixel size they are never
  // hit.
  for (int s = 0; s < container->Count(); ++s) {
    rGeoSet* set = container->GetSet(s);
    if (!set || set->GetKind() != rGeoSet::MeshSet || !set->TestFlags(rGeoSet::Facing)) continue;
    if (!hidden && (!set->TestFlags(rGeoSet::Shown) || !set->GetEnable())) continue;
    if (!hidden && set->GetLayer() && !set->GetLayer()->GetVisibility()) continue;
    const rBBox& box = set->GetBBox();
    if (!box.IsValid()) continue;
    const rVector at = world.GetP();
    const double t = (at - ray_.GetOrigin()).Dot(ray_.GetDirection());
    if (t < 0.0 || t > ray_.GetLength()) continue;
    const double scale = set->TestFlags(rGeoSet::ConstantSize) ? ray_.GetPixelSize(t) : 1.0;
    const rVector half = box.GetHalfDiagonal();
    const double radius = std::max(std::fabs(half.x), std::fabs(half.y)) * scale;
    if (radius <= 0.0 || (ray_.PointAt(t) - at).Length() > radius) continue;
    rHitEntry entry;
    entry.group = group;
    entry.distance2 = t * t;
    entry.element = element;
    entry.set = set;
    entry.polygon = 0;
    entry.point = at;
    Keep(entry);
  }

  // The container's box, as the world box around it, first: most elements
  // are nowhere near the ray, and this spares them the change of coordinates.
  const double tMax = ray_.GetLength();
  const rBBox& all = container->GetBBox();
  if (!all.IsValid()) return;
  {
    const rVector c = world.Transform(all.GetCenter());
    const rVector h = world.DilationProduct(all.GetHalfDiagonal());
    if (!RayBox(ray_.GetOrigin(), ray_.GetDirection(), c - h, c + h, tMax)) return;
  }

  // The ray in the element's coordinates; a parameter t there is the world
  // distance.
  rVector o, d;
  if (!LocalRay(world, ray_.GetOrigin(), ray_.GetDirection(), o, d)) return;

  for (int s = 0; s < container->Count(); ++s) {
    rGeoSet* set = container->GetSet(s);
    if (!set || set->GetKind() != rGeoSet::MeshSet || set->TestFlags(rGeoSet::Facing)) continue;
    if (!hidden && (!set->TestFlags(rGeoSet::Shown) || !set->GetEnable())) continue;
    const rBBox& box = set->GetBBox();
    if (!box.IsValid() || !RayBox(o, d, box.GetMin(), box.GetMax(), tMax)) continue;

    // Only a hit nearer than the farthest kept one can still enter a full buffer.
    double best = tMax;
    if (GetHitCount() >= bufferSize_) best = std::min(best, std::sqrt(hits_.back().distance2));
    int bestPolygon = -1;
    const auto& polygons = static_cast<rPolyMesh*>(set)->Polygons();
    for (std::size_t i = 0; i < polygons.size(); ++i) {
      const rPolygon* p = polygons[i];
      double t = 0.0;
      bool hit;
      if (p->VertexCount() == 3) {
        const auto& v = p->Vertices();
        hit = RayTriangle(o, d, v[0]->GetPoint()->position, v[1]->GetPoint()->position,
                          v[2]->GetPoint()->position, t);
      } else {
        hit = p->IntersectsRay(o, d, nullptr, &t);
      }
      if (hit && t <= best && (bestPolygon < 0 || t < best)) {
        best = t;
        bestPolygon = static_cast<int>(i);
      }
    }
    if (bestPolygon < 0) continue;
    rHitEntry entry;
    entry.group = group;
    entry.distance2 = best * best;
    entry.element = element;
    entry.set = set;
    entry.polygon = bestPolygon;
    entry.point = ray_.PointAt(best);
    Keep(entry);
  }
}

void rRayPicker::Keep(const rHitEntry& entry) {
  // After every kept hit of equal distance, so ties stay in walk order.
  auto at = std::upper_bound(hits_.begin(), hits_.end(), entry.distance2,
                             [](double d2, const rHitEntry& h) { return d2 < h.distance2; });
  if (at - hits_.begin() >= bufferSize_) return;
  hits_.insert(at, entry);
  if (GetHitCount() > bufferSize_) hits_.pop_back();
}

bool rRayPicker::GetHit(int i, rRayHit& hit) const {
  hit.Clear();
  hit.SetDistance(0.0);
  const rHitEntry* e = GetHit(i);
  if (!e) return false;
  hit.SetElement(e->element);
  hit.SetGeoSet(e->set);
  hit.SetPrimitive(e->polygon);
  hit.SetPoint(e->point);
  hit.SetDistance(std::sqrt(e->distance2));
  return true;
}

int rDsgGraph::RaySelect(rRayPicker* picker, rDsgNode* node) {
  if (!picker) return 0;
  return picker->Traverse(node ? node : root_);
}
