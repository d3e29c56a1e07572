#include "service/rdragcommands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/rassert.h"
#include "foundation/rtexthook.h"
#include "rpickgeometry.h"
#include "scene/rdsggraph.h"
#include "scene/rdsgnode.h"
#include "scene/rframe.h"
#include "scene/rgeocontainer.h"
#include "scene/rlineset.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"
#include "scene/rraypicker.h"
#include "scene/rtransforms.h"
#include "service/r3dwindowdata.h"
#include "service/rapplicationdata.h"
#include "service/rcommandevent.h"
#include "service/rcommandmanager.h"
#include "service/rdragsupport.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegToRad = kPi / 180.0;
constexpr int kEscapeKey = 27;
// Handles measure this fraction of the distance from the eye to their
// origin, so they keep their size on the screen at any zoom.
constexpr double kHandleScreenFraction = 0.15;
// A press this close (pixels) to an axis, ring or plane square takes it.
constexpr double kHandleTolerance = 6.0;
// The geometry of the handles in units of their size.
constexpr double kArrowHead = 0.15;
constexpr double kPlaneInner = 0.25;
constexpr double kPlaneOuter = 0.45;
constexpr double kRingRadius = 0.8;
constexpr int kRingSegments = 48;

const char* const kTranslateSetNames[6] = {"x", "y", "z", "yz", "zx", "xy"};
const char* const kRotateSetNames[3] = {"rx", "ry", "rz"};

rVector Unit(int axis) { return rVector(axis == 0 ? 1.0 : 0.0, axis == 1 ? 1.0 : 0.0, axis == 2 ? 1.0 : 0.0); }

rVector AxisOf(const rMatrix& m, int axis) {
  rVector v = axis == 0 ? m.GetN() : axis == 1 ? m.GetO() : m.GetA();
  if (v.Square() > 0.0) v.Norm();
  return v;
}

// The rotation part of m as a matrix (position at the origin).
rMatrix RotationOf(const rMatrix& m) {
  rMatrix r = m;
  r.SetPosition(0.0, 0.0, 0.0);
  return r;
}

// Two perpendicular unit vectors across axis.
void Across(const rVector& axis, rVector& u, rVector& v) {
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
    if (s == 0) continue;
    if (sign == 0)
      sign = s;
    else if (s != sign)
      return false;
  }
  return true;
}

bool IsEscape(const rCommandEvent* e) { return e->GetType() == rCommandEvent::KeyDown && e->GetKey() == kEscapeKey; }
bool IsRightPressAlone(const rCommandEvent* e) {
  return e->GetType() == rCommandEvent::Press && e->TestState(rCommandEvent::RightButton) &&
         !e->TestState(rCommandEvent::LeftButton);
}

// The running command of class T nearest the top of the manager's stack,
// else the one registered under name.
template <class T>
T* FindUtility(rCommandManager* manager, const char* name) {
  if (!manager) return nullptr;
  for (int i = manager->GetStackDepth() - 1; i >= 0; --i)
    if (auto* t = dynamic_cast<T*>(manager->GetStackCommand(i))) return t;
  return dynamic_cast<T*>(manager->ResolveCommand(name));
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

void rDragUtilityCommand::SetHandleVisibility(bool visible) {
  handlesVisible_ = visible;
  if (!visible)
    HideHandles();
  else if (IsActive())
    ShowHandles();
}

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

double rDragUtilityCommand::HandleSize(const r3dWindowData* view, const rVector& origin) const {
  if (!view || view->GetViewportHeight() <= 0) return handleSize_;
  const double distance = view->IsOrthographic() ? view->GetDistance() : (origin - view->GetEye()).Length();
  const double size = distance * kHandleScreenFraction;
  return std::isfinite(size) && size > 0.0 ? size : handleSize_;
}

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

void rDragUtilityCommand::ObjectMatrixReset() {
  if (!IsActive()) return;
  UpdateHandles();
  SendNotification(Initialised);
}

void rDragUtilityCommand::Open() {
  rCommand::Open();
  activeHandle_ = -2;
  stopRequested_ = false;
  ShowHandles();
}

void rDragUtilityCommand::Close() {
  EndDrag();
  HideHandles();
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
  auto* view = dynamic_cast<r3dWindowData*>(window);
  switch (event->GetType()) {
    case rCommandEvent::Press: {
      if (!event->TestState(rCommandEvent::LeftButton) || !view) return;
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
  rVector delta = p - dragStart_;
  if (dragOnAxis_) delta = dragAxis_ * delta.Dot(dragAxis_);
  if (app->GetTranslationSnap() && app->GetTranslationStep() > 0.0 && std::isfinite(app->GetTranslationStep())) {
    // The way is rounded to whole steps along the handle frame's axes.
    const double step = app->GetTranslationStep();
    const rMatrix frame = HandleFrame();
    rVector snapped(0.0);
    for (int a = 0; a < 3; ++a) {
      const rVector axis = AxisOf(frame, a);
      snapped += axis * (std::round(delta.Dot(axis) / step) * step);
    }
    delta = snapped;
  }
  const rVector target = dragOrigin_ + delta;
  if (!std::isfinite(target.x) || !std::isfinite(target.y) || !std::isfinite(target.z)) return false;
  const rVector change = target - app->GetObjectMatrix().GetP();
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
    if (handle >= 0 && AxisOf(frame, handle).Dot(dragAxis_) < 0.0) dragAxis_ = -dragAxis_;
    if (!window->MapXYToPlane(dragStartMatrix_.GetP(), dragAxis_, x, y, v)) return false;
  }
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
  rMatrix m = turn * RotationOf(dragStartMatrix_);
  m.SetPosition(dragStartMatrix_.GetP());
  app->SetObjectMatrix(m);
  UpdateHandles(window);
  SendNotification(DragChanged);
  return true;
}

// ================================================================================
// rOsnapCommand
// ================================================================================

namespace {

struct SnapCandidate {
  rOsnapTarget target;
  double pixels = 0.0;
  int rank = 0;  // frames 0, vertices 1, edge midpoints 2, face centres 3
};

bool SameTarget(const rOsnapTarget& a, const rOsnapTarget& b) {
  return a.valid == b.valid && a.primitive == b.primitive && a.set == b.set && a.point == b.point &&
         a.mark == b.mark;
}

}  // namespace

rOsnapCommand::rOsnapCommand() : rCommand(Interactive) {
  SetName("simOsnap");
  SetDoesNotChangeWorld(true);
  AddState(&rOsnapCommand::StartState);
}

rOsnapCommand::~rOsnapCommand() = default;

rOsnapTarget rOsnapCommand::FindTarget(r3dWindowData* window, int x, int y) {
  rOsnapTarget none;
  auto* app = dynamic_cast<rApplicationData*>(GetSelectionClass(rApplicationData::ClassID));
  if (!window || !app) return none;
  rDsgGraph* graph = rsvcpick::GraphOf(window, app);
  if (!graph) return none;
  const bool points = app->GetSnapFlag(rApplicationData::SnapPoints);
  const bool faces = app->GetSnapFlag(rApplicationData::SnapFaces);
  const bool centres = app->GetSnapFlag(rApplicationData::SnapFaceCenters);
  const bool frames = app->GetSnapFlag(rApplicationData::SnapFrames);
  const double radius = std::max(0, app->GetPickRadius()) + 3.0;

  SnapCandidate best;
  bool found = false;
  const auto offer = [&](const SnapCandidate& c) {
    if (c.pixels > radius) return;
    if (!found || c.pixels < best.pixels - 1e-9 || (std::fabs(c.pixels - best.pixels) <= 1e-9 && c.rank < best.rank)) {
      best = c;
      found = true;
    }
  };
  const auto screen = [&](const rVector& p, double& d) {
    double px = 0.0, py = 0.0;
    if (!rsvcpick::ProjectToWindow(*window, p, px, py)) return false;
    d = std::hypot(px - x, py - y);
    return true;
  };

  if (points || centres || frames) {
    rsvcpick::ForEachShownElement(graph->GetRootNode(), [&](rDsgElement* element, const rMatrix& world) {
      // The handles and markers of the overlays are not snapped to.
      if (rDsgGroup* g = element->FindGroup(-1); g && g->GetLevel() >= rDsgGroup::OverlayLevel) return;
      rGeoContainer* container = element->GetGeoContainer();
      if (!container) return;
      for (int s = 0; s < container->Count(); ++s) {
        rGeoSet* set = container->GetSet(s);
        if (!rsvcpick::IsSetShown(set)) continue;
        if (frames && set->GetKind() == rGeoSet::FrameSet) {
          for (rFrame* f : static_cast<rFrameSet*>(set)->Frames()) {
            if (!f->TestFlag(rFrame::Visible)) continue;
            SnapCandidate c;
            c.target.frameMatrix = world * f->GetMatrix();
            c.target.point = c.target.frameMatrix.GetP();
            if (!screen(c.target.point, c.pixels)) continue;
            c.target.valid = true;
            c.target.wholeFrame = true;
            c.target.hasNormal = true;
            c.target.normal = AxisOf(c.target.frameMatrix, 2);
            c.target.primitive = f;
            c.target.set = set;
            c.target.element = element;
            c.rank = 0;
            offer(c);
          }
        } else if ((points || centres) && set->GetKind() == rGeoSet::MeshSet) {
          auto* mesh = static_cast<rPolyMesh*>(set);
          if (points) {
            for (rPolyPoint* pp : mesh->Points()) {
              SnapCandidate c;
              c.target.point = world.Transform(pp->position);
              if (!screen(c.target.point, c.pixels)) continue;
              c.target.valid = true;
              c.target.primitive = pp;
              c.target.set = set;
              c.target.element = element;
              c.rank = 1;
              offer(c);
            }
          }
          for (rPolygon* poly : mesh->Polygons()) {
            const int n = poly->VertexCount();
            if (n == 0) continue;
            rVector normal = world.TransformNormal(poly->GetNormal());
            const bool hasNormal = normal.Square() > 0.0;
            if (hasNormal) normal.Norm();
            rVector centre(0.0);
            for (int k = 0; k < n; ++k) {
              const rVector a = poly->GetVertex(k)->GetPoint()->position;
              centre += a;
              if (!points) continue;
              const rVector b = poly->GetVertex((k + 1) % n)->GetPoint()->position;
              SnapCandidate c;
              c.target.point = world.Transform((a + b) * 0.5);
              if (!screen(c.target.point, c.pixels)) continue;
              c.target.valid = true;
              c.target.primitive = poly;
              c.target.hasNormal = hasNormal;
              if (hasNormal) c.target.normal = normal;
              c.target.set = set;
              c.target.element = element;
              c.rank = 2;
              offer(c);
            }
            if (!centres) continue;
            SnapCandidate c;
            c.target.point = world.Transform(centre * (1.0 / n));
            if (!screen(c.target.point, c.pixels)) continue;
            c.target.valid = true;
            c.target.primitive = poly;
            c.target.hasNormal = hasNormal;
            if (hasNormal) c.target.normal = normal;
            c.target.set = set;
            c.target.element = element;
            c.rank = 3;
            offer(c);
          }
        } else if (points && set->GetKind() == rGeoSet::LineSet) {
          auto* lines = static_cast<rLineSet*>(set);
          for (int li = 0; li < lines->LineCount(); ++li) {
            const rLine* line = lines->GetLine(li);
            for (const rLinePoint* lp : line->Points()) {
              SnapCandidate c;
              c.target.point = world.Transform(lp->position);
              if (!screen(c.target.point, c.pixels)) continue;
              c.target.valid = true;
              c.target.primitive = line;
              c.target.set = set;
              c.target.element = element;
              c.rank = 1;
              offer(c);
            }
          }
        }
      }
    });
  }
  if (found) return best.target;

  if (faces && window->UpdateRay(x, y, r3dWindowData::UpdateRayOnly)) {
    rRayPicker& picker = window->GetRayPicker();
    const int oldMask = picker.GetMask(), oldBuffer = picker.GetBufferSize();
    picker.SetMask(-1);
    picker.SetBufferSize(8);
    graph->RaySelect(&picker);
    picker.SetMask(oldMask);
    picker.SetBufferSize(oldBuffer);
    for (int i = 0; i < picker.GetHitCount(); ++i) {
      const rHitEntry* hit = picker.GetHit(i);
      auto* mesh = dynamic_cast<rPolyMesh*>(hit->set);
      if (!mesh || !hit->element) continue;
      if (rDsgGroup* g = hit->element->FindGroup(-1); g && g->GetLevel() >= rDsgGroup::OverlayLevel) continue;
      rPolygon* poly = mesh->GetPolygon(hit->polygon);
      if (!poly) continue;
      rOsnapTarget t;
      t.valid = true;
      t.point = hit->point;
      t.primitive = poly;
      t.set = mesh;
      t.element = hit->element;
      // The normal in world coordinates, through the same placement the
      // picker used.
      rMatrix world;
      rsvcpick::ForEachShownElement(graph->GetRootNode(), [&](rDsgElement* e, const rMatrix& w) {
        if (e == hit->element) world = w;
      });
      rVector n = world.TransformNormal(poly->GetNormal());
      if (n.Square() > 0.0) {
        t.hasNormal = true;
        t.normal = n.Norm();
      }
      return t;
    }
  }
  return none;
}

void rOsnapCommand::Open() {
  rCommand::Open();
  target_ = rOsnapTarget();
  accepted_ = false;
  typed_ = false;
  typedPoint_ = rVector(0.0);
  activation_.Signal(this, true);
}

void rOsnapCommand::Close() {
  activation_.Signal(this, false);
  rCommand::Close();
}

void rOsnapCommand::StartState() {
  SetPrompt(rLocalText("Pick a point to snap to"));
  ProcessEventMethod(&rOsnapCommand::Input);
  EnterMethod(&rOsnapCommand::Enter);
}

void rOsnapCommand::SetTarget(const rOsnapTarget& t) {
  if (SameTarget(t, target_)) return;
  target_ = t;
  targetChanged_.Signal(this);
  BatchRender();
}

void rOsnapCommand::Input(rCommandEvent* event, rWindowData* window) {
  if (!event) return;
  if (IsEscape(event) || IsRightPressAlone(event)) {
    SetNextState(nullptr);
    return;
  }
  auto* view = dynamic_cast<r3dWindowData*>(window);
  if (!view) return;
  if (event->GetType() == rCommandEvent::Move) {
    SetTarget(FindTarget(view, event->GetX(), event->GetY()));
  } else if (event->GetType() == rCommandEvent::Press && event->TestState(rCommandEvent::LeftButton)) {
    rOsnapTarget t = FindTarget(view, event->GetX(), event->GetY());
    if (!t.valid) {
      SetTarget(t);
      return;
    }
    t.mark = true;
    accepted_ = true;
    SetTarget(t);
    SetNextState(nullptr);
  }
}

void rOsnapCommand::Enter() {
  if (!typed_) {
    WarningMessage(rLocalText("No snap point typed"));
    return;
  }
  rOsnapTarget t;
  t.valid = true;
  t.point = typedPoint_;
  t.mark = true;
  accepted_ = true;
  SetTarget(t);
  SetNextState(nullptr);
}

rString rOsnapCommand::GetSnapDescription() const { return rLocalText("Snap Point"); }

void rOsnapCommand::SetSnapPosition(const rVector& p) {
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return;
  typed_ = true;
  typedPoint_ = p;
  if (IsActive()) SendNotification(TypedChanged);
}

void rOsnapCommand::ManualEntryCompleted() {
  // The typed point is taken as Enter takes it, while this run waits on top.
  rCommandManager* manager = GetCommandManager();
  if (!typed_ || !IsActive() || !manager || manager->GetActiveCommand() != this) return;
  manager->CommandEnter();
}

// ================================================================================
// Snap commands
// ================================================================================

namespace {
rOsnapCommand* ResolveOsnap(rCommand& cmd) { return rResolveDragUtility<rOsnapCommand>(cmd, "simOsnap"); }
}  // namespace

rOrientSnapCommand::rOrientSnapCommand() : rCommand(SubStep) {
  SetName("simOrientSnap");
  AddState(&rOrientSnapCommand::StartState);
}

rOrientSnapCommand::~rOrientSnapCommand() = default;

rMatrix rOrientSnapCommand::Orient(const rMatrix& m, const rVector& normal) const {
  rVector target(normal.x, normal.y, normal.z);
  if (!(target.Square() > 0.0) || !std::isfinite(target.Square())) return m;
  target.Norm();
  if (direction_ == RobotZ) target = -target;
  rVector z = AxisOf(m, 2);
  if (z.Square() == 0.0) z = rVector(0.0, 0.0, 1.0);
  // The smallest turn that brings Z onto the target keeps the frame's turn
  // about the normal as it was.
  rVector axis = z.Cross(target);
  const double angle = std::atan2(axis.Length(), z.Dot(target)) / kDegToRad;
  if (axis.Square() < 1e-24) {
    if (z.Dot(target) > 0.0) return m;
    axis = AxisOf(m, 0);  // opposite: half a turn about the frame's X
  }
  rMatrix turn;
  turn.SetAxisAngle(axis.x, axis.y, axis.z, angle);
  rMatrix r = turn * RotationOf(m);
  r.SetPosition(m.GetP());
  return r;
}

void rOrientSnapCommand::StartState() {
  rOsnapCommand* osnap = ResolveOsnap(*this);
  if (!osnap) return;
  SetNextState(&rOrientSnapCommand::SnapDone);
  Execute(osnap);
}

void rOrientSnapCommand::SnapDone() {
  auto* osnap = dynamic_cast<rOsnapCommand*>(GetCommandManager()->ResolveCommand("simOsnap"));
  if (!osnap || !osnap->IsValidSnapPoint()) return;
  rRotateCommand* rotate = FindUtility<rRotateCommand>(GetCommandManager(), "simRotate");
  if (!rotate) return;
  const rVector normal = osnap->HasSnapNormal() ? osnap->GetSnapNormal() : rVector(0.0);
  if (normal.Square() == 0.0) return;
  rotate->UpdateAbsoluteRotation(Orient(rotate->GetAbsolutePosition(), normal));
}

rPositionSnapCommand::rPositionSnapCommand() : rCommand(SubStep) {
  SetName("simPositionSnap");
  AddState(&rPositionSnapCommand::StartState);
}

rPositionSnapCommand::~rPositionSnapCommand() = default;

void rPositionSnapCommand::StartState() {
  rOsnapCommand* osnap = ResolveOsnap(*this);
  if (!osnap) return;
  SetNextState(&rPositionSnapCommand::SnapDone);
  Execute(osnap);
}

void rPositionSnapCommand::SnapDone() {
  auto* osnap = dynamic_cast<rOsnapCommand*>(GetCommandManager()->ResolveCommand("simOsnap"));
  if (!osnap || !osnap->IsValidSnapPoint()) return;
  if (rTranslateCommand* translate = FindUtility<rTranslateCommand>(GetCommandManager(), "simTranslate"))
    translate->UpdateWorldPosition(osnap->GetSnapPoint());
}

rTwoPointSnapCommand::rTwoPointSnapCommand(const char* name, const char* firstPrompt, const char* secondPrompt,
                                           Type type)
    : rCommand(type), firstPrompt_(firstPrompt), secondPrompt_(secondPrompt) {
  SetName(name);
  AddState(&rTwoPointSnapCommand::FirstState);
}

rTwoPointSnapCommand::~rTwoPointSnapCommand() = default;

void rTwoPointSnapCommand::FirstState() {
  Reset();
  rOsnapCommand* osnap = ResolveOsnap(*this);
  if (!osnap) return;
  SetPrompt(rLocalText(firstPrompt_));
  SetNextState(&rTwoPointSnapCommand::FirstDone);
  Execute(osnap);
}

void rTwoPointSnapCommand::FirstDone() {
  rOsnapCommand* osnap = ResolveOsnap(*this);
  if (!osnap || !osnap->IsValidSnapPoint()) return;
  first_ = osnap->GetSnapPoint();
  SetPrompt(rLocalText(secondPrompt_));
  SetNextState(&rTwoPointSnapCommand::SecondDone);
  Execute(osnap);
}

void rTwoPointSnapCommand::SecondDone() {
  rOsnapCommand* osnap = ResolveOsnap(*this);
  if (!osnap || !osnap->IsValidSnapPoint()) return;
  Picked(first_, osnap->GetSnapPoint());
}

rVectorCommand::rVectorCommand()
    : rTwoPointSnapCommand("simVector", "Pick the start point of the vector", "Pick the end point of the vector",
                           SubStep) {}

rVectorCommand::~rVectorCommand() = default;

void rVectorCommand::Reset() { vector_ = rVector(0.0); }

void rVectorCommand::Picked(const rVector& first, const rVector& second) {
  vector_ = second - first;
  if (rTranslateCommand* translate = FindUtility<rTranslateCommand>(GetCommandManager(), "simTranslate"))
    translate->UpdateWorldPosition(translate->GetWorldPosition() + vector_);
}

rMeasureCommand::rMeasureCommand()
    : rTwoPointSnapCommand("simMeasure", "Pick the first point to measure from", "Pick the second point",
                           Interactive) {
  SetDoesNotChangeWorld(true);
}

rMeasureCommand::~rMeasureCommand() = default;

void rMeasureCommand::Reset() { distance_ = 0.0; }

void rMeasureCommand::Picked(const rVector& first, const rVector& second) {
  const rVector d = second - first;
  distance_ = d.Length();
  char value[64];
  char parts[128];
  std::snprintf(value, sizeof value, "%.3f", distance_);
  std::snprintf(parts, sizeof parts, "%.3f, %.3f, %.3f", d.x, d.y, d.z);
  Message(rLocalText("Distance: %1 (x, y, z: %2)", value, parts));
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
  DriveHandle(*this, FindDragUtility(), event, window);
}

rTranslateHandle::rTranslateHandle() : rDragHandleCommand("simTranslateHandle") {}

rTranslateHandle::~rTranslateHandle() = default;

rDragUtilityCommand* rTranslateHandle::FindDragUtility() {
  return FindUtility<rTranslateCommand>(GetCommandManager(), "simTranslate");
}

rRotateHandle::rRotateHandle() : rDragHandleCommand("simRotateHandle") {}

rRotateHandle::~rRotateHandle() = default;

rDragUtilityCommand* rRotateHandle::FindDragUtility() {
  return FindUtility<rRotateCommand>(GetCommandManager(), "simRotate");
}
