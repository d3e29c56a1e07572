/*
 * Supplies what a component's behaviours share: name and Id, flags, variables, followers that are
 * switched along with it, stored references and the token format; ports, capacity and events get
 * neutral answers for derived classes to override. A behaviour is read or copied first, then
 * SetNode ties it to a node and its component, on which Id lookups and the variable space depend.
 * Resolve can then turn stored Ids into pointers, and Associate enters the variables in the
 * component's space under the behaviour's name. Later changes of name or variables are carried
 * into that space.
 */
#include "simulation/functionality/rfunctionality.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/rassert.h"
#include "foundation/renvironment.h"
#include "foundation/rstream.h"
#include "foundation/rtokenblock.h"
#include "foundation/rstrtrie.h"
#include "foundation/ruri.h"
#include "local/rxlt.h"
#include "rt/rtptrresolver.h"
#include "scene/rframe.h"
#include "scene/rmessage.h"
#include "scene/rtypename.h"
#include "scene/rvariable.h"
#include "scene/rvariablespace.h"
#include "service/rfeatures.h"
#include "simulation/functionality/rsimconnection.h"
#include "simulation/kinetra.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimtokens.h"
#include "simulation/resource/rsimworld.h"

namespace {

// The "Name::" prefix of a variable entered in the component's space.
const char* kScope = "::";

// For behaviour "Belt" and variable "Speed" this gives "Belt::Speed"; with a null behaviour name
// it gives "::Speed".
rString ScopedName(const char* behaviour, const rString& name) {
  rString r(behaviour ? behaviour : "");
  r += kScope;
  r += name;
  return r;
}

}  // namespace

// --- construction ---

rFunctionality::rFunctionality()
    : resolver_(std::make_unique<rTExcludeResolver<rFunctionality>>(this, nullptr)) {}

// Node, component and variables are not taken over: the copy has to be given its own node, and the
// derived constructors enter their own variables. The Id is kept, so references stored as Ids
// still match among behaviours copied together.
rFunctionality::rFunctionality(const rFunctionality& o)
    : rDLinkNode(o),
      rDllObject(o),
      rSmartTarget(o),
      rModuleObject(o),
      rSimSyncronized(o),
      id_(o.id_),
      flags_(o.flags_),
      resolver_(std::make_unique<rTExcludeResolver<rFunctionality>>(this, nullptr)) {
  // Called on this class, not on an override: the derived part of the copy
  // does not exist yet.
  rFunctionality::SetName(o.GetName());
  // The copy lives in another tree: it takes the synchronized behaviours as
  // their Ids, and Resolve finds their counterparts in the copy's component.
  if (o.syncronized_)
    for (rFunctionality* f : *o.syncronized_) storedSyncronized_.push_back(std::int32_t(ConvertPointerPersistent(f)));
  // Entries of a source that was not resolved yet stay as they were.
  storedSyncronized_.insert(storedSyncronized_.end(), o.storedSyncronized_.begin(), o.storedSyncronized_.end());
}

rFunctionality::~rFunctionality() {
  // Clients of the resolver go first, while it still works; then the weak
  // references to this behaviour are cleared before the members go.
  resolver_.reset();
  Invalidate();
}

// --- identity ---

void rFunctionality::SetName(const char* name) {
  const char* old = name_.get();
  if (!name && !old) return;
  // This also covers a call with the behaviour's own GetName(): without the early return, the
  // reset below would free the text before it is copied.
  if (name && old && std::strcmp(name, old) == 0) return;
  name_.reset();
  if (name) {
    std::size_t n = std::strlen(name);
    name_ = std::make_unique<char[]>(n + 1);
    std::memcpy(name_.get(), name, n + 1);
  }
  // Only variables already entered in the component's space carry the prefix, so before Associate
  // there is nothing to rename. Taking the name away leaves the old prefixes in place.
  if (!associated_ || !name) return;
  for (int i = 0; i < variables_.Count(); ++i) {
    rVariable* v = variables_[i].Get();
    if (!v) continue;
    // Variables here are plain values owned by the behaviour; none shares
    // data with another, so there is nothing to make unique first.
    const rString& current = v->GetName();
    int cut = current.Pos(kScope);
    rString base = current;
    // Keeps what follows the last "::". For "A::B::Speed" the first match at 1 gives "B::Speed",
    // the next at 4 gives "Speed". A name without a prefix skips the loop and stays whole.
    for (int at = cut; at >= 0; at = current.Pos(kScope, at + 1)) base = current.Substring(at + 2);
    v->SetName(ScopedName(name, base));
  }
}

const char* rFunctionality::GetName() const { return name_.get(); }

void rFunctionality::DeleteName() { name_.reset(); }

const char* rFunctionality::GetTypeName() const { return rRuntimeClassName(typeid(*this)); }

// With assignId false the Id stays as it was read or copied, which stored references rely on. With
// true a new one is drawn from the component, or -1 is set when there is none.
void rFunctionality::SetNode(rSimNode* node, bool assignId) {
  node_ = node;
  resource_ = node ? node->GetResource() : nullptr;
  if (resource_) resolver_->SetResolver(resource_->GetFunctionalityResolver());
  if (!assignId) return;
  if (!resource_) {
    id_ = -1;
    return;
  }
  int id = resource_->FindUniqueFunctionalityId();
  rASSERT(id != -1);
  id_ = id;
}

rPointerResolver* rFunctionality::GetNodeResolver() const {
  return resource_ ? resource_->GetNodeResolver() : nullptr;
}
rPointerResolver* rFunctionality::GetFeatureResolver() const {
  return resource_ ? resource_->GetFeatureResolver() : nullptr;
}
rPointerResolver* rFunctionality::GetVariableResolver() const {
  return resource_ ? resource_->GetVariableResolver() : nullptr;
}
rTExcludeResolver<rFunctionality>* rFunctionality::GetFunctionalityResolver() const { return resolver_.get(); }

// --- flags ---

void rFunctionality::SetFlag(FlagType bits) {
  flags_ = FlagType(flags_ | bits);
  // The hook gets the bits that were named, not whether they were set or cleared. flags_ is
  // changed first, so an override can look up the new state there.
  UpdateFlags(bits);
}

void rFunctionality::ClearFlag(FlagType bits) {
  flags_ = FlagType(flags_ & ~bits);
  UpdateFlags(bits);
}

void rFunctionality::SetFlags(FlagType flags) {
  flags_ = flags;
  // Here the hook gets the whole new value; bits that were just cleared are not in it.
  UpdateFlags(flags);
}

void rFunctionality::UpdateFlags(FlagType) {}

// --- synchronized behaviours ---

void rFunctionality::AddSyncronized(rFunctionality* f) {
  if (!rASSERT(f)) return;
  if (!syncronized_) syncronized_ = std::make_unique<rTQTable<rFunctionality*>>();
  syncronized_->Add(f);
  // List and watches are parallel: entry i of one belongs to entry i of the other, so both must be
  // changed together. The same behaviour added twice has two entries and is turned twice.
  syncWatches_.push_back(std::make_unique<SyncWatch>(f, this, &rFunctionality::SyncronizedDied));
}

void rFunctionality::RemoveSyncronized(rFunctionality* f) {
  if (!rASSERT(f)) return;
  if (!rASSERT(syncronized_)) return;
  // Takes out the first entry only; a behaviour added twice stays in the list once.
  int i = syncronized_->Find(f);
  if (i >= 0) {
    syncronized_->RemoveAt(i);
    syncWatches_.erase(syncWatches_.begin() + i);
  }
  if (syncronized_->Count() == 0) syncronized_.reset();
}

// Called by a watch when its behaviour dies. The entry is found by the watch and not by the
// behaviour, so with duplicates each watch removes the entry at its own index.
int rFunctionality::SyncronizedDied(rSmartPtrTarget*, SyncWatch* watch) {
  for (std::size_t i = 0; i < syncWatches_.size(); ++i) {
    if (syncWatches_[i].get() != watch) continue;
    syncronized_->RemoveAt(int(i));
    if (syncronized_->Count() == 0) syncronized_.reset();
    // The erase destroys the watch that is calling, so neither it nor the loop may go on
    // afterwards.
    syncWatches_.erase(syncWatches_.begin() + std::ptrdiff_t(i));  // the watch itself; it is done
    break;
  }
  return 0;
}

// The base has no state of its own to switch and only passes the call on to the synchronized
// behaviours.
void rFunctionality::Turn(bool on) {
  // A copy that was switched before its tree was resolved still finds its
  // synchronized behaviours.
  if (!storedSyncronized_.empty() && resource_) Resolve();
  if (!syncronized_) return;
  // Entries may turn others off, but the list itself is only changed by
  // Add/RemoveSyncronized; re-read the count at every step all the same.
  for (int i = 0; syncronized_ && i < syncronized_->Count(); ++i) (*syncronized_)[i]->Turn(on);
}

// --- ports: none here ---

bool rFunctionality::ConnectPort(rSimConnection* port, rFunctionality* peer, std::uint16_t peerPort) {
  // GetConnection answers null for a port the class does not have, and the connection is then
  // refused.
  if (!port) return false;
  port->SetConnection(peer, nullptr);
  port->SetPortA(peerPort);
  return true;
}

std::uint16_t rFunctionality::Connections() { return 0; }
rSimConnection* rFunctionality::GetConnection(std::uint16_t) { return nullptr; }
// Goes through the virtual GetConnection, so a class that overrides that one, as rConveyorPath
// does, gets working connections without overriding this.
bool rFunctionality::SetConnection(std::uint16_t port, rFunctionality* peer, std::uint16_t peerPort) {
  return ConnectPort(GetConnection(port), peer, peerPort);
}
bool rFunctionality::SupportsInternalConnections() { return false; }
std::uint16_t rFunctionality::InternalConnections() { return 0; }
rSimConnection* rFunctionality::GetInternalConnection(std::uint16_t) { return nullptr; }
bool rFunctionality::SetInternalConnection(std::uint16_t, rFunctionality*, std::uint16_t) { return false; }
bool rFunctionality::SupportsDynamicConnections() { return false; }
rSimConnection* rFunctionality::AddConnection(bool) { return nullptr; }
bool rFunctionality::RemoveConnection(rSimConnection*, bool) { return false; }
bool rFunctionality::ContainsPointer(void*) { return false; }
void rFunctionality::InvalidatePointer(void*) {}

// --- lifecycle ---

void rFunctionality::Resolve() {
  if (storedSyncronized_.empty()) return;
  if (!rASSERT(resource_)) return;
  std::vector<std::int32_t> ids;
  // Emptying the member first means a second call, for example from Turn, finds nothing and adds
  // no behaviour twice.
  ids.swap(storedSyncronized_);
  for (std::int32_t id : ids) {
    // An Id whose behaviour is not in this component has nothing to follow.
    if (rFunctionality* f = ConvertPointerNative(StoredRef(id))) AddSyncronized(f);
  }
}

void rFunctionality::RemapFeatures() {}
void rFunctionality::Evaluate() {}

// From here on AddVariable and RemoveVariable keep the component's space up to date themselves,
// and SetName renames the entries.
void rFunctionality::Associate() {
  associated_ = true;
  for (int i = 0; i < variables_.Count(); ++i)
    if (rVariable* v = variables_[i].Get()) AddVar(v);
}

// The variables keep their prefixed names, and AddVar leaves a prefixed name alone, so associating
// again does not prefix twice.
void rFunctionality::UnAssociate() {
  for (int i = 0; i < variables_.Count(); ++i)
    if (rVariable* v = variables_[i].Get()) RemVar(v);
  associated_ = false;
}

void rFunctionality::Finalize() {
  if (name_) return;
  // A behaviour outside a component (the world's container) has no counter
  // to draw a number from and stays unnamed.
  if (!resource_) return;
  // An unnamed rNote that draws 7 becomes "rNote_7". If its variables were entered before, as
  // "::Note", SetName turns them into "rNote_7::Note".
  rString name = Format("%s_%d", GetTypeName(), resource_->FindUniqueFunctionalityId());
  SetName(name.c_str());
}

void rFunctionality::Configure(rSimEngine*) {}
void rFunctionality::Open(rSimEngine*) {}
void rFunctionality::Halt(rSimEngine*) {}
void rFunctionality::Continue(rSimEngine*) {}
void rFunctionality::Close(rSimEngine*) {}
void rFunctionality::SetInitialState() {}
void rFunctionality::RestoreInitialState() {}
void rFunctionality::ClearInitialState() {}

// --- parts and events ---

void rFunctionality::Reschedule(rSimResource*) {}
void rFunctionality::Add(rSimResource*, std::uint16_t) {}
void rFunctionality::Add(rSimResource*, const rMatrix*) {}
void rFunctionality::Remove(rSimResource*) {}
rSimConnection* rFunctionality::Destination(rSimResource*) { return nullptr; }

bool rFunctionality::CheckCapacity(rSimResource*, const rMatrix*, double* retry) {
  // -1 tells the caller that no time is known at which asking again would help.
  if (retry) *retry = -1.0;
  return false;
}

bool rFunctionality::CheckCapacity(rSimResource*, std::uint16_t, double* retry) {
  if (retry) *retry = -1.0;
  return false;
}

bool rFunctionality::ProcessSyncronized() { return false; }

void rFunctionality::GetReportNames(const char*& component, const char*& behaviour) const {
  component = resource_ ? resource_->GetName() : nullptr;
  behaviour = GetName();
}
void rFunctionality::ProcessSignal(rSimSignal*) {}

// Answers that there is no further event; a behaviour that schedules parts must override this.
double rFunctionality::ProcessEvent(rSimEvent*, rSimEvent::Type* next) {
  if (next) *next = rSimEvent::Idle;
  return 0.0;
}

void rFunctionality::Update(double) {}
rFunctionality* rFunctionality::Clone() { return nullptr; }

// --- variables ---

void rFunctionality::AddVariable(rVariable* v) {
  if (!rASSERT(v)) return;
  // The group is the variable's index in the list, taken before the variable is added: the first
  // one gets 0.
  v->SetGroup(variables_.Count());
  variables_.Add(rTSmartPtr<rVariable>(v));
  if (associated_) AddVar(v);
}

void rFunctionality::RemoveVariable(rVariable* v) {
  int at = -1;
  for (int i = 0; i < variables_.Count(); ++i)
    if (variables_[i].Get() == v) {
      at = i;
      break;
    }
  if (at < 0 || !v) return;
  if (associated_) RemVar(v);
  variables_.RemoveAt(at);
  // Closes the gap so that group and index agree again: after removing 1 from 0, 1, 2 the former 2
  // becomes 1.
  for (int i = 0; i < variables_.Count(); ++i)
    if (rVariable* w = variables_[i].Get()) w->SetGroup(i);
}

void rFunctionality::AddVar(rVariable* v) {
  if (!v) return;
  // A name that already holds "::" is entered as it stands, whichever behaviour the prefix names.
  if (v->GetName().Pos(kScope) < 0) {
    v->SetName(ScopedName(GetName(), v->GetName()));
    v->SetFlag(3);
  }
  if (resource_) resource_->GetVariableSpace()->AddVar(v);
}

void rFunctionality::RemVar(rVariable* v) {
  if (v && resource_) resource_->GetVariableSpace()->Remove(v, false);
}

int rFunctionality::VariableCount() const { return variables_.Count(); }

rVariable* rFunctionality::GetVariable(int i) const { return variables_[i].Get(); }

// --- stored references ---

rFunctionality::StoredRef rFunctionality::ConvertPointerPersistent(const rFunctionality* f) const {
  // 0 is kept for null, so a behaviour needs another Id to be found again by ConvertPointerNative.
  return f ? StoredRef(std::uint32_t(f->GetId())) : 0;
}

rFunctionality::StoredRef rFunctionality::ConvertPointerStream(const rFunctionality* f) const {
  return ConvertPointerPersistent(f);
}

rFunctionality* rFunctionality::ConvertPointerNative(StoredRef id) const {
  if (id == 0) return nullptr;
  if (!rASSERT(resource_)) return nullptr;
  return resource_->ResolveFunctionality(id);
}

rFunctionality::StoredRef rFunctionality::ConvertNodePersistent(const rSimNode* n) const {
  return n ? StoredRef(std::uint32_t(n->GetId())) : 0;
}

rFunctionality::StoredRef rFunctionality::ConvertNodeStream(const rSimNode* n) const {
  return ConvertNodePersistent(n);
}

rSimNode* rFunctionality::ConvertNodeNative(StoredRef id) const {
  if (!rASSERT(resource_)) return nullptr;
  if (id == 0) return nullptr;
  return resource_->ResolveNode(id);
}

void rFunctionality::ConvertConnectionPersistent(rSimConnection& copy, const rSimConnection& source) const {
  if (source.GetInterfaceField()) {
    // The interfaces join this port again when the components are joined.
    copy.SetConnection(nullptr, nullptr);
    return;
  }
  copy.CopyFrom(source);
}

void rFunctionality::ResolvePersistentConnection(rSimConnection& port) {
  if (!rASSERT(resource_)) return;
  port.Resolve(this);
}

rFrame* rFunctionality::RemapFeatureFrame(rFrame* old) const {
  if (!old || !resource_) return nullptr;
  // The counterpart is found by name alone, so the feature in this component must be named like
  // the old frame. Null when there is none or it is not a frame feature.
  auto* feature = dynamic_cast<rFrameFeature*>(resource_->FindFrameFeature(old->GetName().c_str()));
  return feature ? feature->GetFrame() : nullptr;
}

// Answers false unless the behaviour sits on a node whose root is a world with a simulation; the
// argument is not used.
bool rFunctionality::AutoHalt(bool) {
  if (!node_) return false;
  auto* world = dynamic_cast<rSimWorld*>(node_->GetWorldRootNode());
  if (!world || !world->GetSimulation()) return false;
  return world->GetSimulation()->AutoHalt();
}

// --- display names ---

const char* rFunctionality::GetFriendlyName(const char* className) {
  static std::once_flag once;
  static rStrTrie* table = nullptr;  // kept for the life of the process
  // The language is read once per process, so a later change of the setting has no effect here.
  // call_once also makes other threads wait until the table is ready, which lets the plain pointer
  // be read below without a lock.
  std::call_once(once, [] {
    rString base = rEnvironment::GetValue<rStoreString>(rEnvironment::GetGlobal(), "L10n.Base");
    rString language = rEnvironment::GetValue<rStoreString>(rEnvironment::GetGlobal(), "L10n.Language");
    rUri uri(base.IsEmpty() ? rString("file:///.") : base);
    uri.ChangeToDir();
    // With no language set, the file is "en.nwd" in the base directory, and the table is its part
    // "rFunctionality.dat".
    uri += (language.IsEmpty() ? rString("en") : language).c_str();
    uri += ".nwd";
    uri.ChangeToFile();
    uri.SetFragment("rFunctionality.dat");
    try {
      std::unique_ptr<rStream> s(uri.Open(0));
      if (!s || !s->Assert()) return;
      auto trie = std::make_unique<rStrTrie>(*s);
      trie->Lock();
      // Handed over only after loading has succeeded; an exception before this leaves the table
      // null and frees the partial one.
      table = trie.release();
    } catch (const rException&) {
      // No table: the class names are shown.
    }
  });
  if (!className || !table) return className;
  const char* text = (*table)[className];
  return text ? text : className;
}

// --- token format ---

bool rFunctionality::Write(rStream* s) {
  *s << "Functionality \"" << GetTypeName() << "\"\n{\n";
  // Virtual: derived classes call the base version first and add their keys after Id, Name and
  // Flags.
  if (!WriteContent(s)) return false;
  *s << "}\n";
  return s->Assert();
}

bool rFunctionality::WriteContent(rStream* s) {
  *s << "Id " << int(id_) << "\n";
  if (name_) {
    // Quoted with the string's own escapes, so that a name holding a quote
    // reads back whole.
    *s << "Name ";
    rString(name_.get()).Write(*s);
    *s << "\n";
  }
  // Written as a signed 16-bit number, so 0x8000 appears as -32768; ReadToken masks with 0xffff
  // and gets 32768, the same bits, back.
  if (flags_ != 0) *s << "Flags " << int(std::int16_t(flags_)) << "\n";
  return s->Assert();
}

// Each key goes to the most derived ReadToken, which passes on what it does not know until the
// base version is reached. A false answer ends the read with an exception, leaving the behaviour
// partly filled.
bool rFunctionality::Read(rStream* s) {
  rTokenBlock block(s);
  if (!block.Open()) return false;
  rStringToken token;
  while (block.Next(token)) {
    rString key = token;
    if (!ReadToken(s, key)) {
      rString text = rString(rxlt("Error while parsering token ")) + "'" + key + "' ";
      // The line number is given only while the stream still works; otherwise the stream's own
      // error text is reported.
      if (s->Assert())
        text += rString(rxlt("At stream position ")) + Format("%d", s->GetLine());
      else
        text += rString(rxlt("Due streaming error ")) + s->GetErrorText();
      throw rMessage(text, 0);
    }
  }
  return s->Assert();
}

bool rFunctionality::ReadToken(rStream* s, rString& key) {
  long long v = 0;
  switch (key.KeyIndex("Id:Name:Flags:")) {
    case 1:
      *s >> v;
      id_ = std::int32_t(v);
      break;
    case 2: {
      rString name;
      *s >> name;
      // A failed read leaves the former name in place.
      if (s->Assert()) SetName(name.c_str());
      break;
    }
    case 3:
      *s >> v;
      // Set directly, without UpdateFlags: a class that derives state from the flags is not told
      // about them here.
      flags_ = FlagType(v & 0xffff);
      break;
    default:
      // Comments, and keys that no class reads (reported, a braced section
      // after them skipped).
      rSimTokens::SkipUnrecognised(s, key);
      break;
  }
  // An unknown key is no error in itself; only a failed stream makes the answer false.
  return s->Assert();
}
