#include "scene/rvariablespace.h"

#include <algorithm>
#include <memory>

#include "foundation/rassert.h"
#include "foundation/rexception.h"
#include "foundation/rstream.h"
#include "foundation/rtexthook.h"
#include "foundation/rtokenblock.h"
#include "rt/rtarrayiterator.h"
#include "scene/rmessage.h"
#include "scene/rvariable.h"

struct rVariableSpace::IterAdapter {
  static int Count(rVariableSpace& s) { return int(s.vars_.size()); }
  static rVariable*& At(rVariableSpace& s, int i) { return s.vars_[std::size_t(i)].var; }
};

namespace {

void Erase(std::vector<rVariableSpace*>& list, rVariableSpace* s) {
  list.erase(std::remove(list.begin(), list.end(), s), list.end());
}

rMessageContext* ContextOf(rStream* s) {
  rMessageContext* c = rMessageContext::GetFrom(s);
  return c ? c : rMessageContext::Get();
}

// Posted, not raised: reading goes on.
void PostUnknown(rStream* s, const rString& what) {
  ContextOf(s)->AddMessage(rLocalText("Unknown token encountered") + ": " + what);
}

// Skips the braced section that may follow an unknown key or type. False
// when the stream ends inside it or is otherwise corrupt.
bool SkipSection(rStream* s) {
  rString fault;
  if (rTokenBlock::SkipSection(*s, &fault)) return true;
  if (!s->GetError()) s->SetError(rStream::FormatError, fault);
  return false;
}

bool Good(const rStream* s) { return s->GetError() == rStream::NoError; }

// Reads the "{" of block; fails the stream when something else follows.
bool ReadOpen(rTokenBlock& block, rStream* s) {
  rStringToken tok;
  if (block.Open(tok)) return true;
  if (Good(s))
    s->SetError(rStream::FormatError, Format("\"{\" expected at %s, found \"%s\"", s->GetLocation().c_str(), tok.c_str()));
  return false;
}

// The value text of a variable as it stands in its block.
rString ValueText(rVariable* v) {
  rMemoryStream ms;
  v->WriteValue(&ms);
  return rString(ms.GetText());
}

}  // namespace

rVariableSpace::~rVariableSpace() {
  std::vector<Entry> vars;
  vars.swap(vars_);
  pending_.clear();
  for (const Entry& e : vars) {
    Erase(e.var->spaces_, this);
    if (e.owned) delete e.var;
  }
}

int rVariableSpace::Count() const { return int(vars_.size()); }

rVariable* rVariableSpace::operator[](int i) const {
  return i >= 0 && i < int(vars_.size()) ? vars_[std::size_t(i)].var : nullptr;
}

rVariable* rVariableSpace::Find(const char* name) const {
  if (!name) return nullptr;
  for (const Entry& e : vars_)
    if (e.var->GetName() == name) return e.var;
  return nullptr;
}

int rVariableSpace::IndexOf(const rVariable* v) const {
  for (std::size_t i = 0; i < vars_.size(); ++i)
    if (vars_[i].var == v) return int(i);
  return -1;
}

bool rVariableSpace::Owns(const rVariable* v) const {
  int i = IndexOf(v);
  return i >= 0 && vars_[std::size_t(i)].owned;
}

void rVariableSpace::Add(rVariable* v) { Enter(v, true); }

void rVariableSpace::AddVar(rVariable* v) { Enter(v, false); }

void rVariableSpace::Enter(rVariable* v, bool owned) {
  if (!rASSERT(v)) return;
  if (IndexOf(v) >= 0) return;
  // One owner only: a variable another space owns is entered as borrowed.
  if (owned)
    for (rVariableSpace* s : v->spaces_)
      if (s->Owns(v)) owned = false;
  vars_.push_back(Entry{v, owned});
  v->spaces_.push_back(this);
  addRemoveEvent.Signal(this, v, true);
}

bool rVariableSpace::Remove(rVariable* v, bool deleteOwned) {
  if (IndexOf(v) < 0) return false;
  addRemoveEvent.Signal(this, v, false);
  // A handler may have taken it out already.
  int i = IndexOf(v);
  if (i < 0) return true;
  bool owned = vars_[std::size_t(i)].owned;
  vars_.erase(vars_.begin() + i);
  pending_.erase(std::remove(pending_.begin(), pending_.end(), v), pending_.end());
  Erase(v->spaces_, this);
  if (owned && deleteOwned) delete v;
  return true;
}

void rVariableSpace::Forget(rVariable* v) {
  if (IndexOf(v) < 0) return;
  // Views of the space drop the dying variable; it is only its base part
  // by now, good for its name and address.
  addRemoveEvent.Signal(this, v, false);
  int i = IndexOf(v);
  if (i >= 0) vars_.erase(vars_.begin() + i);
  pending_.erase(std::remove(pending_.begin(), pending_.end(), v), pending_.end());
}

void rVariableSpace::Clear() {
  while (!vars_.empty()) Remove(vars_.front().var);
}

rTIterator<rVariable*> rVariableSpace::Begin() {
  return rTIterator<rVariable*>(rTArrayIterator<rVariable*, rVariableSpace, IterAdapter>::Begin(this));
}

rTIterator<rVariable*> rVariableSpace::End() {
  return rTIterator<rVariable*>(rTArrayIterator<rVariable*, rVariableSpace, IterAdapter>::End(this));
}

void rVariableSpace::SetOwner(void* owner, ChangeCallback callback) {
  owner_ = owner;
  callback_ = callback;
}

void rVariableSpace::BatchBegin() { ++batch_; }

void rVariableSpace::Resolve(bool final) {
  // By index: resolving may add or remove variables.
  for (std::size_t i = 0; i < vars_.size(); ++i) vars_[i].var->Resolve(final);
}

void rVariableSpace::BatchEnd() {
  if (!rASSERT(batch_ > 0)) return;
  if (--batch_ > 0) return;
  // Each is taken off before it is told, so a callback that removes or
  // deletes a pending variable leaves nothing dangling behind.
  while (batch_ == 0 && !pending_.empty()) {
    rVariable* v = pending_.front();
    pending_.erase(pending_.begin());
    if (callback_) callback_(owner_, v);
  }
}

void rVariableSpace::VariableChanged(rVariable* v) {
  if (!v) return;
  if (batch_ > 0) {
    if (std::find(pending_.begin(), pending_.end(), v) == pending_.end()) pending_.push_back(v);
    return;
  }
  if (callback_) callback_(owner_, v);
}

// --- the block ---------------------------------------------------------------

bool rVariableSpace::Read(rStream* s) {
  if (!s || !Good(s)) return false;
  // The owner name after the keyword carries nothing the space needs.
  s->SkipBlanks();
  if (s->Peek() == '"') {
    rString dropped;
    if (!dropped.Read(*s)) return false;
  }
  rTokenBlock block(s);
  if (!ReadOpen(block, s)) return false;
  rStringToken key;
  for (;;) {
    if (!block.Next(key)) return block.IsClosed() && Good(s);
    if (!key.IsQuoted() && key == "Variable") {
      rString type;
      if (!type.Read(*s)) return false;
      if (!ReadVariable(s, type)) return false;
      continue;
    }
    PostUnknown(s, key);
    if (!SkipSection(s)) return false;
  }
}

bool rVariableSpace::ReadVariable(rStream* s, const rString& type) {
  std::unique_ptr<rVariable> v(rVariable::Create(type.c_str()));
  if (!v) {
    PostUnknown(s, "Variable " + type.Quoted());
    return SkipSection(s);
  }
  rTokenBlock block(s);
  if (!ReadOpen(block, s)) return false;
  rStringToken key;
  for (;;) {
    if (!block.Next(key)) {
      if (block.IsClosed() && Good(s)) break;
      return false;
    }
    bool known = !key.IsQuoted() && v->ReadToken(key, s);
    if (!Good(s)) return false;
    if (!known) {
      PostUnknown(s, key);
      if (!SkipSection(s)) return false;
    }
  }
  rVariable* existing = rVariableSpace::Find(v->GetName().c_str());
  if (!existing) {
    Add(v.release());
    return true;
  }
  // The owner made this one already (with its own steps, limits and flags):
  // it only takes the stored value.
  rMemoryStream text(ValueText(v.get()).Str());
  if (existing->ReadValue(&text))
    existing->NotifyChange();
  else
    ContextOf(s)->AddWarning(rLocalText("Invalid value of variable %1", existing->GetName().c_str()));
  return true;
}

bool rVariableSpace::Write(rStream* s) const {
  if (!s) return false;
  *s << "VariableSpace ";
  name_.Write(*s);
  *s << "\n{\n";
  for (const Entry& e : vars_) {
    if (!e.owned) continue;  // borrowed ones are stored by their owners
    *s << "Variable ";
    rString(e.var->GetTypeName()).Write(*s);
    *s << "\n{\n";
    e.var->WriteContent(s);
    *s << "}\n";
  }
  *s << "}\n";
  return Good(s);
}

// --- values as XML -------------------------------------------------------------

void rVariableSpace::SerializeValues(rXMLTree::Element& into) const {
  for (const Entry& e : vars_) {
    rString text = ValueText(e.var);
    // A value written as one quoted item (strings, addresses, references)
    // is kept as its plain text, as a stored string keeps it.
    rString plain;
    std::size_t used = 0;
    if (text.StartsWith("\"") && rString::Unquote(text.View(), plain, &used) && used == std::size_t(text.Length()))
      text = plain;
    into.AppendText("\n");
    rXMLTree::Element* value = into.AppendElement("VALUE");
    value->SetAttribute("name", e.var->GetName());
    value->SetText(text);
  }
  if (!vars_.empty()) into.AppendText("\n");
}

int rVariableSpace::ReadValues(const rXMLTree::Element& from) {
  int taken = 0;
  for (int i = 0; i < from.ChildCount(); ++i) {
    const rXMLTree::Element* value = from.GetChild(i) ? from.GetChild(i)->AsElement() : nullptr;
    if (!value || value->GetName() != "VALUE") continue;
    const char* name = value->GetAttribute("name");
    // Looked up now: a value read before may have changed the set.
    rVariable* v = name ? Find(name) : nullptr;
    if (!v) continue;
    rString text = value->GetText();
    if (ValueText(v).StartsWith("\"")) text = text.Quoted();
    rMemoryStream in(text.Str());
    if (!v->ReadValue(&in)) continue;
    v->NotifyChange();
    ++taken;
  }
  return taken;
}

// --- filtered space --------------------------------------------------------------

rVariable* rFilterVarSpace::Find(const char* name) const {
  if (rVariable* v = rVariableSpace::Find(name)) return v;
  return base_ ? base_->Find(name) : nullptr;
}
