/*
 * Stores, writes and executes the statements that act on signals, calls, notes, time and the
 * simulation itself. Their values are read through Sub, which insists on the child element, and
 * written through Build, so the child names in a reading constructor and in Serialize must agree.
 * Execute reaches the outside through the runtime and ends in one schedule operation, which is
 * what lets the program go on. Without an executor nothing is scheduled.
 */
#include "simulation/wex/language/rwexsignalstatements.h"

#include <memory>

#include "local/rxlt.h"
#include "scene/rmessage.h"
#include "simulation/engine/rsimwait.h"
#include "simulation/wex/language/rwexroutine.h"
#include "simulation/wex/language/rwexruntime.h"

namespace {

// <element>\n<child1/>\n<child2/>\n...</element>
struct Child {
  const char* name;
  // Not owned: points at a field of the statement being written and is used only while Build runs.
  const rStorable* value;
};

// Children are written in the order of the list. Each value serializes itself and is then renamed,
// since a stored value does not know the name it has in this statement. The caller owns the
// result.
rXMLTree::Element* Build(const char* element, std::initializer_list<Child> children) {
  auto e = std::make_unique<rXMLTree::Element>(element);
  e->AppendText("\n");
  for (const Child& c : children) {
    rXMLTree::Element* v = c.value->Serialize();
    v->SetName(c.name);
    e->Append(v);
    e->AppendText("\n");
  }
  return e.release();
}

// Used in member initializers, so a null element has to be refused here, before it is
// dereferenced. A missing child throws too, and the statement is then never completed. Answers a
// pointer because the stored values are constructed from one.
const rXMLTree::Element* Sub(const rXMLTree::Element* element, const char* name) {
  if (!element) throw rStorableException("Missing statement element");
  return &element->RequiredSubElement(name);
}

// A statement without an executor still gets its note out, through the main message context.
void Note(const rWexStatement& s, const rString& text) {
  rWexRuntime* executor = s.GetExecutor();
  rMessageContext* messages = executor ? executor->GetMessageContext() : rMessageContext::Get();
  messages->AddNote(s.GetComponentName() + ": " + text);
}

}  // namespace

// --- wait for input ---

rWexWaitBinStatement::rWexWaitBinStatement(rWexRoutine* routine, int p, bool v)
    : rWexStatement(routine), port(p), value(v ? 1 : 0) {}
// The trigger value is kept as read and not reduced to 0 or 1; Execute takes any value other than
// 0 as true, so a 2 in the file waits for a true input.
rWexWaitBinStatement::rWexWaitBinStatement(const rXMLTree::Element* element, rWexRoutine* routine)
    : rWexStatement(routine),
      port(Sub(element, "wxf2_BinaryInputNumber")),
      value(Sub(element, "wxf2_BinaryTriggerType")) {}
rWexWaitBinStatement::rWexWaitBinStatement(const rWexWaitBinStatement& o, rWexRoutine* routine)
    : rWexStatement(o, routine), port(o.port), value(o.value) {}
rWexWaitBinStatement::~rWexWaitBinStatement() = default;

rXMLTree::Element* rWexWaitBinStatement::Serialize() const {
  return Build("wxf2_WaitForBinaryInputStatement", {{"wxf2_BinaryInputNumber", &port}, {"wxf2_BinaryTriggerType", &value}});
}

void rWexWaitBinStatement::Execute() {
  // The -1.0 means no time-out, as the runtime takes a time-out of 0 or below; the program stays
  // here until the input has the value.
  if (rWexRuntime* executor = GetExecutor()) executor->ScheduleWaitInput(port, value.value != 0, -1.0);
}

// --- set output ---

rWexSetBinStatement::rWexSetBinStatement(rWexRoutine* routine, int p, bool v)
    : rWexStatement(routine), port(p), value(v ? 1 : 0) {}
// As with the wait statement, the output value is kept as read, and anything but 0 sets the output
// to true.
rWexSetBinStatement::rWexSetBinStatement(const rXMLTree::Element* element, rWexRoutine* routine)
    : rWexStatement(routine),
      port(Sub(element, "wxf2_BinaryOutputNumber")),
      value(Sub(element, "wxf2_BinaryOutputValue")) {}
rWexSetBinStatement::rWexSetBinStatement(const rWexSetBinStatement& o, rWexRoutine* routine)
    : rWexStatement(o, routine), port(o.port), value(o.value) {}
rWexSetBinStatement::~rWexSetBinStatement() = default;

rXMLTree::Element* rWexSetBinStatement::Serialize() const {
  return Build("wxf2_SetBinaryOutputStatement", {{"wxf2_BinaryOutputNumber", &port}, {"wxf2_BinaryOutputValue", &value}});
}

void rWexSetBinStatement::Execute() {
  rWexRuntime* executor = GetExecutor();
  if (!executor) return;
  // The output comes before the schedule call, as the runtime asks: the schedule operation is the
  // last thing a statement does.
  executor->SignalOutput(port, value.value != 0);
  executor->ScheduleNoOper();
}

// --- call ---

rWexCallStatement::rWexCallStatement(rWexRoutine* r, rWexRoutine* called)
    : rWexStatement(r), routine(called), routineName(called ? called->name : rString()) {}
// Leaves routine null, so the call finds nothing until SetCalledRoutine points it at a routine. A
// null name is stored as an empty one.
rWexCallStatement::rWexCallStatement(rWexRoutine* r, const char* name)
    : rWexStatement(r), routineName(name ? name : "") {}
rWexCallStatement::rWexCallStatement(const rXMLTree::Element* element, rWexRoutine* r)
    : rWexStatement(r), routineName(Sub(element, "wxf2_SubRoutineName")) {}
// Copies the name but not the routine pointer: the copy may belong to another program, and the old
// pointer would make it call a routine of the original. Calls have to be resolved again after
// copying.
rWexCallStatement::rWexCallStatement(const rWexCallStatement& o, rWexRoutine* r)
    : rWexStatement(o, r), routineName(o.routineName) {}
rWexCallStatement::~rWexCallStatement() = default;

// Writes the stored name, not the name of the routine pointed at, so a rename has to update
// routineName as well or the file keeps the old name.
rXMLTree::Element* rWexCallStatement::Serialize() const {
  return Build("wxf2_SubRoutineCallStatement", {{"wxf2_SubRoutineName", &routineName}});
}

void rWexCallStatement::Execute() {
  rWexRuntime* executor = GetExecutor();
  if (!executor) return;
  if (rWexRoutine* called = routine.Get()) {
    executor->ScheduleSubRoutineCall(called);
    // Without this return the statement would go on to schedule a second time, and the runtime
    // expects exactly one schedule operation.
    return;
  }
  // Reached when the call was never resolved to a routine. The run is not stopped: the note names
  // the missing routine and the next statement follows.
  Note(*this, rString("CALL TO NON-EXISTING SEQUENCE <") + routineName + ">");
  executor->ScheduleNoOper();
}

// --- comment ---

rWexCommentStatement::rWexCommentStatement(rWexRoutine* routine, const char* t, bool f)
    : rWexStatement(routine), text(t ? t : ""), flag(f ? 1 : 0) {}
// The flag is not in the file, so it is 0 after reading; a flag of 1 survives Clone but not saving
// and reading back.
rWexCommentStatement::rWexCommentStatement(const rXMLTree::Element* element, rWexRoutine* routine)
    : rWexStatement(routine), text(Sub(element, "wxf2_CommentString")), flag(0) {}
rWexCommentStatement::rWexCommentStatement(const rWexCommentStatement& o, rWexRoutine* routine)
    : rWexStatement(o, routine), text(o.text), flag(o.flag) {}
rWexCommentStatement::~rWexCommentStatement() = default;

rXMLTree::Element* rWexCommentStatement::Serialize() const {
  return Build("wxf2_Comment", {{"wxf2_CommentString", &text}});
}

void rWexCommentStatement::Execute() {
  rWexRuntime* executor = GetExecutor();
  // Posted before the executor is checked, because Note can do without one; only the scheduling
  // needs it.
  Note(*this, text);
  if (executor) executor->ScheduleNoOper();
}

// --- delay ---

rWexDelayStatement::rWexDelayStatement(rWexRoutine* routine, double seconds)
    : rWexStatement(routine), duration(seconds) {}
rWexDelayStatement::rWexDelayStatement(const rXMLTree::Element* element, rWexRoutine* routine)
    : rWexStatement(routine), duration(Sub(element, "wxf2_DelayDuration")) {
  // Taken as written: the executor waits no time for a negative delay and
  // stops the run with an error on one that is not a finite number.
}
rWexDelayStatement::rWexDelayStatement(const rWexDelayStatement& o, rWexRoutine* routine)
    : rWexStatement(o, routine), duration(o.duration) {}
rWexDelayStatement::~rWexDelayStatement() = default;

rXMLTree::Element* rWexDelayStatement::Serialize() const {
  return Build("wxf2_Delay", {{"wxf2_DelayDuration", &duration}});
}

void rWexDelayStatement::Execute() {
  // Passes the stored duration on unchanged, in seconds; this statement does no range check of its
  // own.
  if (rWexRuntime* executor = GetExecutor()) executor->ScheduleTime(duration);
}

// --- halt ---

rWexHaltStatement::~rWexHaltStatement() = default;

// With no children the element holds just a newline; the reading constructor accordingly ignores
// its element.
rXMLTree::Element* rWexHaltStatement::Serialize() const { return Build("wxf2_Halt", {}); }

void rWexHaltStatement::Execute() {
  rWexRuntime* executor = GetExecutor();
  if (!executor) return;
  executor->HaltSimulation();
  // Halting does not replace the schedule call: this one makes the next statement ready, so that
  // the program has something to go on with when the simulation continues.
  executor->ScheduleNoOper();
}
