// The picks of the geometry selections: a click on a box seen from above
// puts into each selection what its kind takes (the mesh, the face, the
// nearest corner, the nearest edge, the feature that made the mesh), a plain
// click elsewhere clears it, and Shift adds. New faces, polylines and curves
// are drawn from clicked corners.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "editscene.h"
#include "foundation/rstream.h"
#include "scene/rgeocontainer.h"
#include "scene/rlineset.h"
#include "service/rautoselectcommand.h"
#include "service/rfeature.h"
#include "service/rfeatures.h"
#include "service/rgeoselection.h"
#include "service/rmodelingcommands.h"

namespace {

using GpCE = rCommandEvent;

struct GeoPickDesk : editscene::Scene {
  rGeoSetSelection sets;
  rPolygonSelection faces;
  rPointSelection points;
  rEdgeSelection edges;
  rFeatureSelection features;
  rClickSelectCommand click;
  rDsgElement* box = nullptr;    // cube of half size 1 at the origin (top z = 1)
  rDsgElement* other = nullptr;  // the same at x = 4
  rPrimitiveBoxFeature maker;

  GeoPickDesk() {
    box = boxes.AddBox("box", 0.0, 0.0, 0.0);
    other = boxes.AddBox("other", 4.0, 0.0, 0.0);
    boxscene::Scene::MeshOf(box)->SetFeatureObject(&maker);
    for (rSelection* s : std::initializer_list<rSelection*>{&sets, &faces, &points, &edges, &features})
      manager.GetSelectionPool()->Register(s);
    manager.RegisterCommand("selClickSelect", &click);
  }
  ~GeoPickDesk() {
    manager.Abort();
    for (rSelection* s : std::initializer_list<rSelection*>{&sets, &faces, &points, &edges, &features}) {
      s->Clear();
      manager.GetSelectionPool()->UnRegister(s);
    }
  }
  // A click on the top face (z = 1) at (x, y).
  void ClickTop(double x, double y, int state = 0) {
    int px = 0, py = 0;
    AimDown(rVector(x, y, 1.0), px, py);
    Send(GpCE::Press, px, py, editscene::kLeft | state);
    Send(GpCE::Release, px, py, editscene::kLeft | state | GpCE::Click);
  }
  rPolyMesh* Mesh(rDsgElement* e) const { return static_cast<rPolyMesh*>(boxscene::Scene::MeshOf(e)); }
};

}  // namespace

TEST(GeoPicks, AClickFillsEachSelectionWithWhatItsKindTakes) {
  GeoPickDesk d;
  rGeoSetSelectCommand setPick;
  rPolygonSelectCommand facePick;
  rPointSelectCommand pointPick;
  rEdgeSelectCommand edgePick;
  rFeatureSelectCommand featurePick;
  rPolyMesh* mesh = d.Mesh(d.box);

  ASSERT_TRUE(d.manager.Execute(&setPick));
  d.ClickTop(0.95, 0.0);
  ASSERT_EQ(d.sets.Count(), 1);
  EXPECT_EQ(d.sets.GetGeoSet(0), mesh);
  EXPECT_EQ(d.sets.GetItemIndex(0), -1);

  ASSERT_TRUE(d.manager.Execute(&facePick));
  d.ClickTop(0.95, 0.0);
  ASSERT_EQ(d.faces.Count(), 1);
  rPolygon* face = mesh->GetPolygon(d.faces.GetItemIndex(0));
  ASSERT_NE(face, nullptr);
  EXPECT_NEAR(face->GetNormal().z, 1.0, 1e-9);

  ASSERT_TRUE(d.manager.Execute(&pointPick));
  d.ClickTop(0.9, 0.8);
  ASSERT_EQ(d.points.Count(), 1);
  const rVector corner = mesh->GetPoint(d.points.GetItemIndex(0))->position;
  EXPECT_EQ(corner, rVector(1.0, 1.0, 1.0));

  ASSERT_TRUE(d.manager.Execute(&edgePick));
  d.ClickTop(0.95, 0.0);
  ASSERT_EQ(d.edges.Count(), 1);
  const rEdge* edge = mesh->Edges()[std::size_t(d.edges.GetItemIndex(0))];
  EXPECT_EQ(edge->p0->position.x, 1.0);
  EXPECT_EQ(edge->p1->position.x, 1.0);
  EXPECT_EQ(edge->p0->position.z, 1.0);
  EXPECT_EQ(edge->p1->position.z, 1.0);

  // Features: the box's mesh names its feature; the other box has none.
  ASSERT_TRUE(d.manager.Execute(&featurePick));
  d.ClickTop(0.0, 0.0);
  ASSERT_EQ(d.features.Count(), 1);
  EXPECT_EQ(d.features.GetFeature(0), &d.maker);
  EXPECT_EQ(d.features.GetItemElement(0), d.box);
  d.ClickTop(4.0, 0.0);  // nothing a feature made: a plain click clears
  EXPECT_EQ(d.features.Count(), 0);
}

TEST(GeoPicks, APlainClickReplacesShiftAddsAndAClickOnNothingClears) {
  GeoPickDesk d;
  rPolygonSelectCommand facePick;
  ASSERT_TRUE(d.manager.Execute(&facePick));
  // Two triangles of the top face (on either side of either diagonal).
  d.ClickTop(0.9, -0.5);
  d.ClickTop(-0.9, 0.5, GpCE::Shift);
  d.ClickTop(4.5, 0.5, GpCE::Shift);
  ASSERT_EQ(d.faces.Count(), 3);
  EXPECT_EQ(d.faces.GetItemSet(2), d.Mesh(d.other));
  d.ClickTop(4.5, 0.5);
  ASSERT_EQ(d.faces.Count(), 1);
  EXPECT_EQ(d.faces.GetItemSet(0), d.Mesh(d.other));
  d.ClickTop(20.0, 0.0);
  EXPECT_EQ(d.faces.Count(), 0);
}

TEST(GeoPicks, ANewFaceTakesTheClickedCornersOfItsMeshOnEnter) {
  GeoPickDesk d;
  // The box shows the copy of a geometry feature's own mesh.
  rGeoFeature geo;
  rPolyMesh* own = d.Mesh(d.box)->Clone();
  geo.AddMesh(own);
  d.Mesh(d.box)->SetFeatureObject(&geo);
  d.Mesh(d.box)->SetLinkedSet(own);
  const int before = own->PolygonCount();
  rPolygonCreateCommand create;

  // Fewer than three corners make no face.
  d.sets.AddGeoSet(d.Mesh(d.box));
  ASSERT_TRUE(d.manager.Execute(&create));
  d.ClickTop(0.9, 0.9);
  d.ClickTop(4.0, 0.0);  // another mesh: not taken
  EXPECT_EQ(create.GetCorners().size(), 1u);
  d.manager.CommandEnter();
  EXPECT_FALSE(create.IsActive());
  EXPECT_EQ(own->PolygonCount(), before);

  ASSERT_TRUE(d.manager.Execute(&create));
  d.manager.ClearWorldModified();
  EXPECT_TRUE(create.GetCorners().empty());
  d.ClickTop(0.9, 0.9);
  d.ClickTop(-0.9, 0.9);
  d.ClickTop(-0.9, -0.9);
  EXPECT_EQ(create.GetCorners().size(), 3u);
  d.manager.CommandEnter();
  EXPECT_FALSE(create.IsActive());
  ASSERT_EQ(own->PolygonCount(), before + 1);
  rPolygon* face = own->GetPolygon(before);
  ASSERT_EQ(face->VertexCount(), 3);
  EXPECT_EQ(face->GetVertex(0)->GetPoint()->position, rVector(1.0, 1.0, 1.0));
  EXPECT_EQ(face->GetVertex(1)->GetPoint()->position, rVector(-1.0, 1.0, 1.0));
  EXPECT_EQ(face->GetVertex(2)->GetPoint()->position, rVector(-1.0, -1.0, 1.0));
  EXPECT_TRUE(d.manager.IsWorldModified()) << "a new face would not be saved";
  d.Mesh(d.box)->SetFeatureObject(nullptr);
  d.Mesh(d.box)->SetLinkedSet(nullptr);

  // A feature without a mesh offers no corners, and a run on it leaves it
  // as it was.
  rGeoFeature bare;
  d.sets.Clear();
  d.features.ClearAndAddFeature(&bare);
  ASSERT_TRUE(d.manager.Execute(&create));
  d.ClickTop(0.9, 0.9);
  d.manager.CommandEnter();
  EXPECT_FALSE(create.IsActive());
  EXPECT_EQ(bare.GetGeometry().Count(), 0);
  d.features.Clear();
}

namespace {

// A geometry feature under a transform "Tx(10)" of a component's root; the
// root's geometry collects what evaluation shows. The boxes of the pick
// scene are no feature's, so a clicked corner comes in through the world.
struct LineDesk : GeoPickDesk, rEventClient {
  rRootFeature root;
  rGeoContainer shown;
  rGeoFeature* geo = nullptr;
  std::vector<std::string> errors;

  LineDesk() {
    root.SetGeometry(&shown);
    rFeatureNode* move = rFeatureLoader::Create("rTransformFeature");
    move->SetParameter("Transform", "Tx(10)");
    root.AddLastChild(move);
    geo = new rGeoFeature();
    geo->SetName("G");
    move->AddLastChild(geo);
    features.ClearAndAddFeature(geo);
    Connect(manager.GetErrorEvent(), this, &LineDesk::OnError, this);
  }
  ~LineDesk() {
    manager.Abort();
    features.Clear();
    sets.Clear();
    root.SetGeometry(nullptr);
  }
  void OnError(int, const rString& text) { errors.push_back(text.Str()); }
  void DoubleClickTop(double x, double y) {
    int px = 0, py = 0;
    AimDown(rVector(x, y, 1.0), px, py);
    ClickTop(x, y);
    Send(GpCE::Press, px, py, editscene::kLeft | GpCE::DoubleClick);
    Send(GpCE::Release, px, py, editscene::kLeft | GpCE::DoubleClick);
  }
  std::vector<rLineSet*> LineSets() const {
    std::vector<rLineSet*> out;
    for (int i = 0; i < geo->GetGeometry().Count(); ++i)
      if (auto* l = dynamic_cast<rLineSet*>(geo->GetGeometry().GetSet(i))) out.push_back(l);
    return out;
  }
  // The shown copies of the feature's line sets.
  int ShownLineSets() const {
    int n = 0;
    for (int i = 0; i < shown.Count(); ++i) n += dynamic_cast<rLineSet*>(shown.GetSet(i)) != nullptr;
    return n;
  }
};

// The points of a polyline, in order.
std::vector<rVector> LinePoints(const rLine* line) {
  std::vector<rVector> out;
  if (line)
    for (const rLinePoint* p : line->Points()) out.push_back(p->position);
  return out;
}

// Corners of the box's top face seen in the feature's coordinates (the
// feature sits 10 along X).
const rVector kA(-9.0, 1.0, 1.0), kB(-11.0, 1.0, 1.0), kC(-11.0, -1.0, 1.0), kD(-9.0, -1.0, 1.0);

}  // namespace

TEST(LineCreate, ClicksMakeAPolylineAndEveryWayOfEndingKeepsOrTakesItBack) {
  // Each step: a click near a top corner ('a' .. 'd'), Backspace 'b', Enter
  // 'e', Escape 'x', a right press 'r', a double click on 'c' 'D', an abort
  // 'A'.
  struct Case {
    const char* name;
    const char* steps;
    std::vector<rVector> line;  // empty: nothing stays
    bool error;
  };
  const Case cases[] = {
      {"two points and Enter", "a c e", {kA, kB}, false},
      {"Backspace takes the last point back", "a c C b d e", {kA, kB, kD}, false},
      {"Backspace on nothing does nothing", "b a c e", {kA, kB}, false},
      {"the same corner twice in a row counts once", "a a c e", {kA, kB}, false},
      {"a closed outline comes back to its start", "a c C a e", {kA, kB, kC, kA}, false},
      {"a double click on the last point ends", "a c D", {kA, kB}, false},
      {"a right click ends", "a c r", {kA, kB}, false},
      {"Escape takes everything back", "a c C x", {}, false},
      {"an abort takes everything back", "a c A", {}, false},
      {"one point is refused and taken back", "a e", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineDesk d;
    rLineCreateCommand create;
    ASSERT_TRUE(d.manager.Execute(&create));
    d.manager.ClearWorldModified();
    bool drawnWhileRunning = false;
    for (const char* s = c.steps; *s; ++s) {
      switch (*s) {
        case 'a': d.ClickTop(0.9, 0.9); break;
        case 'c': d.ClickTop(-0.9, 0.9); break;
        case 'C': d.ClickTop(-0.9, -0.9); break;
        case 'd': d.ClickTop(0.9, -0.9); break;
        case 'D': d.DoubleClickTop(-0.9, 0.9); break;
        case 'b': d.Key(8); break;
        case 'e': d.Key(13); break;
        case 'x': d.Key(27); break;
        case 'r': d.Send(GpCE::Press, 400, 300, GpCE::RightButton); break;
        case 'A': d.manager.Abort(true); break;
        default: break;
      }
      // Two points or more are drawn as they come.
      if (create.IsActive() && create.GetPoints().size() >= 2) drawnWhileRunning = d.ShownLineSets() == 1;
    }
    EXPECT_FALSE(create.IsActive());
    EXPECT_EQ(d.errors.size(), c.error ? 1u : 0u);
    const std::vector<rLineSet*> sets = d.LineSets();
    if (c.line.empty()) {
      EXPECT_TRUE(sets.empty()) << "a set was left behind";
      EXPECT_EQ(d.ShownLineSets(), 0);
      EXPECT_FALSE(d.manager.IsWorldModified());
      continue;
    }
    EXPECT_TRUE(drawnWhileRunning);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0]->GetName(), "Line");
    ASSERT_EQ(sets[0]->LineCount(), 1);
    EXPECT_EQ(LinePoints(sets[0]->GetLine(0)), c.line);
    EXPECT_EQ(sets[0]->GetCurve(), nullptr);
    EXPECT_EQ(d.ShownLineSets(), 1);
    EXPECT_TRUE(d.manager.IsWorldModified());
  }
}

TEST(LineCreate, ASelectedLineSetGetsTheNewPolylineAndEscapeLeavesItAsItWas) {
  LineDesk d;
  auto* path = new rLineSet();
  path->SetName("path");
  path->NewLine(path->AddPoint(rVector(0, 0, 0)), path->AddPoint(rVector(5, 0, 0)));
  d.geo->GetGeometry().AddSet(path, true);
  d.geo->AddMesh(new rPolyMesh());  // a mesh first: the line set is still found
  d.geo->LocalUpdate(nullptr);
  // The selected set is the shown copy: the feature's own set is drawn into.
  rGeoSet* copy = nullptr;
  for (int i = 0; i < d.shown.Count(); ++i)
    if (d.shown.GetSet(i)->GetLinkedSet() == path) copy = d.shown.GetSet(i);
  ASSERT_NE(copy, nullptr);
  d.sets.AddGeoSet(copy);
  rLineCreateCommand create;

  ASSERT_TRUE(d.manager.Execute(&create));
  d.ClickTop(0.9, 0.9);
  d.ClickTop(-0.9, 0.9);
  EXPECT_EQ(create.GetLineSet(), path);
  EXPECT_EQ(path->LineCount(), 2);
  d.Key(27);
  ASSERT_EQ(d.LineSets().size(), 1u);
  EXPECT_EQ(path->PointCount(), 2);
  ASSERT_EQ(path->LineCount(), 1);
  EXPECT_EQ(LinePoints(path->GetLine(0)), (std::vector<rVector>{rVector(0, 0, 0), rVector(5, 0, 0)}));

  ASSERT_TRUE(d.manager.Execute(&create));
  d.ClickTop(0.9, 0.9);
  d.ClickTop(-0.9, 0.9);
  d.manager.CommandEnter();
  EXPECT_FALSE(create.IsActive());
  ASSERT_EQ(path->LineCount(), 2);
  EXPECT_EQ(LinePoints(path->GetLine(1)), (std::vector<rVector>{kA, kB}));
  EXPECT_EQ(path->PointCount(), 4);
}

TEST(LineCreate, ASetOrFeatureThatGoesWhileDrawingIsMadeAgainOrRefused) {
  {
    LineDesk d;
    rLineCreateCommand create;
    ASSERT_TRUE(d.manager.Execute(&create));
    d.ClickTop(0.9, 0.9);
    d.ClickTop(-0.9, 0.9);
    ASSERT_EQ(d.LineSets().size(), 1u);
    delete d.LineSets()[0];  // the set is deleted elsewhere
    d.Key(13);
    EXPECT_TRUE(d.errors.empty());
    ASSERT_EQ(d.LineSets().size(), 1u);
    EXPECT_EQ(LinePoints(d.LineSets()[0]->GetLine(0)), (std::vector<rVector>{kA, kB}));
  }
  LineDesk d;
  rLineCreateCommand create;
  ASSERT_TRUE(d.manager.Execute(&create));
  d.ClickTop(0.9, 0.9);
  d.ClickTop(-0.9, 0.9);
  delete d.geo;
  d.geo = nullptr;
  d.ClickTop(-0.9, -0.9);
  d.Key(13);
  EXPECT_FALSE(create.IsActive());
  ASSERT_EQ(d.errors.size(), 1u);
  EXPECT_NE(d.errors[0].find("gone"), std::string::npos) << d.errors[0];
}

TEST(LineCreate, NothingToDrawIntoIsRefusedAtTheStart) {
  LineDesk d;
  d.features.Clear();
  rLineCreateCommand create;
  d.manager.Execute(&create);
  EXPECT_FALSE(create.IsActive());
  ASSERT_EQ(d.errors.size(), 1u);
  EXPECT_NE(d.errors[0].find("geoLineCreate"), std::string::npos);
}

TEST(CurveCreate, FourControlPointsMakeABezierCurveThatIsWrittenAndReadBack) {
  LineDesk d;
  rCurveCreateCommand create;
  ASSERT_TRUE(d.manager.Execute(&create));
  d.ClickTop(0.9, 0.9);
  d.ClickTop(-0.9, 0.9);
  d.ClickTop(-0.9, -0.9);
  d.ClickTop(0.9, -0.9);
  d.Key(13);
  EXPECT_FALSE(create.IsActive());
  EXPECT_TRUE(d.errors.empty());

  rMemoryStream out;
  ASSERT_TRUE(rFeatureLoader::Write(&out, d.geo));
  rRootFeature back;
  rMemoryStream in(out.GetText());
  rStringToken keyword;
  in >> keyword;
  auto* read = dynamic_cast<rGeoFeature*>(rFeatureLoader::Load(&in, "Feature", &back));
  ASSERT_NE(read, nullptr) << rFeatureLoader::GetLastError().c_str();
  ASSERT_EQ(read->GetGeometry().Count(), 1);
  auto* set = dynamic_cast<rLineSet*>(read->GetGeometry().GetSet(0));
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->GetName(), "Curve");
  const rCurve* curve = set->GetCurve();
  ASSERT_NE(curve, nullptr);
  const rVector controls[] = {kA, kB, kC, kD};
  ASSERT_EQ(curve->ControlPointCount(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(*curve->GetControlPoint(i), controls[i]) << i;
  // One polyline of samples from the first control point to the last,
  // through the cubic's middle (P0 + 3 P1 + 3 P2 + P3) / 8.
  ASSERT_EQ(set->LineCount(), 1);
  const std::vector<rVector> samples = LinePoints(set->GetLine(0));
  ASSERT_EQ(samples.size(), 49u);
  EXPECT_EQ(samples.front(), kA);
  EXPECT_EQ(samples.back(), kD);
  const rVector middle = (kA + kB * 3.0 + kC * 3.0 + kD) * (1.0 / 8.0);
  EXPECT_NEAR((samples[24] - middle).Length(), 0.0, 1e-12);
}

TEST(CurveCreate, SamplesFollowTheControlPolygonsDegree) {
  // Two control points: a straight line; three: the quadratic's middle is
  // (P0 + 2 P1 + P2) / 4; one: the point itself.
  const rVector p0(0, 0, 0), p1(4, 8, 0), p2(8, 0, 2);
  const auto line = rCurveCreateCommand::Sample({p0, p2});
  ASSERT_EQ(line.size(), 17u);
  for (std::size_t i = 0; i < line.size(); ++i)
    EXPECT_NEAR((line[i] - (p0 + (p2 - p0) * (double(i) / 16.0))).Length(), 0.0, 1e-12);
  const auto quad = rCurveCreateCommand::Sample({p0, p1, p2});
  ASSERT_EQ(quad.size(), 33u);
  EXPECT_NEAR((quad[16] - (p0 + p1 * 2.0 + p2) * 0.25).Length(), 0.0, 1e-12);
  EXPECT_EQ(rCurveCreateCommand::Sample({p1}), (std::vector<rVector>{p1}));
}
