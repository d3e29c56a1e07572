#pragma once
// The setting of the pick and drag tests of the service library: a command
// manager with the application data, a small box scene as its display root,
// and an 800 x 600 perspective view (90 degrees, 10 units from the origin)
// looking straight down (screen right +X, screen up +Y) or from the front
// (screen right +X, screen up +Z). At depth d a world unit spans 300 / d
// pixels, so the tests aim with their own arithmetic.
#include <cmath>

#include "boxscene.h"
#include "service/r3dwindowdata.h"
#include "service/rapplicationdata.h"
#include "service/rcommandevent.h"
#include "service/rcommandmanager.h"

namespace editscene {

constexpr int kLeft = rCommandEvent::LeftButton;

struct Scene {
  boxscene::Scene boxes;
  rApplicationData app;
  rCommandManager manager;
  r3dWindowData view;

  Scene() {
    manager.GetSelectionPool()->Register(&app);
    app.SetDisplayRoot(&boxes.graph);
    app.SetActiveWindowData(&view);
    view.SetDisplayGraph(&boxes.graph);
    view.SetViewport(0, 0, 800, 600);
    view.SetPerspective(90.0, 0.1, 1000.0);
    LookDown();
  }
  ~Scene() {
    manager.Abort();
    manager.GetSelectionPool()->UnRegister(&app);
  }
  void LookDown() {
    view.SetLookAt(rVector(0.0), false);
    view.SetAngles(0.0, -90.0, false);
    view.SetDistance(10.0);
  }
  void LookFront() {
    view.SetLookAt(rVector(0.0), false);
    view.SetAngles(0.0, 0.0, false);
    view.SetDistance(10.0);
  }
  // The window point of a world point for the top view.
  static void AimDown(const rVector& p, int& x, int& y) {
    const double s = 300.0 / (10.0 - p.z);
    x = int(std::lround(400.0 + p.x * s));
    y = int(std::lround(300.0 - p.y * s));
  }
  void Send(int type, int x, int y, int state = kLeft) {
    rCommandEvent e(type, state, 0, x, y);
    manager.ProcessEvent(&e, &view);
  }
  void Key(int key) {
    rCommandEvent e(rCommandEvent::KeyDown, 0, key, 0, 0);
    manager.ProcessEvent(&e, &view);
  }
};

}  // namespace editscene
