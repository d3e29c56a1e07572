#pragma once
// The shared mechanics of the commands that drag robot positions and robot
// frames with the service library's drag utilities.
//
// rWexDragCommand (an interactive command, type 2) resolves its utility
// once ("simTranslate" or "simRotate", and "simOrientSnap" when it turns
// robot frames), saves the utility settings it changes at Open and puts
// them back at Close. Its drag state calls StartDrag: the undo step is
// taken (CreateUndoStateNow), Notify is connected to the utility's
// notification event (one connection, dropped at Close, so a later drag of
// another command through the same utility never reaches this one), the
// application data's parent and object matrices are placed and the utility
// runs nested. Each notification with bit 8 (a drag step) or 16 (a typed
// or snapped value) calls Step.
//
// Undo and redo: the command manager asks CreateMemento for the state a
// memento replaces right before it calls Undo with that memento. That state
// belongs to the memento's own target (which may no longer be what the
// command would drag now), so CreateMemento hands out an empty record there,
// and Undo fills it from the memento's target before putting the memento
// back. Derived commands tell how to capture and restore through Capture,
// CaptureAgain and Restore.
//
// rWexPositionsDragCommand adds what the drags of robot positions share:
// their memento keeps a weak pointer to the dragged statement, routine or
// program and, for each motion statement, a weak pointer and its target
// (the kinematic chain's target, tool in base). Undo sets the targets back
// through rKinChain::SetTarget (the statement's own handler moves the
// marker); it answers 0 and changes nothing when the dragged object or all
// its statements are gone. GUI thread only.
#include <vector>

#include "foundation/rmatrix.h"
#include "rt/rtsmartptr.h"
#include "service/rcommand.h"
#include "service/rdragsupport.h"

class rApplicationData;
class rDragUtilityCommand;
class rKinChain;
class rOrientSnapCommand;
class rRotateCommand;
class rSimBaseFrame;
class rSimController;
class rSimRobotController;
class rTranslateCommand;
class rWexMotionStatement;
class rWexProgram;
class rWexProgramSelection;
class rWexRoutine;
class rWexRoutineSelection;
class rWexStatement;
class rWexStatementSelection;

class rWexDragCommand : public rCommand {
public:
  enum Utility { TranslateUtility, RotateUtility };
  enum Option : unsigned {
    FreeFormOff = 1,   // no free-form dragging while the command runs
    RobotOrient = 2,   // orient snap points the frame's Z axis against a face
  };

  ~rWexDragCommand() override;

  bool UndoSupported() override { return false; }
  rCommandMemento* CreateMemento() override;
  int Undo(rCommandMemento& memento) override;
  void Open() override;
  void Close() override;
  bool SupportsOverrideActivation() override { return true; }

  // The utility's notification: Step on bits 8 and 16.
  void Notify(rCommand* command, rCommand::NotificationType type);

  // Null until the first Open.
  rTranslateCommand* GetTranslateCommand() const;
  rRotateCommand* GetRotateCommand() const;

protected:
  rWexDragCommand(Utility utility, const char* name, unsigned options = 0);

  // The state the next drag changes (null when there is nothing to drag).
  virtual rCommandMemento* Capture() = 0;
  // The memento's target as it is now, in a memento of the same class
  // (null when the target is gone).
  virtual rCommandMemento* CaptureAgain(rCommandMemento& memento) = 0;
  // Puts the memento back: Restored, or 0 when its target is gone.
  virtual int Restore(rCommandMemento& memento) = 0;
  // One step of the drag.
  virtual void Step() = 0;

  // The application data (also kept in app_); null is an internal fault.
  rApplicationData* FetchApplicationData();
  // Takes the undo step, shows message, connects Notify, places the
  // matrices and runs the utility nested.
  void StartDrag(const rString& message, const rMatrix& parent, const rMatrix& object);

  rApplicationData* app_ = nullptr;

private:
  class Replaced;

  Utility utility_;
  unsigned options_;
  rDragUtilityCommand* drag_ = nullptr;
  rOrientSnapCommand* orient_ = nullptr;
  rSavedFreeForm freeForm_;
  rSavedNormalAxis direction_;
  bool capturing_ = false;
  // The empty record CreateMemento handed the manager for the Undo that
  // follows it; filled and forgotten there.
  Replaced* pending_ = nullptr;
};

class rWexPositionsDragCommand : public rWexDragCommand {
public:
  // The undo record of a position drag.
  class PositionsMemento : public rCommandMemento {
  public:
    ~PositionsMemento() override;
    // Records the statement and its current target (chains only).
    void Add(rWexMotionStatement* statement);

    rTSmartPtr<rSmartTarget> owner;
    struct Entry {
      rTSmartPtr<rWexMotionStatement> statement;
      rMatrix target;
    };
    std::vector<Entry> entries;
  };

  ~rWexPositionsDragCommand() override;

  // The robot chain of a motion statement, null when its target is none.
  static rKinChain* ChainOf(rWexMotionStatement* statement);
  // The chain's base frame world matrix; false without a base frame.
  static bool BaseInWorld(rWexMotionStatement* statement, rMatrix& out);
  // The motion statements of a routine, in order.
  static std::vector<rWexMotionStatement*> MotionsOf(rWexRoutine* routine);

protected:
  using rWexDragCommand::rWexDragCommand;

  // What a drag moves now: its owner (statement, routine or program) and
  // its motion statements in order (by default those of moving_ that still
  // live); null owner: nothing.
  virtual rSmartTarget* DraggedOwner() = 0;
  virtual std::vector<rWexMotionStatement*> DraggedPositions();
  // A new, empty memento of the command's own class; whether a memento is.
  virtual PositionsMemento* NewMemento() const = 0;
  virtual bool IsOwnMemento(const rCommandMemento& memento) const = 0;

  // The positions of the drag that have a robot base; each one without
  // gets a warning. Used at the start of a drag.
  std::vector<rWexMotionStatement*> PositionsWithBase(const std::vector<rWexMotionStatement*>& positions);

  rCommandMemento* Capture() override;
  rCommandMemento* CaptureAgain(rCommandMemento& memento) override;
  int Restore(rCommandMemento& memento) override;

  // The positions the running drag moves, held weakly.
  std::vector<rTSmartPtr<rWexMotionStatement>> moving_;
};

// The routine drags: every motion statement of the routine selection's
// current routine. The first one with a robot base is the reference, where
// the handle sits.
class rWexRoutineDragCommand : public rWexPositionsDragCommand {
public:
  ~rWexRoutineDragCommand() override;
  void Open() override;

  // The routine, and its program's controller as a robot controller (null
  // for none or any other controller).
  void SetRoutine(rWexRoutine* routine);
  rWexRoutine* GetRoutine() const;
  rSimRobotController* GetRobotController() const;
  rWexMotionStatement* GetReferenceStatement() const;

protected:
  using rWexPositionsDragCommand::rWexPositionsDragCommand;
  // The checks of the first state; false after a warning.
  bool Prepare();
  rSmartTarget* DraggedOwner() override;
  // The reference position's world place (base frame times target).
  rMatrix ReferenceInWorld() const;

  rWexRoutineSelection* selection_ = nullptr;

private:
  rTSmartPtr<rWexRoutine> routine_;
  rTSmartPtr<rSimRobotController> robot_;
  rTSmartPtr<rWexMotionStatement> reference_;
};

// The program drags: every motion statement of every routine of the
// program selection's current program (or of the program SetProgram gave).
class rWexProgramDragCommand : public rWexPositionsDragCommand {
public:
  ~rWexProgramDragCommand() override;
  void Open() override;

  // Stores the program when it has a controller and arms the drag state;
  // otherwise the program becomes none.
  void SetProgram(rWexProgram* program);
  rWexProgram* GetProgram() const;
  rSimController* GetController() const;

protected:
  using rWexPositionsDragCommand::rWexPositionsDragCommand;
  // Selects the drag state as the next state.
  virtual void ArmDrag() = 0;
  bool Prepare();
  rSmartTarget* DraggedOwner() override;
  // The world matrix of the component that owns the controller.
  rMatrix ComponentInWorld() const;

  rWexProgramSelection* selection_ = nullptr;

private:
  rTSmartPtr<rWexProgram> program_;
  rTSmartPtr<rSimController> controller_;
};

// The statement drags: the statement selection's current statement.
class rWexStatementDragCommand : public rWexPositionsDragCommand {
public:
  ~rWexStatementDragCommand() override;
  void Open() override;

  // The statement becomes none; a statement given becomes the one dragged
  // and the drag state is armed.
  void SetMotionStatement(rWexMotionStatement* statement);
  rWexMotionStatement* GetMotionStatement() const;

protected:
  using rWexPositionsDragCommand::rWexPositionsDragCommand;
  virtual void ArmDrag() = 0;
  // The checks of the first state with the command's own (translated)
  // texts for a statement that is no motion and one without a robot chain.
  bool Prepare(const rString& notMotion, const rString& notRobot);
  rSmartTarget* DraggedOwner() override;
  std::vector<rWexMotionStatement*> DraggedPositions() override;

  rWexStatementSelection* selection_ = nullptr;

private:
  rTSmartPtr<rWexMotionStatement> statement_;
};
