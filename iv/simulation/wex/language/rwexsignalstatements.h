#pragma once
// Statements that do not move the robot: wait for a digital input, set a
// digital output, call a subroutine, comment, delay and halt. Each writes one
// element whose children are its stored values:
//   <wxf2_WaitForBinaryInputStatement>\n<wxf2_BinaryInputNumber>3</..>\n<wxf2_BinaryTriggerType>1</..>\n</..>
//   <wxf2_SetBinaryOutputStatement>  wxf2_BinaryOutputNumber, wxf2_BinaryOutputValue
//   <wxf2_SubRoutineCallStatement>   wxf2_SubRoutineName
//   <wxf2_Comment>                   wxf2_CommentString
//   <wxf2_Delay>                     wxf2_DelayDuration (seconds; NaN, infinity
//                                    and negative are refused on reading: 0)
//   <wxf2_Halt>\n</wxf2_Halt>
// Reading a missing child throws rStorableException.
#include "foundation/rstorable.h"
#include "rt/rtsmartptr.h"
#include "simulation/wex/language/rwexroutine.h"
#include "simulation/wex/language/rwexstatement.h"

class rWexWaitBinStatement : public rWexStatement {
public:
  rWexWaitBinStatement(rWexRoutine* routine, int port, bool value);
  rWexWaitBinStatement(const rXMLTree::Element* element, rWexRoutine* routine);
  rWexWaitBinStatement(const rWexWaitBinStatement& other, rWexRoutine* routine);
  ~rWexWaitBinStatement() override;
  rXMLTree::Element* Serialize() const override;
  // Waits until the input port carries the value (no time-out).
  void Execute() override;
  rWexStatement* Clone(rWexRoutine* routine) const override { return new rWexWaitBinStatement(*this, routine); }

  rStoreInt port;
  rStoreInt value;
};

class rWexSetBinStatement : public rWexStatement {
public:
  rWexSetBinStatement(rWexRoutine* routine, int port, bool value);
  rWexSetBinStatement(const rXMLTree::Element* element, rWexRoutine* routine);
  rWexSetBinStatement(const rWexSetBinStatement& other, rWexRoutine* routine);
  ~rWexSetBinStatement() override;
  rXMLTree::Element* Serialize() const override;
  // Sets the output, then goes on at once.
  void Execute() override;
  rWexStatement* Clone(rWexRoutine* routine) const override { return new rWexSetBinStatement(*this, routine); }

  rStoreInt port;
  rStoreInt value;
};

class rWexCallStatement : public rWexStatement {
public:
  rWexCallStatement(rWexRoutine* routine, rWexRoutine* called);
  rWexCallStatement(rWexRoutine* routine, const char* name);
  // Name only: the program points it at its routine when it resolves calls.
  rWexCallStatement(const rXMLTree::Element* element, rWexRoutine* routine);
  rWexCallStatement(const rWexCallStatement& other, rWexRoutine* routine);
  ~rWexCallStatement() override;
  rXMLTree::Element* Serialize() const override;
  // Calls the routine, or posts "<comp>: CALL TO NON-EXISTING SEQUENCE <n>"
  // and goes on when it is not there.
  void Execute() override;
  rWexStatement* Clone(rWexRoutine* routine) const override { return new rWexCallStatement(*this, routine); }

  rWexRoutine* GetCalledRoutine() const { return routine.Get(); }
  void SetCalledRoutine(rWexRoutine* r) { routine = r; }
  const rString& GetRoutineName() const { return routineName; }
  void SetRoutineName(const char* name) { routineName = rStoreString(name); }

  rTSmartPtr<rWexRoutine> routine;
  rStoreString routineName;
};

class rWexCommentStatement : public rWexStatement {
public:
  rWexCommentStatement(rWexRoutine* routine, const char* text, bool flag);
  rWexCommentStatement(const rXMLTree::Element* element, rWexRoutine* routine);
  rWexCommentStatement(const rWexCommentStatement& other, rWexRoutine* routine);
  ~rWexCommentStatement() override;
  rXMLTree::Element* Serialize() const override;
  // Posts "<comp>: <text>" and goes on.
  void Execute() override;
  rWexStatement* Clone(rWexRoutine* routine) const override { return new rWexCommentStatement(*this, routine); }

  rStoreString text;
  // Kept with the statement, never written.
  rStoreInt flag;
};

class rWexDelayStatement : public rWexStatement {
public:
  rWexDelayStatement(rWexRoutine* routine, double seconds);
  rWexDelayStatement(const rXMLTree::Element* element, rWexRoutine* routine);
  rWexDelayStatement(const rWexDelayStatement& other, rWexRoutine* routine);
  ~rWexDelayStatement() override;
  rXMLTree::Element* Serialize() const override;
  void Execute() override;
  rWexStatement* Clone(rWexRoutine* routine) const override { return new rWexDelayStatement(*this, routine); }

  rStoreDouble duration;
};

class rWexHaltStatement : public rWexStatement {
public:
  explicit rWexHaltStatement(rWexRoutine* routine) : rWexStatement(routine) {}
  rWexHaltStatement(const rXMLTree::Element*, rWexRoutine* routine) : rWexStatement(routine) {}
  rWexHaltStatement(const rWexHaltStatement& other, rWexRoutine* routine) : rWexStatement(other, routine) {}
  ~rWexHaltStatement() override;
  rXMLTree::Element* Serialize() const override;
  // Halts the simulation; the next statement runs when it continues.
  void Execute() override;
  rWexStatement* Clone(rWexRoutine* routine) const override { return new rWexHaltStatement(*this, routine); }
};
