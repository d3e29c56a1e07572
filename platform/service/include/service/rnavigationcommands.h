#pragma once
// The camera navigation commands: view tools that change the camera of the
// 3D window whose input they receive (its r3dWindowData) and ask for a
// render after each step.
//
// A press starts a drag, each move applies the distance moved since the
// last event, the release ends the drag. Run as a view tool (type 4) the
// release also ends the command, and the command below it goes on; run on
// their own with option bit 1 they are the view's navigation mode and
// serve every drag until aborted. A press of the right button alone ends
// them either way. Input from a window without a 3D camera is ignored.
#include "service/rcommand.h"

class rCommandEvent;
class r3dWindowData;
class rWindowData;

// The drag logic the three commands share.
class rNavigationCommand : public rCommand {
public:
  rNavigationCommand();

protected:
  // Applies a drag of (dx, dy) pixels to view; the camera is rebuilt
  // afterwards.
  virtual void Drag(r3dWindowData& view, int dx, int dy) = 0;

private:
  void Start();
  void Input(rCommandEvent* event, rWindowData* window);
  int lastX_ = 0;
  int lastY_ = 0;
  bool dragging_ = false;
};

// A drag turns the camera about its look-at point: moving right lowers the
// horizontal angle, moving down lowers the vertical angle (the camera rises
// and looks down more), 0.5 degree per pixel; the vertical angle stays
// within -90 .. 90.
class rOrbitCommand : public rNavigationCommand {
public:
  static constexpr double DegreesPerPixel = 0.5;

protected:
  void Drag(r3dWindowData& view, int dx, int dy) override;
};

// A drag moves the look-at point in the view plane so that the scene at the
// look-at point follows the pointer: one pixel is the view's height at the
// look-at point (2 · distance · tan(fov / 2)) divided by the viewport's
// height.
class rPanCommand : public rNavigationCommand {
protected:
  void Drag(r3dWindowData& view, int dx, int dy) override;
};

// A vertical drag scales the camera's distance by 1.01 per pixel: down moves
// the camera away, up brings it closer.
class rZoomCommand : public rNavigationCommand {
public:
  static constexpr double FactorPerPixel = 1.01;

protected:
  void Drag(r3dWindowData& view, int dx, int dy) override;
};
