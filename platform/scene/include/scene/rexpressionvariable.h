#pragma once
// A variable whose value is an expression over the other variables of its
// space. The text is compiled lazily, when the value is first needed, in the
// validation space (the space the variable is entered in). Its value type is
// that of the compiled tree; rTExpressionVariable<T> (rt/rtexpressionvariable.h)
// requires one type.
//
// A text that does not compile leaves the variable without a value (the typed
// form: with T's default value). The failure is posted once to the current
// message context; the text is compiled again only when something that could
// mend it changes: the text, the space or the number of variables in the
// space or its base spaces, a rename of any variable, or a Resolve.
#include <typeinfo>

#include "foundation/rstring.h"
#include "scene/rtypename.h"
#include "scene/rvariable.h"

class rMathNode;
class rMathException;
class rSharedExpressions;
class rVariableSpace;


class rExpressionVariable : public rVariable {
public:
  explicit rExpressionVariable(const char* name = "", const char* expression = "");
  // Copies the text, not the compiled tree.
  rExpressionVariable(const rExpressionVariable& o);
  ~rExpressionVariable() override;

  rVariable* Clone() const override;
  // False while the text fails to compile.
  bool Valid() const override;
  // The current value (compiling first), or null when there is none.
  void* GetPtr() override;
  // The value is the quoted expression text.
  bool ReadValue(rStream* s) override;
  bool WriteValue(rStream* s) override;
  // Besides the common keys, "Expression": an older statement text, which
  // ConvertFromOld turns into an expression.
  bool ReadToken(const rString& key, rStream* s) override;
  void Resolve(bool final) override;
  const char* GetTypeName() const override { return "rExpressionVariable"; }
  // The type of the compiled tree (compiling first), or null.
  const rFuncUtil* GetValType() const override;

  // The space names resolve in: the one the variable is entered in.
  virtual const rVariableSpace* GetValidationSpace() const;
  // The family whose parsed forms this variable's text is compiled from
  // (scene/rsharedexpressions.h), or null to parse the text on its own.
  virtual rSharedExpressions* GetSharedForms() const { return nullptr; }

  // Compiles the text in the validation space and keeps the tree. False when
  // the text is empty or does not compile (the failure is posted once).
  bool TryCompile();
  // Stores the text and compiles it; a text that does not compile is kept and
  // the rMathException thrown to the caller (and not posted again).
  void SetExpression(const char* text);
  const rString& GetExpression() const { return expression_; }
  // Takes the text of the older form: statements "name = expr;" whose
  // result is the statement assigning resultName (see ConvertOldText).
  void ConvertFromOld(const char* text, const char* resultName);
  // The older form as an expression: temporaries are put, in parentheses,
  // into the statements after them, and the expression assigned to
  // resultName is the result. A text that assigns no resultName is answered
  // unchanged.
  static rString ConvertOldText(const char* text, const char* resultName);

  // The compiled tree, or null.
  rMathNode* GetRoot() const { return root_; }
  // The last compile failure, or null.
  const rMathException* GetCompileError() const { return error_; }

  // For expressions naming this variable: compiles when needed and answers
  // the value type; throws "Circular reference to <name>" when this variable
  // is being compiled already.
  virtual const rFuncUtil* CompileForReference();
  // For expressions naming this variable: the value, or an exception
  // (a circular reference, or rUnknownValueException when there is none).
  const void* EvaluateForReference();

protected:
  // Marks the variable as being evaluated for the length of a scope; entering
  // it again throws "Circular reference to <name>".
  class EvalScope {
  public:
    explicit EvalScope(rExpressionVariable* v);
    ~EvalScope() { v_->evaluating_ = false; }
    EvalScope(const EvalScope&) = delete;
    EvalScope& operator=(const EvalScope&) = delete;

  private:
    rExpressionVariable* v_;
  };

  // The length of the text in characters.
  int TextLength() const;
  // Takes root (which may be null); deletes the old tree.
  void SetRoot(rMathNode* root);
  // Forgets the tree and any failure, so the next use compiles again.
  void Invalidate();
  // The current value for GetPtr and for other expressions; the typed form
  // answers its typed value.
  virtual const void* CurrentValue();
  // Whether a failed compile may be retried: something that could mend it
  // changed since.
  bool FailureStale() const;
  bool HasFailed() const { return error_ != nullptr; }
  // Compiles the text, throwing the rMathException of a failure.
  rMathNode* CompileText();
  // Marks a text that gives no tree (blank) in error, without a message.
  void FailBlank();
  // Posts a failure to the current message context, once per text.
  void Report(const rMathException& e);
  [[noreturn]] void ThrowCircular() const;

  rMathNode* root_ = nullptr;
  rString expression_;

private:
  void Fail(const rMathException& e);
  void ClearFailure();
  void Fingerprint(const rVariableSpace** spaces, int* counts) const;

  static constexpr int kChain = 4;
  // What only a text that failed needs: the text posted last and the spaces
  // the failure was seen in. Made at the first failure, so that the many
  // expressions that compile carry one pointer instead.
  struct FailureRecord;
  FailureRecord& Record();

  rMathException* error_ = nullptr;
  FailureRecord* record_ = nullptr;
  bool compiling_ = false;
  bool evaluating_ = false;
};
