// The sample line (creator -> conveyor with a sensor -> container) loads
// through "simLoadLayout", runs for a simulated hour and is back in its
// initial state after the reset.
#include <gtest/gtest.h>

#include <string>

#include "../layoutfixture.h"
#include "../nodefixture.h"
#include "simulation/functionality/rmovementpath.h"
#include "simulation/functionality/rresourcecreator.h"
#include "simulation/functionality/rsimcontainer.h"
#include "simulation/resource/rsimresource.h"

using nodefx::OwnBehaviour;

TEST(FlowLineSample, RunsAnHourAndResetsToItsInitialState) {
  layoutfx::Desk desk;
  ASSERT_TRUE(desk.Load("file://" + zstest::SamplePath("flowline.rsc"))) << desk.lastError;
  rSimNode* line = desk.World()->GetFirstChild();
  ASSERT_NE(line, nullptr);
  auto* source = dynamic_cast<rResourceCreator*>(OwnBehaviour(line, "Source"));
  auto* belt = dynamic_cast<rMovementPath*>(OwnBehaviour(line, "Belt"));
  auto* sink = dynamic_cast<rSimContainer*>(OwnBehaviour(line, "Sink"));
  ASSERT_TRUE(source && belt && sink);
  ASSERT_NE(source->GetTemplate(), nullptr) << "the template beside the line is read";
  EXPECT_EQ(belt->Path().GetLength(), 2000);
  const std::string before = desk.LayoutText();

  desk.sim.Run(3600.0);
  for (int i = 0; i < 1000000 && desk.sim.Simulate(); ++i) {
  }
  EXPECT_EQ(desk.sim.GetEngine()->GetTime(), 3600.0);
  // One part every 3 s; each needs 10 s to the end of the belt.
  EXPECT_EQ(source->GetCount(), 1200);
  EXPECT_EQ(sink->Count() + belt->GetPartCount(), 1200);
  EXPECT_GE(sink->Count(), 1196);

  desk.sim.Reset();
  EXPECT_EQ(sink->Count(), 0);
  EXPECT_EQ(belt->GetPartCount(), 0);
  EXPECT_EQ(desk.LayoutText(), before);
}
