#include "simulation/functionality/rsimevent.h"

#include "foundation/rassert.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/functionality/rsimconnection.h"
#include "simulation/kinetra.h"
#include "simulation/resource/rsimresource.h"

rSimEvent::rSimEvent(const rSimEvent& o) : rSimBaseEvent(o), rDLinkNode(o) {}

rSimEvent::~rSimEvent() = default;

void rSimEvent::Describe(rSimEventDescription& d) const {
  d.componentEvent = true;
  d.hasPart = part_ != nullptr;
  if (part_) {
    const char* name = part_->GetName(nullptr);
    d.partName = name ? name : "";
  }
  d.hasHolder = holder_ != nullptr;
  if (holder_) {
    const char* name = holder_->GetName();
    d.holderName = name ? name : "";
  }
}

void rSimEvent::Schedule(Type type, double time) {
  type_ = type;
  rSimEngine* engine = GetEngine();
  if (!rASSERT(engine)) {
    SetTime(time);
    return;
  }
  // A queued event moves to the place of its new time: leaving it where it
  // was would break the queue's time order.
  SetTime(time);
  engine->RescheduleEvent(this);
}

void rSimEvent::LetGo() {
  rFunctionality* h = holder_;
  if (!h) return;
  if (IsScheduled() && GetEngine()) GetEngine()->RemoveEvent(this);
  h->Remove(part_);
  if (h->TestFlag(rFunctionality::FlagReschedule)) h->Reschedule(nullptr);
}

void rSimEvent::MoveToFunctionality(rFunctionality* f, unsigned short port) {
  LetGo();
  holder_ = f;
  if (!f) {
    SetDestroy(true);
    return;
  }
  f->Add(part_, port);
  if (f->TestFlag(rFunctionality::FlagReschedule)) f->Reschedule(part_);
}

void rSimEvent::MoveToFunctionality(rFunctionality* f, const rMatrix* pose) {
  if (!holder_) {
    // A part that nobody held yet stands in the tree: it leaves its place.
    if (part_) part_->Detach();
  } else {
    LetGo();
  }
  holder_ = f;
  if (!f) {
    SetDestroy(true);
    return;
  }
  f->Add(part_, pose);
  if (f->TestFlag(rFunctionality::FlagReschedule)) f->Reschedule(part_);
}

// The hand-off state machine. Transfer asks the holder for the leaving port
// and the peer for room; Processing lets the holder decide what comes next;
// Hold parks the part until someone schedules it; Leave drops it.
bool rSimEvent::Process() {
  switch (type_) {
    case Idle:
      if (IsScheduled() && GetEngine()) GetEngine()->RemoveEvent(this);
      return false;

    case Transfer: {
      rSimConnection* c = holder_ ? holder_->Destination(part_) : nullptr;
      rFunctionality* peer = c ? c->GetConnection() : nullptr;
      if (!peer) {
        Requeue(Leave, 0.0);
      } else if (c->HasType(rSimConnection::Physical)) {
        Requeue(Idle, 0.0);
      } else {
        std::uint16_t port = c->GetPort();
        double retry = 0.0;
        if (peer->CheckCapacity(part_, port, &retry)) {
          MoveToFunctionality(peer, port);
          Requeue(Processing, 0.0);
        } else {
          // A refusal is no failure: try again after the peer's retry time.
          Requeue(Transfer, retry > 0.0 ? retry : 1.0);
        }
      }
      return false;
    }

    case Processing: {
      if (!rASSERT(holder_)) return false;
      Type next = type_;
      double delay = holder_->ProcessEvent(this, &next);
      if (next == Hold) return false;
      Requeue(next, delay);
      return false;
    }

    case Hold:
      type_ = Processing;
      return false;

    case Leave:
      rASSERT(GetEngine());
      MoveToFunctionality(nullptr, static_cast<unsigned short>(0));
      return false;

    default:
      rASSERT(false && "undefined component event type");
      return false;
  }
}

void rSimEvent::Requeue(Type type, double delay) {
  // The holder may have queued the event itself meanwhile, and a disabled
  // event (negative time) stays out.
  if (IsScheduled() || GetTime() < 0.0) return;
  rSimEngine* engine = GetEngine();
  if (!rASSERT(engine)) return;
  type_ = type;
  if (type == Idle) {
    SetTime(engine->GetTime());
    engine->AddImmediateEvent(this);
  } else {
    SetTime(GetTime() + delay);
    engine->AddEvent(this);
  }
}

void rSimEvent::Destroy() {
  if (!part_) return;
  if (part_->IsStatic()) {
    // A static part is brought back at reset: the top object keeps it. It
    // leaves the tree as a deleted part would, so that deleting the node it
    // stood under cannot take it from the top object.
    part_->Detach();
    if (rSimEngine* engine = GetEngine()) {
      if (rASSERT(engine->GetSimulation())) engine->GetSimulation()->AddDestroyedStaticComponent(part_);
    }
    return;
  }
  // The part is this event: nothing of it may be touched afterwards.
  delete part_;
}
