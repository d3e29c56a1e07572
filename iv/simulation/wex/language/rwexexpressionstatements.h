#pragma once
// Statements that evaluate a boolean expression when they run, parsed
// against the variables of the component that holds the executor, with the
// function INPUT(n): the executor's boolean input on port n (false without a
// signal).
//   rWexWaitExpressionStatement   waits until the expression is true, or
//     until its time-out (seconds, > 0) has passed
//   rWexConditionalCallStatement  calls a subroutine when the condition is
//     true; with repeat, again after each return while it stays true
//   <wxf2_WaitForExpressionStatement>\n<wxf2_Timeout>..</..>\n<wxf2_WaitExpression>..</..>\n</..>
//   <wxf2_ConditionalCallStatement>\n<wxf2_ConditionExpression/>\n<wxf2_SubRoutineName/>\n<wxf2_Repeat/>\n</..>
// A text that does not parse leaves the statement without a tree (always
// false) and is reported once, when it is set; an evaluation error is
// reported at each execution.
#include <memory>

#include "foundation/rstorable.h"
#include "rt/rtsmartptr.h"
#include "simulation/wex/language/rwexroutine.h"
#include "simulation/wex/language/rwexstatement.h"

class rFuncRegistry;
class rMathNode;

class rWexExpressionStatement : public rWexStatement {
public:
  rWexExpressionStatement(rWexRoutine* routine, const char* text);
  rWexExpressionStatement(const rWexExpressionStatement& other, rWexRoutine* routine);
  ~rWexExpressionStatement() override;

  const rString& GetExpression() const { return expression_; }
  // Stores the text and builds its tree.
  void SetExpression(const char* text);
  bool HasTree() const { return tree_ != nullptr; }
  // The value of INPUT for a statement.
  static bool InputValue(void* statement, int port);

protected:
  // Finishes construction: builds the tree of the stored text.
  void Compile() { SetExpression(expression_.c_str()); }
  // False without a tree or when evaluation fails (reported).
  bool Evaluate();
  rStoreString expression_;

private:
  std::unique_ptr<rFuncRegistry> registry_;
  rMathNode* tree_ = nullptr;
};

class rWexWaitExpressionStatement : public rWexExpressionStatement {
public:
  rWexWaitExpressionStatement(rWexRoutine* routine, const char* expression, double timeout);
  rWexWaitExpressionStatement(const rXMLTree::Element* element, rWexRoutine* routine);
  rWexWaitExpressionStatement(const rWexWaitExpressionStatement& other, rWexRoutine* routine);
  ~rWexWaitExpressionStatement() override;
  rXMLTree::Element* Serialize() const override;
  void Execute() override;
  rWexStatement* Clone(rWexRoutine* routine) const override {
    return new rWexWaitExpressionStatement(*this, routine);
  }
  double GetTimeout() const { return timeout_; }

private:
  rStoreDouble timeout_;
};

class rWexConditionalCallStatement : public rWexExpressionStatement {
public:
  rWexConditionalCallStatement(rWexRoutine* routine, const char* condition, rWexRoutine* subroutine);
  rWexConditionalCallStatement(const rXMLTree::Element* element, rWexRoutine* routine);
  // Condition, name and repeat; the copy resolves its routine by name.
  rWexConditionalCallStatement(const rWexConditionalCallStatement& other, rWexRoutine* routine);
  ~rWexConditionalCallStatement() override;
  rXMLTree::Element* Serialize() const override;
  void Execute() override;
  rWexStatement* Clone(rWexRoutine* routine) const override {
    return new rWexConditionalCallStatement(*this, routine);
  }

  bool GetRepeat() const { return repeat.value != 0; }
  rWexRoutine* GetCalledRoutine() const { return routine.Get(); }
  void SetCalledRoutine(rWexRoutine* r) { routine = r; }
  const rString& GetRoutineName() const { return routineName; }
  void SetRoutineName(const char* name) { routineName = rStoreString(name); }

  rStoreInt repeat;
  rTSmartPtr<rWexRoutine> routine;
  rStoreString routineName;
};
