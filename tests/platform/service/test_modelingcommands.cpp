// The modelling commands run headless on a small feature tree with injected
// selections: each main path changes the tree or the feature's own sets
// (so the change survives the next evaluation), and each refuses, with an
// error naming it, when what it needs is not selected.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "foundation/rstream.h"
#include "rt/rtcommand.h"
#include "scene/rgeocontainer.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"
#include "service/r3dwindowdata.h"
#include "service/rcommandevent.h"
#include "service/rcommandmanager.h"
#include "service/rfeature.h"
#include "service/rfeatures.h"
#include "service/rgeoselection.h"
#include "service/rmodelingcommands.h"
#include "service/rselection.h"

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
  rRootFeature root;
  rGeoContainer geometry;

  rFeatureCreateCommand create;
  rFeatureFreezeCommand freeze;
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
    for (rSelection* s : std::initializer_list<rSelection*>{&features, &sets, &faces, &edges})
      manager.GetSelectionPool()->Register(s);
    root.SetGeometry(&geometry);
    features.SetRoot(&root);
    struct {
      const char* name;
      rCommand* cmd;
    } table[] = {{"geoCreateFeature", &create},
                 {"geoFreezeFeature", &freeze},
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
    for (rSelection* s : std::initializer_list<rSelection*>{&features, &sets, &faces, &edges})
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

TEST(ModelingCommands, MergeJoinsGeometryFeaturesAndClipSaysItCannotSlice) {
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
  EXPECT_TRUE(d.Run("geoClipDivideFeature"));
  EXPECT_EQ(a->GetGeometry().Count(), 1);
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
