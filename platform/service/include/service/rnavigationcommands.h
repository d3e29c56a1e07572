#pragma once
// The camera navigation commands: view tools that change the camera of the
// 3D window whose input they receive, and end when the button is released.
#include "service/rcommand.h"

class rCommandEvent;
class rWindowData;

// A drag turns the camera about its look-at point.
class rOrbitCommand : public rCommand {
public:
  rOrbitCommand();
  // Degrees per pixel of drag.
  static constexpr double DegreesPerPixel = 0.5;

private:
  void Start();
  void Input(rCommandEvent* event, rWindowData* window);
  int lastX_ = 0, lastY_ = 0;
  bool dragging_ = false;
};

// A drag moves the look-at point in the view plane.
class rPanCommand : public rCommand {
public:
  rPanCommand();

private:
  void Start();
  void Input(rCommandEvent* event, rWindowData* window);
  int lastX_ = 0, lastY_ = 0;
  bool dragging_ = false;
};

// A vertical drag scales the camera's distance by 1.01 per pixel.
class rZoomCommand : public rCommand {
public:
  rZoomCommand();
  static constexpr double FactorPerPixel = 1.01;

private:
  void Start();
  void Input(rCommandEvent* event, rWindowData* window);
  int lastX_ = 0, lastY_ = 0;
  bool dragging_ = false;
};
