#include "simulation/nex/rnex1connection.h"

#include "simulation/control/rsimrobotcontroller.h"
#include "simulation/nex/rtavclient.h"

namespace {
const char* const kNoConnectionText = "NEX_NO_CONNECTION";
}

rNex1Connection::rNex1Connection()
    : localIp_("LocalIP"),
      vxWorksIp_("VxWorksIp"),
      tavIp_("TavIp"),
      programRoot_("ProgramRoot"),
      programPath_("ProgramPath"),
      connected_("Connected"),
      receiving_("Receiving"),
      controller_(nullptr, this, &rNex1Connection::OnControllerDeleted),
      controllerVar_("Controller", &controllerRef_, nullptr),
      inVar_("DigitalMapIn", &inMap_, nullptr),
      outVar_("DigitalMapOut", &outMap_, nullptr),
      alive_(std::make_shared<std::atomic<rNex1Connection*>>(this)) {
  programRoot_.SetValue(rString("C:/NEX/ROBOTER/NEX"));
  programPath_.SetValue(rString("/R1/Program/"));
  connected_.SetValue(false);
  receiving_.SetValue(false);
  AddVariables();
  SetFlags(FlagOn);
}

rNex1Connection::rNex1Connection(const rNex1Connection& o)
    : rFunctionality(o),
      rEventClient(),
      rNex1Server::IClient(),
      localIp_("LocalIP"),
      vxWorksIp_("VxWorksIp"),
      tavIp_("TavIp"),
      programRoot_("ProgramRoot"),
      programPath_("ProgramPath"),
      connected_("Connected"),
      receiving_("Receiving"),
      controller_(nullptr, this, &rNex1Connection::OnControllerDeleted),
      controllerVar_("Controller", &controllerRef_, nullptr),
      inVar_("DigitalMapIn", &inMap_, nullptr),
      outVar_("DigitalMapOut", &outMap_, nullptr),
      alive_(std::make_shared<std::atomic<rNex1Connection*>>(this)) {
  localIp_.SetValue(o.localIp_.GetValue());
  vxWorksIp_.SetValue(o.vxWorksIp_.GetValue());
  tavIp_.SetValue(o.tavIp_.GetValue());
  programRoot_.SetValue(o.programRoot_.GetValue());
  programPath_.SetValue(o.programPath_.GetValue());
  connected_.SetValue(false);
  receiving_.SetValue(false);
  AddVariables();
  auto& src = const_cast<rNex1Connection&>(o);
  controllerVar_.CopyFromPtrVar(&src.controllerVar_);
  inVar_.CopyFromPtrVar(&src.inVar_);
  outVar_.CopyFromPtrVar(&src.outVar_);
  for (int i = 0; i < nex::kAxisCount; ++i) joints_[i].reset(new rTStepVariable<rString>(*o.joints_[i]));
  for (int i = 0; i < nex::kAxisCount; ++i) AddVariable(joints_[i].get());
  simulation_ = o.simulation_;
}

rNex1Connection::~rNex1Connection() { alive_->store(nullptr); }

void rNex1Connection::AddVariables() {
  own_.SetHolder(this);
  for (rVariable* v : {static_cast<rVariable*>(&localIp_), static_cast<rVariable*>(&vxWorksIp_),
                       static_cast<rVariable*>(&tavIp_), static_cast<rVariable*>(&programRoot_),
                       static_cast<rVariable*>(&programPath_)}) {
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
    if (joints_[i]) continue;  // the copy constructor brings its own
    joints_[i].reset(new rTStepVariable<rString>(Format("Joint%d", i + 1).c_str()));
    joints_[i]->SetFlags(joints_[i]->GetFlags() | 523u);
    AddVariable(joints_[i].get());
  }
}

void rNex1Connection::Resolve() { rFunctionality::Resolve(); }
void rNex1Connection::Evaluate() {}
void rNex1Connection::Associate() { rFunctionality::Associate(); }
void rNex1Connection::UnAssociate() { rFunctionality::UnAssociate(); }
void rNex1Connection::Finalize() { rFunctionality::Finalize(); }
void rNex1Connection::Configure(rSimEngine*) {}
void rNex1Connection::Open(rSimEngine*) {}
void rNex1Connection::Halt(rSimEngine*) {}
void rNex1Connection::Continue(rSimEngine*) {}
void rNex1Connection::Close(rSimEngine*) {}
void rNex1Connection::ProcessSignal(rSimSignal*) {}
double rNex1Connection::ProcessEvent(rSimEvent*, rSimEvent::Type* type) {
  if (type) *type = rSimEvent::Type(0);
  return 0.0;
}
void rNex1Connection::Update(double) {}
rFunctionality* rNex1Connection::Clone() { return new rNex1Connection(*this); }
bool rNex1Connection::ReadToken(rStream* s, rString& key) { return rFunctionality::ReadToken(s, key); }
bool rNex1Connection::WriteContent(rStream* s) { return rFunctionality::WriteContent(s); }
void rNex1Connection::Receive(const ControllerState&) {}

void rNex1Connection::Connect() {}
void rNex1Connection::Disconnect() {}
bool rNex1Connection::IsConnected() const { return connected_.GetValue(); }
bool rNex1Connection::IsReceiving() const { return receiving_.GetValue(); }
rSimRobotController* rNex1Connection::GetController() const { return controllerRef_.Get(); }
rString rNex1Connection::GetProgramRoot() const { return programRoot_.GetValue(); }
rString rNex1Connection::GetProgramPath() const { return programPath_.GetValue(); }
int rNex1Connection::PollProgramState() { return 0; }
double rNex1Connection::GetCycleTime() { return 0.0; }
void rNex1Connection::ResetCycleTime() {}
int rNex1Connection::GetClientStatus() const { return nex::NoConnection; }
rString rNex1Connection::GetLastMessage() const { return rString(kNoConnectionText); }
int rNex1Connection::GetTool(int, double*) { return nex::NoConnection; }
int rNex1Connection::SetTool(int, const double*) { return nex::NoConnection; }
int rNex1Connection::GetBase(int, double*) { return nex::NoConnection; }
int rNex1Connection::SetBase(int, const double*) { return nex::NoConnection; }
int rNex1Connection::GetCurrentTool(double*) { return nex::NoConnection; }
int rNex1Connection::GetCurrentBase(double*) { return nex::NoConnection; }
int rNex1Connection::ReadPosition(const char*, const char*, NexPosition*) { return nex::NoConnection; }
int rNex1Connection::WritePosition(const char*, const char*, const NexPosition*) { return nex::NoConnection; }
int rNex1Connection::Procedure14() { return nex::NoConnection; }
int rNex1Connection::Procedure16() { return nex::NoConnection; }
int rNex1Connection::Procedure17() { return nex::NoConnection; }
int rNex1Connection::MovePtp(const NexPosition*) { return nex::NoConnection; }
int rNex1Connection::MoveLin(const NexPosition*) { return nex::NoConnection; }
int rNex1Connection::MoveHome() { return nex::NoConnection; }
int rNex1Connection::ReadVariable(const char*, const char*, rString&) { return nex::NoConnection; }
int rNex1Connection::WriteVariable(const char*, const char*, const char*) { return nex::NoConnection; }
rString rNex1Connection::GetProgramName() { return rString(kNoConnectionText); }
rString rNex1Connection::GetProgramMode() { return rString(kNoConnectionText); }

rTStepVariable<rString>* rNex1Connection::JointVar(int axis) {
  return axis >= 0 && axis < nex::kAxisCount ? joints_[axis].get() : nullptr;
}

ControllerState rNex1Connection::GetState() const {
  rMutexLock hold(stateLock_);
  return state_;
}

int rNex1Connection::OnControllerDeleted(rSmartPtrTarget*, ControllerPtr*) { return 0; }
