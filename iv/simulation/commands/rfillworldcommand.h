#pragma once
// rFillWorldCommand ("grfFillWorld", registered by the 3D view frame with its
// view data): points a 3D view at the components of the world. The look-at
// point goes to the centre of the box of the world's components (the world's
// own geometry, the floor, left out) and the camera moves to 3.5 times the
// box's half-diagonal from it; a box of no extent moves the look-at point
// only. An empty world (or one without a valid box) is looked at from the
// origin's side at 15000. Only the camera moves: the world stays unmodified,
// and the command is no undo step and leaves the undo history as it is.
#include "service/rcommand.h"

class r3dWindowData;

class rFillWorldCommand : public rCommand {
public:
  // The camera distance in half-diagonals of the components' box, and the
  // distance an empty world is looked at from.
  static constexpr double DistanceFactor = 3.5;
  static constexpr double EmptyWorldDistance = 15000.0;

  rFillWorldCommand();
  ~rFillWorldCommand() override;

  // The view the command moves (not owned); it must be set before a run.
  void SetWindowData(r3dWindowData* view) { view_ = view; }
  r3dWindowData* GetWindowData() const { return view_; }

  bool UndoInvalidate() override { return false; }
  bool UndoSupported() override { return false; }
  rCommandMemento* CreateMemento() override { return nullptr; }
  int Undo(rCommandMemento&) override { return 0; }

  void WorkState();

private:
  r3dWindowData* view_ = nullptr;
};
