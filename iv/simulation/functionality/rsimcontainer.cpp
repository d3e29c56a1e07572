#include "simulation/functionality/rsimcontainer.h"

#include "foundation/rstream.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/resource/rsimresource.h"

rSimContainer::rSimContainer() {
  input_.SetName("Input");
  input_.SetId(0);
  input_.SetType(rSimConnection::Input);
  output_.SetName("Output");
  output_.SetId(1);
  output_.SetType(rSimConnection::Output);
  SetFlags(FlagOn);
}

rSimContainer::rSimContainer(const rSimContainer& o) : rFunctionality(o) {
  input_.SetName(o.input_.GetName());
  output_.SetName(o.output_.GetName());
  ConvertConnectionPersistent(input_, o.input_);
  ConvertConnectionPersistent(output_, o.output_);
  input_.SetId(o.input_.GetId());
  input_.SetType(o.input_.GetType());
  output_.SetId(o.output_.GetId());
  output_.SetType(o.output_.GetType());
}

rSimContainer::~rSimContainer() {
  // The parts still kept stay where they are, idle and held by nobody, so
  // that neither they nor their queued events refer to this container.
  for (int i = 0; i < parts_.Count(); ++i) {
    rSimEvent* event = parts_[i];
    if (event->GetHolder() != this) continue;
    if (event->IsScheduled() && event->GetEngine()) event->GetEngine()->RemoveEvent(event);
    event->SetHolder(nullptr);
  }
  parts_.Clear();
}

rSimConnection* rSimContainer::GetConnection(std::uint16_t port) {
  switch (port) {
    case 0: return &input_;
    case 1: return &output_;
    default: return nullptr;
  }
}

bool rSimContainer::SetConnection(std::uint16_t port, rFunctionality* peer, std::uint16_t peerPort) {
  return ConnectPort(GetConnection(port), peer, peerPort);
}

void rSimContainer::Resolve() {
  rFunctionality::Resolve();
  if (!GetResource()) return;
  ResolvePersistentConnection(input_);
  ResolvePersistentConnection(output_);
}

bool rSimContainer::Contains(const rSimResource* part) const {
  for (int i = 0; i < parts_.Count(); ++i)
    if (parts_[i] == part) return true;
  return false;
}

void rSimContainer::Add(rSimResource* part, std::uint16_t) {
  if (part && !Contains(part)) parts_.Add(part);
}

void rSimContainer::Add(rSimResource* part, const rMatrix*) {
  if (part && !Contains(part)) parts_.Add(part);
}

void rSimContainer::Remove(rSimResource* part) {
  for (int i = 0; i < parts_.Count(); ++i)
    if (parts_[i] == part) {
      parts_.RemoveAt(i);
      return;
    }
}

rSimConnection* rSimContainer::Destination(rSimResource*) { return &output_; }

bool rSimContainer::CheckCapacity(rSimResource*, std::uint16_t, double* retry) {
  if (retry) *retry = 0.0;
  return true;
}

bool rSimContainer::CheckCapacity(rSimResource*, const rMatrix*, double* retry) {
  if (retry) *retry = 0.0;
  return true;
}

double rSimContainer::ProcessEvent(rSimEvent*, rSimEvent::Type* next) {
  if (next) *next = rSimEvent::Hold;
  return 0.0;
}

// "Connection" names the port, "Input" or "Output", and its block follows.
bool rSimContainer::ReadToken(rStream* s, rString& key) {
  if (key != "Connection") return rFunctionality::ReadToken(s, key);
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
  if (!rFunctionality::WriteContent(s)) return false;
  *s << "Connection \"Input\"\n";
  input_.Write(s);
  *s << "Connection \"Output\"\n";
  output_.Write(s);
  return s->Assert();
}
