/*
 * Routes parts between paired ports by keeping the entry port number in the part's holder data.
 * The first offer of a part at an outward port makes CheckCapacity announce it on the two signals,
 * and only then is the behaviour bound to the paired inward port asked for room. Add with a port
 * stores the entry number, Destination turns it into the port on the other side for ProcessEvent,
 * and Remove sets it back to 0. A pair is one shared index into outward_ and inward_, so both
 * tables grow and shrink together and InitInternalConnections renumbers them afterwards.
 */
#include "simulation/functionality/rsimflowproxy.h"

#include <string>

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "local/rxlt.h"
#include "scene/rmessage.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/resource/rsimresource.h"

namespace {
// Parts cross the proxy in either direction, so ports on both sides are given input and output
// together.
constexpr std::uint8_t kBothWays = rSimConnection::Input | rSimConnection::Output;
}

rSimFlowProxy::rSimFlowProxy()
    : dynamic_("DynamicConnections"),
      componentVar_("ComponentSignal", &component_, nullptr),
      portVar_("PortSignal", &portSignal_, nullptr),
      connections_("Connections", this) {
  AddProxyVariables();
  SetFlags(FlagOn);
}

rSimFlowProxy::rSimFlowProxy(const rSimFlowProxy& o)
    : rFunctionality(o),
      dynamic_("DynamicConnections"),
      componentVar_("ComponentSignal", &component_, nullptr),
      portVar_("PortSignal", &portSignal_, nullptr),
      connections_("Connections", this) {
  auto& src = const_cast<rSimFlowProxy&>(o);
  AddProxyVariables();
  dynamic_.SetValue(src.dynamic_.GetValue());
  componentVar_.CopyFromPtrVar(&src.componentVar_);
  portVar_.CopyFromPtrVar(&src.portVar_);
  // AddProxyPort appends to both tables, so index i here names the same pair as index i in the
  // source. The type is set again after each conversion, which leaves the port two-way whatever
  // the conversion did to it.
  for (int i = 0; i < o.outward_.Count(); ++i) {
    AddProxyPort(o.outward_[i]->port.GetName().c_str());
    ConvertConnectionPersistent(outward_[i]->port, o.outward_[i]->port);
    outward_[i]->port.SetType(kBothWays);
    inward_[i]->SetName(o.inward_[i]->GetName());
    ConvertConnectionPersistent(*inward_[i], *o.inward_[i]);
    inward_[i]->SetType(kBothWays);
  }
  // Numbers the ports once more after the conversions above, so that the Ids follow this object's
  // own table positions.
  InitInternalConnections();
  // A dynamic copy starts with its inward ports unbound; bindings made at run time are not
  // inherited.
  if (dynamic_.GetValue()) ClearInternalConnections();
  if (o.GetName()) SetName(o.GetName());
}

void rSimFlowProxy::AddProxyVariables() {
  componentVar_.SetFlags(520);
  portVar_.SetFlags(520);
  dynamic_.SetFlags(520);
  connections_.SetFlags(524);
  componentVar_.SetSourceResolver(GetFunctionalityResolver());
  portVar_.SetSourceResolver(GetFunctionalityResolver());
  AddVariable(&componentVar_);
  AddVariable(&portVar_);
  AddVariable(&dynamic_);
  AddVariable(&connections_);
}

rSimFlowProxy::~rSimFlowProxy() {
  for (int i = 0; i < outward_.Count(); ++i) delete outward_[i];
  for (int i = 0; i < inward_.Count(); ++i) delete inward_[i];
}

// Covers the outward side only: a number of N or more gives null, and the inward ports are reached
// through GetInternalConnection.
rSimConnection* rSimFlowProxy::GetConnection(std::uint16_t port) {
  return port < outward_.Count() ? &outward_[port]->port : nullptr;
}

const char* rSimFlowProxy::GetConnectionName(std::uint16_t port) {
  return port < outward_.Count() ? outward_[port]->port.GetName().c_str() : nullptr;
}

// Accepts both the pair index and the Id of an inward port. With N = 3, the values 1 and 4 both
// give inward_[1], while 6 and above give null.
rSimConnection* rSimFlowProxy::GetInternalConnection(std::uint16_t id) {
  const int n = inward_.Count();
  if (id < n) return inward_[id];
  if (id - n < n) return inward_[id - n];
  return nullptr;
}

// Unlike GetInternalConnection this takes the pair index alone; with N = 3 an Id such as 4 is
// refused with false.
bool rSimFlowProxy::SetInternalConnection(std::uint16_t port, rFunctionality* peer, std::uint16_t peerPort) {
  return port < inward_.Count() && ConnectPort(inward_[port], peer, peerPort);
}

// Adds a whole pair, whichever side is asked for, and returns the new port of that side. Every
// pair is then named by its position, which replaces earlier names: after a third call the ports
// are 1 to 3 on both sides, even if one had a name read from a stream.
rSimConnection* rSimFlowProxy::AddConnection(bool external) {
  AddProxyPort("Connection");
  for (int i = 0; i < outward_.Count(); ++i) {
    const std::string n = std::to_string(i + 1);
    outward_[i]->port.SetName(rxlt("Port%1", n.c_str()));
    inward_[i]->SetName(rxlt("Internal_Port%1", n.c_str()));
  }
  const int last = outward_.Count() - 1;
  return external ? &outward_[last]->port : inward_[last];
}

// Matches by address on the chosen side but deletes both halves of the pair, so the pointer passed
// in is dead once this returns true.
bool rSimFlowProxy::RemoveConnection(rSimConnection* port, bool external) {
  for (int i = 0; i < outward_.Count(); ++i) {
    if ((external && &outward_[i]->port == port) || (!external && inward_[i] == port)) {
      RemoveProxyPort(i);
      return true;
    }
  }
  return false;
}

void rSimFlowProxy::AddProxyPort(const char* name) {
  auto* out = new rProxyExternalConnection;
  out->port.SetName(name ? name : "");
  out->port.SetType(kBothWays);
  auto* in = new rSimConnection;
  in->SetType(kBothWays);
  outward_.Add(out);
  inward_.Add(in);
  InitInternalConnections();
}

// An index of -1 means the last pair; on an empty proxy that stays -1 and the range check returns.
void rSimFlowProxy::RemoveProxyPort(int index) {
  if (index == -1) index = outward_.Count() - 1;
  if (index < 0 || index >= outward_.Count()) return;
  // The peer's port still refers back to this proxy, so it is unbound while the inward connection
  // exists to lead to it.
  ConnectDynamically(index, nullptr, nullptr);
  delete outward_[index];
  delete inward_[index];
  outward_.RemoveAt(index);
  inward_.RemoveAt(index);
  InitInternalConnections();
}

// Ids depend on the pair count, so adding one pair moves the whole inward range: with two pairs
// the inward Ids are 2 and 3, with three pairs they are 3, 4 and 5.
void rSimFlowProxy::InitInternalConnections() {
  const int n = outward_.Count();
  for (int i = 0; i < n; ++i) {
    // SetId names an unnamed port; the names stay as they are otherwise.
    inward_[i]->SetId(std::uint16_t(n + i));
    outward_[i]->port.SetId(std::uint16_t(i));
  }
}

void rSimFlowProxy::ConnectDynamically(int index, rFunctionality* behaviour, rSimConnection* connection) {
  if (!rASSERT(index >= 0 && index < inward_.Count())) return;
  rSimConnection* in = inward_[index];
  // The old peer is found through the connection itself, so its back reference has to be cleared
  // before the new binding overwrites the peer and port kept in it.
  if (rFunctionality* old = in->GetConnection()) {
    if (rSimConnection* back = old->GetConnection(in->GetPort())) {
      back->SetConnection(nullptr, nullptr);
      back->SetPortA(0);
    }
  }
  if (behaviour) {
    if (!rASSERT(connection)) return;
    // The binding is written on both ends: the peer's port gets this proxy and the inward Id, and
    // the inward port gets the behaviour and the Id of the peer's port.
    connection->SetConnection(this, nullptr);
    connection->SetPortA(in->GetId());
  }
  in->SetConnection(behaviour, nullptr);
  if (connection) in->SetPortA(connection->GetId());
}

void rSimFlowProxy::ClearInternalConnections() {
  for (int i = 0; i < inward_.Count(); ++i) ConnectDynamically(i, nullptr, nullptr);
}

void rSimFlowProxy::Resolve() {
  rFunctionality::Resolve();
  if (!rASSERT(GetResource())) return;
  // The resolver is handed over again before Validate, because the one given at construction may
  // predate the component this behaviour now belongs to.
  componentVar_.SetSourceResolver(GetFunctionalityResolver());
  portVar_.SetSourceResolver(GetFunctionalityResolver());
  componentVar_.Validate();
  portVar_.Validate();
  for (int i = 0; i < outward_.Count(); ++i) ResolvePersistentConnection(outward_[i]->port);
  for (int i = 0; i < inward_.Count(); ++i) ResolvePersistentConnection(*inward_[i]);
}

void rSimFlowProxy::Open(rSimEngine*) {
  if (dynamic_.GetValue()) ClearInternalConnections();
  // Forgets the parts of an earlier run, so that a first offer is announced even if a part has the
  // same address as one seen before.
  for (int i = 0; i < outward_.Count(); ++i) outward_[i]->lastOffered = nullptr;
}

void rSimFlowProxy::Close(rSimEngine*) {
  if (!current_) return;
  // Remove sets current_ to null, so the pointer is kept locally for the steps that follow.
  rSimResource* part = current_;
  Remove(part);
  rSimEvent* e = part;
  // The part is itself an event; it leaves the engine's queue before Destroy so that no entry for
  // it stays behind.
  if (e->IsScheduled() && e->GetEngine()) e->GetEngine()->RemoveEvent(e);
  e->SetHolder(nullptr);
  e->Destroy();
  current_ = nullptr;
}

void rSimFlowProxy::Add(rSimResource* part, std::uint16_t port) {
  if (!rASSERT(GetNode()) || !part) return;
  GetNode()->AddChild(part);
  current_ = part;
  // The entry port is what Destination later reads to choose the way out.
  static_cast<rSimEvent*>(part)->SetHolderData(port);
}

void rSimFlowProxy::Add(rSimResource* part, const rMatrix*) {
  if (!rASSERT(GetNode()) || !part) return;
  current_ = part;
  GetNode()->AddChild(part);
}

void rSimFlowProxy::Remove(rSimResource* part) {
  if (!rASSERT(part)) return;
  part->Detach();
  static_cast<rSimEvent*>(part)->SetHolderData(0);
  // Clearing the mark lets the same part be announced again if it comes back to that port.
  for (int i = 0; i < outward_.Count(); ++i)
    if (outward_[i]->lastOffered == part) {
      outward_[i]->lastOffered = nullptr;
      break;
    }
  if (current_ == part) current_ = nullptr;
}

// The part leaves by the opposite side of the pair it came in by. With N = 3, entry port 1 leads
// to inward_[1], and entry port 4 leads to outward port 4 - 3 = 1.
rSimConnection* rSimFlowProxy::Destination(rSimResource* part) {
  if (!part) return nullptr;
  const std::uintptr_t e = static_cast<rSimEvent*>(part)->GetHolderData();
  const std::uintptr_t n = std::uintptr_t(outward_.Count());
  if (e < n) return inward_[int(e)];
  if (e - n < n) return &outward_[int(e - n)]->port;
  return nullptr;
}

bool rSimFlowProxy::CheckCapacity(rSimResource* part, std::uint16_t p, double* retry) {
  const int n = outward_.Count();
  if (p < n) {
    rProxyExternalConnection* out = outward_[p];
    if (part != out->lastOffered) {
      // Marked before the signals fire, so repeated offers of a waiting part, or one made from
      // inside a listener, do not announce it twice.
      out->lastOffered = part;
      // The port first, so that listeners of the part signal read it.
      if (rTSimSignal<int>* port = portVar_.Get()) port->SetValue(out->port.GetId());
      if (rTSimSignal<rSimResource*>* c = componentVar_.Get()) c->SetAndTrigger(part);
    }
    // Looked up after the trigger, so a binding that a listener makes during the announcement
    // already decides who is asked.
    rSimConnection* in = GetInternalConnection(out->port.GetId());
    if (in && in->GetConnection()) return in->GetConnection()->CheckCapacity(part, in->GetPort(), retry);
  } else if (p - n < n) {
    rSimConnection& out = outward_[p - n]->port;
    if (out.GetConnection()) return out.GetConnection()->CheckCapacity(part, out.GetPort(), retry);
  }
  // With no peer to ask there is no known waiting time, which is reported as -1.0.
  if (retry) *retry = -1.0;
  return false;
}

double rSimFlowProxy::ProcessEvent(rSimEvent* event, rSimEvent::Type* next) {
  if (!rASSERT(event)) return 0.0;
  rSimConnection* c = Destination(event->GetPart());
  rFunctionality* peer = c ? c->GetConnection() : nullptr;
  // A part with no way out is left idle rather than tried again.
  if (!peer) {
    if (next) *next = rSimEvent::Idle;
    return 0.0;
  }
  double retry = -1.0;
  if (peer->CheckCapacity(event->GetPart(), c->GetPort(), &retry)) {
    if (next) *next = rSimEvent::Transfer;
    return 0.0;
  }
  if (next) *next = rSimEvent::Processing;
  // A refusal with a positive retry time is passed on as it is, for example 0.5; the -1.0 that
  // stands for no known time becomes a wait of 1.0.
  return retry > 0.0 ? retry : 1.0;
}

bool rSimFlowProxy::ReadToken(rStream* s, rString& key) {
  switch (key.KeyIndex("ResourceSignal:PortSignal:Proxy:DynamicConnections:InternalProxy")) {
    case 1: return componentVar_.ReadValue(s) && s->Assert();
    case 2: return portVar_.ReadValue(s) && s->Assert();
    case 3: {
      rString name;
      *s >> name;
      if (!s->Assert()) return false;
      // The pair must exist before its outward port can be read. This also creates the inward
      // half, which a later InternalProxy entry fills by index.
      AddProxyPort(name.c_str());
      return outward_[outward_.Count() - 1]->port.Read(s);
    }
    case 4: {
      int v = 0;
      *s >> v;
      if (s->Assert()) dynamic_.SetValue(v != 0);
      return s->Assert();
    }
    case 5: {
      int index = -1;
      *s >> index;
      if (!s->Assert()) return false;
      if (index < 0 || index >= inward_.Count()) {
        // No such pair: the block is read and dropped.
        rSimConnection dropped;
        if (!dropped.Read(s)) return false;
        if (rMessageContext* context = rMessageContext::Get())
          context->AddMessage(rString(rxlt("Inward port %1 has no pair; it is not kept", std::to_string(index).c_str())));
        return true;
      }
      return inward_[index]->Read(s);
    }
    default: return rFunctionality::ReadToken(s, key);
  }
}

bool rSimFlowProxy::WriteContent(rStream* s) {
  if (!rFunctionality::WriteContent(s)) return false;
  // A reference still waiting to be resolved is written too, so saving before Resolve does not
  // lose it.
  if (componentVar_.Get() || componentVar_.IsPending()) {
    *s << "ResourceSignal ";
    componentVar_.WriteValue(s);
    *s << "\n";
  }
  if (portVar_.Get() || portVar_.IsPending()) {
    *s << "PortSignal ";
    portVar_.WriteValue(s);
    *s << "\n";
  }
  *s << "DynamicConnections " << (dynamic_.GetValue() ? 1 : 0) << "\n";
  // The outward ports are written first because reading them creates the pairs that the
  // InternalProxy indexes refer to.
  for (int i = 0; i < outward_.Count(); ++i) {
    *s << "Proxy ";
    outward_[i]->port.GetName().Write(*s);
    *s << "\n";
    outward_[i]->port.Write(s);
  }
  for (int j = 0; j < inward_.Count(); ++j) {
    *s << "InternalProxy " << j << "\n";
    inward_[j]->Write(s);
  }
  return s->Assert();
}
