/*
 * Turns mouse input in a 3D view into camera moves, recentring of the view and turning of a light.
 * The camera tools share one handler: a drag tracker turns successive events into pixel steps, an
 * overridden Drag applies them to the view, and the handler then updates the camera and renders.
 * The navigate command sits above these tools: it matches a press to one of them, executes it and
 * only then hands over the press. Recentring and light turning also supply mementos holding the
 * old values, from which Undo restores them.
 */
#include "service/rnavigationcommands.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "service/r3dwindowdata.h"
#include "rt/rtcmdevent.h"
#include "scene/rdsglight.h"
#include "scene/rraypicker.h"
#include "service/rcommandevent.h"
#include "service/rcommandmanager.h"
#include "service/rshortcuttable.h"

rNavigationCommand::rNavigationCommand() : rCommand(ViewTool) {
  // Moving the camera leaves the world as it is.
  SetDoesNotChangeWorld(true);
  AddState(&rNavigationCommand::Start);
}

// The stored point is the base for the first Step. With dragging false the point is still stored,
// but Step ignores the moves that follow.
void rDragTracker::Begin(const rCommandEvent& press, bool dragging) {
  lastX_ = press.GetX();
  lastY_ = press.GetY();
  dragging_ = dragging;
}

// Measures from the previous event, not from the press: a press at x = 100 followed by moves to
// 103 and 108 gives dx = 3, then 5. When no drag is on, dx and dy are left untouched.
bool rDragTracker::Step(const rCommandEvent& move, int& dx, int& dy) {
  if (!dragging_) return false;
  dx = move.GetX() - lastX_;
  dy = move.GetY() - lastY_;
  lastX_ = move.GetX();
  lastY_ = move.GetY();
  return true;
}

// Lets rNavigateCommand::Input pass on the press it has already consumed; without it Step would
// ignore moves until another press. It has to come after Start, which ends any drag.
void rNavigationCommand::BeginDrag(const rCommandEvent& press) { drag_.Begin(press); }

void rNavigationCommand::Start() {
  drag_.End();
  ProcessEventMethod(&rNavigationCommand::Input);
}

void rNavigationCommand::Input(rCommandEvent* event, rWindowData* window) {
  auto* view = dynamic_cast<r3dWindowData*>(window);
  if (!event || !view) return;
  switch (event->GetType()) {
  case rCommandEvent::Press:
    // The masked state must equal the right button alone. With another button held as well, the
    // press starts a drag instead of ending the tool.
    if ((event->GetState() & rCommandEvent::ButtonMask) == rCommandEvent::RightButton) {
      SetNextState(nullptr);
      return;
    }
    drag_.Begin(*event);
    break;
  case rCommandEvent::Move: {
    int dx = 0, dy = 0;
    // Step has already stored the new position, so leaving here on a zero step loses no movement
    // and saves a redraw.
    if (!drag_.Step(*event, dx, dy) || (dx == 0 && dy == 0)) return;
    Drag(*view, dx, dy);
    view->UpdateCamera();
    Render();
    break;
  }
  case rCommandEvent::Release:
    if (!drag_.IsDragging()) return;
    drag_.End();
    // As the navigation mode the tool stays ready for the next drag; in any other run type one
    // drag completes it.
    if (GetRunType() != NavigationMode) SetNextState(nullptr);
    break;
  default:
    break;
  }
}

void rOrbitCommand::Drag(r3dWindowData& view, int dx, int dy) {
  const double h = view.GetHorizontalAngle() - DegreesPerPixel * dx;
  // Stops at straight up and straight down, so dragging on cannot carry the camera over the pole:
  // a computed 95 becomes 90.
  const double v = std::clamp(view.GetVerticalAngle() - DegreesPerPixel * dy, -90.0, 90.0);
  view.SetAngles(h, v, false);
}

void rPanCommand::Drag(r3dWindowData& view, int dx, int dy) {
  // The height is a divisor below, so a view without a viewport is left alone.
  if (view.GetViewportHeight() <= 0) return;
  // Halves the angle and converts it to radians in one step: a field of view of 60 degrees gives
  // pi / 6.
  const double halfAngle = view.GetFieldOfView() * std::numbers::pi / 360.0;
  // The world height seen at the look-at distance, shared among the pixels: distance 10, 90
  // degrees and 500 pixels give 2 * 10 * 1 / 500 = 0.04 units per pixel. In a perspective view,
  // points nearer or farther than that distance do not follow the pointer exactly.
  const double perPixel = 2.0 * view.GetDistance() * std::tan(halfAngle) / view.GetViewportHeight();
  const rMatrix& pose = view.GetViewMatrix();
  // The scene follows the pointer, so the look-at point moves the other
  // way: left for a drag to the right, up (window y grows downwards) for a
  // drag down.
  const rVector shift = (-double(dx) * perPixel) * pose.GetN() + (double(dy) * perPixel) * pose.GetO();
  view.SetLookAt(view.GetLookAt() + shift, false);
}

void rZoomCommand::Drag(r3dWindowData& view, int, int dy) {
  // The distance is scaled rather than shifted, so equal drags change it by equal ratios and 10
  // pixels down followed by 10 up cancel out, apart from rounding.
  view.SetDistance(view.GetDistance() * std::pow(FactorPerPixel, double(dy)), false);
}

// --- navigate -------------------------------------------------------------------------

namespace {

bool IsRightPressAlone(const rCommandEvent& e) {
  return e.GetType() == rCommandEvent::Press && (e.GetState() & rCommandEvent::ButtonMask) == rCommandEvent::RightButton;
}

}  // namespace

rNavigateCommand::rNavigateCommand() : rCommand(ViewTool) {
  SetDoesNotChangeWorld(true);
  AddState(&rNavigateCommand::Start);
}

rNavigateCommand::~rNavigateCommand() = default;

// Answers the command name for a press, or null. Rows are tried in table order and the first match
// wins; the plain left drag is tried last, so a row can claim that gesture for another tool.
const char* rNavigateCommand::Dispatch(const rCommandEvent& press) const {
  if (press.GetType() != rCommandEvent::Press) return nullptr;
  const rShortcutTable* table = table_;
  std::vector<rShortcutTable::Entry> rows;
  if (table && table->HasProductTable()) {
    rows = table->GetProductRows();
  } else {
    // The built-in codes, read once without touching the environment's
    // product keys.
    if (!defaults_) defaults_ = std::make_unique<rShortcutTable>();
    // The rows are fetched and evaluated again for each press that gets here; only the table that
    // evaluates them is kept.
    rows = rShortcutTable::DefaultProductRows();
    for (rShortcutTable::Entry& row : rows) defaults_->Evaluate(row.defaultExpression, row.code);
  }
  for (const rShortcutTable::Entry& row : rows) {
    const rString name(row.name ? row.name : "");
    // Rows with other names are passed over even if their code matches, so a press here starts
    // nothing but these three tools. A null name counts as empty and is skipped too.
    if (name != "Orbit" && name != "Pan" && name != "Zoom") continue;
    if (rShortcutTable::Matches(row.code, press)) return row.command;
  }
  // The tool's own gesture: a plain left drag orbits.
  if (press.GetState() == rCommandEvent::LeftButton) return "simOrbit";
  return nullptr;
}

void rNavigateCommand::Start() { ProcessEventMethod(&rNavigateCommand::Input); }

void rNavigateCommand::Input(rCommandEvent* event, rWindowData* window) {
  if (!event || !dynamic_cast<r3dWindowData*>(window)) return;
  if (event->GetType() != rCommandEvent::Press) return;
  if (IsRightPressAlone(*event)) {
    SetNextState(nullptr);
    return;
  }
  const char* name = Dispatch(*event);
  rCommandManager* manager = GetCommandManager();
  rCommand* tool = name && manager ? manager->ResolveCommand(name) : nullptr;
  // Finding this command itself under the name must not execute it again from its own handler.
  if (!tool || tool == this || !tool->IsEnabled()) return;
  if (!Execute(tool)) return;
  // The tool runs on top now and gets the rest of the drag; it starts from
  // this press.
  if (auto* nav = dynamic_cast<rNavigationCommand*>(tool); nav && nav->IsActive()) nav->BeginDrag(*event);
  // Run for one gesture (not as the navigation mode), navigate ends with
  // the tool's drag.
  if (GetRunType() != NavigationMode) SetNextState(&rNavigateCommand::Finish);
}

// Takes the Input handler off, so navigate accepts no further press once its single gesture has
// been handed on.
void rNavigateCommand::Finish() { ProcessEventMethod(nullptr); }

// --- centre view ----------------------------------------------------------------------

namespace {

// Shared by all centring commands and null until set; a later rSetCenterViewLookup call replaces
// the earlier function.
rCenterViewLookup centerViewLookup = nullptr;

}  // namespace

void rSetCenterViewLookup(rCenterViewLookup lookup) { centerViewLookup = lookup; }

rCenterViewCommand::rCenterViewCommand() : rCenterViewCommand(SubStep) {
  AddState(&rCenterViewCommand::Start);
}

// Adds no state, so rCenterViewPickCommand can register its own Start and wait for a click instead
// of centring at once.
rCenterViewCommand::rCenterViewCommand(Type type) : rCommand(type) { SetDoesNotChangeWorld(true); }

// Prefers the first hit on the scene and falls back to the floor, so a point over empty space can
// still give a centre. It fails only when the floor has no answer either.
bool rCenterViewCommand::FindCenter(r3dWindowData& view, int x, int y, rVector& target) {
  if (view.UpdateRay(x, y, r3dWindowData::UpdateRayOnly | r3dWindowData::PickFirstHit)) {
    if (const rHitEntry* hit = view.GetFirstHit()) {
      target = hit->point;
      return true;
    }
  }
  return view.MapXYToFloor(x, y, target);
}

// Unlike CenterUndoably, this makes no undo state and does not render; both are left to the
// caller.
bool rCenterViewCommand::CenterAt(r3dWindowData& view, int x, int y) {
  rVector target;
  if (!FindCenter(view, x, y, target)) return false;
  view.SetLookAt(target, true);
  return true;
}

namespace {

struct CenterMemento : rCommandMemento {
  r3dWindowData* view = nullptr;
  rVector lookAt;
};

}  // namespace

rCommandMemento* rCenterViewCommand::CreateMemento() {
  if (!undoView_) return nullptr;
  auto* m = new CenterMemento;
  m->view = undoView_;
  m->lookAt = undoView_->GetLookAt();
  return m;
}

int rCenterViewCommand::Undo(rCommandMemento& memento) {
  auto* m = dynamic_cast<CenterMemento*>(&memento);
  if (!m || !m->view) return 0;
  // The memento taken now for the redo must name the same view.
  undoView_ = m->view;
  m->view->SetLookAt(m->lookAt, true);
  Render();
  return Restored;
}

bool rCenterViewCommand::CenterUndoably(r3dWindowData& view, int x, int y) {
  rVector target;
  if (!FindCenter(view, x, y, target)) return false;
  // The order matters: CreateMemento returns null without undoView_ and reads the look-at point
  // current at that moment, so the undo state has to be made before SetLookAt.
  undoView_ = &view;
  CreateUndoStateNow();
  view.SetLookAt(target, true);
  Render();
  return true;
}

// Looks for the view in turn through the registered lookup, the command data and the command's own
// window data, and changes nothing when none yields one.
void rCenterViewCommand::Start() {
  r3dWindowData* view = nullptr;
  void* data = GetCommandData();
  if (data && centerViewLookup) view = centerViewLookup(data);
  if (!view && data)
    if (auto* p = dynamic_cast<rTEventParam1<r3dWindowData*>*>(static_cast<rEventParam*>(data))) view = p->Get1();
  if (!view) view = GetWindowData();
  if (!view) return;
  // The point of the gesture that started the command; the cursor when
  // none was reported.
  int x = view->GetX();
  int y = view->GetY();
  if (rCommandManager* manager = GetCommandManager()) {
    const rCommandEvent& e = manager->GetShortcutEvent();
    if (e.IsMouseEvent()) {
      x = e.GetX();
      y = e.GetY();
    }
  }
  CenterUndoably(*view, x, y);
}

rCenterViewPickCommand::rCenterViewPickCommand() : rCenterViewCommand(Interactive) {
  SetPrompt("Click in the 3D view where the view should be centred; right-click to cancel.");
  AddState(&rCenterViewPickCommand::Start);
}

void rCenterViewPickCommand::Start() { ProcessEventMethod(&rCenterViewPickCommand::Input); }

void rCenterViewPickCommand::Input(rCommandEvent* event, rWindowData* window) {
  if (!event) return;
  if (IsRightPressAlone(*event)) {
    SetNextState(nullptr);
    return;
  }
  auto* view = dynamic_cast<r3dWindowData*>(window);
  // Acts on a release flagged as a click; other releases leave the command waiting.
  if (!view || event->GetType() != rCommandEvent::Release || !event->TestState(rCommandEvent::Click)) return;
  if (!event->TestState(rCommandEvent::LeftButton)) return;
  CenterUndoably(*view, event->GetX(), event->GetY());
  // The result of CenterUndoably is not looked at, so a click that finds no centre ends the
  // command too.
  SetNextState(nullptr);
}

// --- light rotation -------------------------------------------------------------------

rLightRotateCommand::rLightRotateCommand() : rCommand(Interactive) {
  SetDoesNotChangeWorld(true);
  SetPrompt("Drag in the 3D view to turn the light; right-click to finish.");
  AddState(&rLightRotateCommand::Start);
  Connect(GetNotificationEvent(), this, &rLightRotateCommand::OnNotification, this);
}

namespace {

struct LightMemento : rCommandMemento {
  struct Saved {
    // Stays false when there was no light to save, which tells RestoreLight to leave that light
    // alone.
    bool kept = false;
    rVector direction;
    double intensity = 0.0;
  };
  Saved light, ambient;
};

LightMemento::Saved SaveLight(const rDsgLight* light) {
  LightMemento::Saved s;
  if (!light) return s;
  s.kept = true;
  s.direction = light->GetDirection();
  s.intensity = light->GetIntensity();
  return s;
}

void RestoreLight(rDsgLight* light, const LightMemento::Saved& s) {
  if (!light || !s.kept) return;
  // Direction is put back for directional lights alone; intensity is put back for either light.
  if (light->GetType() == rDsgLight::Directional) light->SetDirection(s.direction);
  light->SetIntensity(s.intensity);
}

}  // namespace

rCommandMemento* rLightRotateCommand::CreateMemento() {
  if (!light_ && !ambient_) return nullptr;
  auto* m = new LightMemento;
  m->light = SaveLight(light_);
  m->ambient = SaveLight(ambient_);
  return m;
}

int rLightRotateCommand::Undo(rCommandMemento& memento) {
  auto* m = dynamic_cast<LightMemento*>(&memento);
  if (!m) return 0;
  RestoreLight(light_, m->light);
  RestoreLight(ambient_, m->ambient);
  Render();
  return Restored;
}

// Converts the direction to two angles, shifts them and converts back with the length kept. For
// (3, 0, 4) the length is 5, the azimuth 0 and the elevation asin(0.8), about 53 degrees.
bool rLightRotateCommand::Turn(rDsgLight& light, int dx, int dy) {
  if (light.GetType() != rDsgLight::Directional) return false;
  const rVector d = light.GetDirection();
  const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  // Written as a negation so that NaN is refused along with zero; the length is a divisor below.
  if (!(length > 0.0) || !std::isfinite(length)) return false;
  constexpr double toRad = std::numbers::pi / 180.0;
  // Azimuth about Z and elevation over the XY plane; the elevation stops
  // short of the poles so the azimuth stays defined.
  double azimuth = std::atan2(d.y, d.x);
  // Rounding could push the ratio just past 1, where asin gives NaN.
  double elevation = std::asin(std::clamp(d.z / length, -1.0, 1.0));
  azimuth -= DegreesPerPixel * dx * toRad;
  elevation = std::clamp(elevation - DegreesPerPixel * dy * toRad, -89.0 * toRad, 89.0 * toRad);
  const rVector turned(length * std::cos(elevation) * std::cos(azimuth), length * std::cos(elevation) * std::sin(azimuth),
                       length * std::sin(elevation));
  return light.SetDirection(turned);
}

void rLightRotateCommand::Start() {
  drag_.End();
  ProcessEventMethod(&rLightRotateCommand::Input);
}

void rLightRotateCommand::Input(rCommandEvent* event, rWindowData*) {
  if (!event) return;
  switch (event->GetType()) {
  case rCommandEvent::Press:
    if (IsRightPressAlone(*event)) {
      if (rCommandManager* manager = GetCommandManager()) manager->Abort(true);
      return;
    }
    // A press with any other button state also stops a drag under way, because Begin then clears
    // the dragging flag.
    drag_.Begin(*event, (event->GetState() & rCommandEvent::ButtonMask) == rCommandEvent::LeftButton);
    break;
  case rCommandEvent::Move: {
    int dx = 0, dy = 0;
    if (!drag_.Step(*event, dx, dy)) return;
    if ((dx || dy) && light_ && Turn(*light_, dx, dy)) Render();
    break;
  }
  case rCommandEvent::Release:
    drag_.End();
    break;
  default:
    break;
  }
}

// The connection is made in the constructor and lasts beyond a run, so the IsActive test keeps a
// request from reaching Abort while this command is idle.
void rLightRotateCommand::OnNotification(rCommand*, NotificationType bits) {
  if (!(bits & CompletionAsked) || !IsActive()) return;
  if (rCommandManager* manager = GetCommandManager()) manager->Abort(true);
}
