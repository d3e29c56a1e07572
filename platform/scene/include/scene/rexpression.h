#pragma once
// An expression text compiled against a variable space, for code that
// evaluates a formula over variables it owns without making the formula a
// variable itself (a kinematic link's joint expression over the joint
// values, say). The language is that of rExpressionVariable
// (docs/expressions.md).
//
// The space is not owned and must outlive the expression (or be replaced
// with SetSpace first). The compiled tree is kept; it is compiled again
// when a variable it reads died or left the space. A text that does not
// compile is tried again only when the text or the space changes, or the
// number of variables in the space or its base spaces does.
#include "foundation/rstring.h"
#include "scene/rfuncutil.h"

class rMathException;
class rMathNode;
class rVariableSpace;

class rExpression {
public:
  explicit rExpression(const char* text = "", const rVariableSpace* space = nullptr);
  // Copies the text and the space, not the compiled tree.
  rExpression(const rExpression& o);
  rExpression& operator=(const rExpression& o);
  virtual ~rExpression();

  // Stores the text; with compile, compiles it at once. False when the text
  // does not compile (the failure is kept, see GetError); an empty text
  // compiles to no value and is not a failure.
  bool SetExpression(const char* text, bool compile);
  const rString& GetExpression() const { return text_; }

  const rVariableSpace* GetSpace() const { return space_; }
  // Names resolve in space from now on; the tree is compiled again.
  void SetSpace(const rVariableSpace* space);

  // The current value (compiling first when needed), of the type GetType()
  // names; null for an empty text, a text that does not compile or a value
  // that cannot be computed. Valid until the next call.
  const void* Evaluate();
  // The value as T, or null when there is none or it is of another type.
  template <class T>
  const T* EvaluateAs() {
    const void* v = Evaluate();
    return v && GetType() == rTFuncUtil<T>::GetGlobal() ? static_cast<const T*>(v) : nullptr;
  }
  // The type of the compiled tree (compiling first when needed), or null.
  const rFuncUtil* GetType();

  // The last failure to compile or evaluate, or null; cleared by the next
  // success.
  const rMathException* GetError() const { return error_; }

private:
  // Compiles the text; false (and the failure kept) when it fails.
  bool Compile();
  // Compiles when there is no tree and a compile could give one.
  bool Ready();
  void Forget();
  void Fail(const rMathException& e);
  void ClearError();
  // The space chain and its variable counts, to tell whether a failed
  // compile is worth another try.
  static constexpr int kChain = 4;
  void Fingerprint(const rVariableSpace** spaces, int* counts) const;

  rString text_;
  const rVariableSpace* space_;
  rMathNode* root_ = nullptr;
  rMathException* error_ = nullptr;
  bool compileFailed_ = false;
  const rVariableSpace* failedSpaces_[kChain] = {};
  int failedCounts_[kChain] = {};
};
