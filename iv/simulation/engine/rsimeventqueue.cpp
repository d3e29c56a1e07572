#include "simulation/engine/rsimeventqueue.h"

#include <climits>
#include <cmath>
#include <unordered_set>

namespace {

// The sequence number of a handle that holds no event; no entry carries it.
constexpr std::int64_t kFreeHandle = INT64_MIN;
constexpr std::size_t kArity = 2;

// Earlier time first; on equal times the lower insertion number.
inline bool Before(double timeA, std::int64_t seqA, double timeB, std::int64_t seqB) {
  return timeA < timeB || (timeA == timeB && seqA < seqB);
}

}  // namespace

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
  rSimBaseEvent* event = head_;
  if (!event && !heap_.empty()) event = heap_.front().event;
  if (!event) return nullptr;
  Remove(event);
  return event;
}

// Where a tail walk over the whole list would put the event. When the heap's
// first event is not later, the walk stops inside the heap, after every event
// of the same or an earlier time: a heap push with the next number. Otherwise
// it walks on into the head list.
void rSimEventQueue::Link(rSimBaseEvent* event) {
  const double t = event->time_;
  if (!heap_.empty() && heap_.front().time <= t) {
    HeapPush(event, nextSeq_++);
    return;
  }
  rSimBaseEvent* after = tail_;
  while (after && !(after->time_ <= t)) after = after->previous_;
  event->handle_ = -1;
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

void rSimEventQueue::LinkHead(rSimBaseEvent* event) {
  event->handle_ = -1;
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
void rSimEventQueue::Settle() {
  while (tail_ && (heap_.empty() || tail_->time_ <= heap_.front().time)) {
    rSimBaseEvent* event = tail_;
    tail_ = event->previous_;
    if (tail_)
      tail_->next_ = nullptr;
    else
      head_ = nullptr;
    event->previous_ = event->next_ = nullptr;
    HeapPush(event, frontSeq_--);
  }
}

void rSimEventQueue::Unlink(rSimBaseEvent* event) {
  if (event->handle_ >= 0) {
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
  event->handle_ = -1;
  event->flags_ = 0;
  event->queue_ = nullptr;
  // The heap's first event may now be later than the head list's tail.
  Settle();
}

// With nothing queued every heap entry is stale: drop them and start the
// numbering again.
void rSimEventQueue::Emptied() {
  if (count_ != 0) return;
  heap_.clear();
  stale_ = 0;
  nextSeq_ = 0;
  frontSeq_ = -1;
}

void rSimEventQueue::HeapPush(rSimBaseEvent* event, std::int64_t seq) {
  std::int32_t h;
  if (!freeHandles_.empty()) {
    h = freeHandles_.back();
    freeHandles_.pop_back();
  } else {
    h = std::int32_t(handles_.size());
    handles_.push_back(kFreeHandle);
  }
  handles_[std::size_t(h)] = seq;
  event->handle_ = h;
  heap_.push_back(Slot{event->time_, seq, h, event});
  SiftUp(heap_.size() - 1);
}

void rSimEventQueue::HeapRemove(rSimBaseEvent* event) {
  const std::int32_t h = event->handle_;
  // The top entry is live, so the event owns it when the handles match.
  if (heap_.front().handle == h)
    HeapPopTop();
  else
    ++stale_;  // its entry stays behind until it surfaces
  handles_[std::size_t(h)] = kFreeHandle;
  freeHandles_.push_back(h);
  Prune();
  if (stale_ > 32 && std::size_t(stale_) * 2 > heap_.size()) Compact();
}

// Takes the top entry out: the hole goes down along the earlier children to
// a leaf and the last entry climbs from there, which needs about half the
// comparisons of sifting the last entry down from the top.
void rSimEventQueue::HeapPopTop() {
  const Slot last = heap_.back();
  heap_.pop_back();
  const std::size_t n = heap_.size();
  if (n == 0) return;
  std::size_t hole = 0;
  for (;;) {
    std::size_t child = kArity * hole + 1;
    if (child >= n) break;
    if (child + 1 < n && Before(heap_[child + 1].time, heap_[child + 1].seq, heap_[child].time, heap_[child].seq))
      ++child;
    heap_[hole] = heap_[child];
    hole = child;
  }
  heap_[hole] = last;
  SiftUp(hole);
}

// Keeps the top entry live.
void rSimEventQueue::Prune() {
  if (stale_ == 0) return;
  while (!heap_.empty() && !Live(heap_.front())) {
    HeapPopTop();
    --stale_;
  }
}

// Drops every stale entry and rebuilds the heap: linear, and only when more
// than half of the heap is stale, so it costs O(1) per removal.
void rSimEventQueue::Compact() {
  std::size_t live = 0;
  for (const Slot& s : heap_)
    if (Live(s)) heap_[live++] = s;
  heap_.resize(live);
  stale_ = 0;
  for (std::size_t i = live / kArity + 1; i-- > 0;)
    if (i < live) SiftDown(i);
}

void rSimEventQueue::SiftUp(std::size_t slot) {
  const Slot s = heap_[slot];
  while (slot > 0) {
    const std::size_t parent = (slot - 1) / kArity;
    const Slot& p = heap_[parent];
    if (!Before(s.time, s.seq, p.time, p.seq)) break;
    heap_[slot] = p;
    slot = parent;
  }
  heap_[slot] = s;
}

void rSimEventQueue::SiftDown(std::size_t slot) {
  const std::size_t n = heap_.size();
  const Slot s = heap_[slot];
  for (;;) {
    const std::size_t first = kArity * slot + 1;
    if (first >= n) break;
    const std::size_t end = first + kArity < n ? first + kArity : n;
    std::size_t best = first;
    for (std::size_t c = first + 1; c < end; ++c)
      if (Before(heap_[c].time, heap_[c].seq, heap_[best].time, heap_[best].seq)) best = c;
    const Slot& b = heap_[best];
    if (!Before(b.time, b.seq, s.time, s.seq)) break;
    heap_[slot] = b;
    slot = best;
  }
  heap_[slot] = s;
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
    if (e->handle_ != -1) return Format("event %p in the head list holds the heap handle %d", (const void*)e, e->handle_);
    last = e;
  }
  if (last != tail_) return Format("the head list's walk ends at %p, not at its tail %p", (const void*)last, (const void*)tail_);

  // The heap: first that no live entry names an event met before (the other
  // faults of a doubly queued event follow from that one)...
  for (std::size_t i = 0; i < heap_.size(); ++i) {
    const Slot& s = heap_[i];
    if (s.handle < 0 || std::size_t(s.handle) >= handles_.size())
      return Format("heap entry %d holds the handle %d, outside the table", int(i), s.handle);
    if (!Live(s)) continue;
    if (!s.event) return Format("live heap entry %d has no event", int(i));
    rString fault = once(s.event, "heap");
    if (!fault.IsEmpty()) return fault;
  }
  // ... then live entries agree with their events, stale ones are counted,
  // every entry is in order against its parent.
  std::int64_t live = 0, stale = 0;
  for (std::size_t i = 0; i < heap_.size(); ++i) {
    const Slot& s = heap_[i];
    if (i > 0) {
      const Slot& p = heap_[(i - 1) / kArity];
      if (Before(s.time, s.seq, p.time, p.seq))
        return Format("heap entry %d (time %g, number %lld) comes before its parent (time %g, number %lld)", int(i),
                      s.time, (long long)s.seq, p.time, (long long)p.seq);
    }
    if (!Live(s)) {
      ++stale;
      continue;
    }
    ++live;
    const rSimBaseEvent* e = s.event;
    rString fault = marked(e, "heap");
    if (!fault.IsEmpty()) return fault;
    if (e->handle_ != s.handle)
      return Format("event %p holds the handle %d but its heap entry %d has %d", (const void*)e, e->handle_, int(i),
                    s.handle);
    if (e->time_ != s.time)
      return Format("event %p has the time %g but its heap entry %d was filed at %g", (const void*)e, e->time_, int(i),
                    s.time);
    if (e->previous_ || e->next_) return Format("event %p in the heap has list links", (const void*)e);
    if (s.seq >= nextSeq_ || s.seq <= frontSeq_)
      return Format("heap entry %d has the number %lld, outside %lld .. %lld still to hand out", int(i),
                    (long long)s.seq, (long long)frontSeq_, (long long)nextSeq_);
  }
  if (!heap_.empty() && !Live(heap_.front())) return rString("the heap's top entry is stale");
  if (stale != stale_) return Format("the heap holds %lld stale entries, counted %d", (long long)stale, int(stale_));

  // Handles: those not free belong to exactly the live entries.
  std::int64_t held = 0;
  for (std::int64_t seq : handles_)
    if (seq != kFreeHandle) ++held;
  if (held != live) return Format("%lld handles are held, but the heap has %lld live entries", (long long)held, (long long)live);
  if (std::int64_t(freeHandles_.size()) + held != std::int64_t(handles_.size()))
    return Format("%d handles are listed free, %lld are free", int(freeHandles_.size()),
                  (long long)(std::int64_t(handles_.size()) - held));
  for (std::int32_t h : freeHandles_)
    if (h < 0 || std::size_t(h) >= handles_.size() || handles_[std::size_t(h)] != kFreeHandle)
      return Format("the free handle %d is outside the table or still held", h);

  // The two parts together.
  if (tail_ && (heap_.empty() || !(tail_->time_ > heap_.front().time)))
    return Format("the head list's tail (time %g) is not later than the heap's first event", tail_->time_);
  if (listed + live != count_)
    return Format("the count is %d, but the walk finds %lld events", int(count_), (long long)(listed + live));
  if (count_ == 0 && !heap_.empty()) return Format("the queue is empty but the heap keeps %d entries", int(heap_.size()));
  return rString();
}
