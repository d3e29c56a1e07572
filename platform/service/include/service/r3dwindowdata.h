#pragma once
// The camera-and-input record of one 3D view: the viewport, the cursor, the
// orbit camera (look-at point, horizontal and vertical angle, distance) with
// its projection, and the pick ray through a window point.
//
// World frame: Z is up, the floor is the plane z = 0.
//
// Camera: the line of sight d follows from the angles (degrees):
//   d = (-sin h · cos v, cos h · cos v, sin v)
// so h = 0, v = 0 looks along +Y, h = 90 along -X (the view from the right),
// and a negative v looks down (v = -90 looks straight down). The eye sits at
// look-at − distance · d. UpdateCamera builds the pose (camera to world, as
// in GL: the camera looks along -A, N points right, O up); N is always
// (cos h, sin h, 0), so the pose stays defined when looking straight up or
// down. Setters that take an update flag rebuild the pose only when asked,
// so callers can change several values and update once.
//
// Projection: perspective from the vertical field of view and the near and
// far distances, or orthographic. The orthographic view shows the same
// height at the look-at point as the perspective one does (2 · distance ·
// tan(fov / 2)), so moving the camera in or out zooms in both modes. The
// aspect ratio is the viewport's width / height.
//
// Window points (the viewport and the cursor are the base's): the
// viewport's left and top place the view in its parent and do not move the
// mapping; its width and height scale it. A view without width or height
// has no mapping: UpdateRay and the plane mapping answer false.
//
// Ray: UpdateRay casts the ray through a window point. Its origin lies on the
// near plane and its direction has length 1; for a perspective view the
// origin is on the line from the eye, for an orthographic view the direction
// is the line of sight.
//
// Picking: the window data owns the view's ray picker. UpdateRay hands the
// new ray to it and drops the hits of the old one; with flag 2 and a display
// graph handed over by the view, it also casts the ray into the graph with
// the picker's current settings, so the first hit is at hand.
#include <cmath>

#include "foundation/rmatrix.h"
#include "foundation/rvector.h"
#include "scene/rgeoset.h"  // rBBox
#include "scene/rraypicker.h"
#include "service/rwindowdata.h"

class rCommand;
class rCommandEvent;
class rDsgGraph;
class rDsgTraverser;

class r3dWindowData : public rWindowData {
public:
  r3dWindowData();

  // Tools the view hands over (not owned, null when none): the traverser
  // that draws the view, the event the view sends for its navigation
  // shortcut, and the command that shortcut toggles.
  void SetTraverser(rDsgTraverser* t) { traverser_ = t; }
  rDsgTraverser* GetTraverser() const { return traverser_; }
  void SetShortcutEvent(rCommandEvent* e) { shortcutEvent_ = e; }
  rCommandEvent* GetShortcutEvent() const { return shortcutEvent_; }
  void SetNavigationCommand(rCommand* c) { navigation_ = c; }
  rCommand* GetNavigationCommand() const { return navigation_; }
  // The display graph the view shows (not owned, null when none).
  void SetDisplayGraph(rDsgGraph* g) { graph_ = g; }
  rDsgGraph* GetDisplayGraph() const { return graph_; }

  // Orbit camera.
  void SetLookAt(const rVector& p, bool update = true);
  const rVector& GetLookAt() const { return lookAt_; }
  void SetHorizontalAngle(double degrees, bool update = true);
  double GetHorizontalAngle() const { return hAngle_; }
  void SetVerticalAngle(double degrees, bool update = true);
  double GetVerticalAngle() const { return vAngle_; }
  void SetAngles(double horizontal, double vertical, bool update = true);
  // The eye's distance from the look-at point; values that are not positive
  // and finite are refused (false, nothing changes). A value outside the
  // distance limits is taken as the nearer limit: zooming stops there.
  bool SetDistance(double d, bool update = true);
  double GetDistance() const { return distance_; }
  // The zoom limits SetDistance keeps to (none at first: any positive
  // distance). 0 < minimum <= maximum, both finite; anything else is
  // refused (false, the limits stay). The distance itself is not moved
  // until the next SetDistance.
  bool SetDistanceLimits(double minimum, double maximum);
  double GetMinDistance() const { return minDistance_; }
  double GetMaxDistance() const { return maxDistance_; }
  // Rebuilds the pose from the look-at point, the angles and the distance.
  void UpdateCamera();
  // The pose (camera to world) and its inverse.
  const rMatrix& GetViewMatrix() const { return view_; }
  const rMatrix& GetWorldToCamera() const { return worldToCamera_; }
  rVector GetEye() const { return view_.GetP(); }
  // The line of sight (length 1).
  rVector GetViewDirection() const { return -view_.GetA(); }

  // Projection. The field of view (degrees) must lie in (0, 180) and
  // 0 < near < far; anything else is refused (false, nothing changes).
  bool SetPerspective(double fovDegrees, double nearDist, double farDist);
  double GetFieldOfView() const { return fov_; }
  double GetNear() const { return near_; }
  double GetFar() const { return far_; }
  void SetOrthographic(bool on) { ortho_ = on; }
  bool IsOrthographic() const { return ortho_; }
  // 1 / tan(fov / 2): a camera-space point (x, y, z) shows at height
  // y · f / depth, in -1..1 of the view's height.
  double GetFocalLength() const;
  // Sets the near and far distances of a perspective view so that the box
  // (world coordinates) and the look-at point lie between them, whatever
  // the distance: far just beyond the most distant corner, near just before the
  // nearest one in front of the eye, but never below far / MaxDepthRatio
  // (a box reaching behind the eye). An invalid box keeps only the look-at
  // point. The orthographic projection is left alone (false).
  static constexpr double MaxDepthRatio = 1e4;
  bool FitClipPlanes(const rBBox& box);

  // Moves the camera in or out so that a half-extent of size (world units,
  // measured at the look-at point) fills the view's height: the distance
  // becomes size · focal length. A size that is not positive and finite is
  // refused (false).
  bool MoveToFill(double size, bool update = true);

  // Casts the ray through the cursor, or through the window point (x, y).
  // flags names what the caller wants updated (3 is the usual value): the
  // ray and the picker's ray are updated for every value and the hits of
  // the old ray dropped; with PickFirstHit set and a display graph, the ray
  // is cast into the graph. False, the ray kept and no hits, when the view
  // has no mapping (empty viewport).
  enum UpdateFlags { UpdateRayOnly = 1, PickFirstHit = 2 };
  bool UpdateRay(int flags = 3);
  bool UpdateRay(int x, int y, int flags);
  const rVector& GetRayOrigin() const { return rayOrigin_; }
  const rVector& GetRayDirection() const { return rayDir_; }

  // The view's picker: its ray follows UpdateRay; callers set its level,
  // mask and buffer before they cast.
  rRayPicker& GetRayPicker() { return picker_; }
  const rRayPicker& GetRayPicker() const { return picker_; }
  // The nearest hit of the last cast, or null.
  const rHitEntry* GetFirstHit() const { return picker_.GetNearestHit(); }
  // Fills hit with it; false and an emptied hit when there is none.
  bool GetFirstHit(rRayHit& hit) const { return picker_.GetHit(0, hit); }

  // Turns normal into the normal of the plane that best carries a drag
  // along axis: the plane contains the axis and faces the camera as much as
  // it can. When the line of sight runs along the axis, the given normal is
  // made perpendicular to the axis instead; when that fails too, it stays.
  void CalcRefPlane(rVector& normal, const rVector& axis) const;

  // The point where the line of sight through the window point (x, y) meets
  // the plane through origin with the given normal, measured from origin
  // (so the answer lies in the plane's own directions). False, and point
  // untouched, when the view has no mapping, the normal is null, the line
  // of sight runs parallel to the plane, or (perspective) the plane is met
  // behind the eye.
  bool MapXYToPlane(const rVector& origin, const rVector& normal, int x, int y, rVector& point) const;
  // The same as a value: the null vector (the plane's origin) when there is
  // no answer, so a drag that cannot be mapped does not move anything.
  rVector MapXYToPlane(const rVector& origin, const rVector& normal, int x, int y) const;
  rVector MapCursorToPlane(const rVector& origin, const rVector& normal) const;
  // The floor point (z = 0, world coordinates) under the window point (x, y).
  bool MapXYToFloor(int x, int y, rVector& point) const;
  // The window point (client pixels, y down) where the world point p shows;
  // false when the view has no mapping or p lies behind the eye.
  bool WorldToWindow(const rVector& p, double& x, double& y) const;

private:
  // The line of sight through a window point: origin on the near plane and
  // a unit direction, in world coordinates.
  bool CastRay(int x, int y, rVector& origin, rVector& dir) const;

  rDsgTraverser* traverser_ = nullptr;
  rCommandEvent* shortcutEvent_ = nullptr;
  rCommand* navigation_ = nullptr;
  rDsgGraph* graph_ = nullptr;
  rRayPicker picker_;

  rVector lookAt_;
  double hAngle_ = 0.0;
  double vAngle_ = 0.0;
  double distance_ = 1.0;
  double minDistance_ = 0.0;
  double maxDistance_ = HUGE_VAL;
  double fov_ = 45.0;
  double near_ = 1.0;
  double far_ = 100000.0;
  bool ortho_ = false;
  rMatrix view_;
  rMatrix worldToCamera_;

  rVector rayOrigin_;
  rVector rayDir_{0.0, 0.0, -1.0};
};
