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
#include <memory>

#include "foundation/rvector.h"
#include "service/rcommand.h"

class rCommandEvent;
class r3dWindowData;
class rWindowData;

// The pointer's way during a drag: Begin at the press, Step at each move
// (the pixels moved since the last event; false while no drag runs), End at
// the release.
class rDragTracker {
public:
  void Begin(const rCommandEvent& press, bool dragging = true);
  bool Step(const rCommandEvent& move, int& dx, int& dy);
  void End() { dragging_ = false; }
  bool IsDragging() const { return dragging_; }

private:
  int lastX_ = 0;
  int lastY_ = 0;
  bool dragging_ = false;
};

// The drag logic the three commands share.
class rNavigationCommand : public rCommand {
public:
  rNavigationCommand();
  // Takes a drag over from its press (the command that started this one
  // received the press): the next moves are measured from there.
  void BeginDrag(const rCommandEvent& press);

protected:
  // Applies a drag of (dx, dy) pixels to view; the camera is rebuilt
  // afterwards.
  virtual void Drag(r3dWindowData& view, int dx, int dy) = 0;

private:
  void Start();
  void Input(rCommandEvent* event, rWindowData* window);
  rDragTracker drag_;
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

class rDsgLight;
class rShortcutTable;

// "simNavigate", the view's default tool: a press is dispatched to the
// orbit, pan or zoom command, which takes the drag over and hands control
// back on the release. The gesture is looked up in the shortcut table's
// "Orbit", "Pan" and "Zoom" rows (the view's table when one is set, the
// built-in codes otherwise); a left press without modifiers orbits. Run
// with option bit 1 and type 0 it stays as the navigation mode; run as a
// view tool it ends with the drag it handed on. A press of the right
// button alone ends it.
class rNavigateCommand : public rCommand {
public:
  rNavigateCommand();
  ~rNavigateCommand() override;

  // The table whose codes pick the gesture (not owned; null: the built-in
  // codes).
  void SetShortcutTable(const rShortcutTable* table) { table_ = table; }
  // The registered name of the command a press starts ("simOrbit",
  // "simPan", "simZoom"), or null when the press starts none.
  const char* Dispatch(const rCommandEvent& press) const;

private:
  void Start();
  void Input(rCommandEvent* event, rWindowData* window);
  void Finish();
  const rShortcutTable* table_ = nullptr;
  mutable std::unique_ptr<rShortcutTable> defaults_;
};

// "simCenterView" and "simCenterViewPick": the look-at point of the view
// moves to the first hit of the pick ray through a window point, or to
// the floor point under it when the ray hits nothing; the camera keeps its
// angles and distance. "simCenterView" uses the point of the event that
// started it (the manager's shortcut event, the cursor otherwise) and ends
// at once; "simCenterViewPick" waits for a click in a 3D view. A right
// press alone ends the pick.
//
// Centring is undoable: the step of the run that centred puts the look-at
// point back (the memento is taken when the point is known, since the view
// is only known then).
class rCenterViewCommand : public rCommand {
public:
  rCenterViewCommand();
  // Centres view on the window point (x, y); false, nothing moved, when the
  // point maps to neither a hit nor the floor.
  static bool CenterAt(r3dWindowData& view, int x, int y);
  // The point CenterAt would centre on; false when there is none.
  static bool FindCenter(r3dWindowData& view, int x, int y, rVector& target);
  // The view to centre when no input names one (not owned).
  void SetWindowData(r3dWindowData* view) { view_ = view; }
  r3dWindowData* GetWindowData() const { return view_; }
  rCommandMemento* CreateMemento() override;
  int Undo(rCommandMemento& memento) override;

protected:
  explicit rCenterViewCommand(Type type);
  // CenterAt with an undo memento of the view's look-at point first, and a
  // render.
  bool CenterUndoably(r3dWindowData& view, int x, int y);

private:
  void Start();
  r3dWindowData* view_ = nullptr;
  // The view the last centring moved (what an undo memento refers to).
  r3dWindowData* undoView_ = nullptr;
};

// The window a centre-view command works on, found in the argument record
// of its run (the view that started it hands itself over). The program
// installs the lookup for its own view type; without one, or when it
// answers null, the command uses its window data.
using rCenterViewLookup = r3dWindowData* (*)(void* commandData);
void rSetCenterViewLookup(rCenterViewLookup lookup);

// Waits for its click with a prompt (GetPrompt) the program shows while it
// runs.
class rCenterViewPickCommand : public rCenterViewCommand {
public:
  rCenterViewPickCommand();

private:
  void Start();
  void Input(rCommandEvent* event, rWindowData* window);
};

// "simRotateLight": a left drag turns the directional light about the
// world's Z axis (horizontal moves) and up or down (vertical moves), 0.5
// degree per pixel, keeping the direction's length and never passing
// straight up or down. The command exposes its light (and the ambient light
// that the light panel dims with it); "Done" (notification 32) aborts it,
// and so does a press of the right button alone. A run is one undo step:
// the undo puts both lights back as they were when it started. While it
// waits its prompt tells the user what to do.
class rLightRotateCommand : public rCommand {
public:
  static constexpr double DegreesPerPixel = 0.5;
  rLightRotateCommand();
  bool UndoSupported() override { return light_ != nullptr || ambient_ != nullptr; }
  rCommandMemento* CreateMemento() override;
  int Undo(rCommandMemento& memento) override;

  void SetLight(rDsgLight* light) { light_ = light; }
  rDsgLight* GetLight() const { return light_; }
  void SetAmbientLight(rDsgLight* light) { ambient_ = light; }
  rDsgLight* GetAmbientLight() const { return ambient_; }
  // The view whose drags turn the light and whose render follows (not
  // owned); input of other windows is taken as it comes.
  void SetWindowData(r3dWindowData* view) { view_ = view; }
  r3dWindowData* GetWindowData() const { return view_; }

  // Turns light by a drag of (dx, dy) pixels; false when it is no
  // directional light or has no direction.
  static bool Turn(rDsgLight& light, int dx, int dy);

private:
  void Start();
  void Input(rCommandEvent* event, rWindowData* window);
  void OnNotification(rCommand* cmd, NotificationType bits);
  rDsgLight* light_ = nullptr;
  rDsgLight* ambient_ = nullptr;
  r3dWindowData* view_ = nullptr;
  rDragTracker drag_;
};
