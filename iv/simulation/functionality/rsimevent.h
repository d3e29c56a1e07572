#pragma once
// rSimEvent: the material-flow event that every component carries for
// itself. It knows the part (the component), the behaviour that holds the
// part now and what the next processing does (its type). Process is the
// hand-off state machine: it asks the holder where the part leaves, asks the
// peer behaviour whether it has room, moves the part, lets the new holder
// process it and drops it when it reaches a port without a peer. The
// behaviours decide timing and destinations through their virtual
// operations (rFunctionality).
//
// A holder may keep the parts it holds in an rTDLinkList<rSimEvent>, through
// the event's own links.
#include <cstdint>

#include "foundation/rvector.h"
#include "rt/rtdlinklist.h"
#include "simulation/engine/rsimbaseevent.h"

class rFunctionality;
class rMatrix;
class rSimResource;

class rSimEvent : public rSimBaseEvent, public rDLinkNode {
public:
  // What the next processing does.
  enum Type : std::uint8_t {
    Idle = 0,      // nothing; the event leaves the queue
    Transfer = 1,  // hand the part to the next behaviour
    Processing = 2,  // let the holder process the part
    Hold = 3,      // the holder keeps the part; the next processing makes it Processing
    Leave = 4,     // the part leaves the model
  };

  rSimEvent() = default;
  // A copy is a fresh event: idle, no holder, no part, no holder data,
  // unscheduled.
  rSimEvent(const rSimEvent& o);
  rSimEvent& operator=(const rSimEvent&) { return *this; }
  ~rSimEvent() override;

  // The hand-off state machine (see the .cpp). Always answers false, so the
  // engine goes on.
  bool Process() override;
  // After a leave: a static part is parked in the top object until reset,
  // any other part is deleted (and with it this event).
  void Destroy() override;
  // Part and holder names for the engine's debug texts.
  void Describe(rSimEventDescription& description) const override;

  // Sets type and time and queues the event in its engine. An event that is
  // already queued moves to the place of its new time.
  void Schedule(Type type, double time);

  // Hands the part to f at its input port (f null: the part leaves; the
  // destroy bit is set).
  void MoveToFunctionality(rFunctionality* f, unsigned short port);
  // Hands the part to f at a pose; a part without a holder is first taken
  // out of the tree.
  void MoveToFunctionality(rFunctionality* f, const rMatrix* pose);

  Type GetType() const { return type_; }
  void SetType(Type type) { type_ = type; }
  rFunctionality* GetHolder() const { return holder_; }
  void SetHolder(rFunctionality* holder) { holder_ = holder; }
  rSimResource* GetPart() const { return part_; }
  void SetPart(rSimResource* part) { part_ = part; }
  // The holder's own per-part record: wide enough for a pointer.
  std::uintptr_t GetHolderData() const { return holderData_; }
  void SetHolderData(std::uintptr_t data) { holderData_ = data; }
  template <class T>
  T* GetHolderRecord() const { return reinterpret_cast<T*>(holderData_); }
  template <class T>
  void SetHolderRecord(T* record) { holderData_ = reinterpret_cast<std::uintptr_t>(record); }
  const rVector& GetSpeed() const { return speed_; }
  void SetSpeed(const rVector& speed) { speed_ = speed; }

private:
  // Queues the event again after Transfer or Processing (see the .cpp).
  void Requeue(Type type, double delay);
  void LetGo();

  Type type_ = Idle;
  rFunctionality* holder_ = nullptr;
  rSimResource* part_ = nullptr;
  std::uintptr_t holderData_ = 0;
  rVector speed_;
};

// Whether e is an element of list. An element knows only its neighbours, so
// the walk goes out from e both ways until it meets an end of e's own chain
// and compares that end with the list's; an element of no list has no links
// and is both ends of its own. The cost is e's distance from the nearer end,
// where a flow holder's parts come and go.
inline bool IsListedIn(const rTDLinkList<rSimEvent>& list, const rSimEvent* e) {
  if (!e || !list.head) return false;
  const rDLinkNode* front = e;
  const rDLinkNode* back = e;
  for (;;) {
    if (!front->prev) return front == static_cast<const rDLinkNode*>(list.head);
    if (!back->next) return back == static_cast<const rDLinkNode*>(list.tail);
    front = front->prev;
    back = back->next;
  }
}
