/*
 * Builds a routine from XML or from another routine, keeps its statements in execution order, and
 * writes them back. Reading looks up each statement element by name in a table of reader functions
 * and passes the new statement to AddStatement, which is also the way clones come in. A successful
 * insertion or removal is followed by ShiftedAt, so the program's runtime can move the positions
 * it holds. Calls that concern motion, such as Hold or TransformPositions, pass over the table and
 * reach only the motion statements.
 */
#include "simulation/wex/language/rwexroutine.h"

#include <cstring>
#include <memory>

#include "simulation/wex/language/rwexactionstatements.h"
#include "simulation/wex/language/rwexexpressionstatements.h"
#include "simulation/wex/language/rwexframestatements.h"
#include "simulation/wex/language/rwexmotionstatement.h"
#include "simulation/wex/language/rwexprogram.h"
#include "simulation/wex/language/rwexruntime.h"
#include "simulation/wex/language/rwexsignalstatements.h"

namespace {

using StatementReader = rWexStatement* (*)(const rXMLTree::Element*, rWexRoutine*);

// Gives each statement class a plain function of the StatementReader type, since the address of a
// constructor cannot be put in the table. The caller owns the new statement.
template <class T>
rWexStatement* ReadStatement(const rXMLTree::Element* element, rWexRoutine* routine) {
  return new T(element, routine);
}

// The element is ignored: a home statement is made from its routine alone, so nothing written
// inside the element is read.
rWexStatement* ReadHome(const rXMLTree::Element*, rWexRoutine* routine) { return new rWexHomeStatement(routine); }

// Statement element name -> reader. Names are matched exactly.
const struct {
  // The element name as it stands in the file. It has to match what the Serialize of that
  // statement class writes, or saved programs lose the statement on reading.
  const char* name;
  StatementReader read;
} kStatementTable[] = {
    {"wxf2_PureMotionStatement", &ReadStatement<rWexMotionStatement>},
    {"wxf2_SetBinaryOutputStatement", &ReadStatement<rWexSetBinStatement>},
    {"wxf2_WaitForBinaryInputStatement", &ReadStatement<rWexWaitBinStatement>},
    {"wxf2_SubRoutineCallStatement", &ReadStatement<rWexCallStatement>},
    {"wxf2_Delay", &ReadStatement<rWexDelayStatement>},
    {"wxf2_Comment", &ReadStatement<rWexCommentStatement>},
    {"wxf2_RemoteRoutineCall", &ReadStatement<rWexRemoteCallStatement>},
    {"wxf2_RemoteRoutineWait", &ReadStatement<rWexRemoteWaitStatement>},
    {"wxf2_Grasp", &ReadStatement<rWexGraspStatement>},
    {"wxf2_Release", &ReadStatement<rWexReleaseStatement>},
    {"SetBase", &ReadStatement<rWexSetBaseStatement>},
    {"SetTool", &ReadStatement<rWexSetToolStatement>},
    {"MoveHome", &ReadHome},
    {"wxf2_WaitForExpressionStatement", &ReadStatement<rWexWaitExpressionStatement>},
    {"wxf2_ConditionalCallStatement", &ReadStatement<rWexConditionalCallStatement>},
    {"wxf2_Halt", &ReadStatement<rWexHaltStatement>},
};

// Null for a name that is not in the table; the reading constructor takes that as a statement to
// leave out.
StatementReader FindReader(const rString& name) {
  for (const auto& row : kStatementTable)
    if (std::strcmp(row.name, name.c_str()) == 0) return row.read;
  return nullptr;
}

}  // namespace

// A null name becomes the empty one, for which Serialize writes no name element.
rWexRoutine::rWexRoutine(rWexProgram* program, const char* name) : name(name ? name : ""), program_(program) {}

// program_ is set before the body runs because each AddStatement already reaches the runtime
// through it.
rWexRoutine::rWexRoutine(const rXMLTree::Element* element, rWexProgram* program) : program_(program) {
  if (!element) throw rStorableException("Missing routine element");
  if (const rXMLTree::Element* n = element->FirstSubElementWithName("wxf2_SubRoutineName")) name = rStoreString(n);
  const rXMLTree::Element& body = element->RequiredSubElement("wxf2_RoutineBody");
  try {
    for (const rXMLTree::Content* c : body) {
      const rXMLTree::Element* e = c->AsElement();
      // The body also holds text, such as the newlines that Serialize puts between statements;
      // only elements can be statements.
      if (!e) continue;
      // Elements of kinds this version does not know are left out silently,
      // so a newer file still loads what it can.
      StatementReader read = FindReader(e->GetName());
      if (!read) continue;
      AddStatement(read(e, this));
    }
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the statements read
    // so far have to be deleted here before the exception goes on.
    DeleteStatements();
    throw;
  }
  // Done after the whole body is read, because the base name goes to the motion statements already
  // in the table, wherever the child stands in the element.
  if (const rXMLTree::Element* base = element->FirstSubElementWithName("BaseObjectName")) {
    rStoreString baseName(base);
    for (int i = 0; i < statements_.Count(); ++i)
      if (auto* motion = dynamic_cast<rWexMotionStatement*>(statements_[i])) motion->SetBaseName(baseName.c_str());
  }
}

// The clones are made for this routine, not for other, and go in one by one in the same order. The
// path visibility of other is not taken over.
rWexRoutine::rWexRoutine(const rWexRoutine& other, rWexProgram* program)
    : rStorable(), rSmartTarget(), name(other.name), program_(program) {
  for (int i = 0; i < other.statements_.Count(); ++i)
    if (rWexStatement* clone = other.statements_[i]->Clone(this)) AddStatement(clone);
}

rWexRoutine::~rWexRoutine() {
  Invalidate();
  DeleteStatements();
}

void rWexRoutine::DeleteStatements() {
  // Each statement takes itself out of the table as it dies. The last one
  // goes first, and is taken out as the last entry, so that taking it out
  // moves nothing and finds it at once: a long program is deleted in linear
  // time.
  deletingFromEnd_ = true;
  while (statements_.Count() > 0) delete statements_[statements_.Count() - 1];
  deletingFromEnd_ = false;
}

// The unique_ptrs free the unfinished tree if a statement throws while it is written; release
// hands the body to the element and the element to the caller.
rXMLTree::Element* rWexRoutine::Serialize() const {
  auto element = std::make_unique<rXMLTree::Element>("");
  element->AppendText("\n");
  if (!name.IsEmpty()) {
    rXMLTree::Element* n = name.Serialize();
    n->SetName("wxf2_SubRoutineName");
    element->Append(n);
    element->AppendText("\n");
  }
  auto body = std::make_unique<rXMLTree::Element>("wxf2_RoutineBody");
  body->AppendText("\n");
  for (int i = 0; i < statements_.Count(); ++i) {
    body->Append(statements_[i]->Serialize());
    body->AppendText("\n");
  }
  element->Append(body.release());
  element->AppendText("\n");
  return element.release();
}

rWexStatement* rWexRoutine::GetStatement(int index) const {
  return index >= 0 && index < statements_.Count() ? statements_[index] : nullptr;
}

// Compares addresses, not contents, and searches from the front, so the cost grows with the length
// of the routine.
int rWexRoutine::GetIndex(const rWexStatement* statement) const {
  if (!statement) return -1;
  for (int i = 0; i < statements_.Count(); ++i)
    if (statements_[i] == statement) return i;
  return -1;
}

// An index out of range appends instead of failing. With 3 statements, index 1 puts the new one
// second, while 3, 7 and -5 all put it last.
int rWexRoutine::InsertStatement(rWexStatement* statement, int index) {
  if (!statement) return -1;
  // A motion added later takes the visibility last set for the whole routine, so it does not
  // differ from its neighbours.
  if (auto* motion = dynamic_cast<rWexMotionStatement*>(statement)) motion->SetVisibility(pathVisible_);
  if (index < -1 || index > statements_.Count()) index = -1;
  // The real position is worked out before the insertion, while Count is still the old one: with 3
  // statements an append gives at = 3, which the runtime needs instead of -1.
  const int at = index < 0 ? statements_.Count() : index;
  const int result = statements_.InsertAt(statement, index == statements_.Count() ? -1 : index);
  ShiftedAt(at, 1);
  return result;
}

// Called after the table has changed. Does nothing for a routine without a program or a program
// without an executor.
void rWexRoutine::ShiftedAt(int index, int delta) {
  if (rWexRuntime* runtime = program_ ? program_->GetExecutor() : nullptr) runtime->StatementsShifted(this, index, delta);
}

bool rWexRoutine::RemoveStatement(rWexStatement* statement) {
  const int last = statements_.Count() - 1;
  // While DeleteStatements runs, the leaving statement is compared with the last entry first,
  // which saves the search from the front. Any other statement still goes through GetIndex, so the
  // result is the same either way.
  const int i =
      deletingFromEnd_ && statement && last >= 0 && statements_[last] == statement ? last : GetIndex(statement);
  // An absent statement leaves before ShiftedAt; otherwise the runtime would move its positions
  // although nothing was taken out.
  if (i < 0) return false;
  statements_.RemoveAt(i);
  ShiftedAt(i, -1);
  return true;
}

void rWexRoutine::SetPathVisibility(bool on) {
  // Kept as well as passed on, since InsertStatement gives it to motions that come later.
  pathVisible_ = on;
  for (int i = 0; i < statements_.Count(); ++i)
    if (auto* motion = dynamic_cast<rWexMotionStatement*>(statements_[i])) motion->SetVisibility(on);
}

namespace {
// Calls f for the motion statements in execution order. f must not add or remove statements: if
// entry 2 were taken out during its own call, the old entry 3 would move to 2 and be passed over.
template <class F>
void ForEachMotion(const rTQTable<rWexStatement*>& statements, F f) {
  for (int i = 0; i < statements.Count(); ++i)
    if (auto* motion = dynamic_cast<rWexMotionStatement*>(statements[i])) f(motion);
}
}  // namespace

void rWexRoutine::TransformPositions(const rMatrix& delta, const rMatrix& frame) {
  ForEachMotion(statements_, [&](rWexMotionStatement* m) { m->TransformPosition(delta, frame); });
}

// Reaches the motions only; the held flag that IsHeld answers belongs to the program and is not
// changed here.
void rWexRoutine::Hold() {
  ForEachMotion(statements_, [](rWexMotionStatement* m) { m->Hold(); });
}

void rWexRoutine::Release() {
  ForEachMotion(statements_, [](rWexMotionStatement* m) { m->Release(); });
}

void rWexRoutine::UnbindMotions() {
  ForEachMotion(statements_, [](rWexMotionStatement* m) { m->Unbind(); });
}

// False for a routine without a program.
bool rWexRoutine::IsHeld() const { return program_ && program_->IsHeld(); }
