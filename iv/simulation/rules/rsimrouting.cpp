/*
 * Holds at most one part at a time and passes it to one of its own output ports. CheckCapacity
 * admits a part, Add records the port it entered by, and ProcessEvent asks the route cell for an
 * output index and then asks that output's peer whether it has room. On acceptance the index is
 * stored in the event's holder data, where Destination reads it back; on refusal ProcessEvent
 * returns a wait. The ports belong to this object, and their place in the list is the number that
 * routing uses.
 */
#include "simulation/rules/rsimrouting.h"

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "local/rxlt.h"
#include "simulation/functionality/rsimconnection.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/rules/rsimrouterule.h"

namespace {
constexpr const char kRoutingSource[] = "iv/simulation/rules/rsimrouting";
// Flag words of the routing variables on the property sheet.
constexpr unsigned kConnectionsFlags = 524;
constexpr unsigned kProxyFlags = 520;
constexpr unsigned kRouteFlags = 31;
constexpr unsigned kSettingFlags = 536;
}  // namespace

rSimRouting::rSimRouting()
    : route_("Route"),
      connectionsVar_("Connections", this),
      flowProxyVar_("FlowProxy", &flowProxy_, nullptr),
      ruleComponent_("RuleComponent") {
  AddRoutingVariables();
}

rSimRouting::rSimRouting(const rSimRouting& o)
    : rContainerFunctionality(o),
      route_(o.route_),
      connectionsVar_("Connections", this),
      flowProxyVar_("FlowProxy", &flowProxy_, nullptr),
      ruleComponent_("RuleComponent") {
  AddRoutingVariables();
  // Must follow AddRoutingVariables, which sets the value to RuleProcessed and would overwrite the
  // copied setting.
  ruleComponent_.SetValue(o.ruleComponent_.GetValue());
  for (int i = 0; i < o.ports_.Count(); ++i) {
    const rSimConnection* source = o.ports_[i];
    rSimConnection* port = AddConnection(false);
    port->SetName(source->GetName());
    ConvertConnectionPersistent(*port, *source);
    port->SetType(0);
  }
  flowProxyVar_.CopyFromPtrVar(&const_cast<rSimRouting&>(o).flowProxyVar_);
}

rSimRouting::~rSimRouting() {
  for (rSimConnection* port : ports_) delete port;
  ports_.Clear();
}

// Shared by both constructors, so a copy registers its own variables instead of the source's.
void rSimRouting::AddRoutingVariables() {
  capacity_.SetFlags(kSettingFlags);
  connectionsVar_.SetFlags(kConnectionsFlags);
  flowProxyVar_.SetFlags(kProxyFlags);
  flowProxyVar_.SetSourceResolver(GetFunctionalityResolver());
  route_.SetFlags(kRouteFlags);
  ruleComponent_.SetFlags(kSettingFlags);
  ruleComponent_.AddNamedStep(RuleOwner, rxlt("Owner"));
  ruleComponent_.AddNamedStep(RuleProcessed, rxlt("Processed"));
  ruleComponent_.SetValue(RuleProcessed);
  AddVariable(&connectionsVar_);
  AddVariable(&flowProxyVar_);
  AddVariable(&route_);
  AddVariable(&ruleComponent_);
}

rSimConnection* rSimRouting::GetConnection(std::uint16_t port) {
  return port < ports_.Count() ? ports_[port] : nullptr;
}

rSimConnection* rSimRouting::AddConnection(bool) {
  auto* port = new rSimConnection;
  ports_.Add(port);
  Renumber();
  return port;
}

bool rSimRouting::RemoveConnection(rSimConnection* port, bool) {
  int i = ports_.Find(port);
  if (i < 0) return false;
  // The port leaves the list before it is deleted, so Renumber never touches a freed pointer. With
  // ports 0, 1 and 2, removing 1 turns the old 2 into 1, so an index kept from before the call may
  // now mean another port.
  ports_.RemoveAt(i);
  delete port;
  Renumber();
  return true;
}

void rSimRouting::Renumber() {
  for (int i = 0; i < ports_.Count(); ++i) ports_[i]->SetId(std::uint16_t(i));
}

void rSimRouting::Resolve() {
  rContainerFunctionality::Resolve();
  flowProxyVar_.SetSourceResolver(GetFunctionalityResolver());
  flowProxyVar_.Validate();
  for (rSimConnection* port : ports_) ResolvePersistentConnection(*port);
}

void rSimRouting::Evaluate() { InitChoices(); }

void rSimRouting::InitChoices() {
  rTQTable<rString>& choices = route_.GetChoices();
  // Evaluate and Configure both come here, so without clearing, each call would append the names
  // again.
  choices.Clear();
  if (rSimFlowProxy* proxy = flowProxyVar_.Get()) {
    // Names go in by port order, so a choice's position equals the output index.
    for (std::uint16_t i = 0; i < proxy->Connections(); ++i) choices.Add(rString(proxy->GetConnectionName(i)));
    return;
  }
  for (rSimConnection* port : ports_) choices.Add(port->GetName());
}

void rSimRouting::Configure(rSimEngine* engine) {
  route_.GetResult().Configure(engine);
  InitChoices();
}

void rSimRouting::Open(rSimEngine* engine) {
  route_.GetResult().Open(engine);
  currentPort_ = -1;
  // CheckCapacity refuses each part until this flag is set.
  SetFlag(FlagOn);
  rContainerFunctionality::Open(engine);
}

void rSimRouting::Close(rSimEngine* engine) {
  route_.GetResult().Close(engine);
  rContainerFunctionality::Close(engine);
}

int rSimRouting::Route(int port, rSimResource* component, const rFunctionality* routing) {
  return rSimResolveRoute(route_.GetResult(), port, component, routing);
}

void rSimRouting::Add(rSimResource* part, std::uint16_t port) {
  if (!rGlobalAssert(GetNode() != nullptr, kRoutingSource, __LINE__) || !part) return;
  GetNode()->AddChild(part);
  AddLogicalElement(part, true);
  // One value is enough because CheckCapacity admits a part only while none is held. ProcessEvent
  // hands it to the route decision.
  currentPort_ = port;
}

void rSimRouting::Remove(rSimResource* part) {
  if (!rGlobalAssert(part != nullptr, kRoutingSource, __LINE__)) return;
  rSimEvent* e = part;
  if (IsListedIn(parts_, e)) RemoveLogicalElement(part);
  part->Detach();
  // Zero is also a valid port number, so Destination has to be asked before the part is removed;
  // afterwards it would answer port 0.
  e->SetHolderData(0);
}

rSimConnection* rSimRouting::Destination(rSimResource* part) {
  if (!rGlobalAssert(part != nullptr, kRoutingSource, __LINE__)) return nullptr;
  const rSimEvent* e = part;
  return GetConnection(std::uint16_t(e->GetHolderData()));
}

// The retry value is written only on refusal; on success the caller's variable stays as it was.
bool rSimRouting::CheckCapacity(rSimResource* part, std::uint16_t port, double* retry) {
  if (TestFlag(FlagOn) && GetPartCount() < 1 && port < ports_.Count() && part && CheckLogicalCapacity(part))
    return true;
  if (retry) *retry = -1.0;
  return false;
}

// Placement by pose is always refused; parts enter through a numbered port.
bool rSimRouting::CheckCapacity(rSimResource*, const rMatrix*, double* retry) {
  if (retry) *retry = -1.0;
  return false;
}

double rSimRouting::ProcessEvent(rSimEvent* event, rSimEvent::Type* next) {
  if (!rGlobalAssert(event != nullptr, kRoutingSource, __LINE__)) return kRetry;
  if (next) *next = rSimEvent::Processing;
  rSimResource* part = event->GetPart();
  // With the owner setting and no node, the component is null and is passed on to Route as such.
  rSimResource* component = GetRuleComponent() == RuleProcessed ? part : (GetNode() ? GetNode()->GetResource() : nullptr);
  rSimFlowProxy* proxy = flowProxyVar_.Get();
  int index = Route(currentPort_, component, proxy ? static_cast<rFunctionality*>(proxy) : this);
  if (index < 0) return kRetry;
  rSimConnection* out = GetConnection(std::uint16_t(index));
  // GetConnection takes 16 bits, so an index of 65536 would wrap to port 0. Comparing the full
  // index with the count rejects it.
  rFunctionality* peer = out && index < ports_.Count() ? out->GetConnection() : nullptr;
  if (!peer) return kRetry;
  double retry = -1.0;
  if (peer->CheckCapacity(part, out->GetPort(), &retry)) {
    // Stored before Transfer is reported, because Destination finds the chosen output through this
    // value.
    event->SetHolderData(std::uintptr_t(index));
    if (next) *next = rSimEvent::Transfer;
    return 0.0;
  }
  // A negative answer means no estimate, as CheckCapacity above gives with -1, so the wait becomes
  // 0.25.
  if (retry < 0.0) return kRetry;
  // An answer of 0 would bring the part back at this very instant, again
  // and again.
  return retry >= kSmallestRetry ? retry : kSmallestRetry;
}

bool rSimRouting::ReadToken(rStream* s, rString& key) {
  // The case numbers follow the order of the keys in this string, counted from 1, so a new key
  // belongs at the end.
  switch (key.KeyIndex("Route:SimRule:FlowProxy:Connection:RuleComponent")) {
    case 1:
    case 2: return route_.GetResult().ReadToken(s, key);
    case 3: return flowProxyVar_.ReadValue(s) && s->Assert();
    case 4: {
      auto* port = new rSimConnection;
      // The list takes the port before its body is read, so the destructor frees it even when
      // reading fails.
      ports_.Add(port);
      return port->Read(s);
    }
    case 5: {
      rString word;
      *s >> word;
      if (!s->Assert()) return false;
      // Case is ignored, and a word other than "owner" selects RuleProcessed.
      ruleComponent_.SetValue(word.Lower() == "owner" ? RuleOwner : RuleProcessed);
      return true;
    }
    default: return rContainerFunctionality::ReadToken(s, key);
  }
}

bool rSimRouting::WriteContent(rStream* s) {
  if (!rContainerFunctionality::WriteContent(s)) return false;
  // A proxy reference that is still pending is written too, so saving before it resolves does not
  // lose it.
  if (flowProxyVar_.Get() || flowProxyVar_.IsPending()) {
    *s << "FlowProxy ";
    flowProxyVar_.WriteValue(s);
    *s << "\n";
  }
  if (!route_.GetResult().WriteContent(s)) return false;
  // Written in list order, since ReadToken appends ports as they come and their position decides
  // which output an index means.
  for (rSimConnection* port : ports_) {
    *s << "Connection \n";
    if (!port->Write(s)) return false;
  }
  *s << "RuleComponent " << (ruleComponent_.GetValue() == RuleOwner ? "Owner" : "Processed") << "\n";
  return s->Assert();
}
