#pragma once
// The selections of the robot language. Each is a pick-record selection
// whose items are position markers (scene frames whose user data is their
// motion statement, on the display layer "WexPositions"):
//
// - rWexStatementSelection ("WexStatementSelection"): the one statement
//   picked, its marker highlighted (frame flag 2) and indicated under the
//   pointer (flag 4). A statement may also be current without a pick
//   record (any statement that has no marker under a robot base).
// - rWexRoutineSelection ("WexRoutineSelection"): the routine that owns the
//   picked marker.
// - rWexProgramSelection ("WexProgramSelection"): the program that owns the
//   picked marker, or the one the programming window sets.
//
// The current statement, routine or program is held through a weak
// pointer: once it is deleted it reads as none and Count answers 0. The
// routine and program selections keep the marker picked as their record,
// but Count answers for the current object, and clearing them (which drops
// the records) keeps it. GUI thread only.
#include "rt/rtsmartptr.h"
#include "service/rvisualselection.h"

class rWexProgram;
class rWexRoutine;
class rWexStatement;

// What the routine and the program selection share: one current object,
// held weakly; Count answers 1 while it lives, else 0 (pick records are not
// counted), and nothing is highlighted. Setting the current object
// (SetCurrentRoutine, SetCurrentProgram, and a marker picked into the
// program selection) always signals a change, the same object set again
// included; otherwise a change is signalled only when the current object
// changed: a click on nothing (which clears the records) or a pick of the
// current routine's own marker is no change.
class rWexCurrentSelection : public rHitInfoSelection {
public:
  using rHitInfoSelection::rHitInfoSelection;
  ~rWexCurrentSelection() override;

  int Count() const override;
  void HilightElement(rHitInfo&) override {}
  void UnHilightElement(rHitInfo&) override {}
  void IndicateElement(rHitInfo&) override {}
  void UnIndicateElement(rHitInfo&) override {}

protected:
  rSmartTarget* CurrentTarget() const;
  // Sets it (null allowed) inside one change bracket; announced, the bracket
  // signals a change even when the object is the one already current.
  void SetCurrentTarget(rSmartTarget* target, bool announced);
  void BracketOpened() override {
    atOpen_ = current_.Get();
    announced_ = false;
  }
  bool BracketChanged() const override { return announced_ || current_.Get() != atOpen_; }

  rTSmartPtr<rSmartTarget> current_;

private:
  // The current object as the outermost bracket opened; only compared.
  const rSmartTarget* atOpen_ = nullptr;
  // An announced set happened within the outermost bracket.
  bool announced_ = false;
};

class rWexRoutineSelection : public rWexCurrentSelection {
public:
  static const char* const ClassID;  // "WexRoutineSelection"

  rWexRoutineSelection();
  explicit rWexRoutineSelection(const rString& alias);
  ~rWexRoutineSelection() override;

  const char* GetClass() const override { return ClassID; }
  bool CanMultiSelect() const override { return false; }
  // The current routine's name ("" for the main routine and for none).
  rString GetItemName(int index) const override;
  // A position marker makes its statement's routine current (no change
  // notification of its own) and is kept as the record.
  bool TestItemAdd(rHitInfo* hit) override;

  rWexRoutine* GetCurrentRoutine() const;
  // Sets it (null allowed) inside one change bracket.
  void SetCurrentRoutine(rWexRoutine* routine);
};

class rWexProgramSelection : public rWexCurrentSelection {
public:
  static const char* const ClassID;  // "WexProgramSelection"

  rWexProgramSelection();
  explicit rWexProgramSelection(const rString& alias);
  ~rWexProgramSelection() override;

  const char* GetClass() const override { return ClassID; }
  // The current program's name ("" for none).
  rString GetItemName(int index) const override;
  // A position marker makes its statement's program current and is kept
  // as the record.
  bool TestItemAdd(rHitInfo* hit) override;

  rWexProgram* GetCurrentProgram() const;
  void SetCurrentProgram(rWexProgram* program);
};

class rWexStatementSelection : public rFramePickSelection {
public:
  static const char* const ClassID;  // "WexStatementSelection"

  rWexStatementSelection();
  explicit rWexStatementSelection(const rString& alias);
  ~rWexStatementSelection() override;

  const char* GetClass() const override { return ClassID; }
  bool CanMultiSelect() const override { return false; }
  // The pick records; without one, 1 while a statement is current.
  int Count() const override;
  // Drops the pick records and the current statement.
  void Clear() override;
  // "#<index in its routine> :<kind>", e.g. "#0 :Move P1", "#4 :Call Pick",
  // "#1 :" for a kind without a text; "" without a current statement.
  rString GetItemName(int index) const override;
  // The picked marker carries flag 2 (highlight) and 4 (indication).
  bool TestItemAdd(rHitInfo* hit) override;
  void ItemAdded(rHitInfo* hit) override;
  void ItemRemoved(rHitInfo* hit) override;

  rWexStatement* GetCurrentStatement() const;
  // A motion statement under a robot base becomes the one pick record
  // (its marker in the base frame's group); any other statement, or null,
  // becomes current without a record.
  void SetCurrentStatement(rWexStatement* statement);

  // The item text of a statement ("" for null); the kind texts are not
  // translated.
  static rString ItemText(const rWexStatement* statement);

private:
  rTSmartPtr<rWexStatement> statement_;
};

// The statement a pick record shows: the user data of its scene frame, or
// null when the record holds no frame or a frame without user data.
rWexStatement* rWexPickedStatement(const rHitInfo* hit);
