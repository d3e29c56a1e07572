// Parts moving between behaviours through ports as timed component events:
// transfer, process, hold and leave, a refused transfer retried after the
// peer's retry time (or 1 s), physical ports, parts leaving the model
// (destroyed, or parked in the top object when static), the reschedule
// flag, the holder's per-part record, and moving an event that is already
// queued.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "foundation/rassert.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/functionality/rsimevent.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/functionality/rsimconnection.h"
#include "simulation/functionality/rsimcontainer.h"
#include "simulation/kinetra.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"

namespace {

using Log = std::vector<std::string>;

// A part that says when it dies and may claim to be static.
class Part : public rSimResource {
public:
  explicit Part(bool* died = nullptr) : died(died) { SetName("Part"); }
  ~Part() override {
    if (died) *died = true;
  }
  bool IsStatic() override { return isStatic; }
  bool* died;
  bool isStatic = false;
};

// A station with an input port (0) and an output port (1). It keeps a record
// of each part it holds in the part's holder data, refuses parts while it
// has refusals queued (each with its retry time) and, after processing,
// answers `next` after `delay`. Every call is logged with the clock.
class Station : public rFunctionality {
public:
  struct Record {
    Station* station;
    double arrived;
  };

  Station(const char* name, rSimEngine* engine, Log* log) : engine(engine), log(log) {
    SetName(name);
    input.SetId(0);
    input.SetType(rSimConnection::Input);
    output.SetId(1);
    output.SetType(rSimConnection::Output);
  }
  ~Station() override {
    for (auto& held : records) delete held.second;
  }

  std::uint16_t Connections() override { return 2; }
  rSimConnection* GetConnection(std::uint16_t n) override { return n == 0 ? &input : n == 1 ? &output : nullptr; }
  bool SetConnection(std::uint16_t n, rFunctionality* peer, std::uint16_t peerPort) override {
    rSimConnection* c = GetConnection(n);
    if (!c) return false;
    c->SetConnection(peer, nullptr);
    c->SetPortA(peerPort);
    return true;
  }
  rSimConnection* Destination(rSimResource*) override { return &output; }

  bool CheckCapacity(rSimResource*, std::uint16_t port, double* retry) override {
    Note("Check" + std::to_string(port));
    if (refusals.empty()) return true;
    *retry = refusals.front();
    refusals.pop_front();
    return false;
  }
  void Add(rSimResource* part, std::uint16_t port) override {
    Note("Add" + std::to_string(port));
    auto* record = new Record{this, engine->GetTime()};
    records[part] = record;
    static_cast<rSimEvent*>(part)->SetHolderRecord(record);
  }
  void Remove(rSimResource* part) override {
    Note("Remove");
    delete records[part];
    records.erase(part);
  }
  void Reschedule(rSimResource* part) override { Note(part ? "Reschedule(part)" : "Reschedule(null)"); }
  double ProcessEvent(rSimEvent* event, rSimEvent::Type* nextType) override {
    Note("Process");
    // The record comes back whole from the holder data.
    auto* record = event->GetHolderRecord<Record>();
    recordIntact = record && record == records[event->GetPart()] && record->station == this;
    *nextType = next;
    return delay;
  }

  void Note(const std::string& what) {
    std::ostringstream s;
    s << engine->GetTime() << " " << GetName() << ":" << what;
    log->push_back(s.str());
  }

  rSimEngine* engine;
  Log* log;
  rSimConnection input, output;
  std::deque<double> refusals;
  rSimEvent::Type next = rSimEvent::Hold;
  double delay = 0.0;
  bool recordIntact = false;
  std::map<rSimResource*, Record*> records;
};

// Two stations joined output to input, and a part held by the first.
struct Line {
  rSimEngine engine;
  Log log;
  Station source{"Source", &engine, &log};
  Station sink{"Sink", &engine, &log};
  bool died = false;
  Part* part = new Part(&died);

  Line() {
    source.SetConnection(1, &sink, 0);
    sink.SetConnection(0, &source, 1);
    part->SetEngine(&engine);
    part->MoveToFunctionality(&source, std::uint16_t(0));
    log.clear();
  }
  ~Line() {
    if (!died) delete part;
  }
  // Runs the engine until its queue is empty (bounded).
  void Run() {
    for (int i = 0; i < 100 && engine.GetCount() > 0; ++i) engine.Simulate();
  }
};

}  // namespace

TEST(HandoffTest, TransferProcessHoldAndLeave) {
  struct Case {
    const char* what;
    std::vector<double> refusals;  // the sink's answers before it accepts
    rSimEvent::Type sinkNext;      // what the sink answers after processing
    double sinkDelay;
    Log log;
    bool leaves;  // the part leaves the model at the end
  };
  const Case cases[] = {
      {"accepted and held",
       {},
       rSimEvent::Hold,
       0.0,
       {"1 Sink:Check0", "1 Source:Remove", "1 Sink:Add0", "1 Sink:Process"},
       false},
      {"refused with a retry time",
       {0.25, 0.25},
       rSimEvent::Hold,
       0.0,
       {"1 Sink:Check0", "1.25 Sink:Check0", "1.5 Sink:Check0", "1.5 Source:Remove", "1.5 Sink:Add0",
        "1.5 Sink:Process"},
       false},
      {"refused without a retry time",
       {-1.0, 0.0},
       rSimEvent::Hold,
       0.0,
       {"1 Sink:Check0", "2 Sink:Check0", "3 Sink:Check0", "3 Source:Remove", "3 Sink:Add0", "3 Sink:Process"},
       false},
      {"processed, passed on to a port without a peer, leaves",
       {},
       rSimEvent::Transfer,
       2.0,
       {"1 Sink:Check0", "1 Source:Remove", "1 Sink:Add0", "1 Sink:Process", "3 Sink:Remove"},
       true},
      {"processed and dropped",
       {},
       rSimEvent::Leave,
       0.5,
       {"1 Sink:Check0", "1 Source:Remove", "1 Sink:Add0", "1 Sink:Process", "1.5 Sink:Remove"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Line line;
    line.sink.refusals.assign(c.refusals.begin(), c.refusals.end());
    line.sink.next = c.sinkNext;
    line.sink.delay = c.sinkDelay;
    line.part->Schedule(rSimEvent::Transfer, 1.0);
    line.Run();
    EXPECT_EQ(line.log, c.log);
    EXPECT_TRUE(line.sink.recordIntact);
    EXPECT_EQ(line.died, c.leaves);
    EXPECT_EQ(line.engine.GetCount(), 0);
    if (!c.leaves) {
      // Held: the event is out of the queue and waits as "process".
      EXPECT_EQ(line.part->GetHolder(), &line.sink);
      EXPECT_FALSE(line.part->IsScheduled());
      EXPECT_EQ(line.part->GetType(), rSimEvent::Processing);
    }
  }
}

TEST(HandoffTest, HolderDataHoldsAPointer) {
  static_assert(sizeof(decltype(std::declval<rSimEvent&>().GetHolderData())) >= sizeof(void*));
  rSimEvent event;
  EXPECT_EQ(event.GetHolderData(), 0u);
  auto record = std::make_unique<double>(1.5);
  event.SetHolderRecord(record.get());
  EXPECT_EQ(event.GetHolderRecord<double>(), record.get());
  // A value above 32 bits survives as well.
  const std::uintptr_t wide = std::uintptr_t(1) << (sizeof(void*) * 8 - 4);
  event.SetHolderData(wide | 7u);
  EXPECT_EQ(event.GetHolderData(), wide | 7u);
}

TEST(HandoffTest, PhysicalPortEndsTheHandOff) {
  Line line;
  line.source.output.SetType(rSimConnection::Output | rSimConnection::Physical);
  line.part->Schedule(rSimEvent::Transfer, 1.0);
  line.engine.Simulate();
  EXPECT_TRUE(line.log.empty());  // nobody was asked
  EXPECT_EQ(line.part->GetHolder(), &line.source);
  EXPECT_FALSE(line.part->IsScheduled());
  EXPECT_EQ(line.part->GetType(), rSimEvent::Idle);
  EXPECT_EQ(line.engine.GetTime(), 1.0);
}

TEST(HandoffTest, LeavingStaticPartIsParkedInTheTopObject) {
  Line line;
  Kinetra sim;  // dies first and frees the part it keeps
  line.engine.SetSimulation(&sim);
  line.part->isStatic = true;
  line.source.SetConnection(1, nullptr, 0);
  line.part->Schedule(rSimEvent::Transfer, 2.0);
  line.Run();
  EXPECT_EQ(line.log, (Log{"2 Source:Remove"}));
  EXPECT_FALSE(line.died);
  ASSERT_EQ(sim.GetDestroyedStaticComponents().Count(), 1);
  EXPECT_EQ(sim.GetDestroyedStaticComponents()[0], line.part);
  EXPECT_EQ(line.part->GetHolder(), nullptr);
}

TEST(HandoffTest, RescheduleFlagTellsBothHolders) {
  Line line;
  line.source.SetFlag(rFunctionality::FlagReschedule);
  line.sink.SetFlag(rFunctionality::FlagReschedule);
  line.part->Schedule(rSimEvent::Transfer, 1.0);
  line.Run();
  EXPECT_EQ(line.log, (Log{"1 Sink:Check0", "1 Source:Remove", "1 Source:Reschedule(null)", "1 Sink:Add0",
                           "1 Sink:Reschedule(part)", "1 Sink:Process"}));
}

TEST(HandoffTest, HoldAndDisabledEventsAreNotRequeued) {
  {
    // Scheduled as hold: processing turns it into "process" and drops it.
    Line line;
    line.part->Schedule(rSimEvent::Hold, 1.0);
    line.engine.Simulate();
    EXPECT_EQ(line.part->GetType(), rSimEvent::Processing);
    EXPECT_FALSE(line.part->IsScheduled());
    EXPECT_TRUE(line.log.empty());
  }
  {
    // A negative time marks a disabled event: a refusal is not retried.
    Line line;
    line.sink.refusals = {0.5};
    line.part->Schedule(rSimEvent::Transfer, -1.0);
    line.engine.Simulate();
    EXPECT_EQ(line.log, (Log{"0 Sink:Check0"}));
    EXPECT_FALSE(line.part->IsScheduled());
  }
}

TEST(HandoffTest, SchedulingAQueuedEventMovesIt) {
  Line line;
  rSimBaseEvent marker;  // stops the engine when it runs
  marker.SetEngine(&line.engine);
  marker.SetTime(2.0);
  line.engine.AddEvent(&marker);
  line.part->Schedule(rSimEvent::Transfer, 5.0);
  line.part->Schedule(rSimEvent::Transfer, 1.0);  // earlier than the marker now
  EXPECT_EQ(line.engine.GetCount(), 2);
  EXPECT_EQ(line.engine.Simulate(), &marker);
  EXPECT_EQ(line.log, (Log{"1 Sink:Check0", "1 Source:Remove", "1 Sink:Add0", "1 Sink:Process"}));
}

TEST(HandoffTest, Faults) {
  Line line;
  line.part->SetType(rSimEvent::Type(9));
  EXPECT_THROW(line.part->Process(), rAssertFailure);
  EXPECT_FALSE(line.part->IsScheduled());

  rSimEvent loose;
  EXPECT_THROW(loose.Schedule(rSimEvent::Transfer, 1.0), rAssertFailure);
  loose.SetType(rSimEvent::Leave);
  EXPECT_THROW(loose.Process(), rAssertFailure);

  rSimEvent copy(*line.part);  // a fresh event
  EXPECT_EQ(copy.GetType(), rSimEvent::Idle);
  EXPECT_EQ(copy.GetHolder(), nullptr);
  EXPECT_EQ(copy.GetPart(), nullptr);
  EXPECT_EQ(copy.GetHolderData(), 0u);
}

TEST(HandoffTest, WorldContainerKeepsWhatTheTopObjectsRunHandsIt) {
  Kinetra sim;
  rSimContainer* world = sim.GetWorldContainer();
  ASSERT_NE(world, nullptr);
  Log log;
  Station source("Source", sim.GetEngine(), &log);
  source.SetConnection(1, world, 0);
  bool died = false;
  auto* part = new Part(&died);
  part->SetEngine(sim.GetEngine());
  part->MoveToFunctionality(&source, std::uint16_t(0));

  sim.SetAnimation(false);
  sim.Run(10.0);
  part->Schedule(rSimEvent::Transfer, 3.0);
  for (int i = 0; i < 20 && sim.Simulate(); ++i) {
  }
  EXPECT_EQ(sim.GetStopState(), Kinetra::StopEnd);
  EXPECT_TRUE(world->Contains(part));
  EXPECT_EQ(part->GetHolder(), world);
  EXPECT_FALSE(part->IsScheduled());  // kept: held, not queued
  EXPECT_FALSE(died);
  world->Remove(part);
  delete part;
}
