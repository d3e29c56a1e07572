// The variable keyframer: its block (round trip, key list faults), the
// animation in simulated time (interpolation, end, a second target, pause
// and resume, Time 0) and the refusal of variables that are not numeric.
#include <gtest/gtest.h>

#include <string>

#include "foundation/rstream.h"
#include "rt/rtvariable.h"
#include "scene/rvariablespace.h"
#include "simulation/animation/rvariablekeyframer.h"
#include "simulation/functionality/rtsimsignal.h"
#include "simulation/resource/rsimworld.h"
#include "../specialfixture.h"

using specialfx::Cell;

namespace {

// A cell whose component carries the variable "Height" and a keyframer on it
// (keys 0 -> 0 and 2 -> 100, linear, Time 4), started by a component signal.
struct KeyframeCell : Cell {
  // The keys span 2 units of key time and Time is 4, so an animation started here runs at a rate
  // of 2 / 4 = 0.5 key time per simulated second; the expected values in the tests below build on
  // this.
  KeyframeCell() {
    height = new rTVariable<double>("Height");
    component->GetVariableSpace()->Add(height);
    keyframer = Add(new rVariableKeyframer);
    keyframer->SetName("Lift");
    keyframer->GetVariableName().SetValue(rString("Height"));
    keyframer->GetTimeVariable().SetValue(4.0);
    keyframer->GetKeyframes().AddKey(0.0, 0.0, rInterpolator::Linear);
    keyframer->GetKeyframes().AddKey(2.0, 100.0, rInterpolator::Linear);
    start = Add(new rSimResourcePtrSignal);
    // What the keyframer does with a signal depends on its type: a resource pointer signal names
    // the target to animate, while a double signal, used in a later test, sets Time.
    start->AddSignalListener(keyframer);
  }
  // Starts the animation on `target` at the current time.
  void Start(rSimResource* target) {
    start->SetAndTrigger(target);
    // Running to the time the engine already shows lets the triggered signal reach the keyframer
    // without moving the clock, so the animation starts exactly at the time the test chose.
    RunTo(sim.GetEngine()->GetTime());
  }
  rTVariable<double>* height;
  rVariableKeyframer* keyframer;
  rSimResourcePtrSignal* start;
};

}  // namespace

TEST(KeyframerTest, VariablesAreNamedAfterTheBehaviourAndEnterTheSpace) {
  KeyframeCell c;
  EXPECT_EQ(c.keyframer->GetVariableName().GetName(), "Lift::Variable");
  EXPECT_EQ(c.keyframer->GetTimeVariable().GetName(), "Lift::Time");
  // Comparing addresses shows that the space holds the keyframer's own variable and not a copy, so
  // a change made through the space is a change to the keyframer.
  EXPECT_EQ(c.component->GetVariableSpace()->Find("Lift::Time"), &c.keyframer->GetTimeVariable());
  // Renaming must rename the variables already entered in the space, or lookups under the new
  // prefix would fail.
  c.keyframer->SetName("Drop");
  EXPECT_EQ(c.component->GetVariableSpace()->Find("Drop::Variable"), &c.keyframer->GetVariableName());
  EXPECT_TRUE(c.keyframer->TestFlag(rFunctionality::FlagOn));
}

TEST(KeyframerTest, AnimatesInSimulatedTimeAndEndsOnTheLastKey) {
  KeyframeCell c;
  c.RunTo(10.0);
  c.Start(c.component);
  EXPECT_EQ(c.keyframer->GetTargetVariable(), c.height);
  EXPECT_DOUBLE_EQ(c.keyframer->GetRate(), 0.5);
  // The end is the start plus Time: 10 + 4 = 14.
  EXPECT_DOUBLE_EQ(c.keyframer->GetEnd(), 14.0);

  c.RunTo(11.0);
  c.keyframer->Update(11.0);  // key time 0.5 on the line 0 -> 100 over 2
  EXPECT_DOUBLE_EQ(c.height->GetValue(), 25.0);
  // Update takes its time as an argument and leaves the engine's clock at 11, so this call clamps
  // to the last key without ending the animation.
  c.keyframer->Update(15.0);  // past the end: the last key
  EXPECT_DOUBLE_EQ(c.height->GetValue(), 100.0);

  // The last update already left 100 here; the odd value makes sure that the 100 read next was
  // written by the end event.
  c.height->SetValue(-1.0);
  c.RunTo(14.0);  // the end event writes the last key and lets the target go
  EXPECT_DOUBLE_EQ(c.height->GetValue(), 100.0);
  EXPECT_EQ(c.keyframer->GetTargetVariable(), nullptr);
  EXPECT_FALSE(c.keyframer->GetEvent().IsScheduled());
  // With the target let go, a later update has nothing to write to, so this value has to survive.
  c.height->SetValue(-1.0);
  c.keyframer->Update(14.5);
  EXPECT_DOUBLE_EQ(c.height->GetValue(), -1.0);
}

TEST(KeyframerTest, ASecondTargetDuringAnAnimationKeepsTheTiming) {
  KeyframeCell c;
  auto* other = new rSimResource;
  other->SetName("Other");
  c.sim.GetWorld()->AddLastChild(other);
  // The same variable name in another resource's space: the keyframer looks the name up anew in
  // each target it is given.
  auto* otherHeight = new rTVariable<double>("Height");
  other->GetVariableSpace()->Add(otherHeight);

  c.RunTo(10.0);
  c.Start(c.component);
  c.RunTo(12.0);
  c.Start(other);
  EXPECT_EQ(c.keyframer->GetTargetVariable(), otherHeight);
  EXPECT_DOUBLE_EQ(c.keyframer->GetEnd(), 14.0);
  // The start stays at 10 for the new target, so 13 gives (13 - 10) * 0.5 = 1.5, and 75 on the
  // line; restarting at 12 would give 25 instead.
  c.keyframer->Update(13.0);  // key time 1.5
  EXPECT_DOUBLE_EQ(otherHeight->GetValue(), 75.0);
  c.RunTo(14.0);
  EXPECT_DOUBLE_EQ(otherHeight->GetValue(), 100.0);
}

TEST(KeyframerTest, PauseAndResumeReplayOverTheTimeThatWasLeft) {
  KeyframeCell c;
  c.RunTo(10.0);
  c.Start(c.component);
  c.RunTo(12.0);
  // Turning off at 12 leaves 14 - 12 = 2 seconds, which become the whole length of the replay
  // after the resume.
  c.keyframer->Turn(false);
  EXPECT_FALSE(c.keyframer->TestFlag(rFunctionality::FlagOn));
  EXPECT_FALSE(c.keyframer->GetEvent().IsScheduled());

  c.RunTo(20.0);  // nothing ends while paused
  EXPECT_EQ(c.keyframer->GetTargetVariable(), c.height);
  c.keyframer->Turn(true);
  EXPECT_DOUBLE_EQ(c.keyframer->GetStart(), 20.0);
  EXPECT_DOUBLE_EQ(c.keyframer->GetEnd(), 22.0);
  c.keyframer->Update(21.0);  // again from the first key, at the same rate
  EXPECT_DOUBLE_EQ(c.height->GetValue(), 25.0);
  c.height->SetValue(0.0);
  // At the kept rate the replay only gets to key time (22 - 20) * 0.5 = 1, a value of 50; the jump
  // to 100 comes from the end event writing the last key.
  c.RunTo(22.0);
  EXPECT_DOUBLE_EQ(c.height->GetValue(), 100.0);
  EXPECT_EQ(c.keyframer->GetTargetVariable(), nullptr);

  // The finished animation left the behaviour on, so turning it on again is no change and must not
  // replay anything.
  c.keyframer->Turn(true);  // already on: nothing
  EXPECT_FALSE(c.keyframer->GetEvent().IsScheduled());
}

TEST(KeyframerTest, RealSignalSetsTimeAndTimeZeroEndsAtOnce) {
  KeyframeCell c;
  auto* duration = c.Add(new rSimDoubleSignal);
  duration->AddSignalListener(c.keyframer);
  c.RunTo(1.0);
  duration->SetAndTrigger(2.5);
  c.RunTo(1.0);
  EXPECT_DOUBLE_EQ(c.keyframer->GetTimeVariable().GetValue(), 2.5);
  EXPECT_FALSE(c.keyframer->GetEvent().IsScheduled());  // starts nothing

  duration->SetAndTrigger(0.0);
  c.RunTo(1.0);
  c.Start(c.component);
  // With Time 0 the rate is set to 0, as key span divided by Time has no finite value.
  EXPECT_DOUBLE_EQ(c.keyframer->GetRate(), 0.0);
  c.keyframer->Update(1.0);  // every update writes the last key
  EXPECT_DOUBLE_EQ(c.height->GetValue(), 100.0);
  EXPECT_DOUBLE_EQ(c.keyframer->GetEvent().GetTime(), 1.0);  // ends in the same instant
  // Overwrites what the update wrote, so that the 100 below can only come from the end event.
  c.height->SetValue(0.0);
  c.RunTo(1.5);
  EXPECT_DOUBLE_EQ(c.height->GetValue(), 100.0);
  EXPECT_EQ(c.keyframer->GetTargetVariable(), nullptr);
}

// A name the target does not have leaves no target variable, yet the end event is still scheduled;
// the run to 6.0 goes past the end at 1 + 4 = 5.
TEST(KeyframerTest, MissingVariableRunsItsTimeAndWritesNothing) {
  KeyframeCell c;
  c.keyframer->GetVariableName().SetValue(rString("Width"));
  c.RunTo(1.0);
  c.Start(c.component);
  EXPECT_EQ(c.keyframer->GetTargetVariable(), nullptr);
  EXPECT_TRUE(c.keyframer->GetEvent().IsScheduled());
  c.RunTo(6.0);
  EXPECT_DOUBLE_EQ(c.height->GetValue(), 0.0);
}

TEST(KeyframerTest, AnimatesOnlyNumericVariablesAndReportsOthers) {
  KeyframeCell c;
  auto* count = new rTVariable<int>("Count");
  auto* label = new rTVariable<rString>("Label");
  c.component->GetVariableSpace()->Add(count);
  c.component->GetVariableSpace()->Add(label);
  label->SetValue(rString("keep"));

  // Set up before the start, because the check for the report comes right after it.
  specialfx::Messages messages;
  c.keyframer->GetVariableName().SetValue(rString("Label"));
  c.RunTo(1.0);
  c.Start(c.component);
  EXPECT_EQ(c.keyframer->GetTargetVariable(), nullptr);
  EXPECT_TRUE(messages.Has("Label")) << "a text variable is reported";
  c.RunTo(6.0);
  EXPECT_EQ(label->GetValue(), "keep");

  // An integer variable takes the rounded value.
  c.keyframer->GetKeyframes().Clear();
  c.keyframer->GetKeyframes().AddKey(0.0, 0.0);
  c.keyframer->GetKeyframes().AddKey(4.0, 9.0);
  c.keyframer->GetVariableName().SetValue(rString("Count"));
  // The clock stands at 6, past the end of the first run at 5, so this start gets timing of its
  // own: keys over 4 in a Time of 4 give rate 1, and the end is at 10.
  c.Start(c.component);
  EXPECT_EQ(c.keyframer->GetTargetVariable(), count);
  c.keyframer->Update(7.0);  // key time 1: 2.25
  EXPECT_EQ(count->GetValue(), 2);
  c.RunTo(10.0);
  EXPECT_EQ(count->GetValue(), 9);
}

TEST(KeyframerTest, BlockRoundTrip) {
  Cell c;
  auto* kf = c.Add(new rVariableKeyframer);
  // The quotes in the name make the round trip cover escaping in the block, and they must come
  // back unescaped in the variable names.
  kf->SetName("Door \"A\"");
  kf->GetVariableName().SetValue(rString("Open Angle"));
  kf->GetTimeVariable().SetValue(2.5);
  kf->GetKeyframes().AddKey(0.0, 0.0, rInterpolator::Step);
  kf->GetKeyframes().AddKey(0.75, 12.5, rInterpolator::Cubic);
  kf->GetKeyframes().AddKey(1.5, -3.0, rInterpolator::Linear);

  std::string text = specialfx::Write(*kf);
  // The third number of a key row is its interpolator: 1 for Step, 3 for Cubic and 2 for Linear,
  // so all three kinds are written and read back.
  EXPECT_NE(text.find("Variable \"Open Angle\"\nTime 2.5\nKeyframes\n{\n0 0 1\n0.75 12.5 3\n1.5 -3 2\n}\n"),
            std::string::npos)
      << text;
  auto back = specialfx::Load(text, c.component);
  ASSERT_NE(back, nullptr);
  auto* read = dynamic_cast<rVariableKeyframer*>(back.get());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetKeyframes().GetKeyCount(), 3);
  // Comparing the whole text also covers the name, the variables and the key values, which are not
  // checked one by one.
  EXPECT_EQ(specialfx::Write(*read), text);

  // A copy carries the name, the variables and the keys.
  std::unique_ptr<rFunctionality> copy(kf->Clone());
  EXPECT_EQ(static_cast<rVariableKeyframer*>(copy.get())->GetTimeVariable().GetName(), "Door \"A\"::Time");
  EXPECT_EQ(specialfx::Write(*copy), text);
}

TEST(KeyframerTest, KeyframeListFaults) {
  struct Case {
    const char* what;
    const char* keys;
    bool ok;
    // Compared only when ok is true; a row that must fail carries 0 as a filler.
    int count;
  };
  const Case cases[] = {
      {"empty list", "Keyframes\n{\n}\n", true, 0},
      {"no opening brace", "Keyframes\n0 0 2\n", false, 0},
      {"a key time that is no number", "Keyframes\n{\nx 0 2\n}\n", false, 0},
      {"a missing value", "Keyframes\n{\n0\n}\n", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rVariableKeyframer kf;
    // The list sits inside the braces of a block, so in the row with a missing value the reader
    // meets a closing brace where the value belongs.
    rMemoryStream s(std::string("{\n") + c.keys + "}\n");
    if (c.ok) {
      EXPECT_TRUE(kf.Read(&s));
    } else {
      EXPECT_ANY_THROW(kf.Read(&s));
    }
    if (c.ok) {
      EXPECT_EQ(kf.GetKeyframes().GetKeyCount(), c.count);
    }
  }
}
