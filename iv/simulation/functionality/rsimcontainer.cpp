/*
 * Stores parts under its node and in the list parts_, which must stay in step: Attach enters a
 * part in both and Remove takes it out of both. A part arrives from the event's hand-off, which
 * asks CheckCapacity, then calls Add, and later gets Hold from ProcessEvent. The two ports are
 * members with fixed numbers, and their peers stay in stored form until Resolve.
 */
#include "simulation/functionality/rsimcontainer.h"

#include "foundation/rassert.h"
#include "foundation/rmatrix.h"
#include "foundation/rstream.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/resource/rsimresource.h"

namespace {
constexpr unsigned kConnectionsFlags = 520;
}

rSimContainer::rSimContainer() : connections_("Connections", this) {
  // The name goes in before the Id, because SetId would give an unnamed port a default name.
  input_.SetName("Input");
  input_.SetId(0);
  input_.SetType(rSimConnection::Input);
  output_.SetName("Output");
  output_.SetId(1);
  output_.SetType(rSimConnection::Output);
  connections_.SetFlags(kConnectionsFlags);
  AddVariable(&connections_);
  SetFlags(FlagOn);
}

// The ports are converted rather than shared, so the copy refers to its peers by Id until its own
// Resolve. The connections variable is built anew, bound to this object.
rSimContainer::rSimContainer(const rSimContainer& o) : rContainerFunctionality(o), connections_("Connections", this) {
  input_.SetName(o.input_.GetName());
  output_.SetName(o.output_.GetName());
  ConvertConnectionPersistent(input_, o.input_);
  ConvertConnectionPersistent(output_, o.output_);
  input_.SetId(o.input_.GetId());
  input_.SetType(o.input_.GetType());
  output_.SetId(o.output_.GetId());
  output_.SetType(o.output_.GetType());
  connections_.SetFlags(kConnectionsFlags);
  AddVariable(&connections_);
}

rSimContainer::~rSimContainer() = default;

rSimConnection* rSimContainer::GetConnection(std::uint16_t port) {
  switch (port) {
    case 0: return &input_;
    case 1: return &output_;
    default: return nullptr;
  }
}

void rSimContainer::Resolve() {
  rContainerFunctionality::Resolve();
  if (!rASSERT(GetResource())) return;
  ResolvePersistentConnection(input_);
  ResolvePersistentConnection(output_);
}

void rSimContainer::Open(rSimEngine* engine) {
  SetFlag(FlagOn);
  rContainerFunctionality::Open(engine);
}

rSimResource* rSimContainer::GetPart(int i) const {
  rSimEvent* e = parts_.head;
  // Follows the links from the head, so the cost grows with i. An index past the end gives null; 0
  // or less gives the first part.
  for (; e && i > 0; --i) e = rTDLinkList<rSimEvent>::Next(e);
  return e ? e->GetPart() : nullptr;
}

bool rSimContainer::Contains(const rSimResource* part) const {
  if (!part) return false;
  const rSimEvent* e = part;
  // The holder alone is no proof: MoveToFunctionality sets it before it calls Add, so an entering
  // part already names this container while it is not yet listed. The list walk settles it.
  return e->GetHolder() == this && IsListedIn(parts_, e);
}

void rSimContainer::Attach(rSimResource* part) {
  if (!rASSERT(GetNode()) || !rASSERT(part)) return;
  GetNode()->AddChild(part);
  // A part added a second time is hung under the node again but not listed twice, which would
  // corrupt the links it carries in its own event.
  if (!Contains(part)) AddLogicalElement(part, true);
}

void rSimContainer::Add(rSimResource* part, std::uint16_t) {
  Attach(part);
  // The local matrix is relative to the parent, so the part is placed after Attach; the identity
  // puts it at the node's origin.
  if (part) part->Transform()->EditLocalMatrix() = rMatrix();
}

void rSimContainer::Add(rSimResource* part, const rMatrix* pose) {
  Attach(part);
  if (part && pose) part->Transform()->EditLocalMatrix() = *pose;
}

void rSimContainer::Remove(rSimResource* part) {
  if (!rASSERT(part)) return;
  const rSimEvent* e = part;
  // A part that is not listed is only detached, so the list and its count stay right.
  if (IsListedIn(parts_, e)) RemoveLogicalElement(part);
  part->Detach();
}

bool rSimContainer::CheckCapacity(rSimResource* part, std::uint16_t, double* retry) {
  const bool room = CheckLogicalCapacity(part);
  // The event takes a retry time that is not positive as 1.0: a full container answers -1, and a
  // transfer tried at time 5 is tried again at 6.
  if (retry) *retry = room ? 0.0 : -1.0;
  return room;
}

bool rSimContainer::CheckCapacity(rSimResource*, const rMatrix*, double* retry) {
  if (retry) *retry = -1.0;
  // This form refuses whatever room there is; Add with a pose does not ask it.
  return false;
}

double rSimContainer::ProcessEvent(rSimEvent*, rSimEvent::Type* next) {
  // On Hold the event is not queued again, so the returned delay has no effect and the part rests
  // until something schedules it.
  if (next) *next = rSimEvent::Hold;
  return 0.0;
}

// "Connection" names the port, "Input" or "Output", and its block follows.
bool rSimContainer::ReadToken(rStream* s, rString& key) {
  if (key != "Connection") return rContainerFunctionality::ReadToken(s, key);
  rString which;
  *s >> which;
  if (!s->Assert()) return false;
  switch (which.KeyIndex("Input:Output")) {
    case 1: return input_.Read(s);
    case 2: return output_.Read(s);
    default: return false;
  }
}

bool rSimContainer::WriteContent(rStream* s) {
  if (!rContainerFunctionality::WriteContent(s)) return false;
  *s << "Connection \"Input\"\n";
  input_.Write(s);
  *s << "Connection \"Output\"\n";
  output_.Write(s);
  return s->Assert();
}
