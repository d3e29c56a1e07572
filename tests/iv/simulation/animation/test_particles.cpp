// The particle system: interval mode and burst mode in simulated time,
// motion under gravity with fading, the particle set in the node's geometry,
// and its block.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>

#include "foundation/rrandom.h"
#include "foundation/rstream.h"
#include "scene/rbound.h"
#include "scene/rgeocontainer.h"
#include "scene/rparticleset.h"
#include "simulation/animation/rparticlesystem.h"
#include "simulation/functionality/rtsimsignal.h"
#include "simulation/resource/rsimworld.h"
#include "../specialfixture.h"

using specialfx::Cell;

namespace {

// A cell with a particle system; burst mode off unless asked.
struct ParticleCell : Cell {
  explicit ParticleCell(bool burst = false) {
    rRandom::Seed(rRandom::kDefaultSeed);
    system = Add(new rParticleSystem);
    system->BurstMode().SetValue(burst);
    trigger = Add(new rSimBoolSignal);
    trigger->AddSignalListener(system);
  }
  rParticleSystem* system;
  rSimBoolSignal* trigger;
};

}  // namespace

TEST(ParticleTest, Defaults) {
  rParticleSystem p;
  EXPECT_TRUE(p.BurstMode().GetValue());
  EXPECT_DOUBLE_EQ(p.BurstLife().GetValue(), 3.0);
  EXPECT_EQ(p.BurstAmount().GetValue(), 30);
  EXPECT_DOUBLE_EQ(p.BurstSpeed().GetValue(), 500.0);
  EXPECT_DOUBLE_EQ(p.Interval().GetValue(), 1.0);
  EXPECT_DOUBLE_EQ(p.ParticleSize().GetValue(), 20.0);
  EXPECT_EQ(p.GetGravity(), rVector(0.0, 0.0, -9.81, 1.0));
  EXPECT_TRUE(p.TestFlag(rFunctionality::FlagOn));
  EXPECT_TRUE(p.GetParticles().TestFlags(4));
  // The property sheet order.
  const char* order[] = {"Material", "Interval", "ParticleSize", "BurstMode",
                         "BurstAmount", "BurstLife", "BurstSpeed", "Frame"};
  ASSERT_EQ(p.VariableCount(), 8);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(p.GetVariable(i)->GetName(), order[i]);
    EXPECT_TRUE(p.GetVariable(i)->GetFlags() & rVariable::NotListed);
  }
}

TEST(ParticleTest, IntervalModeEmitsOneParticlePerIntervalForTheWholeRun) {
  ParticleCell c;
  c.system->Interval().SetValue(0.5);
  c.RunTo(1.75);  // events at 0, 0.5, 1.0 and 1.5
  EXPECT_EQ(c.system->GetParticles().Count(), 4);
  rParticle* first = c.system->GetParticles().GetFirst();
  ASSERT_NE(first, nullptr);
  EXPECT_DOUBLE_EQ(first->deathTime, 10.0);
  EXPECT_DOUBLE_EQ(first->next->deathTime, 10.5);
  EXPECT_DOUBLE_EQ(first->size, 20.0);
  // Without a frame every particle starts at the origin and rises.
  EXPECT_GE(first->velocity.z, 50.0 - 9.81 * 4 * 0.5);

  c.RunTo(10.25);  // 0 .. 10.0: 21 particles, none dead yet
  EXPECT_EQ(c.system->GetParticles().Count(), 21);
  c.RunTo(10.75);  // at 10.5 one more, and the first one dies
  EXPECT_EQ(c.system->GetParticles().Count(), 21);
  EXPECT_DOUBLE_EQ(c.system->GetParticles().GetFirst()->deathTime, 10.5);

  // The drawn position follows the base position along the velocity.
  rParticle* p = c.system->GetParticles().GetFirst();
  rVector base = p->basePosition;
  rVector v = p->velocity;
  c.system->Update(c.system->GetEvent().GetTime() + 0.25);
  EXPECT_EQ(p->position, base + v * 0.25);

  // A bool signal in interval mode changes nothing.
  c.trigger->SetAndTrigger(true);
  c.RunTo(10.8);
  EXPECT_EQ(c.system->GetParticles().Count(), 21);

  c.sim.Reset();  // closing empties the set and takes the event out
  EXPECT_EQ(c.system->GetParticles().Count(), 0);
  EXPECT_FALSE(c.system->GetEvent().IsScheduled());
}

TEST(ParticleTest, GravityAndFading) {
  rParticleSystem p;  // Interval 1.0
  rParticle* particle = p.GetParticles().NewParticle();
  particle->velocity = rVector(0.0, 0.0, 60.0, 1.0);
  particle->deathTime = 100.0;
  const double expected[] = {50.19, 40.38, 30.57, 20.76};
  const float fade[] = {1.0f, 1.0f, 1.0f, 0.8f};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    rVector before = particle->basePosition;
    rVector v = particle->velocity;
    p.UpdateParticles();
    EXPECT_NEAR(particle->velocity.z, expected[i], 1e-9);
    EXPECT_FLOAT_EQ(particle->fade, fade[i]);
    EXPECT_EQ(particle->basePosition, before + v * 1.0);
  }
}

TEST(ParticleTest, BurstModeRunsOnlyWhileParticlesLive) {
  ParticleCell c(true);
  c.RunTo(1.0);
  EXPECT_FALSE(c.system->GetEvent().IsScheduled());  // nothing before a trigger
  EXPECT_EQ(c.system->GetParticles().Count(), 0);

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    double now = c.sim.GetEngine()->GetTime();
    c.trigger->SetAndTrigger(round == 0);  // to true or to false: both count
    c.RunTo(now + 0.5);
    int n = c.system->GetParticles().Count();
    EXPECT_GT(n, 0);
    EXPECT_LT(n, 30);
    EXPECT_TRUE(c.system->GetEvent().IsScheduled());
    for (rParticle* p = c.system->GetParticles().GetFirst(); p; p = p->next) {
      EXPECT_LE(p->deathTime, now + 3.0);
      EXPECT_LE(std::abs(p->velocity.x), 500.0);
    }
    c.RunTo(now + 6.0);  // every burst particle lived at most 3.0
    EXPECT_EQ(c.system->GetParticles().Count(), 0);
    EXPECT_FALSE(c.system->GetEvent().IsScheduled());
  }
}

TEST(ParticleTest, BurstAmountZeroRunsTheEventOnceAndStops) {
  ParticleCell c(true);
  c.system->BurstAmount().SetValue(0);
  c.RunTo(1.0);
  c.trigger->SetAndTrigger(true);
  c.RunTo(1.0);
  EXPECT_EQ(c.system->GetParticles().Count(), 0);
  EXPECT_TRUE(c.system->GetEvent().IsScheduled());  // queued by the trigger ...
  c.RunTo(1.5);
  EXPECT_FALSE(c.system->GetEvent().IsScheduled());  // ... ran once, and idles
}

// A file may ask for two billion particles a burst: the burst stops once
// the set is full, and the run goes on and empties it as the particles die.
TEST(ParticleTest, AHugeBurstAmountFromAFileFillsTheSetAndStops) {
  Cell c;
  rRandom::Seed(rRandom::kDefaultSeed);
  std::unique_ptr<rFunctionality> loaded = specialfx::Load(
      "Functionality \"rParticleSystem\"\n{\nId 5\nName \"Sparks\"\nBurstAmount 2000000000\nBurstMode 1\n}\n",
      c.component);
  auto* system = dynamic_cast<rParticleSystem*>(loaded.get());
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(system->BurstAmount().GetValue(), 2000000000);
  c.Add(loaded.release());
  auto* trigger = c.Add(new rSimBoolSignal);
  trigger->AddSignalListener(system);
  c.RunTo(1.0);
  trigger->SetAndTrigger(true);
  specialfx::Messages messages;
  c.RunTo(1.5);
  EXPECT_EQ(system->GetParticles().Count(), system->GetParticles().GetCapacity());
  EXPECT_TRUE(messages.Has("'Sparks': the particles alive fill their memory budget")) << messages.All();
  c.RunTo(5.0);  // a burst particle lives at most 3.0
  EXPECT_EQ(system->GetParticles().Count(), 0);
  EXPECT_FALSE(system->GetEvent().IsScheduled());
}

// An interval of 1e-300 s moves the clock and is taken as it stands; the
// particles it emits faster than they die stop at the set's memory budget,
// with one warning a run.
TEST(ParticleTest, ATinyIntervalFillsTheSetToItsMemoryBudgetAndSaysSo) {
  EXPECT_LE(std::size_t(rParticleSet::kDefaultCapacity) * sizeof(rParticle), rParticleSet::kMemoryBudget);
  EXPECT_GT(std::size_t(rParticleSet::kDefaultCapacity + 1) * sizeof(rParticle), rParticleSet::kMemoryBudget);
  specialfx::Messages messages;
  ParticleCell c;
  c.system->SetName("Smoke");
  c.system->Interval().SetValue(1e-300);
  c.system->GetParticles().SetCapacity(40);  // a small set, so that it fills fast
  c.sim.Run(1.0);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(c.sim.Simulate());
  EXPECT_EQ(c.system->GetParticles().Count(), 40);
  EXPECT_GT(c.system->GetEvent().GetTime(), 0.0);
  EXPECT_LT(c.system->GetEvent().GetTime(), 1e-290) << "the interval was raised";
  EXPECT_FALSE(messages.Has("below the shortest wait")) << messages.All();
  const std::string all = messages.All();
  const std::string said = "'Smoke': the particles alive fill their memory budget";
  const std::size_t first = all.find(said);
  EXPECT_NE(first, std::string::npos) << all;
  EXPECT_EQ(all.find(said, first + 1), std::string::npos) << "said more than once a run";
  c.sim.Reset();
}

TEST(ParticleTest, TheSetEntersTheNodeGeometryWithTheMaterial) {
  Cell c;
  c.component->SetGeometry(new rGeometry);
  auto* p = c.Add(new rParticleSystem);
  p->Material().SSetValue("red");
  p->Evaluate();
  ASSERT_NE(p->GetParticles().GetContainer(), nullptr);
  EXPECT_EQ(p->GetParticles().GetContainer(), c.component->GetGeometry()->GetContainer());
  EXPECT_EQ(p->GetParticles().GetMaterial(), p->Material().GetValue());
  p->Evaluate();  // entered once
  EXPECT_EQ(c.component->GetGeometry()->GetContainer()->Count(), 1);
}

TEST(ParticleTest, BlockRoundTrip) {
  Cell c;
  auto* p = c.Add(new rParticleSystem);
  p->SetName("Sparks");
  p->Interval().SetValue(0.25);
  p->BurstAmount().SetValue(12);
  p->BurstLife().SetValue(1.5);
  p->Material().SSetValue("red");
  std::string text = specialfx::Write(*p);
  EXPECT_NE(text.find("Material \"red\"\nInterval 0.25\nParticleSize 20\nBurstAmount 12\nBurstLife 1.5\n"
                      "BurstSpeed 500\nBurstMode 1\n"),
            std::string::npos)
      << text;
  auto back = specialfx::Load(text, c.component);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(specialfx::Write(*back), text);

  // BurstMode reads any number other than 0 as on, and writes 1.
  rParticleSystem read;
  rMemoryStream s("{\nBurstMode 5\n}\n");
  ASSERT_TRUE(read.Read(&s));
  EXPECT_TRUE(read.BurstMode().GetValue());
  EXPECT_NE(specialfx::Write(read).find("BurstMode 1\n"), std::string::npos);
}
