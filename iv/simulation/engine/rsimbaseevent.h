#pragma once
// rSimBaseEvent: every timed activity of a simulation is one of these, queued
// in the event engine (rSimEngine) of its top object. The links that keep an
// event in the engine's queue live in the event itself; the engine owns none
// of the events it holds.
//
// The due time is read with GetTime and changed with SetTime. Changing the
// time of a queued event moves it to its new place in the queue, so the queue
// is always in time order: a queued event is never left at a place its new
// time does not belong to.
#include <cstdint>

#include "foundation/rstring.h"

class rSimEngine;

// What the engine's debug texts say about an event. Component events (the
// material flow event every component carries) fill it in through
// rSimBaseEvent::Describe; a plain event leaves it as it is.
struct rSimEventDescription {
  bool componentEvent = false;  // the event is a component event
  bool hasPart = false;         // it carries a component ...
  rString partName;             // ... with this name (without node class)
  bool hasHolder = false;       // a behaviour holds the component ...
  rString holderName;           // ... with this name
};

class rSimBaseEvent {
public:
  // Bits of the flags byte.
  enum : std::uint8_t {
    ScheduledBit = 1,  // the event is in an engine's queue
    DestroyBit = 4,    // the engine calls Destroy after a Process that answered false
  };

  rSimBaseEvent() = default;
  // A copy is a fresh event: unscheduled, no flags, no engine, time 0.
  rSimBaseEvent(const rSimBaseEvent&) {}
  // Assigning takes nothing over either: the event keeps its own place,
  // engine and time.
  rSimBaseEvent& operator=(const rSimBaseEvent&) { return *this; }
  // A queued event takes itself out of its engine's queue first.
  virtual ~rSimBaseEvent();

  // Called by the engine when the event is due. True stops the engine's
  // Simulate, which hands the event to its caller; false lets it go on. A
  // plain event is a stop marker and answers true.
  virtual bool Process();
  // Called by the engine after a Process that answered false when the
  // destroy bit is set. Does nothing here.
  virtual void Destroy();
  // Fills in what the engine's debug texts report about the event (component
  // and behaviour names of a component event). Does nothing here.
  virtual void Describe(rSimEventDescription& description) const;

  bool IsScheduled() const { return (flags_ & ScheduledBit) != 0; }
  bool Scheduled() const { return IsScheduled(); }
  std::uint8_t GetFlags() const { return flags_; }
  // Sets or clears the destroy bit. Adding the event to a queue clears it.
  void SetDestroy(bool on = true);
  bool GetDestroy() const { return (flags_ & DestroyBit) != 0; }

  // A disabled event is an unscheduled event with a negative time.
  // Disable: false when the event is not queued; else takes it out of its
  // engine, negates the time and answers true.
  bool Disable();
  // Enable: false when the time is 0 or more; else negates the time back and
  // answers true. It does not queue the event: callers add it afterwards.
  bool Enable();

  double GetTime() const { return time_; }
  // Changes the due time; a queued event moves to the place of its new time.
  void SetTime(double time);

  rSimEngine* GetEngine() const { return engine_; }
  void SetEngine(rSimEngine* engine) { engine_ = engine; }

private:
  friend class rSimEngine;
  friend class rSimEventQueue;

  rSimBaseEvent* previous_ = nullptr;  // head list links (see rSimEventQueue)
  rSimBaseEvent* next_ = nullptr;
  std::uint8_t flags_ = 0;
  rSimEngine* engine_ = nullptr;  // the engine the event belongs to
  double time_ = 0.0;             // negative: disabled
  rSimEngine* queue_ = nullptr;   // the engine whose queue holds it, while scheduled
  std::uint64_t tag_ = 0;         // its entry's tag in that queue's time heap; 0 in the head list
};
