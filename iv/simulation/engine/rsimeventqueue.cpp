#include "simulation/engine/rsimeventqueue.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <unordered_set>

#include "foundation/rassert.h"

namespace {

constexpr std::size_t kArity = 4;
// The storage's alignment, and how far into it the heap starts: entries
// 4i+1 .. 4i+4 then lie at 4(i+1) .. 4(i+1)+3 of the storage, one line.
constexpr std::size_t kLine = 64;
constexpr std::size_t kLead = kArity - 1;
// Heaps of more entries than this outgrow the first level caches.
constexpr std::size_t kFetchFrom = 2048;

// A finite time as an unsigned number in the same order (both zeros give
// the same number, as they compare equal), so that entries compare as one
// 128-bit number, without branches.
inline std::uint64_t TimeKey(double time) {
  if (time == 0) time = 0;  // -0 is +0 here
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(time);
  return (bits >> 63) ? ~bits : bits | (std::uint64_t(1) << 63);
}

inline double KeyTime(std::uint64_t key) {
  return std::bit_cast<double>((key >> 63) ? key & ~(std::uint64_t(1) << 63) : ~key);
}

// Earlier time first; on equal times the lower tag, that is the lower
// insertion number (numbers are unique).
template <class S>
inline bool Before(const S& a, const S& b) {
  using Wide = unsigned __int128;
  return ((Wide(a.key) << 64) | a.tag) < ((Wide(b.key) << 64) | b.tag);
}

// The earliest of the children first .. end - 1 (at least one). A full
// family, the usual case, is two pairs and then their winners: which child
// is earliest is a coin toss that a branch predictor loses, so it is picked
// with conditional moves.
template <class S>
inline std::size_t EarliestChild(const S* heap, std::size_t first, std::size_t end) {
  if (end - first == kArity) {
    // Indices by arithmetic, not by choice, so that no branch is compiled.
    const std::size_t a = first + std::size_t(Before(heap[first + 1], heap[first]));
    const std::size_t b = first + 2 + std::size_t(Before(heap[first + 3], heap[first + 2]));
    const std::size_t pick = std::size_t(0) - std::size_t(Before(heap[b], heap[a]));
    return a ^ ((a ^ b) & pick);
  }
  std::size_t best = first;
  for (std::size_t c = first + 1; c < end; ++c) best = Before(heap[c], heap[best]) ? c : best;
  return best;
}

template <class S>
inline void SiftUp(S* heap, std::size_t slot) {
  const S s = heap[slot];
  while (slot > 0) {
    const std::size_t parent = (slot - 1) / kArity;
    if (!Before(s, heap[parent])) break;
    heap[slot] = heap[parent];
    slot = parent;
  }
  heap[slot] = s;
}

template <class S>
inline void SiftDown(S* heap, std::size_t n, std::size_t slot) {
  const S s = heap[slot];
  for (;;) {
    const std::size_t first = kArity * slot + 1;
    if (first >= n) break;
    const std::size_t best = EarliestChild(heap, first, std::min(first + kArity, n));
    if (!Before(heap[best], s)) break;
    heap[slot] = heap[best];
    slot = best;
  }
  heap[slot] = s;
}

// Takes the top entry out of a heap of n entries (n >= 1): the hole goes down
// along the earliest children to a leaf and the last entry climbs from
// there, which needs about half the comparisons of sifting it down from the
// top, as it usually belongs near the bottom.
template <class S>
inline void PopTop(S* heap, std::size_t n) {
  const S last = heap[n - 1];
  --n;
  if (n == 0) return;
  std::size_t hole = 0;
  // In a heap larger than the first level caches the next step reads the
  // family of one of the children: ask for all four lines at once, so that
  // each step waits for memory once instead of once per line.
  const bool fetch = n > kFetchFrom;
  for (;;) {
    const std::size_t first = kArity * hole + 1;
    if (first >= n) break;
    if (fetch && kArity * (first + kArity - 1) + 1 < n)
      for (std::size_t c = 0; c < kArity; ++c) __builtin_prefetch(heap + kArity * (first + c) + 1);
    const std::size_t best = EarliestChild(heap, first, std::min(first + kArity, n));
    heap[hole] = heap[best];
    hole = best;
  }
  heap[hole] = last;
  SiftUp(heap, hole);
}

}  // namespace

rSimEventQueue::rSimEventQueue(rSimEngine* owner, std::uint64_t numbers)
    : owner_(owner), numbers_(std::clamp<std::uint64_t>(numbers, 8, DefaultNumbers)) {
  Emptied();
}

rSimEventQueue::~rSimEventQueue() {
  if (storage_) ::operator delete(storage_, std::align_val_t(kLine));
}

void rSimEventQueue::Insert(rSimBaseEvent* event) {
  event->flags_ = rSimBaseEvent::ScheduledBit;
  event->queue_ = owner_;
  ++count_;
  Link(event);
}

void rSimEventQueue::InsertFront(rSimBaseEvent* event) {
  event->flags_ = rSimBaseEvent::ScheduledBit;
  event->queue_ = owner_;
  ++count_;
  LinkHead(event);
}

void rSimEventQueue::Remove(rSimBaseEvent* event) {
  Unlink(event);
  --count_;
  Emptied();
}

rSimBaseEvent* rSimEventQueue::Pop() {
  if (head_) {
    rSimBaseEvent* event = head_;
    Remove(event);
    return event;
  }
  if (size_ == 0) return nullptr;
  // The usual case, every event in the heap: its top entry is live and
  // first, and with the head list empty there is nothing to settle.
  const std::uint32_t h = std::uint32_t(heap_[0].tag & HandleMask);
  rSimBaseEvent* event = handles_[h];
  PopTop(heap_, size_--);
  Retire(h);
  event->tag_ = 0;
  event->flags_ = 0;
  event->queue_ = nullptr;
  --count_;
  Emptied();
  return event;
}

// Where a tail walk over the whole list would put the event. When the heap's
// first event is not later, the walk stops inside the heap, after every event
// of the same or an earlier time: a heap push with the next number. Otherwise
// it walks on into the head list.
inline void rSimEventQueue::Link(rSimBaseEvent* event) {
  const double t = event->time_;
  if (size_ != 0 && heap_[0].key <= TimeKey(t)) {
    HeapPush(event, NextNumber());
    return;
  }
  rSimBaseEvent* after = tail_;
  while (after && !(after->time_ <= t)) after = after->previous_;
  event->tag_ = 0;
  event->previous_ = after;
  event->next_ = after ? after->next_ : head_;
  if (event->next_)
    event->next_->previous_ = event;
  else
    tail_ = event;
  if (after)
    after->next_ = event;
  else
    head_ = event;
  Settle();
}

inline void rSimEventQueue::LinkHead(rSimBaseEvent* event) {
  event->tag_ = 0;
  event->previous_ = nullptr;
  event->next_ = head_;
  if (head_)
    head_->previous_ = event;
  else
    tail_ = event;
  head_ = event;
  Settle();
}

// Moves the head list's tail into the heap while it is not later than the
// heap's first event: it goes in front of every heap event (a number below
// all others), which is where it stands in the list already.
inline void rSimEventQueue::Settle() {
  while (tail_ && (size_ == 0 || TimeKey(tail_->time_) <= heap_[0].key)) {
    rSimBaseEvent* event = tail_;
    tail_ = event->previous_;
    if (tail_)
      tail_->next_ = nullptr;
    else
      head_ = nullptr;
    event->previous_ = event->next_ = nullptr;
    HeapPush(event, FrontNumber());
  }
}

inline void rSimEventQueue::Unlink(rSimBaseEvent* event) {
  if (event->tag_ != 0) {
    HeapRemove(event);
  } else {
    if (event->previous_)
      event->previous_->next_ = event->next_;
    else
      head_ = event->next_;
    if (event->next_)
      event->next_->previous_ = event->previous_;
    else
      tail_ = event->previous_;
  }
  event->previous_ = event->next_ = nullptr;
  event->tag_ = 0;
  event->flags_ = 0;
  event->queue_ = nullptr;
  // The heap's first event may now be later than the head list's tail.
  Settle();
}

// With nothing queued every heap entry is stale: drop them and start the
// numbering again from the middle of the range.
inline void rSimEventQueue::Emptied() {
  if (count_ != 0) return;
  size_ = 0;
  stale_ = 0;
  nextNumber_ = numbers_ / 2;
  frontNumber_ = nextNumber_ - 1;
}

inline std::uint64_t rSimEventQueue::NextNumber() {
  if (nextNumber_ >= numbers_) Renumber();
  return nextNumber_++;
}

inline std::uint64_t rSimEventQueue::FrontNumber() {
  if (frontNumber_ == 0) Renumber();
  return frontNumber_--;
}

// Numbers the live entries afresh, in their order, around the middle of the
// range, and drops the stale ones. Sorted entries form a heap already.
void rSimEventQueue::Renumber() {
  std::size_t live = 0;
  for (std::size_t i = 0; i < size_; ++i)
    if (Live(heap_[i])) heap_[live++] = heap_[i];
  size_ = live;
  stale_ = 0;
  // The range holds every live entry with room to spare on both sides.
  rASSERT(2 * size_ + 4 < numbers_);
  std::sort(heap_, heap_ + size_, [](const Slot& a, const Slot& b) { return Before(a, b); });
  const std::uint64_t first = std::max<std::uint64_t>((numbers_ - size_) / 2, 1);
  for (std::size_t i = 0; i < size_; ++i) {
    Slot& s = heap_[i];
    s.tag = ((first + i) << HandleBits) | (s.tag & HandleMask);
    EventOf(s)->tag_ = s.tag;
  }
  nextNumber_ = first + size_;
  frontNumber_ = first - 1;
  ++renumberings_;
}

void rSimEventQueue::Grow() {
  const std::size_t capacity = capacity_ ? 2 * capacity_ : 64 - kLead;
  auto* storage = static_cast<Slot*>(::operator new((capacity + kLead) * sizeof(Slot), std::align_val_t(kLine)));
  if (size_) std::memcpy(storage + kLead, heap_, size_ * sizeof(Slot));
  if (storage_) ::operator delete(storage_, std::align_val_t(kLine));
  storage_ = storage;
  heap_ = storage + kLead;
  capacity_ = capacity;
}

inline void rSimEventQueue::HeapPush(rSimBaseEvent* event, std::uint64_t number) {
  std::uint32_t h;
  if (!freeHandles_.empty()) {
    h = freeHandles_.back();
    freeHandles_.pop_back();
  } else {
    h = std::uint32_t(handles_.size());
    handles_.push_back(nullptr);
  }
  const std::uint64_t tag = (number << HandleBits) | h;
  handles_[h] = event;
  event->tag_ = tag;
  if (size_ == capacity_) Grow();
  heap_[size_] = Slot{TimeKey(event->time_), tag};
  SiftUp(heap_, size_++);
}

inline void rSimEventQueue::HeapRemove(rSimBaseEvent* event) {
  const std::uint32_t h = std::uint32_t(event->tag_ & HandleMask);
  // The top entry is live, so the event owns it when the handles match.
  if ((heap_[0].tag & HandleMask) == h)
    HeapPopTop();
  else
    ++stale_;  // its entry stays behind until it surfaces
  Retire(h);
}

inline void rSimEventQueue::HeapPopTop() { PopTop(heap_, size_--); }

// Frees a handle whose entry left the heap or went stale, and keeps the top
// entry live.
inline void rSimEventQueue::Retire(std::uint32_t handle) {
  handles_[handle] = nullptr;
  freeHandles_.push_back(handle);
  if (stale_ == 0) return;
  Prune();
  if (stale_ > 32 && std::size_t(stale_) * 2 > size_) Compact();
}

void rSimEventQueue::Prune() {
  while (size_ != 0 && !Live(heap_[0])) {
    HeapPopTop();
    --stale_;
  }
}

// Drops every stale entry and rebuilds the heap: linear, and only when more
// than half of the heap is stale, so it costs O(1) per removal.
void rSimEventQueue::Compact() {
  std::size_t live = 0;
  for (std::size_t i = 0; i < size_; ++i)
    if (Live(heap_[i])) heap_[live++] = heap_[i];
  size_ = live;
  stale_ = 0;
  for (std::size_t i = live / kArity + 1; i-- > 0;)
    if (i < live) SiftDown(heap_, live, i);
}

// ---------------------------------------------------------------------------
// Check. The texts are diagnostics for tests and developers, not user
// messages, so they are not localised.

rString rSimEventQueue::Check() const {
  std::unordered_set<const rSimBaseEvent*> seen;
  auto once = [&](const rSimBaseEvent* e, const char* where) -> rString {
    if (!seen.insert(e).second) return Format("event %p is queued twice (again in the %s)", (const void*)e, where);
    return rString();
  };
  // Every queued event: marked, owned, at a finite time.
  auto marked = [&](const rSimBaseEvent* e, const char* where) -> rString {
    if (!(e->flags_ & rSimBaseEvent::ScheduledBit))
      return Format("event %p in the %s is not marked scheduled", (const void*)e, where);
    if (e->queue_ != owner_) return Format("event %p in the %s names another engine's queue", (const void*)e, where);
    if (!std::isfinite(e->time_)) return Format("event %p in the %s has the time %g", (const void*)e, where, e->time_);
    return rString();
  };

  // The head list, forward; the walk is bounded by the count so that a ring
  // of links cannot hold it.
  std::int64_t listed = 0;
  if (head_ && head_->previous_) return Format("the head event %p has a previous link", (const void*)head_);
  if (!head_ != !tail_) return rString("the head list has a head without a tail or a tail without a head");
  const rSimBaseEvent* last = nullptr;
  for (const rSimBaseEvent* e = head_; e; e = e->next_) {
    if (++listed > count_) return Format("the head list holds more events than the count %d", int(count_));
    rString fault = once(e, "head list");
    if (fault.IsEmpty()) fault = marked(e, "head list");
    if (!fault.IsEmpty()) return fault;
    if (e->previous_ != last)
      return Format("event %p in the head list does not link back to the event before it", (const void*)e);
    if (e->tag_ != 0)
      return Format("event %p in the head list holds the heap tag %llx", (const void*)e, (unsigned long long)e->tag_);
    last = e;
  }
  if (last != tail_) return Format("the head list's walk ends at %p, not at its tail %p", (const void*)last, (const void*)tail_);

  // The heap: first that the handle table names no event met before (the
  // other faults of a doubly queued event follow from that one), and that
  // every event it names holds its row ...
  std::int64_t held = 0;
  for (const rSimBaseEvent* e : handles_) {
    if (!e) continue;
    ++held;
    rString fault = once(e, "heap");
    if (!fault.IsEmpty()) return fault;
  }
  for (std::size_t h = 0; h < handles_.size(); ++h) {
    const rSimBaseEvent* e = handles_[h];
    if (e && ((e->tag_ & HandleMask) != h || e->tag_ == 0))
      return Format("event %p is named by the handle %d but holds the tag %llx", (const void*)e, int(h),
                    (unsigned long long)e->tag_);
  }
  // ... then every entry is in order against its parent, live entries agree
  // with their events and stale ones are counted.
  std::int64_t live = 0, stale = 0;
  for (std::size_t i = 0; i < size_; ++i) {
    const Slot& s = heap_[i];
    if ((s.tag & HandleMask) >= handles_.size())
      return Format("heap entry %d holds the handle %d, outside the table", int(i), int(s.tag & HandleMask));
    const std::uint64_t number = s.tag >> HandleBits;
    if (i > 0) {
      const Slot& p = heap_[(i - 1) / kArity];
      if (Before(s, p))
        return Format("heap entry %d (time %g, number %llu) comes before its parent (time %g, number %llu)", int(i),
                      KeyTime(s.key), (unsigned long long)number, KeyTime(p.key),
                      (unsigned long long)(p.tag >> HandleBits));
    }
    if (!Live(s)) {
      ++stale;
      continue;
    }
    ++live;
    const rSimBaseEvent* e = EventOf(s);
    rString fault = marked(e, "heap");
    if (!fault.IsEmpty()) return fault;
    if (TimeKey(e->time_) != s.key)
      return Format("event %p has the time %g but its heap entry %d was filed at %g", (const void*)e, e->time_, int(i),
                    KeyTime(s.key));
    if (e->previous_ || e->next_) return Format("event %p in the heap has list links", (const void*)e);
    if (number >= nextNumber_ || number <= frontNumber_)
      return Format("heap entry %d has the number %llu, outside %llu .. %llu still to hand out", int(i),
                    (unsigned long long)number, (unsigned long long)frontNumber_, (unsigned long long)nextNumber_);
  }
  if (size_ != 0 && !Live(heap_[0])) return rString("the heap's top entry is stale");
  if (stale != stale_) return Format("the heap holds %lld stale entries, counted %d", (long long)stale, int(stale_));

  // Handles: those not free belong to exactly the live entries.
  if (held != live) return Format("%lld handles are held, but the heap has %lld live entries", (long long)held, (long long)live);
  if (std::int64_t(freeHandles_.size()) + held != std::int64_t(handles_.size()))
    return Format("%d handles are listed free, %lld are free", int(freeHandles_.size()),
                  (long long)(std::int64_t(handles_.size()) - held));
  for (std::uint32_t h : freeHandles_)
    if (h >= handles_.size() || handles_[h])
      return Format("the free handle %u is outside the table or still held", h);

  // The two parts together.
  if (tail_ && (size_ == 0 || !(TimeKey(tail_->time_) > heap_[0].key)))
    return Format("the head list's tail (time %g) is not later than the heap's first event", tail_->time_);
  if (listed + live != count_)
    return Format("the count is %d, but the walk finds %lld events", int(count_), (long long)(listed + live));
  if (count_ == 0 && size_ != 0) return Format("the queue is empty but the heap keeps %d entries", int(size_));
  return rString();
}
