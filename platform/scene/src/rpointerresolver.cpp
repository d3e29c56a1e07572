/*
 * Turns object pointers into reference texts and back, and tells registered clients when the
 * objects behind them become valid, become invalid or go away. SetValid drives Validate and
 * Invalidate, while DismissClients sends the final Dismiss. rClientResolver is client and resolver
 * at once: it forwards lookups to its source and hands the source's state changes on to its own
 * clients.
 */
#include "scene/rpointerresolver.h"

#include <algorithm>
#include <charconv>

// --- rPointerResolver ---------------------------------------------------------

rPointerResolver::~rPointerResolver() { DismissClients(); }

void rPointerResolver::SetValid(bool valid) {
  unsigned char v = valid ? 1 : 0;
  if (v == valid_) return;
  valid_ = v;
  // Clients added meanwhile are not told (they saw the new flag when they
  // registered); removed ones are skipped. The size is read on every step, as
  // a client may dismiss all the others.
  ++notifying_;
  std::size_t n = clients_.size();
  for (std::size_t i = 0; i < n && i < clients_.size(); ++i) {
    rPointerResolverClient* c = clients_[i];
    if (!c) continue;
    if (valid)
      c->Validate();
    else
      c->Invalidate();
  }
  // Notifications can nest when a client changes the flag again. Only the outermost one compacts,
  // because an outer loop still counts on its indices.
  if (--notifying_ == 0) Compact();
}

void rPointerResolver::Compact() { clients_.erase(std::remove(clients_.begin(), clients_.end(), nullptr), clients_.end()); }

void rPointerResolver::AddClient(rPointerResolverClient* client) {
  if (!client || HasClient(client)) return;
  clients_.push_back(client);
}

void rPointerResolver::RemoveClient(rPointerResolverClient* client) {
  auto it = std::find(clients_.begin(), clients_.end(), client);
  if (it == clients_.end() || !client) return;
  // While a notification runs the slot is only emptied: erasing it would shift the next client
  // into an index already visited, and that client would not be told.
  if (notifying_ > 0)
    *it = nullptr;
  else
    clients_.erase(it);
}

bool rPointerResolver::HasClient(const rPointerResolverClient* client) const {
  return client && std::find(clients_.begin(), clients_.end(), client) != clients_.end();
}

int rPointerResolver::ClientCount() const {
  return int(std::count_if(clients_.begin(), clients_.end(), [](auto* c) { return c != nullptr; }));
}

void rPointerResolver::DismissClients() {
  // Each client is taken off before it is told, so a client that removes
  // itself or destroys another client leaves no stale pointer behind.
  while (!clients_.empty()) {
    rPointerResolverClient* c = clients_.front();
    clients_.erase(clients_.begin());
    if (c) c->Dismiss();
  }
}

void* rPointerResolver::FindById(unsigned id) {
  for (Iterator it = Begin(), end = End(); it != end; ++it)
    if (unsigned(it->GetID()) == id) return it->GetPointer();
  return nullptr;
}

void* rPointerResolver::FindByName(const char* name) {
  rString wanted(name);
  for (Iterator it = Begin(), end = End(); it != end; ++it)
    if (it->GetName() == wanted) return it->GetPointer();
  return nullptr;
}

// An unnamed object is written by its id, as "#12". A name that itself begins with "#" gets a
// second one, so the name "#12" becomes "##12" and cannot be taken for an id.
rString rPointerResolver::MakeReference(void* object) {
  if (!object) return rString();
  rString name = GetName(object);
  if (name.IsEmpty()) return Format("#%u", GetID(object));
  if (name.At(0) == '#') return "#" + name;
  return name;
}

namespace {
// "#" followed by decimal digits only, fitting an unsigned id.
bool ParseId(const char* text, unsigned& id) {
  if (text[0] != '#' || text[1] < '0' || text[1] > '9') return false;
  const char* first = text + 1;
  const char* last = first;
  while (*last >= '0' && *last <= '9') ++last;
  if (*last) return false;
  // Digits too large for an unsigned make from_chars fail; ResolveReference then looks the whole
  // text up as a name.
  auto [end, ec] = std::from_chars(first, last, id);
  return ec == std::errc() && end == last;
}
}  // namespace

void* rPointerResolver::ResolveReference(const char* text) {
  if (IsNullReference(text)) return nullptr;
  unsigned id = 0;
  if (ParseId(text, id)) return ResolveID(id);
  // Undoes the doubling done by MakeReference: "##12" looks up the name "#12".
  if (text[0] == '#' && text[1] == '#') return ResolveName(text + 1);
  return ResolveName(text);
}

// --- rClientResolver ----------------------------------------------------------

rClientResolver::rClientResolver(rPointerResolver* source, bool valid) : rPointerResolver(valid), source_(source) {
  if (source_) source_->AddClient(this);
}

rClientResolver::~rClientResolver() {
  // Clients are dismissed here, while this class's overrides still answer; during the base
  // destructor virtual calls no longer reach them.
  DismissClients();
  if (source_) source_->RemoveClient(this);
  source_ = nullptr;
}

void* rClientResolver::ResolveName(const char* name) { return source_ ? source_->ResolveName(name) : nullptr; }
void* rClientResolver::ResolveID(unsigned id) { return source_ ? source_->ResolveID(id) : nullptr; }
rString rClientResolver::GetName(void* object) { return source_ ? source_->GetName(object) : rString(); }
unsigned rClientResolver::GetID(void* object) { return source_ ? source_->GetID(object) : 0u; }
rPointerResolver::Iterator rClientResolver::Begin() { return source_ ? source_->Begin() : Iterator(); }
rPointerResolver::Iterator rClientResolver::End() { return source_ ? source_->End() : Iterator(); }

void rClientResolver::Validate() { SetValid(true); }
void rClientResolver::Invalidate() { SetValid(false); }

void rClientResolver::Dismiss() {
  // The source is going away and already forgot this client; it must not be
  // asked anything more.
  source_ = nullptr;
  SetValid(false);
}

void rClientResolver::SetResolver(rPointerResolver* source) {
  if (source == source_) return;
  // Must come before the source changes: clients take down reference texts when invalidated, and
  // only the old source can name the objects they hold.
  SetValid(false);
  if (source_) source_->RemoveClient(this);
  source_ = source;
  if (source_) source_->AddClient(this);
  SetValid(source_ && source_->IsValid());
}
