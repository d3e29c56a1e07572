#pragma once
// rSimGrabber: the gripper logic of a component, a hand-shake of signals.
// "GrabReleaseSignalIn" true asks for a grab: the grabber pulses
// "GrabTriggerSignalOut" and takes the component that "ComponentSignalIn"
// delivers next into its "Container" (or, without one, connects its
// "Interface" to that component). False asks for a release by
// "ReleaseMode": Trigger pulses "ReleaseTriggerSignalOut" and hands the most
// recently held part to the container of the component delivered next;
// World hands the longest held part to the container of the world (it stays
// where it is when the world has none) and completes in an event of its own
// at the same time. "DoneSignalOut" is reset at each request and pulsed when
// it is complete. Requests while another is under way are dropped. A grab
// completes without taking anything, with a warning, when the component
// signal delivers none (a look that answers a miss; warned once per run)
// and when the container is full; a look that never answers leaves the grab
// waiting.
//
// Token keys that differ from the property names: ContainerFunctionality,
// InterfaceFunctionality, DoneSignal, GrabTriggerSignal,
// ReleaseTriggerSignal; GrabMode has no property. The modes are written as
// TRIGGER, PHYSICAL or WORLD.
#include "rt/rtpointervariable.h"
#include "rt/rtvariable.h"
#include "simulation/functionality/rsimevent.h"
#include "simulation/functionality/rcontainerfunctionality.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/functionality/rtsimsignal.h"

#include "simulation/interface/rsiminterface.h"

class rSimGrabber : public rFunctionality {
public:
  enum Mode { Trigger = 0, Physical = 1, World = 2 };
  enum State { Idle = 0, GrabRequested = 10, WorldRelease = 20, ReleaseRequested = 30 };
  using ContainerVariable = rTPointerVariable<rContainerFunctionality, rFunctionality>;
  using InterfaceVariable = rTPointerVariable<rSimInterface, rFunctionality>;
  using BoolSignalVariable = rTPointerVariable<rTSimSignal<bool>, rFunctionality>;
  using ComponentSignalVariable = rTPointerVariable<rTSimSignal<rSimResource*>, rFunctionality>;
  using FunctionalitySignalVariable = rTPointerVariable<rTSimSignal<rFunctionality*>, rFunctionality>;

  rSimGrabber();
  rSimGrabber(const rSimGrabber& o);
  ~rSimGrabber() override;

  const char* GetTypeName() const override { return "rSimGrabber"; }
  void Resolve() override;
  void Associate() override;
  void UnAssociate() override;
  void Open(rSimEngine* engine) override;
  void Close(rSimEngine* engine) override;
  void ProcessSignal(rSimSignal* signal) override;
  double ProcessEvent(rSimEvent* event, rSimEvent::Type* next) override;
  rFunctionality* Clone() override { return new rSimGrabber(*this); }
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

  ContainerVariable& Container() { return containerVar_; }
  InterfaceVariable& Interface() { return interfaceVar_; }
  BoolSignalVariable& GrabReleaseSignalIn() { return grabReleaseVar_; }
  ComponentSignalVariable& ComponentSignalIn() { return componentVar_; }
  FunctionalitySignalVariable& FunctionalitySignalIn() { return functionalityVar_; }
  BoolSignalVariable& DoneSignalOut() { return doneVar_; }
  BoolSignalVariable& GrabTriggerSignalOut() { return grabTriggerVar_; }
  BoolSignalVariable& ReleaseTriggerSignalOut() { return releaseTriggerVar_; }
  rTEnumVariable<int>& ReleaseMode() { return releaseModeVar_; }
  int GetGrabMode() const { return grabMode_; }
  void SetGrabMode(int mode) { grabMode_ = static_cast<unsigned char>(mode); }
  int GetState() const { return state_; }
  rSimEvent& GetDoneEvent() { return doneEvent_; }

private:
  void AddVariables();
  void Grab(rSimResource* component);
  // Says, once per run, that a grasp found no part to take.
  void WarnEmptyGrasp();
  // A warning on the message context, when there is one.
  static void Warn(const rString& text);
  void TriggerRelease(rSimResource* component);
  void WorldReleaseStart();
  double Now() const;
  static void Pulse(rTSimSignal<bool>* signal);

  rTSmartPtr<rContainerFunctionality> container_;
  ContainerVariable containerVar_;
  rTSmartPtr<rSimInterface> interface_;
  InterfaceVariable interfaceVar_;
  rTSmartPtr<rTSimSignal<bool>> grabRelease_;
  BoolSignalVariable grabReleaseVar_;
  rTSmartPtr<rTSimSignal<rSimResource*>> component_;
  ComponentSignalVariable componentVar_;
  rTSmartPtr<rTSimSignal<rFunctionality*>> functionality_;
  FunctionalitySignalVariable functionalityVar_;
  rTSmartPtr<rTSimSignal<bool>> done_;
  BoolSignalVariable doneVar_;
  unsigned char grabMode_ = Trigger;
  rTEnumVariable<int> releaseModeVar_;
  rTSmartPtr<rTSimSignal<bool>> grabTrigger_;
  BoolSignalVariable grabTriggerVar_;
  rTSmartPtr<rTSimSignal<bool>> releaseTrigger_;
  BoolSignalVariable releaseTriggerVar_;
  rSimEvent doneEvent_;
  int state_ = Idle;
  // Held weakly: the world's container may go before the grabber.
  rTSmartPtr<rContainerFunctionality> worldContainer_;
};
