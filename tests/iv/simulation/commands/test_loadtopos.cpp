// Loading a file into the world at a chosen point ("simLoadLayoutToPos"): a
// component lands at the point with its own orientation, a layout's content
// where the layout had it; only what the load added is announced; a file
// that fails half-way leaves the world as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../layoutfixture.h"
#include "scene/rtransforms.h"
#include "simulation/commands/rloadlayouttoposcommand.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimnodeclass.h"
#include "simulation/resource/rsimresource.h"
#include "testsupport.h"

namespace {

// A box component turned a quarter about z (the file's orientation) and
// placed at (100, 200, 0) in its file.
std::string Box(const char* name) {
  return std::string("Node \"rSimResource\"\n{\nName \"") + name +
         "\"\nNodeClass\n{\nFeature \"rPrimitiveBoxFeature\"\n{\nName \"Body\"\nLength \"400\"\nWidth "
         "\"400\"\nHeight \"400\"\n}\n}\nLocation 0 1 0 0 -1 0 0 0 0 0 1 0 100 200 0 1\n}\n";
}

class LoadToPos : public ::testing::Test {
protected:
  LoadToPos() {
    desk.manager.RegisterCommand("simLoadLayoutToPos", &load);
    Connect(desk.worldSelection.GetResourceAddedEvent(), this, &LoadToPos::OnAdded, &client);
  }
  bool LoadAt(const std::string& path, const rVector& point) {
    desk.lastError.clear();
    return desk.manager.Execute("simLoadLayoutToPos", 0,
                                new rTEventParam2<const rUri&, const rVector&>(rUri(path.c_str()), point));
  }
  void OnAdded(rSimResource* r) { added.push_back(r->GetName()); }
  static rMatrix Local(rSimNode* n) { return n->Transform()->GetLocalMatrix(); }

  zstest::TempDir tmp;
  layoutfx::Desk desk;
  rLoadLayoutToPosCommand load;
  rEventClient client;
  std::vector<std::string> added;
};

TEST_F(LoadToPos, AComponentLandsAtThePointWithItsOwnOrientation) {
  const std::string file = tmp / "box.rsc";
  zstest::WriteFile(file, "#!COMPONENT\n" + Box("Box"));
  const rVector point(1500.0, -250.0, 0.0);
  ASSERT_TRUE(LoadAt(file, point)) << desk.lastError;
  ASSERT_EQ(desk.TopCount(), 1);
  rSimNode* box = desk.World()->GetFirstChild();
  const rMatrix m = Local(box);
  EXPECT_EQ(m.GetP(), point);
  EXPECT_NEAR(m.GetN().y, 1.0, 1e-12);  // still turned as in its file
  EXPECT_NEAR(m.GetO().x, -1.0, 1e-12);
  EXPECT_EQ(desk.resourceSelection.GetNode(0), box);
  auto* cls = dynamic_cast<rSimResourceClass*>(box->Class());
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(cls->GetSourceUri().GetString(), rUri(file.c_str()).GetString());
  EXPECT_EQ(added, std::vector<std::string>{"Box"});
  // A component is no layout: the world keeps its own address.
  EXPECT_TRUE(desk.worldSelection.GetLayoutUri().GetValue().GetString().IsEmpty());

  // The same file again, elsewhere: a second component, renamed by the
  // name check, and only it is announced.
  added.clear();
  ASSERT_TRUE(LoadAt(file, rVector(0.0, 3000.0, 0.0))) << desk.lastError;
  ASSERT_EQ(desk.TopCount(), 2);
  rSimNode* second = box->GetNextSibling();
  EXPECT_EQ(Local(second).GetP(), rVector(0.0, 3000.0, 0.0));
  EXPECT_EQ(Local(box).GetP(), point);
  EXPECT_EQ(added, std::vector<std::string>{std::string(second->GetName())});
  EXPECT_STRNE(second->GetName(), box->GetName());
}

TEST_F(LoadToPos, ALayoutAddsItsContentWhereItHadItAndBecomesTheWorldsLayout) {
  layoutfx::AddComponent(desk.World(), "Existing");
  const std::string file = tmp / "cell.nwm";
  zstest::WriteFile(file, "#!COMPONENT\nNode \"rSimGroup\"\n{\nName \"LAYOUT\"\n" + Box("A") + Box("B") + "}\n");
  ASSERT_TRUE(LoadAt(file, rVector(5000.0, 5000.0, 0.0))) << desk.lastError;
  ASSERT_EQ(desk.TopCount(), 3);
  for (rSimNode* n = desk.World()->GetFirstChild()->GetNextSibling(); n; n = n->GetNextSibling())
    EXPECT_EQ(Local(n).GetP(), rVector(100.0, 200.0, 0.0)) << n->GetName();
  EXPECT_EQ(added, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(desk.worldSelection.GetLayoutUri().GetValue().GetString(), rUri(file.c_str()).GetString());
}

TEST_F(LoadToPos, AFileThatFailsLeavesTheWorldAsItWas) {
  const std::string good = tmp / "good.rsc";
  zstest::WriteFile(good, "#!COMPONENT\n" + Box("Kept"));
  ASSERT_TRUE(LoadAt(good, rVector(0.0)));
  added.clear();
  const std::string before = desk.LayoutText();
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"not a layout", "solid part\nendsolid part\n"},
      // A layout whose second component breaks off half-way: the first one
      // was read already.
      {"broken half-way", "#!COMPONENT\nNode \"rSimGroup\"\n{\nName \"LAYOUT\"\n" + Box("First") +
                              "Node \"rSimResource\"\n{\nName \"Second\"\nFunctionality \"rVariableKeyframer\"\n{\n"
                              "Keyframes x\n}\n}\n}\n"},
      {"cut short", "#!COMPONENT\nNode \"rSimGroup\"\n{\nName \"LAYOUT\"\n" + Box("First") + "Node \"rSimRes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = tmp / "broken.nwm";
    zstest::WriteFile(file, c.text);
    EXPECT_FALSE(LoadAt(file, rVector(10.0, 10.0, 0.0)));
    EXPECT_FALSE(desk.lastError.empty());
    EXPECT_EQ(desk.TopCount(), 1);
    EXPECT_EQ(desk.LayoutText(), before);
    EXPECT_TRUE(added.empty());
    EXPECT_TRUE(desk.worldSelection.GetLayoutUri().GetValue().GetString().IsEmpty());
  }
}

}  // namespace
