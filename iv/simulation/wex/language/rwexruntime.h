#pragma once
// rWexRuntime: what a robot program needs from the executor that owns and
// runs it. A program, its routines and its statements reach their executor
// only through this interface, so the language can be read, written, edited
// and tested without a running simulation; the executor behaviour implements
// it.
//
// Statements continue the program by calling exactly one schedule operation
// from their Execute (ScheduleNoOper, ScheduleTime, ScheduleWaitInput,
// ScheduleSubRoutineCall, ScheduleWaitCondition, ScheduleRemoteActionWait);
// SignalOutput, RepeatStatement and ScheduleRemoteActionCall come before one
// of them. Everything runs on the GUI thread, which also runs the simulation.
#include "foundation/rmatrix.h"
#include "foundation/rstring.h"

class rMessageContext;
class rSimController;
class rSimResource;
class rSmartTarget;
class rWexRoutine;
class rWexStatement;

class rWexRuntime {
public:
  virtual ~rWexRuntime();

  // The controller the program drives; null when there is none.
  virtual rSimController* GetController() const = 0;
  // The component that holds the executor; null when unattached.
  virtual rSimResource* GetResource() const = 0;
  // Where notes and messages of the program go (the main context unless the
  // executor says otherwise).
  virtual rMessageContext* GetMessageContext() const;

  // --- continuing the program ---
  // Go on with the next statement at once.
  virtual void ScheduleNoOper() = 0;
  // Go on after the given time.
  virtual void ScheduleTime(double seconds) = 0;
  // Go on once the input port carries value (timeout <= 0: no time-out).
  virtual void ScheduleWaitInput(int port, bool value, double timeout) = 0;
  virtual void SignalOutput(int port, bool value) = 0;
  virtual void ScheduleSubRoutineCall(rWexRoutine* routine) = 0;
  // The statement being executed runs again when the called routine returns.
  virtual void RepeatStatement() = 0;
  // Executes statement again on every signal while waiting; goes on once it
  // finds its condition true, or at the time-out when that is above 0.
  virtual void ScheduleWaitCondition(rWexStatement* statement, double timeout) = 0;
  virtual void ScheduleRemoteActionCall(const char* route) = 0;
  virtual void ScheduleRemoteActionWait(const char* route) = 0;
  // Halts the simulation the executor runs in (the program goes on when it
  // continues).
  virtual void HaltSimulation() = 0;

  // --- what statements ask ---
  // The current value of the boolean input on port (from 0); false when the
  // port has no signal.
  virtual bool GetInputValue(int port) const = 0;
  // The route to the standard action (for example "GRIPPER_GRASP") reachable
  // from this executor; empty when none is.
  virtual rString FindPublishedStandardAction(const char* action) const = 0;
  // The robot's base (tool false) or tool (tool true) frame of that name;
  // null when the controller is no robot or has no such frame.
  virtual rSmartTarget* FindRobotFrame(bool tool, const char* name) const = 0;
  // Places a frame found by FindRobotFrame: its scene element gets position
  // as local matrix and the frame's change event fires as forced, so the
  // positions taught relative to it follow.
  virtual void PlaceRobotFrame(rSmartTarget* frame, const rMatrix& position) = 0;

  // --- edits of a routine ---
  // A statement was put in at index (delta 1) or taken out of index (delta
  // -1) of routine: positions the runtime holds in routine, after that
  // index, follow so that the program goes on from the same statement.
  virtual void StatementsShifted(const rWexRoutine* /*routine*/, int /*index*/, int /*delta*/) {}
};
