#pragma once
// rWexRoutine: the main routine or a named subroutine of a robot program; it
// owns its statements in execution order.
//
// XML (routine content; the caller names the element "wxf2_MainRoutine" or
// "wxf2_SubRoutine"):
//   <..>\n<wxf2_SubRoutineName>name</..>\n<wxf2_RoutineBody>\n<stmt/>\n...</wxf2_RoutineBody>\n</..>
// The name element is written only for a non-empty name. Reading skips
// statement elements it does not know, without a message; a legacy
// "BaseObjectName" child gives its base name to every motion statement.
#include "foundation/rsmarttarget.h"
#include "foundation/rstorable.h"
#include "rt/rtqtable.h"

class rWexProgram;
class rWexStatement;

class rWexRoutine : public rStorable, public rSmartTarget {
public:
  rWexRoutine(rWexProgram* program, const char* name);
  // Reads routine content; throws rStorableException without a body.
  rWexRoutine(const rXMLTree::Element* element, rWexProgram* program);
  // Copies the name and clones every statement (null clones are left out);
  // the path is shown.
  rWexRoutine(const rWexRoutine& other, rWexProgram* program);
  rWexRoutine(const rWexRoutine&) = delete;
  rWexRoutine& operator=(const rWexRoutine&) = delete;
  // Deletes every statement.
  ~rWexRoutine() override;

  // An element with routine content and an empty name (caller owns it).
  rXMLTree::Element* Serialize() const override;

  rWexProgram* GetProgram() const { return program_; }
  int GetStatementCount() const { return statements_.Count(); }
  // Null outside 0 .. count-1.
  rWexStatement* GetStatement(int index) const;
  // -1 for null or a statement not in the routine.
  int GetIndex(const rWexStatement* statement) const;
  // Inserts before index (-1 appends; otherwise 0 .. count). Answers the
  // index just after the statement, or -1 when it is now the last one; null
  // is refused with -1. The statement must have been made for this routine.
  int InsertStatement(rWexStatement* statement, int index);
  int AddStatement(rWexStatement* statement) { return InsertStatement(statement, -1); }
  // Takes the statement out without deleting it; false when absent.
  // Both keep the program's runtime on the statements it stands on.
  bool RemoveStatement(rWexStatement* statement);

  void SetPathVisibility(bool on);
  bool GetPathVisibility() const { return pathVisible_; }
  void TransformPositions(const rMatrix& delta, const rMatrix& frame);
  void Hold();
  void Release();
  void UnbindMotions();
  // The program's held flag.
  bool IsHeld() const;

  // Empty for the main routine; the program assigns it directly.
  rStoreString name;

private:
  // Deletes every statement, the last one first.
  void DeleteStatements();
  // Tells the program's runtime that the statements from index on moved by
  // delta, so that the positions it runs from follow them.
  void ShiftedAt(int index, int delta);

  rWexProgram* program_;
  rTQTable<rWexStatement*> statements_;
  bool pathVisible_ = true;
  // While DeleteStatements runs: each statement leaving is the last entry.
  bool deletingFromEnd_ = false;
};
