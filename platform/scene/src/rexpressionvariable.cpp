/*
 * Gives a variable its value by compiling an expression text to a tree and evaluating that tree on
 * demand. CurrentValue does the work for plain reads, and EvaluateForReference builds on it but
 * turns a missing value into an exception. A failed compile is remembered with the state of the
 * spaces it saw, and CurrentValue tries again once that state differs. The flags compiling_ and
 * evaluating_ catch an expression that leads back to itself. ConvertOldText turns the older form,
 * a list of assignments, into a single expression.
 */
#include "scene/rexpressionvariable.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "foundation/rstream.h"
#include "foundation/rtexthook.h"
#include "rmathtokens.h"
#include "rvariablerenames.h"
#include "scene/rmathnode.h"
#include "scene/rmessage.h"
#include "scene/rsharedexpressions.h"
#include "scene/rvariablespace.h"

// Outlives the error it belongs to: ClearFailure deletes error_ but leaves the record, so reported
// still tells which text has already been shown.
struct rExpressionVariable::FailureRecord {
  rString reported;
  const rVariableSpace* spaces[kChain] = {};
  int counts[kChain] = {};
  unsigned renames = 0;  // rVariableRenameCount() at the failure
};

rExpressionVariable::FailureRecord& rExpressionVariable::Record() {
  if (!record_) record_ = new FailureRecord;
  return *record_;
}

rExpressionVariable::EvalScope::EvalScope(rExpressionVariable* v) : v_(v) {
  // Throwing before the flag is set matters: the destructor does not run for a scope whose
  // constructor throws, so the flag of the outer evaluation stays as it was.
  if (v_->evaluating_) v_->ThrowCircular();
  v_->evaluating_ = true;
}

rExpressionVariable::rExpressionVariable(const char* name, const char* expression)
    : rVariable(name), expression_(expression ? expression : "") {}

// Only the text is taken over; tree, error and failure record belong to one variable and are
// deleted by it.
rExpressionVariable::rExpressionVariable(const rExpressionVariable& o) : rVariable(o), expression_(o.expression_) {}

rExpressionVariable::~rExpressionVariable() {
  delete root_;
  delete error_;
  delete record_;
}

rVariable* rExpressionVariable::Clone() const { return new rExpressionVariable(*this); }

bool rExpressionVariable::Valid() const { return error_ == nullptr; }

void* rExpressionVariable::GetPtr() { return const_cast<void*>(CurrentValue()); }

bool rExpressionVariable::ReadValue(rStream* s) {
  if (!s) return false;
  rString text;
  if (!text.Read(*s)) return false;
  // The text is replaced only after a complete read, and compiling waits until the value or type
  // is asked for.
  expression_ = text;
  Invalidate();
  return s->GetError() == rStream::NoError;
}

bool rExpressionVariable::WriteValue(rStream* s) {
  if (!s) return false;
  expression_.Write(*s);
  return s->GetError() == rStream::NoError;
}

bool rExpressionVariable::ReadToken(const rString& key, rStream* s) {
  if (key == "Expression") {
    rString old;
    if (s && old.Read(*s)) ConvertFromOld(old.c_str(), "RESULT");
    // The token counts as handled even when its text could not be read, and the old expression
    // then stays.
    return true;
  }
  return rVariable::ReadToken(key, s);
}

void rExpressionVariable::Resolve(bool final) {
  rVariable::Resolve(final);
  // Names that were missing while reading may exist now.
  if (HasFailed()) Invalidate();
}

// May compile despite being const. It leaves the tree alone while a compile is running and does
// not retry a failure that is still current; errors end in a null type.
const rFuncUtil* rExpressionVariable::GetValType() const {
  auto* self = const_cast<rExpressionVariable*>(this);
  if (!root_ && !compiling_ && !(HasFailed() && !FailureStale())) {
    try {
      self->TryCompile();
    } catch (const rException&) {
      return nullptr;
    }
  }
  return root_ ? root_->GetType() : nullptr;
}

const rVariableSpace* rExpressionVariable::GetValidationSpace() const { return GetSpace(); }

rMathNode* rExpressionVariable::CompileText() {
  // Clears compiling_ on every way out, including a throw; a flag left set would make TryCompile
  // refuse for good.
  struct Flag {
    bool& f;
    explicit Flag(bool& b) : f(b) { f = true; }
    ~Flag() { f = false; }
  } flag(compiling_);
  if (rSharedExpressions* shared = GetSharedForms()) return shared->Compile(expression_.c_str(), GetValidationSpace());
  return rMathNode::MakeNode(expression_.c_str(), GetValidationSpace(), static_cast<const rFuncRegistry*>(nullptr));
}

bool rExpressionVariable::TryCompile() {
  // A compile that leads back here gets false without a recorded failure, whereas
  // CompileForReference throws in the same case.
  if (compiling_) return false;
  Invalidate();
  try {
    SetRoot(CompileText());
  } catch (const rMathException& e) {
    Fail(e);
    Report(e);
    return false;
  }
  return root_ != nullptr;
}

// The new text is kept even if it does not compile; the caller then gets the error as an
// exception.
void rExpressionVariable::SetExpression(const char* text) {
  expression_ = text ? text : "";
  Invalidate();
  // Compiled here only to tell the caller; the tree is built again when the
  // value is needed, so the typed form can add its cast.
  rMathNode* check = nullptr;
  bool failed = false;
  rMathException error("");
  try {
    check = CompileText();
  } catch (const rMathException& e) {
    Fail(e);
    Record().reported = expression_;  // the caller shows it
    failed = true;
    error = e;
  }
  delete check;
  // Listeners are told before the error is thrown, since they have to learn of the new text in
  // either case.
  NotifyChange();
  if (failed) throw error;
}

void rExpressionVariable::ConvertFromOld(const char* text, const char* resultName) {
  expression_ = ConvertOldText(text, resultName);
  Invalidate();
}

// Compiles on behalf of a referring expression. A new failure is recorded and thrown on, but while
// it stays current later calls return null without compiling again.
const rFuncUtil* rExpressionVariable::CompileForReference() {
  if (compiling_) ThrowCircular();
  if (root_) return root_->GetType();
  if (HasFailed()) {
    if (!FailureStale()) return nullptr;
    ClearFailure();
  }
  try {
    SetRoot(CompileText());
  } catch (const rMathException& e) {
    Fail(e);
    throw;
  }
  return root_ ? root_->GetType() : nullptr;
}

const void* rExpressionVariable::EvaluateForReference() {
  const void* v = CurrentValue();
  if (!v) throw rUnknownValueException(rLocalText("Expression variable %1", GetName().c_str()));
  return v;
}

// Returns null if there is no usable tree. A request to recompile is met once; a second one, like
// other evaluation errors, leaves the function, and the scope object ends the evaluation.
const void* rExpressionVariable::CurrentValue() {
  EvalScope scope(this);
  if (HasFailed()) {
    if (!FailureStale()) return nullptr;
    Invalidate();
  }
  if (!root_ && !TryCompile()) return nullptr;
  try {
    return root_->Evaluate();
  } catch (const rRecompileException&) {
    if (!TryCompile()) return nullptr;
    return root_->Evaluate();
  }
}

// Takes ownership of the tree. Passing the tree already held does nothing, as deleting it would
// leave root_ dangling.
void rExpressionVariable::SetRoot(rMathNode* root) {
  if (root == root_) return;
  delete root_;
  root_ = root;
}

void rExpressionVariable::Invalidate() {
  SetRoot(nullptr);
  ClearFailure();
}

int rExpressionVariable::TextLength() const { return rmath::CharOffset(expression_.c_str(), expression_.Length()); }

void rExpressionVariable::Fail(const rMathException& e) {
  delete error_;
  error_ = new rMathException(e);
  FailureRecord& r = Record();
  Fingerprint(r.spaces, r.counts);
  r.renames = rVariableRenameCount();
}

void rExpressionVariable::FailBlank() { Fail(rMathException(rLocalText("Expression is blank"))); }

void rExpressionVariable::ClearFailure() {
  delete error_;
  error_ = nullptr;
}

// Notes the address and count of each space along the filter chain, up to kChain of them; places
// past the end get null and 0.
void rExpressionVariable::Fingerprint(const rVariableSpace** spaces, int* counts) const {
  const rVariableSpace* s = GetValidationSpace();
  for (int i = 0; i < kChain; ++i) {
    spaces[i] = s;
    counts[i] = s ? s->Count() : 0;
    auto* filter = dynamic_cast<const rFilterVarSpace*>(s);
    s = filter ? filter->GetVarSpace() : nullptr;
  }
}

bool rExpressionVariable::FailureStale() const {
  // A rename need not alter the address or count of a space, so renames are compared separately.
  if (rVariableRenameCount() != (record_ ? record_->renames : 0u)) return true;
  const rVariableSpace* spaces[kChain];
  int counts[kChain];
  Fingerprint(spaces, counts);
  for (int i = 0; i < kChain; ++i)
    if (spaces[i] != (record_ ? record_->spaces[i] : nullptr) || counts[i] != (record_ ? record_->counts[i] : 0))
      return true;
  return false;
}

void rExpressionVariable::Report(const rMathException& e) {
  // The same text is reported once, however often it fails; without a record, an empty text is
  // passed over.
  if (record_ ? record_->reported == expression_ : expression_.IsEmpty()) return;
  Record().reported = expression_;
  rMessage m(rLocalText("Expression variable %1", GetName().c_str()), e.GetError(), rMessage::Error);
  rMessageContext::Get()->AddError(m);
}

void rExpressionVariable::ThrowCircular() const {
  throw rMathException(rLocalText("Circular reference to %1", GetName().c_str()));
}

// ------------------------------------------------------- the older form ---

namespace {
constexpr std::size_t kMaxConverted = 64 * 1024;
}

// Inserts each assigned text where its name is used later and returns what was assigned to
// resultName. For "a=x+1;RESULT=a*2", a is stored as "x+1" and the result becomes "(x+1)*2";
// without the parentheses the product would bind first. Text that cannot be split into tokens, or
// never assigns the result, comes back unchanged.
rString rExpressionVariable::ConvertOldText(const char* text, const char* resultName) {
  if (!text) return rString();
  std::vector<rmath::Token> toks;
  try {
    toks = rmath::Tokenize(text);
  } catch (const rMathException&) {
    return rString(text);
  }
  std::map<std::string, std::string> temps;
  std::string result;
  bool found = false;
  std::size_t i = 0;
  while (i < toks.size() && toks[i].kind != rmath::TokKind::End) {
    std::size_t end = i;
    // Relies on the End token closing the list, as the loop has no other bound.
    while (toks[end].kind != rmath::TokKind::End &&
           !(toks[end].kind == rmath::TokKind::Operator && toks[end].text == ";"))
      ++end;
    // Only a name, "=" and at least one further token count as an assignment; other statements are
    // skipped.
    if (end - i >= 3 && toks[i].kind == rmath::TokKind::Symbol && toks[i + 1].kind == rmath::TokKind::Operator &&
        toks[i + 1].text == "=") {
      std::string out;
      int cursor = toks[i + 2].start;
      for (std::size_t k = i + 2; k < end; ++k) {
        const rmath::Token& t = toks[k];
        out.append(text + cursor, std::size_t(t.start - cursor));
        auto temp = t.kind == rmath::TokKind::Symbol ? temps.find(t.text) : temps.end();
        // A name followed by "(" is a function call and stays, even if a temporary has the same
        // name.
        bool call = k + 1 < end && toks[k + 1].kind == rmath::TokKind::Operator && toks[k + 1].text == "(";
        if (temp != temps.end() && !call)
          out += "(" + temp->second + ")";
        else
          out.append(text + t.start, std::size_t(t.end - t.start));
        cursor = t.end;
      }
      // Temporaries used several times grow the text; a text that would grow
      // without bound is not converted.
      if (out.size() > kMaxConverted) return rString(text);
      // Stored after the right side is expanded, so a name may use its former value: "a=1;a=a+1"
      // leaves "(1)+1".
      temps[toks[i].text] = out;
      if (toks[i].text == (resultName ? resultName : "")) {
        result = out;
        found = true;
      }
    }
    // Steps over the ";" but stays on End, which stops the outer loop.
    i = toks[end].kind == rmath::TokKind::End ? end : end + 1;
  }
  return found ? rString(result) : rString(text);
}
