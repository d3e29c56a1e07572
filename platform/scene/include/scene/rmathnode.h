#pragma once
// Compiled expressions (the language is described in docs/expressions.md).
// MakeNode turns a text into a tree of rMathNodes; Evaluate walks the tree and
// answers the address of the root's current value, which the caller reads as
// the type GetType() names. Evaluation allocates nothing for numbers, vectors
// and matrices: every node keeps its value in place.
#include "foundation/rexception.h"
#include "foundation/rmatrix.h"
#include "foundation/rstring.h"
#include "rt/rtiterator.h"
#include "rt/rtqtable.h"
#include "scene/rfuncutil.h"

class rVariableSpace;
class rFuncRegistry;

// ---------------------------------------------------------------- errors ---

// An expression could not be compiled or evaluated. [start, end) marks the
// offending part of the text, in characters of the given text.
class rMathException : public rException {
public:
  // The title defaults to "Math Error".
  explicit rMathException(const rString& message, int start = 0, int end = 0);
  rMathException(const rString& title, const rString& message, int start, int end);

  const rString& GetTitle() const { return title_; }
  const rString& GetMessage() const { return message_; }
  int GetStart() const { return start_; }
  int GetEnd() const { return end_; }
  // The text the offsets refer to, when the thrower knew it.
  const rString& GetExpression() const { return expression_; }
  void SetExpression(const rString& text) { expression_ = text; }
  void SetRange(int start, int end) {
    start_ = start;
    end_ = end;
  }

  // "title: message"
  rString GetError() const override;
  const char* GetType() const override { return "rMathException"; }

private:
  rString title_;
  rString message_;
  rString expression_;
  int start_;
  int end_;
};

// A value is not of the type its user needs ("Type mismatch").
class rTypeMismatchException : public rMathException {
public:
  rTypeMismatchException(const rString& message, int start = 0, int end = 0);
  const char* GetType() const override { return "rTypeMismatchException"; }
};

// A value cannot be computed ("Unable to determine value").
class rUnknownValueException : public rMathException {
public:
  rUnknownValueException(const rString& message, int start = 0, int end = 0);
  const char* GetType() const override { return "rUnknownValueException"; }
};

// A variable the tree refers to died, was renamed or left its space after
// compilation: the owner compiles the text again.
class rRecompileException : public rMathException {
public:
  explicit rRecompileException(const rString& variableName);
  const char* GetType() const override { return "rRecompileException"; }
};

// ------------------------------------------------------------------ nodes ---

class rMathNode {
public:
  rMathNode() = default;
  // A copy has no parent until it is put into a tree.
  rMathNode(const rMathNode&) {}
  rMathNode& operator=(const rMathNode&) = delete;
  virtual ~rMathNode();

  // A deep copy of the subtree.
  virtual rMathNode* Clone() const = 0;
  virtual rMathNode* Duplicate() const { return Clone(); }
  // Binds the subtree's variables again, by name, in another space; a name
  // the space lacks makes Evaluate throw rRecompileException.
  virtual void Remap(const rVariableSpace* space);
  // The address of the current value, of the type GetType() names. Throws
  // rMathException (and its kinds) when the value cannot be computed.
  virtual const void* Evaluate() = 0;
  // Puts fresh in the place of the child old (which the caller then owns);
  // false when old is not a child of this node.
  virtual bool ReplaceNode(rMathNode* old, rMathNode* fresh);
  virtual const rFuncUtil* GetType() const = 0;
  // The child after child (the first one for null), or null.
  virtual rMathNode* mni_Next(rMathNode* child) const;
  // The child before child (the last one for null), or null.
  virtual rMathNode* mni_Prev(rMathNode* child) const;

  rMathNode* GetParent() const { return parent_; }
  // True for nodes whose value never changes (literals and folded parts).
  virtual bool IsConstant() const { return false; }

  // The value as T, or null when the node is of another type.
  template <class T>
  const T* EvaluateAs() {
    return GetType() == rTFuncUtil<T>::GetGlobal() ? static_cast<const T*>(Evaluate()) : nullptr;
  }

  // Pre-order walk of the subtree rooted here (this node first).
  rTIterator<rMathNode> Begin();
  rTIterator<rMathNode> End();

  // Compiles text. Names resolve in space (which may be null); functions in
  // the given registries, in table order, then in the global registry.
  // Answers null only for an empty or blank text; otherwise the tree (the
  // caller owns it) or an rMathException. The root is never cast.
  static rMathNode* MakeNode(const char* text, const rVariableSpace* space, const rFuncRegistry* registry = nullptr);
  static rMathNode* MakeNode(const char* text, const rVariableSpace* space,
                             const rTQTable<const rFuncRegistry*>& registries);

protected:
  // Makes child's parent this node (for subclasses that hold children).
  void Adopt(rMathNode* child) {
    if (child) child->parent_ = this;
  }
  // Takes child out of this node (it has no parent afterwards).
  static void Orphan(rMathNode* child) {
    if (child) child->parent_ = nullptr;
  }

private:
  rMathNode* parent_ = nullptr;
};

// Converts the value of a node to another type: int <-> double (toward zero;
// out of range saturates, NaN gives 0), int or double -> bool (non-zero),
// bool -> int or double (1/0), vector -> matrix (a translation), and any type
// to itself. Takes ownership of node; when no conversion exists it throws an
// rMathException and the caller keeps node.
class rCastNode : public rMathNode {
public:
  rCastNode(const rFuncUtil* type, rMathNode* node, const rTQTable<const rFuncRegistry*>& registries);
  rCastNode(const rCastNode& o);
  ~rCastNode() override;

  rMathNode* Clone() const override;
  const void* Evaluate() override;
  bool ReplaceNode(rMathNode* old, rMathNode* fresh) override;
  const rFuncUtil* GetType() const override { return type_; }
  rMathNode* mni_Next(rMathNode* child) const override;
  rMathNode* mni_Prev(rMathNode* child) const override;

  // Whether a value of type from converts to type to.
  static bool CanCast(const rFuncUtil* from, const rFuncUtil* to);
  rMathNode* GetNode() const { return node_; }

private:
  void Bind();

  const rFuncUtil* type_;
  rMathNode* node_;
  int kind_ = 0;
  // The converted value (every cast target is one of these).
  union {
    int i;
    double d;
    bool b;
  } num_{};
  rMatrix matrix_;
};
