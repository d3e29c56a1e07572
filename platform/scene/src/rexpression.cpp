/*
 * Compiles an expression text to a tree on first use and evaluates it, keeping the last error
 * instead of letting it out. Evaluate and GetType both go through Ready, which compiles if there
 * is no tree yet. Changing the text or the space drops the tree and the error, because the tree
 * was bound to the old ones.
 */
#include "scene/rexpression.h"

#include "scene/rfuncregistry.h"
#include "scene/rmathnode.h"
#include "scene/rvariablespace.h"

rExpression::rExpression(const char* text, const rVariableSpace* space) : text_(text ? text : ""), space_(space) {}

// Tree and error are not copied; the copy compiles its own tree when it is first needed.
rExpression::rExpression(const rExpression& o) : text_(o.text_), space_(o.space_) {}

rExpression& rExpression::operator=(const rExpression& o) {
  if (this != &o) {
    Forget();
    text_ = o.text_;
    space_ = o.space_;
  }
  return *this;
}

rExpression::~rExpression() { Forget(); }

bool rExpression::SetExpression(const char* text, bool compile) {
  Forget();
  text_ = text ? text : "";
  return compile ? Compile() : true;
}

void rExpression::SetSpace(const rVariableSpace* space) {
  Forget();
  space_ = space;
}

const void* rExpression::Evaluate() {
  if (!Ready()) return nullptr;
  try {
    // The nested try lets errors from the recompile and the second evaluation reach the outer
    // handlers; handlers of the same try would not catch them.
    try {
      const void* v = root_->Evaluate();
      ClearError();
      return v;
    } catch (const rRecompileException&) {
      // A variable the tree read was replaced: bind the names afresh once.
      if (!Compile() || !root_) return nullptr;
      const void* v = root_->Evaluate();
      ClearError();
      return v;
    }
  } catch (const rMathException& e) {
    Fail(e);
  } catch (const rException& e) {
    Fail(rMathException(e.GetError()));
  }
  return nullptr;
}

const rFuncUtil* rExpression::GetType() { return Ready() ? root_->GetType() : nullptr; }

bool rExpression::Ready() {
  if (root_) return true;
  // An empty text gives no tree and no value, which is no failure.
  if (text_.IsEmpty()) return false;
  // A failed compile is not repeated while the spaces look the same. If the count was 3 at the
  // failure and is 4 now, the fingerprints differ and Compile runs again.
  if (compileFailed_) {
    const rVariableSpace* spaces[kChain];
    int counts[kChain];
    Fingerprint(spaces, counts);
    bool same = true;
    for (int i = 0; i < kChain; ++i)
      if (spaces[i] != failedSpaces_[i] || counts[i] != failedCounts_[i]) same = false;
    if (same) return false;
  }
  return Compile() && root_ != nullptr;
}

bool rExpression::Compile() {
  delete root_;
  root_ = nullptr;
  compileFailed_ = false;
  try {
    root_ = rMathNode::MakeNode(text_.c_str(), space_, static_cast<const rFuncRegistry*>(nullptr));
  } catch (const rMathException& e) {
    Fail(e);
    compileFailed_ = true;
    Fingerprint(failedSpaces_, failedCounts_);
    return false;
  }
  ClearError();
  return true;
}

void rExpression::Forget() {
  delete root_;
  root_ = nullptr;
  compileFailed_ = false;
  ClearError();
}

void rExpression::Fail(const rMathException& e) {
  // The copy is made before the old error is deleted, so error_ stays valid if copying throws.
  rMathException* copy = new rMathException(e);
  delete error_;
  error_ = copy;
}

void rExpression::ClearError() {
  delete error_;
  error_ = nullptr;
}

void rExpression::Fingerprint(const rVariableSpace** spaces, int* counts) const {
  const rVariableSpace* s = space_;
  for (int i = 0; i < kChain; ++i) {
    spaces[i] = s;
    counts[i] = s ? s->Count() : 0;
    auto* filter = dynamic_cast<const rFilterVarSpace*>(s);
    s = filter ? filter->GetVarSpace() : nullptr;
  }
}
