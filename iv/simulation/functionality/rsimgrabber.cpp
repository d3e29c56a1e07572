/*
 * Carries out grab and release requests as a hand-shake over signals. ProcessSignal starts a
 * request only in the Idle state; a triggered grab or release then waits for the component signal,
 * while a world release ends through doneEvent_ and ProcessEvent. Completion is pulsed on the done
 * signal and the state returns to Idle. Parts are moved between containers when a container is
 * set, and otherwise interfaces are connected and disconnected. Open must have handed over the
 * engine before event times and the scheduled completion can work.
 */
#include "simulation/functionality/rsimgrabber.h"

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "local/rxlt.h"
#include "scene/rmessage.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/interface/rsiminterface.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"

namespace {

constexpr unsigned kFlags = 520;
// The order has to match the values of the mode enum from 0 upwards, since ReadMode turns a word's
// position directly into a mode.
constexpr const char kModeWords[] = "trigger:physical:world";

bool IsContainer(rFunctionality* f, void*) { return dynamic_cast<rContainerFunctionality*>(f) != nullptr; }

// A component's name as the warnings show it: empty when there is none.
const char* ShownName(rSimResource* resource) {
  const char* name = resource ? resource->GetName(nullptr) : nullptr;
  return name ? name : "";
}

// The caller's fallback word is used for a value outside the three modes.
const char* ModeWord(int mode, const char* other) {
  switch (mode) {
    case rSimGrabber::Trigger: return "TRIGGER";
    case rSimGrabber::Physical: return "PHYSICAL";
    case rSimGrabber::World: return "WORLD";
    default: return other;
  }
}

// Quotes and case are ignored. A quoted "World" becomes world, the third word, so KeyIndex gives 3
// and the result is 2. Callers have to map results outside the modes to a default themselves.
int ReadMode(rStream* s) {
  rString word;
  *s >> word;
  rString plain;
  for (const char* p = word.c_str(); *p; ++p)
    if (*p != '"') plain += *p;
  return plain.Lower().KeyIndex(kModeWords) - 1;
}

}  // namespace

rSimGrabber::rSimGrabber()
    : containerVar_("Container", &container_, nullptr),
      interfaceVar_("Interface", &interface_, nullptr),
      grabReleaseVar_("GrabReleaseSignalIn", &grabRelease_, nullptr),
      componentVar_("ComponentSignalIn", &component_, nullptr),
      functionalityVar_("FunctionalitySignalIn", &functionality_, nullptr),
      doneVar_("DoneSignalOut", &done_, nullptr),
      releaseModeVar_("ReleaseMode"),
      grabTriggerVar_("GrabTriggerSignalOut", &grabTrigger_, nullptr),
      releaseTriggerVar_("ReleaseTriggerSignalOut", &releaseTrigger_, nullptr) {
  // Releasing to the world is the default until a stream or the user sets another mode.
  releaseModeVar_.SetValue(World);
  AddVariables();
}

// Settings and references are copied, but the hand-shake state, the done event and the world
// container found earlier are not: the copy starts with its own.
rSimGrabber::rSimGrabber(const rSimGrabber& o)
    : rFunctionality(o),
      containerVar_("Container", &container_, nullptr),
      interfaceVar_("Interface", &interface_, nullptr),
      grabReleaseVar_("GrabReleaseSignalIn", &grabRelease_, nullptr),
      componentVar_("ComponentSignalIn", &component_, nullptr),
      functionalityVar_("FunctionalitySignalIn", &functionality_, nullptr),
      doneVar_("DoneSignalOut", &done_, nullptr),
      grabMode_(o.grabMode_),
      releaseModeVar_("ReleaseMode"),
      grabTriggerVar_("GrabTriggerSignalOut", &grabTrigger_, nullptr),
      releaseTriggerVar_("ReleaseTriggerSignalOut", &releaseTrigger_, nullptr) {
  releaseModeVar_.SetValue(o.releaseModeVar_.GetValue());
  AddVariables();
  // AddVariables gives flags to the pointer variables only, so those of the release mode are taken
  // from the source here.
  releaseModeVar_.SetFlags(o.releaseModeVar_.GetFlags());
  auto& src = const_cast<rSimGrabber&>(o);
  containerVar_.CopyFromPtrVar(&src.containerVar_);
  interfaceVar_.CopyFromPtrVar(&src.interfaceVar_);
  grabReleaseVar_.CopyFromPtrVar(&src.grabReleaseVar_);
  componentVar_.CopyFromPtrVar(&src.componentVar_);
  functionalityVar_.CopyFromPtrVar(&src.functionalityVar_);
  doneVar_.CopyFromPtrVar(&src.doneVar_);
  grabTriggerVar_.CopyFromPtrVar(&src.grabTriggerVar_);
  releaseTriggerVar_.CopyFromPtrVar(&src.releaseTriggerVar_);
}

// doneEvent_ is a member, so a scheduled one must leave the engine before this object goes, or the
// queue would keep a pointer to it.
rSimGrabber::~rSimGrabber() { Close(doneEvent_.GetEngine()); }

void rSimGrabber::AddVariables() {
  doneEvent_.SetHolder(this);
  // Only two modes are offered as named steps; Physical can still be set by a stream through
  // ReadToken.
  releaseModeVar_.AddNamedStep(Trigger, rxlt("Trigger"));
  releaseModeVar_.AddNamedStep(World, rxlt("World"));
  rVariable* order[] = {&containerVar_, &interfaceVar_,   &grabReleaseVar_, &componentVar_,   &functionalityVar_,
                        &doneVar_,      &grabTriggerVar_, &releaseModeVar_, &releaseTriggerVar_};
  // The array fixes the order in which the variables are added. The cast picks out the references,
  // which need a resolver; the release mode is a plain value and is only added.
  for (rVariable* v : order) {
    if (auto* p = dynamic_cast<rPointerVariable*>(v)) {
      p->SetFlags(kFlags);
      p->SetSourceResolver(GetFunctionalityResolver());
    }
    AddVariable(v);
  }
}

void rSimGrabber::Resolve() {
  rFunctionality::Resolve();
  rASSERT(GetResource());
  rPointerVariable* refs[] = {&containerVar_, &interfaceVar_, &grabReleaseVar_, &componentVar_,
                              &functionalityVar_, &doneVar_, &grabTriggerVar_, &releaseTriggerVar_};
  // Each reference gets the current resolver before Validate, which needs it to find the target.
  for (rPointerVariable* p : refs) {
    p->SetSourceResolver(GetFunctionalityResolver());
    p->Validate();
  }
}

void rSimGrabber::Associate() {
  rFunctionality::Associate();
  rASSERT(GetResource());
}

void rSimGrabber::UnAssociate() {
  rFunctionality::UnAssociate();
  rASSERT(GetResource());
}

void rSimGrabber::Open(rSimEngine* engine) {
  // A hand-shake cut short in an earlier run would otherwise keep ProcessSignal from accepting
  // requests.
  state_ = Idle;
  doneEvent_.SetEngine(engine);
  doneEvent_.SetHolder(this);
}

// Uses the engine stored in the event instead of the argument, which lets the destructor call it
// at any time, even if Open never ran.
void rSimGrabber::Close(rSimEngine*) {
  if (doneEvent_.IsScheduled() && doneEvent_.GetEngine()) doneEvent_.GetEngine()->RemoveEvent(&doneEvent_);
}

// Gives 0.0 as long as no engine has been set.
double rSimGrabber::Now() const {
  rSimEngine* engine = doneEvent_.GetEngine();
  return engine ? engine->GetTime() : 0.0;
}

// The value stays true after the trigger; for the done signal, the next accepted request sets it
// back to false.
void rSimGrabber::Pulse(rTSimSignal<bool>* signal) {
  if (signal) signal->SetAndTrigger(true);
}

void rSimGrabber::ProcessSignal(rSimSignal* signal) {
  // While switched off, the grabber ignores requests and component signals alike.
  if (!TestFlag(FlagOn) || !signal) return;
  if (signal == grabReleaseVar_.Get()) {
    // A request that comes while another is under way is dropped, not queued.
    if (state_ != Idle) return;
    // Reset without a trigger, so listeners are not called until the work is done.
    if (auto* d = doneVar_.Get()) d->SetValue(false);
    // The value of the signal tells the two requests apart: true asks for a grab, false for a
    // release.
    if (grabRelease_->GetValue()) {
      if (grabMode_ == Trigger) {
        // The grasp waits for the component the look delivers, however
        // long that takes.
        Pulse(grabTriggerVar_.Get());
        state_ = GrabRequested;
      }
      return;
    }
    switch (releaseModeVar_.GetValue()) {
      case Trigger:
        Pulse(releaseTriggerVar_.Get());
        state_ = ReleaseRequested;
        break;
      case Physical: break;
      default: WorldReleaseStart(); break;
    }
    return;
  }
  if (signal == componentVar_.Get()) {
    rSimResource* component = component_->GetValue();
    if (state_ == GrabRequested) {
      // A look that found nothing (a single-look sensor says so with none)
      // completes the grab empty-handed: the program that asked goes on.
      if (component)
        Grab(component);
      else
        WarnEmptyGrasp();
    } else if (state_ == ReleaseRequested && component) {
      TriggerRelease(component);
    } else {
      // Reached by a component that nobody asked for, and by an empty one during a release.
      // Neither pulses done nor changes the state, so a release goes on waiting for a component to
      // put the part in.
      return;
    }
    Pulse(doneVar_.Get());
    state_ = Idle;
  }
}

void rSimGrabber::Warn(const rString& text) {
  if (rMessageContext* context = rMessageContext::Get()) context->AddWarning(text);
}

void rSimGrabber::WarnEmptyGrasp() {
  // A cell that misses every part would say so at every grasp: once per run
  // is enough to point at the pick place.
  rSimEngine* engine = doneEvent_.GetEngine();
  // Without an engine there is no run to count in, so the warning is then given at each call.
  if (engine && !engine->FirstReport(this, "empty grasp")) return;
  Warn(rString(rxlt("%1: the grasp took nothing: no part between the jaws", ShownName(GetResource()))));
}

void rSimGrabber::Grab(rSimResource* component) {
  rSimNode* node = GetNode();
  // The grabber's own node and what carries it are never taken.
  for (rSimNode* n = node; n; n = n->GetParent())
    if (n == component) return;
  // A container takes precedence: the interface is used only when no container is set.
  if (rContainerFunctionality* c = containerVar_.Get()) {
    // Full jaws take nothing more: the grab completes with what they hold.
    // A part they hold already is taken again (it becomes the latest held).
    if (static_cast<rSimEvent*>(component)->GetHolder() != c && !c->CheckLogicalCapacity(component)) {
      Warn(rString(rxlt("%1: the grasp took nothing: the gripper is full and cannot take %2",
                        ShownName(GetResource()), ShownName(component))));
      return;
    }
    node->Grab(component, c, Now());
    return;
  }
  rSimInterface* mine = interfaceVar_.Get();
  // An interface that already has a connection takes no second one; this ends without a warning.
  if (!mine || mine->GetConnectedInterfaceCount() > 0) return;
  // The first interface that ours matches is the one connected. The
  // hand-shake completes either way, so that the cell does not wait for
  // ever; the user hears when nothing was taken.
  for (rSimInterface* other = component->IterateInterfaces(nullptr); other; other = component->IterateInterfaces(other)) {
    // Interfaces that do not match are passed over; the search goes on until one matches or the
    // component has no more.
    if (other == mine || !mine->Match(other)) continue;
    if (mine->Connect(other)) return;
    Warn(rString(rxlt("%1: the grab took nothing: the interface %2 of %3 does not connect to the interface %4",
                      ShownName(GetResource()), other->GetName() ? other->GetName() : "", ShownName(component),
                      mine->GetName() ? mine->GetName() : "")));
    return;
  }
  Warn(rString(rxlt("%1: the grab took nothing: no interface of %2 matches the interface %3", ShownName(GetResource()),
                    ShownName(component), mine->GetName() ? mine->GetName() : "")));
}

// The component given here is the receiver, not the part to let go. The part comes from the tail
// of the held list: with A and B held in that order, B moves, whereas WorldReleaseStart would move
// A from the head.
void rSimGrabber::TriggerRelease(rSimResource* component) {
  if (rContainerFunctionality* c = containerVar_.Get()) {
    // IsContainer has already tested the type with a dynamic cast, so the static cast is valid; it
    // also keeps a null result null. Without a container in the receiver, the part stays held.
    auto* target = static_cast<rContainerFunctionality*>(component->FindFunctionalityByTest(&IsContainer, nullptr));
    rSimEvent* last = c->Parts().tail;
    if (target && last && last->GetPart()) GetNode()->Grab(last->GetPart(), target, Now());
    return;
  }
  rSimInterface* mine = interfaceVar_.Get();
  if (mine && mine->IsConnected()) mine->UnConnect(mine->GetConnectedInterface(0));
}

void rSimGrabber::WorldReleaseStart() {
  rSimNode* node = GetNode();
  rSimNode* world = node ? node->GetWorldRootNode() : nullptr;
  if (!rASSERT(world)) return;
  // The first container on the world's root node is kept for later releases; the search is
  // repeated only while none is known.
  if (!worldContainer_.Get()) {
    for (rFunctionality* f = world->Functionalities().head; f; f = rTDLinkList<rFunctionality>::Next(f))
      if (auto* c = dynamic_cast<rContainerFunctionality*>(f)) {
        worldContainer_ = c;
        break;
      }
  }
  if (rContainerFunctionality* c = containerVar_.Get()) {
    rSimEvent* first = c->Parts().head;
    // A world without a container has no place for the part: it stays held.
    if (first && first->GetPart() && worldContainer_.Get()) node->Grab(first->GetPart(), worldContainer_.Get(), Now());
  } else if (rSimInterface* mine = interfaceVar_.Get()) {
    // Disconnects only when there is exactly one connection, so it is clear which one is meant.
    if (mine->GetConnectedInterfaceCount() == 1) mine->UnConnect(mine->GetConnectedInterface(0));
  }
  // The state is set before the event is scheduled, since ProcessEvent relies on it to decide
  // whether to pulse done. The event is due at the current time, so completion is reported by the
  // engine and not from within this call; one already scheduled is not scheduled twice.
  state_ = WorldRelease;
  if (rSimEngine* engine = doneEvent_.GetEngine(); engine && !doneEvent_.IsScheduled())
    doneEvent_.Schedule(rSimEvent::Processing, engine->GetTime());
}

double rSimGrabber::ProcessEvent(rSimEvent* /*event*/, rSimEvent::Type* next) {
  if (next) *next = rSimEvent::Idle;
  if (TestFlag(FlagOn)) {
    // Only a world release is completed here; the triggered kinds pulse done in ProcessSignal when
    // their component arrives.
    if (state_ == WorldRelease) Pulse(doneVar_.Get());
    state_ = Idle;
  }
  return 0.0;
}

bool rSimGrabber::ReadToken(rStream* s, rString& key) {
  // The case numbers follow the position of the word in this list, so a new word belongs at the
  // end. The stored words differ from the variable names: DoneSignal, the fifth, fills the
  // variable DoneSignalOut.
  switch (key.KeyIndex("ContainerFunctionality:InterfaceFunctionality:GrabReleaseSignalIn:ComponentSignalIn:DoneSignal:"
                       "GrabTriggerSignal:ReleaseTriggerSignal:FunctionalitySignalIn:GrabMode:ReleaseMode")) {
    case 1: return containerVar_.ReadValue(s) && s->Assert();
    case 2: return interfaceVar_.ReadValue(s) && s->Assert();
    case 3: return grabReleaseVar_.ReadValue(s) && s->Assert();
    case 4: return componentVar_.ReadValue(s) && s->Assert();
    case 5: return doneVar_.ReadValue(s) && s->Assert();
    case 6: return grabTriggerVar_.ReadValue(s) && s->Assert();
    case 7: return releaseTriggerVar_.ReadValue(s) && s->Assert();
    case 8: return functionalityVar_.ReadValue(s) && s->Assert();
    case 9: {
      const int m = ReadMode(s);
      // Any word other than physical or world counts as Trigger.
      grabMode_ = static_cast<unsigned char>(m == Physical || m == World ? m : Trigger);
      return s->Assert();
    }
    case 10: {
      const int m = ReadMode(s);
      // The fallback differs from that of the grab mode: an unknown word gives World.
      releaseModeVar_.SetValue(m == Trigger || m == Physical ? m : World);
      return s->Assert();
    }
    default: return rFunctionality::ReadToken(s, key);
  }
}

namespace {
void WriteRef(rStream* s, const char* key, rPointerVariable& v) {
  // An empty reference leaves no entry at all, while one not yet resolved is still written and so
  // survives a save before Resolve.
  if (!v.GetRawTarget() && !v.IsPending()) return;
  *s << key << " ";
  v.WriteValue(s);
  *s << "\n";
}
}  // namespace

// The fallback words for the two modes, TRIGGER and WORLD, are the same defaults that ReadToken
// uses, so a value outside the modes reads back as the default.
bool rSimGrabber::WriteContent(rStream* s) {
  if (!rFunctionality::WriteContent(s)) return false;
  WriteRef(s, "ContainerFunctionality", containerVar_);
  WriteRef(s, "InterfaceFunctionality", interfaceVar_);
  WriteRef(s, "GrabReleaseSignalIn", grabReleaseVar_);
  WriteRef(s, "ComponentSignalIn", componentVar_);
  WriteRef(s, "DoneSignal", doneVar_);
  WriteRef(s, "GrabTriggerSignal", grabTriggerVar_);
  WriteRef(s, "ReleaseTriggerSignal", releaseTriggerVar_);
  WriteRef(s, "FunctionalitySignalIn", functionalityVar_);
  *s << "GrabMode " << ModeWord(grabMode_, "TRIGGER") << "\n";
  *s << "ReleaseMode " << ModeWord(releaseModeVar_.GetValue(), "WORLD") << "\n";
  return s->Assert();
}
