// The modelling commands run headless on a small feature tree with injected
// selections: each main path changes the tree or the feature's own sets
// (so the change survives the next evaluation), and each refuses, with an
// error naming it, when what it needs is not selected.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/rstream.h"
#include "rt/rtcommand.h"
#include "scene/rgeocontainer.h"
#include "scene/rlineset.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"
#include "scene/rprogresscontext.h"
#include "service/r3dwindowdata.h"
#include "service/rapplicationdata.h"
#include "service/rcommandevent.h"
#include "service/rcommandmanager.h"
#include "service/rdragcommands.h"
#include "service/rfeature.h"
#include "service/rfeatures.h"
#include "service/rgeoselection.h"
#include "service/rmodelingcommands.h"
#include "service/rselection.h"
#include "service/rwindowdata.h"
#include "cubemesh.h"
#include "holeplatemesh.h"

namespace {

// Squares in the XY plane, counter-clockwise from +Z: each x0..x0+10.
rPolyMesh* McSquares(std::initializer_list<double> x0s, const char* name = "mesh") {
  auto* m = new rPolyMesh();
  m->SetName(name);
  for (double x0 : x0s) {
    rPolygon* f = m->NewPolygon();
    for (auto [x, y] : {std::pair{0.0, 0.0}, {10.0, 0.0}, {10.0, 10.0}, {0.0, 10.0}})
      f->AddVertex(m->AddPoint(x0 + x, y, 0));
  }
  m->Update(true);
  return m;
}

// Two squares that share the edge x = 10 (points shared) and a third apart.
rPolyMesh* McStrip() {
  auto* m = new rPolyMesh();
  m->SetName("strip");
  rPolyPoint* p[6];
  for (int i = 0; i < 3; ++i) {
    p[i] = m->AddPoint(10.0 * i, 0, 0);
    p[i + 3] = m->AddPoint(10.0 * i, 10, 0);
  }
  for (int i = 0; i < 2; ++i) {
    rPolygon* f = m->NewPolygon();
    for (rPolyPoint* q : {p[i], p[i + 1], p[i + 4], p[i + 3]}) f->AddVertex(q);
  }
  rPolygon* apart = m->NewPolygon();
  for (auto [x, y] : {std::pair{50.0, 0.0}, {60.0, 0.0}, {60.0, 10.0}, {50.0, 10.0}})
    apart->AddVertex(m->AddPoint(x, y, 0));
  m->Update(true);
  return m;
}

// "CheckOnFeatureCreate" as the modelling window answers it.
class McCheckCreate : public rTCommand1<bool&> {
public:
  McCheckCreate() : rTCommand1<bool&>(SubStep) { AddState(&McCheckCreate::Start); }
  bool answer = true;
  int runs = 0;

private:
  void Start() {
    ++runs;
    if (Param* p = GetParam()) p->Get1() = answer;
  }
};

struct McErrors : rEventClient {
  explicit McErrors(rCommandManager& m) {
    Connect(m.GetErrorEvent(), this, &McErrors::On, this);
    Connect(m.GetWarningEvent(), this, &McErrors::OnWarning, this);
  }
  void On(int, const rString& text) { texts.push_back(text.Str()); }
  void OnWarning(int, const rString& text) { warnings.push_back(text.Str()); }
  std::vector<std::string> texts;
  std::vector<std::string> warnings;
};

struct McDesk {
  rCommandManager manager;
  McErrors errors{manager};
  rFeatureSelection features;
  rGeoSetSelection sets;
  rPolygonSelection faces;
  rEdgeSelection edges;
  rApplicationData app;
  rRootFeature root;
  rGeoContainer geometry;

  rFeatureCreateCommand create;
  rFeatureFreezeCommand freeze;
  rTranslateCommand translate;
  rRotateCommand rotate;
  rFeatureClipCommand clip;
  rFeatureMergeCommand merge;
  rGeoSetCopyCommand copy;
  rGeoSetCutCommand cut;
  rGeoSetPasteCommand paste;
  rGeoSetReverseCommand reverse;
  rGeoSetMergeCommand setMerge;
  rGeoSetMoveFeatureCommand moveFeature;
  rMergeAdjacentPolygonsCommand decompose;
  rMergeAdjacentPolygonsWithSeedCommand seed;
  rPolygonMoveGeosetCommand toGeoset;
  rPolygonReverseCommand faceReverse;
  rPolygonExtrudeCommand extrude;
  rMergePointsCommand mergePoints;
  rAssignTextureCoordinateCommand texture;
  rDoubleValueCommand number;
  rFeatureCopyCommand featureCopy;
  rFeatureCutCommand featureCut;
  rFeaturePasteCommand featurePaste;
  rFeatureDeleteCommand featureDelete;
  rGeoSetDeleteCommand setDelete;
  rPolygonDeleteCommand faceDelete;
  rEdgeDeleteCommand edgeDelete;

  McDesk() {
    for (rSelection* s : std::initializer_list<rSelection*>{&features, &sets, &faces, &edges, &app})
      manager.GetSelectionPool()->Register(s);
    root.SetGeometry(&geometry);
    features.SetRoot(&root);
    struct {
      const char* name;
      rCommand* cmd;
    } table[] = {{"geoCreateFeature", &create},
                 {"geoFreezeFeature", &freeze},
                 {"simTranslate", &translate},
                 {"simRotate", &rotate},
                 {"geoClipDivideFeature", &clip},
                 {"geoFeatureMerge", &merge},
                 {"geoGeoSetCopy", &copy},
                 {"geoGeoSetCut", &cut},
                 {"geoGeoSetPaste", &paste},
                 {"geoGeoSetReverse", &reverse},
                 {"geoGeoSetMerge", &setMerge},
                 {"geoGeoSetMoveFeature", &moveFeature},
                 {"geoMergeAdjacentPolygons", &decompose},
                 {"geoMergeAdjacentPolygonsWithSeed", &seed},
                 {"geoPolygonToGeoset", &toGeoset},
                 {"geoPolygonReverse", &faceReverse},
                 {"geoPolygonExtrude", &extrude},
                 {"geoMergePoints", &mergePoints},
                 {"geoAssignTextureCoordinate", &texture},
                 {"geoFeatureCopy", &featureCopy},
                 {"geoFeatureCut", &featureCut},
                 {"geoFeaturePaste", &featurePaste},
                 {"geoFeatureDelete", &featureDelete},
                 {"geoGeoSetDelete", &setDelete},
                 {"geoPolygonDelete", &faceDelete},
                 {"geoEdgeDelete", &edgeDelete}};
    for (auto& e : table) manager.RegisterCommand(e.name, e.cmd);
    rGeoSetClipboard::Get().Clear();
    rFeatureClipboard::Get().Clear();
  }
  ~McDesk() {
    manager.Abort();
    features.Clear();
    sets.Clear();
    faces.Clear();
    edges.Clear();
    for (rSelection* s : std::initializer_list<rSelection*>{&features, &sets, &faces, &edges, &app})
      manager.GetSelectionPool()->UnRegister(s);
    rGeoSetClipboard::Get().Clear();
    rFeatureClipboard::Get().Clear();
  }
  void Evaluate() {
    rFeatureEvaluation ev;
    root.EvaluateFeaturesBegin(&ev, true);
    root.EvaluateFeaturesEnd(&ev, true);
  }
  rGeoFeature* AddGeo(rFeatureNode* parent, std::initializer_list<rPolyMesh*> meshes, const char* name = "geo") {
    auto* g = new rGeoFeature();
    g->SetName(name);
    for (rPolyMesh* m : meshes) g->AddMesh(m);
    parent->AddLastChild(g);
    return g;
  }
  // The evaluated copy of a feature's own set.
  rGeoSet* CopyOf(const rGeoSet* source) const {
    for (int i = 0; i < geometry.Count(); ++i)
      if (geometry.GetSet(i)->GetLinkedSet() == source) return geometry.GetSet(i);
    return nullptr;
  }
  bool Run(const char* name) { return manager.Execute(name); }
  bool Create(const char* cls) { return manager.Execute("geoCreateFeature", 0, new rTEventParam1<const char*>(cls)); }
  rVector Lo() const {
    rVector lo, hi;
    geometry.GetBoundingBox(lo, hi);
    return lo;
  }
  rVector Hi() const {
    rVector lo, hi;
    geometry.GetBoundingBox(lo, hi);
    return hi;
  }
};

void McExpectNear(const rVector& a, const rVector& b) {
  EXPECT_NEAR(a.x, b.x, 1e-6);
  EXPECT_NEAR(a.y, b.y, 1e-6);
  EXPECT_NEAR(a.z, b.z, 1e-6);
}

// The index in mesh's edge list of the edge between the points at a and b.
int McEdgeIndex(const rGeoSet* set, const rVector& a, const rVector& b) {
  auto* mesh = dynamic_cast<const rPolyMesh*>(set);
  if (!mesh) return -1;
  auto at = [](const rPolyPoint* p, const rVector& q) { return (p->position - q).Length() < 1e-9; };
  for (std::size_t i = 0; i < mesh->Edges().size(); ++i) {
    const rEdge* e = mesh->Edges()[i];
    if ((at(e->p0, a) && at(e->p1, b)) || (at(e->p0, b) && at(e->p1, a))) return int(i);
  }
  return -1;
}

}  // namespace

TEST(ModelingCommands, EachRefusesWithItsNameWhenNothingFitsIsSelected) {
  McDesk d;
  // A tree with one plain box, nothing selected.
  auto* box = new rPrimitiveBoxFeature();
  d.root.AddLastChild(box);
  d.Evaluate();
  for (const char* name : {"geoFreezeFeature", "geoClipDivideFeature", "geoFeatureMerge", "geoGeoSetCopy",
                           "geoGeoSetCut", "geoGeoSetPaste", "geoGeoSetReverse", "geoGeoSetMerge",
                           "geoGeoSetMoveFeature", "geoMergeAdjacentPolygons", "geoMergeAdjacentPolygonsWithSeed",
                           "geoPolygonToGeoset", "geoPolygonReverse", "geoPolygonExtrude", "geoMergePoints",
                           "geoAssignTextureCoordinate", "geoFeatureCopy", "geoFeatureCut", "geoFeaturePaste",
                           "geoFeatureDelete", "geoGeoSetDelete", "geoPolygonDelete", "geoEdgeDelete"}) {
    SCOPED_TRACE(name);
    d.errors.texts.clear();
    EXPECT_FALSE(d.Run(name));
    ASSERT_FALSE(d.errors.texts.empty());
    EXPECT_NE(d.errors.texts.back().find(name), std::string::npos) << d.errors.texts.back();
  }
  // A set the box made belongs to no geometry feature: not editable.
  d.sets.AddGeoSet(d.geometry.GetSet(0));
  EXPECT_FALSE(d.Run("geoGeoSetReverse"));
  EXPECT_EQ(d.root.GetChildCount(), 1);
  EXPECT_EQ(d.geometry.Count(), 1);
}

TEST(ModelingCommands, CreateMakesTheNamedClassUnderTheSelectionAndAsksFirstWhenItCan) {
  McDesk d;
  ASSERT_TRUE(d.Create("rPrimitiveBoxFeature"));
  rFeatureNode* box = d.create.GetCreated();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetParent(), &d.root);
  EXPECT_EQ(box->GetName(), rString("Block"));
  EXPECT_STREQ(box->GetClassName(), "rPrimitiveBoxFeature");
  EXPECT_EQ(d.features.GetFeature(0), box);
  EXPECT_EQ(d.geometry.Count(), 1);  // evaluated at once
  // The next one goes under the selected feature.
  ASSERT_TRUE(d.Create("rLinearCloneFeature"));
  EXPECT_EQ(d.create.GetCreated()->GetParent(), box);

  // Refused: no class, an unknown class, the root class; nothing is added.
  EXPECT_FALSE(d.manager.Execute("geoCreateFeature"));
  EXPECT_FALSE(d.Create("rNoSuchFeature"));
  EXPECT_FALSE(d.Create("rRootFeature"));
  EXPECT_EQ(d.root.GetChildCount(), 1);
  EXPECT_EQ(box->GetChildCount(), 1);

  // With the window's check registered, its answer decides.
  McCheckCreate check;
  d.manager.RegisterCommand("CheckOnFeatureCreate", &check);
  check.answer = false;
  EXPECT_TRUE(d.Create("rPrimitiveSphereFeature"));
  EXPECT_EQ(check.runs, 1);
  EXPECT_EQ(d.create.GetCreated(), nullptr);
  d.features.Clear();
  check.answer = true;
  ASSERT_TRUE(d.Create("rPrimitiveSphereFeature"));
  EXPECT_EQ(d.create.GetCreated()->GetParent(), &d.root);
  EXPECT_EQ(d.root.GetChildCount(), 2);
}

TEST(ModelingCommands, FreezeReplacesASubtreeByOneGeometryFeatureInItsPlace) {
  McDesk d;
  auto* first = new rPrimitiveSphereFeature();
  d.root.AddLastChild(first);
  auto* t = new rTransformFeature();
  t->SetName("Arm");
  t->SetParameter("Transform", "Tx(300)");
  t->AddLastChild(new rPrimitiveBoxFeature());
  auto* extrude = new rExtrudeFeature();
  extrude->SetParameter("Length", "40");
  auto* profile = new rGeoFeature();
  profile->AddMesh(McSquares({0}));
  extrude->AddLastChild(profile);
  t->AddLastChild(extrude);
  d.root.AddLastChild(t);
  auto* last = new rPrimitiveConeFeature();
  d.root.AddLastChild(last);
  d.Evaluate();
  const rVector lo = d.Lo(), hi = d.Hi();

  EXPECT_FALSE(rFeatureFreezeCommand::CheckSelection(&d.features));
  d.features.AddFeature(&d.root);
  EXPECT_FALSE(rFeatureFreezeCommand::CheckSelection(&d.features));
  d.features.ClearAndAddFeature(t);
  ASSERT_TRUE(rFeatureFreezeCommand::CheckSelection(&d.features));
  ASSERT_TRUE(d.Run("geoFreezeFeature"));

  ASSERT_EQ(d.root.GetChildCount(), 3);
  EXPECT_EQ(d.root.GetChild(0), first);
  EXPECT_EQ(d.root.GetChild(2), last);
  auto* frozen = dynamic_cast<rGeoFeature*>(d.root.GetChild(1));
  ASSERT_NE(frozen, nullptr);
  EXPECT_EQ(frozen->GetName(), rString("Arm"));
  EXPECT_EQ(frozen->GetGeometry().Count(), 2);  // the box and the extruded square
  EXPECT_EQ(d.features.GetFeature(0), frozen);
  // The same picture, also after a full evaluation.
  d.Evaluate();
  McExpectNear(d.Lo(), lo);
  McExpectNear(d.Hi(), hi);
}

TEST(ModelingCommands, FreezingAProfileUnderAnExtrusionKeepsTheProfileAndTheSolid) {
  McDesk d;
  auto* extrude = new rExtrudeFeature();
  extrude->SetParameter("Length", "40");
  auto* t = new rTransformFeature();
  t->SetParameter("Transform", "Tx(5)");
  auto* profile = new rGeoFeature();
  profile->AddMesh(McSquares({0}));
  t->AddLastChild(profile);
  extrude->AddLastChild(t);
  d.root.AddLastChild(extrude);
  d.Evaluate();
  d.features.AddFeature(t);
  ASSERT_TRUE(d.Run("geoFreezeFeature"));
  auto* frozen = dynamic_cast<rGeoFeature*>(extrude->GetFirstChild());
  ASSERT_NE(frozen, nullptr);
  ASSERT_EQ(frozen->GetGeometry().Count(), 1);
  auto* square = static_cast<rPolyMesh*>(frozen->GetGeometry().GetSet(0));
  EXPECT_EQ(square->PolygonCount(), 1);
  EXPECT_EQ(square->GetPoint(0)->position, rVector(5.0, 0.0, 0.0));  // placed as before
  // The extrusion still makes its solid from it.
  ASSERT_EQ(d.geometry.Count(), 1);
  EXPECT_EQ(static_cast<rPolyMesh*>(d.geometry.GetSet(0))->PolygonCount(), 6);
}

TEST(ModelingCommands, MergeJoinsGeometryFeatures) {
  McDesk d;
  rGeoFeature* a = d.AddGeo(&d.root, {McSquares({0})}, "a");
  auto* t = new rTransformFeature();
  t->SetParameter("Transform", "Tz(50)");
  d.root.AddLastChild(t);
  rGeoFeature* b = d.AddGeo(t, {McSquares({100})}, "b");
  d.Evaluate();
  const rVector lo = d.Lo(), hi = d.Hi();

  d.features.AddFeature(a);
  EXPECT_TRUE(rFeatureClipCommand::CheckSelection(&d.features));
  EXPECT_FALSE(d.Run("geoFeatureMerge"));  // one feature is not enough

  d.features.AddFeature(b);
  EXPECT_FALSE(rFeatureClipCommand::CheckSelection(&d.features));
  ASSERT_TRUE(d.Run("geoFeatureMerge"));
  EXPECT_EQ(t->GetChildCount(), 0);
  EXPECT_EQ(a->GetGeometry().Count(), 2);
  d.Evaluate();
  McExpectNear(d.Lo(), lo);
  McExpectNear(d.Hi(), hi);
}

TEST(ModelingCommands, SetsAreCopiedCutPastedReversedMergedAndMovedInTheirFeatures) {
  McDesk d;
  rPolyMesh* m1 = McSquares({0}, "one");
  rPolyMesh* m2 = McSquares({20}, "two");
  auto* t = new rTransformFeature();
  t->SetParameter("Transform", "Tx(100)");
  d.root.AddLastChild(t);
  rGeoFeature* g = d.AddGeo(t, {m1, m2});
  rGeoFeature* target = d.AddGeo(&d.root, {}, "target");
  d.Evaluate();

  // Copy, then paste into the other feature (its own coordinates).
  d.sets.AddGeoSet(d.CopyOf(m1));
  ASSERT_TRUE(d.Run("geoGeoSetCopy"));
  EXPECT_EQ(rGeoSetClipboard::Get().Count(), 1);
  EXPECT_FALSE(rGeoSetPasteCommand::CheckSelection(&d.features));
  d.features.AddFeature(target);
  ASSERT_TRUE(rGeoSetPasteCommand::CheckSelection(&d.features));
  ASSERT_TRUE(d.Run("geoGeoSetPaste"));
  ASSERT_EQ(target->GetGeometry().Count(), 1);
  EXPECT_EQ(target->GetGeometry().GetSet(0)->GetName(), rString("one"));

  // Reverse: the feature's own face turns, and so does its evaluated copy.
  d.sets.ClearAndAddItem(d.CopyOf(m2), -1);
  ASSERT_TRUE(d.Run("geoGeoSetReverse"));
  EXPECT_NEAR(m2->GetPolygon(0)->GetNormal().z, -1.0, 1e-12);
  EXPECT_NEAR(static_cast<rPolyMesh*>(d.CopyOf(m2))->GetPolygon(0)->GetNormal().z, -1.0, 1e-12);

  // Merge the two sets of g into the first.
  d.sets.ClearAndAddItem(d.CopyOf(m1), -1);
  d.sets.AddGeoSet(d.CopyOf(m2));
  ASSERT_TRUE(d.Run("geoGeoSetMerge"));
  ASSERT_EQ(g->GetGeometry().Count(), 1);
  EXPECT_EQ(m1->PolygonCount(), 2);

  // Move the set to a new feature under the root: it stays in place.
  const rVector lo = d.Lo(), hi = d.Hi();
  d.features.ClearAndAddFeature(&d.root);
  d.sets.ClearAndAddItem(d.CopyOf(m1), -1);
  EXPECT_TRUE(rGeoSetMoveFeatureCommand::CheckSelection(&d.sets, &d.features));
  ASSERT_TRUE(d.Run("geoGeoSetMoveFeature"));
  EXPECT_EQ(g->GetGeometry().Count(), 0);
  auto* moved = dynamic_cast<rGeoFeature*>(d.root.GetChild(2));
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->GetGeometry().Count(), 1);
  d.Evaluate();
  McExpectNear(d.Lo(), lo);
  McExpectNear(d.Hi(), hi);

  // Cut takes the set out of its feature and keeps it on the clipboard.
  d.sets.ClearAndAddItem(d.CopyOf(moved->GetGeometry().GetSet(0)), -1);
  ASSERT_TRUE(d.Run("geoGeoSetCut"));
  EXPECT_EQ(moved->GetGeometry().Count(), 0);
  EXPECT_EQ(rGeoSetClipboard::Get().Count(), 1);
  EXPECT_EQ(static_cast<const rPolyMesh*>(rGeoSetClipboard::Get().At(0))->PolygonCount(), 2);
}

TEST(ModelingCommands, FacesSplitIntoSetsByPickOrByConnection) {
  struct Row {
    const char* command;
    std::vector<int> picked;  // faces of the strip (0 and 1 share an edge)
    std::vector<int> polygons, points;  // per set of the feature afterwards
  };
  for (const Row& r : std::vector<Row>{{"geoPolygonToGeoset", {2}, {2, 1}, {6, 4}},
                                       {"geoPolygonToGeoset", {0}, {2, 1}, {8, 4}},
                                       {"geoMergeAdjacentPolygonsWithSeed", {0}, {1, 2}, {4, 6}},
                                       {"geoMergeAdjacentPolygonsWithSeed", {2}, {2, 1}, {6, 4}},
                                       {"geoMergeAdjacentPolygons", {}, {2, 1}, {6, 4}}}) {
    SCOPED_TRACE(std::string(r.command) + " " + std::to_string(r.picked.empty() ? -1 : r.picked[0]));
    McDesk d;
    rPolyMesh* strip = McStrip();
    rGeoFeature* g = d.AddGeo(&d.root, {strip});
    d.Evaluate();
    for (int i : r.picked) ASSERT_TRUE(d.faces.AddItem(d.CopyOf(strip), i));
    if (r.picked.empty()) d.sets.AddGeoSet(d.CopyOf(strip));
    ASSERT_TRUE(d.Run(r.command));
    ASSERT_EQ(g->GetGeometry().Count(), int(r.polygons.size()));
    for (int i = 0; i < g->GetGeometry().Count(); ++i) {
      auto* m = static_cast<rPolyMesh*>(g->GetGeometry().GetSet(i));
      EXPECT_EQ(m->PolygonCount(), r.polygons[std::size_t(i)]) << i;
      EXPECT_EQ(m->PointCount(), r.points[std::size_t(i)]) << i;
    }
    // The new sets are shown at once.
    EXPECT_EQ(d.geometry.Count(), g->GetGeometry().Count());
  }
}

TEST(ModelingCommands, ABlockBuiltFrozenAndExtrudedReadsBackTheSame) {
  McDesk d;
  ASSERT_TRUE(d.Create("rPrimitiveBoxFeature"));  // 100 x 100 x 100 on z = 0
  ASSERT_TRUE(d.Run("geoFreezeFeature"));
  auto* block = dynamic_cast<rGeoFeature*>(d.root.GetFirstChild());
  ASSERT_NE(block, nullptr);
  auto* source = static_cast<rPolyMesh*>(block->GetGeometry().GetSet(0));
  auto* shown = static_cast<rPolyMesh*>(d.CopyOf(source));
  ASSERT_NE(shown, nullptr);
  int top = -1;
  for (int i = 0; i < shown->PolygonCount(); ++i)
    if (shown->GetPolygon(i)->GetNormal().z > 0.5) top = i;
  ASSERT_GE(top, 0);
  ASSERT_TRUE(d.faces.AddItem(shown, top));

  // The length the parameter bar holds wins over the command's own.
  d.manager.RegisterCommand("utilDoubleValue", &d.number);
  d.number.SetDoubleValue(20.0);
  ASSERT_TRUE(d.Run("geoPolygonExtrude"));
  EXPECT_EQ(source->PointCount(), 12);
  EXPECT_EQ(source->PolygonCount(), 10);
  EXPECT_NEAR(rMeshOps::SignedVolume6(*source) / 6.0, 100.0 * 100.0 * 120.0, 1e-6);
  McExpectNear(d.Hi(), rVector(50, 50, 120));

  rMemoryStream out;
  ASSERT_TRUE(rFeatureLoader::Write(&out, block));
  rRootFeature root2;
  rGeoContainer geometry2;
  root2.SetGeometry(&geometry2);
  rMemoryStream in(out.GetText());
  rStringToken keyword;
  in >> keyword;
  ASSERT_NE(rFeatureLoader::Load(&in, "Feature", &root2), nullptr) << rFeatureLoader::GetLastError().c_str();
  rFeatureEvaluation ev;
  root2.EvaluateFeaturesBegin(&ev, true);
  root2.EvaluateFeaturesEnd(&ev, true);
  ASSERT_EQ(geometry2.Count(), 1);
  auto* back = static_cast<rPolyMesh*>(geometry2.GetSet(0));
  shown = static_cast<rPolyMesh*>(d.CopyOf(source));  // evaluated again by the extrusion
  ASSERT_EQ(back->PointCount(), shown->PointCount());
  for (int i = 0; i < back->PointCount(); ++i) McExpectNear(back->GetPoint(i)->position, shown->GetPoint(i)->position);
  EXPECT_EQ(back->PolygonCount(), shown->PolygonCount());
}

TEST(ModelingCommands, FacesReverseAndPointsMergeAndTexturesFollowThePlane) {
  McDesk d;
  rPolyMesh* pair = McSquares({0, 10});  // touching, but with points of their own
  rGeoFeature* g = d.AddGeo(&d.root, {pair});
  d.Evaluate();

  d.faces.AddItem(d.CopyOf(pair), 1);
  ASSERT_TRUE(d.Run("geoPolygonReverse"));
  EXPECT_NEAR(pair->GetPolygon(0)->GetNormal().z, 1.0, 1e-12);
  EXPECT_NEAR(pair->GetPolygon(1)->GetNormal().z, -1.0, 1e-12);

  d.sets.AddGeoSet(d.CopyOf(pair));
  ASSERT_TRUE(d.Run("geoMergePoints"));
  EXPECT_EQ(pair->PointCount(), 6);
  EXPECT_EQ(pair->PolygonCount(), 2);

  // Texture coordinates follow the sizes: set before the run, and typed
  // while it runs; a zero size is refused and the last one kept.
  auto expectUV = [&](double su, double sv) {
    for (const rPolyPoint* p : pair->Points()) {
      EXPECT_FLOAT_EQ(p->u, float(p->position.x / su));
      EXPECT_FLOAT_EQ(p->v, float(p->position.y / sv));
    }
  };
  d.sets.ClearAndAddItem(d.CopyOf(pair), -1);
  d.texture.SetTextureCoordinate(rVector(10.0, 20.0, 0.0));
  ASSERT_TRUE(d.Run("geoAssignTextureCoordinate"));
  expectUV(10.0, 20.0);
  ASSERT_TRUE(d.texture.IsActive());
  d.sets.ClearAndAddItem(d.CopyOf(pair), -1);  // the evaluated copy was made again
  d.texture.SetTextureCoordinate(rVector(5.0, 4.0, 0.0));
  expectUV(5.0, 4.0);
  d.texture.SetTextureCoordinate(rVector(0.0, 4.0, 0.0));
  EXPECT_EQ(d.texture.GetTextureCoordinate().x, 5.0);
  expectUV(5.0, 4.0);
  d.manager.CommandEnter();
  EXPECT_FALSE(d.texture.IsActive());
  EXPECT_EQ(g->GetGeometry().Count(), 1);
}

TEST(ModelingCommands, ValueHoldersWaitUntilConfirmedAndReportTypedValues) {
  McDesk d;
  struct Seen : rEventClient {
    void On(rCommand*, rCommand::NotificationType bits) { last = bits; }
    int last = 0;
  } seen;
  Connect(d.number.GetNotificationEvent(), &seen, &Seen::On, &seen);
  d.manager.RegisterCommand("utilDoubleValue", &d.number);
  ASSERT_TRUE(d.manager.Execute("utilDoubleValue"));
  EXPECT_TRUE(d.number.IsActive());
  d.number.SetDoubleValue(7.5);
  EXPECT_EQ(seen.last, rCommand::TypedChanged);
  d.number.SetDoubleValue(std::numeric_limits<double>::quiet_NaN());  // refused
  EXPECT_EQ(d.number.GetDoubleValue(), 7.5);
  d.manager.CommandEnter();
  EXPECT_FALSE(d.number.IsActive());
  EXPECT_EQ(seen.last, rCommand::CompletionAsked);
}

TEST(ModelingCommands, FeaturesMoveToAnotherTreeByCutAndPasteAndDeleteWithTheirSubtrees) {
  McDesk d;
  auto* arm = new rTransformFeature();
  arm->SetName("Arm");
  arm->SetParameter("Transform", "Tx(100)");
  auto* box = new rPrimitiveBoxFeature();
  arm->AddLastChild(box);
  d.root.AddLastChild(arm);
  d.Evaluate();
  ASSERT_EQ(d.geometry.Count(), 1);

  // A feature inside a selected one goes with it; the root never goes.
  d.features.AddFeature(&d.root);
  d.features.AddFeature(box);
  d.features.AddFeature(arm);
  ASSERT_TRUE(d.Run("geoFeatureCut"));
  EXPECT_EQ(d.root.GetChildCount(), 0);
  EXPECT_EQ(d.geometry.Count(), 0);
  ASSERT_EQ(rFeatureClipboard::Get().Count(), 1);
  EXPECT_EQ(rFeatureClipboard::Get().At(0)->GetChildCount(), 1);

  // Another node's tree becomes the one worked on: the paste lands there.
  rRootFeature other;
  rGeoContainer otherGeometry;
  other.SetGeometry(&otherGeometry);
  d.features.Clear();
  d.features.SetRoot(&other);
  ASSERT_TRUE(d.Run("geoFeaturePaste"));
  ASSERT_EQ(other.GetChildCount(), 1);
  rFeatureNode* pasted = other.GetFirstChild();
  EXPECT_EQ(pasted->GetName(), rString("Arm"));
  EXPECT_EQ(pasted->GetParameter("Transform"), rString("Tx(100)"));
  EXPECT_EQ(d.features.GetFeature(0), pasted);
  ASSERT_EQ(otherGeometry.Count(), 1);
  rVector lo, hi;
  otherGeometry.GetBoundingBox(lo, hi);
  EXPECT_NEAR(lo.x, 50.0, 1e-9);

  // Copy and paste under the selected feature: a second box in the arm.
  d.features.ClearAndAddFeature(pasted->GetFirstChild());
  ASSERT_TRUE(d.Run("geoFeatureCopy"));
  d.features.ClearAndAddFeature(pasted);
  ASSERT_TRUE(d.Run("geoFeaturePaste"));
  EXPECT_EQ(pasted->GetChildCount(), 2);
  EXPECT_EQ(otherGeometry.Count(), 2);

  d.features.ClearAndAddFeature(pasted);
  ASSERT_TRUE(d.Run("geoFeatureDelete"));
  EXPECT_EQ(other.GetChildCount(), 0);
  EXPECT_EQ(otherGeometry.Count(), 0);
  EXPECT_EQ(d.features.Count(), 0);
  d.features.SetRoot(nullptr);
}

TEST(ModelingCommands, SetsAndFacesAreDeletedFromTheirFeature) {
  McDesk d;
  rPolyMesh* strip = McStrip();
  rPolyMesh* other = McSquares({100}, "other");
  rGeoFeature* g = d.AddGeo(&d.root, {strip, other});
  d.Evaluate();
  d.faces.AddItem(d.CopyOf(strip), 1);
  d.faces.AddItem(d.CopyOf(strip), 2);
  ASSERT_TRUE(d.Run("geoPolygonDelete"));
  EXPECT_EQ(strip->PolygonCount(), 1);
  EXPECT_EQ(strip->PointCount(), 4);
  d.sets.AddGeoSet(d.CopyOf(other));
  ASSERT_TRUE(d.Run("geoGeoSetDelete"));
  ASSERT_EQ(g->GetGeometry().Count(), 1);
  EXPECT_EQ(g->GetGeometry().GetSet(0), strip);
  EXPECT_EQ(d.geometry.Count(), 1);
}

TEST(ModelingCommands, AnEdgeDeleteJoinsItsTwoFacesOrRemovesItsOnlyFace) {
  McDesk d;
  rPolyMesh* strip = McStrip();
  // The second square of the strip wound the other way: the join follows
  // the first face's winding all the same.
  rPolyMesh* flipped = McStrip();
  flipped->SetName("flipped");
  {
    rPolygon* second = flipped->GetPolygon(1);
    std::vector<rPolyPoint*> ring;
    for (const rVertex* v : second->Vertices()) ring.insert(ring.begin(), v->GetPoint());
    flipped->RemovePolygon(second);
    rPolygon* back = flipped->NewPolygon();
    for (rPolyPoint* p : ring) back->AddVertex(p);
    flipped->Update(true);
  }
  rGeoFeature* g = d.AddGeo(&d.root, {strip, flipped});
  d.Evaluate();
  const rVector lo(10, 0, 0), hi(10, 10, 0);
  for (rPolyMesh* m : {strip, flipped}) {
    SCOPED_TRACE(m->GetName().Str());
    d.edges.Clear();
    ASSERT_TRUE(d.edges.AddItem(d.CopyOf(m), McEdgeIndex(d.CopyOf(m), lo, hi)));
    ASSERT_TRUE(d.Run("geoEdgeDelete"));
    ASSERT_EQ(m->PolygonCount(), 2);
    EXPECT_EQ(m->PointCount(), 10);
    // One face of six corners covering both squares, facing +Z, without
    // the inner edge; the copy shows it.
    const rPolygon* joined = m->GetPolygon(1);
    ASSERT_EQ(joined->VertexCount(), 6);
    McExpectNear(joined->GetNormal(), rVector(0, 0, 1));
    EXPECT_EQ(McEdgeIndex(m, lo, hi), -1);
    EXPECT_EQ(static_cast<const rPolyMesh*>(d.CopyOf(m))->PolygonCount(), 2);
  }
  // An open edge takes its face and the points only it used.
  d.edges.AddItem(d.CopyOf(strip), McEdgeIndex(d.CopyOf(strip), rVector(50, 0, 0), rVector(60, 0, 0)));
  ASSERT_TRUE(d.Run("geoEdgeDelete"));
  EXPECT_EQ(strip->PolygonCount(), 1);
  EXPECT_EQ(strip->PointCount(), 6);
  EXPECT_EQ(d.edges.Count(), 0);
  EXPECT_EQ(g->GetGeometry().Count(), 2);
}

TEST(ModelingCommands, AnEdgeDeleteLeavesFacesThatWouldNotMakeOneRing) {
  McDesk d;
  // The front and the back of one triangle share all three edges: joining
  // them across one would pass the third point twice.
  auto* m = new rPolyMesh();
  m->SetName("twosided");
  rPolyPoint* p[3] = {m->AddPoint(0, 0, 0), m->AddPoint(10, 0, 0), m->AddPoint(0, 10, 0)};
  rPolygon* front = m->NewPolygon();
  for (rPolyPoint* q : {p[0], p[1], p[2]}) front->AddVertex(q);
  rPolygon* back = m->NewPolygon();
  for (rPolyPoint* q : {p[0], p[2], p[1]}) back->AddVertex(q);
  m->Update(true);
  d.AddGeo(&d.root, {m});
  d.Evaluate();
  d.edges.AddItem(d.CopyOf(m), McEdgeIndex(d.CopyOf(m), rVector(0, 0, 0), rVector(10, 0, 0)));
  ASSERT_TRUE(d.Run("geoEdgeDelete"));
  EXPECT_EQ(m->PolygonCount(), 2);
  EXPECT_EQ(m->PointCount(), 3);
  ASSERT_FALSE(d.errors.warnings.empty());
  EXPECT_NE(d.errors.warnings.back().find("geoEdgeDelete"), std::string::npos) << d.errors.warnings.back();
}

TEST(ModelingCommands, TheLengthHandleFollowsAVerticalDragAndTypedLengthsUntilDone) {
  McDesk d;
  rVectorLengthHandle handle;
  handle.SetDescription("Extrusion length");
  struct Seen : rEventClient {
    void On(rCommand*, rCommand::NotificationType bits) { all.push_back(bits); }
    std::vector<int> all;
  } seen;
  Connect(handle.GetNotificationEvent(), &seen, &Seen::On, &seen);
  d.manager.RegisterCommand("utilVectorLengthHandle", &handle);
  // The handle dies before the desk's manager: take it out first.
  struct Unregister {
    rCommandManager& m;
    ~Unregister() {
      m.Abort();
      m.UnRegisterCommand("utilVectorLengthHandle");
    }
  } unregister{d.manager};
  // 90 degrees over 100 pixels at distance 10: a pixel is 0.2 long.
  r3dWindowData view;
  view.SetViewport(0, 0, 200, 100);
  view.SetPerspective(90.0, 1.0, 1000.0);
  view.SetDistance(10.0);
  auto send = [&](rWindowData& w, int type, int y, int state = rCommandEvent::LeftButton) {
    rCommandEvent e(type, state, 0, 100, y);
    d.manager.ProcessEvent(&e, &w);
  };
  ASSERT_TRUE(d.manager.Execute("utilVectorLengthHandle"));
  EXPECT_TRUE(handle.IsActive());
  EXPECT_TRUE(handle.RequiresCompleting());
  EXPECT_EQ(handle.GetLengthDescription().Str(), "Extrusion length");
  handle.SetVectorLength(3.0);
  handle.SetVectorLength(std::numeric_limits<double>::infinity());  // refused
  EXPECT_EQ(handle.GetVectorLength(), 3.0);
  ASSERT_FALSE(seen.all.empty());
  EXPECT_EQ(seen.all.back(), rCommand::TypedChanged);

  // Up lengthens, down shortens; moves without a press and a window
  // without a camera change nothing.
  send(view, rCommandEvent::Move, 20, 0);
  rWindowData flat;
  send(flat, rCommandEvent::Press, 50);
  send(flat, rCommandEvent::Move, 0);
  send(flat, rCommandEvent::Release, 0);
  EXPECT_EQ(handle.GetVectorLength(), 3.0);
  send(view, rCommandEvent::Press, 50);
  send(view, rCommandEvent::Move, 45);
  send(view, rCommandEvent::Move, 40);
  EXPECT_NEAR(handle.GetVectorLength(), 5.0, 1e-9);
  EXPECT_EQ(seen.all.back(), rCommand::DragChanged);
  send(view, rCommandEvent::Move, 55);
  send(view, rCommandEvent::Release, 55);
  EXPECT_NEAR(handle.GetVectorLength(), 2.0, 1e-9);
  send(view, rCommandEvent::Move, 0, 0);
  EXPECT_NEAR(handle.GetVectorLength(), 2.0, 1e-9);

  // "Done" ends it with the length kept; a right press ends it as well.
  EXPECT_TRUE(handle.IsActive());
  d.manager.CommandEnter();
  EXPECT_FALSE(handle.IsActive());
  EXPECT_EQ(seen.all.back(), rCommand::CompletionAsked);
  EXPECT_NEAR(handle.GetVectorLength(), 2.0, 1e-9);
  ASSERT_TRUE(d.manager.Execute("utilVectorLengthHandle"));
  send(view, rCommandEvent::Press, 50, rCommandEvent::RightButton);
  EXPECT_FALSE(handle.IsActive());
}

namespace {

// A prism over the counter-clockwise outline (XY) from z0 to z1; holes
// (clockwise, as many points) make it a frame: the top and bottom are
// then the quads between the outline and the hole.
rPolyMesh* McSlicePrism(const std::vector<std::pair<double, double>>& outline, double z0, double z1,
                        const std::vector<std::pair<double, double>>& hole = {}) {
  auto* m = new rPolyMesh();
  m->SetName("prism");
  auto ring = [&](const std::vector<std::pair<double, double>>& xy, std::vector<rPolyPoint*>& lo,
                  std::vector<rPolyPoint*>& hi) {
    for (auto [x, y] : xy) {
      lo.push_back(m->AddPoint(x, y, z0));
      hi.push_back(m->AddPoint(x, y, z1));
    }
  };
  auto quad = [&](std::initializer_list<rPolyPoint*> corners) {
    rPolygon* f = m->NewPolygon();
    for (rPolyPoint* p : corners) f->AddVertex(p);
  };
  std::vector<rPolyPoint*> lo, hi, hlo, hhi;
  ring(outline, lo, hi);
  ring(hole, hlo, hhi);
  const std::size_t n = lo.size();
  for (std::size_t i = 0; i < n; ++i) quad({lo[i], lo[(i + 1) % n], hi[(i + 1) % n], hi[i]});
  for (std::size_t i = 0; i < hlo.size(); ++i)
    quad({hlo[i], hlo[(i + 1) % hlo.size()], hhi[(i + 1) % hlo.size()], hhi[i]});
  if (hole.empty()) {
    rPolygon* bottom = m->NewPolygon();
    for (std::size_t i = n; i-- > 0;) bottom->AddVertex(lo[i]);
    rPolygon* top = m->NewPolygon();
    for (rPolyPoint* p : hi) top->AddVertex(p);
  } else {
    // The hole runs the other way: outline point i faces hole point -i.
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t j = (i + 1) % n, a = (n - i) % n, b = (n - j) % n;
      quad({hi[i], hi[j], hhi[b], hhi[a]});
      quad({lo[j], lo[i], hlo[a], hlo[b]});
    }
  }
  m->Update(true);
  return m;
}

struct McSliceHalf {
  int faces = 0;
  double volume = 0;
  rVector lo, hi;
};

// Every edge of the mesh runs between exactly two faces, once each way.
void McSliceExpectClosed(rPolyMesh& mesh) {
  mesh.Update(true);
  for (const rEdge* e : mesh.Edges()) {
    ASSERT_EQ(e->uses.size(), 2u) << "edge " << e->p0->position.x << "," << e->p0->position.y << ","
                                  << e->p0->position.z << " - " << e->p1->position.x << "," << e->p1->position.y
                                  << "," << e->p1->position.z;
    EXPECT_NE(e->uses[0]->GetPoint(), e->uses[1]->GetPoint()) << "two faces run an edge the same way";
  }
}

McSliceHalf McSliceMeasure(rGeoFeature& f) {
  McSliceHalf h;
  EXPECT_EQ(f.GetGeometry().Count(), 1);
  auto* mesh = dynamic_cast<rPolyMesh*>(f.GetGeometry().GetSet(0));
  if (!mesh) return h;
  McSliceExpectClosed(*mesh);
  h.faces = mesh->PolygonCount();
  h.volume = rMeshOps::SignedVolume6(*mesh) / 6.0;
  f.GetGeometry().GetBoundingBox(h.lo, h.hi);
  // No face is a sliver: each spans a real area.
  for (const rPolygon* p : mesh->Polygons()) EXPECT_GT(p->GetNormal().Length(), 0.5) << "a degenerate face";
  return h;
}

}  // namespace

TEST(ModelingCommands, SliceCutsClosedSolidsIntoTwoClosedSolids) {
  const std::vector<std::pair<double, double>> kL = {{0, 0}, {100, 0}, {100, 40}, {40, 40}, {40, 100}, {0, 100}};
  const std::vector<std::pair<double, double>> kOuter = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
  const std::vector<std::pair<double, double>> kInner = {{25, 25}, {25, 75}, {75, 75}, {75, 25}};
  const double kRoot2 = std::sqrt(0.5);
  struct Case {
    const char* what;
    std::function<rPolyMesh*()> make;
    rVector point, normal;
    McSliceHalf back, front;  // faces 0: not counted
  } cases[] = {
      {"a block through the middle", [] { return zstest::QuadBox(50); }, rVector(0, 0, 0), rVector(0, 0, 2),
       {6, 100 * 100 * 50.0, rVector(-50, -50, -50), rVector(50, 50, 0)},
       {6, 100 * 100 * 50.0, rVector(-50, -50, 0), rVector(50, 50, 50)}},
      {"a block of triangles off the middle", [] { return zstest::TriangulatedCube(50); }, rVector(0, 0, 10),
       rVector(0, 0, 1), {0, 100 * 100 * 60.0, rVector(-50, -50, -50), rVector(50, 50, 10)},
       {0, 100 * 100 * 40.0, rVector(-50, -50, 10), rVector(50, 50, 50)}},
      // Through two corner edges: the cut runs along existing points, so
      // no new point and no sliver; two prisms of five faces.
      {"a block along its diagonal", [] { return zstest::QuadBox(50); }, rVector(0, 0, 0),
       rVector(kRoot2, -kRoot2, 0), {5, 100 * 100 * 50.0, rVector(-50, -50, -50), rVector(50, 50, 50)},
       {5, 100 * 100 * 50.0, rVector(-50, -50, -50), rVector(50, 50, 50)}},
      // The cut of an L is no convex face: its cap is made of triangles.
      {"an L across its height", [&] { return McSlicePrism(kL, 0, 30); }, rVector(0, 0, 10), rVector(0, 0, -1),
       {0, 6400 * 20.0, rVector(0, 0, 10), rVector(100, 100, 30)},
       {0, 6400 * 10.0, rVector(0, 0, 0), rVector(100, 100, 10)}},
      // The cut of a frame surrounds a hole: the cap leaves the hole open.
      {"a frame across its height", [&] { return McSlicePrism(kOuter, 0, 40, kInner); }, rVector(0, 0, 10),
       rVector(0, 0, 1), {0, 7500 * 10.0, rVector(0, 0, 0), rVector(100, 100, 10)},
       {0, 7500 * 30.0, rVector(0, 0, 10), rVector(100, 100, 40)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    McDesk d;
    rPolyMesh* mesh = c.make();
    rGeoFeature* g = d.AddGeo(&d.root, {mesh}, "Geometry");
    rGeoFeature* after = d.AddGeo(&d.root, {McSquares({500})}, "after");
    const double whole = rMeshOps::SignedVolume6(*mesh) / 6.0;
    ASSERT_GT(whole, 0.0) << "the fixture is inside out";
    d.Evaluate();
    rString why;
    rGeoFeature* front = rFeatureClipCommand::Slice(g, c.point, c.normal, &why);
    ASSERT_NE(front, nullptr) << why.c_str();
    // Beside the feature, right after it, with a name of its own.
    EXPECT_EQ(g->GetNextSibling(), front);
    EXPECT_EQ(front->GetNextSibling(), after);
    EXPECT_EQ(front->GetName(), rString("Geometry_2"));
    const McSliceHalf halves[2] = {McSliceMeasure(*g), McSliceMeasure(*front)};
    const McSliceHalf* want[2] = {&c.back, &c.front};
    for (int s = 0; s < 2; ++s) {
      SCOPED_TRACE(s ? "in front" : "behind");
      if (want[s]->faces) {
        EXPECT_EQ(halves[s].faces, want[s]->faces);
      }
      EXPECT_NEAR(halves[s].volume, want[s]->volume, 1e-6 * whole);
      McExpectNear(halves[s].lo, want[s]->lo);
      McExpectNear(halves[s].hi, want[s]->hi);
    }
    // Both are shown again: three features' sets.
    EXPECT_EQ(d.geometry.Count(), 3);
  }
}

TEST(ModelingCommands, SliceKeepsFaceDataCutsLinesAndRefusesPlanesThatCutNothing) {
  McDesk d;
  // An open square in XY with texture coordinates x / 10, y / 20, its own
  // material and a flag; and a polyline across it.
  rPolyMesh* square = McSquares({0});
  for (rPolyPoint* p : square->Points()) p->SetUV(float(p->position.x / 10), float(p->position.y / 20));
  rTSmartRefPtr<rMaterial> red(new rMaterial());
  square->GetPolygon(0)->SetMaterial(red.Get());
  square->GetPolygon(0)->flags = rPrimSelected;
  auto* lines = new rLineSet();
  lines->SetName("Line");
  rLine* polyline = lines->NewLine();
  for (double x : {-4.0, 2.0, 8.0, 14.0}) polyline->AddPoint(lines->AddPoint(rVector(x, 5, 0)));
  rGeoFeature* g = d.AddGeo(&d.root, {square}, "Geometry");
  g->GetGeometry().AddSet(lines, true);
  d.Evaluate();

  // Planes that leave everything on one side, along the square or past it,
  // and planes that are no planes change nothing.
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const struct {
    rVector point, normal;
    const char* why;
  } refused[] = {{rVector(0, 0, 0), rVector(0, 0, 1), "does not cut"},     // the square lies in it
                 {rVector(0, 0, 5), rVector(0, 0, -1), "does not cut"},    // above it
                 {rVector(-4, 0, 0), rVector(1, 0, 0), "does not cut"},    // through the line's end
                 {rVector(20, 0, 0), rVector(1, 1, 0), "does not cut"},    // touching a corner
                 {rVector(5, 0, 0), rVector(0, 0, 0), "normal"},
                 {rVector(nan, 0, 0), rVector(1, 0, 0), "normal"},
                 {rVector(5, 0, 0), rVector(inf, 0, 0), "normal"}};
  for (const auto& r : refused) {
    rString why;
    EXPECT_EQ(rFeatureClipCommand::Slice(g, r.point, r.normal, &why), nullptr);
    EXPECT_NE(why.Str().find(r.why), std::string::npos) << why.c_str();
    EXPECT_EQ(g->GetGeometry().GetSet(0), square);
    EXPECT_EQ(square->PolygonCount(), 1);
    EXPECT_EQ(d.root.GetChildCount(), 1);
  }

  rGeoFeature* front = rFeatureClipCommand::Slice(g, rVector(5, 0, 0), rVector(1, 0, 0));
  ASSERT_NE(front, nullptr);
  ASSERT_EQ(g->GetGeometry().Count(), 2);
  ASSERT_EQ(front->GetGeometry().Count(), 2);
  for (rGeoFeature* f : {g, front}) {
    SCOPED_TRACE(f == g ? "behind" : "in front");
    auto* half = dynamic_cast<rPolyMesh*>(f->GetGeometry().GetSet(0));
    ASSERT_NE(half, nullptr);
    // An open square stays open: no cap.
    ASSERT_EQ(half->PolygonCount(), 1);
    EXPECT_EQ(half->PointCount(), 4);
    EXPECT_EQ(half->GetPolygon(0)->GetMaterial(), red.Get());
    EXPECT_EQ(half->GetPolygon(0)->flags, rPrimSelected);
    EXPECT_NEAR(half->GetPolygon(0)->GetNormal().z, 1.0, 1e-12);
    for (const rPolyPoint* p : half->Points()) {
      EXPECT_FLOAT_EQ(p->u, float(p->position.x / 10));
      EXPECT_FLOAT_EQ(p->v, float(p->position.y / 20));
      EXPECT_TRUE(f == g ? p->position.x <= 5 : p->position.x >= 5);
    }
    // The polyline is cut where it crosses: one piece each side.
    auto* cut = dynamic_cast<rLineSet*>(f->GetGeometry().GetSet(1));
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->GetName(), rString("Line"));
    ASSERT_EQ(cut->LineCount(), 1);
    const rLine* piece = cut->GetLine(0);
    ASSERT_EQ(piece->PointCount(), 3);
    const double xs[2][3] = {{-4, 2, 5}, {5, 8, 14}};
    for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(piece->GetPoint(k)->position.x, xs[f == g ? 0 : 1][k]);
  }
}

TEST(ModelingCommands, TheSliceCommandTakesItsPlaneWaitsForEnterAndKeepsBothFeaturesSelected) {
  McDesk d;
  rGeoFeature* g = d.AddGeo(&d.root, {zstest::QuadBox(10, rVector(100, 0, 30))}, "Geometry");
  d.Evaluate();
  d.features.AddFeature(g);

  // Escape ends it with nothing changed.
  ASSERT_TRUE(d.Run("geoClipDivideFeature"));
  ASSERT_TRUE(d.clip.IsActive());
  McExpectNear(d.clip.GetSlicePoint(), rVector(100, 0, 30));  // the box's centre, along +Z
  McExpectNear(d.clip.GetSliceNormal(), rVector(0, 0, 1));
  // The translate and rotate utilities run above it on the plane's frame.
  EXPECT_TRUE(d.translate.IsActive());
  EXPECT_TRUE(d.rotate.IsActive());
  McExpectNear(d.app.GetObjectMatrix().GetP(), rVector(100, 0, 30));
  McExpectNear(d.app.GetObjectMatrix().GetA(), rVector(0, 0, 1));
  // A step of either moves the plane: its point, its normal the frame's Z.
  d.translate.UpdateWorldPosition(rVector(97, 0, 30));
  McExpectNear(d.clip.GetSlicePoint(), rVector(97, 0, 30));
  rMatrix turned;
  turned.SetWPR(0, 90, 0);
  d.rotate.UpdateAbsoluteRotation(turned);
  McExpectNear(d.clip.GetSliceNormal(), turned.GetA());
  McExpectNear(d.clip.GetSlicePoint(), rVector(97, 0, 30));
  d.manager.Abort(true);
  EXPECT_FALSE(d.translate.IsActive());
  EXPECT_FALSE(d.rotate.IsActive());
  EXPECT_FALSE(d.clip.IsActive());
  EXPECT_EQ(d.root.GetChildCount(), 1);
  EXPECT_EQ(static_cast<rPolyMesh*>(g->GetGeometry().GetSet(0))->PolygonCount(), 6);

  ASSERT_TRUE(d.Run("geoClipDivideFeature"));
  // Planes that are none are refused; the last one stays.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(d.clip.SetSlicePlane(rVector(0, 0, 0), rVector(0, 0, 0)));
  EXPECT_FALSE(d.clip.SetSlicePlane(rVector(0, nan, 0), rVector(1, 0, 0)));
  EXPECT_FALSE(d.clip.SetSlicePlane(rVector(0, 0, 0), rVector(0, 0, nan)));
  McExpectNear(d.clip.GetSlicePoint(), rVector(100, 0, 30));
  // A plane past the box: Enter warns and the command waits on.
  ASSERT_TRUE(d.clip.SetSlicePlane(rVector(0, 0, 0), rVector(1, 0, 0)));
  McExpectNear(d.app.GetObjectMatrix().GetA(), rVector(1, 0, 0));
  d.manager.CommandEnter();
  EXPECT_TRUE(d.clip.IsActive());
  EXPECT_TRUE(d.translate.IsActive() && d.rotate.IsActive()) << "a refused plane is placed again";
  ASSERT_FALSE(d.errors.warnings.empty());
  EXPECT_NE(d.errors.warnings.back().find("geoClipDivideFeature"), std::string::npos);
  EXPECT_EQ(d.root.GetChildCount(), 1);
  ASSERT_TRUE(d.clip.SetSlicePlane(rVector(95, 0, 0), rVector(-1, 0, 0)));
  // Enter pressed in the view reaches the utility on top: the same.
  rCommandEvent enter;
  enter.Set(rCommandEvent::KeyDown, 0, 13, 0, 0);
  rWindowData flat;
  d.manager.ProcessEvent(&enter, &flat);
  EXPECT_FALSE(d.clip.IsActive());
  EXPECT_FALSE(d.translate.IsActive() || d.rotate.IsActive());
  ASSERT_EQ(d.root.GetChildCount(), 2);
  auto* front = dynamic_cast<rGeoFeature*>(g->GetNextSibling());
  ASSERT_NE(front, nullptr);
  ASSERT_EQ(d.features.Count(), 2);
  EXPECT_EQ(d.features.GetFeature(0), g);
  EXPECT_EQ(d.features.GetFeature(1), front);
  // Against the normal (-X) the feature keeps x >= 95; the rest is new.
  rVector lo, hi;
  g->GetGeometry().GetBoundingBox(lo, hi);
  McExpectNear(lo, rVector(95, -10, 20));
  front->GetGeometry().GetBoundingBox(lo, hi);
  McExpectNear(hi, rVector(95, 10, 40));
  EXPECT_EQ(d.geometry.Count(), 2);

  // Written and read back, the component keeps both halves.
  rMemoryStream out;
  ASSERT_TRUE(rFeatureLoader::Write(&out, g));
  ASSERT_TRUE(rFeatureLoader::Write(&out, front));
  rRootFeature root2;
  rGeoContainer geometry2;
  root2.SetGeometry(&geometry2);
  rMemoryStream in(out.GetText());
  for (int k = 0; k < 2; ++k) {
    rStringToken keyword;
    in >> keyword;
    ASSERT_NE(rFeatureLoader::Load(&in, "Feature", &root2), nullptr) << rFeatureLoader::GetLastError().c_str();
  }
  ASSERT_EQ(root2.GetChildCount(), 2);
  EXPECT_EQ(root2.GetChild(1)->GetName(), front->GetName());
  for (int k = 0; k < 2; ++k) {
    auto* read = dynamic_cast<rGeoFeature*>(root2.GetChild(k));
    ASSERT_NE(read, nullptr);
    auto* mesh = dynamic_cast<rPolyMesh*>(read->GetGeometry().GetSet(0));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->PolygonCount(), 6);
    McSliceExpectClosed(*mesh);
  }
}

namespace {

// A gear outline, counter-clockwise: teeth of four corners between radii
// 40 and 50.
std::vector<std::pair<double, double>> McSliceGear(int teeth) {
  std::vector<std::pair<double, double>> c;
  for (int t = 0; t < teeth; ++t)
    for (auto [r, share] : {std::pair{40.0, 0.0}, {50.0, 0.2}, {50.0, 0.5}, {40.0, 0.7}}) {
      const double a = 2.0 * M_PI * (t + share) / teeth;
      c.push_back({r * std::cos(a), r * std::sin(a)});
    }
  return c;
}

struct McProgressLog : rEventClient {
  void On(double f, const rString& text) { seen.push_back({f, text.Str()}); }
  std::vector<std::pair<double, std::string>> seen;
};

}  // namespace

TEST(ModelingCommands, SliceCapsManyHolesAndConcaveOutlinesIntoClosedSolids) {
  const double kOctagon = 4 * 9 * std::sin(M_PI / 4), k16 = 8 * 9 * std::sin(M_PI / 8);  // the holes' areas
  struct Case {
    const char* what;
    std::function<rPolyMesh*()> make;
    double whole;  // the volume, when known
    rVector point, normal;
    double backShare;  // of the volume
  } cases[] = {
      // Bridges between the holes run through the points of the next hole.
      {"a plate with 144 holes across its thickness", [] { return zstest::HolePlateMesh(12, 8); },
       4 * 144 * (100 - kOctagon), rVector(0, 0, 1.5), rVector(0, 0, 1), 1.5 / 4},
      // Through its centre: half of it.
      {"a plate with 16 holes of 16 corners, tilted", [] { return zstest::HolePlateMesh(4, 16); }, 4 * 16 * (100 - k16),
       rVector(20, 20, 2), rVector(0.05, -0.03, 1), 0.5},
      {"a gear across its height", [] { return McSlicePrism(McSliceGear(90), 0, 10); }, 0, rVector(0, 0, 3),
       rVector(0, 0, -1), 0.7},
      // The top and bottom cross the plane at many teeth: cut as triangles.
      {"a gear along its axis", [] { return McSlicePrism(McSliceGear(90), 0, 10); }, 0, rVector(0, 0, 0),
       rVector(1, 0.3, 0), 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    McDesk d;
    rPolyMesh* mesh = c.make();
    rGeoFeature* g = d.AddGeo(&d.root, {mesh}, "Geometry");
    const double whole = rMeshOps::SignedVolume6(*mesh) / 6.0;
    ASSERT_GT(whole, 0.0) << "the fixture is inside out";
    if (c.whole > 0) {
      ASSERT_NEAR(whole, c.whole, 1e-9 * whole);
    }
    d.Evaluate();
    rString why;
    rGeoFeature* front = rFeatureClipCommand::Slice(g, c.point, c.normal, &why);
    ASSERT_NE(front, nullptr) << why.c_str();
    const McSliceHalf halves[2] = {McSliceMeasure(*g), McSliceMeasure(*front)};
    EXPECT_NEAR(halves[0].volume, c.backShare * whole, 1e-6 * whole);
    EXPECT_NEAR(halves[1].volume, (1 - c.backShare) * whole, 1e-6 * whole);
  }
}

TEST(ModelingCommands, ALargeSliceReportsItsProgress) {
  rProgressContext context;
  context.MakeCurrent();
  McProgressLog log;
  Connect(context.GetProgressEvent(), &log, &McProgressLog::On, &log);
  McDesk d;
  // A small cut says nothing.
  rGeoFeature* box = d.AddGeo(&d.root, {zstest::QuadBox(10)}, "Box");
  // 20 880 faces.
  rGeoFeature* plate = d.AddGeo(&d.root, {zstest::HolePlateMesh(36, 8)}, "Geometry");
  d.Evaluate();
  ASSERT_NE(rFeatureClipCommand::Slice(box, rVector(0, 0, 0), rVector(0, 0, 1)), nullptr);
  EXPECT_TRUE(log.seen.empty());
  ASSERT_NE(rFeatureClipCommand::Slice(plate, rVector(0, 0, 2), rVector(0, 0, 1)), nullptr);
  ASSERT_GE(log.seen.size(), 12u);
  EXPECT_EQ(log.seen.front(), (std::pair<double, std::string>{-1.0, "Slicing Geometry"}));
  EXPECT_EQ(log.seen.back().first, 2.0);
  // The share done grows to the whole, through the cut and the caps.
  double last = 0.0;
  bool capping = false;
  for (std::size_t i = 1; i + 1 < log.seen.size(); ++i) {
    EXPECT_GE(log.seen[i].first, last);
    EXPECT_LE(log.seen[i].first, 1.0);
    last = log.seen[i].first;
    capping |= last > 0.6 && last < 0.95;
  }
  EXPECT_EQ(last, 1.0);
  EXPECT_TRUE(capping) << "no report while capping";
  EXPECT_EQ(context.GetDepth(), 0);
}

TEST(ModelingCommands, SliceRefusesGeometryBeyondTheRangeOfItsArithmetic) {
  McDesk d;
  // An L-shaped prism spanning ±1e160: its cap would need products beyond
  // the range of doubles.
  const double s = 1e160;
  auto* prism = new rPolyMesh();
  std::vector<rPolyPoint*> lo, hi;
  for (auto [x, y] : {std::pair{-s, -s}, {s, -s}, {s, 0.0}, {0.0, 0.0}, {0.0, s}, {-s, s}}) {
    lo.push_back(prism->AddPoint(x, y, -s));
    hi.push_back(prism->AddPoint(x, y, s));
  }
  for (std::size_t i = 0; i < lo.size(); ++i) {
    rPolygon* f = prism->NewPolygon();
    for (rPolyPoint* p : {lo[i], lo[(i + 1) % lo.size()], hi[(i + 1) % lo.size()], hi[i]}) f->AddVertex(p);
  }
  rPolygon* bottom = prism->NewPolygon();
  for (std::size_t i = lo.size(); i-- > 0;) bottom->AddVertex(lo[i]);
  rPolygon* top = prism->NewPolygon();
  for (rPolyPoint* p : hi) top->AddVertex(p);
  prism->Update(true);
  rGeoFeature* g = d.AddGeo(&d.root, {prism}, "Huge");
  d.Evaluate();
  rString why;
  EXPECT_EQ(rFeatureClipCommand::Slice(g, rVector(0, 0, 0), rVector(0, 0, 1), &why), nullptr);
  EXPECT_NE(why.Str().find("cannot be cut"), std::string::npos) << why.c_str();
  EXPECT_EQ(g->GetGeometry().GetSet(0), prism);
  EXPECT_EQ(prism->PolygonCount(), 8);
  EXPECT_EQ(d.root.GetChildCount(), 1);
}
