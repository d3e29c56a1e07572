// Faults during a run: a behaviour that throws from any of its run calls
// never leaves Kinetra::Simulate or Kinetra::Reset (the run halts with an
// error naming the component and the behaviour, the reset completes for the
// other behaviours, and the tree can be cleared afterwards), and times that
// are NaN or infinite never reach the engine's queue.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "scene/rmessage.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/functionality/rsimevent.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/kinetra.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "specialfixture.h"

namespace {

enum class Phase { Open, Event, Tick, Halt, Close, RestoreInitialState };

const char* Name(Phase p) {
  switch (p) {
    case Phase::Open: return "Open";
    case Phase::Event: return "Event";
    case Phase::Tick: return "Tick";
    case Phase::Halt: return "Halt";
    case Phase::Close: return "Close";
    case Phase::RestoreInitialState: return "RestoreInitialState";
  }
  return "?";
}

// A behaviour that works every 0.5 s on its own component event and throws
// "boom" from the one run call it is told to.
class Thrower : public rFunctionality {
public:
  Thrower(Phase phase, bool standard) : phase_(phase), standard_(standard) {}

  void Open(rSimEngine* e) override {
    step_.SetEngine(e);
    step_.SetHolder(this);
    step_.SetPart(GetResource());
    step_.Schedule(rSimEvent::Processing, 0.5);
    if (phase_ == Phase::Tick) e->AddSyncronized(this);
    Maybe(Phase::Open);
  }
  double ProcessEvent(rSimEvent*, rSimEvent::Type* next) override {
    Maybe(Phase::Event);
    *next = rSimEvent::Processing;
    return 0.5;
  }
  bool ProcessSyncronized() override {
    Maybe(Phase::Tick);
    return false;
  }
  void Halt(rSimEngine*) override { Maybe(Phase::Halt); }
  void Close(rSimEngine* e) override {
    if (step_.IsScheduled()) e->RemoveEvent(&step_);
    e->RemoveSyncronized(this);
    Maybe(Phase::Close);
  }
  void RestoreInitialState() override { Maybe(Phase::RestoreInitialState); }

private:
  void Maybe(Phase p) {
    if (p != phase_) return;
    if (standard_) throw std::runtime_error("boom");
    throw rMessage("boom");
  }
  Phase phase_;
  bool standard_;
  rSimEvent step_;
};

// Counts its closes and restores: the reset must reach it whatever the
// thrower did.
class Bystander : public rFunctionality {
public:
  void Close(rSimEngine*) override { ++closes; }
  void RestoreInitialState() override { ++restores; }
  int closes = 0, restores = 0;
};

}  // namespace

TEST(RunFaultsTest, ABehaviourThatThrowsHaltsTheRunAndTheResetStillCompletes) {
  struct Case {
    Phase phase;
    bool standard;    // a standard exception instead of a message
    bool halts;       // the run halts early instead of reaching its end
  };
  const Case cases[] = {
      {Phase::Open, false, true},   {Phase::Event, false, true},  {Phase::Event, true, true},
      {Phase::Tick, true, true},    {Phase::Halt, false, false},  {Phase::Close, false, false},
      {Phase::Close, true, false},  {Phase::RestoreInitialState, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(Name(c.phase)) + (c.standard ? " (standard exception)" : " (message)"));
    specialfx::Messages messages;
    specialfx::Cell cell;
    auto* bad = cell.Add(new Thrower(c.phase, c.standard));
    bad->SetName("Bad");
    auto* good = cell.Add(new Bystander);
    good->SetName("Good");
    if (c.phase == Phase::Tick) cell.sim.SetSyncronized(true);

    cell.sim.Run(3.0);
    bool again = true;
    EXPECT_NO_THROW({
      for (int i = 0; i < 1000 && again; ++i) again = cell.sim.Simulate();
    });
    EXPECT_FALSE(again);
    EXPECT_FALSE(cell.sim.IsRunning());
    if (c.halts) {
      EXPECT_EQ(cell.sim.GetStopState(), Kinetra::StopHalt);
      EXPECT_LT(cell.sim.GetEngine()->GetTime(), 3.0);
    } else {
      EXPECT_EQ(cell.sim.GetStopState(), Kinetra::StopEnd);
    }

    EXPECT_NO_THROW(cell.sim.Reset());
    EXPECT_EQ(good->closes, 1) << "the reset went on past the behaviour that threw";
    EXPECT_GE(good->restores, 1);
    EXPECT_TRUE(cell.sim.SimulationAtBegin());
    EXPECT_EQ(cell.sim.GetEngine()->GetCount(), 0);
    EXPECT_FALSE(cell.sim.GetEngine()->GetFault()) << "a reset leaves no fault for the next run";

    bool named = false;
    for (const std::string& t : messages.texts)
      named = named || (t.find("'Cell'") != std::string::npos && t.find("'Bad'") != std::string::npos &&
                        t.find("boom") != std::string::npos);
    EXPECT_TRUE(named) << "no error names the component, the behaviour and the fault";

    // The layout can still be cleared (and so saved, loaded and renewed).
    EXPECT_NO_THROW(cell.sim.ClearWorld());
    EXPECT_EQ(cell.sim.GetWorld()->GetFirstChild(), nullptr);
  }
}

TEST(RunFaultsTest, TimesThatAreNotFiniteNeverReachTheQueue) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  enum class How { Add, AddImmediate, Retime, Schedule };
  struct Case {
    double time;
    const char* text;  // how the message shows the time
  };
  const Case bad[] = {{nan, "nan"}, {-nan, "-nan"}, {inf, "inf"}, {-inf, "-inf"}};
  for (How how : {How::Add, How::AddImmediate, How::Retime, How::Schedule}) {
    for (const Case& c : bad) {
      SCOPED_TRACE(std::string(c.text) + " by way " + std::to_string(int(how)));
      specialfx::Messages messages;
      Kinetra sim;
      rSimEngine* engine = sim.GetEngine();
      rSimResource part;
      part.SetName("Robot");
      rSimEvent event;
      event.SetEngine(engine);
      event.SetPart(&part);
      EXPECT_NO_THROW({
        switch (how) {
          case How::Add:
            event.SetTime(c.time);
            engine->AddEvent(&event);
            break;
          case How::AddImmediate:
            event.SetTime(c.time);
            engine->AddImmediateEvent(&event);
            break;
          case How::Retime:
            event.SetTime(2.0);
            engine->AddEvent(&event);
            EXPECT_TRUE(event.IsScheduled());
            event.SetTime(c.time);
            break;
          case How::Schedule: event.Schedule(rSimEvent::Processing, c.time); break;
        }
      });
      EXPECT_FALSE(event.IsScheduled());
      EXPECT_EQ(engine->GetCount(), 0);
      EXPECT_TRUE(engine->GetFault());
      EXPECT_TRUE(messages.Has("'Robot'")) << "the error names the component";
      EXPECT_TRUE(messages.Has(std::string(" ") + c.text + " ")) << "the error names the time";
    }
  }

  // Finite times are queued as ever, also those before the clock (the halt
  // event at -1 among them).
  specialfx::Messages messages;
  Kinetra sim;
  rSimEngine* engine = sim.GetEngine();
  rSimBaseEvent zero, later;
  zero.SetEngine(engine);
  later.SetEngine(engine);
  later.SetTime(5.0);
  engine->AddEvent(&zero);
  engine->AddEvent(&later);
  sim.Halt();
  EXPECT_EQ(engine->GetCount(), 3);
  EXPECT_FALSE(engine->GetFault());
  EXPECT_TRUE(messages.texts.empty());
  engine->Reset();
}

TEST(RunFaultsTest, ARunMeetingARefusedTimeHaltsAtOnce) {
  specialfx::Messages messages;
  specialfx::Cell cell;
  cell.sim.SetAnimation(false);
  cell.sim.Run(10.0);
  rSimEvent event;
  event.SetEngine(cell.sim.GetEngine());
  event.SetPart(cell.component);
  event.Schedule(rSimEvent::Processing, std::nan(""));
  bool again = true;
  for (int i = 0; i < 100 && again; ++i) again = cell.sim.Simulate();
  EXPECT_FALSE(again);
  EXPECT_EQ(cell.sim.GetStopState(), Kinetra::StopHalt);
  EXPECT_EQ(cell.sim.GetEngine()->GetTime(), 0.0);
  EXPECT_TRUE(messages.Has("'Cell'"));
  cell.sim.Reset();
  // The next run is not halted by the old fault.
  cell.RunTo(2.0);
  EXPECT_EQ(cell.sim.GetStopState(), Kinetra::StopEnd);
  EXPECT_EQ(cell.sim.GetEngine()->GetTime(), 2.0);
}
