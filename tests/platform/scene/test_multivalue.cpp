// Domains and the multi-value interface of reference lists: which texts a
// domain takes, the values a set domain lists, and a list edited value by
// value through its texts, with indexes outside the list refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture_resolver.h"
#include "rt/rtpointervariable.h"
#include "scene/rdomain.h"
#include "scene/rmultivaluevariable.h"

namespace {

using zstest::Gadget;
using zstest::Thing;
using zstest::ThingResolver;
using zstest::Widget;

std::vector<std::string> MvDomainValues(const rSetDomain& d) {
  std::vector<std::string> out;
  for (int i = 0; i < d.GetCount(); ++i) out.push_back(d.SGetValueAtIndex(i).c_str());
  return out;
}

TEST(Domains, WhichTextsAreInside) {
  rTextDomain any;
  rStringSetDomain set({"red", "green", "red", "blue"});
  struct Case {
    const char* text;
    bool any, set;
  };
  const Case cases[] = {
      {"", false, false}, {"red", true, true}, {"Red", true, false}, {"blue ", true, false}, {"x", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(any.SIsInside(c.text), c.any);
    EXPECT_EQ(set.SIsInside(c.text), c.set);
  }
  // Equal texts are kept once, in their first order; outside the range is "".
  EXPECT_EQ(MvDomainValues(set), (std::vector<std::string>{"red", "green", "blue"}));
  EXPECT_STREQ(set.SGetValueAtIndex(-1).c_str(), "");
  EXPECT_STREQ(set.SGetValueAtIndex(3).c_str(), "");
  EXPECT_FALSE(set.Add("green"));
}

struct MvListFamily : ::testing::Test {
  ThingResolver source;
  Gadget* g1 = source.Make<Gadget>("G1", 1);
  Widget* w1 = source.Make<Widget>("W1", 2);
  Gadget* g0 = source.Make<Gadget>("", 7);
  Gadget* g2 = source.Make<Gadget>("G2", 4);
  rTSmartList<Gadget> members;
  rTPointerListVariable<Gadget, rTSmartList<Gadget>, Thing> list{"Gadgets", &members};
  int changes = 0;
  rEventClient client;
  void OnChange(rVariable*) { ++changes; }
  MvListFamily() {
    list.GetFilter().SetResolver(&source);
    Connect(list.changeEvent, this, &MvListFamily::OnChange, &client);
  }
  std::vector<std::string> Values() {
    std::vector<std::string> out;
    for (int i = 0; i < list.GetValueCount(); ++i) out.push_back(list.SGetValueAt(i).c_str());
    return out;
  }
};

// The list's domain is what its resolver can name: the gadgets, by name or
// "#id" when they have none; a widget or an unknown name is outside.
TEST_F(MvListFamily, DomainFollowsTheResolver) {
  rMultiValueVariable* mv = &list;
  auto* domain = dynamic_cast<rSetDomain*>(mv->GetDomain());
  ASSERT_NE(domain, nullptr);
  EXPECT_EQ(MvDomainValues(*domain), (std::vector<std::string>{"G1", "#7", "G2"}));
  for (const char* in : {"G1", "#7", "G2"}) EXPECT_TRUE(domain->SIsInside(in)) << in;
  for (const char* out : {"", "W1", "G3", "#2"}) EXPECT_FALSE(domain->SIsInside(out)) << out;

  // A list without a source names nothing.
  list.GetFilter().SetResolver(nullptr);
  EXPECT_EQ(domain->GetCount(), 0);
  EXPECT_FALSE(domain->SIsInside("G1"));
}

TEST_F(MvListFamily, EditedByTextAndIndex) {
  rValueOrderVariable* ov = &list;
  EXPECT_TRUE(ov->SAddValue("G2"));
  EXPECT_TRUE(ov->SAddValue("#7"));
  EXPECT_FALSE(ov->SAddValue("W1"));
  EXPECT_TRUE(ov->SInsertValue("G1", 0));
  EXPECT_FALSE(ov->SInsertValue("G1", 4));
  EXPECT_EQ(Values(), (std::vector<std::string>{"G1", "G2", "#7"}));
  EXPECT_EQ(changes, 3);

  EXPECT_TRUE(ov->SwapValues(0, 2));
  EXPECT_EQ(Values(), (std::vector<std::string>{"#7", "G2", "G1"}));
  EXPECT_TRUE(ov->RemoveValueAt(1));
  EXPECT_EQ(Values(), (std::vector<std::string>{"#7", "G1"}));
  EXPECT_EQ(changes, 5);

  // Indexes outside the list change nothing and tell nobody.
  struct Bad {
    int a, b;
  };
  for (Bad bad : {Bad{-1, 0}, Bad{0, 2}, Bad{2, 2}}) {
    EXPECT_FALSE(ov->SwapValues(bad.a, bad.b)) << bad.a << "," << bad.b;
    EXPECT_FALSE(ov->RemoveValueAt(bad.a == 0 ? bad.b : bad.a)) << bad.a;
  }
  EXPECT_EQ(Values(), (std::vector<std::string>{"#7", "G1"}));
  EXPECT_EQ(changes, 5);
  EXPECT_STREQ(ov->SGetValueAt(2).c_str(), "");
}

}  // namespace
