// The routed sample line (creator -> routing with a cyclic rule -> three
// containers) loads through "simLoadLayout", deals its parts out in turn,
// and is back in its initial state after the reset.
#include <gtest/gtest.h>

#include <string>

#include "../layoutfixture.h"
#include "simulation/functionality/rresourcecreator.h"
#include "simulation/functionality/rsimcontainer.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/rules/rsimrouterule.h"
#include "simulation/rules/rsimrouting.h"

namespace {

rFunctionality* Find(rSimNode* node, const char* name) {
  for (rFunctionality* f = node->Functionalities().head; f; f = rTDLinkList<rFunctionality>::Next(f))
    if (f->GetName() && std::string(f->GetName()) == name) return f;
  return nullptr;
}

}  // namespace

TEST(RoutedLineSample, DealsThePartsOutInTurnAndResets) {
  layoutfx::Desk desk;
  ASSERT_TRUE(desk.Load("file://" + layoutfx::SamplePath("routedline.rsc"))) << desk.lastError;
  rSimNode* line = desk.World()->GetFirstChild();
  ASSERT_NE(line, nullptr);
  auto* source = dynamic_cast<rResourceCreator*>(Find(line, "Source"));
  auto* router = dynamic_cast<rSimRouting*>(Find(line, "Switch"));
  rSimContainer* sinks[] = {dynamic_cast<rSimContainer*>(Find(line, "Left")),
                            dynamic_cast<rSimContainer*>(Find(line, "Middle")),
                            dynamic_cast<rSimContainer*>(Find(line, "Right"))};
  ASSERT_TRUE(source && router && sinks[0] && sinks[1] && sinks[2]);
  ASSERT_TRUE(dynamic_cast<rSimRouteCyclicRule*>(router->GetRouteResult().GetRule()));
  ASSERT_EQ(router->Connections(), 3);
  EXPECT_EQ(router->GetConnection(2)->GetConnection(), sinks[2]);
  const std::string before = desk.LayoutText();

  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    desk.sim.Run(100.0);
    for (int i = 0; i < 100000 && desk.sim.Simulate(); ++i) {
    }
    EXPECT_EQ(source->GetCount(), 30);
    for (rSimContainer* sink : sinks) EXPECT_EQ(sink->Count(), 10);
    EXPECT_EQ(router->GetPartCount(), 0);
    desk.sim.Reset();
    for (rSimContainer* sink : sinks) EXPECT_EQ(sink->Count(), 0);
    EXPECT_EQ(desk.LayoutText(), before);
  }
}
