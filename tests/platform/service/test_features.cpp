/*
 * Builds trees of features, evaluates them into a geometry container and checks the sets that come
 * out, then does the same with trees written as text and loaded again. A root needs its geometry,
 * and the variable space if expressions use component variables, before Evaluate runs the begin
 * and end passes over it. WriteTree and ReadTree make the round trip through a memory stream, and
 * Describe turns a geometry into text so that two evaluations can be compared. Other tests clone,
 * move and delete nodes while listening to the root's event, check that the primitives are closed,
 * and feed the loader damaged text.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <string>
#include <vector>

#include "foundation/rstream.h"
#include "rt/rtvariable.h"
#include "scene/rcmdevent.h"
#include "scene/rframe.h"
#include "scene/rgeocontainer.h"
#include "scene/rmaterial.h"
#include "scene/rmessage.h"
#include "scene/rlineset.h"
#include "scene/rpolymesh.h"
#include "scene/rvariablespace.h"
#include "service/rfeature.h"
#include "service/rfeatures.h"
#include "service/rmatreader.h"

namespace {

// A right triangle in the floor with legs of 10. The caller takes the new mesh and passes it on to
// a feature or a container.
rPolyMesh* Triangle(const char* name) {
  auto* m = new rPolyMesh();
  m->SetName(name);
  rPolygon* p = m->NewPolygon();
  p->AddVertex(m->AddPoint(0, 0, 0));
  p->AddVertex(m->AddPoint(10, 0, 0));
  p->AddVertex(m->AddPoint(0, 10, 0));
  m->Update(true);
  return m;
}

// The coordinates are chosen to be hard on a text format: 0.1 has no exact binary form, and 1e-17
// disappears if only a few decimals are written. The u values 0, 0.25, 0.5 and 0.75 are exact as
// floats.
rPolyMesh* TexturedQuad(const char* name) {
  auto* m = new rPolyMesh();
  m->SetName(name);
  m->SetMaterial(rMatReader::FindMaterial("red", true));
  rPolygon* p = m->NewPolygon();
  const double c[4][2] = {{0, 0}, {0.1, 0}, {0.1, 1e-17}, {0, 3.25}};
  for (int i = 0; i < 4; ++i) {
    rPolyPoint* pt = m->AddPoint(c[i][0], c[i][1], 5);
    pt->SetUV(float(i) / 4.0f, 0.5f);
    p->AddVertex(pt);
  }
  m->Update(true);
  return m;
}

// Root
//   Transform "Tx(100)"            (Base)
//     Frame "Rz(90)"               (ToolFrame, frame "Tool")
//       Box Length "L * 2" Width "40" Height "30"
//     Switch Selector "2"
//       Geo (one triangle)         (A)
//       Geo (one textured quad)    (B)
void BuildTree(rRootFeature& root) {
  // Tests reach the nodes by position, so the order of the AddLastChild calls matters: the frame
  // is child 0 of Base and the switch is child 1, and in the switch the quad is child 1.
  auto* base = new rTransformFeature();
  base->SetName("Base");
  base->SetId(1);
  base->SetParameter("Transform", "Tx(100)");
  root.AddLastChild(base);

  auto* frame = new rFrameFeature();
  frame->SetName("ToolFrame");
  frame->SetId(2);
  // The frame object has a name of its own, apart from the feature's, and both have to survive the
  // round trip.
  frame->GetFrame()->SetName("Tool");
  frame->SetParameter("Transform", "Rz(90)");
  base->AddLastChild(frame);

  auto* box = new rPrimitiveBoxFeature();
  box->SetName("Box");
  box->SetId(3);
  // This can be evaluated only when a variable space with L has been set on the tree; with L = 10
  // the box is 20 long.
  box->SetParameter("Length", "L * 2");
  box->SetParameter("Width", "40");
  box->SetParameter("Height", "30");
  box->GetMaterialVariable()->SSetValue("red");
  frame->AddLastChild(box);

  auto* sw = new rSwitchFeature();
  sw->SetName("Variant");
  // The selector counts from 1, so "2" shows the second child, the quad.
  sw->SetParameter("Selector", "2");
  base->AddLastChild(sw);

  auto* a = new rGeoFeature();
  a->SetName("A");
  a->AddMesh(Triangle("tri"));
  sw->AddLastChild(a);
  auto* b = new rGeoFeature();
  b->SetName("B");
  b->AddMesh(TexturedQuad("quad"));
  sw->AddLastChild(b);
}

// A failed write is recorded without ending the test, and the text written so far is still
// returned.
std::string WriteTree(const rFeatureNode& top) {
  rMemoryStream s;
  EXPECT_TRUE(rFeatureLoader::Write(&s, &top));
  return s.GetText();
}

std::string Repeat(const std::string& text, int n) {
  std::string all;
  for (int i = 0; i < n; ++i) all += text;
  return all;
}

// Reads a tree the way a node class does: the keyword first, then the loader.
rFeatureNode* ReadTree(const std::string& text, rFeatureNode* parent, rMessageContext* messages = nullptr) {
  // The loader expects the keyword to have been read already, so it is taken off the stream here.
  // The result is null if loading fails; otherwise the new node hangs under parent, which then
  // owns it.
  rMemoryStream s(text);
  if (messages) messages->AttachTo(&s);
  rStringToken keyword;
  s >> keyword;
  EXPECT_EQ(keyword, "Feature");
  rFeatureNode* f = rFeatureLoader::Load(&s, "Feature", parent);
  // The stream lets go of the caller's message context before it goes out of scope.
  if (messages) s.SetContext("Messages", nullptr);
  return f;
}

// A comparable picture of a geometry: per set its name, material, points,
// UVs and polygons.
std::string Describe(const rGeoContainer& g) {
  std::string out;
  for (int i = 0; i < g.Count(); ++i) {
    // Sets that are not polygon meshes are left out of the picture, so line sets have to be
    // compared in another way.
    auto* m = dynamic_cast<const rPolyMesh*>(g.GetSet(i));
    if (!m) continue;
    out += std::string("[") + m->GetName().c_str() + " " + (m->GetMaterial() ? m->GetMaterial()->GetName().c_str() : "-");
    for (const rPolyPoint* p : m->Points())
      out += " (" + std::string(p->position.ToText().c_str()) + " | " + std::to_string(p->u) + " " + std::to_string(p->v) + ")";
    // Corners are given as point indices and not as addresses, so meshes from two separate trees
    // can come out equal.
    for (const rPolygon* poly : m->Polygons()) {
      out += " {";
      for (const rVertex* v : poly->Vertices()) out += " " + std::to_string(v->GetPoint()->index);
      out += " }";
    }
    out += "]\n";
  }
  return out;
}

// The end pass stands on the left of the &&, so it runs even when the begin pass failed.
// Afterwards the transform depth must be back at 1: each transform entered on the way down has
// been left again.
bool Evaluate(rRootFeature& root) {
  rFeatureEvaluation ev;
  bool ok = root.EvaluateFeaturesBegin(&ev, true);
  ok = root.EvaluateFeaturesEnd(&ev, true) && ok;
  EXPECT_EQ(ev.GetTransformDepth(), 1);
  return ok;
}

// Gives the first frame feature met in the iteration, or null if there is none. The cast relies on
// the type value being used by frame features alone.
rFrameFeature* FindFrame(rFeatureNode& top) {
  for (auto it = top.Begin(); !it.AtEnd(); ++it)
    if ((*it).GetType() == rFeatureNode::FrameType) return static_cast<rFrameFeature*>(&*it);
  return nullptr;
}

}  // namespace

// Provides the component variable L = 10 that the box length in BuildTree refers to. The pointer
// to it is kept so that a test can change the value between two evaluations.
class FeatureTree : public ::testing::Test {
protected:
  void SetUp() override {
    length = new rTVariable<double>("L");
    length->SetValue(10.0);
    component.Add(length);
  }
  rVariableSpace component;
  rTVariable<double>* length = nullptr;
};

TEST_F(FeatureTree, WrittenReadBackAndEvaluatedToTheSameGeometry) {
  rRootFeature root;
  BuildTree(root);
  rGeoContainer geometry;
  root.SetGeometry(&geometry);
  root.TraverseSetVariableSpace(&component);
  ASSERT_TRUE(Evaluate(root));

  // The root itself is not written; its first child is, and the copy gets a root of its own to be
  // read into.
  std::string text = WriteTree(*root.GetFirstChild());
  rRootFeature copy;
  rFeatureNode* tree = ReadTree(text, &copy);
  ASSERT_NE(tree, nullptr) << rFeatureLoader::GetLastError().c_str();
  EXPECT_EQ(tree, copy.GetFirstChild());
  rGeoContainer geometry2;
  copy.SetGeometry(&geometry2);
  copy.TraverseSetVariableSpace(&component);
  ASSERT_TRUE(Evaluate(copy));

  EXPECT_EQ(Describe(geometry2), Describe(geometry));
  EXPECT_EQ(WriteTree(*tree), text);  // writing again gives the same text

  // The evaluated picture itself: the box (Length 2·L = 20, Width 40) turned
  // by the frame's Rz(90) and moved by Tx(100); of the switch only branch 2.
  ASSERT_EQ(geometry2.Count(), 2);
  EXPECT_EQ(geometry2.GetSet(0)->GetName(), "Box");
  EXPECT_EQ(geometry2.GetSet(1)->GetName(), "quad");
  // Before placing, the box spans x -10..10 and y -20..20. Rz(90) swaps the two spans and Tx(100)
  // shifts x, which gives x 80..120 and y -10..10; z starts at 0 and is not centred.
  const rBBox& box = geometry2.GetSet(0)->GetBBox();
  EXPECT_NEAR(box.GetMin().x, 80.0, 1e-9);
  EXPECT_NEAR(box.GetMax().x, 120.0, 1e-9);
  EXPECT_NEAR(box.GetMin().y, -10.0, 1e-9);
  EXPECT_NEAR(box.GetMax().y, 10.0, 1e-9);
  EXPECT_NEAR(box.GetMax().z, 30.0, 1e-9);
  // Compared by address: the name read from the text must lead to the same material object, not to
  // a second one called red.
  EXPECT_EQ(geometry2.GetSet(0)->GetMaterial(), rMatReader::FindMaterial("red"));

  rFrameFeature* frame = FindFrame(copy);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->GetFrame()->GetName(), "Tool");
  // The order matters: moving first and then turning relatively matches a frame nested inside the
  // transform. The other way round the origin would end up at (0, 100, 0).
  rMatrix expected;
  expected.TranslateRelX(100);
  expected.RotateRelZ(90);
  EXPECT_TRUE(frame->GetFrame()->GetMatrix().Equals(expected, 1e-9, 1e-12));
  EXPECT_TRUE(frame->GetFullPathTransformation().Equals(expected, 1e-9, 1e-12));

  // The generated sets know where they came from.
  auto* quadFeature = static_cast<rGeoFeature*>(copy.GetFirstChild()->GetChild(1)->GetChild(1));
  EXPECT_TRUE(quadFeature->ContainsSet(geometry2.GetSet(1)));
  EXPECT_FALSE(quadFeature->ContainsSet(geometry2.GetSet(0)));
  // The set in the geometry is a separate one that links back to the mesh held by the feature.
  EXPECT_EQ(geometry2.GetSet(1)->GetLinkedSet(), quadFeature->GetGeometry().GetSet(0));
}

// Evaluating again replaces what the tree made before: after a variable
// change, a switch change, and after a feature was deleted; sets that others
// put into the geometry stay.
TEST_F(FeatureTree, ReevaluationReplacesTheTreesOwnSets) {
  rRootFeature root;
  BuildTree(root);
  rGeoContainer geometry;
  auto* foreign = Triangle("foreign");
  // Added before the first evaluation, so it sits at index 0. Together with the box and the quad
  // this makes three sets.
  geometry.AddSet(foreign, true);
  root.SetGeometry(&geometry);
  root.TraverseSetVariableSpace(&component);
  ASSERT_TRUE(Evaluate(root));
  ASSERT_EQ(geometry.Count(), 3);

  // The length becomes 2 * 50 = 100. Turned by the frame it lies along y, so the box reaches from
  // -50 to 50.
  length->SetValue(50.0);
  ASSERT_TRUE(Evaluate(root));
  ASSERT_EQ(geometry.Count(), 3);
  int box = geometry.FindSet("Box");
  ASSERT_GE(box, 0);
  EXPECT_NEAR(geometry.GetSet(box)->GetBBox().GetMax().y, 50.0, 1e-9);

  rFeatureNode* sw = root.GetFirstChild()->GetChild(1);
  // Only "1" names the triangle. "0" and "3" lie outside the two branches: nothing of the switch
  // is shown, yet evaluation still succeeds.
  for (const char* selector : {"1", "0", "3"}) {
    SCOPED_TRACE(selector);
    sw->SetParameter("Selector", selector);
    ASSERT_TRUE(Evaluate(root));
    EXPECT_EQ(geometry.FindSet("tri") >= 0, std::string(selector) == "1");
    EXPECT_LT(geometry.FindSet("quad"), 0);
  }

  // A local update replaces only the box, still placed by its ancestors;
  // with direct evaluation a parameter change does it by itself.
  rFeatureNode* boxFeature = root.GetFirstChild()->GetFirstChild()->GetFirstChild();
  boxFeature->SetParameter("Width", "10");
  ASSERT_TRUE(boxFeature->LocalUpdate(nullptr));
  // The selector was left at "3", so only the foreign triangle and the box remain. The width of 10
  // lies along x after the turn: 100 - 5 = 95. With a width of 20 the edge goes to 90.
  EXPECT_EQ(geometry.Count(), 2);
  box = geometry.FindSet("Box");
  ASSERT_GE(box, 0);
  EXPECT_NEAR(geometry.GetSet(box)->GetBBox().GetMin().x, 95.0, 1e-9);
  // This setting is static and shared by all features, so it is switched off again right after the
  // one change it is meant for.
  rFeatureNode::SetDirectEvaluation(true);
  boxFeature->SetParameter("Width", "20");
  rFeatureNode::SetDirectEvaluation(false);
  box = geometry.FindSet("Box");
  ASSERT_GE(box, 0);
  EXPECT_NEAR(geometry.GetSet(box)->GetBBox().GetMin().x, 90.0, 1e-9);
  EXPECT_EQ(geometry.Count(), 2);

  // Deleting the node does not have to clear its set at once; the evaluation that follows is what
  // must leave no box behind.
  delete root.GetFirstChild()->GetFirstChild();  // the frame with the box
  ASSERT_TRUE(Evaluate(root));
  EXPECT_LT(geometry.FindSet("Box"), 0);
  EXPECT_EQ(geometry.GetSet(0), foreign);
  EXPECT_EQ(geometry.Count(), 1);
}

TEST_F(FeatureTree, CloneIsDeepAndReparentingRefusesCycles) {
  rRootFeature root;
  BuildTree(root);
  rFeatureNode* base = root.GetFirstChild();
  // The clone has no parent that would delete it, hence the unique_ptr, and for the same reason it
  // has no root feature.
  std::unique_ptr<rFeatureNode> clone(base->Clone());
  EXPECT_EQ(WriteTree(*clone), WriteTree(*base));
  EXPECT_EQ(clone->GetRootFeature(), nullptr);
  clone->GetFirstChild()->SetParameter("Transform", "Rz(45)");
  EXPECT_EQ(base->GetFirstChild()->GetParameter("Transform"), "Rz(90)");

  struct Log {
    std::vector<int> kinds;
    void On(rFeatureNode::NodeSyncronization k, rFeatureNode*, rFeatureNode*) { kinds.push_back(int(k)); }
  } log;
  // Log is a plain struct and no event client, so a separate client is passed along for the
  // connection.
  rEventClient client;
  Connect(root.GetEvent(), &log, &Log::On, &client);

  rFeatureNode* frame = base->GetFirstChild();
  // Both refused attempts must also stay silent: the log checked at the end holds nothing for
  // them.
  EXPECT_FALSE(frame->AddLastChild(base));  // an ancestor under its descendant
  EXPECT_FALSE(frame->Reparent(frame->GetFirstChild()));
  EXPECT_TRUE(frame->GetFirstChild()->Reparent(base));  // the box moves up
  // The frame, the switch and now the box, which was appended last.
  EXPECT_EQ(base->GetChildCount(), 3);
  EXPECT_EQ(base->GetChild(2)->GetName(), "Box");
  // The box has already moved out, so the frame goes alone and gives exactly one Deleted. Had the
  // box still been below it, there would be two.
  delete frame;
  EXPECT_EQ(log.kinds, (std::vector<int>{rFeatureNode::Moved, rFeatureNode::Deleted}));
}

// Feature trees as deep as a hostile file can make them are torn down
// without recursing per level and in time linear in their size: each
// feature deleted under a live root is still reported once.
TEST(FeatureTeardown, DeepTreesAreDestroyedInLinearTime) {
  // Deep enough that destroying one level per nested call would be likely to exhaust the stack.
  constexpr int kDepth = 100000;
  // Built from the bottom up, so that no step walks the whole chain.
  auto chain = [] {
    // The finished chain has no parent. The caller owns it through its top node until it is added
    // to a root.
    rFeatureNode* top = new rTransformFeature();
    for (int i = 1; i < kDepth; ++i) {
      rFeatureNode* above = new rTransformFeature();
      EXPECT_TRUE(above->AddLastChild(top));
      top = above;
    }
    return top;
  };
  // Declared outside both blocks, so that a report sent while a root is being destroyed would
  // still find a living counter.
  struct Log {
    int deleted = 0;
    void On(rFeatureNode::NodeSyncronization k, rFeatureNode*, rFeatureNode*) { deleted += k == rFeatureNode::Deleted; }
  } log;
  {
    rRootFeature root;
    rEventClient client;
    Connect(root.GetEvent(), &log, &Log::On, &client);
    rFeatureNode* top = chain();
    ASSERT_TRUE(root.AddLastChild(top));
    delete top;  // a subtree of a live root: every feature is reported
    EXPECT_EQ(log.deleted, kDepth);
    EXPECT_EQ(root.GetFirstChild(), nullptr);
  }
  log.deleted = 0;
  {
    auto root = std::make_unique<rRootFeature>();
    rEventClient client;
    Connect(root->GetEvent(), &log, &Log::On, &client);
    ASSERT_TRUE(root->AddLastChild(chain()));
    root.reset();  // the root dies with its tree: nothing is reported
  }
  EXPECT_EQ(log.deleted, 0);
}

// A component variable renamed in an expression is reported, not read: the
// feature keeps its default and evaluation goes on.
TEST_F(FeatureTree, ExpressionThatFailsGivesTheDefault) {
  rRootFeature root;
  auto* box = new rPrimitiveBoxFeature();
  box->SetParameter("Length", "Missing * 2");
  root.AddLastChild(box);
  rGeoContainer geometry;
  root.SetGeometry(&geometry);
  root.TraverseSetVariableSpace(&component);
  EXPECT_TRUE(Evaluate(root));
  ASSERT_EQ(geometry.Count(), 1);
  // The box is centred in x, so an edge at 50 means the default length of 100.
  EXPECT_NEAR(geometry.GetSet(0)->GetBBox().GetMax().x, 50.0, 1e-9);
}

// Each primitive is a closed solid whose faces look outward.
TEST(FeaturePrimitives, ClosedWithOutwardNormals) {
  struct Case {
    const char* cls;
    std::vector<std::pair<const char*, const char*>> params;
    // Must lie strictly inside the solid, because the normals are judged from it. For a cone it is
    // placed near a wide end: with the point at the bottom, at z = 35 of 40 the radius is 8.75.
    rVector inside;
  };
  const Case cases[] = {
      {"rPrimitiveBoxFeature", {{"Length", "30"}, {"Width", "20"}, {"Height", "10"}}, rVector(0, 0, 5)},
      {"rPrimitiveCylinderFeature", {{"Radius", "10"}, {"Height", "40"}, {"Sections", "12"}}, rVector(0, 0, 20)},
      {"rPrimitiveConeFeature", {{"BottomRadius", "10"}, {"TopRadius", "0"}, {"Height", "40"}}, rVector(0, 0, 5)},
      {"rPrimitiveConeFeature", {{"BottomRadius", "0"}, {"TopRadius", "10"}, {"Height", "40"}}, rVector(0, 0, 35)},
      {"rPrimitiveConeFeature", {{"BottomRadius", "10"}, {"TopRadius", "5"}, {"Sections", "2"}}, rVector(0, 0, 5)},
      {"rPrimitiveSphereFeature", {{"Radius", "25"}, {"Sections", "9"}}, rVector(0, 0, 0)},
      {"rPrimitiveCylinderFeature", {{"Sections", "100000000"}}, rVector(0, 0, 50)},  // clamped, not exhausted
  };
  // The parameters also include values that cannot be taken literally. Two sections would enclose
  // no volume, and a hundred million would use up the memory, yet both must still give a closed
  // solid.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cls);
    rRootFeature root;
    rFeatureNode* f = rFeatureLoader::Create(c.cls);
    ASSERT_NE(f, nullptr);
    for (auto& [name, value] : c.params) ASSERT_TRUE(f->SetParameter(name, value));
    root.AddLastChild(f);
    rGeoContainer geometry;
    root.SetGeometry(&geometry);
    ASSERT_TRUE(Evaluate(root));
    ASSERT_EQ(geometry.Count(), 1);
    auto* mesh = dynamic_cast<rPolyMesh*>(geometry.GetSet(0));
    ASSERT_NE(mesh, nullptr);
    // A closed solid with flat faces has at least four of them.
    ASSERT_GT(mesh->PolygonCount(), 3);
    EXPECT_LE(mesh->PolygonCount(), 256 * 128 + 2);
    // In a closed surface each edge belongs to exactly two polygons. One use means a hole, and
    // more than two means that surfaces run into each other.
    for (const rEdge* e : mesh->Edges()) ASSERT_EQ(e->uses.size(), 2u) << "open or shared edge";
    // The vector from the inner point to a corner must point the same way as the normal. One
    // corner is enough, as for a flat face the product is the same at each of them; the test works
    // because these solids are convex.
    for (const rPolygon* p : mesh->Polygons()) {
      rVector out = p->GetVertex(0)->GetPoint()->position - c.inside;
      ASSERT_GT(p->GetNormal().Dot(out), 0.0);
    }
  }
}

// Damaged or unknown input: the loader answers null (or skips the unknown
// part with a message) and never crashes; nothing is added to the parent.
TEST(FeatureLoader, DamagedBlocks) {
  struct Case {
    const char* name;
    std::string text;
    // True also for blocks with unknown parts, as long as those can be skipped as a whole; false
    // means that the entire block is refused.
    bool loads;
  };
  // Counts come before their data: three points of three numbers each, then one polygon with three
  // corners, 0, 1 and 2.
  const std::string mesh = "Mesh { Name \"m\" Points 3 0 0 0 1 0 0 0 1 0 Polygons 1 3 0 1 2 }";
  const Case cases[] = {
      {"unknown key with value", "Feature \"rSwitchFeature\" { Name \"s\" Colour \"red\" Selector \"1\" }", true},
      {"unknown key with section", "Feature \"rSwitchFeature\" { Extra { a { \"}\" } b } Id 4 }", true},
      {"comments", "Feature \"rSwitchFeature\" { // note }\n /* { */ Id 4 }", true},
      {"unknown child class", "Feature \"rTransformFeature\" { Feature \"rNoSuchFeature\" { Id 1 } Id 2 }", true},
      {"geometry ok", "Feature \"rGeoFeature\" { Geometry { " + mesh + " } }", true},
      {"missing closing brace", "Feature \"rTransformFeature\" { Name \"t\" Transform \"Tx(1)\"", false},
      {"missing opening brace", "Feature \"rTransformFeature\" Name \"t\" }", false},
      {"unknown class", "Feature \"rNoSuchFeature\" { Id 1 }", false},
      {"no class", "Feature", false},
      {"unterminated name", "Feature \"rSwitchFeature\" { Name \"abc }", false},
      {"bad id", "Feature \"rSwitchFeature\" { Id x }", false},
      {"child not closed", "Feature \"rTransformFeature\" { Feature \"rSwitchFeature\" { Id 1 }", false},
      {"bad point index", "Feature \"rGeoFeature\" { Geometry { Mesh { Points 1 0 0 0 Polygons 1 3 0 1 2 } } }", false},
      {"negative count", "Feature \"rGeoFeature\" { Geometry { Mesh { Points -4 } } }", false},
      {"points cut short", "Feature \"rGeoFeature\" { Geometry { Mesh { Points 3 0 0 0 1", false},
      {"two-corner polygon", "Feature \"rGeoFeature\" { Geometry { Mesh { Points 2 0 0 0 1 0 0 Polygons 1 2 0 1 } } }", false},
      {"UVs without points", "Feature \"rGeoFeature\" { Geometry { Mesh { UVs 2 0 0 1 1 } } }", false},
      {"line set ok", "Feature \"rGeoFeature\" { Geometry { Lines { Points 2 0 0 0 1 0 0 Lines 1 2 0 1 Curve 1 0 0 0 } } }", true},
      {"one-point line", "Feature \"rGeoFeature\" { Geometry { Lines { Points 2 0 0 0 1 0 0 Lines 1 1 0 } } }", false},
      {"line point index outside", "Feature \"rGeoFeature\" { Geometry { Lines { Points 2 0 0 0 1 0 0 Lines 1 2 0 2 } } }", false},
      {"line block cut short", "Feature \"rGeoFeature\" { Geometry { Lines { Points 2 0 0 0", false},
      {"curve given twice", "Feature \"rGeoFeature\" { Geometry { Lines { Curve 0 Curve 0 } } }", false},
      {"negative curve count", "Feature \"rGeoFeature\" { Geometry { Lines { Curve -1 } } }", false},
      {"quoted brace in a name", "Feature \"rSwitchFeature\" { Name \"}\" Id 4 }", true},
      {"children nested too deep", Repeat("Feature \"rTransformFeature\" {\n", 200000) + Repeat("}\n", 200000), false},
      {"section nested too deep", "Feature \"rSwitchFeature\" { Extra " + Repeat("{", 200000) + Repeat("}", 200000) + " }", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh root for each case, so that its first child shows whether this load added anything.
    rRootFeature root;
    rMessageContext messages("test");
    rFeatureNode* f = ReadTree(c.text, &root, &messages);
    if (c.loads) {
      ASSERT_NE(f, nullptr) << rFeatureLoader::GetLastError().c_str();
      EXPECT_EQ(root.GetFirstChild(), f);
    } else {
      EXPECT_EQ(f, nullptr);
      EXPECT_EQ(root.GetFirstChild(), nullptr);
      EXPECT_FALSE(rFeatureLoader::GetLastError().IsEmpty());
      // The case name takes part in the test: those containing "too deep" must also fail with the
      // nesting message. Their braces are balanced, so depth is the only thing wrong with them.
      if (std::string(c.name).find("too deep") != std::string::npos) {
        EXPECT_NE(rFeatureLoader::GetLastError().Str().find("Nesting too deep (more than 256 levels) at <stream>, line "),
                  std::string::npos)
            << rFeatureLoader::GetLastError().c_str();
      }
    }
  }
}

TEST(FeatureLoader, LineSetsOfAGeometryFeatureAreWrittenAndReadBack) {
  rRootFeature root;
  auto* g = new rGeoFeature();
  g->SetName("G");
  g->AddMesh(Triangle("tri"));
  // Points used by two lines, one point no line uses, and a curve.
  auto* lines = new rLineSet();
  lines->SetName("path");
  rLinePoint* p[4] = {lines->AddPoint(rVector(0, 0, 0)), lines->AddPoint(rVector(0.1, 2.5, -1)),
                      lines->AddPoint(rVector(3, 1e-17, 4)), lines->AddPoint(rVector(9, 9, 9))};
  // The first line runs through points 0, 1, 2 and the second goes from 2 back to 0, so two points
  // are shared. Point 3 belongs to no line and must still be written.
  rLine* first = lines->NewLine();
  for (rLinePoint* q : {p[0], p[1], p[2]}) first->AddPoint(q);
  lines->NewLine(p[2], p[0]);
  rCurve* curve = lines->AllocCurve();
  curve->AddControlPoint(rVector(0, 0, 0));
  curve->AddControlPoint(rVector(1.5, -2, 0.25));
  // Added after the mesh, so the line set is expected at index 1 when the feature is read back.
  g->GetGeometry().AddSet(lines, true);
  root.AddLastChild(g);
  const std::string text = WriteTree(*g);

  rRootFeature back;
  auto* read = dynamic_cast<rGeoFeature*>(ReadTree(text, &back));
  ASSERT_NE(read, nullptr) << rFeatureLoader::GetLastError().c_str();
  ASSERT_EQ(read->GetGeometry().Count(), 2);
  EXPECT_NE(dynamic_cast<rPolyMesh*>(read->GetGeometry().GetSet(0)), nullptr);
  auto* again = dynamic_cast<rLineSet*>(read->GetGeometry().GetSet(1));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetName(), "path");
  ASSERT_EQ(again->PointCount(), 4);
  // The distance has to be exactly zero: the text must carry enough digits to give back each
  // double unchanged, 0.1 and 1e-17 included.
  for (int i = 0; i < 4; ++i) EXPECT_EQ((again->GetPoint(i)->position - p[i]->position).Length(), 0.0);
  ASSERT_EQ(again->LineCount(), 2);
  // Turns a line's point pointers into positions in the point list of the set. A pointer that is
  // not in the list would give 4, the number of points, and so fail the comparison.
  auto indices = [&](const rLine* line) {
    std::vector<int> out;
    for (const rLinePoint* q : line->Points())
      out.push_back(int(std::find(again->Points().begin(), again->Points().end(), q) - again->Points().begin()));
    return out;
  };
  EXPECT_EQ(indices(again->GetLine(0)), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(indices(again->GetLine(1)), (std::vector<int>{2, 0}));
  ASSERT_NE(again->GetCurve(), nullptr);
  ASSERT_EQ(again->GetCurve()->ControlPointCount(), 2);
  EXPECT_EQ((*again->GetCurve()->GetControlPoint(1) - rVector(1.5, -2, 0.25)).Length(), 0.0);
  // Written again it reads the same.
  EXPECT_EQ(WriteTree(*read), text);
}

TEST(FeatureLoader, UnknownKeysAreSkippedAndReadingGoesOn) {
  rRootFeature root;
  // The skipped section contains a Feature block of its own, which must not become a child.
  // Transform comes after it and shows that reading resumed at the right brace.
  rFeatureNode* f = ReadTree(
      "Feature \"rTransformFeature\" { Name \"t\" Colour \"red\" Extra { Feature \"x\" { } } Transform \"Tx(5)\" "
      "Feature \"rNoSuchFeature\" { Id 9 } Feature \"rSwitchFeature\" { Selector \"3\" } }",
      &root);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->GetName(), "t");
  EXPECT_EQ(f->GetParameter("Transform"), "Tx(5)");
  // The child of unknown class is dropped, and the switch after it is still read.
  ASSERT_EQ(f->GetChildCount(), 1);
  EXPECT_EQ(f->GetFirstChild()->GetParameter("Selector"), "3");
}

TEST(FeatureLoader, EveryClassKeepsItsParameters) {
  const char* classes[] = {"rGeoFeature", "rTransformFeature", "rFrameFeature", "rSwitchFeature",
                           "rPrimitiveBoxFeature", "rPrimitiveCylinderFeature", "rPrimitiveConeFeature",
                           "rPrimitiveSphereFeature", "rCreatorFeature", "rPlaneFeature", "rBooleanFeature",
                           "rExtrudeFeature", "rRevolveFeature", "rMirrorFeature", "rLinearCloneFeature",
                           "rAngularCloneFeature"};
  // Runs parallel to the class list: the type at an index belongs to the class at the same index,
  // so both have to be extended together.
  const int types[] = {1, 3, 5, 4, 2, 2, 2, 2, 2, 6, 7, 7, 7, 7, 7, 7};
  for (int i = 0; i < int(std::size(classes)); ++i) {
    SCOPED_TRACE(classes[i]);
    std::unique_ptr<rFeatureNode> f(rFeatureLoader::Create(classes[i]));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetType(), types[i]);
    EXPECT_STREQ(f->GetClassName(), classes[i]);
    // The name list ends with a null pointer. Each parameter gets its own text, "W + 0", "W + 1"
    // and so on, so that two values swapped in writing or reading would be noticed. The
    // expressions are not evaluated here, so W need not exist.
    int n = 0;
    for (const char* const* p = f->GetParameterNames(); *p; ++p, ++n)
      ASSERT_TRUE(f->SetParameter(*p, rString("W + ") + std::to_string(n).c_str()));
    rRootFeature root;
    rFeatureNode* back = ReadTree(WriteTree(*f), &root);
    ASSERT_NE(back, nullptr) << rFeatureLoader::GetLastError().c_str();
    n = 0;
    for (const char* const* p = f->GetParameterNames(); *p; ++p, ++n)
      EXPECT_EQ(back->GetParameter(*p), rString("W + ") + std::to_string(n).c_str());
  }
}
