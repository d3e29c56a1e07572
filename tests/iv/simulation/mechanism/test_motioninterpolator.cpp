// The interpolator registry (names, ids, the resolver), the parameters a
// type gives a joint set, the queue, the exception texts and the failures of
// the two-point base.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../control/jointfixture.h"
#include "rt/rtvariable.h"
#include "simulation/kinetrainit.h"
#include "simulation/mechanism/rjointinterpolator.h"
#include "simulation/mechanism/rjointset.h"
#include "simulation/mechanism/rmotioninterpolator.h"

namespace {

// A type with one parameter, "Reach", that plans nothing.
class Probe : public r2PtMotionInterpolator {
public:
  explicit Probe(rSimController*) {}
  // The name is added bare; the creator's prototypes and the joint set's copies carry it as
  // "Interpolator::Reach".
  static void CreateVars(rVariableSpace* space) { space->Add(new rTVariable<double>("Reach")); }
  // The cycle is deliberately one more than the requested time, so a test can tell whether the
  // base keeps the planned time or the requested one. Both points are ignored.
  bool InitializeAB(rJointSet*, rJointSet*, double requested) override {
    cycle = requested + 1.0;
    return true;
  }
  // Joint 0 receives the time itself, whatever the two points hold, so the output set needs at
  // least one joint.
  bool InterpolateAB(rJointSet* out, double t) override {
    out->SetValue(0, t);
    return true;
  }
  double GetCycleTime() const override { return cycle; }
  bool UsesKinematics() const override { return false; }
  double cycle = 0.0;
};

// A point that never completes, as an unreachable Cartesian target would.
class Unreachable : public rJointSet {
public:
  using rJointSet::rJointSet;
  bool MakeComplete() override { return false; }
};

}  // namespace

TEST(MotionInterpolatorTest, TheRegistryHandsOutIdsAndResolvesByNameAndId) {
  KinetraInit();
  rMotionInterpolator::Creator* joint = rMotionInterpolator::FindInterpolator("Joint");
  ASSERT_NE(joint, nullptr);
  EXPECT_EQ(joint->GetID(), 1u);
  auto* r = rMotionInterpolator::GetResolver();
  EXPECT_EQ(r->ResolveID(1), joint);
  rMotionInterpolator::Creator* linear = rMotionInterpolator::FindInterpolator("Linear");
  ASSERT_NE(linear, nullptr);
  EXPECT_EQ(linear->GetID(), 2u);
  EXPECT_EQ(r->GetName(joint), "Joint");
  EXPECT_EQ(r->GetID(nullptr), unsigned(-1));
  EXPECT_EQ(r->GetName(nullptr), "");
  EXPECT_EQ(rMotionInterpolator::FindInterpolator("Nothing"), nullptr);

  // Kept outside the block because the id is compared again after its creator is destroyed.
  unsigned before;
  {
    rMotionInterpolator::TCreator<Probe> first("ProbeA");
    before = first.GetID();
    EXPECT_GT(before, 2u) << "a creator registered later gets an id of its own";
    EXPECT_EQ(r->ResolveID(before), &first);
    EXPECT_EQ(r->ResolveID(2), linear);
  }
  rMotionInterpolator::TCreator<Probe> fixed("ProbeB", 7);
  rMotionInterpolator::TCreator<Probe> next("ProbeC");
  EXPECT_EQ(fixed.GetID(), 7u);
  // Neither the destroyed creator nor the explicit 7 affects the running number: if the first id
  // was 3, this one is 4, not 3 again and not 8.
  EXPECT_EQ(next.GetID(), before + 1);
  EXPECT_EQ(r->ResolveName("ProbeB"), &fixed);
  EXPECT_EQ(r->ResolveID(7), &fixed);
  int walked = 0;
  for (auto it = r->Begin(); it != r->End(); ++it) ++walked;
  EXPECT_EQ(walked, rMotionInterpolator::InterpolatorCount());
}

TEST(MotionInterpolatorTest, TypesCreateExactInstancesOfTheirClass) {
  rMotionInterpolator::TCreator<Probe> probe("ProbeD");
  // The caller owns what Create returns. A null controller will do here because the constructor
  // ignores it.
  std::unique_ptr<rMotionInterpolator> made(probe.Create(nullptr));
  EXPECT_TRUE(probe.IsInstance(made.get()));
  jointfx::Cell c({{"A", "", ""}});
  rJointInterpolator other(c.controller);
  EXPECT_FALSE(probe.IsInstance(&other));
  EXPECT_FALSE(probe.IsInstance(nullptr));
}

TEST(MotionInterpolatorTest, ParametersArePrefixedCopiesAndRemovedByPrefix) {
  rMotionInterpolator::TCreator<Probe> probe("ProbeE");
  jointfx::Cell c({{"A", "", ""}});
  rJointSet set(c.controller);
  set.GetVariables().Add(new rTVariable<double>("Own"));
  probe.CreateVars(&set);
  // The second call is intentional: it adds another copy instead of finding the first, which gives
  // indices 2 and 3.
  probe.CreateVars(&set);
  rVariableSpace& vars = set.GetVariables();
  ASSERT_EQ(vars.Count(), 4);  // Interpolator, Own and two copies
  EXPECT_EQ(vars[2]->GetName(), "Interpolator::Reach");
  EXPECT_NE(vars[2], vars[3]);
  EXPECT_EQ(probe.GetPrototypes()[0]->GetName(), "Interpolator::Reach");
  EXPECT_EQ(probe.GetPrototypes()[0]->GetFlags() & rVariable::Reconfigure, 0u);
  // A copy changes alone.
  static_cast<rTVariable<double>*>(vars[2])->SetValue(3.0);
  EXPECT_EQ(static_cast<rTVariable<double>*>(vars[3])->GetValue(), 0.0);
  rMotionInterpolator::Creator::RemoveVars(&set);
  // Both copies go in one call, while the plain "Interpolator" variable stays, since it lacks the
  // "::" part.
  ASSERT_EQ(vars.Count(), 2);
  EXPECT_EQ(vars[1]->GetName(), "Own");
}

TEST(MotionInterpolatorTest, TheQueueCountsThePointsAfterTheFirst) {
  Probe p(nullptr);
  // The count is the number of queued points less one, so an empty queue gives -1 and two points
  // give 1.
  EXPECT_EQ(p.PointsToGo(), -1);
  rJointSet a, b;
  p.PushTail(&a, 0.0);
  p.PushTail(&b, 1.0);
  EXPECT_EQ(p.PointsToGo(), 1);
  p.PopTail();
  EXPECT_EQ(p.GetEntry(0).point, &a);
  p.PopHead();
  // The first PopHead took the last point, so this one meets an empty queue and must leave the
  // count at -1.
  p.PopHead();
  EXPECT_EQ(p.PointsToGo(), -1);
}

TEST(MotionInterpolatorTest, UnreachableNamesTheInterpolator) {
  rMotionInterpolator::UnreachableException e;
  EXPECT_EQ(e.GetError(), "Interpolator error: Unreachable point");
}

TEST(MotionInterpolatorTest, TwoPointSegmentsNeedTwoPointsAndCompletePoints) {
  jointfx::Cell c({{"A", "", ""}});
  Probe p(c.controller);
  rJointSet work(c.controller), a(c.controller), b(c.controller);
  bool done = false;
  EXPECT_FALSE(p.Interpolate(&work, 0.5, done));
  p.PushTail(&a, 0.0);
  // Too few points is reported by returning false; a point that cannot be completed throws
  // instead, as the end of this test shows.
  EXPECT_FALSE(p.Initialize(&work));
  // The second point is due before the first: it is due with it.
  p.PushTail(&b, -5.0);
  work.SetValue(0, 4.0);
  ASSERT_TRUE(p.Initialize(&work));
  EXPECT_EQ(a.GetValue(0), 4.0);  // the motion starts from the working values
  // The requested time is raised from -5.0 to the first point's 0.0, the probe plans 0.0 + 1.0,
  // and that cycle time is written back to the entry.
  EXPECT_EQ(p.GetEntry(1).time, 1.0);
  EXPECT_TRUE(p.Interpolate(&work, 0.5, done));
  EXPECT_FALSE(done);
  // Running past the end still succeeds: 1.5 exceeds the cycle of 1.0, so only the done flag
  // changes.
  EXPECT_TRUE(p.Interpolate(&work, 1.5, done));
  EXPECT_TRUE(done);

  Unreachable far(c.controller);
  // The old pair must go first, or the unreachable point would not be the second entry.
  p.Clear();
  p.PushTail(&a, 0.0);
  p.PushTail(&far, 1.0);
  EXPECT_THROW(p.Initialize(&work), rMotionInterpolator::UnreachableException);
}
