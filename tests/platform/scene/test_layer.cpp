// Display layers: visibility through the layer tree, the lock that keeps a
// layer's visibility, and the class-wide register (find or make by name,
// layers made elsewhere, the default layer). The register lives as long as
// the program, so every test uses names of its own.
#include <gtest/gtest.h>

#include <string>

#include "rt/rtsmartrefptr.h"
#include "scene/rlayer.h"
#include "scene/rlayercontrol.h"

namespace {

// The names of the sub-layers of l, first to last, comma separated.
std::string SubLayers(const rLayer& l) {
  std::string s;
  for (rLayer* c = l.firstChild; c; c = c->next) s += (s.empty() ? "" : ",") + std::string(c->GetName().c_str());
  return s;
}

}  // namespace

TEST(Layer, VisibilityThroughTheTree) {
  // parent and child flags -> (child mode 0, child own flag)
  struct Case {
    bool parent, child, shows, own;
  } cases[] = {
      {true, true, true, true},
      {true, false, false, false},
      {false, true, false, true},  // a hidden layer hides its sub-layers
      {false, false, false, false},
  };
  for (const Case& c : cases) {
    rTSmartRefPtr<rLayer> parent(new rLayer("P")), child(new rLayer("C"));
    parent->AddChild(child.Get());
    parent->SetVisibility(c.parent);
    child->SetVisibility(c.child);
    SCOPED_TRACE(std::to_string(c.parent) + std::to_string(c.child));
    EXPECT_EQ(child->GetVisibility(0), c.shows);
    EXPECT_EQ(child->GetVisibility(1), c.own);
    EXPECT_EQ(parent->GetVisibility(0), c.parent);
  }
}

TEST(Layer, VisibilityThreeLevelsDeep) {
  rTSmartRefPtr<rLayer> a(new rLayer("A")), b(new rLayer("B")), c(new rLayer("C"));
  a->AddChild(b.Get());
  b->AddChild(c.Get());
  EXPECT_TRUE(c->GetVisibility(0));
  a->SetVisibility(false);
  EXPECT_FALSE(c->GetVisibility(0));
  EXPECT_TRUE(c->GetVisibility(1));
  c->Detach();  // out from under the hidden layer it shows again
  EXPECT_TRUE(c->GetVisibility(0));
}

TEST(Layer, LockKeepsVisibility) {
  rTSmartRefPtr<rLayer> l(new rLayer("L"));
  EXPECT_TRUE(l->GetVisibility());
  EXPECT_FALSE(l->GetLocking());
  l->SetLocking(true);
  EXPECT_FALSE(l->SetVisibility(false));
  EXPECT_TRUE(l->GetVisibility());
  // The program's way: unlock, set, lock again.
  l->SetLocking(false);
  EXPECT_TRUE(l->SetVisibility(false));
  l->SetLocking(true);
  EXPECT_FALSE(l->GetVisibility());
  EXPECT_FALSE(l->SetVisibility(true));
  EXPECT_FALSE(l->GetVisibility());
}

TEST(Layer, DyingLayerLeavesItsSubLayersAlive) {
  rTSmartRefPtr<rLayer> child(new rLayer("C"));
  {
    rTSmartRefPtr<rLayer> parent(new rLayer("P"));
    parent->AddChild(child.Get());
    parent->SetVisibility(false);
    EXPECT_FALSE(child->GetVisibility());
  }
  // The parent is gone; the child is unlinked, not deleted (ASan checks).
  EXPECT_EQ(child->parent, nullptr);
  EXPECT_TRUE(child->GetVisibility());
  EXPECT_EQ(child->GetRefCount(), 1);
}

TEST(LayerControl, NewLayerFindsOrMakes) {
  EXPECT_EQ(rLayerControl::FindLayer("lc.new"), nullptr);
  const int before = rLayerControl::GetLayerCount();
  rLayer* l = rLayerControl::NewLayer("lc.new");
  ASSERT_NE(l, nullptr);
  EXPECT_STREQ(l->GetName().c_str(), "lc.new");
  EXPECT_TRUE(l->GetVisibility());
  EXPECT_FALSE(l->GetLocking());
  EXPECT_EQ(rLayerControl::GetLayerCount(), before + 1);
  EXPECT_EQ(rLayerControl::GetLayer(before), l);
  // A second NewLayer of the name answers the same layer, state kept.
  l->SetVisibility(false);
  l->SetLocking(true);
  EXPECT_EQ(rLayerControl::NewLayer("lc.new"), l);
  EXPECT_FALSE(l->GetVisibility());
  EXPECT_EQ(rLayerControl::GetLayerCount(), before + 1);
  EXPECT_EQ(rLayerControl::FindLayer("lc.new"), l);
  // Names are exact.
  EXPECT_EQ(rLayerControl::FindLayer("LC.NEW"), nullptr);
  EXPECT_EQ(rLayerControl::FindLayer("lc.ne"), nullptr);
  EXPECT_EQ(rLayerControl::GetLayer(-1), nullptr);
  EXPECT_EQ(rLayerControl::GetLayer(rLayerControl::GetLayerCount()), nullptr);
}

TEST(LayerControl, RefusedNames) {
  const int before = rLayerControl::GetLayerCount();
  EXPECT_EQ(rLayerControl::NewLayer(nullptr), nullptr);
  EXPECT_EQ(rLayerControl::NewLayer(""), nullptr);
  EXPECT_EQ(rLayerControl::FindLayer(nullptr), nullptr);
  EXPECT_FALSE(rLayerControl::AddLayer(nullptr));
  rTSmartRefPtr<rLayer> unnamed(new rLayer(""));
  EXPECT_FALSE(rLayerControl::AddLayer(unnamed.Get()));
  EXPECT_EQ(rLayerControl::GetLayerCount(), before);
}

namespace {
class BillboardLayer : public rLayer {
public:
  explicit BillboardLayer(const char* name) : rLayer(name) {}
};
}  // namespace

TEST(LayerControl, AddLayerRegistersALayerMadeElsewhere) {
  rTSmartRefPtr<rLayer> mine(new BillboardLayer("lc.billboards"));
  EXPECT_TRUE(rLayerControl::AddLayer(mine.Get()));
  EXPECT_EQ(rLayerControl::FindLayer("lc.billboards"), mine.Get());
  EXPECT_EQ(mine->GetRefCount(), 2);  // the register holds its own
  EXPECT_TRUE(rLayerControl::AddLayer(mine.Get()));  // again: no second entry
  EXPECT_EQ(mine->GetRefCount(), 2);
  EXPECT_EQ(rLayerControl::NewLayer("lc.billboards"), mine.Get());
  // Another layer of a name already held is refused and stays the caller's.
  rTSmartRefPtr<rLayer> other(new rLayer("lc.billboards"));
  EXPECT_FALSE(rLayerControl::AddLayer(other.Get()));
  EXPECT_EQ(other->GetRefCount(), 1);
  EXPECT_EQ(rLayerControl::FindLayer("lc.billboards"), mine.Get());
}

TEST(LayerControl, RegisteredLayerOutlivesItsMaker) {
  rLayer* raw = nullptr;
  {
    rTSmartRefPtr<rLayer> made(new rLayer("lc.outlives"));
    raw = made.Get();
    ASSERT_TRUE(rLayerControl::AddLayer(raw));
  }
  EXPECT_EQ(rLayerControl::FindLayer("lc.outlives"), raw);
  EXPECT_EQ(raw->GetRefCount(), 1);
  EXPECT_TRUE(raw->GetVisibility());
}

TEST(LayerControl, DefaultLayer) {
  rLayer* old = rLayerControl::GetDefault();
  rLayer* d = rLayerControl::NewLayer("lc.default");
  EXPECT_TRUE(rLayerControl::SetDefault(d));
  EXPECT_EQ(rLayerControl::GetDefault(), d);
  // A layer made elsewhere is registered by becoming the default.
  rTSmartRefPtr<rLayer> mine(new rLayer("lc.default2"));
  EXPECT_TRUE(rLayerControl::SetDefault(mine.Get()));
  EXPECT_EQ(rLayerControl::FindLayer("lc.default2"), mine.Get());
  // One whose name is taken is refused and the default stays.
  rTSmartRefPtr<rLayer> clash(new rLayer("lc.default"));
  EXPECT_FALSE(rLayerControl::SetDefault(clash.Get()));
  EXPECT_EQ(rLayerControl::GetDefault(), mine.Get());
  EXPECT_TRUE(rLayerControl::SetDefault(nullptr));
  EXPECT_EQ(rLayerControl::GetDefault(), nullptr);
  rLayerControl::SetDefault(old);
}

TEST(LayerControl, StartupLayerTree) {
  // The frame layers as the simulation context builds them: children made
  // visible, hung under their parent, then locked; newest child first.
  rLayer* root = rLayerControl::NewLayer("lc.ROOT_FRAME");
  root->SetVisibility(false);
  root->SetLocking(true);
  rLayer* features = rLayerControl::NewLayer("lc.FrameFeatures");
  features->SetVisibility(false);
  root->AddChild(features);
  rLayer* robot = rLayerControl::NewLayer("lc.RobotFrames");
  robot->SetLocking(true);
  for (const char* name : {"lc.WexBases", "lc.WexTools", "lc.WexPositions", "lc.RobotWorldFrames"}) {
    rLayer* l = rLayerControl::NewLayer(name);
    l->SetVisibility(true);
    robot->AddChild(l);
    l->SetLocking(true);
  }
  EXPECT_EQ(SubLayers(*robot), "lc.RobotWorldFrames,lc.WexPositions,lc.WexTools,lc.WexBases");
  EXPECT_EQ(SubLayers(*root), "lc.FrameFeatures");
  EXPECT_TRUE(rLayerControl::FindLayer("lc.WexBases")->GetVisibility(0));
  EXPECT_FALSE(features->GetVisibility(0));

  // Showing the root frame: unlock, set, lock again, as a view toggle does.
  // The sub-layer keeps its own hidden flag.
  rLayer* r = rLayerControl::NewLayer("lc.ROOT_FRAME");
  ASSERT_EQ(r, root);
  r->SetLocking(false);
  r->SetVisibility(true);
  r->SetLocking(true);
  EXPECT_TRUE(root->GetVisibility(0));
  EXPECT_FALSE(features->GetVisibility(0));
  features->SetVisibility(true);
  EXPECT_TRUE(features->GetVisibility(0));
  // Hiding the locked robot frames takes the unlock too.
  EXPECT_FALSE(robot->SetVisibility(false));
  EXPECT_TRUE(rLayerControl::FindLayer("lc.WexTools")->GetVisibility(0));
}
