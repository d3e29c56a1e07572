// The routed sample line (creator -> routing with a cyclic rule -> three
// containers) loads through "simLoadLayout", deals its parts out in turn,
// and is back in its initial state after the reset.
#include <gtest/gtest.h>

#include <string>

#include "../layoutfixture.h"
#include "../nodefixture.h"
#include "simulation/functionality/rresourcecreator.h"
#include "simulation/functionality/rsimcontainer.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/rules/rsimrouterule.h"
#include "simulation/rules/rsimrouting.h"

using nodefx::OwnBehaviour;

// Finds the behaviours by name under the loaded line, then runs it twice from one load, so the
// second pass also tests that the reset left a line that can run again.
TEST(RoutedLineSample, DealsThePartsOutInTurnAndResets) {
  layoutfx::Desk desk;
  ASSERT_TRUE(desk.Load("file://" + zstest::SamplePath("routedline.rsc"))) << desk.lastError;
  rSimNode* line = desk.World()->GetFirstChild();
  ASSERT_NE(line, nullptr);
  auto* source = dynamic_cast<rResourceCreator*>(OwnBehaviour(line, "Source"));
  auto* router = dynamic_cast<rSimRouting*>(OwnBehaviour(line, "Switch"));
  rSimContainer* sinks[] = {dynamic_cast<rSimContainer*>(OwnBehaviour(line, "Left")),
                            dynamic_cast<rSimContainer*>(OwnBehaviour(line, "Middle")),
                            dynamic_cast<rSimContainer*>(OwnBehaviour(line, "Right"))};
  // A missing name or a behaviour of another type gives a null pointer, so the test stops here
  // before any of them is dereferenced.
  ASSERT_TRUE(source && router && sinks[0] && sinks[1] && sinks[2]);
  ASSERT_TRUE(dynamic_cast<rSimRouteCyclicRule*>(router->GetRouteResult().GetRule()));
  ASSERT_EQ(router->Connections(), 3);
  EXPECT_EQ(router->GetConnection(2)->GetConnection(), sinks[2]);
  // Taken before the first run, as the reference for the comparison after each reset.
  const std::string before = desk.LayoutText();

  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    desk.sim.Run(100.0);
    // The work is done in the condition; the cap of 100000 steps ends the loop even if Simulate
    // keeps returning true.
    for (int i = 0; i < 100000 && desk.sim.Simulate(); ++i) {
    }
    // 30 parts over three outputs in turn make 10 for each container, with none left waiting in
    // the routing.
    EXPECT_EQ(source->GetCount(), 30);
    for (rSimContainer* sink : sinks) EXPECT_EQ(sink->Count(), 10);
    EXPECT_EQ(router->GetPartCount(), 0);
    desk.sim.Reset();
    for (rSimContainer* sink : sinks) EXPECT_EQ(sink->Count(), 0);
    EXPECT_EQ(desk.LayoutText(), before);
  }
}
