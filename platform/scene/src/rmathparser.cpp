// The parser of the expression language: tokens (rmathtokenizer.cpp) to a
// tree of the nodes of rmathnodes.h. The grammar, types and error ranges are
// described in docs/expressions.md.
#include <memory>
#include <vector>

#include "rmathcompile.h"
#include "rmathnodes.h"
#include "rmathtokens.h"
#include "scene/rfuncregistry.h"
#include "scene/rmathnode.h"
#include "scene/rvariablespace.h"

using namespace rmath;

namespace {
// ---------------------------------------------------------------- parser ---

class Parser {
public:
  // The whole text is tokenized before any grammar rule runs, so in "1 + * $" the "$" is reported,
  // not the misplaced "*". text, space and uses are kept as plain pointers and must outlive the
  // parser.
  Parser(const char* text, const rVariableSpace* space, const rTQTable<const rFuncRegistry*>& registries,
         std::vector<NameUse>* uses)
      : text_(text), space_(space), toks_(Tokenize(text)), uses_(uses) {
    // The caller's registries keep their order and the global one is searched last. Null entries
    // are skipped, and so is the global registry if the caller lists it, which would otherwise be
    // searched twice.
    for (int i = 0; i < registries.Count(); ++i)
      if (registries[i] && registries[i] != rFuncRegistry::GetGlobal()) regs_.push_back(registries[i]);
    regs_.push_back(rFuncRegistry::GetGlobal());
  }

  // The tree passes to the caller, who must delete it. Anything left after one full expression is
  // an error: "1 2" fails on the "2".
  rMathNode* Parse() {
    NodePtr n = ParseCond();
    if (Peek().kind != TokKind::End) Unexpected();
    return n.release();
  }

private:
  const Token& Peek() const { return toks_[pos_]; }
  // The position stays on the closing End token, so Peek is valid however often Take is called.
  // The returned reference points into toks_, which does not change after construction.
  const Token& Take() { return toks_[pos_ < toks_.size() - 1 ? pos_++ : pos_]; }
  // The kind is tested as well as the text, because a string literal "(" has the same text as the
  // operator.
  bool IsOp(const char* op) const { return Peek().kind == TokKind::Operator && Peek().text == op; }
  int C(int b) const { return CharOffset(text_, b); }

  // title comes in untranslated and is localized here, while message must already be localized.
  // The token's byte offsets are turned into character offsets for the error range.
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
      // The End token starts just behind the last real token, so for "1 + " the marked range is
      // the "+". The loop steps back over UTF-8 continuation bytes to the start of a character.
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
  // b is left out where one operand is at fault, as for a unary operator or a condition; the
  // message then names a single type.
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
    // When the text ends first, the error marks the open bracket and not the end: "(1 + 2" marks
    // its first character.
    if (Peek().kind == TokKind::End) Fail("Syntax Error", rLocalText("Unmatched %1", "("), open);
    Unexpected();
  }

  // Converts n to type t, folding a constant at once.
  NodePtr Cast(NodePtr n, const rFuncUtil* t) {
    // Types are compared by address, here and in the checks below, so each type must be
    // represented by one rFuncUtil object.
    if (n->GetType() == t) return n;
    rTQTable<const rFuncRegistry*> none;
    // The cast node takes over n. n is released only after the constructor has returned, so a
    // failed allocation still frees it.
    NodePtr c(new rCastNode(t, n.get(), none));
    n.release();
    return Fold(std::move(c));
  }

  // Replaces a node whose operands are all constant by its value. A value
  // that cannot be computed now (a division by zero) is left to Evaluate.
  NodePtr Fold(NodePtr n) {
    // Nodes are folded as soon as they are built, so a look at the direct operands is enough: in 1
    // + 2 * 3 the product is already the constant 6 when the sum is checked.
    bool foldable = false;
    if (auto* op = dynamic_cast<OpNode*>(n.get()))
      foldable = op->Foldable();
    else if (auto* cast = dynamic_cast<rCastNode*>(n.get()))
      foldable = cast->GetNode()->IsConstant();
    else if (auto* f = dynamic_cast<rFuncNode*>(n.get())) {
      // A function without the Pure flag stays in the tree even if its arguments are all constant.
      // A pure function without arguments is folded too.
      foldable = (f->GetEntry()->flags & rFuncRegistry::Pure) != 0;
      for (int i = 0; foldable && i < f->ArgCount(); ++i) foldable = f->GetArg(i)->IsConstant();
    }
    if (!foldable) return n;
    try {
      // v is obtained from n, so n has to live until the ValueNode has been built; it is destroyed
      // on return.
      const void* v = n->Evaluate();
      return NodePtr(new ValueNode(n->GetType(), v));
    } catch (const rMathException&) {
      return n;
    }
  }

  // Builds a node over one to three operands, with null in the unused slots, and folds it at once.
  // The result may therefore be a ValueNode, so callers must not rely on getting a Node back.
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
    // The limit is tested before the count rises, so a failed Enter leaves t_nesting as it was.
    // Depth and Chain depend on this: neither gives back levels whose Enter threw.
    if (t_nesting + levels > kMaxNesting) Fail("Syntax Error", rLocalText("Expression nested too deeply"), Peek());
    t_nesting += levels;
  }
  // Holds nesting levels for the length of a scope and returns them on a normal exit as well as on
  // an exception. A copy would give the same levels back twice.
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
    // Both branches are full conditional expressions, so a ? b : c ? d : e is read as a ? b : (c ?
    // d : e).
    NodePtr a = ParseCond();
    if (!IsOp(":")) Unexpected();
    Take();
    NodePtr b = ParseCond();
    const rFuncUtil* ta = a->GetType();
    const rFuncUtil* tb = b->GetType();
    // The node needs one type whichever branch is chosen, so mixed numbers meet as doubles: x ? 1
    // : 2.5 yields 1.0 or 2.5. Other differing types are rejected, even where a call would convert
    // them.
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
  // Rows with fewer than four operators are filled up with null pointers, hence the test of o. As
  // in C, "&" is below "==", so a & b == c means a & (b == c).
  static bool OnLevel(int level, const std::string& op) {
    static const char* const levels[kLevels][4] = {
        {"||"}, {"&&"}, {"|"}, {"&"}, {"==", "!="}, {"<", "<=", ">", ">="}, {"<<", ">>"}, {"+", "-"},
        {"*", "/", "%"}, {"."}, {"^"}};
    for (const char* o : levels[level])
      if (o && op == o) return true;
    return false;
  }

  // Reads operands one level higher, then joins them while operators of this level follow. For 1 +
  // 2 * 3 the "+" level reads 1, takes "+", and asks the "*" level for its right side, which
  // returns the whole product 2 * 3.
  NodePtr ParseBinary(int level) {
    if (level == kLevels) return ParseUnary();
    NodePtr left = ParseBinary(level + 1);
    // Each operator of a chain nests the tree one level deeper.
    struct Chain {
      int links = 0;
      // Runs on a return and on an exception alike, so the levels of a chain are given back even
      // if one of its operands fails to parse.
      ~Chain() { t_nesting -= links; }
    } chain;
    while (Peek().kind == TokKind::Operator && OnLevel(level, Peek().text)) {
      Enter();
      ++chain.links;
      Token op = Take();
      // "^" binds to the right: 2^3^2 = 2^(3^2).
      NodePtr right = ParseBinary(level == kLevels - 1 ? level : level + 1);
      left = Binary(op, std::move(left), std::move(right));
      // The right side was parsed on this same level and has already taken the rest of the "^"
      // chain.
      if (level == kLevels - 1) break;
    }
    return left;
  }

  // A sign binds tighter than the binary operators, "^" included, so -2^2 is read as (-2)^2.
  // Prefix operators may be stacked, and each one counts as a nesting level.
  NodePtr ParseUnary() {
    if (Peek().kind == TokKind::Operator &&
        (Peek().text == "-" || Peek().text == "+" || Peek().text == "!" || Peek().text == "~")) {
      Token op = Take();
      Depth depth(*this);
      NodePtr a = ParseUnary();
      const rFuncUtil* t = a->GetType();
      const std::string& o = op.text;
      // Unary plus checks the type but adds no node; the operand itself is returned.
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
        // A name followed by "(" is looked up among the functions alone. A bare name tries the
        // variables first, so a variable hides a function of the same name unless the brackets are
        // written.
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
    // Reached at the end of the text and on an operator that cannot start an operand, such as the
    // "*" in "1 + * 2".
    Unexpected();
  }

  // The caller must have seen the "(", which is taken here without a test.
  NodePtr ParseCall(const Token& name) {
    Token open = Take();
    std::vector<NodePtr> args;
    if (IsOp(")")) {
      Take();
    } else {
      for (;;) {
        // Tested before each argument, so "f(1," reports the unmatched "(". In "f(1,)" the
        // argument parse fails on the ")" instead.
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
    auto* ev = v ? dynamic_cast<rExpressionVariable*>(v) : nullptr;
    // An expression variable's type would compile its text: the use only
    // notes that one was read.
    if (uses_) uses_->push_back({name.text, v && !ev ? v->GetValType() : nullptr, ev != nullptr});
    if (!v) return Call(name, {});
    const rFuncUtil* type = nullptr;
    if (ev) {
      try {
        // The levels are held while the variable's own text is compiled, so a long chain of
        // variables that name each other runs into the nesting limit.
        Depth nested(*this, kReferenceLevels);
        type = ev->CompileForReference();
      } catch (const rMathException& e) {
        // The range in e counts characters of the variable's text, not of this one. Title and
        // message are kept, but the range becomes that of the name here, to match the expression
        // set below.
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

  // The conversions a call applies unasked: int to double and vector to matrix. There is none from
  // double to int, so an int parameter does not accept 2.5.
  static bool Implicit(const rFuncUtil* from, const rFuncUtil* to) {
    return from == to || (from == TInt() && to == TDouble()) || (from == TVector() && to == TMatrix());
  }

  NodePtr Call(const Token& name, std::vector<NodePtr> args) {
    std::vector<const rFuncUtil*> types;
    for (const NodePtr& a : args) types.push_back(a->GetType());
    const int n = int(args.size());
    const rFuncRegistry::Entry* found = nullptr;
    bool known = false;
    // The first registry with a match wins, even if the match needs conversions and a later
    // registry has an exact one. Within one registry Find is asked first, and the scan for
    // convertible arguments runs only if it returns null.
    for (const rFuncRegistry* r : regs_) {
      if (!r->HasName(name.text.c_str())) continue;
      known = true;
      found = r->Find(name.text.c_str(), types.data(), n);
      for (int i = 0; !found && i < r->Count(); ++i) {
        const rFuncRegistry::Entry& e = (*r)[i];
        if (e.name != name.text.c_str() || int(e.args.size()) != n) continue;
        bool fits = true;
        // The first entry that fits in index order is taken; the number of conversions is not
        // weighed, so the order of entries matters between overloads.
        for (int j = 0; fits && j < n; ++j) fits = Implicit(types[std::size_t(j)], e.args[std::size_t(j)]);
        if (fits) found = &e;
      }
      if (found) break;
    }
    if (!found) {
      // A name no registry has is unknown; a name that exists but takes other arguments is a type
      // mismatch that lists the given types.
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
    // args keeps ownership until the function node exists, so an exception before this point frees
    // the arguments. After it the node owns them.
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
    // nums also covers an int with a double. The int case is therefore tested before nums below,
    // or int operands would be turned into doubles.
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
      // 1 == 1.0 compares two doubles. Operands that are not both numbers must have the very same
      // type, with no conversion from vector to matrix.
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
      // Two ints stay int, while 1 + 2.5 is computed as 1.0 + 2.5. Strings can be joined with "+"
      // but have no "-".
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
      // A vector may be scaled from either side, but a matrix and a vector multiply only with the
      // matrix on the left.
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
      // 7 / 2 gets the integer division node, while 7 / 2.0 casts the 7 and divides doubles.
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
      // Vectors are converted to matrices first and the result is a matrix, so "." of two vectors
      // is not a scalar product. A matrix "*" a vector, in contrast, gives a vector.
      return Make<BinNode<rMatrix, rMatrix, rMatrix, MMul>>(op, Cast(std::move(a), TMatrix()), Cast(std::move(b), TMatrix()));
    }
    // "^"
    if (!nums) Mismatch(op, ta, tb);
    // Powers are computed in double even for ints: 2^3 has the type double.
    toDouble();
    return Make<BinNode<double, double, double, DPow>>(op, std::move(a), std::move(b));
  }

  // Both operands must already have type T; Binary casts mixed numbers beforehand. An operator
  // other than the first three is taken to be ">=".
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
  // Index of the next token in toks_; it stops at the End token, which is the last one.
  std::size_t pos_ = 0;
  std::vector<const rFuncRegistry*> regs_;
  // May be null, in which case no uses are recorded.
  std::vector<NameUse>* uses_;
};

// Null and empty text count as blank. The characters are those the tokenizer skips, so text that
// passes has at least one token or raises an error.
bool Blank(const char* text) {
  if (!text) return true;
  for (const char* p = text; *p; ++p)
    if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') return false;
  return true;
}

}  // namespace

// A null registry gives an empty table; the parser still adds the global registry.
rMathNode* rMathNode::MakeNode(const char* text, const rVariableSpace* space, const rFuncRegistry* registry) {
  rTQTable<const rFuncRegistry*> registries;
  if (registry) registries.Add(registry);
  return MakeNode(text, space, registries);
}

rMathNode* rMathNode::MakeNode(const char* text, const rVariableSpace* space,
                               const rTQTable<const rFuncRegistry*>& registries) {
  return rmath::Compile(text, space, registries, nullptr);
}

// Blank text yields null without an error, so callers must tell that apart from a tree. Bad text
// throws rMathException, and uses may then already hold the names read so far.
rMathNode* rmath::Compile(const char* text, const rVariableSpace* space,
                          const rTQTable<const rFuncRegistry*>& registries, std::vector<NameUse>* uses) {
  if (Blank(text)) return nullptr;
  Parser p(text, space, registries, uses);
  return p.Parse();
}
