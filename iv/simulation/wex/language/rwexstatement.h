#pragma once
// rWexStatement: one statement of a routine of a robot program, and the two
// abstract families the executor tells apart by class: drive statements move
// the robot (their joint target is batched into one interpolated movement),
// simple statements run without a schedule of their own (attached to the
// motion point before them inside a batch). Every other statement calls one
// schedule operation of its executor from Execute.
//
// A statement belongs to the routine it was made for (a plain back pointer);
// it is inserted by whoever made it. Deleting a statement takes it out of its
// routine. Statements are targets of weak pointers.
#include "foundation/rsmarttarget.h"
#include "foundation/rstorable.h"

class rJointSet;
class rSimController;
class rWexProgram;
class rWexRoutine;
class rWexRuntime;

class rWexStatement : public rStorable, public rSmartTarget {
public:
  explicit rWexStatement(rWexRoutine* routine);
  // Takes nothing from other: records routine.
  rWexStatement(const rWexStatement& other, rWexRoutine* routine);
  rWexStatement(const rWexStatement&) = delete;
  rWexStatement& operator=(const rWexStatement&) = delete;
  // Clears the weak pointers to it and leaves its routine.
  ~rWexStatement() override;

  // --- virtual operations, in slot order ---
  // A new element (caller owns it).
  rXMLTree::Element* Serialize() const override = 0;
  // Runs the statement inside its executor.
  virtual void Execute() = 0;
  // A new equal statement belonging to routine, not inserted; may be null.
  virtual rWexStatement* Clone(rWexRoutine* routine) const = 0;

  rWexRoutine* GetRoutine() const { return routine_; }
  rWexProgram* GetProgram() const;
  // The executor of the routine's program (null when there is none).
  rWexRuntime* GetExecutor() const;
  rSimController* GetController() const;
  // The name of the component that holds the executor; empty without one.
  rString GetComponentName() const;
  // Posts the error of a value refused for this statement (rReportRefusedValue):
  // it names the component, the statement's place ("<what> of robot program
  // statement N of routine 'R'"; a statement being read is placed after the
  // routine's last one) and the value.
  void ReportRefusedValue(const char* what, double value) const;

private:
  friend class rWexRoutine;
  rWexRoutine* routine_;
};

// "robot program statement N of routine 'R'" (N counts from 1; the main
// routine is 'Main').
rString rWexStatementWhere(const rWexRoutine* routine, int number);

class rWexDriveStatement : public rWexStatement {
public:
  explicit rWexDriveStatement(rWexRoutine* routine) : rWexStatement(routine) {}
  rWexDriveStatement(const rWexDriveStatement& other, rWexRoutine* routine) : rWexStatement(other, routine) {}
  void Execute() override {}
  // The joint set to move to, owned by the statement; null when none can be
  // had (no controller).
  virtual rJointSet* GetTarget() = 0;
};

class rWexSimpleStatement : public rWexStatement {
public:
  explicit rWexSimpleStatement(rWexRoutine* routine) : rWexStatement(routine) {}
  rWexSimpleStatement(const rWexSimpleStatement& other, rWexRoutine* routine) : rWexStatement(other, routine) {}
};
