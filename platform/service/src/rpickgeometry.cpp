/*
 * Maps world points to window pixels, sizes a pixel in world units, walks the shown part of a
 * display graph and finds the text under a point. The two projection functions read the field of
 * view as the full vertical angle; perspective scales with a point's depth, orthographic with the
 * view distance. No state is kept here between calls, and text picking relies on the view's
 * traverser instead of this projection.
 */
#include "rpickgeometry.h"

#include <algorithm>
#include <cmath>

#include "scene/rdsggraph.h"
#include "scene/rdsgtraverser.h"
#include "scene/rdsgnode.h"
#include "scene/rgeoset.h"
#include "scene/rtextset.h"
#include "scene/rraypicker.h"
#include "scene/rtransforms.h"
#include "service/r3dwindowdata.h"
#include "service/rapplicationdata.h"

namespace rsvcpick {

namespace {
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
}

bool ProjectToWindow(const r3dWindowData& view, const rVector& p, double& x, double& y) {
  const int w = view.GetViewportWidth();
  const int h = view.GetViewportHeight();
  if (w <= 0 || h <= 0) return false;
  const rVector c = view.GetWorldToCamera().Transform(rVector(p.x, p.y, p.z));
  const double halfH = std::tan(view.GetFieldOfView() * kDegToRad / 2.0);
  const double aspect = view.GetAspect();
  double nx = 0.0;
  double ny = 0.0;
  if (view.IsOrthographic()) {
    // Half the visible height, the same at every depth: distance 10 with a 90 degree field shows
    // 10 units above and below the centre.
    const double hh = view.GetDistance() * halfH;
    nx = c.x / (aspect * hh);
    ny = c.y / hh;
  } else {
    const double depth = -c.z;
    // Refuses points at or behind the eye, and NaN, before the depth is divided by.
    if (!(depth > 1e-12)) return false;
    nx = c.x / (depth * aspect * halfH);
    ny = c.y / (depth * halfH);
  }
  x = (nx + 1.0) * 0.5 * w;
  // Flips the axis, since window y grows downwards: ny = 1 gives 0 and ny = -1 gives h.
  y = (1.0 - ny) * 0.5 * h;
  return std::isfinite(x) && std::isfinite(y);
}

double WorldPerPixel(const r3dWindowData& view, const rVector& p) {
  const int h = view.GetViewportHeight() > 0 ? view.GetViewportHeight() : 1;
  const double span = 2.0 * std::tan(view.GetFieldOfView() * kDegToRad / 2.0) / h;
  double depth = view.GetDistance();
  if (!view.IsOrthographic()) {
    const rVector c = view.GetWorldToCamera().Transform(rVector(p.x, p.y, p.z));
    // The near distance is the floor, so a point beside or behind the eye does not give a zero or
    // negative scale.
    depth = std::max(-c.z, view.GetNear());
  }
  const double s = span * depth;
  return std::isfinite(s) && s > 1e-12 ? s : 1e-12;
}

rDsgGraph* GraphOf(const r3dWindowData* view, const rApplicationData* app) {
  rDsgGraph* graph = view ? view->GetDisplayGraph() : nullptr;
  // A view's graph without a root node counts as none, so the application's graph is tried next.
  if ((!graph || !graph->GetRootNode()) && app) graph = app->GetDisplayRoot();
  return graph && graph->GetRootNode() ? graph : nullptr;
}

namespace {
void Walk(rDsgNode* node, const rMatrix& parentWorld,
          const std::function<void(rDsgElement*, const rMatrix&)>& visit) {
  if (!rRayPicker::IsNodeShown(node)) return;
  const rMatrix world = rRayPicker::PlacedMatrix(node, parentWorld);
  if (rDsgElement* element = node->AsElement()) visit(element, world);
  for (rDsgNode* c = node->firstChild; c; c = c->next) Walk(c, world, visit);
}
}  // namespace

void ForEachShownElement(rDsgNode* root, const std::function<void(rDsgElement*, const rMatrix&)>& visit) {
  if (root) Walk(root, rMatrix(), visit);
}

bool IsSetShown(const rGeoSet* set) { return set && set->GetEnable() != 0 && set->TestFlags(rGeoSet::Shown); }

double SegmentDistance(double px, double py, double ax, double ay, double bx, double by, double& t) {
  const double dx = bx - ax;
  const double dy = by - ay;
  const double len2 = dx * dx + dy * dy;
  // A segment of no length takes t = 0, its start, instead of dividing by zero. For (0, 0)-(10, 0)
  // and the point (13, 4), t is 1.3, clamped to 1, and the distance is 5.
  t = len2 > 0.0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  const double cx = ax + t * dx - px;
  const double cy = ay + t * dy - py;
  return std::sqrt(cx * cx + cy * cy);
}

rTextSet* PickText(const r3dWindowData& view, rDsgGraph* graph, int x, int y, int radius) {
  rDsgTraverser* t = view.GetTraverser();
  const void* object = nullptr;
  // Texts alone, each set its own number.
  if (!t || !t->PickNearest(graph, x, y, radius, rPick::PickSet, 0, 1 | 2, object)) return nullptr;
  // Only text sets were drawn, each under its own address.
  return static_cast<rTextSet*>(const_cast<void*>(object));
}

}  // namespace rsvcpick
