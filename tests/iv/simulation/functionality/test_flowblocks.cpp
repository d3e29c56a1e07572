// Every material-flow behaviour, as the factory makes it, written, read and
// written again gives the same text; a copy writes the same text too. So do
// the sources' intervals and the conveyors' speeds of any value.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "rt/rtvariable.h"
#include "simulation/functionality/rconveyorpath.h"
#include "simulation/functionality/rfunctionalityfactory.h"
#include "simulation/functionality/rresourcecreator.h"
#include "../specialfixture.h"

TEST(FlowBlocks, EveryBehaviourWritesReadsAndWritesTheSame) {
  const char* const names[] = {"rSimContainer",     "rSimCapacityBlock",    "rResourceCreator",  "rResourceFeeder",
                               "rResourceSensor",   "rMovementPath",        "rSimFlowProxy",     "rAccuMovementPath",
                               "rBiDirectionalPath", "rBucketMoverPath",    "rSimPatternContainer",
                               "rSimFrameContainer", "rContainerFiller",    "rVariableChanger"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    specialfx::Cell cell;
    rFunctionality* f = rFunctionalityFactory().NewInstance(name);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->GetTypeName(), name);
    cell.Add(f);
    f->SetName("Probe");
    const std::string text = specialfx::Write(*f);
    std::unique_ptr<rFunctionality> back(specialfx::Load(text, cell.component));
    ASSERT_TRUE(back) << text;
    back->SetNode(cell.component, false);
    back->Resolve();
    EXPECT_EQ(specialfx::Write(*back), text);
    std::unique_ptr<rFunctionality> copy(f->Clone());
    ASSERT_TRUE(copy);
    copy->SetNode(cell.component, false);
    copy->Resolve();
    EXPECT_EQ(specialfx::Write(*copy), text);
  }
}

// A source's "Interval" and a conveyor's "Speed" read back as they were
// written, whatever they are (infinite, NaN, 0, negative), without a word:
// the run checks them where it uses them.
TEST(FlowBlocks, IntervalsAndSpeedsReadBackAsWritten) {
  struct Case {
    const char* name;
    rTVariable<double>& (*value)(rFunctionality*);
  };
  auto interval = [](rFunctionality* f) -> rTVariable<double>& {
    if (auto* creator = dynamic_cast<rResourceCreator*>(f)) return creator->Interval();
    return dynamic_cast<rResourceFeeder&>(*f).Interval();
  };
  auto speed = [](rFunctionality* f) -> rTVariable<double>& { return dynamic_cast<rConveyorPath&>(*f).Speed(); };
  const Case cases[] = {{"rResourceCreator", interval}, {"rResourceFeeder", interval},
                        {"rMovementPath", speed},       {"rAccuMovementPath", speed},
                        {"rBiDirectionalPath", speed},  {"rBucketMoverPath", speed}};
  const double inf = std::numeric_limits<double>::infinity();
  const double values[] = {inf, -inf, std::numeric_limits<double>::quiet_NaN(), 0.0, -5.0, 300.0, 1e-300};
  for (const Case& c : cases) {
    for (double v : values) {
      SCOPED_TRACE(testing::Message() << c.name << " " << v);
      specialfx::Messages messages;
      specialfx::Cell cell;
      rFunctionality* f = rFunctionalityFactory().NewInstance(c.name);
      ASSERT_NE(f, nullptr);
      cell.Add(f);
      f->SetName("Probe");
      c.value(f).SetValue(v);
      const std::string text = specialfx::Write(*f);
      std::unique_ptr<rFunctionality> back(specialfx::Load(text, cell.component));
      ASSERT_TRUE(back) << text;
      back->SetNode(cell.component, false);
      back->Resolve();
      const double read = c.value(back.get()).GetValue();
      if (std::isnan(v))
        EXPECT_TRUE(std::isnan(read)) << read;
      else
        EXPECT_EQ(read, v);
      EXPECT_EQ(specialfx::Write(*back), text);
      EXPECT_TRUE(messages.texts.empty()) << messages.All();
    }
  }
}
