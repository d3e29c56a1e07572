#pragma once
// The drag utilities: interactive commands that move a frame with the mouse
// and report each change, so that the command that runs them nested can
// apply the change to what it really moves (a component, a robot frame, a
// robot position). They never move anything of the world themselves.
//
// The frame they drag is the application data's object matrix
// (rApplicationData::GetObjectMatrix, world coordinates); relative
// positions are measured in its parent matrix. A caller sets both before it
// runs the utility, listens to the utility's notification event and acts on
// bits DragChanged (8: a drag step) and TypedChanged (16: a typed or snapped
// value); CompletionAsked (32) asks to finish.
//
// While one of them runs its handles (arrows, plane squares, rings) are
// shown at the object matrix as overlay geometry (display level
// OverlayLevel, under the application data's display root), follow every
// step and go when the command ends. A left press on a handle starts a drag
// along that axis or plane or about that axis; moves step it; the release
// ends the step but not the command, so the user can drag again. Escape or
// a right press alone ends the command. The grids of the application data
// (translation and rotation snap) round the dragged value.
//
// All run on the GUI thread.
#include <vector>

#include "foundation/rmatrix.h"
#include "foundation/rvector.h"
#include "rt/rtcmdevent.h"
#include "rt/rtsmartptr.h"
#include "service/rcommand.h"
#include "service/rvaluecommands.h"

class r3dWindowData;
class rApplicationData;
class rCommandEvent;
class rDsgElement;
class rFrame;
class rGeoSet;
class rWindowData;

// The shared drag machinery of the translate and rotate utilities: the
// handle geometry and which handle a press took.
class rDragUtilityCommand : public rCommand {
public:
  rDragUtilityCommand();
  ~rDragUtilityCommand() override;

  // Handles shown while the command runs (default true; plug-and-play
  // hides them and drags in the view plane).
  void SetHandleVisibility(bool visible);
  bool GetHandleVisibility() const { return handlesVisible_; }
  // True: the world axes orient the handles (world reference); false: the
  // object matrix's own axes (local reference). The program's world/local
  // switch sets it together with the application data's reference system.
  void SetUseAbsolute(bool on) { useAbsolute_ = on; }
  bool GetUseAbsolute() const { return useAbsolute_; }
  // Ends the running command (as the user's Escape would end it, without an
  // abort of the commands below it).
  void StopCommand();
  // Free-form: a press off the handles drags too (translate: in the view
  // plane; rotate: about the view axis).
  void SetFreeFormDragging(bool on) { freeForm_ = on; }
  bool GetFreeFormDragging() const { return freeForm_; }

  // Which handle a press at the window point takes: the axis 0..2 (x, y,
  // z), 3..5 for the planes yz, zx, xy (translate; the plane across that
  // axis), rings 0..2 about x, y, z (rotate); -1 for none or while the
  // handles are hidden. A press within 6 pixels of an axis (away from the
  // origin) or a ring takes it; inside a plane square takes the plane.
  // Public so tests and the handle commands can aim.
  int PickHandle(r3dWindowData* window, int x, int y);
  // The handle's display element (null while not shown): a group at
  // OverlayLevel under the display root's root node with one line set per
  // handle, in handle order, named "x", "y", "z", "yz", "zx", "xy"
  // (translate) or "rx", "ry", "rz" (rotate).
  rDsgElement* GetHandleElement() const;
  // The handle index of one of those sets, -1 for any other set.
  int HandleOfSet(const rGeoSet* set) const;
  // The handles' size in world units: a fixed fraction (0.15) of the
  // distance from the eye to the object matrix's origin (the view's distance
  // in a parallel view); recomputed at every input event and step.
  double GetHandleSize() const { return handleSize_; }
  // The release of a drag ends the command too (for one-gesture runs).
  void SetEndOnRelease(bool on) { endOnRelease_ = on; }

  // Starts a drag step of handle (-1: free-form in the view plane) as a
  // press at (x, y) would; false when there is no window mapping.
  virtual bool BeginDrag(r3dWindowData* window, int handle, int x, int y) = 0;
  // A pointer step of the running drag; false when it moved nothing.
  virtual bool DragTo(r3dWindowData* window, int x, int y) = 0;
  void EndDrag() { activeHandle_ = -2; }
  bool IsDragging() const { return activeHandle_ != -2; }
  // The object matrix was set anew from outside while the command runs (an
  // undo put back what the drags moved): the handles go there and the
  // notification event tells Initialised (1), so whatever shows the
  // dragged frame shows it again. Nothing while the command does not run.
  void ObjectMatrixReset();

protected:
  rApplicationData* AppData();
  // Rebuilds / moves the handle geometry to the current object matrix
  // (sized for view, or for the application data's active view).
  void ShowHandles();
  void UpdateHandles();
  void UpdateHandles(r3dWindowData* view);
  double HandleSize(const r3dWindowData* view, const rVector& origin) const;
  void HideHandles();
  virtual bool IsRotateHandle() const = 0;
  // The handle orientation: the world axes or the object matrix's axes.
  rMatrix HandleFrame();

  void Open() override;
  void Close() override;
  void StartState();
  void Input(rCommandEvent* event, rWindowData* window);

  void StopState();

  int activeHandle_ = -2;
  bool handlesVisible_ = true;
  bool stopRequested_ = false;
  bool endOnRelease_ = false;
  double handleSize_ = 100.0;
  bool useAbsolute_ = true;
  bool freeForm_ = true;

private:
  struct Handles;
  Handles* handles_ = nullptr;
};

// "simTranslate": moves the object matrix's position. A handle drag moves
// it along an axis or in a plane of the handle frame; with free-form
// dragging a press away from the handles drags in the view plane. Each step
// fires DragChanged (8); a typed position (UpdateWorldPosition) fires
// TypedChanged (16).
class rTranslateCommand : public rDragUtilityCommand {
public:
  rTranslateCommand();
  ~rTranslateCommand() override;

  // The change of the world position since the previous notification (the
  // step's world offset); GetWorldOffset is the same vector.
  const rVector& GetRefCoordOffset() const { return offset_; }
  const rVector& GetWorldOffset() const { return offset_; }
  // The dragged point in world coordinates (the object matrix's position).
  rVector GetWorldPosition();
  // The same in the parent matrix's frame.
  rVector GetRelativePosition();
  // Moves the position to p (world coordinates) and fires TypedChanged.
  void UpdateWorldPosition(const rVector& p);
  bool BeginDrag(r3dWindowData* window, int handle, int x, int y) override;
  bool DragTo(r3dWindowData* window, int x, int y) override;

protected:
  bool IsRotateHandle() const override { return false; }

private:
  void MoveTo(const rVector& p);

  rVector offset_{0.0};
  rVector dragOrigin_{0.0};    // object position when the step began
  rVector dragStart_{0.0};     // the pointer's point on the drag plane then
  rVector dragAxis_{0.0};      // unit axis (axis drags), or plane normal
  rVector dragNormal_{0.0};    // the plane the pointer is mapped onto
  bool dragOnAxis_ = false;
};

// "simRotate": turns the object matrix about its own origin. A ring drag
// turns about the ring's axis by the angle the pointer sweeps round the
// centre (rotation snap rounds the accumulated angle). Each step fires
// DragChanged (8); a set orientation (UpdateAbsoluteRotation) fires
// TypedChanged (16).
class rRotateCommand : public rDragUtilityCommand {
public:
  rRotateCommand();
  ~rRotateCommand() override;

  // The turned frame, world coordinates (the object matrix).
  rMatrix GetAbsolutePosition();
  // Sets the orientation (the position stays) and fires TypedChanged.
  void UpdateAbsoluteRotation(const rMatrix& m);
  // The angle (degrees) of the running ring drag so far.
  double GetDragAngle() const { return angle_; }

  bool BeginDrag(r3dWindowData* window, int handle, int x, int y) override;
  bool DragTo(r3dWindowData* window, int x, int y) override;

protected:
  bool IsRotateHandle() const override { return true; }

private:
  rMatrix dragStartMatrix_;
  rVector dragAxis_{0.0};
  rVector dragStartDir_{0.0};
  rVector prevDir_{0.0};
  double rawAngle_ = 0.0;  // unsnapped
  double angle_ = 0.0;
};

// What the object snap found under the pointer.
struct rOsnapTarget {
  bool valid = false;          // a snap point was found
  bool wholeFrame = false;     // snapped to a whole frame (frameMatrix)
  rMatrix frameMatrix;
  rVector point{0.0};          // world coordinates
  bool hasNormal = false;      // point lies on a face with this normal
  rVector normal{0.0, 0.0, 1.0};
  // What was hit, for the view's feedback: the primitive as a pointer the
  // view finds in its set: an rFrame* of an rFrameSet (frame snap), an
  // rPolyPoint* of an rPolyMesh (vertex), an rPolygon* of an rPolyMesh (face
  // point, face centre, and edge midpoint, which is marked in the plane of
  // its polygon), an rLine* of an rLineSet (line vertex); its set and
  // element. Only compared and looked up, never dereferenced blind.
  const void* primitive = nullptr;
  rGeoSet* set = nullptr;
  rDsgElement* element = nullptr;
  bool mark = false;           // the target is marked (accepted)
};

// "simOsnap": while it runs, moving the pointer finds the snap target
// under it: a frame origin, a vertex, an edge midpoint, a face centre or a
// face point, as the application data's snap flags allow (nearest to the
// pointer within the pick radius + 3 pixels first, ties in the order frame,
// vertex, edge midpoint, face centre; the face under the pointer last;
// overlay elements are skipped). Each change of target
// fires the target-changed event. A left click accepts the target (marked,
// valid) and ends the command; a click on nothing keeps it running. Run
// nested (type 3) by the snap commands, which read the result afterwards.
//
// A point may be typed instead (the parameter bar's snap strip, through
// rManualSnapEntry): SetSnapPosition takes it (world coordinates; a
// non-finite point is ignored) and fires TypedChanged, and
// ManualEntryCompleted, or Enter (CommandEnter), accepts it as a target
// without normal or frame and ends the run as a click does. Enter before
// anything was typed warns and goes on.
class rOsnapCommand : public rCommand, public rManualSnapEntry {
public:
  rOsnapCommand();
  ~rOsnapCommand() override;

  // The target under the window point, without running (tests, feedback).
  rOsnapTarget FindTarget(r3dWindowData* window, int x, int y);
  // The last target (after the command ended: the accepted one).
  const rOsnapTarget& GetTarget() const { return target_; }
  bool IsValidSnapPoint() const { return target_.valid && accepted_; }
  bool IsFrameSnap() const { return target_.wholeFrame; }
  const rMatrix& GetSnapFrame() const { return target_.frameMatrix; }
  const rVector& GetSnapPoint() const { return target_.point; }
  bool HasSnapNormal() const { return target_.hasNormal; }
  const rVector& GetSnapNormal() const { return target_.normal; }

  // Fired whenever the target under the pointer changes.
  rTCmdEvent1<rOsnapCommand*>& GetTargetChangedEvent() { return targetChanged_; }
  // (command, true) when a snap run starts, (command, false) when it ends.
  rTCmdEvent2<rCommand*, bool>& GetActivationEvent() { return activation_; }

  // The typed point (rManualSnapEntry).
  bool AllowsManualEntry() const override { return true; }
  rString GetSnapDescription() const override;
  bool HasSnapPosition() const override { return typed_ || target_.valid; }
  rVector GetSnapPosition() const override { return typed_ ? typedPoint_ : target_.point; }
  void SetSnapPosition(const rVector& p) override;
  void ManualEntryCompleted() override;

  void Open() override;
  void Close() override;
  void StartState();
  void Input(rCommandEvent* event, rWindowData* window);
  void Enter();

private:
  // Takes t; a change fires the target-changed event.
  void SetTarget(const rOsnapTarget& t);

  rOsnapTarget target_;
  bool accepted_ = false;
  bool typed_ = false;  // a point was typed in this run
  rVector typedPoint_{0.0};
  rTCmdEvent1<rOsnapCommand*> targetChanged_;
  rTCmdEvent2<rCommand*, bool> activation_;
};

// "simOrientSnap": turns the running rotate command's frame so that one of
// its axes follows the normal of a face the user clicks (through a nested
// "simOsnap"), then fires the rotate command's TypedChanged. The axis is
// the normal axis direction: 4 makes the frame's Z axis point along the
// normal (a component standing on the face), 5 against it (a robot tool or
// base looking into the face).
//
// This command, "simPositionSnap" and "simVector" work inside the rotate or
// translate command whose strip holds their buttons: they are sub-steps, so
// starting one runs it on top of that command (which resumes afterwards)
// instead of ending it as a new interactive command would.
class rOrientSnapCommand : public rCommand {
public:
  using NormalAxisDirection = unsigned char;
  enum : NormalAxisDirection { ComponentZ = 4, RobotZ = 5 };

  rOrientSnapCommand();
  ~rOrientSnapCommand() override;

  NormalAxisDirection GetNormalAxisDirection() const { return direction_; }
  void SetNormalAxisDirection(NormalAxisDirection d) { direction_ = d; }
  // The orientation of m turned so that its axis follows normal (position
  // kept), as the command applies it.
  rMatrix Orient(const rMatrix& m, const rVector& normal) const;

  void StartState();
  void SnapDone();

private:
  NormalAxisDirection direction_ = ComponentZ;
};

// "simPositionSnap": moves the running translate command's position to a
// point the user picks with a nested "simOsnap" (TypedChanged).
class rPositionSnapCommand : public rCommand {
public:
  rPositionSnapCommand();
  ~rPositionSnapCommand() override;
  void StartState();
  void SnapDone();
};

// Two points the user picks one after the other with a nested "simOsnap",
// each after its prompt; a pick that is no valid snap point ends the
// command. A derived command tells what the pair does.
class rTwoPointSnapCommand : public rCommand {
public:
  ~rTwoPointSnapCommand() override;
  void FirstState();
  void FirstDone();
  void SecondDone();

protected:
  // name: the command's name; the prompts untranslated; type: how it runs
  // (a sub-step inside a running command, or a command of its own).
  rTwoPointSnapCommand(const char* name, const char* firstPrompt, const char* secondPrompt, Type type);
  // The result of an earlier run goes (at the start of a run).
  virtual void Reset() = 0;
  // Both points are picked.
  virtual void Picked(const rVector& first, const rVector& second) = 0;

private:
  const char* firstPrompt_;
  const char* secondPrompt_;
  rVector first_{0.0};
};

// "simVector": two snapped points; the running translate command's
// position moves by the vector from the first to the second
// (TypedChanged).
class rVectorCommand : public rTwoPointSnapCommand {
public:
  rVectorCommand();
  ~rVectorCommand() override;
  const rVector& GetVector() const { return vector_; }

protected:
  void Reset() override;
  void Picked(const rVector& first, const rVector& second) override;

private:
  rVector vector_{0.0};
};

// "simMeasure": two snapped points; the distance and its components are
// posted with Message.
class rMeasureCommand : public rTwoPointSnapCommand {
public:
  rMeasureCommand();
  ~rMeasureCommand() override;
  double GetDistance() const { return distance_; }

protected:
  void Reset() override;
  void Picked(const rVector& first, const rVector& second) override;

private:
  double distance_ = 0.0;
};

// "simTranslateHandle" / "simRotateHandle": commands of handles that the
// handle controller starts on a press (own type 3, so the command in
// progress stays), with the handle's geometry set as command data. They
// drive the translate or rotate utility (the one on the manager's stack,
// else the registered "simTranslate" / "simRotate") for one gesture: the
// press begins a drag of the handle the set names when it is one of the
// utility's own, else of the handle under the press (PickHandle), else a
// free-form drag; moves step it; the release ends the drag and the command.
class rDragHandleCommand : public rCommand {
public:
  ~rDragHandleCommand() override;
  void StartState();
  void Input(rCommandEvent* event, rWindowData* window);

protected:
  explicit rDragHandleCommand(const char* name);
  // The utility the gesture drives, or null.
  virtual rDragUtilityCommand* FindDragUtility() = 0;
};

class rTranslateHandle : public rDragHandleCommand {
public:
  rTranslateHandle();
  ~rTranslateHandle() override;

protected:
  rDragUtilityCommand* FindDragUtility() override;
};

class rRotateHandle : public rDragHandleCommand {
public:
  rRotateHandle();
  ~rRotateHandle() override;

protected:
  rDragUtilityCommand* FindDragUtility() override;
};
