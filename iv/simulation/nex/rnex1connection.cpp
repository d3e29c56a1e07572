/*
 * Keeps a simulated component in step with a NEX controller and stores the link's settings in
 * layouts. Connect enters the object in the server's map by address, then registers with the
 * controller. State records arrive through Receive, which merges them under stateLock_ and posts
 * ApplyPosted for the outputs, while Update moves the bound joints. Inputs and commands go the
 * other way through client_ under callLock_, which is taken again by code already holding it and
 * so must stay re-entrant. A call that breaks the client leads to Disconnect, directly or by a
 * task posted to the main thread.
 */
#include "simulation/nex/rnex1connection.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/rassert.h"
#include "foundation/rinternet.h"
#include "foundation/rmainthread.h"
#include "foundation/rstream.h"
#include "foundation/rtokenblock.h"
#include "local/rxlt.h"
#include "scene/rmessage.h"
#include "simulation/control/rsimjointinfo.h"
#include "simulation/control/rsimrobotcontroller.h"
#include "simulation/functionality/rtsimsignal.h"
#include "simulation/kinetra.h"
#include "simulation/nex/rtavclient.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "simulation/wex/execution/rwexexecutor.h"

namespace {

const char* const kNoConnectionText = "NEX_NO_CONNECTION";
// The order is the numbering: KeyIndex counts from 1, so P_RESET gives 1 and P_ACTIVE gives 3, and
// PollProgramState switches on these numbers. Reordering the list would raise the wrong events.
const char* const kProgramStates = "P_RESET:P_STOP:P_ACTIVE:P_END:P_FREE";
constexpr double kDegreesPerRadian = 57.29577951308232;

bool IsWexExecutor(rFunctionality* f, void*) { return dynamic_cast<rWexExecutor*>(f) != nullptr; }

void WriteText(rStream* s, const char* key, const rString& text) {
  // An empty text writes no line, key included, so a later read leaves the variable at the value
  // it already has.
  if (text.IsEmpty()) return;
  *s << key << " ";
  text.Write(*s);
  *s << "\n";
}

void WriteRef(rStream* s, const char* key, rPointerVariable& v) {
  // A pending reference, one not resolved yet, is written too; otherwise saving before it is
  // resolved would lose it.
  if (!v.GetRawTarget() && !v.IsPending()) return;
  *s << key << " ";
  v.WriteValue(s);
  *s << "\n";
}

std::uint32_t ResolveThisHost() {
  rInternet* net = rInternet::GetGlobal();
  return net->GetHostByName(net->GetHostName().c_str());
}

// The static inside the function is built on first use, whatever the order of start-up. Being
// atomic, it can be swapped on one thread while Finalize reads it on another.
std::atomic<rNex1Connection::SelfAddressSource>& SelfAddress() {
  static std::atomic<rNex1Connection::SelfAddressSource> source{&ResolveThisHost};
  return source;
}

}  // namespace

// Returns the source in force until now, so that a caller can put it back. Null selects the host
// lookup again.
rNex1Connection::SelfAddressSource rNex1Connection::SetSelfAddressSource(SelfAddressSource source) {
  return SelfAddress().exchange(source ? source : &ResolveThisHost);
}

// ---------------------------------------------------------------------------
// construction

rNex1Connection::rNex1Connection() {
  programRoot_.SetValue(rString("C:/NEX/ROBOTER/NEX"));
  programPath_.SetValue(rString("/R1/Program/"));
  connected_.SetValue(false);
  receiving_.SetValue(false);
  AddVariables();
  SetFlags(FlagOn);
}

// A copy takes over settings and references but no live link: the client, the registered address
// and the time budgets are not copied, and both state variables start false.
rNex1Connection::rNex1Connection(const rNex1Connection& o)
    : rFunctionality(o),
      rEventClient(),
      rNex1Server::IClient() {
  localIp_.SetValue(o.localIp_.GetValue());
  vxWorksIp_.SetValue(o.vxWorksIp_.GetValue());
  tavIp_.SetValue(o.tavIp_.GetValue());
  programRoot_.SetValue(o.programRoot_.GetValue());
  programPath_.SetValue(o.programPath_.GetValue());
  connected_.SetValue(false);
  receiving_.SetValue(false);
  // The joint variables come with their names, values and steps; they must
  // exist before AddVariables, which makes only the missing ones.
  for (int i = 0; i < nex::kAxisCount; ++i) joints_[i].reset(new rTStepVariable<rString>(*o.joints_[i]));
  AddVariables();
  // CopyFromPtrVar is given a non-const source, hence the cast. The references are copied after
  // AddVariables has given the new variables their resolver.
  auto& src = const_cast<rNex1Connection&>(o);
  controllerVar_.CopyFromPtrVar(&src.controllerVar_);
  inVar_.CopyFromPtrVar(&src.inVar_);
  outVar_.CopyFromPtrVar(&src.outVar_);
  simulation_ = o.simulation_;
}

rNex1Connection::~rNex1Connection() {
  // Tasks posted to the main thread hold alive_, not the object. The store comes first so that a
  // task running later loads null and does nothing.
  alive_->store(nullptr);
  // UnAssociate disconnects; a behaviour deleted without it still leaves
  // the server's map, so no record is ever routed to a dead receiver.
  if (registeredAddress_)
    if (rNex1Server* server = rNex1Server::Instance()) server->RemoveClient(registeredAddress_);
  client_.reset();
}

void rNex1Connection::AddVariables() {
  own_.SetHolder(this);
  for (rVariable* v :
       {static_cast<rVariable*>(&localIp_), static_cast<rVariable*>(&vxWorksIp_), static_cast<rVariable*>(&tavIp_),
        static_cast<rVariable*>(&programRoot_), static_cast<rVariable*>(&programPath_)}) {
    v->SetFlags(v->GetFlags() | 3u);
    AddVariable(v);
  }
  for (rVariable* v : {static_cast<rVariable*>(&connected_), static_cast<rVariable*>(&receiving_)}) {
    v->SetFlags((v->GetFlags() | 3u) & ~(8u | 16u | 32u));
    AddVariable(v);
  }
  controllerVar_.SetFlags(controllerVar_.GetFlags() | 520u);
  AddVariable(&controllerVar_);
  AddVariable(&inVar_);
  AddVariable(&outVar_);
  for (rPointerVariable* p : {static_cast<rPointerVariable*>(&controllerVar_), static_cast<rPointerVariable*>(&inVar_),
                              static_cast<rPointerVariable*>(&outVar_)})
    p->SetSourceResolver(GetFunctionalityResolver());
  for (int i = 0; i < nex::kAxisCount; ++i) {
    if (!joints_[i]) {
      // Names count from 1 while axes count from 0: axis 0 is Joint1 and axis 11 is Joint12.
      joints_[i].reset(new rTStepVariable<rString>(Format("Joint%d", i + 1).c_str()));
      joints_[i]->SetFlags(joints_[i]->GetFlags() | 523u);
    }
    AddVariable(joints_[i].get());
  }
}

// ---------------------------------------------------------------------------
// behaviour lifecycle

void rNex1Connection::Resolve() {
  rFunctionality::Resolve();
  for (rPointerVariable* p : {static_cast<rPointerVariable*>(&controllerVar_), static_cast<rPointerVariable*>(&inVar_),
                              static_cast<rPointerVariable*>(&outVar_)}) {
    p->SetSourceResolver(GetFunctionalityResolver());
    p->Validate();
  }
  // Detaching first keeps a repeated Resolve from attaching the handler twice. The leading ::
  // below is needed because a plain Connect would name this class's own method.
  DisconnectFrom(controllerVar_.changeEvent);
  ::Connect(controllerVar_.changeEvent, this, &rNex1Connection::OnControllerVar, this);
}

void rNex1Connection::Evaluate() { own_.SetPart(GetResource()); }

void rNex1Connection::Associate() {
  rASSERT(GetResource());
  rFunctionality::Associate();
}

void rNex1Connection::UnAssociate() {
  rASSERT(GetResource());
  // Both steps come before the base call: Disconnect reaches the executor through GetResource,
  // which must still answer.
  DisconnectAll();
  Disconnect();
  rFunctionality::UnAssociate();
}

// Leaves the behaviour unconnected and its axes bound to the present controller. A link still open
// from before is dropped here, before WatchVariables attaches the change handlers.
void rNex1Connection::Finalize() {
  if (rSimRobotController* c = controllerVar_.Get()) controller_ = c;
  BuildJointMap();
  Disconnect();
  {
    // A record left over from an earlier link must not move the joints at the next Update.
    rMutexLock hold(stateLock_);
    dirty_ = false;
  }
  receiving_.SetValue(false);
  // This host's address is what the controller sends to, asked again at
  // each Finalize so that a changed address is registered; a host name that
  // does not resolve leaves the text as it was rather than "0.0.0.0".
  if (const std::uint32_t self = SelfAddress().load()()) tavIp_.SetValue(rInternet::AddressText(self));
  WatchVariables();
  simulation_ = FindSimulation();
  rFunctionality::Finalize();
}

// Runs at each Finalize, so it detaches before attaching, as Resolve does. The handler on
// connected_ is what turns a change of that variable into Connect or Disconnect.
void rNex1Connection::WatchVariables() {
  DisconnectFrom(connected_.changeEvent);
  ::Connect(connected_.changeEvent, this, &rNex1Connection::OnConnectedVar, this);
  for (auto& joint : joints_) {
    DisconnectFrom(joint->changeEvent);
    ::Connect(joint->changeEvent, this, &rNex1Connection::OnJointVar, this);
  }
}

// Null when there is no node, or when the root above it is not an rSimWorld; ApplyPosted then
// skips the animation.
Kinetra* rNex1Connection::FindSimulation() const {
  rSimNode* node = GetNode() ? GetNode() : GetResource();
  if (!node) return nullptr;
  auto* world = dynamic_cast<rSimWorld*>(node->GetWorldRootNode());
  return world ? world->GetSimulation() : nullptr;
}

void rNex1Connection::Configure(rSimEngine*) { BuildJointMap(); }

void rNex1Connection::Open(rSimEngine* engine) {
  own_.SetHolder(this);
  own_.SetPart(GetResource());
  own_.SetEngine(engine);
  if (engine) own_.Schedule(rSimEvent::Processing, 0.0);
  // The controller hears every input once at the start.
  if (rTSimSignalMap<bool>* map = inVar_.Get())
    for (int f = 0; f < map->GetFieldCount(); ++f)
      if (rSimSignal* signal = map->GetFieldSignal(f)->Get()) signal->ScheduleTrigger();
}

// Sends the same two calls as Continue, and in the same order. The client is tested again under
// the lock because it may have been dropped while this call waited.
double rNex1Connection::ProcessEvent(rSimEvent*, rSimEvent::Type* type) {
  if (type) *type = rSimEvent::Idle;
  if (!client_) return 0.0;
  rMutexLock hold(callLock_);
  if (forwarding_ && client_) {
    client_->Procedure17();
    client_->Procedure14();
  }
  PostDropIfBroken();
  return 0.0;
}

// Halt sends Procedure15 and then Procedure16; Continue follows with 17 and then 14. Both do
// nothing unless forwarding_ is set.
void rNex1Connection::Halt(rSimEngine*) {
  if (!client_ || !forwarding_) return;
  rMutexLock hold(callLock_);
  client_->Procedure15();
  client_->Procedure16();
  PostDropIfBroken();
}

void rNex1Connection::Continue(rSimEngine*) {
  if (!client_ || !forwarding_) return;
  rMutexLock hold(callLock_);
  client_->Procedure17();
  client_->Procedure14();
  PostDropIfBroken();
}

void rNex1Connection::Close(rSimEngine* engine) {
  // The event leaves the engine even when there is no client. Further down, the component's state
  // is kept even when forwarding_ is off; only the procedure calls depend on that flag.
  if (own_.IsScheduled() && engine) engine->RemoveEvent(&own_);
  if (!client_) return;
  // The pose the controller reached becomes the component's initial state.
  if (rSimResource* component = GetResource()) component->SetState();
  if (!forwarding_) return;
  rMutexLock hold(callLock_);
  client_->Procedure15();
  client_->Procedure16();
  client_->Procedure18();
  PostDropIfBroken();
}

rFunctionality* rNex1Connection::Clone() { return new rNex1Connection(*this); }

// ---------------------------------------------------------------------------
// connecting

void rNex1Connection::SetConnected(bool value) {
  if (connected_.GetValue() == value) return;
  // The guard marks the write as the object's own: the change notice it raises returns from
  // OnConnectedChanged at once instead of starting Connect or Disconnect again.
  guard_ = true;
  connected_.SetValue(value);
  guard_ = false;
}

int rNex1Connection::OnConnectedVar(rVariable*) {
  OnConnectedChanged();
  return 0;
}

void rNex1Connection::OnConnectedChanged() {
  if (guard_) return;
  if (connected_.GetValue())
    Connect();
  else
    Disconnect();
}

void rNex1Connection::Connect() {
  if (client_) return;
  rMutexLock hold(callLock_);
  dropped_ = false;
  // The variable may already read true, since setting it is what leads here. It is put back so
  // that each early return leaves it false; only the last line, with everything done, sets it.
  SetConnected(false);
  const rString local = localIp_.GetValue();
  const rString vx = vxWorksIp_.GetValue();
  // A missing address ends the attempt without a message; connected_ falling back to false is the
  // only sign.
  if (local.IsEmpty() || vx.IsEmpty()) return;
  // With a connect budget every step takes what is left of it.
  using Clock = std::chrono::steady_clock;
  const bool bounded = connectBudget_ > 0.0;
  // The deadline is fixed once and left() measures against it. With a budget of 5 s and 2 s spent
  // on the lookup, the next step gets 3 s; past the deadline left() stays at 0.
  const Clock::time_point until =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(connectBudget_));
  auto left = [&] { return std::max(0.0, std::chrono::duration<double>(until - Clock::now()).count()); };
  registeredAddress_ = bounded ? rInternet::GetGlobal()->GetHostByName(vx.c_str(), left())
                               : rInternet::GetGlobal()->GetHostByName(vx.c_str());
  // Zero stands both for a name that did not resolve and for having no entry in the server's map,
  // which is what the destructor tests.
  if (!registeredAddress_) {
    Post(rString(rxlt("Unable to resolve VxWorksIP address")));
    return;
  }
  rNex1Server* server = rNex1Server::Instance();
  // The entry is made before Register, so that a receiver is in the map by the time the controller
  // has an address to send to.
  if (!server->AddClient(this, registeredAddress_)) {
    // The entry is another connection's: never remove it on our behalf.
    registeredAddress_ = 0;
    Post(rString(rxlt("VxWorksIP address already in use")));
    return;
  }
  // Undoes the attempt so far. It may be used only after AddClient has succeeded, because it
  // removes the entry kept under registeredAddress_.
  auto dropClient = [&] {
    client_.reset();
    server->RemoveClient(registeredAddress_);
    registeredAddress_ = 0;
  };
  const rString registration = tavIp_.GetValue();
  // Nothing left of the budget: the client gets the shortest wait there is
  // and fails as a connection that could not be made.
  client_ = std::make_unique<rTavClient>(local.c_str(), registration.c_str(), bounded ? std::max(left(), 0.001) : 0.0);
  if (ReportClientError(client_->GetStatus())) return dropClient();
  // Called anew before each remote call, since the time left shrinks. The call gets the smaller of
  // its own budget and the remainder: 2 s allowed with 1.2 s left gives 1.2 s. A callBudget_ of 0
  // is no limit of its own, so the remainder alone counts.
  auto budget = [&] {
    if (!bounded) return client_->SetCallBudget(callBudget_);
    const double rest = std::max(left(), 0.001);
    client_->SetCallBudget(callBudget_ > 0.0 ? std::min(callBudget_, rest) : rest);
  };
  budget();
  // The outcome of Unregister is not checked here; the result of Register decides whether the
  // attempt goes on.
  client_->Unregister();
  budget();
  if (int result = client_->Register(registration.c_str())) {
    ReportClientError(result);
    return dropClient();
  }
  // From here on the executor and the controller are switched over to the link, so a failure
  // further down has to switch both back before it returns.
  SetExecutorActionMode(true);
  SetControllerHold(true);
  budget();
  // The result of this write is not looked at. A controller that refuses it still counts as
  // connected; only a broken client undoes the attempt.
  client_->WriteVariable("", "$IOSim_opt", "True");
  // The limit tightened for connecting ends here; later calls run on callBudget_ alone.
  client_->SetCallBudget(callBudget_);
  if (client_->IsBroken()) {
    // The controller took the registration but then held a call.
    SetExecutorActionMode(false);
    SetControllerHold(false);
    ReportClientError(nex::CallFailed);
    return dropClient();
  }
  SetConnected(true);
}

// The modes and connected_ are reset even without a client, so Finalize and UnAssociate can call
// this whether or not a link exists.
void rNex1Connection::Disconnect() {
  SetExecutorActionMode(false);
  SetControllerHold(false);
  SetConnected(false);
  if (!client_) return;
  rMutexLock hold(callLock_);
  // A new epoch makes work posted for the old link stale: ApplyPosted will not set receiving_
  // again on its behalf, and a posted drop will not hit a client made later.
  epoch_.fetch_add(1);
  receiving_.SetValue(false);
  client_->Unregister();
  rNex1Server::Instance()->RemoveClient(registeredAddress_);
  registeredAddress_ = 0;
  // The status is reported before the reset, because the text for Refused is read from client_.
  ReportClientError(client_->GetStatus());
  client_.reset();
}

// Answers true for every code except Ok, including codes that have no message here, so Connect can
// use it directly as its failure test.
bool rNex1Connection::ReportClientError(int code) {
  rMutexLock hold(callLock_);
  switch (code) {
    case nex::Ok: return false;
    case nex::NoConnection: Post(rString(rxlt("Unable to connect to TavIP"))); break;
    case nex::NoHost: Post(rString(rxlt("LocalIP not specified"))); break;
    case nex::CallFailed: Post(rString(rxlt("RPC call failed"))); break;
    case nex::InvalidArgument: Post(rString(rxlt("Invalid argument"))); break;
    case nex::Refused:
      Post(rString(rxlt("Controller returns error: ")) + (client_ ? client_->GetLastMessage() : ""));
      break;
    default: break;
  }
  return true;
}

void rNex1Connection::Post(const rString& text, bool warning) const {
  const char* component = nullptr;
  const char* name = nullptr;
  // Either name may still be null afterwards; an empty text then takes its place.
  GetReportNames(component, name);
  // The message is the text alone; the panel shows the component and the
  // behaviour it comes from as the line above it.
  rMessageLevel level(
      rString(rxlt("Component '%1', behaviour '%2'", component ? component : "", name ? name : "")));
  if (warning)
    rMessageContext::Get()->AddWarning(text);
  else
    rMessageContext::Get()->AddMessage(text);
}

void rNex1Connection::ReportStartStopped() {
  const char* component = nullptr;
  const char* name = nullptr;
  GetReportNames(component, name);
  rMessageContext::Get()->AddWarning(rString(
      rxlt("The simulation was stopped: the program state of the NEX controller linked to component '%1' is not "
           "known yet.",
           component ? component : "")));
}

// Does nothing without a component or without an rWexExecutor in it, so a component that has none
// can still be connected.
void rNex1Connection::SetExecutorActionMode(bool on) {
  rSimResource* component = GetResource();
  if (!component) return;
  if (auto* exec = dynamic_cast<rWexExecutor*>(component->FindFunctionalityByTest(&IsWexExecutor, nullptr)))
    exec->GetActionModeVariable()->SetValue(on);
}

void rNex1Connection::SetControllerHold(bool on) {
  if (rSimRobotController* c = controllerVar_.Get()) c->SetDrivenFromOutside(on);
}

// ---------------------------------------------------------------------------
// state records

void rNex1Connection::Receive(const ControllerState& received) {
  bool post = false;
  {
    // Only stateLock_ is taken here, so a long remote call made under callLock_ does not hold up
    // incoming records.
    rMutexLock hold(stateLock_);
    const ControllerState& record = received;
    if (record.mask & nex::MaskOutputs) {
      dirty_ = true;
      for (int i = 0; i < nex::kOutputWords; ++i) {
        // The set bits are the outputs that changed. With 0x0005 stored and 0x0006 received, the
        // difference is 0x0003: port 1 goes off and port 2 goes on. Ports count from 1, so bit 3
        // of word 2 is port 36.
        std::uint16_t diff = std::uint16_t(record.outputs[i] ^ state_.outputs[i]);
        for (int j = 0; diff && j < 16; ++j, diff >>= 1) {
          if (!(diff & 1u)) continue;
          // The list of changes is bounded in case the main thread falls behind. Once it is full,
          // single changes are given up and ApplyPosted compares whole words instead.
          if (!resyncOutputs_ && pendingOutputs_.size() < kMaxPendingOutputs)
            pendingOutputs_.emplace_back(16 * i + j + 1, ((record.outputs[i] >> j) & 1u) != 0);
          else
            resyncOutputs_ = true;
        }
      }
      // The list is useless once a comparison is due, and replaying part of it would trigger
      // states already overtaken.
      if (resyncOutputs_) pendingOutputs_.clear();
    }
    if (record.mask & (nex::MaskJoints | nex::MaskJointsAgain)) dirty_ = true;
    // The merge has to follow the output comparison, which needs the words from before this
    // record, and precede the timer calls, which read state_.time.
    MergeControllerState(state_, record);
    const bool nowIdle = record.mask == 0;
    // A record with an empty mask means idle. The timer changes only when idleness does, so a row
    // of equal records neither restarts a span nor counts it twice.
    if (nowIdle != idle_) nowIdle ? StopCycleTimer() : StartCycleTimer();
    idle_ = nowIdle;
    postEpoch_ = epoch_.load();
    // At most one task is outstanding: records that come before it has run only add to what it
    // will pick up.
    post = !postPending_;
    postPending_ = true;
  }
  // Outputs, "Receiving" and the animation belong to the GUI thread.
  if (post) {
    std::shared_ptr<std::atomic<rNex1Connection*>> alive = alive_;
    rMainThread::Post([alive] {
      if (rNex1Connection* self = alive->load()) self->ApplyPosted();
    });
  }
}

void rNex1Connection::ApplyPosted() {
  std::vector<std::pair<int, bool>> changes;
  std::uint16_t outputs[nex::kOutputWords];
  bool resync = false, animate = false, current = false;
  {
    rMutexLock hold(stateLock_);
    // Cleared under the same lock that takes the changes, so a record arriving after this block
    // posts a task of its own and is not left waiting.
    postPending_ = false;
    changes.swap(pendingOutputs_);
    resync = std::exchange(resyncOutputs_, false);
    std::memcpy(outputs, state_.outputs, sizeof outputs);
    // The flag is only read here; clearing it is left to Update, which still has to move the
    // joints.
    animate = state_.mask != 0 && dirty_;
    current = postEpoch_ == epoch_.load();
  }
  // The changes are replayed one by one in order of arrival, so an output that went on and off
  // between two tasks is still triggered twice.
  for (const auto& [port, value] : changes) {
    // Reverses the numbering used in Receive: port 36 gives word 35 / 16 = 2 and bit 35 % 16 = 3.
    const int i = (port - 1) / 16, j = (port - 1) % 16;
    appliedOutputs_[i] = std::uint16_t(value ? appliedOutputs_[i] | (1u << j) : appliedOutputs_[i] & ~(1u << j));
    SetOutput(port, value);
  }
  if (resync)
    for (int i = 0; i < nex::kOutputWords; ++i) {
      // appliedOutputs_ is what was last passed on to the signals, so only outputs that differ
      // from the newest state are triggered. Pulses that came and went in between do not show.
      const std::uint16_t diff = std::uint16_t(outputs[i] ^ appliedOutputs_[i]);
      for (int j = 0; j < 16; ++j)
        if (diff & (1u << j)) SetOutput(16 * i + j + 1, ((outputs[i] >> j) & 1u) != 0);
      appliedOutputs_[i] = outputs[i];
    }
  if (animate && simulation_ && !simulation_->IsRunning()) simulation_->AnimateNow();
  // A task that runs after Disconnect finds another epoch or no client, and must not turn the
  // variable on again.
  if (current && client_) receiving_.SetValue(true);
}

void rNex1Connection::SetOutput(int port, bool value) {
  rTSimSignalMap<bool>* map = outVar_.Get();
  // A missing map or a port outside it is passed over without a message, and so is a port that
  // carries no boolean signal.
  if (!map || port < 0 || port >= map->GetPortCount()) return;
  rString error;
  if (auto* signal = dynamic_cast<rTSimSignal<bool>*>(map->GetPortSignal(port, error))) signal->SetAndTrigger(value);
}

// Both timer methods expect the caller to hold stateLock_, as Receive does. Spans add up: running
// from 10 to 14 and from 20 to 23 accumulates 4 + 3 = 7.
void rNex1Connection::StartCycleTimer() {
  runStart_ = state_.time;
  stopped_ = false;
}

void rNex1Connection::StopCycleTimer() {
  accumulated_ += state_.time - runStart_;
  stopped_ = true;
}

double rNex1Connection::GetCycleTime() {
  rMutexLock hold(stateLock_);
  // While running, the open span is added on the fly: with 4 accumulated and a run begun at 20, a
  // state time of 22 gives 6.
  return stopped_ ? accumulated_ : accumulated_ + state_.time - runStart_;
}

void rNex1Connection::ResetCycleTime() {
  rMutexLock hold(stateLock_);
  // The start moves along with the total, so a run in progress counts on from zero.
  runStart_ = state_.time;
  accumulated_ = 0.0;
}

void rNex1Connection::Update(double) {
  double values[nex::kAxisCount];
  {
    rMutexLock hold(stateLock_);
    if (!dirty_) return;
    // Cleared before the joints are assigned, so a record that arrives meanwhile sets it again and
    // is handled by the next Update.
    dirty_ = false;
    std::memcpy(values, state_.joints, sizeof values);
  }
  // Assigned outside the lock: the change notification moves the joint
  // through its controller, which may take its time.
  for (int i = 0; i < nex::kAxisCount; ++i) {
    auto* v = dynamic_cast<rTVariable<double>*>(axes_[i].value.Get());
    // An axis without a binding yields null and is skipped. Rotational values arrive in radians,
    // so 1.5708 is set as about 90 degrees; other joints take the number unchanged.
    if (v) v->SetValue(axes_[i].rotational ? values[i] * kDegreesPerRadian : values[i]);
  }
}

// ---------------------------------------------------------------------------
// inputs

int rNex1Connection::FindInputPort(rSimSignal* signal) const {
  rTSimSignalMap<bool>* map = inMap_.Get();
  return map ? map->GetSignalPort(signal) : -1;
}

void rNex1Connection::ProcessSignal(rSimSignal* signal) {
  if (!inVar_.Get() || !client_) return;
  const int n = FindInputPort(signal);
  // Neither -1, a signal that is not in the map, nor port 0 is sent. The port itself is the index,
  // so port 5 writes $insim_tbl[5].
  if (n <= 0) return;
  auto* b = dynamic_cast<rTSimSignal<bool>*>(signal);
  if (!b) return;
  const rString name = Format("$insim_tbl[%d]", n);
  rMutexLock hold(callLock_);
  // The test at the top was made without the lock, so the client may have gone by now.
  if (client_) client_->WriteVariable("", name.c_str(), b->GetValue() ? "#SIM_TRUE" : "#SIM_FALSE");
  PostDropIfBroken();
}

// ---------------------------------------------------------------------------
// joints

void rNex1Connection::BuildJointMap() {
  for (auto& joint : joints_) {
    joint->ClearSteps();
    // The empty step comes first, so that every axis can be left without a joint.
    joint->AddStep(rString());
  }
  jointTypes_.clear();
  for (Axis& axis : axes_) axis = Axis();
  rSimRobotController* c = controllerVar_.Get();
  if (!c) return;
  for (int k = 0; k < c->JointCount(); ++k) {
    rSimJointInfo* j = c->GetJoint(k);
    if (!j) continue;
    jointTypes_.emplace(std::string(j->Name.c_str()), j->Type == rSimJointInfo::Rotational);
    for (auto& joint : joints_) joint->AddStep(j->Name);
  }
  // Each axis is bound afresh from the name in its variable. A name the controller does not have
  // leaves it unbound, since axes_ was reset above.
  for (int i = 0; i < nex::kAxisCount; ++i) Bind(i, joints_[i]->GetValue());
}

// Touches the axis only when a joint of that name is found. An empty or unknown name returns false
// with the earlier binding in place, which is why BuildJointMap resets the axes itself.
bool rNex1Connection::Bind(int axis, const rString& name) {
  rSimRobotController* c = controllerVar_.Get();
  if (!c || name.IsEmpty()) return false;
  for (int k = 0; k < c->JointCount(); ++k) {
    rSimJointInfo* j = c->GetJoint(k);
    if (!j || j->GetJointVar().GetName() != name) continue;
    axes_[axis].value = &j->GetJointVar();
    auto type = jointTypes_.find(std::string(name.c_str()));
    // A name without a known type counts as not rotational, so Update would pass its value on
    // unconverted.
    axes_[axis].rotational = type != jointTypes_.end() && type->second;
    return true;
  }
  return false;
}

int rNex1Connection::OnJointVar(rVariable* v) {
  // One handler serves all axes; the address of the changed variable tells which one it is.
  for (int i = 0; i < nex::kAxisCount; ++i)
    if (joints_[i].get() == v) OnJointChanged(i);
  return 0;
}

void rNex1Connection::OnJointChanged(int axis) {
  if (axis < 0 || axis >= nex::kAxisCount) return;
  // A name that matches no joint keeps the axis's binding.
  Bind(axis, joints_[axis]->GetValue());
}

int rNex1Connection::OnControllerVar(rVariable*) {
  OnControllerChanged();
  return 0;
}

void rNex1Connection::OnControllerChanged() {
  controller_ = controllerVar_.Get();
  BuildJointMap();
}

int rNex1Connection::OnControllerDeleted(rSmartPtrTarget*, ControllerPtr*) {
  // The bindings refer to variables of the controller's joints, so all are released when it goes;
  // Update then has nothing to assign.
  for (Axis& axis : axes_) axis = Axis();
  return 0;
}

// ---------------------------------------------------------------------------
// token block

bool rNex1Connection::ReadToken(rStream* s, rString& key) {
  // KeyIndex gives the place in the list counted from 1, so the case numbers follow the order of
  // the keys. A key inserted anywhere but at the end shifts every case after it.
  switch (
      key.KeyIndex("Controller:ZEMOLumadeskVxIp:ZEMOControllerVxIp:ZEMOLumadeskPcIp:Connected:JointMap:"
                   "SignalMapBoolIn:SignalMapBoolOut:ProgramRoot:ProgramPath",
                   ':')) {
    case 1: controllerVar_.ReadValue(s); return s->Assert();
    case 2:
    case 3:
    case 4: {
      rString text;
      if (!text.Read(*s)) return false;
      rTVariable<rString>& v = key == "ZEMOLumadeskVxIp" ? localIp_ : key == "ZEMOControllerVxIp" ? vxWorksIp_ : tavIp_;
      // Kept as written, whatever it holds: it is only ever resolved as a
      // host name or address, and one that is none fails at connect.
      v.SetValue(text);
      return s->Assert();
    }
    case 5: {
      // Written for the record only: a layout never connects by itself.
      long long ignored = 0;
      *s >> ignored;
      return s->Assert();
    }
    // Holds pairs of a 0-based axis index and a joint name, so index 0 is the variable Joint1. The
    // controller may not be resolved yet while reading; BuildJointMap makes the bindings from
    // these names at Finalize.
    case 6: {
      rTokenBlock block(s);
      if (!block.Open()) return false;
      rStringToken token;
      while (block.Next(token)) {
        rString index = token;
        char* end = nullptr;
        const long axis = std::strtol(index.c_str(), &end, 10);
        // The whole token must be a number in range: "3x" is refused because the conversion stops
        // at the x, and so are an empty token, -1 and 12.
        if (index.IsEmpty() || *end || axis < 0 || axis >= nex::kAxisCount) {
          s->SetError(rStream::FormatError,
                      Format("JointMap: axis index 0 to 11 expected, found \"%s\"", index.c_str()));
          return false;
        }
        rString text;
        if (!text.Read(*s)) return false;
        joints_[axis]->SetValue(text);
      }
      return block.IsClosed() && s->Assert();
    }
    case 7: return inVar_.ReadValue(s);
    case 8: return outVar_.ReadValue(s);
    case 9:
    case 10: {
      rString text;
      if (!text.Read(*s)) return false;
      (key == "ProgramRoot" ? programRoot_ : programPath_).SetValue(text);
      return s->Assert();
    }
    default:
      // The empty reference of an unset controller stands on a line of its
      // own, without the key.
      if (key == "\"\"") return s->Assert();
      return rFunctionality::ReadToken(s, key);
  }
}

bool rNex1Connection::WriteContent(rStream* s) {
  if (!rFunctionality::WriteContent(s)) return false;
  // The controller's reference stands on its line also when none is set
  // (its empty form alone, without the key), as layouts have always held it.
  if (controllerVar_.GetRawTarget() || controllerVar_.IsPending()) *s << "Controller ";
  controllerVar_.WriteValue(s);
  *s << "\n";
  WriteText(s, "ZEMOLumadeskVxIp", localIp_.GetValue());
  WriteText(s, "ZEMOControllerVxIp", vxWorksIp_.GetValue());
  WriteText(s, "ZEMOLumadeskPcIp", tavIp_.GetValue());
  *s << "Connected " << (connected_.GetValue() ? 1 : 0) << "\n";
  *s << "JointMap\n{\n";
  for (int i = 0; i < nex::kAxisCount; ++i) {
    const rString name = joints_[i]->GetValue();
    // An axis without a name has no line; the index written with each of the others keeps them in
    // place on reading.
    if (name.IsEmpty()) continue;
    *s << i << " ";
    name.Write(*s);
    *s << "\n";
  }
  *s << "}\n";
  WriteRef(s, "SignalMapBoolIn", inVar_);
  WriteRef(s, "SignalMapBoolOut", outVar_);
  WriteText(s, "ProgramRoot", programRoot_.GetValue());
  WriteText(s, "ProgramPath", programPath_.GetValue());
  return s->Assert();
}

// ---------------------------------------------------------------------------
// the window's calls

bool rNex1Connection::IsConnected() const { return connected_.GetValue(); }
bool rNex1Connection::IsReceiving() const { return receiving_.GetValue(); }
rSimRobotController* rNex1Connection::GetController() const {
  return const_cast<ControllerVariable&>(controllerVar_).Get();
}
rString rNex1Connection::GetProgramRoot() const { return programRoot_.GetValue(); }
rString rNex1Connection::GetProgramPath() const { return programPath_.GetValue(); }

// Asks the controller for its state and raises an event only when that differs from the last one
// read. Without a client it answers 0 and leaves programState_ alone, so a state seen again after
// reconnecting raises nothing.
int rNex1Connection::PollProgramState() {
  if (!client_) return 0;
  int index = 0;
  {
    rMutexLock hold(callLock_);
    const std::string text = client_->GetProgramState();
    if (client_->IsBroken()) {
      // The state stays the last one read.
      DropIfBroken();
      return programState_;
    }
    index = rString(text.c_str()).KeyIndex(kProgramStates, ':');
    if (index == programState_) return index;
    // Stored first: a listener that polls again sees no change.
    programState_ = index;
  }
  // Listeners run without the call lock (they may read the cycle time,
  // and the two locks are never held together).
  switch (index) {
    case ProgramReset: resetEvent_.Signal(this); break;
    case ProgramStop: stopEvent_.Signal(this); break;
    case ProgramActive: activeEvent_.Signal(this); break;
    case ProgramEnd: endEvent_.Signal(this); break;
    case ProgramFree: {
      // The cycle time shows what was accumulated.
      rMutexLock state(stateLock_);
      // runStart_ is not moved, so a span still open is hidden rather than lost: StopCycleTimer
      // adds it once an idle record arrives.
      stopped_ = true;
      break;
    }
    default: break;
  }
  return index;
}

int rNex1Connection::GetClientStatus() const {
  rMutexLock hold(callLock_);
  return client_ ? client_->GetStatus() : nex::NoConnection;
}

rString rNex1Connection::GetLastMessage() const {
  rMutexLock hold(callLock_);
  return client_ ? rString(client_->GetLastMessage()) : rString(kNoConnectionText);
}

void rNex1Connection::SetCallBudget(double seconds) {
  rMutexLock hold(callLock_);
  // Zero, negative and non-finite values all become 0, which stands for no budget. A live client
  // takes the new limit at once.
  callBudget_ = std::isfinite(seconds) && seconds > 0.0 ? seconds : 0.0;
  if (client_) client_->SetCallBudget(callBudget_);
}

void rNex1Connection::SetConnectBudget(double seconds) {
  rMutexLock hold(callLock_);
  // Read only when Connect begins, so a change affects the next attempt and not a link already
  // made.
  connectBudget_ = std::isfinite(seconds) && seconds > 0.0 ? seconds : 0.0;
}

// For callers that may run Disconnect themselves, such as the window's calls. The client is gone
// on return, so they must have copied whatever they need from it. dropped_ stays set until the
// next Connect attempt.
void rNex1Connection::DropIfBroken() {
  if (!client_ || !client_->IsBroken()) return;
  rMutexLock hold(callLock_);
  Post(rString(rxlt("The controller did not answer in time; the link was dropped")), true);
  Disconnect();
  dropped_ = true;
}

// Used by the engine's calls and by ProcessSignal in place of DropIfBroken, because Disconnect
// writes variables that belong to the main thread. The epoch is noted now and compared when the
// task runs.
void rNex1Connection::PostDropIfBroken() {
  if (!client_ || !client_->IsBroken()) return;
  const unsigned epoch = epoch_.load();
  rMainThread::Post([alive = alive_, epoch] {
    rNex1Connection* self = alive->load();
    // A later connect has a client of its own: this drop is not its.
    if (self && self->epoch_.load() == epoch) self->DropIfBroken();
  });
}

bool rNex1Connection::LastCallAnswered() const {
  rMutexLock hold(callLock_);
  return client_ && client_->LastCallAnswered();
}

// The result is stored before DropIfBroken, which may destroy the client. The macro returns from
// the enclosing method in every case, so nothing written after it would run.
#define NEX_CALL(expr)                      \
  do {                                      \
    if (!client_) return nex::NoConnection; \
    rMutexLock hold(callLock_);             \
    const int result = client_->expr;       \
    DropIfBroken();                         \
    return result;                          \
  } while (0)

int rNex1Connection::GetTool(int n, double frame[6]) { NEX_CALL(GetTool(n, frame)); }
int rNex1Connection::SetTool(int n, const double frame[6]) { NEX_CALL(SetTool(n, frame)); }
int rNex1Connection::GetBase(int n, double frame[6]) { NEX_CALL(GetBase(n, frame)); }
int rNex1Connection::SetBase(int n, const double frame[6]) { NEX_CALL(SetBase(n, frame)); }
int rNex1Connection::GetCurrentTool(double frame[6]) { NEX_CALL(GetCurrentTool(frame)); }
int rNex1Connection::GetCurrentBase(double frame[6]) { NEX_CALL(GetCurrentBase(frame)); }
int rNex1Connection::ReadPosition(const char* module, const char* name, NexPosition* position) {
  NEX_CALL(ReadPosition(module, name, position));
}
int rNex1Connection::WritePosition(const char* module, const char* name, const NexPosition* position) {
  NEX_CALL(WritePosition(module, name, position));
}
int rNex1Connection::Procedure14() { NEX_CALL(Procedure14()); }
int rNex1Connection::Procedure16() { NEX_CALL(Procedure16()); }
int rNex1Connection::Procedure17() { NEX_CALL(Procedure17()); }
int rNex1Connection::MovePtp(const NexPosition* position) { NEX_CALL(MovePtp(position)); }
int rNex1Connection::MoveLin(const NexPosition* position) { NEX_CALL(MoveLin(position)); }
int rNex1Connection::MoveHome() { NEX_CALL(MoveHome()); }
int rNex1Connection::WriteVariable(const char* scope, const char* name, const char* value) {
  NEX_CALL(WriteVariable(scope, name, value));
}

#undef NEX_CALL

int rNex1Connection::ReadVariable(const char* scope, const char* name, rString& value) {
  if (!client_) return nex::NoConnection;
  rMutexLock hold(callLock_);
  std::string text;
  const int result = client_->ReadVariable(scope, name, text);
  // The caller's value is overwritten only on success; after any other result it still holds what
  // it held before.
  if (result == nex::Ok) value = rString(text.c_str());
  DropIfBroken();
  return result;
}

rString rNex1Connection::GetProgramName() {
  if (!client_) return rString(kNoConnectionText);
  rMutexLock hold(callLock_);
  // Copied out before the drop check, since DropIfBroken may destroy the client.
  const rString name(client_->GetProgramName().c_str());
  DropIfBroken();
  return name;
}

rString rNex1Connection::GetProgramMode() {
  if (!client_) return rString(kNoConnectionText);
  rMutexLock hold(callLock_);
  const rString mode(client_->GetProgramMode().c_str());
  DropIfBroken();
  return mode;
}

rTStepVariable<rString>* rNex1Connection::JointVar(int axis) {
  // An axis out of range gives null; the variable stays owned by this object.
  return axis >= 0 && axis < nex::kAxisCount ? joints_[axis].get() : nullptr;
}

ControllerState rNex1Connection::GetState() const {
  // The state is copied as a whole under the lock, so a caller does not see a record half merged.
  rMutexLock hold(stateLock_);
  return state_;
}
