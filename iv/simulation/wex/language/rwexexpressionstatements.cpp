/*
 * Compiles condition texts into boolean trees and lets their value decide what the executor
 * schedules next. Each statement owns a function registry holding INPUT and a tree built with it.
 * The base constructors only store the text and register INPUT; the derived constructors call
 * Compile as their last step, which builds the tree through SetExpression. Execute then calls
 * Evaluate, and INPUT nodes find their way back to the statement, and from it to the executor's
 * inputs, through the user data set on them.
 */
#include "simulation/wex/language/rwexexpressionstatements.h"

#include <memory>

#include "local/rxlt.h"
#include "scene/rfuncregistry.h"
#include "scene/rfuncutil.h"
#include "scene/rmathnode.h"
#include "scene/rmessage.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/wex/language/rwexroutine.h"
#include "simulation/wex/language/rwexruntime.h"

namespace {

// The user data must be the pointer SetExpression stored, an rWexExpressionStatement*, because
// InputValue casts it back from void* to exactly that type.
void InputCallback(void* result, const void* const* args, void* userData) {
  *static_cast<bool*>(result) = rWexExpressionStatement::InputValue(userData, *static_cast<const int*>(args[0]));
}

const rXMLTree::Element* Sub(const rXMLTree::Element* element, const char* name) {
  if (!element) throw rStorableException("Missing statement element");
  return &element->RequiredSubElement(name);
}

// Messages go to the executor's own context when there is one, otherwise to the current general
// one, so a parse error in a statement without an executor is still reported.
rMessageContext* MessagesOf(const rWexStatement& s) {
  rWexRuntime* executor = s.GetExecutor();
  return executor ? executor->GetMessageContext() : rMessageContext::Get();
}

void AddValue(rXMLTree::Element& e, const rStorable& value, const char* name) {
  rXMLTree::Element* v = value.Serialize();
  v->SetName(name);
  e.Append(v);
  e.AppendText("\n");
}

}  // namespace

// --- common part ---

rWexExpressionStatement::rWexExpressionStatement(rWexRoutine* routine, const char* text)
    : rWexStatement(routine), expression_(text ? text : ""), registry_(std::make_unique<rFuncRegistry>("WEX")) {
  registry_->RegisterFunction("INPUT", {rTFuncUtil<int>::GetGlobal()}, rTFuncUtil<bool>::GetGlobal(), &InputCallback);
}

// Copies the text only. The tree cannot be shared, since its INPUT nodes point to the statement
// that built it; the copy compiles its own.
rWexExpressionStatement::rWexExpressionStatement(const rWexExpressionStatement& other, rWexRoutine* routine)
    : rWexExpressionStatement(routine, other.expression_.c_str()) {}

// The tree goes in the destructor body, while the registry it was built with still exists; members
// are destroyed only afterwards.
rWexExpressionStatement::~rWexExpressionStatement() { delete tree_; }

bool rWexExpressionStatement::InputValue(void* statement, int port) {
  auto* s = static_cast<rWexExpressionStatement*>(statement);
  rWexRuntime* executor = s ? s->GetExecutor() : nullptr;
  return executor && executor->GetInputValue(port);
}

void rWexExpressionStatement::SetExpression(const char* text) {
  // The temporary copies the text before the member changes. Compile passes a pointer into
  // expression_ itself, which would otherwise be overwritten while being read.
  expression_ = rStoreString(text ? text : "");
  // The old tree goes before parsing, so that on failure the statement has no tree rather than one
  // that belongs to the previous text.
  delete tree_;
  tree_ = nullptr;
  rWexRuntime* executor = GetExecutor();
  rSimResource* component = executor ? executor->GetResource() : nullptr;
  const rVariableSpace* space = component ? component->GetVariableSpace() : nullptr;
  rMathNode* tree = nullptr;
  try {
    tree = rMathNode::MakeNode(expression_.c_str(), space, registry_.get());
  } catch (const rMathException& e) {
    // A condition that can never be evaluated would silently stay false;
    // say so when the text is set.
    MessagesOf(*this)->AddMessage(rString(rxlt("Could not parse expression: %1", expression_.c_str())) + ": " +
                                  e.GetError());
    return;
  }
  if (!tree) return;
  // Evaluate reads the result as bool, so a tree of another type, such as an int, gets a cast node
  // as its new root.
  if (tree->GetType() != rTFuncUtil<bool>::GetGlobal()) {
    rTQTable<const rFuncRegistry*> registries;
    registries.Add(rFuncRegistry::GetGlobal());
    try {
      tree = new rCastNode(rTFuncUtil<bool>::GetGlobal(), tree, registries);
    } catch (const rMathException& e) {
      // The assignment did not take place when the constructor raised, so tree still points to the
      // uncast node.
      delete tree;
      MessagesOf(*this)->AddMessage(rString(rxlt("Could not parse expression: %1", expression_.c_str())) + ": " +
                                    e.GetError());
      return;
    }
  }
  // INPUT nodes are recognised by their callback address. Without this step InputValue would get
  // no statement and INPUT would read false.
  for (auto it = tree->Begin(); it != tree->End(); ++it)
    if (auto* call = dynamic_cast<rFuncNode*>(&*it))
      if (call->GetCallback() == &InputCallback) call->SetUserData(this);
  tree_ = tree;
}

bool rWexExpressionStatement::Evaluate() {
  if (!tree_) return false;
  try {
    const bool* value = tree_->EvaluateAs<bool>();
    return value && *value;
  } catch (const rMathException&) {
    MessagesOf(*this)->AddMessage(rString(rxlt("Could not evaluate expression: %1", expression_.c_str())));
  }
  return false;
}

// --- wait for an expression ---

rWexWaitExpressionStatement::rWexWaitExpressionStatement(rWexRoutine* routine, const char* expression, double timeout)
    : rWexExpressionStatement(routine, expression), timeout_(timeout) {
  Compile();
}

// Sub raises on a null element before it is dereferenced, already in the base initializer; a
// missing child raises as well, so no half-read statement is left.
rWexWaitExpressionStatement::rWexWaitExpressionStatement(const rXMLTree::Element* element, rWexRoutine* routine)
    : rWexExpressionStatement(routine, rStoreString(Sub(element, "wxf2_WaitExpression")).c_str()),
      timeout_(Sub(element, "wxf2_Timeout")) {
  Compile();
}

rWexWaitExpressionStatement::rWexWaitExpressionStatement(const rWexWaitExpressionStatement& other,
                                                         rWexRoutine* routine)
    : rWexExpressionStatement(other, routine), timeout_(other.timeout_) {
  Compile();
}

rWexWaitExpressionStatement::~rWexWaitExpressionStatement() = default;

rXMLTree::Element* rWexWaitExpressionStatement::Serialize() const {
  auto e = std::make_unique<rXMLTree::Element>("wxf2_WaitForExpressionStatement");
  e->AppendText("\n");
  AddValue(*e, timeout_, "wxf2_Timeout");
  AddValue(*e, expression_, "wxf2_WaitExpression");
  return e.release();
}

void rWexWaitExpressionStatement::Execute() {
  rWexRuntime* executor = GetExecutor();
  if (!executor) return;
  // A condition that already holds needs no wait. Otherwise the statement itself is handed over
  // with its time-out.
  if (Evaluate())
    executor->ScheduleNoOper();
  else
    executor->ScheduleWaitCondition(this, timeout_);
}

// --- conditional call ---

rWexConditionalCallStatement::rWexConditionalCallStatement(rWexRoutine* r, const char* condition,
                                                           rWexRoutine* subroutine)
    : rWexExpressionStatement(r, condition),
      repeat(0),
      routine(subroutine),
      routineName(subroutine ? subroutine->name : rString()) {
  Compile();
}

// Only the name is read; the routine pointer stays null until it is set from outside. Until then a
// true condition ends in the note about a non-existing sequence.
rWexConditionalCallStatement::rWexConditionalCallStatement(const rXMLTree::Element* element, rWexRoutine* r)
    : rWexExpressionStatement(r, rStoreString(Sub(element, "wxf2_ConditionExpression")).c_str()),
      repeat(Sub(element, "wxf2_Repeat")),
      routineName(Sub(element, "wxf2_SubRoutineName")) {
  Compile();
}

rWexConditionalCallStatement::rWexConditionalCallStatement(const rWexConditionalCallStatement& other,
                                                           rWexRoutine* r)
    : rWexExpressionStatement(other, r), repeat(other.repeat), routineName(other.routineName) {
  Compile();
}

rWexConditionalCallStatement::~rWexConditionalCallStatement() = default;

rXMLTree::Element* rWexConditionalCallStatement::Serialize() const {
  auto e = std::make_unique<rXMLTree::Element>("wxf2_ConditionalCallStatement");
  e->AppendText("\n");
  AddValue(*e, expression_, "wxf2_ConditionExpression");
  AddValue(*e, routineName, "wxf2_SubRoutineName");
  AddValue(*e, repeat, "wxf2_Repeat");
  return e.release();
}

void rWexConditionalCallStatement::Execute() {
  rWexRuntime* executor = GetExecutor();
  if (!executor) return;
  // Evaluate also gives false when there is no tree or evaluation fails, so a broken condition
  // skips the call, and with it any further repeat.
  if (!Evaluate()) {
    executor->ScheduleNoOper();
    return;
  }
  if (rWexRoutine* called = routine.Get()) {
    // The repeat is requested before the call is scheduled, and anew at each execution, so the
    // condition is tested again before every further call.
    if (repeat.value != 0) executor->RepeatStatement();
    executor->ScheduleSubRoutineCall(called);
    return;
  }
  rWexRuntime* ex = executor;
  ex->GetMessageContext()->AddNote(GetComponentName() + ": CALL TO NON-EXISTING SEQUENCE <" + routineName + ">");
  ex->ScheduleNoOper();
}
