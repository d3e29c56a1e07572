#pragma once
// The parsed forms of expression texts, shared by a family of expression
// variables that hold the same texts over spaces of the same shape (the links
// of the components of one class: every copy of a robot arm carries
// "Rz(J1)" over its own J1).
//
// A text is parsed once. Its form is kept immutable and bound to no space;
// each variable that compiles the text gets a copy of the form with the
// names bound to the variables of its own space. The copy is used only when
// every name the text reads means in that space what it meant where the form
// was made: a variable of the same value type, or no variable at all where
// the name was taken as a function. Anything else (another type, a variable
// where the first space had none, a text that names an expression variable,
// functions registered since) compiles the text afresh, exactly as
// rMathNode::MakeNode does, so the tree a variable gets never depends on
// whether a form was shared.
//
// Thread-safe: forms are looked up and added under a lock and never change.
#include <memory>
#include <mutex>
#include <vector>

class rMathNode;
class rVariableSpace;

class rSharedExpressions {
public:
  // The number of texts a family keeps at most; a text beyond it takes the
  // place of the one kept longest, so that editing a link's expression again
  // and again does not grow its class.
  static constexpr int MaxForms = 16;

  rSharedExpressions();
  ~rSharedExpressions();
  rSharedExpressions(const rSharedExpressions&) = delete;
  rSharedExpressions& operator=(const rSharedExpressions&) = delete;

  // Compiles text in space with the global functions, as
  // rMathNode::MakeNode(text, space) does: null for an empty or blank text,
  // a tree the caller owns, or the rMathException of a text that does not
  // compile.
  rMathNode* Compile(const char* text, const rVariableSpace* space);

  // The number of texts whose forms are kept.
  int Count() const;

private:
  struct Form;
  std::shared_ptr<const Form> Find(const char* text) const;

  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<const Form>> forms_;
};
