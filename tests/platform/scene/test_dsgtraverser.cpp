// The display-graph walks: the order in which the traverser hears of nodes,
// elements and sets; what the render options, the pass mask and hidden
// elements leave out; balanced stacks; material choice; pick numbers; and
// the render platform's optimisation switch; a buffer pick that leaves the
// view as it found it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/rmatrix.h"
#include "scene/rdsgcamera.h"
#include "scene/rdsggraph.h"
#include "scene/rdsgnode.h"
#include "scene/rdsgtraverser.h"
#include "scene/rmaterial.h"
#include "scene/rfloorset.h"
#include "scene/rgeocontainer.h"
#include "scene/rlayer.h"
#include "scene/rlineset.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"
#include "scene/rtextset.h"
#include "scene/rtransforms.h"

namespace {

class Recorder : public rDsgTraverser {
public:
  std::vector<std::string> calls;
  std::vector<int> depths;  // transform depth seen at each set
  std::vector<rMaterial*> applied;
  std::string skip;         // an element name whose BeginElement answers false

  void ApplyMaterial(rMaterial* m) override { applied.push_back(m); }
  bool BeginElement(rDsgElement* e) override {
    calls.push_back("B:" + std::string(e->GetName().c_str()));
    return e->GetName() != skip.c_str();
  }
  void EndElement() override { calls.push_back("E"); }
  bool BeginSelectElement(rDsgElement* e) override {
    calls.push_back("SB:" + std::string(e->GetName().c_str()));
    return true;
  }
  void EndSelectElement() override { calls.push_back("SE"); }
  void RenderPolyMesh(rPolyMesh* m) override { Set("mesh", m); }
  void RenderLineSet(rLineSet* l) override { Set("lines", l); }
  void RenderFloor(rFloorSet* f) override { Set("floor", f); }
  void RenderText2D(rTextSet* t) override { Set("text", t); }
  int SelectPolyMesh(rPolyMesh* m) override {
    Set("smesh", m);
    return 0;
  }
  void Optimize(rPolyMesh*) override { calls.push_back("opt"); }
  void UnOptimize(rPolyMesh*) override { calls.push_back("unopt"); }

  void Set(const char* what, rGeoSet* s) {
    calls.push_back(std::string(what) + ":" + s->GetName().c_str());
    depths.push_back(GetTransformDepth());
  }
};

rPolyMesh* Mesh(const char* name) {
  auto* m = new rPolyMesh;
  m->SetName(name);
  return m;
}
rLineSet* Lines(const char* name) {
  auto* l = new rLineSet;
  l->SetName(name);
  return l;
}

// world (transform) { floor; group A (material) { meshA, linesA; element B { meshB } }; hidden C { meshC } }
struct Scene : ::testing::Test {
  rDsgGraph graph;
  rDsgElement world{"world"};
  rDsgGroup a{"A"};
  rDsgElement b{"B"};
  rDsgElement c{"C"};
  rTSmartRefPtr<rMaterial> red{new rMaterial("red")};
  rTSmartRefPtr<rMaterial> def{new rMaterial("default")};
  rPolyMesh* meshA = Mesh("meshA");
  rPolyMesh* meshB = Mesh("meshB");

  void SetUp() override {
    world.AllocTransform();
    world.AllocGeometry()->AllocContainer();
    auto* floor = new rFloorSet;
    floor->SetName("floor");
    world.GetGeoContainer()->AddSet(floor);
    a.AllocTransform();
    a.AllocGeometry()->AllocContainer()->AddSet(meshA);
    a.GetGeoContainer()->AddSet(Lines("linesA"));
    a.SetMaterial(red.Get());
    b.AllocGeometry()->AllocContainer()->AddSet(meshB);
    c.AllocGeometry()->AllocContainer()->AddSet(Mesh("meshC"));
    c.SetShown(false);
    // AddChild puts a child first: link in reverse order.
    c.Link(&world);
    a.Link(&world);
    b.Link(&a);
    graph.SetRootNode(&world);
  }
  void TearDown() override { world.DetachChildren(), a.DetachChildren(); }
};

TEST_F(Scene, RenderVisitsElementsSetsThenChildrenAndSkipsHidden) {
  Recorder r;
  ASSERT_TRUE(r.RenderBegin(&graph, nullptr, nullptr));
  std::vector<std::string> want{"B:world", "floor:floor", "B:A", "mesh:meshA", "lines:linesA", "B:B",
                                "mesh:meshB", "E", "E", "E"};
  EXPECT_EQ(r.calls, want);
  EXPECT_EQ(r.depths, (std::vector<int>{1, 2, 2, 2}));
  EXPECT_EQ(r.GetTransformDepth(), 0);
  EXPECT_EQ(r.GetGroupDepth(), 0);
  EXPECT_EQ(r.GetMaterialDepth(), 0);
  EXPECT_EQ(r.GetGraph(), &graph);
}

// A text whose layer (or a layer above it) is hidden is left out.
TEST_F(Scene, TextsOnAHiddenLayerAreLeftOut) {
  rLayer parent("Markers");
  rLayer layer("MarkerTexts");
  parent.AddChild(&layer);
  auto* text = new rText2DSet;
  text->SetName("names");
  text->AddText("In", rVector(0.0, 0.0, 0.0));
  text->SetLayer(&layer);
  b.GetGeoContainer()->AddSet(text);
  struct Case {
    bool parentShown, layerShown, drawn;
  };
  for (const Case& c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}}) {
    parent.SetVisibility(c.parentShown);
    layer.SetVisibility(c.layerShown);
    Recorder r;
    ASSERT_TRUE(r.RenderBegin(&graph, nullptr, nullptr));
    const bool drawn = std::find(r.calls.begin(), r.calls.end(), "text:names") != r.calls.end();
    EXPECT_EQ(drawn, c.drawn) << c.parentShown << c.layerShown;
  }
  text->SetLayer(nullptr);
  layer.Detach();
}

TEST_F(Scene, RenderOptionsPassMaskAndRefusedElementsLeaveSetsOut) {
  struct Case {
    int options;
    std::uint32_t meshFlags;
    const char* skip;
    std::vector<std::string> sets;
  };
  const Case cases[] = {
      {rDsgTraverser::KindAll & ~rDsgTraverser::KindMeshes, rGeoSet::Shown, "", {"floor:floor", "lines:linesA"}},
      {rDsgTraverser::KindAll & ~rDsgTraverser::KindFloors & ~rDsgTraverser::KindLineSets, rGeoSet::Shown, "",
       {"mesh:meshA", "mesh:meshB"}},
      // A mesh of the front pass is still brought to the normal pass (the
      // traverser leaves it undrawn there).
      {rDsgTraverser::KindAll, rGeoSet::Shown | rGeoSet::FrontPass, "",
       {"floor:floor", "mesh:meshA", "lines:linesA", "mesh:meshB"}},
      // A hidden set is left out; so is the subtree of a refused element.
      {rDsgTraverser::KindAll, 0, "B", {"floor:floor", "lines:linesA"}},
  };
  for (const Case& k : cases) {
    Recorder r;
    r.SetRenderOptions(k.options);
    r.skip = k.skip;
    meshA->SetFlags(k.meshFlags);
    r.RenderBegin(&graph, nullptr, nullptr);
    std::vector<std::string> sets;
    for (auto& s : r.calls)
      if (s.find(':') != std::string::npos && s[0] != 'B') sets.push_back(s);
    EXPECT_EQ(sets, k.sets) << k.options;
    // A refused element gets no EndElement; the others are balanced.
    long begins = std::count_if(r.calls.begin(), r.calls.end(), [](auto& s) { return s.rfind("B:", 0) == 0; });
    long ends = std::count(r.calls.begin(), r.calls.end(), std::string("E"));
    EXPECT_EQ(begins - ends, k.skip[0] ? 1 : 0);
    EXPECT_EQ(r.GetTransformDepth(), 0);
    EXPECT_EQ(r.GetGroupDepth(), 0);
  }
}

TEST_F(Scene, TheFrontPassBringsMeshesAndLineSetsOfEveryPassButNotTheFloor) {
  // Meshes and line sets of the normal pass still reach the traverser in the
  // front pass, where their highlight boxes and focused primitives are
  // drawn; they take no material there.
  meshB->AddFlags(rGeoSet::FrontPass);
  Recorder r;
  r.SetPassMask(rDsgTraverser::FrontPass);
  r.RenderBegin(&graph, nullptr, nullptr);
  std::vector<std::string> want{"B:world", "B:A",        "mesh:meshA", "lines:linesA",
                                "B:B",     "mesh:meshB", "E",          "E",
                                "E"};
  EXPECT_EQ(r.calls, want);
}

TEST_F(Scene, StartNodeAndSelectWalk) {
  Recorder r;
  r.RenderBegin(&graph, nullptr, &b);
  EXPECT_EQ(r.calls, (std::vector<std::string>{"B:B", "mesh:meshB", "E"}));
  Recorder s;
  ASSERT_TRUE(s.SelectBegin(&graph, nullptr, nullptr));
  EXPECT_EQ(s.calls, (std::vector<std::string>{"SB:world", "SB:A", "smesh:meshA", "SB:B", "smesh:meshB", "SE", "SE", "SE"}));
  EXPECT_TRUE(s.applied.empty());  // picking applies no materials
  rDsgGraph empty;
  EXPECT_FALSE(r.RenderBegin(&empty, nullptr, nullptr));
}

TEST_F(Scene, SetsTakeTheirOwnOrTheGroupsOrTheDefaultMaterial) {
  rTSmartRefPtr<rMaterial> blue(new rMaterial("blue"));
  meshB->SetMaterial(blue.Get());
    meshA->SetMaterial(nullptr);
  Recorder r;
  r.SetDefaultMaterial(def.Get());
  r.RenderBegin(&graph, nullptr, nullptr);
  // The floor draws its parts with their own materials; meshA and linesA
  // take group A's red, meshB its own blue.
  EXPECT_EQ(r.applied, (std::vector<rMaterial*>{red.Get(), red.Get(), blue.Get()}));
  // Without a group material a set falls back to the default.
  a.SetMaterial(nullptr);
  r.applied.clear();
  r.RenderBegin(&graph, nullptr, nullptr);
  EXPECT_EQ(r.applied.front(), def.Get());
  a.SetMaterial(red.Get());
  // A forcing group material wins over the set's own.
  a.SetInheritance(rMaterial::Force);
  r.applied.clear();
  r.RenderBegin(&graph, nullptr, nullptr);
  EXPECT_EQ(r.applied.back(), red.Get());
}

TEST(Pick, IdsAreSmallNumbersPerObject) {
  rPick p;
  int x = 0, y = 0;
  EXPECT_EQ(p.GetPickId(&x), 1u);
  EXPECT_EQ(p.GetPickId(&y), 2u);
  EXPECT_EQ(p.GetPickId(&x), 1u);
  EXPECT_EQ(p.GetPickId(nullptr), 0u);
  EXPECT_EQ(p.FindPickObject(2), &y);
  EXPECT_EQ(p.FindPickObject(0), nullptr);
  EXPECT_EQ(p.FindPickObject(3), nullptr);
  p.ClearPickIds();
  EXPECT_EQ(p.GetPickId(&y), 1u);
}

// Writes a pick number little-endian into window pixel (column, row).
void PutPick(rPick& p, int column, int row, std::uint32_t id, float depth) {
  unsigned char* b = p.GetPickColours() + 4 * (row * p.GetPickWindowWidth() + column);
  for (int k = 0; k < 4; ++k) b[k] = (id >> (8 * k)) & 0xFF;
  p.GetPickDepths()[row * p.GetPickWindowWidth() + column] = depth;
}

TEST(Pick, PickedAtRadiusTakesTheNearestPixelThenTheNearestDepth) {
  rPick p;
  p.SetPickWindow(12, 12);
  float depth = 0.0f;
  EXPECT_EQ(p.PickedAtRadius(6, &depth), 0u);  // background only
  EXPECT_EQ(depth, 1.0f);
  PutPick(p, 9, 6, 0x00030002u, 0.5f);  // three pixels right of the centre (6, 6)
  EXPECT_EQ(p.GetPickIdAt(9, 6), 0x00030002u);
  EXPECT_EQ(p.PickedAtRadius(2), 0u);
  EXPECT_EQ(p.PickedAtRadius(3, &depth), 0x00030002u);
  EXPECT_EQ(depth, 0.5f);
  PutPick(p, 6, 9, 7u, 0.25f);  // as far, nearer the eye
  EXPECT_EQ(p.PickedAtRadius(3), 7u);
  PutPick(p, 6, 6, 5u, 0.9f);  // on the centre: wins whatever its depth
  EXPECT_EQ(p.PickedAtRadius(0), 5u);
  EXPECT_EQ(p.PickedAtRadius(6), 5u);
  p.ClearPickBuffers();
  EXPECT_EQ(p.PickedAtRadius(12), 0u);
  EXPECT_EQ(p.GetPickDepthAt(6, 6), 1.0f);
  EXPECT_EQ(p.GetPickIdAt(12, 0), 0u);  // outside the window
}

// A traverser that buffer-picks as a renderer does: its pass draws one
// object at a pixel of a 9 x 9 pick window (centre (4, 4)), with matrices,
// graph and camera of its own, and notes the settings it was drawn with.
class BufferPicker : public rDsgTraverser {
public:
  bool canPick = true;
  const void* object = nullptr;
  int column = 4, row = 4;
  int mode = -1, filter = -1, textFilter = -1, x = -1, y = -1;
  rDsgCamera* camera = nullptr;

  bool CanBufferSelect() override { return canPick; }
  bool SelectBegin(rDsgGraph* g, rDsgCamera* c, rDsgNode* start) override {
    rDsgTraverser::SelectBegin(g, c, start);
    mode = GetPickMode(), filter = GetPickFilter(), textFilter = GetPickTextFilter();
    x = GetPickX(), y = GetPickY(), camera = c;
    SetPickWindow(9, 9);
    PutPick(*this, column, row, GetPickId(object), 0.5f);
    projection.TranslateAbs(1.0, 2.0, 3.0);
    modelview.TranslateAbs(4.0, 5.0, 6.0);
    SetCamera(nullptr);
    return true;
  }
};

TEST_F(Scene, PickNearestFindsTheObjectWithinTheRadiusAndLeavesTheViewAsItWas) {
  BufferPicker r;
  rDsgGraph shown;
  rDsgCamera lastFrame("last frame");
  int part = 0;
  r.object = &part;
  const void* found = &part;
  EXPECT_FALSE(r.PickNearest(&graph, 10, 20, 4, rPick::PickSet, 0, 3, found));  // no frame drawn yet
  EXPECT_EQ(found, nullptr);

  r.SetGraph(&shown);
  r.SetCamera(&lastFrame);
  r.SetPickMode(rPick::PickFixed);
  r.SetPickFilter(7);
  r.SetPickTextFilter(4);
  r.SetPickPosition(1, 2);
  r.projection.TranslateAbs(-1.0, 0.0, 0.0);
  const rMatrix projection = r.projection, modelview = r.modelview;
  r.column = 6;  // two pixels right of the centre
  EXPECT_TRUE(r.PickNearest(&graph, 10, 20, 2, rPick::PickSet, 0, 1 | 2, found));
  EXPECT_EQ(found, &part);
  EXPECT_EQ(r.camera, &lastFrame);
  EXPECT_EQ(r.mode, rPick::PickSet);
  EXPECT_EQ(r.filter, 0);
  EXPECT_EQ(r.textFilter, 1 | 2);
  EXPECT_EQ(r.x, 10);
  EXPECT_EQ(r.y, 20);
  EXPECT_EQ(r.GetGraph(), &shown);
  EXPECT_EQ(r.GetCamera(), &lastFrame);
  EXPECT_EQ(r.GetPickMode(), rPick::PickFixed);
  EXPECT_EQ(r.GetPickFilter(), 7);
  EXPECT_EQ(r.GetPickTextFilter(), 4);
  EXPECT_EQ(r.GetPickX(), 1);
  EXPECT_EQ(r.GetPickY(), 2);
  EXPECT_TRUE(r.projection == projection);
  EXPECT_TRUE(r.modelview == modelview);

  EXPECT_TRUE(r.PickNearest(&graph, 10, 20, 1, rPick::PickElement, -1, 0, found));
  EXPECT_EQ(found, nullptr);  // drawn, but outside the radius
  r.column = 8;               // on the window's edge: a radius never reaches past 3
  EXPECT_TRUE(r.PickNearest(&graph, 10, 20, 100, rPick::PickElement, -1, 0, found));
  EXPECT_EQ(found, nullptr);

  r.column = 4;
  EXPECT_FALSE(r.PickNearest(nullptr, 10, 20, 4, rPick::PickElement, -1, 0, found));  // no graph
  r.canPick = false;
  found = &part;
  EXPECT_FALSE(r.PickNearest(&graph, 10, 20, 4, rPick::PickElement, -1, 0, found));
  EXPECT_EQ(found, nullptr);
}

TEST_F(Scene, OptimizationChangeReachesEveryMeshOfThePlatformGraph) {
  Recorder r;
  r.SetGraph(&graph);
  rRenderPlatform::SetPlatform(&r);
  ASSERT_FALSE(rRenderPlatform::GetOptimization());
  rRenderPlatform::SetOptimization(true);
  EXPECT_EQ(r.calls, (std::vector<std::string>{"opt", "opt", "opt"}));  // meshA, meshB, hidden meshC
  rRenderPlatform::SetOptimization(true);
  EXPECT_EQ(r.calls.size(), 3u);
  rRenderPlatform::SetOptimization(false);
  EXPECT_EQ(r.calls.back(), "unopt");
  EXPECT_EQ(r.calls.size(), 6u);
  rRenderPlatform::SetPlatform(nullptr);
}

}  // namespace
