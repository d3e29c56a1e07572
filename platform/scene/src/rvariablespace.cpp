#include "scene/rvariablespace.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "foundation/rassert.h"
#include "foundation/rexception.h"
#include "foundation/rstream.h"
#include "foundation/rtexthook.h"
#include "foundation/rtokenblock.h"
#include "rt/rtarrayiterator.h"
#include "scene/rmessage.h"
#include "scene/rvariable.h"

namespace {

// Spaces up to this size are searched entry by entry: most hold a handful of
// variables, and tables for each would cost more memory than they save time.
constexpr std::size_t kIndexAbove = 16;
// The tables go again only well below that, so a space that hovers around
// the limit does not build them over and over.
constexpr std::size_t kIndexDropAt = 8;

}  // namespace

struct rVariableSpace::Index {
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  struct Slot {
    rVariable* first;   // the first of that name in the order of the space
    std::size_t count;  // how many variables of the space carry the name
  };
  // Names compare byte-wise and case-sensitively, as rString does.
  std::unordered_map<std::string, Slot, NameHash, std::equal_to<>> names;
  // The variables of pending_[pendingHead_...].
  std::unordered_set<const rVariable*> pending;

  static rVariable* FirstNamed(const std::vector<Entry>& vars, std::string_view name, const rVariable* skip) {
    for (const Entry& e : vars)
      if (e.var != skip && e.var->GetName().View() == name) return e.var;
    return nullptr;
  }
  // Counts v under its name. A variable that is not the last of the space
  // may come before the one that was first of its name.
  void Add(rVariable* v, bool last, const std::vector<Entry>& vars) {
    auto [it, fresh] = names.try_emplace(v->GetName().Str(), Slot{v, 0});
    ++it->second.count;
    if (!fresh && !last) it->second.first = FirstNamed(vars, it->first, nullptr);
  }
  // v no longer counts under name (it leaves, or it was renamed). Only
  // names the space holds more than once cost a search.
  void Drop(const rVariable* v, std::string_view name, const std::vector<Entry>& vars) {
    auto it = names.find(name);
    if (it == names.end()) return;
    if (--it->second.count == 0)
      names.erase(it);
    else if (it->second.first == v)
      it->second.first = FirstNamed(vars, name, v);
  }
};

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

rVariableSpace::rVariableSpace() = default;

rVariableSpace::~rVariableSpace() {
  std::vector<Entry> vars;
  vars.swap(vars_);
  index_.reset();
  pending_.clear();
  pendingHead_ = 0;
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
  if (index_) {
    auto it = index_->names.find(std::string_view(name));
    return it == index_->names.end() ? nullptr : it->second.first;
  }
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
  // A variable lists the few spaces it is in: asking it spares a search of
  // this space's entries.
  if (std::find(v->spaces_.begin(), v->spaces_.end(), this) != v->spaces_.end()) return;
  // One owner only: a variable another space owns is entered as borrowed.
  if (owned)
    for (rVariableSpace* s : v->spaces_)
      if (s->Owns(v)) owned = false;
  vars_.push_back(Entry{v, owned});
  v->spaces_.push_back(this);
  if (index_)
    index_->Add(v, true, vars_);
  else
    FitIndex();
  addRemoveEvent.Signal(this, v, true);
}

void rVariableSpace::EraseAt(int i) {
  rVariable* v = vars_[std::size_t(i)].var;
  if (index_) index_->Drop(v, v->GetName().View(), vars_);
  vars_.erase(vars_.begin() + i);
  Unpend(v);
  FitIndex();
}

void rVariableSpace::FitIndex() {
  if (!index_ && vars_.size() > kIndexAbove) {
    auto index = std::make_unique<Index>();
    index->names.reserve(vars_.size());
    for (const Entry& e : vars_) index->Add(e.var, true, vars_);  // in order: the first stays first
    for (std::size_t i = pendingHead_; i < pending_.size(); ++i) index->pending.insert(pending_[i]);
    index_ = std::move(index);
  } else if (index_ && vars_.size() <= kIndexDropAt) {
    index_.reset();
  }
}

void rVariableSpace::Renamed(rVariable* v, const rString& old) {
  if (!index_) return;
  index_->Drop(v, old.View(), vars_);
  index_->Add(v, false, vars_);
}

bool rVariableSpace::IsPending(rVariable* v) const {
  if (index_) return index_->pending.count(v) > 0;
  return std::find(pending_.begin() + pendingHead_, pending_.end(), v) != pending_.end();
}

void rVariableSpace::Unpend(rVariable* v) {
  if (index_ && index_->pending.erase(v) == 0) return;
  pending_.erase(std::remove(pending_.begin() + pendingHead_, pending_.end(), v), pending_.end());
  if (pendingHead_ >= pending_.size()) {
    pending_.clear();
    pendingHead_ = 0;
  }
}

bool rVariableSpace::Remove(rVariable* v, bool deleteOwned) {
  if (IndexOf(v) < 0) return false;
  addRemoveEvent.Signal(this, v, false);
  // A handler may have taken it out already.
  int i = IndexOf(v);
  if (i < 0) return true;
  bool owned = vars_[std::size_t(i)].owned;
  EraseAt(i);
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
  if (i >= 0) EraseAt(i);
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
  while (batch_ == 0 && pendingHead_ < pending_.size()) {
    rVariable* v = pending_[pendingHead_++];
    if (index_) index_->pending.erase(v);
    if (pendingHead_ == pending_.size()) {
      pending_.clear();
      pendingHead_ = 0;
    }
    if (callback_) callback_(owner_, v);
  }
}

void rVariableSpace::VariableChanged(rVariable* v) {
  if (!v) return;
  if (batch_ > 0) {
    if (IsPending(v)) return;
    pending_.push_back(v);
    if (index_) index_->pending.insert(v);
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
