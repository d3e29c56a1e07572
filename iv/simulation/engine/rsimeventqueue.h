#pragma once
// rSimEventQueue: the future-event set behind the event engine (rSimEngine).
// It keeps queued events in the order of one list that is
//   - filled by Insert walking from the tail toward the head and linking the
//     event after the first one whose time is less than or equal to its own
//     (at the head when there is none): equal times come out in the order
//     inserted;
//   - filled at the head by InsertFront, whatever the event's time;
//   - emptied from the head by Pop.
// It is kept as two parts that together give that list: a short head list
// (front events, and events that a tail walk places in front of them)
// followed by a binary heap keyed by (time, insertion number) that holds
// everything else in time order, first in first out on equal times. An event
// that reaches the head list's tail and is not later than the heap's first
// event moves into the heap with a number below every other, so the head list
// only holds front events whose time is later than some queued event.
// Inserting, removing and popping cost O(log n) (removal leaves a stale heap
// entry behind, cleared when it reaches the top or by compaction); nothing is
// allocated per event once the tables have grown to the largest number of
// queued events.
//
// The links live in the events themselves; the queue owns none of them. An
// inserted event gets the scheduled bit (its other flags are cleared) and
// names the queue's owner as the engine whose queue holds it; removing or
// popping clears both.
//
// Not thread-safe: the owner serialises every call (the engine under its
// mutex). Inserting an event that is queued already, removing one that is
// not in this queue, or changing a queued event's time behind the queue's
// back breaks the queue: callers check first. Check walks every invariant
// and names the first broken one, for tests and for finding such misuse.
#include <cstdint>
#include <vector>

#include "foundation/rstring.h"
#include "simulation/engine/rsimbaseevent.h"

class rSimEngine;

class rSimEventQueue {
public:
  // owner: the engine recorded in every queued event (null for a queue that
  // no engine drives).
  explicit rSimEventQueue(rSimEngine* owner) : owner_(owner) {}
  rSimEventQueue(const rSimEventQueue&) = delete;
  rSimEventQueue& operator=(const rSimEventQueue&) = delete;

  // Links an unqueued event at its own (finite) time.
  void Insert(rSimBaseEvent* event);
  // Links an unqueued event in front of every other one.
  void InsertFront(rSimBaseEvent* event);
  // Takes a queued event out.
  void Remove(rSimBaseEvent* event);
  // Takes the first event out and answers it; null when empty.
  rSimBaseEvent* Pop();
  int Count() const { return count_; }

  // Empty when every invariant holds; else a text naming the first broken
  // one: list links (forward and back, ends), the head list's tail later than
  // the heap's first event, heap order by (time, number) against the parent,
  // each live entry's time, handle and event agreeing, numbers unique and
  // inside the ranges still to be handed out, the stale and free counts, the
  // count equal to what the walk finds, no event queued twice, and every
  // queued event marked scheduled in this queue's owner. Linear in the
  // number of entries; a diagnostic, never called on the hot path.
  rString Check() const;

private:
  // A heap entry. Removing an event from the heap only retires its handle;
  // the entry stays behind, stale, until it reaches the top or the heap is
  // compacted. So moving entries never touches the events themselves.
  struct Slot {
    double time;
    std::int64_t seq;
    std::int32_t handle;
    rSimBaseEvent* event;  // valid while the entry is live
  };

  void Link(rSimBaseEvent* event);
  void LinkHead(rSimBaseEvent* event);
  void Unlink(rSimBaseEvent* event);
  void Settle();
  void Emptied();
  bool Live(const Slot& s) const { return handles_[std::size_t(s.handle)] == s.seq; }
  void HeapPush(rSimBaseEvent* event, std::int64_t seq);
  void HeapRemove(rSimBaseEvent* event);
  void HeapPopTop();
  void Prune();
  void Compact();
  void SiftUp(std::size_t slot);
  void SiftDown(std::size_t slot);

  rSimEngine* owner_;
  std::int32_t count_ = 0;
  rSimBaseEvent* head_ = nullptr;  // the head list
  rSimBaseEvent* tail_ = nullptr;
  std::vector<Slot> heap_;             // the time heap; its top entry is live
  std::vector<std::int64_t> handles_;  // per handle held by an event: the number of its live entry
  std::vector<std::int32_t> freeHandles_;
  std::int32_t stale_ = 0;      // stale entries in the heap
  std::int64_t nextSeq_ = 0;    // numbers of events added behind others
  std::int64_t frontSeq_ = -1;  // numbers of events moved in front of the heap
};
