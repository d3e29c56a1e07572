// The tokenizer and parser of the expression language and its operator and
// variable nodes. The grammar, types and error ranges are described in
// docs/expressions.md.
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "foundation/rmatrix.h"
#include "foundation/rtexthook.h"
#include "foundation/rvector.h"
#include "rmathtokens.h"
#include "rt/rtexpressionvariable.h"
#include "rt/rtsmartptr.h"
#include "scene/rexpressionvariable.h"
#include "scene/rfuncregistry.h"
#include "scene/rmathnode.h"
#include "scene/rvariable.h"
#include "scene/rvariablespace.h"

namespace rmath {

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || IsDigit(c); }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The byte length of the UTF-8 character starting at text[b] (1 for
// malformed bytes).
int CharLen(const char* text, int b) {
  unsigned char c = static_cast<unsigned char>(text[b]);
  int n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  for (int i = 1; i < n; ++i)
    if ((static_cast<unsigned char>(text[b + i]) & 0xC0) != 0x80) return 1;
  return n;
}

[[noreturn]] void SyntaxError(const char* text, const rString& message, int b0, int b1) {
  rMathException e(rLocalText("Syntax Error"), message, CharOffset(text, b0), CharOffset(text, b1));
  e.SetExpression(text);
  throw e;
}

const char* const kOps2[] = {"||", "&&", "==", "!=", "<=", ">=", "<<", ">>", "::"};
const char kOps1[] = "?:|&<>+-*/%.^!~(),=;";

// Whether the token before allows an operand next (so "." may start a number).
bool OperandExpected(const std::vector<Token>& toks) {
  if (toks.empty()) return true;
  const Token& t = toks.back();
  if (t.kind != TokKind::Operator) return false;
  return t.text != ")";
}
}  // namespace

int CharOffset(const char* text, int b) {
  int n = 0;
  for (int i = 0; i < b && text[i]; ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++n;
  return n;
}

std::vector<Token> Tokenize(const char* text) {
  std::vector<Token> toks;
  const int len = int(std::strlen(text));
  int i = 0;
  int lastEnd = 0;
  while (true) {
    while (i < len && IsBlank(text[i])) ++i;
    if (i >= len) break;
    Token t;
    t.start = i;
    char c = text[i];
    if (IsDigit(c) || (c == '.' && IsDigit(text[i + 1]) && OperandExpected(toks))) {
      if (c == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') && IsHex(text[i + 2])) {
        int j = i + 2;
        unsigned long long v = 0;
        while (j < len && IsHex(text[j])) {
          char h = text[j];
          v = v * 16 + unsigned(IsDigit(h) ? h - '0' : (h | 0x20) - 'a' + 10);
          if (v > 0xFFFFFFFFull) {
            while (j < len && IsHex(text[j])) ++j;
            SyntaxError(text, rLocalText("Number out of range"), i, j);
          }
          ++j;
        }
        // Up to 32 bits: the bit pattern of an int, so masks such as
        // 0xFFFFFFFF keep their bits.
        t.kind = TokKind::Int;
        t.ival = int(static_cast<unsigned>(v));
        i = j;
      } else {
        int j = i;
        bool isFloat = false;
        while (j < len && IsDigit(text[j])) ++j;
        if (text[j] == '.') {
          char n = text[j + 1];
          bool exponent = (n == 'e' || n == 'E') &&
                          (IsDigit(text[j + 2]) || ((text[j + 2] == '+' || text[j + 2] == '-') && IsDigit(text[j + 3])));
          // "2.Tx(1)" is a product; "2.", "2.5" and "2.e3" are numbers.
          if (exponent || !(IsNameStart(n) || n == '(')) {
            isFloat = true;
            ++j;
            while (j < len && IsDigit(text[j])) ++j;
          }
        }
        if ((text[j] == 'e' || text[j] == 'E') &&
            (IsDigit(text[j + 1]) || ((text[j + 1] == '+' || text[j + 1] == '-') && IsDigit(text[j + 2])))) {
          isFloat = true;
          j += 2;
          while (j < len && IsDigit(text[j])) ++j;
        }
        if (isFloat) {
          double d = 0.0;
          auto r = std::from_chars(text + i, text + j, d);
          if (r.ec == std::errc::result_out_of_range) SyntaxError(text, rLocalText("Number out of range"), i, j);
          t.kind = TokKind::Float;
          t.dval = d;
        } else {
          int v = 0;
          auto r = std::from_chars(text + i, text + j, v);
          if (r.ec == std::errc::result_out_of_range) SyntaxError(text, rLocalText("Number out of range"), i, j);
          t.kind = TokKind::Int;
          t.ival = v;
        }
        i = j;
      }
    } else if (IsNameStart(c)) {
      int j = i;
      while (j < len && IsNameChar(text[j])) ++j;
      // "Beh::Var" is one name.
      while (text[j] == ':' && text[j + 1] == ':' && IsNameStart(text[j + 2])) {
        j += 2;
        while (j < len && IsNameChar(text[j])) ++j;
      }
      t.kind = TokKind::Symbol;
      t.text.assign(text + i, std::size_t(j - i));
      i = j;
    } else if (c == '"') {
      int j = i + 1;
      std::string v;
      bool closed = false;
      while (j < len) {
        char s = text[j];
        if (s == '"') {
          closed = true;
          ++j;
          break;
        }
        if (s == '\\' && j + 1 < len) {
          char n = text[j + 1];
          if (n == '"' || n == '\\') {
            v += n;
            j += 2;
            continue;
          }
          if (n == 'n' || n == 'r' || n == 't') {
            v += n == 'n' ? '\n' : n == 'r' ? '\r' : '\t';
            j += 2;
            continue;
          }
        }
        v += s;
        ++j;
      }
      if (!closed) SyntaxError(text, rLocalText("Unterminated string"), i, len);
      t.kind = TokKind::String;
      t.text = std::move(v);
      i = j;
    } else {
      t.kind = TokKind::Operator;
      for (const char* op : kOps2) {
        if (c == op[0] && text[i + 1] == op[1]) {
          t.text = std::string(op, 2);
          break;
        }
      }
      if (t.text.empty() && std::strchr(kOps1, c)) t.text = std::string(1, c);
      if (t.text.empty()) {
        int n = CharLen(text, i);
        SyntaxError(text, rLocalText("Unexpected character %1", rString(text + i, std::size_t(n)).c_str()), i, i + n);
      }
      i += int(t.text.size());
    }
    t.end = i;
    lastEnd = i;
    toks.push_back(std::move(t));
  }
  Token end;
  end.kind = TokKind::End;
  end.start = end.end = lastEnd;
  toks.push_back(end);
  return toks;
}

}  // namespace rmath

using namespace rmath;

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

// ---------------------------------------------------------------- parser ---

class Parser {
public:
  Parser(const char* text, const rVariableSpace* space, const rTQTable<const rFuncRegistry*>& registries)
      : text_(text), space_(space), toks_(Tokenize(text)) {
    for (int i = 0; i < registries.Count(); ++i)
      if (registries[i] && registries[i] != rFuncRegistry::GetGlobal()) regs_.push_back(registries[i]);
    regs_.push_back(rFuncRegistry::GetGlobal());
  }

  rMathNode* Parse() {
    NodePtr n = ParseCond();
    if (Peek().kind != TokKind::End) Unexpected();
    return n.release();
  }

private:
  const Token& Peek() const { return toks_[pos_]; }
  const Token& Take() { return toks_[pos_ < toks_.size() - 1 ? pos_++ : pos_]; }
  bool IsOp(const char* op) const { return Peek().kind == TokKind::Operator && Peek().text == op; }
  int C(int b) const { return CharOffset(text_, b); }

  [[noreturn]] void Fail(const char* title, const rString& message, const Token& t) const {
    rMathException e(rLocalText(title), message, C(t.start), C(t.end));
    e.SetExpression(text_);
    throw e;
  }
  [[noreturn]] void Unexpected() const {
    const Token& t = Peek();
    if (t.kind == TokKind::End) {
      // The text ends too early: mark its last character.
      int last = t.start;
      if (last > 0) {
        --last;
        while (last > 0 && (static_cast<unsigned char>(text_[last]) & 0xC0) == 0x80) --last;
      }
      rMathException e(rLocalText("Syntax Error"), rLocalText("Unexpected end of expression"), C(last), C(t.start));
      e.SetExpression(text_);
      throw e;
    }
    rString shown(text_ + t.start, std::size_t(t.end - t.start));
    Fail("Syntax Error", rLocalText("Unexpected %1", shown.c_str()), t);
  }
  [[noreturn]] void Mismatch(const Token& op, const rFuncUtil* a, const rFuncUtil* b = nullptr) const {
    rString types = rString(TypeName(a));
    if (b) types += rString(" and ") + TypeName(b);
    rString shown(text_ + op.start, std::size_t(op.end - op.start));
    Fail("Type Mismatch", rLocalText("%1 cannot take %2", shown.c_str(), types.c_str()), op);
  }

  // The closing ")" of the "(" at open.
  void Close(const Token& open) {
    if (IsOp(")")) {
      Take();
      return;
    }
    if (Peek().kind == TokKind::End) Fail("Syntax Error", rLocalText("Unmatched %1", "("), open);
    Unexpected();
  }

  // Converts n to type t, folding a constant at once.
  NodePtr Cast(NodePtr n, const rFuncUtil* t) {
    if (n->GetType() == t) return n;
    rTQTable<const rFuncRegistry*> none;
    NodePtr c(new rCastNode(t, n.get(), none));
    n.release();
    return Fold(std::move(c));
  }

  // Replaces a node whose operands are all constant by its value. A value
  // that cannot be computed now (a division by zero) is left to Evaluate.
  NodePtr Fold(NodePtr n) {
    bool foldable = false;
    if (auto* op = dynamic_cast<OpNode*>(n.get()))
      foldable = op->Foldable();
    else if (auto* cast = dynamic_cast<rCastNode*>(n.get()))
      foldable = cast->GetNode()->IsConstant();
    else if (auto* f = dynamic_cast<rFuncNode*>(n.get())) {
      foldable = (f->GetEntry()->flags & rFuncRegistry::Pure) != 0;
      for (int i = 0; foldable && i < f->ArgCount(); ++i) foldable = f->GetArg(i)->IsConstant();
    }
    if (!foldable) return n;
    try {
      const void* v = n->Evaluate();
      return NodePtr(new ValueNode(n->GetType(), v));
    } catch (const rMathException&) {
      return n;
    }
  }

  template <class Node>
  NodePtr Make(const Token& op, NodePtr a, NodePtr b = nullptr, NodePtr c = nullptr) {
    NodePtr kids[3] = {std::move(a), std::move(b), std::move(c)};
    return Fold(NodePtr(new Node(kids, C(op.start), C(op.end))));
  }

  NodePtr ToBool(NodePtr n, const Token& op) {
    const rFuncUtil* t = n->GetType();
    if (t != TBool() && !IsNumber(t)) Mismatch(op, t);
    return Cast(std::move(n), TBool());
  }

  // Nesting (and the length of an operator chain, which nests the tree as
  // well) is limited, so that no text can exhaust the stack of the parser or
  // of the tree's evaluation. The count goes on through the expressions of
  // the variables a text names, which are compiled from inside this parse.
  void Enter(int levels = 1) {
    if (t_nesting + levels > kMaxNesting) Fail("Syntax Error", rLocalText("Expression nested too deeply"), Peek());
    t_nesting += levels;
  }
  struct Depth {
    explicit Depth(Parser& p, int levels = 1) : levels_(levels) { p.Enter(levels_); }
    ~Depth() { t_nesting -= levels_; }
    Depth(const Depth&) = delete;
    Depth& operator=(const Depth&) = delete;

  private:
    int levels_;
  };

  // ?: (right-associative)
  NodePtr ParseCond() {
    Depth depth(*this);
    NodePtr c = ParseBinary(0);
    if (!IsOp("?")) return c;
    Token q = Take();
    NodePtr a = ParseCond();
    if (!IsOp(":")) Unexpected();
    Take();
    NodePtr b = ParseCond();
    const rFuncUtil* ta = a->GetType();
    const rFuncUtil* tb = b->GetType();
    if (ta != tb) {
      if (IsNumber(ta) && IsNumber(tb)) {
        a = Cast(std::move(a), TDouble());
        b = Cast(std::move(b), TDouble());
      } else {
        Mismatch(q, ta, tb);
      }
    }
    c = ToBool(std::move(c), q);
    return Make<CondNode>(q, std::move(c), std::move(a), std::move(b));
  }

  // Binary levels, low to high; the last one ("^") is right-associative.
  static constexpr int kLevels = 11;
  static bool OnLevel(int level, const std::string& op) {
    static const char* const levels[kLevels][4] = {
        {"||"}, {"&&"}, {"|"}, {"&"}, {"==", "!="}, {"<", "<=", ">", ">="}, {"<<", ">>"}, {"+", "-"},
        {"*", "/", "%"}, {"."}, {"^"}};
    for (const char* o : levels[level])
      if (o && op == o) return true;
    return false;
  }

  NodePtr ParseBinary(int level) {
    if (level == kLevels) return ParseUnary();
    NodePtr left = ParseBinary(level + 1);
    // Each operator of a chain nests the tree one level deeper.
    struct Chain {
      int links = 0;
      ~Chain() { t_nesting -= links; }
    } chain;
    while (Peek().kind == TokKind::Operator && OnLevel(level, Peek().text)) {
      Enter();
      ++chain.links;
      Token op = Take();
      // "^" binds to the right: 2^3^2 = 2^(3^2).
      NodePtr right = ParseBinary(level == kLevels - 1 ? level : level + 1);
      left = Binary(op, std::move(left), std::move(right));
      if (level == kLevels - 1) break;
    }
    return left;
  }

  NodePtr ParseUnary() {
    if (Peek().kind == TokKind::Operator &&
        (Peek().text == "-" || Peek().text == "+" || Peek().text == "!" || Peek().text == "~")) {
      Token op = Take();
      Depth depth(*this);
      NodePtr a = ParseUnary();
      const rFuncUtil* t = a->GetType();
      const std::string& o = op.text;
      if (o == "+") {
        if (!IsNumber(t) && t != TVector()) Mismatch(op, t);
        return a;
      }
      if (o == "-") {
        if (t == TInt()) return Make<UnNode<int, int, INeg>>(op, std::move(a));
        if (t == TDouble()) return Make<UnNode<double, double, DNeg>>(op, std::move(a));
        if (t == TVector()) return Make<UnNode<rVector, rVector, VNeg>>(op, std::move(a));
        Mismatch(op, t);
      }
      if (o == "!") return Make<UnNode<bool, bool, BNot>>(op, ToBool(std::move(a), op));
      if (t != TInt()) Mismatch(op, t);
      return Make<UnNode<int, int, INot>>(op, std::move(a));
    }
    return ParsePrimary();
  }

  NodePtr ParsePrimary() {
    const Token& t = Peek();
    switch (t.kind) {
      case TokKind::Int:
        Take();
        return NodePtr(new rTConstNode<int>(t.ival));
      case TokKind::Float:
        Take();
        return NodePtr(new rTConstNode<double>(t.dval));
      case TokKind::String:
        Take();
        return NodePtr(new rTConstNode<rString>(rString(t.text)));
      case TokKind::Symbol: {
        Token name = Take();
        if (IsOp("(")) return ParseCall(name);
        return Name(name);
      }
      case TokKind::Operator:
        if (t.text == "(") {
          Token open = Take();
          NodePtr n = ParseCond();
          Close(open);
          return n;
        }
        break;
      case TokKind::End:
        break;
    }
    Unexpected();
  }

  NodePtr ParseCall(const Token& name) {
    Token open = Take();
    std::vector<NodePtr> args;
    if (IsOp(")")) {
      Take();
    } else {
      for (;;) {
        if (Peek().kind == TokKind::End) Fail("Syntax Error", rLocalText("Unmatched %1", "("), open);
        args.push_back(ParseCond());
        if (IsOp(",")) {
          Take();
          continue;
        }
        Close(open);
        break;
      }
    }
    return Call(name, std::move(args));
  }

  // A bare name: a variable of the space, else a function without arguments.
  NodePtr Name(const Token& name) {
    rVariable* v = space_ ? space_->Find(name.text.c_str()) : nullptr;
    if (!v) return Call(name, {});
    const rFuncUtil* type = nullptr;
    if (auto* ev = dynamic_cast<rExpressionVariable*>(v)) {
      try {
        Depth nested(*this, kReferenceLevels);
        type = ev->CompileForReference();
      } catch (const rMathException& e) {
        rMathException moved(e.GetTitle(), e.GetMessage(), C(name.start), C(name.end));
        moved.SetExpression(text_);
        throw moved;
      }
      if (!type) Fail("Unable to determine value", rLocalText("Expression variable %1", name.text.c_str()), name);
    } else {
      type = v->GetValType();
      if (!type || type->GetSize() == 0)
        Fail("Type Mismatch", rLocalText("Variable %1 has no value type", name.text.c_str()), name);
    }
    return NodePtr(new VarNode(v, type));
  }

  static bool Implicit(const rFuncUtil* from, const rFuncUtil* to) {
    return from == to || (from == TInt() && to == TDouble()) || (from == TVector() && to == TMatrix());
  }

  NodePtr Call(const Token& name, std::vector<NodePtr> args) {
    std::vector<const rFuncUtil*> types;
    for (const NodePtr& a : args) types.push_back(a->GetType());
    const int n = int(args.size());
    const rFuncRegistry::Entry* found = nullptr;
    bool known = false;
    for (const rFuncRegistry* r : regs_) {
      if (!r->HasName(name.text.c_str())) continue;
      known = true;
      found = r->Find(name.text.c_str(), types.data(), n);
      for (int i = 0; !found && i < r->Count(); ++i) {
        const rFuncRegistry::Entry& e = (*r)[i];
        if (e.name != name.text.c_str() || int(e.args.size()) != n) continue;
        bool fits = true;
        for (int j = 0; fits && j < n; ++j) fits = Implicit(types[std::size_t(j)], e.args[std::size_t(j)]);
        if (fits) found = &e;
      }
      if (found) break;
    }
    if (!found) {
      if (!known) Fail("Unknown Name", rLocalText("Unknown name %1", name.text.c_str()), name);
      rString list;
      for (const rFuncUtil* t : types) list += rString(list.IsEmpty() ? "" : ", ") + TypeName(t);
      Fail("Type Mismatch", rLocalText("%1 cannot take (%2)", name.text.c_str(), list.c_str()), name);
    }
    std::vector<rMathNode*> raw;
    for (int j = 0; j < n; ++j) {
      args[std::size_t(j)] = Cast(std::move(args[std::size_t(j)]), found->args[std::size_t(j)]);
    }
    for (NodePtr& a : args) raw.push_back(a.get());
    NodePtr f(new rFuncNode(found, raw.data(), n));
    for (NodePtr& a : args) a.release();
    return Fold(std::move(f));
  }

  // Kept out of line: inlined into the recursive ParseBinary it multiplies
  // the stack that every nesting level takes (several KB per level in an
  // optimised sanitizer build), and the nesting limit no longer fits.
  [[gnu::noinline]] NodePtr Binary(const Token& op, NodePtr a, NodePtr b) {
    const std::string& o = op.text;
    const rFuncUtil* ta = a->GetType();
    const rFuncUtil* tb = b->GetType();
    const bool nums = IsNumber(ta) && IsNumber(tb);
    const bool ints = ta == TInt() && tb == TInt();
    auto toDouble = [&] {
      a = Cast(std::move(a), TDouble());
      b = Cast(std::move(b), TDouble());
    };
    if (o == "||" || o == "&&") {
      a = ToBool(std::move(a), op);
      b = ToBool(std::move(b), op);
      if (o == "||") return Make<LogicNode<true>>(op, std::move(a), std::move(b));
      return Make<LogicNode<false>>(op, std::move(a), std::move(b));
    }
    if (o == "|" || o == "&") {
      bool bits = ints;
      bool bools = ta == TBool() && tb == TBool();
      if (!bits && !bools) Mismatch(op, ta, tb);
      if (o == "|")
        return bits ? Make<BinNode<int, int, int, IOr>>(op, std::move(a), std::move(b))
                    : Make<BinNode<bool, bool, bool, BOr>>(op, std::move(a), std::move(b));
      return bits ? Make<BinNode<int, int, int, IAnd>>(op, std::move(a), std::move(b))
                  : Make<BinNode<bool, bool, bool, BAnd>>(op, std::move(a), std::move(b));
    }
    if (o == "==" || o == "!=") {
      if (nums && !ints) {
        toDouble();
      } else if (ta != tb || !(ints || ta == TBool() || ta == TString() || ta == TVector() || ta == TMatrix())) {
        Mismatch(op, ta, tb);
      }
      if (o == "==") return Make<EqNode<true>>(op, std::move(a), std::move(b));
      return Make<EqNode<false>>(op, std::move(a), std::move(b));
    }
    if (o == "<" || o == "<=" || o == ">" || o == ">=") {
      if (ints) return Compare<int>(op, std::move(a), std::move(b));
      if (nums) {
        toDouble();
        return Compare<double>(op, std::move(a), std::move(b));
      }
      if (ta == TString() && tb == TString()) return Compare<rString>(op, std::move(a), std::move(b));
      Mismatch(op, ta, tb);
    }
    if (o == "<<" || o == ">>") {
      if (!ints) Mismatch(op, ta, tb);
      if (o == "<<") return Make<BinNode<int, int, int, IShl>>(op, std::move(a), std::move(b));
      return Make<BinNode<int, int, int, IShr>>(op, std::move(a), std::move(b));
    }
    if (o == "+" || o == "-") {
      bool plus = o == "+";
      if (ints)
        return plus ? Make<BinNode<int, int, int, IAdd>>(op, std::move(a), std::move(b))
                    : Make<BinNode<int, int, int, ISub>>(op, std::move(a), std::move(b));
      if (nums) {
        toDouble();
        return plus ? Make<BinNode<double, double, double, DAdd>>(op, std::move(a), std::move(b))
                    : Make<BinNode<double, double, double, DSub>>(op, std::move(a), std::move(b));
      }
      if (ta == TVector() && tb == TVector())
        return plus ? Make<BinNode<rVector, rVector, rVector, VAdd>>(op, std::move(a), std::move(b))
                    : Make<BinNode<rVector, rVector, rVector, VSub>>(op, std::move(a), std::move(b));
      if (plus && ta == TString() && tb == TString())
        return Make<BinNode<rString, rString, rString, SAdd>>(op, std::move(a), std::move(b));
      Mismatch(op, ta, tb);
    }
    if (o == "*") {
      if (ints) return Make<BinNode<int, int, int, IMul>>(op, std::move(a), std::move(b));
      if (nums) {
        toDouble();
        return Make<BinNode<double, double, double, DMul>>(op, std::move(a), std::move(b));
      }
      if (ta == TVector() && IsNumber(tb))
        return Make<BinNode<rVector, rVector, double, VScale>>(op, std::move(a), Cast(std::move(b), TDouble()));
      if (IsNumber(ta) && tb == TVector())
        return Make<BinNode<rVector, double, rVector, SVScale>>(op, Cast(std::move(a), TDouble()), std::move(b));
      if (ta == TMatrix() && tb == TMatrix())
        return Make<BinNode<rMatrix, rMatrix, rMatrix, MMul>>(op, std::move(a), std::move(b));
      if (ta == TMatrix() && tb == TVector())
        return Make<BinNode<rVector, rMatrix, rVector, MVMul>>(op, std::move(a), std::move(b));
      Mismatch(op, ta, tb);
    }
    if (o == "/" || o == "%") {
      if (ints) {
        if (o == "/") return Make<IntDivNode<false>>(op, std::move(a), std::move(b));
        return Make<IntDivNode<true>>(op, std::move(a), std::move(b));
      }
      if (nums) {
        toDouble();
        if (o == "/") return Make<BinNode<double, double, double, DDiv>>(op, std::move(a), std::move(b));
        return Make<BinNode<double, double, double, DMod>>(op, std::move(a), std::move(b));
      }
      if (o == "/" && ta == TVector() && IsNumber(tb))
        return Make<BinNode<rVector, rVector, double, VDiv>>(op, std::move(a), Cast(std::move(b), TDouble()));
      Mismatch(op, ta, tb);
    }
    if (o == ".") {
      bool ma = ta == TMatrix() || ta == TVector();
      bool mb = tb == TMatrix() || tb == TVector();
      if (!ma || !mb) Mismatch(op, ta, tb);
      return Make<BinNode<rMatrix, rMatrix, rMatrix, MMul>>(op, Cast(std::move(a), TMatrix()), Cast(std::move(b), TMatrix()));
    }
    // "^"
    if (!nums) Mismatch(op, ta, tb);
    toDouble();
    return Make<BinNode<double, double, double, DPow>>(op, std::move(a), std::move(b));
  }

  template <class T>
  NodePtr Compare(const Token& op, NodePtr a, NodePtr b) {
    const std::string& o = op.text;
    if (o == "<") return Make<BinNode<bool, T, T, Lt<T>>>(op, std::move(a), std::move(b));
    if (o == "<=") return Make<BinNode<bool, T, T, Le<T>>>(op, std::move(a), std::move(b));
    if (o == ">") return Make<BinNode<bool, T, T, Gt<T>>>(op, std::move(a), std::move(b));
    return Make<BinNode<bool, T, T, Ge<T>>>(op, std::move(a), std::move(b));
  }

  const char* text_;
  const rVariableSpace* space_;
  std::vector<Token> toks_;
  std::size_t pos_ = 0;
  std::vector<const rFuncRegistry*> regs_;
};

bool Blank(const char* text) {
  if (!text) return true;
  for (const char* p = text; *p; ++p)
    if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') return false;
  return true;
}

}  // namespace

rMathNode* rMathNode::MakeNode(const char* text, const rVariableSpace* space, const rFuncRegistry* registry) {
  rTQTable<const rFuncRegistry*> registries;
  if (registry) registries.Add(registry);
  return MakeNode(text, space, registries);
}

rMathNode* rMathNode::MakeNode(const char* text, const rVariableSpace* space,
                               const rTQTable<const rFuncRegistry*>& registries) {
  if (Blank(text)) return nullptr;
  Parser p(text, space, registries);
  return p.Parse();
}
