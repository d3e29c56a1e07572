// The top simulation object: run control as the host sees it (what each
// Simulate call answers, its stop state and the clock), halt and continue,
// reset with the initial state and the static components brought back,
// AutoHalt with and without looping, the synchronization tick, and the world
// root it owns.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/rbuildbudget.h"
#include "messagecollector.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/functionality/rsimcontainer.h"
#include "simulation/kinetra.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "simulation/wex/execution/rwexexecutor.h"

namespace {

// A behaviour that does `jobs` jobs, one every `step` seconds from the start
// of its run, and asks the top object to halt when the last one is done. Its
// count of done jobs is its state: saved as the initial state and restored
// at reset.
class Worker : public rFunctionality {
public:
  struct Job : rSimBaseEvent {
    Worker* worker = nullptr;
    bool Process() override { return worker->DoJob(); }
  };

  Worker() { job.worker = this; }
  ~Worker() override {
    if (deleted) *deleted = true;
  }

  void Open(rSimEngine* e) override {
    ++opens;
    engine = e;
    job.SetEngine(e);
    job.SetTime(e->GetTime() + step);
    e->AddEvent(&job);
  }
  void Halt(rSimEngine*) override { ++halts; }
  void Continue(rSimEngine*) override { ++continues; }
  void Close(rSimEngine* e) override {
    ++closes;
    if (job.IsScheduled()) e->RemoveEvent(&job);
  }
  void SetInitialState() override { saved = done; }
  void RestoreInitialState() override { done = saved; }
  void Update(double t) override { lastUpdate = t; }

  bool DoJob() {
    ++done;
    if (done < jobs) {
      job.SetTime(engine->GetTime() + step);
      engine->AddEvent(&job);
    } else {
      autoHaltAnswer = AutoHalt(true);
    }
    return false;
  }

  int jobs = 3;
  double step = 0.5;
  int done = 0;
  int saved = -1;
  int opens = 0, halts = 0, continues = 0, closes = 0;
  double lastUpdate = -1.0;
  bool autoHaltAnswer = false;
  bool* deleted = nullptr;
  rSimEngine* engine = nullptr;
  Job job;
};

// Counts synchronization ticks and the times they came at.
struct TickCounter : rSimSyncronized {
  explicit TickCounter(rSimEngine* e) : engine(e) {}
  bool ProcessSyncronized() override {
    times.push_back(engine->GetTime());
    return false;
  }
  rSimEngine* engine;
  std::vector<double> times;
};

// What one Simulate call gave the host.
struct Stop {
  bool again;
  int state;
  double time;
  bool operator==(const Stop& o) const { return again == o.again && state == o.state && time == o.time; }
};
std::ostream& operator<<(std::ostream& os, const Stop& s) {
  return os << "{" << (s.again ? "again" : "done") << ", state " << s.state << ", t=" << s.time << "}";
}

// Calls Simulate as the host's timer does, until it answers false or `limit`
// calls were made.
std::vector<Stop> Drive(Kinetra& sim, int limit) {
  std::vector<Stop> stops;
  for (int i = 0; i < limit; ++i) {
    bool again = sim.Simulate();
    stops.push_back({again, sim.GetStopState(), sim.GetEngine()->GetTime()});
    if (!again) break;
  }
  return stops;
}

// Records the three command events of the top object.
struct Listener {
  rEventClient client;
  std::vector<bool> running;
  int steps = 0;
  std::vector<bool> looping;
  explicit Listener(Kinetra& sim) {
    Connect(sim.GetRunStateEvent(), this, &Listener::OnRunning, &client);
    Connect(sim.GetStepEvent(), this, &Listener::OnStep, &client);
    Connect(sim.GetLoopingEvent(), this, &Listener::OnLooping, &client);
  }
  void OnRunning(Kinetra*, bool on) { running.push_back(on); }
  void OnStep(Kinetra*) { ++steps; }
  void OnLooping(Kinetra*, bool on) { looping.push_back(on); }
};

std::vector<Stop> Animated(double from, double to, double dt) {
  std::vector<Stop> stops;
  for (double t = from; t < to; t += dt) stops.push_back({true, 3, t});
  return stops;
}

std::vector<Stop> Then(std::vector<Stop> a, const std::vector<Stop>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A behaviour the test puts on the world and takes off again, and deletes,
// before the world goes: the world leaves its behaviours to whoever put them
// there.
template <class F>
struct OnWorld {
  OnWorld(Kinetra& k, F* behaviour) : sim(k), f(behaviour) { sim.GetWorld()->AddFunctionality(f); }
  OnWorld(const OnWorld&) = delete;
  OnWorld& operator=(const OnWorld&) = delete;
  ~OnWorld() {
    sim.GetWorld()->RemoveFunctionality(f);
    delete f;
  }
  F* operator->() const { return f; }
  Kinetra& sim;
  F* f;
};

TEST(KinetraTest, FreshObject) {
  Kinetra sim;
  EXPECT_TRUE(sim.SimulationAtBegin());
  EXPECT_FALSE(sim.SimulationAtEnd());
  EXPECT_FALSE(sim.IsRunning());
  EXPECT_EQ(sim.GetStopState(), 0);
  EXPECT_TRUE(sim.GetAnimation());
  EXPECT_EQ(sim.GetAnimationInterval(), 1.0);
  EXPECT_FALSE(sim.GetSyncronized());
  EXPECT_EQ(sim.GetSyncronizedInterval(), 0.01);
  EXPECT_FALSE(sim.GetLooping());
  EXPECT_FALSE(sim.GetAutoHalted());
  EXPECT_TRUE(sim.GetAutoInitialStateManagement());
  EXPECT_FALSE(sim.AnimationRunning());
  EXPECT_EQ(sim.GetEngine()->GetMaxSimSteps(), 5000);
  EXPECT_EQ(sim.GetEngine()->GetSimulation(), &sim);
  EXPECT_EQ(sim.GetEngine()->GetCount(), 0);
  EXPECT_EQ(sim.GetHaltEvent()->GetTime(), -1.0);
  for (rSimBaseEvent* e : {sim.GetEndEvent(), sim.GetAnimationEvent(), sim.GetHaltEvent(), sim.GetSyncronizedEvent()})
    EXPECT_EQ(e->GetEngine(), sim.GetEngine());

  // The world root and the container it carries for the top object.
  rSimWorld* world = sim.GetWorld();
  ASSERT_NE(world, nullptr);
  EXPECT_STREQ(world->GetName(), "ROOT");
  EXPECT_EQ(world->GetNodeType(), 0x1000);
  EXPECT_EQ(world->Visualization()->GetLevel(), 4096);
  EXPECT_EQ(world->GetId(), -1);
  EXPECT_TRUE(world->IsFinalized());
  EXPECT_EQ(world->GetSimulation(), &sim);
  EXPECT_EQ(world->GetResource(), nullptr);
  EXPECT_EQ(world->GetWorldRootNode(), world);
  ASSERT_EQ(world->Functionalities().count, 1);
  EXPECT_EQ(world->Functionalities().head, sim.GetWorldContainer());
  EXPECT_EQ(sim.GetWorldContainer()->GetNode(), world);
}

// Run control as the host sees it, one scenario per row: a setup (which may
// already drive some calls), then the calls until one answers false.
TEST(KinetraTest, RunControlScenarios) {
  struct Scenario {
    std::string name;
    std::function<void(Kinetra&)> setup;
    std::vector<Stop> expected;
  };
  const std::vector<Scenario> scenarios = {
      {"run 10, animated: frames at 0..9, then the end at 10",
       [](Kinetra& s) { s.Run(10); }, Then(Animated(0, 10, 1), {{false, 1, 10}})},
      {"run 10, not animated: straight to the end",
       [](Kinetra& s) {
         s.SetAnimation(false);
         s.Run(10);
       },
       {{false, 1, 10}}},
      {"animation interval 2.5",
       [](Kinetra& s) {
         s.SetAnimationInterval(2.5);
         s.Run(6);
       },
       {{true, 3, 0}, {true, 3, 2.5}, {true, 3, 5}, {false, 1, 6}}},
      {"continue 5 at time 3 ends at 8",
       [](Kinetra& s) {
         s.SetAnimation(false);
         s.Run(3);
         s.Simulate();
         s.Continue(5);
       },
       {{false, 1, 8}}},
      {"run again after the end runs on from there",
       [](Kinetra& s) {
         s.SetAnimation(false);
         s.Run(4);
         s.Simulate();
         s.SetAnimation(true);
         s.Run(6);
       },
       {{true, 3, 4}, {true, 3, 5}, {false, 1, 6}}},
      {"halt stops at once and leaves the clock",
       [](Kinetra& s) {
         s.Run(10);
         Drive(s, 3);  // frames at 0, 1, 2
         s.Halt();
       },
       {{false, 2, 2}}},
      {"halt twice queues one halt event",
       [](Kinetra& s) {
         s.Run(10);
         s.Simulate();
         s.Halt();
         s.Halt();
         EXPECT_EQ(s.GetEngine()->GetCount(), 3);  // the next frame, the end, one halt
       },
       {{false, 2, 0}}},
      {"run after a halt resumes at the halted time",
       [](Kinetra& s) {
         s.Run(10);
         Drive(s, 3);
         s.Halt();
         s.Simulate();
         s.Run(4);
       },
       {{true, 3, 2}, {true, 3, 3}, {false, 1, 4}}},
      {"animate now repeats a frame without moving the clock",
       [](Kinetra& s) {
         s.Run(3);
         Drive(s, 2);  // frames at 0 and 1
         s.AnimateNow();
       },
       {{true, 3, 1}, {true, 3, 2}, {false, 1, 3}}},
      {"animate now while not running schedules nothing",
       [](Kinetra& s) {
         s.SetAnimation(false);
         s.AnimateNow();
         s.Run(2);
       },
       {{false, 1, 2}}},
      {"reset in the middle starts over",
       [](Kinetra& s) {
         s.Run(10);
         Drive(s, 5);
         s.Reset();
         s.Run(2);
       },
       {{true, 3, 0}, {true, 3, 1}, {false, 1, 2}}},
  };
  for (const Scenario& sc : scenarios) {
    SCOPED_TRACE(sc.name);
    Kinetra sim;
    sc.setup(sim);
    EXPECT_EQ(Drive(sim, int(sc.expected.size()) + 3), sc.expected);
    EXPECT_FALSE(sim.IsRunning());
  }
}

TEST(KinetraTest, EndOfAnimatedRun) {
  Kinetra sim;
  Listener listener(sim);
  sim.Run(10);
  EXPECT_TRUE(sim.IsRunning());
  EXPECT_TRUE(sim.AnimationRunning());
  EXPECT_EQ(listener.running, std::vector<bool>{true});
  Drive(sim, 20);
  EXPECT_EQ(sim.GetStopState(), 1);
  EXPECT_FALSE(sim.IsRunning());
  EXPECT_EQ(listener.running, (std::vector<bool>{true, false}));
  // A step for each of the ten frames and one for the end.
  EXPECT_EQ(listener.steps, 11);
  // The frame due at 10 was queued after the end event and stays queued
  // until the next run or reset.
  EXPECT_TRUE(sim.GetAnimationEvent()->IsScheduled());
  EXPECT_EQ(sim.GetAnimationEvent()->GetTime(), 10.0);
  EXPECT_TRUE(sim.SimulationAtEnd());
  sim.Reset();
  EXPECT_EQ(sim.GetEngine()->GetCount(), 0);
  EXPECT_FALSE(sim.GetAnimationEvent()->IsScheduled());
}

// The frames of a run come one animation interval apart, however short the
// interval (the speed knob one step from its slow end asks for 3e-8 s); an
// interval that would not move the clock runs at the shortest wait, with a
// warning.
TEST(KinetraTest, FramesComeOneAnimationIntervalApart) {
  struct Case {
    double interval, step;
    bool warned;
  };
  const Case cases[] = {
      {3e-8, 3e-8, false},
      {0.25, 0.25, false},
      {0.0, rSimEngine::MinWait, true},
      {-1.0, rSimEngine::MinWait, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.interval);
    zstest::MessageCollector messages({.current = true});
    Kinetra sim;
    sim.SetAnimationInterval(c.interval);
    sim.Run(10);
    EXPECT_EQ(Drive(sim, 3), (std::vector<Stop>{{true, 3, 0.0}, {true, 3, c.step}, {true, 3, c.step + c.step}}));
    EXPECT_EQ(messages.Has("below the shortest wait"), c.warned) << messages.All();
    sim.Reset();
  }
}

// A run of the tree's behaviours: opened once per run from the beginning,
// halted and continued, closed and restored at reset.
TEST(KinetraTest, HaltContinueResetDriveTheTree) {
  Kinetra sim;
  Listener listener(sim);
  OnWorld<Worker> worker(sim, new Worker);
  worker->jobs = 100;

  sim.Run(10);
  EXPECT_EQ(worker->opens, 1);
  EXPECT_EQ(worker->saved, 0);
  EXPECT_FALSE(sim.SimulationAtBegin());
  Drive(sim, 3);  // frames at 0, 1, 2
  EXPECT_EQ(worker->done, 3);  // jobs at 0.5, 1 and 1.5
  EXPECT_EQ(worker->lastUpdate, 2.0);

  sim.Halt();
  EXPECT_EQ(listener.running, (std::vector<bool>{true, false}));
  EXPECT_FALSE(sim.IsRunning());
  EXPECT_EQ(worker->halts, 1);
  EXPECT_EQ(Drive(sim, 3), (std::vector<Stop>{{false, 2, 2}}));
  EXPECT_EQ(worker->halts, 2);
  EXPECT_EQ(listener.running, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(worker->done, 3);

  // Resuming continues the behaviours; the tree is not opened again.
  int continues = worker->continues;
  sim.Run(10);
  EXPECT_EQ(worker->opens, 1);
  EXPECT_EQ(worker->continues, continues + 1);
  EXPECT_EQ(Drive(sim, 1), (std::vector<Stop>{{true, 3, 2}}));
  Drive(sim, 1);
  EXPECT_EQ(worker->done, 5);

  sim.Reset();
  EXPECT_EQ(listener.running.back(), false);
  EXPECT_EQ(worker->closes, 1);
  EXPECT_EQ(worker->done, 0);
  EXPECT_TRUE(sim.SimulationAtBegin());
  EXPECT_FALSE(sim.IsRunning());
  EXPECT_EQ(sim.GetEngine()->GetTime(), 0.0);
  EXPECT_EQ(sim.GetEngine()->GetCount(), 0);
  EXPECT_FALSE(worker->job.IsScheduled());

  // The next run starts from the beginning and opens the tree again.
  sim.Run(1);
  EXPECT_EQ(worker->opens, 2);
  EXPECT_EQ(Drive(sim, 1), (std::vector<Stop>{{true, 3, 0}}));
}

TEST(KinetraTest, ResetBringsBackStaticComponents) {
  for (bool managed : {true, false}) {
    SCOPED_TRACE(managed ? "initial state managed" : "initial state not managed");
    Kinetra sim;
    sim.SetAutoInitialStateManagement(managed);
    rSimWorld* world = sim.GetWorld();
    std::vector<rSimResource*> parts;
    std::vector<Worker*> workers;
    bool deleted[2] = {false, false};
    for (int i = 0; i < 2; ++i) {
      auto* part = new rSimResource;
      auto* worker = new Worker;
      worker->jobs = 1000000;
      worker->step = 0.001;
      worker->deleted = &deleted[i];
      part->AddFunctionality(worker);
      world->AddLastChild(part);
      parts.push_back(part);
      workers.push_back(worker);
    }
    sim.SetAnimation(false);
    sim.Run(10);
    ASSERT_TRUE(sim.Simulate());  // budget spent: the workers keep working
    // Both parts leave the model during the run.
    for (rSimResource* part : parts) {
      part->Detach();
      sim.AddDestroyedStaticComponent(part);
    }
    EXPECT_EQ(sim.GetDestroyedStaticComponents().Count(), 2);
    EXPECT_EQ(world->GetFirstChild(), nullptr);

    sim.Reset();
    EXPECT_EQ(sim.GetDestroyedStaticComponents().Count(), 0);
    if (managed) {
      for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(deleted[i]);
        EXPECT_EQ(workers[i]->done, 0);  // its initial state is back
        delete parts[i];
      }
    } else {
      EXPECT_TRUE(deleted[0]);
      EXPECT_TRUE(deleted[1]);
    }
  }
}

TEST(KinetraTest, DestroyedStaticComponentsDieWithTheTopObject) {
  bool deleted = false;
  {
    Kinetra sim;
    auto* part = new rSimResource;
    auto* worker = new Worker;
    worker->deleted = &deleted;
    part->AddFunctionality(worker);
    sim.AddDestroyedStaticComponent(part);
  }
  EXPECT_TRUE(deleted);
}

// The top object's world lets go of its behaviours before the world goes:
// a behaviour a host leaves on the world stays the host's to delete.
TEST(KinetraTest, BehavioursLeftOnTheWorldStayTheirOwners) {
  bool deleted = false;
  auto* worker = new Worker;
  worker->deleted = &deleted;
  {
    Kinetra sim;
    sim.GetWorld()->AddFunctionality(worker);
  }
  EXPECT_FALSE(deleted);
  delete worker;
  EXPECT_TRUE(deleted);
}

TEST(KinetraTest, AutoHalt) {
  // Real work still queued: nothing happens.
  {
    Kinetra sim;
    OnWorld<Worker> worker(sim, new Worker);
    sim.Run(10);
    EXPECT_FALSE(sim.AutoHalt());
    EXPECT_TRUE(sim.IsRunning());
    EXPECT_FALSE(sim.GetAutoHalted());
  }
  // Only system events left: the run halts where the work ended.
  {
    Kinetra sim;
    Listener listener(sim);
    OnWorld<Worker> worker(sim, new Worker);  // jobs at 0.5, 1 and 1.5
    sim.Run(10);
    EXPECT_EQ(Drive(sim, 10), (std::vector<Stop>{{true, 3, 0}, {true, 3, 1}, {false, 2, 1.5}}));
    EXPECT_TRUE(worker->autoHaltAnswer);
    EXPECT_TRUE(sim.GetAutoHalted());
    EXPECT_FALSE(sim.IsRunning());
    EXPECT_EQ(listener.running.back(), false);
    // A new run clears the flag.
    sim.Run(12);
    EXPECT_FALSE(sim.GetAutoHalted());
  }
  // Looping: reset and run again to the same end time, with the initial
  // state restored each time.
  {
    Kinetra sim;
    Listener listener(sim);
    sim.SetLooping(true);
    OnWorld<Worker> worker(sim, new Worker);
    sim.Run(10);
    EXPECT_EQ(Drive(sim, 4), (std::vector<Stop>{{true, 3, 0}, {true, 3, 1}, {true, 3, 0}, {true, 3, 1}}));
    EXPECT_EQ(worker->opens, 2);
    EXPECT_EQ(worker->closes, 1);
    EXPECT_TRUE(sim.IsRunning());
    EXPECT_FALSE(sim.GetAutoHalted());
    EXPECT_EQ(sim.GetEndEvent()->GetTime(), 10.0);
    EXPECT_EQ(worker->done, 1);
    // Without animation the loop goes on inside one call until the budget
    // is spent: three jobs per loop, ten events per call.
    sim.Reset();
    sim.SetAnimation(false);
    sim.GetEngine()->SetMaxSimSteps(10);
    int opens = worker->opens;
    sim.Run(10);
    EXPECT_EQ(Drive(sim, 1), (std::vector<Stop>{{true, 5, 0.5}}));
    EXPECT_EQ(worker->opens, opens + 4);  // the first open and three loops
    EXPECT_EQ(worker->done, 1);
  }
}

TEST(KinetraTest, SynchronizationTick) {
  // Ticks run inside one Simulate call, one interval apart, up to the end.
  {
    Kinetra sim;
    TickCounter ticks(sim.GetEngine());
    sim.GetEngine()->AddSyncronized(&ticks);
    sim.SetAnimation(false);
    sim.SetSyncronized(true);
    sim.Run(1);
    EXPECT_EQ(Drive(sim, 3), (std::vector<Stop>{{false, 1, 1}}));
    ASSERT_FALSE(ticks.times.empty());
    EXPECT_EQ(ticks.times.front(), 0.0);
    double t = 0.0;
    for (double seen : ticks.times) {
      EXPECT_EQ(seen, t);
      t += 0.01;
    }
    // Every tick due before the end ran, and none after it.
    EXPECT_LT(ticks.times.back(), 1.0);
    EXPECT_GE(t, 1.0);
  }
  // Interleaved with animation frames, which still reach the host.
  {
    Kinetra sim;
    TickCounter ticks(sim.GetEngine());
    sim.GetEngine()->AddSyncronized(&ticks);
    sim.SetSyncronized(true);
    sim.Run(2);
    EXPECT_EQ(Drive(sim, 5), (std::vector<Stop>{{true, 3, 0}, {true, 3, 1}, {false, 1, 2}}));
    EXPECT_GE(ticks.times.size(), std::size_t(200));
  }
  // Switching it on twice queues one tick; off takes it out.
  {
    Kinetra sim;
    sim.SetSyncronized(true);
    sim.SetSyncronized(true);
    EXPECT_EQ(sim.GetEngine()->GetCount(), 1);
    EXPECT_TRUE(sim.GetSyncronizedEvent()->IsScheduled());
    sim.SetSyncronized(false);
    EXPECT_EQ(sim.GetEngine()->GetCount(), 0);
  }
}

// With the tick as the only queued event the tick loop would never end and
// freeze the host; ticks are counted against the engine's budget instead.
TEST(KinetraTest, LoneSynchronizationTickIsBounded) {
  struct Case {
    int maxSteps;
    std::size_t ticks;
  };
  for (const Case& c : {Case{5000, 5000}, Case{10, 10}, Case{0, 1}}) {
    SCOPED_TRACE(c.maxSteps);
    Kinetra sim;
    TickCounter ticks(sim.GetEngine());
    sim.GetEngine()->AddSyncronized(&ticks);
    sim.GetEngine()->SetMaxSimSteps(c.maxSteps);
    sim.SetSyncronized(true);
    EXPECT_TRUE(sim.Simulate());
    EXPECT_EQ(sim.GetStopState(), 5);
    EXPECT_EQ(ticks.times.size(), c.ticks);
    // The tick stays queued for the next call, which goes on from there.
    EXPECT_TRUE(sim.GetSyncronizedEvent()->IsScheduled());
    EXPECT_TRUE(sim.Simulate());
    EXPECT_EQ(ticks.times.size(), 2 * c.ticks);
  }
}

// Costly ticks up to a far end: with the engine's bound by time one call
// returns to the host (stop state 5, tick queued) long before the end, and
// the calls after it go on tick by tick to the end.
TEST(KinetraTest, ABoundByTimeHandsCostlyTicksBackToTheHost) {
  struct CostlyTicks : TickCounter {
    using TickCounter::TickCounter;
    bool ProcessSyncronized() override {
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
      while (std::chrono::steady_clock::now() < until) {
      }
      return TickCounter::ProcessSyncronized();
    }
  };
  Kinetra sim;
  CostlyTicks ticks(sim.GetEngine());
  sim.GetEngine()->AddSyncronized(&ticks);
  sim.GetEngine()->SetMaxSimDuration(std::chrono::milliseconds(5));
  sim.SetAnimation(false);
  sim.SetSyncronized(true);
  sim.Run(1);
  EXPECT_TRUE(sim.Simulate());
  EXPECT_EQ(sim.GetStopState(), 5);
  EXPECT_GE(ticks.times.size(), 1u);
  EXPECT_LT(ticks.times.size(), 50u);  // of the 100 ticks before the end
  EXPECT_TRUE(sim.GetSyncronizedEvent()->IsScheduled());
  int calls = 1;
  while (sim.Simulate() && calls < 1000) ++calls;
  EXPECT_EQ(sim.GetStopState(), 1);
  EXPECT_EQ(sim.GetEngine()->GetTime(), 1.0);
  ASSERT_GE(ticks.times.size(), 100u);
  for (std::size_t i = 1; i < ticks.times.size(); ++i) EXPECT_LT(ticks.times[i - 1], ticks.times[i]);
}

// With a run's end queued the ticks are not counted against the budget: one
// call runs every tick up to the end, however many there are. Only ticks that
// nothing would end are counted: no end queued, or a tick that does not move
// the clock on.
TEST(KinetraTest, TicksRunToTheEndOfARunWhateverTheBudget) {
  {
    Kinetra sim;
    TickCounter ticks(sim.GetEngine());
    sim.GetEngine()->AddSyncronized(&ticks);
    sim.SetAnimation(false);
    sim.SetSyncronized(true);
    sim.Run(100);
    EXPECT_EQ(Drive(sim, 1), (std::vector<Stop>{{false, 1, 100}}));
    EXPECT_GT(ticks.times.size(), std::size_t(9990));  // 0.01 apart from 0, summed in doubles
    EXPECT_LT(ticks.times.back(), 100.0);
  }
  // A small budget changes nothing while the end is queued.
  {
    Kinetra sim;
    TickCounter ticks(sim.GetEngine());
    sim.GetEngine()->AddSyncronized(&ticks);
    sim.GetEngine()->SetMaxSimSteps(3);
    sim.SetAnimation(false);
    sim.SetSyncronized(true);
    sim.Run(1);
    EXPECT_EQ(Drive(sim, 1), (std::vector<Stop>{{false, 1, 1}}));
    EXPECT_GE(ticks.times.size(), std::size_t(100));
  }
  // A tick interval that does not move the clock: counted, so the call
  // still returns (stop state 5) with the end and the tick queued.
  for (double interval : {0.0, -1.0}) {
    SCOPED_TRACE(interval);
    Kinetra sim;
    TickCounter ticks(sim.GetEngine());
    sim.GetEngine()->AddSyncronized(&ticks);
    sim.GetEngine()->SetMaxSimSteps(10);
    sim.SetAnimation(false);
    sim.SetSyncronizedInterval(interval);
    sim.SetSyncronized(true);
    sim.Run(1);
    EXPECT_EQ(Drive(sim, 1), (std::vector<Stop>{{true, 5, 0}}));
    EXPECT_EQ(ticks.times.size(), std::size_t(10));
    EXPECT_TRUE(sim.GetEndEvent()->IsScheduled());
  }
}

// A behaviour that switches ticking off during a tick stops the ticks: the
// tick it was served from is not queued again, and the run goes on to its end.
TEST(KinetraTest, TickThatTurnsTickingOffStopsTheTicks) {
  struct Stopper : rSimSyncronized {
    Kinetra* sim = nullptr;
    int calls = 0;
    bool ProcessSyncronized() override {
      if (++calls == 3) sim->SetSyncronized(false);
      return false;
    }
  };
  Kinetra sim;
  Stopper stopper;
  stopper.sim = &sim;
  sim.GetEngine()->AddSyncronized(&stopper);
  sim.SetAnimation(false);
  sim.SetSyncronized(true);
  sim.Run(1);
  EXPECT_EQ(Drive(sim, 1), (std::vector<Stop>{{false, 1, 1}}));
  EXPECT_EQ(stopper.calls, 3);
  EXPECT_FALSE(sim.GetSyncronizedEvent()->IsScheduled());
  EXPECT_FALSE(sim.GetSyncronized());
}

TEST(KinetraTest, SettingsAndQueries) {
  Kinetra sim;
  Listener listener(sim);
  sim.SetLooping(true);
  sim.SetLooping(true);
  sim.SetLooping(false);
  EXPECT_EQ(listener.looping, (std::vector<bool>{true, true, false}));

  // A robot-program executor without a program offers no execution.
  auto* robot = new rSimResource;
  sim.GetWorld()->AddLastChild(robot);
  auto* executor = new rWexExecutor;
  robot->AddFunctionality(executor);
  EXPECT_FALSE(sim.WexProgramExecutionAvailable(true));
  EXPECT_FALSE(sim.WexProgramExecutionAvailable(false));

  // At end: only system events queued, never at begin.
  EXPECT_FALSE(sim.SimulationAtEnd());
  OnWorld<Worker> worker(sim, new Worker);
  worker->jobs = 1;
  sim.Run(10);
  EXPECT_FALSE(sim.SimulationAtEnd());
  sim.Simulate();  // the frame at 0
  sim.Simulate();  // the job at 0.5 halts the run
  EXPECT_TRUE(sim.SimulationAtEnd());
}

TEST(KinetraTest, ClearWorldDeletesTheTree) {
  Kinetra sim;
  bool deleted = false;
  auto* part = new rSimResource;
  auto* worker = new Worker;
  worker->deleted = &deleted;
  part->AddFunctionality(worker);
  sim.GetWorld()->AddLastChild(part);
  sim.GetWorld()->AddLastChild(new rSimResource);
  sim.Run(10);
  sim.Simulate();
  sim.ClearWorld();
  EXPECT_TRUE(deleted);
  EXPECT_EQ(sim.GetWorld()->GetFirstChild(), nullptr);
  EXPECT_TRUE(sim.SimulationAtBegin());
  EXPECT_FALSE(sim.IsRunning());
  // The world keeps its own container.
  EXPECT_EQ(sim.GetWorld()->Functionalities().head, sim.GetWorldContainer());
}

TEST(KinetraTest, AnimateNowWhileNotRunningOnlyRaisesThePendingFlag) {
  Kinetra sim;
  EXPECT_FALSE(sim.GetAnimateNowPending());
  sim.AnimateNow();
  sim.AnimateNow();
  EXPECT_TRUE(sim.GetAnimateNowPending());
  EXPECT_FALSE(sim.GetAnimationEvent()->IsScheduled());
  sim.SetAnimateNowPending(false);
  // While running the request moves the frame instead.
  sim.Run(5);
  sim.AnimateNow();
  EXPECT_FALSE(sim.GetAnimateNowPending());
}

}  // namespace

// What a run builds, at any of its events, shares one memory budget from the
// run's start to its Reset: two builds, each within the budget, pass it
// together although an event (the run's end) lies between them; after the
// Reset nothing of the run is counted any more.
TEST(KinetraTest, WhatARunBuildsSharesOneBudgetFromItsStartToItsReset) {
  struct Limit {
    Limit() { rBuildBudget::SetLimit(std::int64_t(8) << 20); }
    ~Limit() { rBuildBudget::SetLimit(0); }
  } limit;
  const std::size_t part = std::size_t(6) << 20;
  std::vector<std::vector<char>> built;
  {
    Kinetra sim;
    sim.SetAnimation(false);
    sim.Run(1.0);
    built.emplace_back(part, 'a');
    EXPECT_FALSE(rBuildBudget::Exceeded());
    EXPECT_FALSE(sim.Simulate());  // the run reaches its end
    built.emplace_back(part, 'b');
    EXPECT_TRUE(rBuildBudget::Exceeded()) << "the run's second build is counted with its first";
    built.clear();
    sim.Reset();
    EXPECT_FALSE(rBuildBudget::Active());
  }
}
