#pragma once
// The node classes of compiled expressions (constants, operators, variable
// reads), the operator functions and the bounds on nesting that the parser
// (rmathparser.cpp) builds trees from. Private to the parser: everything here
// has internal linkage and the nesting counters are per including unit, so
// only rmathparser.cpp includes it.
#include <cmath>
#include <memory>

#include "foundation/rmatrix.h"
#include "foundation/rtexthook.h"
#include "foundation/rvector.h"
#include "rt/rtexpressionvariable.h"
#include "rt/rtsmartptr.h"
#include "scene/rexpressionvariable.h"
#include "scene/rfuncregistry.h"
#include "scene/rmathnode.h"
#include "scene/rvariable.h"
#include "scene/rvariablespace.h"

namespace {

using NodePtr = std::unique_ptr<rMathNode>;

const rFuncUtil* TInt() { return rTFuncUtil<int>::GetGlobal(); }
const rFuncUtil* TDouble() { return rTFuncUtil<double>::GetGlobal(); }
const rFuncUtil* TBool() { return rTFuncUtil<bool>::GetGlobal(); }
const rFuncUtil* TString() { return rTFuncUtil<rString>::GetGlobal(); }
const rFuncUtil* TVector() { return rTFuncUtil<rVector>::GetGlobal(); }
const rFuncUtil* TMatrix() { return rTFuncUtil<rMatrix>::GetGlobal(); }
bool IsNumber(const rFuncUtil* t) { return t == TInt() || t == TDouble(); }

const char* TypeName(const rFuncUtil* t) { return t ? t->GetName() : "none"; }

// How deeply the text being compiled on this thread nests: each level of a
// text (a parenthesis, a unary operator, an operator of a chain) counts one,
// and a name of an expression variable, whose own text is compiled from
// inside this parse, counts kReferenceLevels. One bound for both, so that
// neither one text nor a chain of variables naming each other can exhaust
// the stack; a compiled tree is never deeper than the bound either.
constexpr int kMaxNesting = 512;
constexpr int kReferenceLevels = 8;
thread_local int t_nesting = 0;

// Evaluating a tree that reads an expression variable evaluates that
// variable's tree inside it; a chain of such references is bounded too.
constexpr int kMaxReferences = 64;
thread_local int t_references = 0;

class Reference {
public:
  // Throws when the chain of references would exceed kMaxReferences.
  explicit Reference(const rString& name) {
    if (t_references >= kMaxReferences)
      throw rMathException(rLocalText("Expression nested too deeply at variable %1", name.c_str()));
    ++t_references;
  }
  ~Reference() { --t_references; }
  Reference(const Reference&) = delete;
  Reference& operator=(const Reference&) = delete;
};

// ---------------------------------------------------------- value nodes ---

// A constant of any type, made when a constant part of the tree is folded.
class ValueNode : public rMathNode {
public:
  ValueNode(const rFuncUtil* type, const void* value) : type_(type) {
    data_ = ::operator new(type_->GetSize(), std::align_val_t(alignof(std::max_align_t)));
    type_->Construct(data_);
    type_->Copy(data_, value);
  }
  ValueNode(const ValueNode& o) : ValueNode(o.type_, o.data_) {}
  ~ValueNode() override {
    type_->Destroy(data_);
    ::operator delete(data_, std::align_val_t(alignof(std::max_align_t)));
  }
  rMathNode* Clone() const override { return new ValueNode(*this); }
  const void* Evaluate() override { return data_; }
  const rFuncUtil* GetType() const override { return type_; }
  bool IsConstant() const override { return true; }

private:
  const rFuncUtil* type_;
  void* data_;
};

// A node with up to three children; start and end mark its operator (in
// characters) for errors raised while evaluating.
class OpNode : public rMathNode {
public:
  OpNode(int n, NodePtr* kids, int start, int end) : n_(n), start_(start), end_(end) {
    for (int i = 0; i < n_; ++i) {
      k_[i] = kids[i].release();
      Adopt(k_[i]);
    }
  }
  OpNode(const OpNode& o) : rMathNode(o), n_(o.n_), start_(o.start_), end_(o.end_) {
    for (int i = 0; i < n_; ++i) {
      k_[i] = o.k_[i]->Clone();
      Adopt(k_[i]);
    }
  }
  ~OpNode() override {
    for (int i = 0; i < n_; ++i) delete k_[i];
  }
  bool ReplaceNode(rMathNode* old, rMathNode* fresh) override {
    if (!old || !fresh || fresh->GetType() != old->GetType()) return false;
    for (int i = 0; i < n_; ++i) {
      if (k_[i] != old) continue;
      k_[i] = fresh;
      Orphan(old);
      Adopt(fresh);
      return true;
    }
    return false;
  }
  rMathNode* mni_Next(rMathNode* child) const override {
    if (!child) return n_ ? k_[0] : nullptr;
    for (int i = 0; i + 1 < n_; ++i)
      if (k_[i] == child) return k_[i + 1];
    return nullptr;
  }
  rMathNode* mni_Prev(rMathNode* child) const override {
    if (!child) return n_ ? k_[n_ - 1] : nullptr;
    for (int i = 1; i < n_; ++i)
      if (k_[i] == child) return k_[i - 1];
    return nullptr;
  }
  // Operators depend on their operands only.
  bool Foldable() const {
    for (int i = 0; i < n_; ++i)
      if (!k_[i]->IsConstant()) return false;
    return true;
  }

protected:
  rMathNode* k_[3] = {};
  int n_;
  int start_;
  int end_;
};

template <class R, class A, R (*F)(const A&)>
class UnNode : public OpNode {
public:
  UnNode(NodePtr* kids, int s, int e) : OpNode(1, kids, s, e) {}
  rMathNode* Clone() const override { return new UnNode(*this); }
  const rFuncUtil* GetType() const override { return rTFuncUtil<R>::GetGlobal(); }
  const void* Evaluate() override {
    v_ = F(*static_cast<const A*>(k_[0]->Evaluate()));
    return &v_;
  }

private:
  R v_{};
};

template <class R, class A, class B, R (*F)(const A&, const B&)>
class BinNode : public OpNode {
public:
  BinNode(NodePtr* kids, int s, int e) : OpNode(2, kids, s, e) {}
  rMathNode* Clone() const override { return new BinNode(*this); }
  const rFuncUtil* GetType() const override { return rTFuncUtil<R>::GetGlobal(); }
  const void* Evaluate() override {
    const A& a = *static_cast<const A*>(k_[0]->Evaluate());
    const B& b = *static_cast<const B*>(k_[1]->Evaluate());
    v_ = F(a, b);
    return &v_;
  }

private:
  R v_{};
};

// Integer division and remainder: a zero divisor is an error of the operator.
template <bool Rem>
class IntDivNode : public OpNode {
public:
  IntDivNode(NodePtr* kids, int s, int e) : OpNode(2, kids, s, e) {}
  rMathNode* Clone() const override { return new IntDivNode(*this); }
  const rFuncUtil* GetType() const override { return TInt(); }
  const void* Evaluate() override {
    int a = *static_cast<const int*>(k_[0]->Evaluate());
    int b = *static_cast<const int*>(k_[1]->Evaluate());
    if (b == 0) throw rMathException(rLocalText("Division by zero"), start_, end_);
    if (b == -1)  // the most negative int divided by -1 wraps
      v_ = Rem ? 0 : int(0u - unsigned(a));
    else
      v_ = Rem ? a % b : a / b;
    return &v_;
  }

private:
  int v_ = 0;
};

// && and ||: the right operand is evaluated only when it decides.
template <bool Or>
class LogicNode : public OpNode {
public:
  LogicNode(NodePtr* kids, int s, int e) : OpNode(2, kids, s, e) {}
  rMathNode* Clone() const override { return new LogicNode(*this); }
  const rFuncUtil* GetType() const override { return TBool(); }
  const void* Evaluate() override {
    bool a = *static_cast<const bool*>(k_[0]->Evaluate());
    v_ = (a == Or) ? a : *static_cast<const bool*>(k_[1]->Evaluate());
    return &v_;
  }

private:
  bool v_ = false;
};

// cond ? a : b, both branches of one type; only the chosen one is evaluated.
class CondNode : public OpNode {
public:
  CondNode(NodePtr* kids, int s, int e) : OpNode(3, kids, s, e) {}
  rMathNode* Clone() const override { return new CondNode(*this); }
  const rFuncUtil* GetType() const override { return k_[1]->GetType(); }
  const void* Evaluate() override {
    return *static_cast<const bool*>(k_[0]->Evaluate()) ? k_[1]->Evaluate() : k_[2]->Evaluate();
  }
};

// Equality of any two values of one type, through its descriptor.
template <bool Equal>
class EqNode : public OpNode {
public:
  EqNode(NodePtr* kids, int s, int e) : OpNode(2, kids, s, e) {}
  rMathNode* Clone() const override { return new EqNode(*this); }
  const rFuncUtil* GetType() const override { return TBool(); }
  const void* Evaluate() override {
    const void* a = k_[0]->Evaluate();
    const void* b = k_[1]->Evaluate();
    v_ = k_[0]->GetType()->Equal(a, b) == Equal;
    return &v_;
  }

private:
  bool v_ = false;
};

// --------------------------------------------------------- the operators ---
// Integers wrap around on overflow (computed as unsigned).
int INeg(const int& a) { return int(0u - unsigned(a)); }
int INot(const int& a) { return ~a; }
double DNeg(const double& a) { return -a; }
rVector VNeg(const rVector& a) { return -a; }
bool BNot(const bool& a) { return !a; }

int IAdd(const int& a, const int& b) { return int(unsigned(a) + unsigned(b)); }
int ISub(const int& a, const int& b) { return int(unsigned(a) - unsigned(b)); }
int IMul(const int& a, const int& b) { return int(unsigned(a) * unsigned(b)); }
int IOr(const int& a, const int& b) { return a | b; }
int IAnd(const int& a, const int& b) { return a & b; }
bool BOr(const bool& a, const bool& b) { return a || b; }
bool BAnd(const bool& a, const bool& b) { return a && b; }
// Counts outside 0..31 shift every bit out.
int IShl(const int& a, const int& n) { return n < 0 || n > 31 ? 0 : int(unsigned(a) << n); }
int IShr(const int& a, const int& n) { return n < 0 || n > 31 ? (a < 0 ? -1 : 0) : a >> n; }
double DAdd(const double& a, const double& b) { return a + b; }
double DSub(const double& a, const double& b) { return a - b; }
double DMul(const double& a, const double& b) { return a * b; }
double DDiv(const double& a, const double& b) { return a / b; }
double DMod(const double& a, const double& b) { return std::fmod(a, b); }
double DPow(const double& a, const double& b) { return std::pow(a, b); }
rString SAdd(const rString& a, const rString& b) { return a + b; }
rVector VAdd(const rVector& a, const rVector& b) { return a + b; }
rVector VSub(const rVector& a, const rVector& b) { return a - b; }
rVector VScale(const rVector& a, const double& s) { return a * s; }
rVector SVScale(const double& s, const rVector& a) { return a * s; }
rVector VDiv(const rVector& a, const double& s) { return rVector(a.x / s, a.y / s, a.z / s); }
rMatrix MMul(const rMatrix& a, const rMatrix& b) { return a * b; }
rVector MVMul(const rMatrix& a, const rVector& b) { return a.Transform(b); }
template <class T>
bool Lt(const T& a, const T& b) { return a < b; }
template <class T>
bool Le(const T& a, const T& b) { return a <= b; }
template <class T>
bool Gt(const T& a, const T& b) { return a > b; }
template <class T>
bool Ge(const T& a, const T& b) { return a >= b; }

// ------------------------------------------------------------- variables ---

// A variable of the space, watched weakly: when it died or was renamed after
// compilation, Evaluate throws rRecompileException. (A variable that was
// taken out of its space without dying is still alive and is read as before.)
class VarNode : public rMathNode {
public:
  VarNode(rVariable* v, const rFuncUtil* type) : var_(v), watch_(v), name_(v->GetName()), type_(type) {
    expr_ = dynamic_cast<rExpressionVariable*>(v);
  }
  VarNode(const VarNode& o)
      : rMathNode(o), var_(o.var_), watch_(o.watch_), expr_(o.expr_), name_(o.name_), type_(o.type_) {}
  rMathNode* Clone() const override { return new VarNode(*this); }
  const rFuncUtil* GetType() const override { return type_; }

  const void* Evaluate() override {
    if (watch_.IsNull() || var_->GetName() != name_) throw rRecompileException(name_);
    const void* v;
    if (expr_) {
      Reference nested(name_);
      v = expr_->EvaluateForReference();
      if (expr_->GetValType() != type_) throw rRecompileException(name_);
    } else {
      v = var_->GetPtr();
    }
    if (!v) throw rUnknownValueException(rLocalText("Variable %1 has no value", name_.c_str()));
    return v;
  }

  void Remap(const rVariableSpace* space) override {
    rVariable* v = space ? space->Find(name_.c_str()) : nullptr;
    if (v && v->GetValType() == type_) {
      var_ = v;
      watch_ = v;
      expr_ = dynamic_cast<rExpressionVariable*>(v);
    } else {
      watch_ = nullptr;  // evaluation asks for a recompile
    }
  }

private:
  rVariable* var_;
  rTSmartPtr<rVariable> watch_;
  rExpressionVariable* expr_ = nullptr;
  rString name_;
  const rFuncUtil* type_;
};

}  // namespace
