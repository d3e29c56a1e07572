/*
 * Supplies the common base of compiled expression trees: the errors they raise, the default
 * behaviour of a node, the walk over a tree and the node that converts a value to another type. An
 * error carries a title, a message and the range of the expression text it concerns. Nodes expose
 * their children through mni_Next and mni_Prev, on which both the iterator and Remap rely. A cast
 * picks its conversion once, when built or when its child is replaced, and applies it at each
 * evaluation.
 */
#include "scene/rmathnode.h"

#include <cmath>
#include <limits>

#include "foundation/rtexthook.h"
#include "foundation/rvector.h"
#include "rt/rttreeiterator.h"

// ------------------------------------------------------------- exceptions ---

rMathException::rMathException(const rString& message, int start, int end)
    : rMathException(rLocalText("Math Error"), message, start, end) {}

// The base exception gets the joined text; the two parts are kept as well, so GetError can put
// them together again.
rMathException::rMathException(const rString& title, const rString& message, int start, int end)
    : rException(title + ": " + message), title_(title), message_(message), start_(start), end_(end) {}

rString rMathException::GetError() const { return title_ + ": " + message_; }

rTypeMismatchException::rTypeMismatchException(const rString& message, int start, int end)
    : rMathException(rLocalText("Type mismatch"), message, start, end) {}

rUnknownValueException::rUnknownValueException(const rString& message, int start, int end)
    : rMathException(rLocalText("Unable to determine value"), message, start, end) {}

rRecompileException::rRecompileException(const rString& variableName)
    : rMathException(rLocalText("Variable %1 changed after compilation", variableName.c_str())) {}

// ------------------------------------------------------------------- node ---

rMathNode::~rMathNode() = default;

// Only passes the new space on to the children. A node that refers to a variable overrides this to
// look the name up again.
void rMathNode::Remap(const rVariableSpace* space) {
  for (rMathNode* c = mni_Next(nullptr); c; c = mni_Next(c)) c->Remap(space);
}

// Defaults for a node without children: nothing to replace and nothing to walk. A node with
// children must override all three, or Remap and the iterators will miss them.
bool rMathNode::ReplaceNode(rMathNode*, rMathNode*) { return false; }
rMathNode* rMathNode::mni_Next(rMathNode*) const { return nullptr; }
rMathNode* rMathNode::mni_Prev(rMathNode*) const { return nullptr; }

namespace {
// The walk goes through the children as the nodes list them.
struct MathTreeAdapter {
  // Passing null to mni_Next asks for the first child. A node without a parent has no siblings,
  // which is why Next and Prev test for it.
  static rMathNode* Parent(rMathNode* n) { return n->GetParent(); }
  static rMathNode* Child(rMathNode* n) { return n->mni_Next(nullptr); }
  static rMathNode* Next(rMathNode* n) { return n->GetParent() ? n->GetParent()->mni_Next(n) : nullptr; }
  static rMathNode* Prev(rMathNode* n) { return n->GetParent() ? n->GetParent()->mni_Prev(n) : nullptr; }
};
using MathTreeIterator = rTTreeIterator<rMathNode, MathTreeAdapter>;
}  // namespace

rTIterator<rMathNode> rMathNode::Begin() { return rTIterator<rMathNode>(MathTreeIterator::Begin(this)); }
rTIterator<rMathNode> rMathNode::End() { return rTIterator<rMathNode>(MathTreeIterator::End(this)); }

// ------------------------------------------------------------------- cast ---

namespace {
// Starts at 1 because CastKindOf returns 0 for a pair that cannot be converted.
enum CastKind {
  kSame = 1,
  kIntToDouble,
  kDoubleToInt,
  kIntToBool,
  kDoubleToBool,
  kBoolToInt,
  kBoolToDouble,
  kVectorToMatrix,
};

// Types are compared by the address of their global descriptors. Equal types count as convertible,
// a missing type never does, and a vector converts to a matrix but not back.
int CastKindOf(const rFuncUtil* from, const rFuncUtil* to) {
  const rFuncUtil* i = rTFuncUtil<int>::GetGlobal();
  const rFuncUtil* d = rTFuncUtil<double>::GetGlobal();
  const rFuncUtil* b = rTFuncUtil<bool>::GetGlobal();
  if (!from || !to) return 0;
  if (from == to) return kSame;
  if (from == i && to == d) return kIntToDouble;
  if (from == d && to == i) return kDoubleToInt;
  if (from == i && to == b) return kIntToBool;
  if (from == d && to == b) return kDoubleToBool;
  if (from == b && to == i) return kBoolToInt;
  if (from == b && to == d) return kBoolToDouble;
  if (from == rTFuncUtil<rVector>::GetGlobal() && to == rTFuncUtil<rMatrix>::GetGlobal()) return kVectorToMatrix;
  return 0;
}

// Toward zero; NaN gives 0 and values beyond int saturate.
int TruncateToInt(double v) {
  // Converting NaN or an out-of-range double to int is undefined in C++, so these cases are
  // settled before the cast: 3e9 gives the largest int, while -2.7 reaches the cast and gives -2.
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int>::min();
  return int(v);
}
}  // namespace

bool rCastNode::CanCast(const rFuncUtil* from, const rFuncUtil* to) { return CastKindOf(from, to) != 0; }

// The node is taken over only after the checks have passed; when the constructor throws, the
// caller still owns it.
rCastNode::rCastNode(const rFuncUtil* type, rMathNode* node, const rTQTable<const rFuncRegistry*>&)
    : type_(type), node_(nullptr) {
  if (!node) throw rMathException(rLocalText("Nothing to convert"));
  kind_ = CastKindOf(node->GetType(), type);
  if (!kind_) {
    const rFuncUtil* from = node->GetType();
    throw rMathException(rLocalText("Type Mismatch"),
                         rLocalText("Cannot convert %1 to %2", from ? from->GetName() : "",
                                    type ? type->GetName() : ""),
                         0, 0);
  }
  node_ = node;
  Adopt(node_);
}

// The child is cloned, and each copy has its own result storage, so evaluating one does not
// overwrite the result of the other.
rCastNode::rCastNode(const rCastNode& o)
    : rMathNode(o), type_(o.type_), node_(o.node_->Clone()), kind_(o.kind_), num_(o.num_), matrix_(o.matrix_) {
  Adopt(node_);
}

rCastNode::~rCastNode() { delete node_; }

rMathNode* rCastNode::Clone() const { return new rCastNode(*this); }

// The result points into this node's storage, or into whatever the child returned when the types
// are equal. The next evaluation overwrites it, so a caller that needs the value longer must copy
// it.
const void* rCastNode::Evaluate() {
  const void* v = node_->Evaluate();
  switch (kind_) {
    case kSame:
      return v;
    case kIntToDouble:
      num_.d = double(*static_cast<const int*>(v));
      return &num_.d;
    case kDoubleToInt:
      num_.i = TruncateToInt(*static_cast<const double*>(v));
      return &num_.i;
    case kIntToBool:
      num_.b = *static_cast<const int*>(v) != 0;
      return &num_.b;
    case kDoubleToBool:
      num_.b = *static_cast<const double*>(v) != 0.0;
      return &num_.b;
    case kBoolToInt:
      num_.i = *static_cast<const bool*>(v) ? 1 : 0;
      return &num_.i;
    case kBoolToDouble:
      num_.d = *static_cast<const bool*>(v) ? 1.0 : 0.0;
      return &num_.d;
    case kVectorToMatrix: {
      const rVector& p = *static_cast<const rVector*>(v);
      // Starts from a new matrix each time, so that only the position comes from the vector: (1,
      // 2, 3) ends up as position 1, 2, 3.
      matrix_ = rMatrix();
      matrix_.SetPosition(p.x, p.y, p.z);
      return &matrix_;
    }
  }
  return v;
}

// The new child may have another type than the old one if it still converts to type_: under a cast
// to bool, replacing an int child by a double one changes kind_ from kIntToBool to kDoubleToBool.
// The old child is released, not deleted, so the caller has to dispose of it. When false is
// returned nothing has changed.
bool rCastNode::ReplaceNode(rMathNode* old, rMathNode* fresh) {
  if (!old || old != node_ || !fresh) return false;
  int kind = CastKindOf(fresh->GetType(), type_);
  if (!kind) return false;
  kind_ = kind;
  node_ = fresh;
  Orphan(old);
  Adopt(fresh);
  return true;
}

// With a single child, null yields that child from either end, and the child itself has no
// sibling.
rMathNode* rCastNode::mni_Next(rMathNode* child) const { return child ? nullptr : node_; }
rMathNode* rCastNode::mni_Prev(rMathNode* child) const { return child ? nullptr : node_; }
