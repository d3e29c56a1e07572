#pragma once
// Expression variables that must yield one value type, and constant nodes.
//
// rTExpressionVariable<T>::Evaluate compiles on first use. A text of another
// type is wrapped in a cast to T; when no cast exists the variable keeps no
// tree and throws rTypeMismatchException. A text that does not compile gives
// T's default value and marks the variable in error; the failure is posted
// once, and the text is compiled again only when something that could mend it
// changed (see rExpressionVariable). A tree whose variables died or were
// replaced is compiled again transparently.
#include "foundation/rtexthook.h"
#include "rt/rtqtable.h"
#include "scene/rexpressionvariable.h"
#include "scene/rfuncregistry.h"
#include "scene/rmathnode.h"

template <class T>
class rTConstNode : public rMathNode {
public:
  rTConstNode() = default;
  explicit rTConstNode(const T& v) : value(v) {}
  rTConstNode(const rTConstNode& o) : rMathNode(o), value(o.value) {}
  ~rTConstNode() override = default;

  rMathNode* Clone() const override { return new rTConstNode(*this); }
  const void* Evaluate() override { return &value; }
  const rFuncUtil* GetType() const override { return rTFuncUtil<T>::GetGlobal(); }
  bool IsConstant() const override { return true; }

  T value{};
};

template <class T>
class rTExpressionVariable : public rExpressionVariable {
public:
  explicit rTExpressionVariable(const char* name = "", const char* expression = "")
      : rExpressionVariable(name, expression) {}
  rTExpressionVariable(const rTExpressionVariable& o) : rExpressionVariable(o) {}
  ~rTExpressionVariable() override = default;

  rVariable* Clone() const override { return new rTExpressionVariable(*this); }
  const char* GetTypeName() const override { return rRuntimeClassName(typeid(*this)); }
  const rFuncUtil* GetValType() const override { return rTFuncUtil<T>::GetGlobal(); }

  // Compiles the text. A text that does not compile gives a constant node
  // with T's default value (in error unless the text is empty). A text of
  // another type is cast to T; when that is impossible the tree is dropped
  // and rTypeMismatchException thrown. Answers true.
  virtual bool Compile() {
    const rFuncUtil* want = rTFuncUtil<T>::GetGlobal();
    if (!TryCompile()) {
      SetRoot(new rTConstNode<T>());
      // A blank text gives no tree without a parse failure; only an empty
      // text stands for "no expression".
      if (!HasFailed() && !expression_.IsEmpty()) FailBlank();
      return true;
    }
    if (root_->GetType() != want) {
      rTQTable<const rFuncRegistry*> registries;
      registries.Add(rFuncRegistry::GetGlobal());
      rMathNode* compiled = root_;
      try {
        root_ = nullptr;
        root_ = new rCastNode(want, compiled, registries);
      } catch (const rMathException&) {
        const rFuncUtil* have = compiled->GetType();
        root_ = compiled;
        SetRoot(nullptr);
        rTypeMismatchException e(rLocalText("Expression is of type %1; must be of type %2",
                                            have ? have->GetName() : "", want->GetName()),
                                 0, TextLength());
        e.SetExpression(expression_);
        throw e;
      }
    }
    return true;
  }

  // The current value: compiles when needed. Throws what compiling and
  // evaluating throw (a type mismatch, a circular reference ...).
  virtual const T* Evaluate() {
    EvalScope scope(this);
    // A text in error is compiled again: a name it missed may exist now.
    if (HasFailed()) Invalidate();
    // A tree compiled through the untyped interface lacks the cast.
    if (root_ && root_->GetType() != rTFuncUtil<T>::GetGlobal()) Invalidate();
    if (!root_ && !Compile()) throw rUnknownValueException(rLocalText("Expression variable %1", GetName().c_str()));
    const void* v;
    try {
      v = root_->Evaluate();
    } catch (const rRecompileException&) {
      Invalidate();
      if (!Compile()) throw rUnknownValueException(rLocalText("Expression variable %1", GetName().c_str()));
      v = root_->Evaluate();
    }
    return v ? static_cast<const T*>(v) : DefaultValue();
  }

  // True when the last compile failed on a text that is not empty.
  bool IsInError() const { return HasFailed(); }

  const rFuncUtil* CompileForReference() override { return rTFuncUtil<T>::GetGlobal(); }

protected:
  const void* CurrentValue() override { return Evaluate(); }

private:
  static const T* DefaultValue() {
    static const T value{};
    return &value;
  }
};
