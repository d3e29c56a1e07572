#include "service/rnavigationcommands.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "service/r3dwindowdata.h"
#include "service/rcommandevent.h"

rNavigationCommand::rNavigationCommand() : rCommand(ViewTool) {
  // Moving the camera leaves the world as it is.
  SetDoesNotChangeWorld(true);
  AddState(&rNavigationCommand::Start);
}

void rNavigationCommand::Start() {
  dragging_ = false;
  ProcessEventMethod(&rNavigationCommand::Input);
}

void rNavigationCommand::Input(rCommandEvent* event, rWindowData* window) {
  auto* view = dynamic_cast<r3dWindowData*>(window);
  if (!event || !view) return;
  switch (event->GetType()) {
  case rCommandEvent::Press:
    if ((event->GetState() & rCommandEvent::ButtonMask) == rCommandEvent::RightButton) {
      SetNextState(nullptr);
      return;
    }
    lastX_ = event->GetX();
    lastY_ = event->GetY();
    dragging_ = true;
    break;
  case rCommandEvent::Move: {
    if (!dragging_) return;
    const int dx = event->GetX() - lastX_;
    const int dy = event->GetY() - lastY_;
    lastX_ = event->GetX();
    lastY_ = event->GetY();
    if (dx == 0 && dy == 0) return;
    Drag(*view, dx, dy);
    view->UpdateCamera();
    Render();
    break;
  }
  case rCommandEvent::Release:
    if (!dragging_) return;
    dragging_ = false;
    if (GetRunType() != NavigationMode) SetNextState(nullptr);
    break;
  default:
    break;
  }
}

void rOrbitCommand::Drag(r3dWindowData& view, int dx, int dy) {
  const double h = view.GetHorizontalAngle() - DegreesPerPixel * dx;
  const double v = std::clamp(view.GetVerticalAngle() - DegreesPerPixel * dy, -90.0, 90.0);
  view.SetAngles(h, v, false);
}

void rPanCommand::Drag(r3dWindowData& view, int dx, int dy) {
  if (view.GetViewportHeight() <= 0) return;
  const double halfAngle = view.GetFieldOfView() * std::numbers::pi / 360.0;
  const double perPixel = 2.0 * view.GetDistance() * std::tan(halfAngle) / view.GetViewportHeight();
  const rMatrix& pose = view.GetViewMatrix();
  // The scene follows the pointer, so the look-at point moves the other
  // way: left for a drag to the right, up (window y grows downwards) for a
  // drag down.
  const rVector shift = (-double(dx) * perPixel) * pose.GetN() + (double(dy) * perPixel) * pose.GetO();
  view.SetLookAt(view.GetLookAt() + shift, false);
}

void rZoomCommand::Drag(r3dWindowData& view, int, int dy) {
  view.SetDistance(view.GetDistance() * std::pow(FactorPerPixel, double(dy)), false);
}
