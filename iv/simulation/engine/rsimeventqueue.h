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
// followed by a four-way heap keyed by (time, insertion number) that holds
// everything else in time order, first in first out on equal times. An event
// that reaches the head list's tail and is not later than the heap's first
// event moves into the heap with a number below every other, so the head list
// only holds front events whose time is later than some queued event.
// Inserting, removing and popping cost O(log n) (removal leaves a stale heap
// entry behind, cleared when it reaches the top or by compaction); nothing is
// allocated per event once the tables have grown to the largest number of
// queued events.
//
// The heap's entries are 16 bytes: the time as an ordered integer, and the
// insertion number and a handle packed into one word. The four children of
// an entry share one cache line, so a step down a large heap reads one line.
// Insertion numbers are handed out from the middle of their range, upward
// for events added behind others and downward for events moved in front;
// when either end is reached the live entries are numbered afresh in their
// order (once in billions of insertions).
//
// The links live in the events themselves; the queue owns none of them. An
// inserted event gets the scheduled bit (its other flags are cleared) and
// names the queue's owner as the engine whose queue holds it; removing or
// popping clears both.
//
// Not thread-safe: the owner serialises every call (the engine under its
// lock). Inserting an event that is queued already, removing one that is
// not in this queue, or changing a queued event's time behind the queue's
// back breaks the queue: callers check first. Check walks every invariant
// and names the first broken one, for tests and for finding such misuse.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/rstring.h"
#include "simulation/engine/rsimbaseevent.h"

class rSimEngine;

class rSimEventQueue {
public:
  // How many insertion numbers there are; the default lasts billions of
  // insertions between two renumberings.
  static constexpr std::uint64_t DefaultNumbers = std::uint64_t(1) << 33;

  // owner: the engine recorded in every queued event (null for a queue that
  // no engine drives). numbers: the size of the insertion number range, at
  // most DefaultNumbers; a small range makes tests renumber often. It must
  // exceed twice the largest number of events queued at once.
  explicit rSimEventQueue(rSimEngine* owner, std::uint64_t numbers = DefaultNumbers);
  ~rSimEventQueue();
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
  // How often the live entries were numbered afresh.
  int Renumberings() const { return renumberings_; }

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
    std::uint64_t key;  // the time as an unsigned number of the same order
    std::uint64_t tag;  // insertion number << HandleBits | handle; never 0
  };
  static constexpr int HandleBits = 31;
  static constexpr std::uint64_t HandleMask = (std::uint64_t(1) << HandleBits) - 1;

  // The steps of every operation are inline (defined in the source, which
  // alone uses them), so that they are compiled into the operations instead
  // of being called through the library's symbol table.
  inline void Link(rSimBaseEvent* event);
  inline void LinkHead(rSimBaseEvent* event);
  inline void Unlink(rSimBaseEvent* event);
  inline void Settle();
  inline void Emptied();
  rSimBaseEvent* EventOf(const Slot& s) const { return handles_[s.tag & HandleMask]; }
  // An entry is live while its handle names an event that still carries its
  // tag (a queued event, so it may be read).
  bool Live(const Slot& s) const {
    const rSimBaseEvent* e = EventOf(s);
    return e && e->tag_ == s.tag;
  }
  inline std::uint64_t NextNumber();
  inline std::uint64_t FrontNumber();
  inline void HeapPush(rSimBaseEvent* event, std::uint64_t number);
  inline void HeapRemove(rSimBaseEvent* event);
  inline void HeapPopTop();
  inline void Retire(std::uint32_t handle);
  // Rare: stale entries, full storage, numbers run out.
  void Prune();
  void Compact();
  void Renumber();
  void Grow();

  rSimEngine* owner_;
  std::int32_t count_ = 0;
  rSimBaseEvent* head_ = nullptr;  // the head list
  rSimBaseEvent* tail_ = nullptr;
  // The heap: heap_[0] is its top, and the children of entry i are entries
  // 4i+1 .. 4i+4. The storage is aligned to a cache line and the heap starts
  // three entries into it, so that every family of four shares one line.
  Slot* storage_ = nullptr;
  Slot* heap_ = nullptr;
  std::size_t size_ = 0;      // entries in the heap; its top entry is live
  std::size_t capacity_ = 0;  // entries the storage holds after the heap's start
  // Per handle: the event whose live entry holds it; null while free. Eight
  // bytes a row, so that the table stays small beside the heap.
  std::vector<rSimBaseEvent*> handles_;
  std::vector<std::uint32_t> freeHandles_;
  std::int32_t stale_ = 0;  // stale entries in the heap
  std::uint64_t numbers_;   // insertion numbers lie in 1 .. numbers_ - 1
  std::uint64_t nextNumber_;   // of events added behind others, upward
  std::uint64_t frontNumber_;  // of events moved in front of the heap, downward
  int renumberings_ = 0;
};
