#pragma once
// rNex1Connection: the behaviour that lets a NEX controller drive a
// simulated robot. While connected it
//  - receives the controller's state records (server thread) and moves up to
//    twelve joints of the robot to the controller's joint values;
//  - turns the controller's 1024 output bits into the signals of
//    DigitalMapOut and the signals of DigitalMapIn into controller inputs;
//  - forwards start, halt, continue and close of the simulation to the
//    controller program when the controller window asks for it;
//  - offers the controller window calls on the controller's Tav program,
//    each under one lock.
//
// Threads: Receive runs on the state server's thread. It only stores the
// record under stateLock_ and posts one coalesced update to the GUI thread
// (rMainThread::Post), which sets the changed outputs in the order they
// arrived, "Receiving" and the animation request there; every other
// operation runs on the GUI thread. Every call on the controller, from the
// window, the simulation's start, halt, continue and close and an input
// signal alike, holds callLock_. The two locks are never held together.
//
// Lifecycle: Finalize binds the joints and watches "Connected"; setting
// "Connected" connects or disconnects. UnAssociate disconnects, so a
// behaviour that leaves its component never stays registered.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/rmutex.h"
#include "foundation/rstring.h"
#include "rt/rtcmdevent.h"
#include "rt/rtpointervariable.h"
#include "rt/rtsmartptr.h"
#include "rt/rtvariable.h"
#include "scene/rcmdevent.h"
#include "simulation/control/rsimrobotcontroller.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/functionality/rsimevent.h"
#include "simulation/functionality/rsimsignalmap.h"
#include "simulation/nex/rnex1server.h"
#include "simulation/nex/rnexrecords.h"

class Kinetra;
class rTavClient;

class rNex1Connection : public rFunctionality, public rEventClient, public rNex1Server::IClient {
public:
  using ControllerVariable = rTPointerVariable<rSimRobotController, rFunctionality>;
  using ControllerPtr = rTSmartCallback<rSimRobotController, rNex1Connection>;
  using MapVariable = rTPointerVariable<rTSimSignalMap<bool>, rFunctionality>;
  using StateEvent = rTCmdEvent1<rNex1Connection*>;

  // The program states that PollProgramState reports (0: none of them).
  enum ProgramState : int {
    ProgramNone = 0,
    ProgramReset = 1,
    ProgramStop = 2,
    ProgramActive = 3,
    ProgramEnd = 4,
    ProgramFree = 5,
  };

  rNex1Connection();
  // Texts, pointers and joint names of o; never connected, no client.
  rNex1Connection(const rNex1Connection& o);
  rNex1Connection& operator=(const rNex1Connection&) = delete;
  ~rNex1Connection() override;

  // --- rFunctionality ---
  const char* GetTypeName() const override { return "rNex1Connection"; }
  void Resolve() override;
  void Evaluate() override;
  void Associate() override;
  void UnAssociate() override;
  void Finalize() override;
  void Configure(rSimEngine* engine) override;
  void Open(rSimEngine* engine) override;
  void Halt(rSimEngine* engine) override;
  void Continue(rSimEngine* engine) override;
  void Close(rSimEngine* engine) override;
  // A reset never moves the joints back: the controller owns them.
  void RestoreInitialState() override {}
  void ProcessSignal(rSimSignal* signal) override;
  double ProcessEvent(rSimEvent* event, rSimEvent::Type* type) override;
  void Update(double time) override;
  rFunctionality* Clone() override;
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

  // --- rNex1Server::IClient (server thread) ---
  void Receive(const ControllerState& record) override;

  // --- the controller window's calls (GUI thread) ---
  void Connect();
  void Disconnect();
  bool IsConnected() const;
  bool IsReceiving() const;
  void SetForwarding(bool on) { forwarding_ = on; }
  bool GetForwarding() const { return forwarding_; }
  rSimRobotController* GetController() const;
  rString GetProgramRoot() const;
  rString GetProgramPath() const;
  // Reads the controller's program state, signals the matching event when
  // it changed; 0 to 5 (ProgramState), 0 without client.
  int PollProgramState();
  double GetCycleTime();
  void ResetCycleTime();
  // The client's creation status; -100 without client.
  int GetClientStatus() const;
  // The client's last message; "NEX_NO_CONNECTION" without client.
  rString GetLastMessage() const;
  // This host's address as Finalize writes it into "TavIp" (0: none); the
  // default asks the system's resolver for this machine's name. Tests give
  // their own; returns the source it replaces.
  using SelfAddressSource = std::uint32_t (*)();
  static SelfAddressSource SetSelfAddressSource(SelfAddressSource source);
  // The program calls the controller on the GUI thread (the window's calls
  // and the simulation's start, halt, continue, close and inputs alike), so
  // every call of a connection, however it was connected (the controller
  // window, its "Connected" property, a layout), takes kCallBudget at most
  // in all, however the reply's bytes come, and Connect kConnectBudget (the
  // host's look-ups, its portmapper, the connection and the registration).
  // A call that runs out of its time drops the link, and says so.
  static constexpr double kCallBudget = 1.0;
  static constexpr double kConnectBudget = 3.0;
  // The client's calls take at most seconds each in all from here on; 0:
  // the full call time-out.
  void SetCallBudget(double seconds);
  // Connect takes at most seconds in all from here on: the look-ups, the
  // portmapper, the connection and the registration's calls (each of them
  // also within the call budget); 0: each step its own call time-out.
  void SetConnectBudget(double seconds);
  // The client's last call got a reply; false without client.
  bool LastCallAnswered() const;
  // The link was dropped because a call on the controller got no reply in
  // its time (said in the message panel); false again once Connect runs.
  bool WasDropped() const { return dropped_; }

  // Client calls: -100 without client, else the client's result.
  int GetTool(int n, double frame[6]);
  int SetTool(int n, const double frame[6]);
  int GetBase(int n, double frame[6]);
  int SetBase(int n, const double frame[6]);
  int GetCurrentTool(double frame[6]);
  int GetCurrentBase(double frame[6]);
  int ReadPosition(const char* module, const char* name, NexPosition* position);
  int WritePosition(const char* module, const char* name, const NexPosition* position);
  int Procedure14();
  int Procedure16();
  int Procedure17();
  int MovePtp(const NexPosition* position);
  int MoveLin(const NexPosition* position);
  int MoveHome();
  int ReadVariable(const char* scope, const char* name, rString& value);
  int WriteVariable(const char* scope, const char* name, const char* value);
  // "$PRO_NAME[]" and "$PRO_MODE1"; "NEX_NO_CONNECTION" without client.
  rString GetProgramName();
  rString GetProgramMode();

  // Signalled by PollProgramState when the program state changes to
  // "P_RESET", "P_STOP", "P_ACTIVE" or "P_END".
  StateEvent& GetResetEvent() { return resetEvent_; }
  StateEvent& GetStopEvent() { return stopEvent_; }
  StateEvent& GetActiveEvent() { return activeEvent_; }
  StateEvent& GetEndEvent() { return endEvent_; }

  // Posts why a simulation start was stopped because the controller's
  // program state was not known yet, naming the component. The window that
  // stops such a start calls it, so the stop is never silent.
  void ReportStartStopped();

  // --- variables, for the window and tests ---
  rTVariable<rString>& LocalIpVar() { return localIp_; }
  rTVariable<rString>& VxWorksIpVar() { return vxWorksIp_; }
  rTVariable<rString>& TavIpVar() { return tavIp_; }
  rTVariable<rString>& ProgramRootVar() { return programRoot_; }
  rTVariable<rString>& ProgramPathVar() { return programPath_; }
  rTVariable<bool>& ConnectedVar() { return connected_; }
  rTVariable<bool>& ReceivingVar() { return receiving_; }
  ControllerVariable& ControllerVar() { return controllerVar_; }
  MapVariable& DigitalMapIn() { return inVar_; }
  MapVariable& DigitalMapOut() { return outVar_; }
  // Axis 0 to 11 (Joint1 to Joint12); null beyond.
  rTStepVariable<rString>* JointVar(int axis);
  // A copy of the stored controller state (tests, window).
  ControllerState GetState() const;

private:
  struct Axis {
    rTSmartPtr<rVariable> value;
    bool rotational = false;
  };
  void AddVariables();
  void SetConnected(bool value);
  void OnConnectedChanged();
  // After a call: a client whose connection was given up (a call outlived
  // its wait) drops the link, at once on the window's calls, through the
  // main thread's queue from the simulation's and the inputs' calls.
  void DropIfBroken();
  void PostDropIfBroken();
  bool ReportClientError(int code);
  // Connecting's own reports are messages; warning: a failure the program
  // adds a report of (a dropped link).
  void Post(const rString& text, bool warning = false) const;
  void BuildJointMap();
  // Binds axis to the controller joint whose value variable bears name;
  // false (the axis unchanged) when none does.
  bool Bind(int axis, const rString& name);
  void OnJointChanged(int axis);
  void OnControllerChanged();
  int OnControllerDeleted(rSmartPtrTarget* dead, ControllerPtr* self);
  void SetOutput(int port, bool value);
  int FindInputPort(rSimSignal* signal) const;
  void StartCycleTimer();
  void StopCycleTimer();
  void ApplyPosted();
  void SetExecutorActionMode(bool on);
  void SetControllerHold(bool on);
  void WatchVariables();
  int OnConnectedVar(rVariable*);
  int OnJointVar(rVariable* v);
  int OnControllerVar(rVariable*);
  // The simulation top object of the component's world, or null.
  Kinetra* FindSimulation() const;

  rTVariable<rString> localIp_{"LocalIP"};
  rTVariable<rString> vxWorksIp_{"VxWorksIp"};
  rTVariable<rString> tavIp_{"TavIp"};
  rTVariable<rString> programRoot_{"ProgramRoot"};
  rTVariable<rString> programPath_{"ProgramPath"};
  rTVariable<bool> connected_{"Connected"};
  rTVariable<bool> receiving_{"Receiving"};
  ControllerPtr controller_{nullptr, this, &rNex1Connection::OnControllerDeleted};
  rTSmartPtr<rSimRobotController> controllerRef_;
  rTSmartPtr<rTSimSignalMap<bool>> inMap_;
  rTSmartPtr<rTSimSignalMap<bool>> outMap_;
  ControllerVariable controllerVar_{"Controller", &controllerRef_, nullptr};
  MapVariable inVar_{"DigitalMapIn", &inMap_, nullptr};
  MapVariable outVar_{"DigitalMapOut", &outMap_, nullptr};
  std::unique_ptr<rTStepVariable<rString>> joints_[nex::kAxisCount];

  std::unique_ptr<rTavClient> client_;
  std::uint32_t registeredAddress_ = 0;
  double callBudget_ = kCallBudget;
  double connectBudget_ = kConnectBudget;
  bool dropped_ = false;
  mutable rMutex callLock_;
  mutable rMutex stateLock_;
  // Under stateLock_: the stored state, what Update and the posted update
  // still have to apply, and the cycle timer.
  ControllerState state_;
  bool dirty_ = false;
  bool idle_ = true;
  double runStart_ = 0.0;
  double accumulated_ = 0.0;
  bool stopped_ = true;
  // Output changes (port, value) in the order they arrived, not yet set as
  // signals; past kMaxPendingOutputs they are dropped and the next update
  // sets every port whose bit differs from what was last set
  // (resyncOutputs_). Whether one posted update is on its way: records that
  // arrive meanwhile coalesce into it.
  static constexpr std::size_t kMaxPendingOutputs = 1u << 16;
  std::vector<std::pair<int, bool>> pendingOutputs_;
  bool resyncOutputs_ = false;
  bool postPending_ = false;
  // The connection a posted update belongs to: Disconnect moves on, so an
  // update still queued from before never sets "Receiving" again.
  std::atomic<unsigned> epoch_{0};
  unsigned postEpoch_ = 0;
  // A record of this connection carried a time or joint value that is not a
  // finite number (it was not used), and whether that was reported.
  // GUI thread: the output bits last set as signals.
  std::uint16_t appliedOutputs_[nex::kOutputWords] = {};
  // Lives as long as the behaviour; a posted update that finds it cleared
  // does nothing.
  std::shared_ptr<std::atomic<rNex1Connection*>> alive_{std::make_shared<std::atomic<rNex1Connection*>>(this)};

  int programState_ = 0;
  bool forwarding_ = false;
  bool guard_ = false;
  Kinetra* simulation_ = nullptr;
  Axis axes_[nex::kAxisCount];
  // Joint name -> rotational, from the controller's joints.
  std::map<std::string, bool> jointTypes_;
  rSimEvent own_;
  StateEvent resetEvent_;
  StateEvent stopEvent_;
  StateEvent activeEvent_;
  StateEvent endEvent_;
};
