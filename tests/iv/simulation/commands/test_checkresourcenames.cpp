// "simCheckResourceNames": renaming the components of an added subtree whose
// names clash with names under the world or with each other.
#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

#include "foundation/rstream.h"
#include "../layoutfixture.h"
#include "rt/rtcmdevent.h"
#include "simulation/commands/rcheckresourcenamescommand.h"
#include "simulation/commands/rloadlayoutcommand.h"
#include "simulation/resource/rsimgroup.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"

namespace {

using layoutfx::AddComponent;

struct Clash {
  std::vector<const char*> world;
  std::vector<const char*> added;
  std::vector<const char*> expected;
};
// Test names show the added components, not the bytes of the case.
void PrintTo(const Clash& c, std::ostream* os) {
  for (const char* n : c.added) *os << n << ' ';
}

class CheckNamesTest : public ::testing::TestWithParam<Clash> {};

TEST_P(CheckNamesTest, RenamesClashingComponentsOfTheSubtree) {
  layoutfx::Desk desk;
  for (const char* n : GetParam().world) AddComponent(desk.World(), n);
  // The added components arrive under a group, as a pasted subtree does.
  auto* group = new rSimGroup;
  desk.World()->AddLastChild(group);
  std::vector<rSimResource*> added;
  for (const char* n : GetParam().added) added.push_back(AddComponent(group, n));

  ASSERT_TRUE(desk.manager.Execute("simCheckResourceNames", 3,
                                   new rTEventParam2<rSimNode*, rSimNode*>(group, desk.World())));
  ASSERT_EQ(added.size(), GetParam().expected.size());
  for (std::size_t i = 0; i < added.size(); ++i) EXPECT_STREQ(added[i]->GetName(nullptr), GetParam().expected[i]);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckNamesTest,
    ::testing::Values(Clash{{"Robot", "Robot #2"}, {"Robot"}, {"Robot #3"}},
                      Clash{{"Robot", "Robot #2"}, {"ROBOT #2"}, {"ROBOT #3"}},
                      Clash{{"Robot"}, {"Conveyor"}, {"Conveyor"}},
                      Clash{{" Robot "}, {"robot"}, {"robot #2"}},
                      Clash{{"Robot #5"}, {"Robot"}, {"Robot"}},
                      Clash{{}, {"Robot", "Robot"}, {"Robot", "Robot #2"}},
                      Clash{{"Robot", "Robot #3"}, {"Robot", "Robot #2"}, {"Robot #2", "Robot #4"}},
                      Clash{{}, {"A", "A", "A #2"}, {"A", "A #2", "A #3"}},
                      Clash{{"A", "A #3"}, {"A"}, {"A #2"}},
                      // The clash check reads the number after the first "#".
                      Clash{{"A #2 #3"}, {"A #2"}, {"A #3"}},
                      // Numbers from files: a negative one never steps down onto the
                      // bare base, a large one is its own, the largest never overflows.
                      Clash{{"Robot #-5", "Robot"}, {"Robot #-5"}, {"Robot #2"}},
                      Clash{{"Robot #1000000000"}, {"Robot #1500000000"}, {"Robot #1500000000"}},
                      Clash{{"Robot #99999999999999999999"}, {"Robot #99999999999999999999"},
                            {"Robot #9223372036854775808"}}));

TEST(CheckNames, MissingArgumentsChangeNothing) {
  layoutfx::Desk desk;
  rSimResource* r = AddComponent(desk.World(), "Robot");
  AddComponent(desk.World(), "Robot");
  EXPECT_TRUE(desk.manager.Execute("simCheckResourceNames", 3, new rTEventParam2<rSimNode*, rSimNode*>(r, nullptr)));
  EXPECT_STREQ(r->GetName(nullptr), "Robot");
}

TEST(StaticComponentContext, AnswersMembershipOnItsStreamOnly) {
  rSimResource a, b;
  rStaticComponentContext context;
  context.AddResource(&a);
  context.AddResource(&a);
  EXPECT_TRUE(context.IsStatic(&a));
  EXPECT_FALSE(context.IsStatic(&b));

  rMemoryStream stream;
  EXPECT_FALSE(rStaticComponentContext::IsStatic(&stream, &a));
  rStreamContext other;
  stream.SetContext(rStaticComponentContext::ContextName, &other);
  EXPECT_FALSE(rStaticComponentContext::IsStatic(&stream, &a));
  context.AddToStream(&stream);
  EXPECT_TRUE(rStaticComponentContext::IsStatic(&stream, &a));
  EXPECT_FALSE(rStaticComponentContext::IsStatic(&stream, &b));
}

}  // namespace
