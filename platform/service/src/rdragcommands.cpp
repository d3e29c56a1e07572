/*
 * Draws line-set handles over the display graph and turns mouse input on them into moves or turns
 * of the application data's object matrix. Opening the utility command shows the handles. A left
 * press then picks a handle and starts a drag, pointer moves step it, and the release applies a
 * last step and ends it. The translate and rotate commands share this input loop and supply the
 * drag arithmetic, with a BeginDrag that must succeed before DragTo has an effect. The handle
 * commands at the end feed the same BeginDrag, DragTo and EndDrag from their own input. Handle
 * numbers are the common currency: drawing, picking and dragging must agree on them, and -1 stands
 * for a free drag.
 */
#include "service/rdragcommands.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "foundation/rtexthook.h"
#include "rdragutil.h"
#include "rpickgeometry.h"
#include "scene/rdsggraph.h"
#include "scene/rdsgnode.h"
#include "scene/rgeocontainer.h"
#include "scene/rlineset.h"
#include "scene/rmaterial.h"
#include "scene/rtransforms.h"
#include "service/r3dwindowdata.h"
#include "service/rapplicationdata.h"
#include "service/rcommandevent.h"
#include "service/rcommandmanager.h"

using rsvcdrag::AxisOf;
using rsvcdrag::FindUtility;
using rsvcdrag::IsEscape;
using rsvcdrag::IsEnterKey;
using rsvcdrag::IsRightPressAlone;
using rsvcdrag::kDegToRad;
using rsvcdrag::kPi;
using rsvcdrag::RotationOf;

namespace {

// Handles measure this fraction of the distance from the eye to their
// origin, so they keep their size on the screen at any zoom.
constexpr double kHandleScreenFraction = 0.15;
// A press this close (pixels) to an axis, ring or plane square takes it.
constexpr double kHandleTolerance = 6.0;
// The geometry of the handles in units of their size.
constexpr double kArrowHead = 0.15;
// The constructor draws the plane squares and PickHandle tests presses with these same numbers, so
// a change here moves the visible square and its sensitive area together. With a size of 2 the
// square runs from 0.5 to 0.9 along both of its axes.
constexpr double kPlaneInner = 0.25;
constexpr double kPlaneOuter = 0.45;
constexpr double kRingRadius = 0.8;
constexpr int kRingSegments = 48;

// The position in the array is the handle number that BeginDrag takes: 0 to 2 are the axes, 3 to 5
// the planes across axis 0, 1 and 2. That is why "yz", the plane across x, comes first among the
// planes.
const char* const kTranslateSetNames[6] = {"x", "y", "z", "yz", "zx", "xy"};
const char* const kRotateSetNames[3] = {"rx", "ry", "rz"};

rVector Unit(int axis) { return rVector(axis == 0 ? 1.0 : 0.0, axis == 1 ? 1.0 : 0.0, axis == 2 ? 1.0 : 0.0); }

// Two perpendicular unit vectors across axis.
void Across(const rVector& axis, rVector& u, rVector& v) {
  // The helper must not be nearly parallel to the axis, or the cross product would shrink towards
  // zero and could not be normalised. For a z axis the helper is x, giving u = z cross x = y and v
  // = z cross y = -x.
  const rVector helper = std::fabs(axis.z) < 0.9 ? rVector(0.0, 0.0, 1.0) : rVector(1.0, 0.0, 0.0);
  u = axis.Cross(helper);
  u.Norm();
  v = axis.Cross(u);
  v.Norm();
}

bool PointInQuad(double px, double py, const double (&x)[4], const double (&y)[4]) {
  // Same sign of every edge's cross product (a convex quad, either winding).
  int sign = 0;
  for (int i = 0; i < 4; ++i) {
    const int j = (i + 1) % 4;
    const double c = (x[j] - x[i]) * (py - y[i]) - (y[j] - y[i]) * (px - x[i]);
    const int s = c > 0.0 ? 1 : (c < 0.0 ? -1 : 0);
    // A zero cross product means the point lies on the line of that edge, which decides nothing,
    // so points on the border count as inside. For the square (0,0), (10,0), (10,10), (0,10) and
    // the point (5,0) the products are 0, 50, 100 and 50: the first is skipped, the rest agree,
    // and the result is true.
    if (s == 0) continue;
    if (sign == 0)
      sign = s;
    else if (s != sign)
      return false;
  }
  return true;
}

}  // namespace

// ================================================================================
// Handles
// ================================================================================

// The overlay group of the handles: one line set per handle, named after it
// (translate "x", "y", "z", "yz", "zx", "xy"; rotate "rx", "ry", "rz"),
// coloured red, green, blue by axis, built at unit size and scaled by the
// group's matrix.
struct rDragUtilityCommand::Handles {
  // Watched: a display graph that dies with the handles in it takes them.
  rTSmartPtr<rDsgGroup> group;
  // Filled in the order of the handle numbers, so an index found here can go straight to
  // BeginDrag. The pointers are not cleared when the graph destroys the sets, which is why
  // HandleOfSet checks the watched group before it compares.
  std::vector<rGeoSet*> sets;  // by handle index; only compared

  static rMaterial* Colour(const char* name, float r, float g, float b) {
    auto* m = new rMaterial(name);
    m->SetAmbient(r, g, b);
    m->SetDiffuse(r, g, b);
    m->SetEmissive(r, g, b);
    m->SetLineWidth(2.0f);
    return m;
  }

  Handles(rDsgNode* parent, bool rotate) {
    auto* group = new rDsgGroup(rotate ? "RotateHandles" : "TranslateHandles");
    this->group = group;
    group->SetLevel(rDsgGroup::OverlayLevel);
    group->AllocTransform();
    group->AllocGeometry();
    group->AllocBound()->SetUnbounded(true);
    const float colours[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 0.8f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    rGeoContainer* container = group->GetGeoContainer();
    if (rotate) {
      for (int a = 0; a < 3; ++a) {
        auto* ring = new rLineSet;
        ring->SetName(kRotateSetNames[a]);
        ring->AddFlags(rGeoSet::NeverCulled);
        ring->SetMaterial(Colour(kRotateSetNames[a], colours[a][0], colours[a][1], colours[a][2]));
        rVector u, v;
        Across(Unit(a), u, v);
        rLinePoint* first = nullptr;
        rLinePoint* prev = nullptr;
        for (int k = 0; k < kRingSegments; ++k) {
          const double t = 2.0 * kPi * k / kRingSegments;
          rLinePoint* p = ring->AddPoint((u * std::cos(t) + v * std::sin(t)) * kRingRadius);
          if (prev) ring->NewLine(prev, p);
          if (!first) first = p;
          prev = p;
        }
        // The loop joins neighbouring points only, 47 lines for 48 points; this line closes the
        // ring.
        ring->NewLine(prev, first);
        container->AddSet(ring);
        sets.push_back(ring);
      }
    } else {
      for (int a = 0; a < 3; ++a) {
        auto* arrow = new rLineSet;
        arrow->SetName(kTranslateSetNames[a]);
        arrow->AddFlags(rGeoSet::NeverCulled);
        arrow->SetMaterial(Colour(kTranslateSetNames[a], colours[a][0], colours[a][1], colours[a][2]));
        const rVector axis = Unit(a);
        rVector u, v;
        Across(axis, u, v);
        rLinePoint* o = arrow->AddPoint(rVector(0.0));
        rLinePoint* tip = arrow->AddPoint(axis);
        arrow->NewLine(o, tip);
        for (const rVector& side : {u, -u, v, -v}) {
          rLinePoint* barb = arrow->AddPoint(axis * (1.0 - kArrowHead) + side * (kArrowHead * 0.4));
          arrow->NewLine(tip, barb);
        }
        container->AddSet(arrow);
        sets.push_back(arrow);
      }
      for (int a = 0; a < 3; ++a) {
        // Plane a lies across axis a, between the two other axes.
        auto* square = new rLineSet;
        square->SetName(kTranslateSetNames[3 + a]);
        square->AddFlags(rGeoSet::NeverCulled);
        square->SetMaterial(Colour(kTranslateSetNames[3 + a], colours[a][0] * 0.7f, colours[a][1] * 0.7f,
                                   colours[a][2] * 0.7f));
        // The cyclic step gives y and z for a = 0, z and x for a = 1, x and y for a = 2, matching
        // the names "yz", "zx", "xy". PickHandle uses the same step, so the square that is hit is
        // the one that was drawn.
        const rVector p = Unit((a + 1) % 3), q = Unit((a + 2) % 3);
        const rVector corners[4] = {p * kPlaneInner + q * kPlaneInner, p * kPlaneOuter + q * kPlaneInner,
                                    p * kPlaneOuter + q * kPlaneOuter, p * kPlaneInner + q * kPlaneOuter};
        rLinePoint* pts[4];
        for (int k = 0; k < 4; ++k) pts[k] = square->AddPoint(corners[k]);
        for (int k = 0; k < 4; ++k) square->NewLine(pts[k], pts[(k + 1) % 4]);
        container->AddSet(square);
        sets.push_back(square);
      }
    }
    parent->AddLastChild(group);
  }
  ~Handles() { delete group.Get(); }  // leaves the graph with its sets

  // Scales the three axes of the frame and leaves its position, so the unit-size geometry grows
  // about the object's origin. The group may already have died with its graph, in which case
  // nothing is done.
  void Place(const rMatrix& frame, double size) {
    if (!group.Get()) return;
    rMatrix m = frame;
    m.SetN(AxisOf(frame, 0) * size);
    m.SetO(AxisOf(frame, 1) * size);
    m.SetA(AxisOf(frame, 2) * size);
    group->GetTransforms()->SetLocalMatrix(m);
  }
};

rDragUtilityCommand::rDragUtilityCommand() : rCommand(Interactive) { SetDoesNotChangeWorld(true); }

rDragUtilityCommand::~rDragUtilityCommand() { HideHandles(); }

rApplicationData* rDragUtilityCommand::AppData() {
  return dynamic_cast<rApplicationData*>(GetSelectionClass(rApplicationData::ClassID));
}

// While the command is not active a true value is just remembered, and Open shows the handles
// later. Hiding also switches picking off, since PickHandle tests the same flag; a press then
// starts a drag only if free-form dragging is on.
void rDragUtilityCommand::SetHandleVisibility(bool visible) {
  handlesVisible_ = visible;
  if (!visible)
    HideHandles();
  else if (IsActive())
    ShowHandles();
}

// Gives the place and axes of the handles: the object's position in both modes, with the object's
// own axes, or the default matrix's axes when useAbsolute_ is set. Without application data it is
// a default matrix.
rMatrix rDragUtilityCommand::HandleFrame() {
  rApplicationData* app = AppData();
  rMatrix frame;
  if (app) {
    if (!useAbsolute_) frame = app->GetObjectMatrix();
    rMatrix fresh;
    if (!useAbsolute_) {
      // The object's own axes, without any scale it may carry.
      fresh.SetN(AxisOf(frame, 0));
      fresh.SetO(AxisOf(frame, 1));
      fresh.SetA(AxisOf(frame, 2));
    }
    fresh.SetPosition(app->GetObjectMatrix().GetP());
    frame = fresh;
  }
  return frame;
}

// At a distance of 20 the handles measure 20 * 0.15 = 3 units. An orthographic view uses its own
// distance value instead of the way from the eye. With no view, an empty viewport, or a distance
// that gives zero or a non-finite size, the last size is kept, so the group's matrix does not
// collapse.
double rDragUtilityCommand::HandleSize(const r3dWindowData* view, const rVector& origin) const {
  if (!view || view->GetViewportHeight() <= 0) return handleSize_;
  const double distance = view->IsOrthographic() ? view->GetDistance() : (origin - view->GetEye()).Length();
  const double size = distance * kHandleScreenFraction;
  return std::isfinite(size) && size > 0.0 ? size : handleSize_;
}

// The handles are built on first need and kept until HideHandles. If there is no display graph or
// root node yet, it returns quietly and a later call can still build them.
void rDragUtilityCommand::ShowHandles() {
  if (!handlesVisible_) return;
  if (!handles_) {
    rApplicationData* app = AppData();
    rDsgGraph* graph = app ? app->GetDisplayRoot() : nullptr;
    if (!graph || !graph->GetRootNode()) return;
    handles_ = new Handles(graph->GetRootNode(), IsRotateHandle());
  }
  UpdateHandles();
}

void rDragUtilityCommand::UpdateHandles() {
  rApplicationData* app = AppData();
  UpdateHandles(app ? dynamic_cast<r3dWindowData*>(app->GetActiveWindowData()) : nullptr);
}

// The size is stored even when no handles are drawn, because HandleSize falls back on it. With
// several windows the handles have one size, that of the view passed last.
void rDragUtilityCommand::UpdateHandles(r3dWindowData* view) {
  const rMatrix frame = HandleFrame();
  handleSize_ = HandleSize(view, frame.GetP());
  if (handles_) {
    handles_->Place(frame, handleSize_);
    BatchRender();
  }
}

void rDragUtilityCommand::HideHandles() {
  if (!handles_) return;
  delete handles_;
  handles_ = nullptr;
  BatchRender();
}

rDsgElement* rDragUtilityCommand::GetHandleElement() const { return handles_ ? handles_->group.Get() : nullptr; }

int rDragUtilityCommand::HandleOfSet(const rGeoSet* set) const {
  if (!handles_ || !handles_->group.Get() || !set) return -1;
  for (std::size_t i = 0; i < handles_->sets.size(); ++i)
    if (handles_->sets[i] == set) return int(i);
  return -1;
}

// Works from projected geometry, not from the drawn sets, and returns the handle number or -1.
// Rings and axes compete by distance in pixels within the tolerance. Planes are tried after the
// axes have failed, and the first one containing the point wins. The size comes from the window of
// the press, so the test fits what that window shows.
int rDragUtilityCommand::PickHandle(r3dWindowData* window, int x, int y) {
  if (!window || !handlesVisible_) return -1;
  const rMatrix frame = HandleFrame();
  const rVector o = frame.GetP();
  const double size = HandleSize(window, o);
  double ox = 0.0, oy = 0.0;
  if (!rsvcpick::ProjectToWindow(*window, o, ox, oy)) return -1;
  int best = -1;
  double bestDistance = kHandleTolerance;
  if (IsRotateHandle()) {
    for (int a = 0; a < 3; ++a) {
      rVector u, v;
      Across(AxisOf(frame, a), u, v);
      double px = 0.0, py = 0.0;
      bool prevOk = false;
      // The loop runs one past the last point so that the closing segment is tested too. A segment
      // counts only when both ends could be projected, hence prevOk.
      for (int k = 0; k <= kRingSegments; ++k) {
        const double t = 2.0 * kPi * k / kRingSegments;
        const rVector p = o + (u * std::cos(t) + v * std::sin(t)) * (kRingRadius * size);
        double qx = 0.0, qy = 0.0;
        const bool ok = rsvcpick::ProjectToWindow(*window, p, qx, qy);
        if (ok && prevOk) {
          double s = 0.0;
          const double d = rsvcpick::SegmentDistance(x, y, px, py, qx, qy, s);
          if (d <= bestDistance) {
            bestDistance = d;
            best = a;
          }
        }
        px = qx;
        py = qy;
        prevOk = ok;
      }
    }
    return best;
  }
  for (int a = 0; a < 3; ++a) {
    double tx = 0.0, ty = 0.0;
    if (!rsvcpick::ProjectToWindow(*window, o + AxisOf(frame, a) * size, tx, ty)) continue;
    double s = 0.0;
    const double d = rsvcpick::SegmentDistance(x, y, ox, oy, tx, ty, s);
    // The axes meet at the origin: there the plane squares and the free
    // drag decide, not the nearest axis.
    if (d <= bestDistance && s > 0.1) {
      bestDistance = d;
      best = a;
    }
  }
  if (best >= 0) return best;
  for (int a = 0; a < 3; ++a) {
    const rVector p = AxisOf(frame, (a + 1) % 3), q = AxisOf(frame, (a + 2) % 3);
    const rVector corners[4] = {p * kPlaneInner + q * kPlaneInner, p * kPlaneOuter + q * kPlaneInner,
                                p * kPlaneOuter + q * kPlaneOuter, p * kPlaneInner + q * kPlaneOuter};
    double qx[4], qy[4];
    bool ok = true;
    for (int k = 0; k < 4 && ok; ++k) ok = rsvcpick::ProjectToWindow(*window, o + corners[k] * size, qx[k], qy[k]);
    if (ok && PointInQuad(x, y, qx, qy)) return 3 + a;
  }
  return -1;
}

// Ends the run from outside its own input, in one of three ways. Inside a running handler the next
// state is cleared and the run ends on return. When this command is active but idle, StopState is
// entered and the manager's CommandEnter makes it run. When another command runs on top, a flag is
// left that Input checks first at its next event.
void rDragUtilityCommand::StopCommand() {
  rCommandManager* manager = GetCommandManager();
  EndDrag();
  if (!IsActive() || !manager) return;
  if (manager->IsInsideCommand()) {
    // From a handler of this run (a notification of a step): the run ends
    // when the handler returns.
    if (manager->GetActiveCommand() == this) SetNextState(nullptr);
    stopRequested_ = true;
    return;
  }
  if (manager->GetActiveCommand() == this) {
    // Confirming ends only this run; the stop state keeps it from asking its
    // caller to complete.
    EnterMethod(&rDragUtilityCommand::StopState);
    manager->CommandEnter();
    return;
  }
  // Below another run: it ends at its next input.
  stopRequested_ = true;
}

void rDragUtilityCommand::StopState() { SetNextState(nullptr); }

// For a matrix that was changed from elsewhere: the handles follow it and listeners get
// Initialised instead of a drag or typed change.
void rDragUtilityCommand::ObjectMatrixReset() {
  if (!IsActive()) return;
  UpdateHandles();
  SendNotification(Initialised);
}

void rDragUtilityCommand::Open() {
  rCommand::Open();
  // Since -1 already means a free drag, -2 marks that no drag is under way. The stop flag is
  // cleared as well, or a request left from an earlier run would end this one at its first input.
  activeHandle_ = -2;
  stopRequested_ = false;
  ShowHandles();
}

void rDragUtilityCommand::Close() {
  EndDrag();
  HideHandles();
  // The setting lasts for one run. Open does not touch it, so a caller can set it before the run
  // starts.
  endOnRelease_ = false;
  rCommand::Close();
}

void rDragUtilityCommand::StartState() {
  SetPrompt(IsRotateHandle() ? rLocalText("Drag a ring to rotate") : rLocalText("Drag an arrow or a plane to move"));
  ProcessEventMethod(&rDragUtilityCommand::Input);
}

void rDragUtilityCommand::Input(rCommandEvent* event, rWindowData* window) {
  if (!event) return;
  if (stopRequested_ || IsEscape(event) || IsRightPressAlone(event)) {
    EndDrag();
    SetNextState(nullptr);
    return;
  }
  // Enter in the view confirms as the commander's Enter does: whoever runs
  // the utility hears that the user asked to finish, and the run ends.
  if (IsEnterKey(event)) {
    EndDrag();
    SendNotification(CompletionAsked);
    SetNextState(nullptr);
    return;
  }
  auto* view = dynamic_cast<r3dWindowData*>(window);
  switch (event->GetType()) {
    case rCommandEvent::Press: {
      if (!event->TestState(rCommandEvent::LeftButton) || !view) return;
      // Brings the drawn handles to the size for this view before picking, as they may still be
      // scaled for another window.
      UpdateHandles(view);
      int handle = PickHandle(view, event->GetX(), event->GetY());
      if (handle < 0 && !freeForm_) return;
      if (handle < 0) handle = -1;
      BeginDrag(view, handle, event->GetX(), event->GetY());
      return;
    }
    case rCommandEvent::Move:
      if (IsDragging() && view)
        DragTo(view, event->GetX(), event->GetY());
      else if (view)
        UpdateHandles(view);
      return;
    case rCommandEvent::Release:
      if (!IsDragging()) return;
      // The last position must be applied before EndDrag, because DragTo refuses to work once no
      // drag is active. If the window is not a 3D view, the drag ends where the last move left it.
      if (view) DragTo(view, event->GetX(), event->GetY());
      EndDrag();
      if (endOnRelease_) SetNextState(nullptr);
      return;
    default:
      return;
  }
}

// ================================================================================
// rTranslateCommand
// ================================================================================

rTranslateCommand::rTranslateCommand() {
  SetName("simTranslate");
  AddState(&rTranslateCommand::StartState);
}

rTranslateCommand::~rTranslateCommand() = default;

rVector rTranslateCommand::GetWorldPosition() {
  rApplicationData* app = AppData();
  return app ? app->GetObjectMatrix().GetP() : rVector(0.0);
}

rVector rTranslateCommand::GetRelativePosition() {
  rApplicationData* app = AppData();
  if (!app) return rVector(0.0);
  return (~app->GetParentMatrix()).Transform(app->GetObjectMatrix().GetP());
}

// offset_ holds the latest step, not the whole way of the drag: going from x = 2 to 5 and then to
// 7 leaves 3 and then 2. No notification is sent here; the callers send TypedChanged or
// DragChanged, so listeners can tell the two apart.
void rTranslateCommand::MoveTo(const rVector& p) {
  rApplicationData* app = AppData();
  if (!app) return;
  rMatrix m = app->GetObjectMatrix();
  offset_ = p - m.GetP();
  m.SetPosition(p);
  app->SetObjectMatrix(m);
  UpdateHandles();
}

void rTranslateCommand::UpdateWorldPosition(const rVector& p) {
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) || !AppData()) return;
  MoveTo(p);
  SendNotification(TypedChanged);
}

// Sets up the plane through the object on which pointer positions are measured. An axis drag uses
// a plane containing the axis, a plane handle its own plane, a free drag the plane facing the
// view. activeHandle_ is set after the press has been mapped, so a failed mapping starts no drag.
// Keeping the press point as dragStart_ stops the object from jumping to the pointer.
bool rTranslateCommand::BeginDrag(r3dWindowData* window, int handle, int x, int y) {
  rApplicationData* app = AppData();
  if (!app || !window || handle < -1 || handle > 5) return false;
  const rMatrix frame = HandleFrame();
  dragOrigin_ = app->GetObjectMatrix().GetP();
  if (handle >= 0 && handle < 3) {
    dragAxis_ = AxisOf(frame, handle);
    rVector u, v;
    Across(dragAxis_, u, v);
    dragNormal_ = u;
    window->CalcRefPlane(dragNormal_, dragAxis_);
    dragOnAxis_ = true;
  } else if (handle >= 3) {
    dragNormal_ = AxisOf(frame, handle - 3);
    dragAxis_ = dragNormal_;
    dragOnAxis_ = false;
  } else {
    dragNormal_ = window->GetViewDirection();
    dragAxis_ = dragNormal_;
    dragOnAxis_ = false;
  }
  rVector start;
  if (!window->MapXYToPlane(dragOrigin_, dragNormal_, x, y, start)) return false;
  dragStart_ = start;
  activeHandle_ = handle;
  offset_ = rVector(0.0);
  UpdateHandles(window);
  return true;
}

bool rTranslateCommand::DragTo(r3dWindowData* window, int x, int y) {
  rApplicationData* app = AppData();
  if (!app || !window || !IsDragging()) return false;
  rVector p;
  if (!window->MapXYToPlane(dragOrigin_, dragNormal_, x, y, p)) return false;
  // The way is measured from the press, not from the previous move, so rounding errors and snapped
  // remainders do not add up.
  rVector delta = p - dragStart_;
  if (dragOnAxis_) delta = dragAxis_ * delta.Dot(dragAxis_);
  if (app->GetTranslationSnap() && app->GetTranslationStep() > 0.0 && std::isfinite(app->GetTranslationStep())) {
    // The way is rounded to whole steps along the handle frame's axes.
    const double step = app->GetTranslationStep();
    const rMatrix frame = HandleFrame();
    rVector snapped(0.0);
    for (int a = 0; a < 3; ++a) {
      const rVector axis = AxisOf(frame, a);
      // With a step of 0.5, a way of 1.3 along an axis becomes round(2.6) * 0.5 = 1.5. The way is
      // snapped, not the position: an object that started at 0.2 lands on 1.7.
      snapped += axis * (std::round(delta.Dot(axis) / step) * step);
    }
    delta = snapped;
  }
  const rVector target = dragOrigin_ + delta;
  if (!std::isfinite(target.x) || !std::isfinite(target.y) || !std::isfinite(target.z)) return false;
  const rVector change = target - app->GetObjectMatrix().GetP();
  // Pointer moves within one snap step end here, so listeners are not notified when the object
  // stays put.
  if (change.Square() == 0.0) return false;
  MoveTo(target);
  UpdateHandles(window);
  SendNotification(DragChanged);
  return true;
}

// ================================================================================
// rRotateCommand
// ================================================================================

rRotateCommand::rRotateCommand() {
  SetName("simRotate");
  AddState(&rRotateCommand::StartState);
}

rRotateCommand::~rRotateCommand() = default;

rMatrix rRotateCommand::GetAbsolutePosition() {
  rApplicationData* app = AppData();
  return app ? app->GetObjectMatrix() : rMatrix();
}

// Takes the matrix's axes but keeps the object's present position. One non-finite element rejects
// the whole matrix without a notification.
void rRotateCommand::UpdateAbsoluteRotation(const rMatrix& m) {
  rApplicationData* app = AppData();
  if (!app) return;
  for (int i = 0; i < 16; ++i)
    if (!std::isfinite(m.Data()[i])) return;
  rMatrix r = m;
  r.SetPosition(app->GetObjectMatrix().GetP());
  app->SetObjectMatrix(r);
  UpdateHandles();
  SendNotification(TypedChanged);
}

bool rRotateCommand::BeginDrag(r3dWindowData* window, int handle, int x, int y) {
  rApplicationData* app = AppData();
  if (!app || !window || handle < -1 || handle > 2) return false;
  const rMatrix frame = HandleFrame();
  dragAxis_ = handle >= 0 ? AxisOf(frame, handle) : -window->GetViewDirection();
  dragStartMatrix_ = app->GetObjectMatrix();
  rVector v;
  if (!window->MapXYToPlane(dragStartMatrix_.GetP(), dragAxis_, x, y, v)) {
    // The ring is seen edge-on: the angle is measured in the view plane.
    dragAxis_ = -window->GetViewDirection();
    // The substitute axis is turned to the side the ring's own axis points to, so the same sense
    // of rotation keeps the same sign.
    if (handle >= 0 && AxisOf(frame, handle).Dot(dragAxis_) < 0.0) dragAxis_ = -dragAxis_;
    if (!window->MapXYToPlane(dragStartMatrix_.GetP(), dragAxis_, x, y, v)) return false;
  }
  // A zero vector records a press exactly on the centre, where no direction exists; DragTo then
  // takes its first usable direction as the start.
  dragStartDir_ = v.Square() > 0.0 ? v.Norm() : rVector(0.0);
  prevDir_ = dragStartDir_;
  rawAngle_ = 0.0;
  angle_ = 0.0;
  activeHandle_ = handle;
  UpdateHandles(window);
  return true;
}

bool rRotateCommand::DragTo(r3dWindowData* window, int x, int y) {
  rApplicationData* app = AppData();
  if (!app || !window || !IsDragging()) return false;
  rVector v;
  if (!window->MapXYToPlane(dragStartMatrix_.GetP(), dragAxis_, x, y, v)) return false;
  if (v.Square() == 0.0) return false;
  v.Norm();
  if (prevDir_.Square() == 0.0) {
    // The press was on the centre: the angle counts from here.
    prevDir_ = v;
    return false;
  }
  // The angle grows step by step, so a drag round the centre may pass 180.
  rawAngle_ += std::atan2(dragAxis_.Dot(prevDir_.Cross(v)), prevDir_.Dot(v)) / kDegToRad;
  prevDir_ = v;
  double angle = rawAngle_;
  if (app->GetRotationSnap() && app->GetRotationStep() > 0.0 && std::isfinite(app->GetRotationStep()))
    angle = std::round(angle / app->GetRotationStep()) * app->GetRotationStep();
  if (angle == angle_) return false;
  angle_ = angle;
  rMatrix turn;
  turn.SetAxisAngle(dragAxis_.x, dragAxis_.y, dragAxis_.z, angle_);
  // The whole angle is applied to the matrix saved at the press, not to the current one, so
  // repeated products do not pile up errors. The position is then set again so that the object
  // turns in place.
  rMatrix m = turn * RotationOf(dragStartMatrix_);
  m.SetPosition(dragStartMatrix_.GetP());
  app->SetObjectMatrix(m);
  UpdateHandles(window);
  SendNotification(DragChanged);
  return true;
}

// ================================================================================
// Handle commands
// ================================================================================

namespace {

// Drives the drag utility's logic from a handle command's input: the press
// begins a drag step of the handle the press took, moves step it, the
// release ends it and the handle command.
void DriveHandle(rCommand& self, rDragUtilityCommand* utility, rCommandEvent* event, rWindowData* window) {
  if (!event) return;
  if (!utility || IsEscape(event) || IsRightPressAlone(event)) {
    if (utility) utility->EndDrag();
    self.SetNextState(nullptr);
    return;
  }
  auto* view = dynamic_cast<r3dWindowData*>(window);
  switch (event->GetType()) {
    case rCommandEvent::Press: {
      if (!view || !event->TestState(rCommandEvent::LeftButton)) return;
      // The command data is used just as a pointer to compare with the handle sets. If it matches
      // none, the handle is looked for by the position of the press, and failing that a free drag
      // is tried if allowed.
      int handle = utility->HandleOfSet(static_cast<const rGeoSet*>(self.GetCommandData()));
      if (handle < 0) handle = utility->PickHandle(view, event->GetX(), event->GetY());
      if (handle < 0 && !utility->GetFreeFormDragging()) {
        self.SetNextState(nullptr);
        return;
      }
      if (!utility->BeginDrag(view, handle < 0 ? -1 : handle, event->GetX(), event->GetY()))
        self.SetNextState(nullptr);
      return;
    }
    case rCommandEvent::Move:
      if (view && utility->IsDragging()) utility->DragTo(view, event->GetX(), event->GetY());
      return;
    case rCommandEvent::Release:
      if (view && utility->IsDragging()) utility->DragTo(view, event->GetX(), event->GetY());
      // Unlike the utility's own Input, a release ends this command even if no drag was started.
      utility->EndDrag();
      self.SetNextState(nullptr);
      return;
    default:
      return;
  }
}

}  // namespace

rDragHandleCommand::rDragHandleCommand(const char* name) : rCommand(SubStep) {
  SetName(name);
  SetDoesNotChangeWorld(true);
  AddState(&rDragHandleCommand::StartState);
}

rDragHandleCommand::~rDragHandleCommand() = default;

void rDragHandleCommand::StartState() { ProcessEventMethod(&rDragHandleCommand::Input); }

void rDragHandleCommand::Input(rCommandEvent* event, rWindowData* window) {
  // The utility is looked up for every event instead of being stored, so if it can no longer be
  // found, the handle command ends at its next input.
  DriveHandle(*this, FindDragUtility(), event, window);
}

rTranslateHandle::rTranslateHandle() : rDragHandleCommand("simTranslateHandle") {}

rTranslateHandle::~rTranslateHandle() = default;

rDragUtilityCommand* rTranslateHandle::FindDragUtility() {
  // The name must match the one set in the rTranslateCommand constructor; the rotate handle
  // depends on "simRotate" in the same way.
  return FindUtility<rTranslateCommand>(GetCommandManager(), "simTranslate");
}

rRotateHandle::rRotateHandle() : rDragHandleCommand("simRotateHandle") {}

rRotateHandle::~rRotateHandle() = default;

rDragUtilityCommand* rRotateHandle::FindDragUtility() {
  return FindUtility<rRotateCommand>(GetCommandManager(), "simRotate");
}
