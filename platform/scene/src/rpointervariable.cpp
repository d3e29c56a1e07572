/*
 * Holds one pointer or a list of pointers that are stored as reference texts and turned into
 * objects through a resolver. A text that cannot be resolved yet is kept as pending, written back
 * unchanged, and tried again when the resolver reports itself valid. Both variable types register
 * as clients of their resolver, so that they can react to a rebuild or to its end. The single
 * variable also turns its target back into text before a rebuild, whereas the list leaves its
 * entries alone.
 */
#include "scene/rpointervariable.h"

#include "foundation/rstream.h"

namespace {
// Whether the resolver can name object at all (a name, or an id other than 0).
bool Nameable(rPointerResolver* r, void* object) {
  // MakeReference yields "#0" for an unnamed object with id 0, so a non-empty text alone does not
  // prove that the object can be found again.
  return r && object && (!r->GetName(object).IsEmpty() || r->GetID(object) != 0);
}
}  // namespace

// --- rPointerVariable ---------------------------------------------------------

rPointerVariable::rPointerVariable(const char* name, rPointerResolver* resolver) : rVariable(name) {
  SetResolver(resolver);
}

rPointerVariable::~rPointerVariable() {
  if (resolver_) resolver_->RemoveClient(this);
  resolver_ = nullptr;
}

void rPointerVariable::SetResolver(rPointerResolver* resolver) {
  if (resolver == resolver_) return;
  if (resolver_) resolver_->RemoveClient(this);
  resolver_ = resolver;
  if (resolver_) resolver_->AddClient(this);
  // A text the old resolver did not know may be known to the new one.
  failed_ = false;
  TryResolve();
}

void rPointerVariable::TryResolve() {
  // failed_ keeps GetValue from repeating a hopeless search on each call; it is cleared when the
  // text or the resolver changes, or when the resolver validates.
  if (!pending_ || failed_ || !resolver_ || !resolver_->IsValid()) return;
  if (void* target = resolver_->ResolveReference(stored_.c_str())) {
    AssignTarget(target);
    pending_ = false;
    stored_ = rString();
  } else if (GetRawTarget()) {
    // A reference taken down before a rebuild whose name is gone: the target
    // it held still lives, so it stays the value.
    pending_ = false;
    stored_ = rString();
  } else {
    // Kept (and written back) until the resolver changes again.
    failed_ = true;
  }
}

void rPointerVariable::Store(const rString& text) {
  // The old target has to go first: TryResolve keeps an existing target when a text is not found,
  // and would otherwise take the old one as the answer to the new text.
  AssignTarget(nullptr);
  failed_ = false;
  if (rPointerResolver::IsNullReference(text.c_str())) {
    pending_ = false;
    stored_ = rString();
    return;
  }
  stored_ = text;
  pending_ = true;
  TryResolve();
}

bool rPointerVariable::ReadValue(rStream* s) {
  if (!s) return false;
  rString text;
  if (!text.Read(*s)) return false;
  // A reference that names no object is not a read error; it stays pending.
  Store(text);
  return s->GetError() == rStream::NoError;
}

bool rPointerVariable::WriteValue(rStream* s) {
  if (!s) return false;
  GetReferenceText().Write(*s);
  return s->GetError() == rStream::NoError;
}

rString rPointerVariable::GetReferenceText() {
  // An unresolved reference is returned as it was read, so loading and saving does not lose it.
  if (pending_) return stored_;
  void* target = GetRawTarget();
  if (!target || !resolver_) return rString();
  return resolver_->MakeReference(target);
}

void rPointerVariable::Validate() {
  failed_ = false;
  TryResolve();
}

void rPointerVariable::Invalidate() {
  // The resolver is about to rebuild its objects: keep the target's text, so
  // that the object of the same name is found again afterwards.
  if (pending_) return;
  void* target = GetRawTarget();
  if (!Nameable(resolver_, target)) return;
  // The target itself is left in place. If the name is gone after the rebuild, TryResolve falls
  // back to it.
  stored_ = resolver_->MakeReference(target);
  pending_ = true;
  failed_ = false;
}

// The resolver has already taken this client off its list, so RemoveClient is not called. A
// pending text stays and can be resolved after SetResolver.
void rPointerVariable::Dismiss() { resolver_ = nullptr; }

void* rPointerVariable::GetValue() {
  TryResolve();
  return GetRawTarget();
}

void rPointerVariable::SetValue(void* target) {
  AssignTarget(target);
  NotifyValueSet();
}

void rPointerVariable::NotifyValueSet() {
  // A direct assignment overrides any waiting text; left pending, it would replace the new value
  // at the next TryResolve.
  pending_ = false;
  failed_ = false;
  stored_ = rString();
  NotifyChange();
}

void rPointerVariable::CopyFromPtrVar(rPointerVariable* other) {
  if (!other || other == this) return;
  if (other->pending_) {
    Store(other->stored_);
    return;
  }
  void* target = other->GetRawTarget();
  // Copying goes by text, so that this variable's own resolver picks its own object of that name.
  // Only a target that cannot be named is copied as a raw pointer, after Store has cleared the
  // pending state.
  if (Nameable(other->resolver_, target)) {
    Store(other->resolver_->MakeReference(target));
    return;
  }
  Store(rString());
  AssignTarget(target);
}

// --- rPointerListVariable -----------------------------------------------------

rPointerListVariable::rPointerListVariable(const char* name) : rValueOrderVariable(name) {}

bool rPointerListVariable::RemoveValueAt(int index) {
  if (index < 0 || index >= GetCount()) return false;
  return RemoveAt(index);
}

bool rPointerListVariable::SwapValues(int a, int b) {
  const int n = GetCount();
  if (a < 0 || a >= n || b < 0 || b >= n) return false;
  return Swap(a, b);
}

rPointerListVariable::~rPointerListVariable() {
  if (resolver_) resolver_->RemoveClient(this);
  resolver_ = nullptr;
}

void rPointerListVariable::SetRes(rPointerResolver* resolver) {
  if (resolver == resolver_) return;
  if (resolver_) resolver_->RemoveClient(this);
  resolver_ = resolver;
  if (resolver_) resolver_->AddClient(this);
  ResolvePending();
}

void rPointerListVariable::ResolvePending() {
  if (pending_.empty() || !resolver_ || !resolver_->IsValid()) return;
  std::vector<rString> waiting;
  // The texts are moved out first, so that the unresolved ones can go back into pending_ during
  // the loop. With "a", "b" and "c" waiting and "b" unknown, a and c are added now and "b" goes on
  // waiting.
  waiting.swap(pending_);
  for (rString& text : waiting) {
    if (void* object = resolver_->ResolveReference(text.c_str()))
      AddRaw(object);
    else
      pending_.push_back(std::move(text));
  }
}

void rPointerListVariable::ClearAll() {
  pending_.clear();
  // Removes from the end and asks for the count again after each removal.
  for (int n = GetCount(); n > 0; n = GetCount()) RemoveAt(n - 1);
}

bool rPointerListVariable::ReadValue(rStream* s) {
  if (!s || s->GetError()) return false;
  s->SkipBlanks();
  if (s->GetChar() != '{') {
    s->SetError(rStream::FormatError, "\"{\" expected before a reference list");
    return false;
  }
  // The old content is dropped only once the "{" has been seen. An error further on leaves the
  // items read up to that point.
  ClearAll();
  for (;;) {
    s->SkipBlanks();
    int c = s->Peek();
    if (c < 0) {
      s->SetError(rStream::EndOfStream, "Unexpected end of stream");
      return false;
    }
    if (c == '}') {
      s->GetChar();
      return true;
    }
    if (!ReadNewItem(s)) return false;
  }
}

bool rPointerListVariable::WriteValue(rStream* s) {
  if (!s) return false;
  *s << "{ ";
  for (int i = 0, n = GetCount(); i < n; ++i) {
    WriteItem(i, s);
    *s << " ";
  }
  // Unresolved references follow the resolved ones, so they survive a save although they are not
  // entries yet.
  for (const rString& text : pending_) {
    text.Write(*s);
    *s << " ";
  }
  *s << "}";
  return s->GetError() == rStream::NoError;
}

bool rPointerListVariable::ReadNewItem(rStream* s) {
  if (!s) return false;
  rString text;
  if (!text.Read(*s)) return false;
  if (!rPointerResolver::IsNullReference(text.c_str())) {
    // Each item passes through pending_: it becomes an entry at once if the resolver is valid and
    // knows it, and waits otherwise.
    pending_.push_back(text);
    ResolvePending();
  }
  return s->GetError() == rStream::NoError;
}

bool rPointerListVariable::WriteItem(int index, rStream* s) {
  if (!s) return false;
  SGetValueAt(index).Write(*s);
  return s->GetError() == rStream::NoError;
}

rString rPointerListVariable::SGetValueAt(int index) {
  if (index < 0 || index >= GetCount() || !resolver_) return rString();
  return resolver_->MakeReference(GetRawAt(index));
}

// Unlike an item read from a stream, a text that does not resolve now is refused and not kept for
// later.
bool rPointerListVariable::SAddValue(const rString& text) {
  void* object = resolver_ ? resolver_->ResolveReference(text.c_str()) : nullptr;
  return object && AddRaw(object);
}

bool rPointerListVariable::SRemoveValue(const rString& text) {
  void* object = resolver_ ? resolver_->ResolveReference(text.c_str()) : nullptr;
  return object && RemoveRaw(object);
}

bool rPointerListVariable::SInsertValue(const rString& text, int index) {
  // An index equal to the count is accepted and inserts at the end.
  if (index < 0 || index > GetCount()) return false;
  void* object = resolver_ ? resolver_->ResolveReference(text.c_str()) : nullptr;
  return object && InsertRaw(object, index);
}

void rPointerListVariable::Validate() { ResolvePending(); }

// Entries are weak: objects that die during a rebuild leave the list.
void rPointerListVariable::Invalidate() {}

void rPointerListVariable::Dismiss() { resolver_ = nullptr; }

void rPointerListVariable::CopyFromPtrListVar(rPointerListVariable* other) {
  if (!other || other == this) return;
  ClearAll();
  std::vector<rString> texts;
  // Nameable objects are copied as texts and resolved again by this list's resolver. Raw pointers
  // are taken over only when the other list has no resolver at all.
  for (int i = 0, n = other->GetCount(); i < n; ++i) {
    void* object = other->GetRawAt(i);
    if (Nameable(other->resolver_, object))
      texts.push_back(other->resolver_->MakeReference(object));
    else if (object && !other->resolver_)
      AddRaw(object);
  }
  texts.insert(texts.end(), other->pending_.begin(), other->pending_.end());
  pending_ = std::move(texts);
  ResolvePending();
}
