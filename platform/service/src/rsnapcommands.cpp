// The object snap command and the snap commands built on it: a point picked
// on what the view shows (frames, vertices, edge midpoints, face centres,
// faces), or typed, and what the position, orient, vector and measure
// commands do with it.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/rtexthook.h"
#include "rdragutil.h"
#include "rpickgeometry.h"
#include "scene/rdsggraph.h"
#include "scene/rdsgnode.h"
#include "scene/rframe.h"
#include "scene/rgeocontainer.h"
#include "scene/rlineset.h"
#include "scene/rpolymesh.h"
#include "scene/rraypicker.h"
#include "service/r3dwindowdata.h"
#include "service/rapplicationdata.h"
#include "service/rcommandevent.h"
#include "service/rcommandmanager.h"
#include "service/rdragcommands.h"
#include "service/rdragsupport.h"

using rsvcdrag::AxisOf;
using rsvcdrag::FindUtility;
using rsvcdrag::IsEscape;
using rsvcdrag::IsRightPressAlone;
using rsvcdrag::kDegToRad;
using rsvcdrag::RotationOf;

// ================================================================================
// rOsnapCommand
// ================================================================================

namespace {

// The pixels field is the distance in the window between pointer and projected point; the rank
// only decides when two such distances are equal.
struct SnapCandidate {
  rOsnapTarget target;
  double pixels = 0.0;
  int rank = 0;  // frames 0, vertices 1, edge midpoints 2, face centres 3
};

// Normal, frame matrix and element are left out of the comparison. The mark takes part, so a press
// that sets it on the target already hovered still counts as a change in SetTarget.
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

// Works in two passes. The first projects points of the shown elements into the window and keeps
// the one nearest the pointer; the second casts a ray at the faces and runs only when the first
// found nothing. A target that is not valid means no snap. Depth plays no part in the first pass,
// only the distance in the window.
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
  // The 3 pixels are added after the clamp, so a pick radius of 5 accepts points up to 8 pixels
  // away, and a zero or negative one still leaves 3.
  const double radius = std::max(0, app->GetPickRadius()) + 3.0;

  SnapCandidate best;
  bool found = false;
  // A frame and a vertex both 4 pixels away give the frame, by rank, but a vertex at 3 pixels
  // beats a frame at 4. With equal distance and equal rank the first one offered stays, as for an
  // edge midpoint shared by two polygons.
  const auto offer = [&](const SnapCandidate& c) {
    if (c.pixels > radius) return;
    if (!found || c.pixels < best.pixels - 1e-9 || (std::fabs(c.pixels - best.pixels) <= 1e-9 && c.rank < best.rank)) {
      best = c;
      found = true;
    }
  };
  // Gives false when the point has no place in the window; the callers then drop the candidate
  // before it is offered, as d has not been set.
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
            // The frame's own matrix is relative to its element, so the element's placement goes
            // on the left. The snap point is the origin of the product and the normal its Z axis.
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
          // This loop serves two flags: edge midpoints need points, face centres need centres.
          // Either flag alone brings the code here, hence the separate tests inside.
          for (rPolygon* poly : mesh->Polygons()) {
            const int n = poly->VertexCount();
            if (n == 0) continue;
            rVector normal = world.TransformNormal(poly->GetNormal());
            // A degenerate polygon can have a zero normal, which has no direction to normalise. It
            // still offers its points, but without a normal.
            const bool hasNormal = normal.Square() > 0.0;
            if (hasNormal) normal.Norm();
            rVector centre(0.0);
            for (int k = 0; k < n; ++k) {
              const rVector a = poly->GetVertex(k)->GetPoint()->position;
              // The sum is taken before the points test, because the face centre needs it even
              // when midpoints are off.
              centre += a;
              if (!points) continue;
              // The modulo closes the outline: with n = 4, k = 3 pairs vertex 3 with vertex 0.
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
            // The centre is the mean of the corners, not the centroid of the area: (0,0,0),
            // (3,0,0) and (0,3,0) give (1,1,0). The mean is formed in local coordinates and then
            // placed in the world.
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
              // The primitive is the whole line, so two points of one line differ for SameTarget
              // only by their position. Line points have the rank of vertices and carry no normal.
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
  // A point within the radius wins over the face under the pointer, so the ray is not cast at all
  // in that case.
  if (found) return best.target;

  if (faces && window->UpdateRay(x, y, r3dWindowData::UpdateRayOnly)) {
    rRayPicker& picker = window->GetRayPicker();
    // The picker belongs to the window, so its mask and buffer size are saved here and put back
    // right after the selection, before the hits are read and before any return.
    const int oldMask = picker.GetMask(), oldBuffer = picker.GetBufferSize();
    picker.SetMask(-1);
    picker.SetBufferSize(8);
    graph->RaySelect(&picker);
    picker.SetMask(oldMask);
    picker.SetBufferSize(oldBuffer);
    // The first hit that passes the tests is taken, in the picker's order. Hits on other kinds of
    // set and on overlays are passed over, so a handle in front does not block the face behind it.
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

// Clears what the previous run left, including a point typed before this run, and only then
// signals, so listeners are told after the state is fresh. The target is reset directly, without
// the target signal.
void rOsnapCommand::Open() {
  rCommand::Open();
  target_ = rOsnapTarget();
  accepted_ = false;
  typed_ = false;
  typedPoint_ = rVector(0.0);
  activation_.Signal(this, true);
}

// The target and the accepted flag are left as they are, because the command that ran the snap
// reads the result after it has ended.
void rOsnapCommand::Close() {
  activation_.Signal(this, false);
  rCommand::Close();
}

void rOsnapCommand::StartState() {
  SetPrompt(rLocalText("Pick a point to snap to"));
  ProcessEventMethod(&rOsnapCommand::Input);
  EnterMethod(&rOsnapCommand::Enter);
}

// Moves that stay on the same target return early and cause neither a signal nor a redraw.
void rOsnapCommand::SetTarget(const rOsnapTarget& t) {
  if (SameTarget(t, target_)) return;
  target_ = t;
  targetChanged_.Signal(this);
  BatchRender();
}

// A move previews the target, a left press accepts it, and Escape or a lone right press ends the
// run without setting the accepted flag.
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
    // A press on nothing clears the shown target and leaves the command waiting for another pick.
    if (!t.valid) {
      SetTarget(t);
      return;
    }
    t.mark = true;
    // Set before SetTarget, whose signal reaches listeners at once, so that they find the point
    // already accepted.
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
  // A typed point has no primitive, set or normal behind it, only a position.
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
  // One coordinate that is infinite or not a number rejects the whole point, and an earlier typed
  // point stays in force.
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

// Runs the object snap on top of cmd, with state to follow when it ends;
// nothing when no snap is registered.
template <class C>
void SnapThen(C& cmd, void (C::*state)()) {
  rOsnapCommand* osnap = ResolveOsnap(cmd);
  if (!osnap) return;
  // The follow-up state is set before the snap is started, so it is in place however soon the snap
  // ends.
  cmd.SetNextState(state);
  cmd.Execute(osnap);
}
}  // namespace

rOrientSnapCommand::rOrientSnapCommand() : rCommand(SubStep) {
  SetName("simOrientSnap");
  AddState(&rOrientSnapCommand::StartState);
}

rOrientSnapCommand::~rOrientSnapCommand() = default;

rMatrix rOrientSnapCommand::Orient(const rMatrix& m, const rVector& normal) const {
  rVector target(normal.x, normal.y, normal.z);
  // Written as a negated comparison so that a NaN normal is caught as well as a zero one; the
  // matrix then comes back unchanged.
  if (!(target.Square() > 0.0) || !std::isfinite(target.Square())) return m;
  target.Norm();
  // RobotZ turns Z against the normal: a normal of (0,0,1) gives a target of (0,0,-1).
  if (direction_ == RobotZ) target = -target;
  rVector z = AxisOf(m, 2);
  if (z.Square() == 0.0) z = rVector(0.0, 0.0, 1.0);
  // The smallest turn that brings Z onto the target keeps the frame's turn
  // about the normal as it was.
  rVector axis = z.Cross(target);
  // Lies between 0 and 180 degrees and needs no unit length of Z. Z (0,0,1) and target (1,0,0)
  // give the axis (0,1,0) and 90 degrees. It must be computed before the axis is replaced below:
  // with unit X as axis and a dot product of -1 it would come out as 135 instead of 180.
  const double angle = std::atan2(axis.Length(), z.Dot(target)) / kDegToRad;
  // Parallel directions leave no usable cross product. If they agree there is nothing to turn.
  if (axis.Square() < 1e-24) {
    if (z.Dot(target) > 0.0) return m;
    axis = AxisOf(m, 0);  // opposite: half a turn about the frame's X
  }
  rMatrix turn;
  turn.SetAxisAngle(axis.x, axis.y, axis.z, angle);
  // The turn goes on the left because its axis is given in the same outer coordinates as the
  // target, not in the frame's own. The position is put back afterwards, so the frame turns in
  // place.
  rMatrix r = turn * RotationOf(m);
  r.SetPosition(m.GetP());
  return r;
}

void rOrientSnapCommand::StartState() { SnapThen(*this, &rOrientSnapCommand::SnapDone); }

// Runs when the snap has ended, also after a cancel, so the result is checked first. Without a
// normal, as with a plain vertex, the rotation is left alone.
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

void rPositionSnapCommand::StartState() { SnapThen(*this, &rPositionSnapCommand::SnapDone); }

void rPositionSnapCommand::SnapDone() {
  auto* osnap = dynamic_cast<rOsnapCommand*>(GetCommandManager()->ResolveCommand("simOsnap"));
  if (!osnap || !osnap->IsValidSnapPoint()) return;
  if (rTranslateCommand* translate = FindUtility<rTranslateCommand>(GetCommandManager(), "simTranslate"))
    translate->UpdateWorldPosition(osnap->GetSnapPoint());
}

// The sequence is FirstState, FirstDone, SecondDone, with one run of the object snap between two
// steps. Derived commands supply Reset, called at the start, and Picked, called only when both
// points are valid.
rTwoPointSnapCommand::rTwoPointSnapCommand(const char* name, const char* firstPrompt, const char* secondPrompt,
                                           Type type)
    : rCommand(type), firstPrompt_(firstPrompt), secondPrompt_(secondPrompt) {
  SetName(name);
  AddState(&rTwoPointSnapCommand::FirstState);
}

rTwoPointSnapCommand::~rTwoPointSnapCommand() = default;

void rTwoPointSnapCommand::FirstState() {
  // Comes before the snap is looked up, so a run that is cancelled or finds no snap does not keep
  // the old result.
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
  // Copied now, because the second run opens the same snap command again and that resets its
  // target.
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

// The vector moves the current position rather than replacing it: picks at (1,2,0) and (4,6,0) add
// (3,4,0) to it.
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

// Picks at (1,2,0) and (4,6,0) report a distance of 5.000 with the parts 3.000, 4.000, 0.000. The
// parts are signed, second minus first, so swapping the picks changes their signs but not the
// distance.
void rMeasureCommand::Picked(const rVector& first, const rVector& second) {
  const rVector d = second - first;
  distance_ = d.Length();
  char value[64];
  char parts[128];
  std::snprintf(value, sizeof value, "%.3f", distance_);
  std::snprintf(parts, sizeof parts, "%.3f, %.3f, %.3f", d.x, d.y, d.z);
  Message(rLocalText("Distance: %1 (x, y, z: %2)", value, parts));
}
