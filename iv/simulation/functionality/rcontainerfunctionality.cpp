/*
 * Keeps the parts a behaviour holds together with the counts that depend on them. Parts enter
 * through AddLogicalElement and leave through RemoveLogicalElement, which move the shared blocks'
 * counts and the transition signal along with the list. CheckLogicalCapacity only answers whether
 * there is room and reserves nothing, so it has to be asked before a part is added. Close empties
 * the list at the end of a run and destroys the events, while the destructor merely unlinks what
 * is left.
 */
#include "simulation/functionality/rcontainerfunctionality.h"

#include <climits>

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "simulation/functionality/rtsimsignal.h"
#include "simulation/resource/rsimresource.h"

namespace {
// Capacities: none below 0, 999999 by default.
constexpr int kDefaultCapacity = 999999;
// The reference variables are not listed on their own line of the sheet.
constexpr unsigned kReferenceFlags = 512;

// A part is an event by inheritance; the upcast gives the object whose links the list uses.
rSimEvent* EventOf(rSimResource* part) { return part; }
}  // namespace

// --- rContainerFunctionality ---

rContainerFunctionality::rContainerFunctionality()
    : capacity_("Capacity", 0, INT_MAX),
      blocksVar_("CapacityBlocks", &blocks_),
      signalVar_("TransitionSignal", &signal_, nullptr) {
  AddContainerVariables();
}

rContainerFunctionality::rContainerFunctionality(const rContainerFunctionality& o)
    : rFunctionality(o),
      containerFlags_(o.containerFlags_),
      capacity_("Capacity", 0, INT_MAX),
      blocksVar_("CapacityBlocks", &blocks_),
      signalVar_("TransitionSignal", &signal_, nullptr) {
  AddContainerVariables();
  // Must follow AddContainerVariables, which writes the default: the other way round, the copy of
  // a container with capacity 3 would hold 999999.
  capacity_.SetValue(const_cast<rContainerFunctionality&>(o).capacity_.GetValue());
  auto& source = const_cast<rContainerFunctionality&>(o);
  blocksVar_.CopyFromPtrListVar(&source.blocksVar_);
  signalVar_.CopyFromPtrVar(&source.signalVar_);
}

void rContainerFunctionality::AddContainerVariables() {
  capacity_.SetValue(kDefaultCapacity);
  blocksVar_.SetFlag(kReferenceFlags);
  signalVar_.SetFlag(kReferenceFlags);
  blocksVar_.GetFilter().SetResolver(GetFunctionalityResolver());
  signalVar_.SetSourceResolver(GetFunctionalityResolver());
  AddVariable(&capacity_);
  AddVariable(&blocksVar_);
  AddVariable(&signalVar_);
}

rContainerFunctionality::~rContainerFunctionality() {
  // Parts still held stay alive but are no longer held by anybody, so that
  // neither they nor their queued events point at a dead behaviour.
  while (rSimEvent* e = parts_.head) {
    parts_.Remove(e);
    // Only a part that still names this container as its holder is unscheduled and released; one
    // that has a new holder keeps both its event and that holder.
    if (e->GetHolder() == this) {
      if (e->IsScheduled() && e->GetEngine()) e->GetEngine()->RemoveEvent(e);
      e->SetHolder(nullptr);
    }
  }
}

void rContainerFunctionality::Resolve() {
  rFunctionality::Resolve();
  if (!rASSERT(GetResource())) return;
  // The resolvers are fetched again before Validate, so that it works with the ones the behaviour
  // has now and not with those from construction.
  blocksVar_.GetFilter().SetResolver(GetFunctionalityResolver());
  signalVar_.SetSourceResolver(GetFunctionalityResolver());
  blocksVar_.Validate();
  signalVar_.Validate();
}

void rContainerFunctionality::Open(rSimEngine*) {}

void rContainerFunctionality::Close(rSimEngine*) {
  rSimEvent* e = parts_.head;
  while (e) {
    // Taken before the part is unlinked and destroyed, as e cannot lead on to the next one after
    // that.
    rSimEvent* next = rTDLinkList<rSimEvent>::Next(e);
    rSimResource* part = e->GetPart();
    if (!rASSERT(part)) {
      parts_.Remove(e);
      e = next;
      continue;
    }
    // The virtual Remove, so that a derived class can free what it keeps for the part, as
    // rConveyorPath does with its move record.
    Remove(part);
    // A derived Remove that keeps the part listed must not leave it counted.
    if (IsListedIn(parts_, e)) RemoveLogicalElement(part);
    if (e->IsScheduled() && e->GetEngine()) e->GetEngine()->RemoveEvent(e);
    // Comes after Remove, which may have detached the part, and before Destroy.
    if (part->IsStatic() && GetNode()) GetNode()->AddChild(part);
    e->Destroy();
    e = next;
  }
}

bool rContainerFunctionality::ReadToken(rStream* s, rString& key) {
  switch (key.KeyIndex("ContainerFlags:Capacity:CapacityBlocks:TransitionSignal")) {
    case 1: {
      int v = 0;
      *s >> v;
      // Only the low eight bits are kept: 257 is stored as 1.
      if (s->Assert()) containerFlags_ = std::uint8_t(v & 0xff);
      return s->Assert();
    }
    case 2: {
      int v = 0;
      *s >> v;
      if (s->Assert()) capacity_.SetValue(v);
      return s->Assert();
    }
    case 3: return blocksVar_.ReadValue(s) && s->Assert();
    case 4: return signalVar_.ReadValue(s) && s->Assert();
    default: return rFunctionality::ReadToken(s, key);
  }
}

bool rContainerFunctionality::WriteContent(rStream* s) {
  if (!rFunctionality::WriteContent(s)) return false;
  *s << "ContainerFlags " << int(containerFlags_) << "\n";
  *s << "Capacity " << capacity_.GetValue() << "\n";
  *s << "CapacityBlocks ";
  blocksVar_.WriteValue(s);
  *s << "\n";
  // A reference that is still pending is written too, so that saving does not lose it; with
  // neither a target nor a pending one the key is left out.
  if (signalVar_.Get() || signalVar_.IsPending()) {
    *s << "TransitionSignal ";
    signalVar_.WriteValue(s);
    *s << "\n";
  }
  return s->Assert();
}

void rContainerFunctionality::UpdateContainerFlags(ContainerFlags flags) {
  if (flags == containerFlags_) return;
  containerFlags_ = flags;
  for (rSimEvent* e = parts_.head; e; e = rTDLinkList<rSimEvent>::Next(e)) {
    rSimResource* part = e->GetPart();
    if (!part) continue;
    if (flags & ContainerAttach) {
      if (GetNode()) GetNode()->AddChild(part);
    } else {
      part->Detach();
    }
  }
}

// Pass append as false when the event has been linked into parts_ already, as InsertByPosition
// does; linking it twice would break the list. The blocks count up without a test of their limits,
// and the part's holder is not set here.
void rContainerFunctionality::AddLogicalElement(rSimResource* part, bool append) {
  if (!rASSERT(part)) return;
  if (append) parts_.AddTail(EventOf(part));
  for (int i = 0; i < blocks_.Count(); ++i)
    if (rSimCapacityBlock* b = blocks_[i].Get()) b->Increment(1);
  // Raised last, so that whatever reacts to it finds the list and the counts up to date.
  if (rTSimSignal<bool>* signal = signalVar_.Get()) signal->SetAndTrigger(true);
}

// Call it once for a part that was added: the list test guards only the unlinking, while the
// blocks count down and the signal falls on every call.
void rContainerFunctionality::RemoveLogicalElement(rSimResource* part) {
  if (!rASSERT(part)) return;
  rSimEvent* e = EventOf(part);
  if (IsListedIn(parts_, e)) parts_.Remove(e);
  e->SetHolder(nullptr);
  for (int i = 0; i < blocks_.Count(); ++i)
    if (rSimCapacityBlock* b = blocks_[i].Get()) b->Decrement(1);
  if (rTSimSignal<bool>* signal = signalVar_.Get()) signal->SetAndTrigger(false);
}

bool rContainerFunctionality::CheckLogicalCapacity(rSimResource* part) {
  if (!rASSERT(part)) return false;
  // The part still has its sender as holder at this point. No holder, or one that is not a
  // container, gives null, and then every listed block is tested.
  auto* previous = dynamic_cast<rContainerFunctionality*>(EventOf(part)->GetHolder());
  for (int i = 0; i < blocks_.Count(); ++i) {
    rSimCapacityBlock* b = blocks_[i].Get();
    if (!b) continue;
    // The sender counts the part in a block it shares with us already.
    if (previous && previous->ListsCapacityBlock(b)) continue;
    // With a block at 5 of 5, a part from a container that lists the block never gets to this
    // test, while one from elsewhere is refused.
    if (!b->CheckLogicalCapacity()) return false;
  }
  // Strictly below: with capacity 3 a part enters at count 2 and is refused at count 3, and
  // capacity 0 takes none.
  return parts_.count < capacity_.GetValue();
}

void rContainerFunctionality::AddCapacityBlock(rSimCapacityBlock* block) {
  if (block) blocks_.Add(block);
}

bool rContainerFunctionality::RemoveCapacityBlock(rSimCapacityBlock* block) {
  int i = blocks_.Find(block);
  if (i >= 0) blocks_.RemoveAt(i);
  return true;
}

int rContainerFunctionality::GetCapacityBlockCount() const { return blocks_.Count(); }

rSimCapacityBlock* rContainerFunctionality::GetCapacityBlock(int i) const {
  if (i < 0 || i >= blocks_.Count()) return nullptr;
  return blocks_[i].Get();
}

bool rContainerFunctionality::ListsCapacityBlock(const rSimCapacityBlock* block) const {
  // Null is answered before the search, so that it cannot match an empty entry.
  return block && blocks_.Find(block) >= 0;
}

bool rContainerFunctionality::UsesCapacityBlock(const rSimCapacityBlock*) const {
  rASSERT(!"UsesCapacityBlock is not supported");
  return false;
}

// --- rSimCapacityBlock ---

rSimCapacityBlock::rSimCapacityBlock() : capacity_("Capacity", 0, INT_MAX) {
  capacity_.SetValue(kDefaultCapacity);
  AddVariable(&capacity_);
}

// The count is not taken over; the copy starts at zero.
rSimCapacityBlock::rSimCapacityBlock(const rSimCapacityBlock& o) : rFunctionality(o), capacity_("Capacity", 0, INT_MAX) {
  capacity_.SetValue(const_cast<rSimCapacityBlock&>(o).capacity_.GetValue());
  AddVariable(&capacity_);
}

rSimCapacityBlock::~rSimCapacityBlock() = default;

void rSimCapacityBlock::Open(rSimEngine*) { count_ = 0; }

bool rSimCapacityBlock::ReadToken(rStream* s, rString& key) {
  if (key.KeyIndex("Capacity") != 1) return rFunctionality::ReadToken(s, key);
  int v = 0;
  *s >> v;
  if (s->Assert()) capacity_.SetValue(v);
  return s->Assert();
}

bool rSimCapacityBlock::WriteContent(rStream* s) {
  if (!rFunctionality::WriteContent(s)) return false;
  *s << "Capacity " << capacity_.GetValue() << "\n";
  return s->Assert();
}
