// Every material-flow behaviour, as the factory makes it, written, read and
// written again gives the same text; a copy writes the same text too.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "simulation/functionality/rfunctionalityfactory.h"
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
