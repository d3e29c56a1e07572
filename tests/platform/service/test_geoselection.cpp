// Selections of geometry sets, their primitives and features.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "scene/rdsgnode.h"
#include "scene/rgeocontainer.h"
#include "scene/rlineset.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"
#include "service/rcommand.h"
#include "service/rfeature.h"
#include "service/rfeatures.h"
#include "service/rgeoselection.h"
#include "service/rselection.h"

namespace {

// A unit square of two triangles: 4 points, 2 polygons, 5 edges.
rPolyMesh* Square() {
  auto* m = new rPolyMesh();
  rPolyPoint* p[4] = {m->AddPoint(0, 0, 0), m->AddPoint(1, 0, 0), m->AddPoint(1, 1, 0), m->AddPoint(0, 1, 0)};
  // A fan around p[0]: t = 0 gives points 0, 1, 2 and t = 1 gives 0, 2, 3. Both triangles use the
  // side from 0 to 2, so six sides make five edges.
  for (int t = 0; t < 2; ++t) {
    rPolygon* poly = m->NewPolygon();
    poly->AddVertex(p[0]);
    poly->AddVertex(p[t + 1]);
    poly->AddVertex(p[t + 2]);
  }
  m->Update(true);
  return m;
}

// A line set with three points and one line through them.
rLineSet* Polyline() {
  auto* l = new rLineSet();
  rLinePoint* a = l->AddPoint(rVector(0, 0, 0));
  rLinePoint* b = l->AddPoint(rVector(1, 0, 0));
  rLinePoint* c = l->AddPoint(rVector(1, 1, 0));
  rLine* line = l->NewLine(a, b);
  // The third point joins the existing line, so point index 2 is valid while line index 0 stays
  // the only one.
  line->AddPoint(c);
  return l;
}

// Counts change events, not items, so a test can tell one change that covers several items from
// several changes.
struct ChangeCounter : rEventClient {
  void On(rSelection*) { ++n; }
  int n = 0;
};

// Its single state does nothing, because the tests only read whether the command is enabled and
// never execute it.
class NopCommand : public rCommand {
public:
  NopCommand() : rCommand(RunOnce) { AddState(&NopCommand::Run); }

private:
  void Run() {}
};

}  // namespace

TEST(GeoSelection, ClassesRegisterUnderTheirPoolNames) {
  rGeoSetSelection sets;
  rPointSelection points;
  rEdgeSelection edges;
  rPolygonSelection polygons;
  rLineSelection lines;
  rFeatureSelection features;
  rGeoEditSelection edit;
  const std::pair<rSelection*, const char*> names[] = {
      {&sets, "GeoSetSelection"},   {&points, "PointSelection"}, {&edges, "EdgeSelection"},
      {&polygons, "PolygonSelection"}, {&lines, "LineSelection"}, {&features, "FeatureSelection"},
      {&edit, "GeoEditSelection"}};
  rSelectionPool pool;
  for (const auto& [sel, name] : names) {
    EXPECT_STREQ(sel->GetClass(), name);
    pool.Register(sel);
  }
  // Looked up only after all seven are registered, so a class that took another's name would show
  // here.
  for (const auto& [sel, name] : names) EXPECT_EQ(pool.GetSelectionClass(name), sel);
  // The primitive selections are edit classes; the feature selection is not.
  EXPECT_NE(dynamic_cast<rGeoEditSelection*>(pool.GetSelectionClass("PointSelection")), nullptr);
  // The cast also gives null for a null pointer; the loop above has already shown that this name
  // finds the feature selection.
  EXPECT_EQ(dynamic_cast<rGeoEditSelection*>(pool.GetSelectionClass("FeatureSelection")), nullptr);
}

TEST(GeoSelection, PrimitiveClassesTakeOnlyTheirKindOfItem) {
  std::unique_ptr<rPolyMesh> mesh(Square());
  std::unique_ptr<rLineSet> polyline(Polyline());
  ASSERT_EQ(mesh->Edges().size(), 5u);
  rPointSelection points;
  rEdgeSelection edges;
  rPolygonSelection polygons;
  rLineSelection lines;
  rGeoSetSelection sets;
  struct Case {
    rGeoEditSelection* sel;
    rGeoSet* set;
    // -1 stands for the set as a whole, which the set selection takes and the point selection
    // refuses.
    int index;
    bool taken;
  };
  // The rows share the selections, so taken items pile up in row order and the checks after the
  // loop depend on it. Each kind is tried at its last valid index and one past it: the mesh has
  // points 0 to 3, edges 0 to 4 and polygons 0 and 1.
  const Case cases[] = {
      {&points, mesh.get(), 3, true},      {&points, mesh.get(), 4, false},    {&points, polyline.get(), 2, true},
      {&points, mesh.get(), -1, false},    {&edges, mesh.get(), 4, true},      {&edges, mesh.get(), 5, false},
      {&edges, polyline.get(), 0, false},  {&polygons, mesh.get(), 1, true},   {&polygons, mesh.get(), 2, false},
      {&polygons, polyline.get(), 0, false}, {&lines, polyline.get(), 0, true}, {&lines, polyline.get(), 1, false},
      {&lines, mesh.get(), 0, false},      {&sets, mesh.get(), -1, true},      {&sets, mesh.get(), 0, false},
      {&points, nullptr, 0, false},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(std::string(tc.sel->GetClass()) + " index " + std::to_string(tc.index));
    EXPECT_EQ(tc.sel->AddItem(tc.set, tc.index), tc.taken);
    if (tc.taken) {
      EXPECT_FALSE(tc.sel->AddItem(tc.set, tc.index));  // held already
    }
  }
  // Of the five point rows only mesh point 3 and line set point 2 were taken, and the repeated
  // adds left no second copy.
  EXPECT_EQ(points.Count(), 2);
  EXPECT_EQ(points.GetItemSet(1), polyline.get());
  EXPECT_EQ(points.GetItemIndex(1), 2);
  EXPECT_EQ(points.GetItemIndex(5), -1);
  EXPECT_EQ(sets.GetGeoSet(0), mesh.get());
  EXPECT_EQ(sets.GetGeoSet(1), nullptr);
}

TEST(GeoSelection, SelectedPrimitivesAreMarkedWhileHighlighted) {
  std::unique_ptr<rPolyMesh> mesh(Square());
  rPolygonSelection polygons;
  ChangeCounter changed;
  Connect(polygons.GetSelectionChangedEvent(), &changed, &ChangeCounter::On, &changed);
  polygons.AddItem(mesh.get(), 0);
  polygons.AddItem(mesh.get(), 1);
  EXPECT_TRUE(mesh->GetPolygon(0)->TestFlag(rPrimSelected));
  EXPECT_EQ(mesh->GetSelectedPrimitives(), 2);
  EXPECT_TRUE(polygons.RemoveItem(mesh.get(), 0));
  EXPECT_FALSE(polygons.RemoveItem(mesh.get(), 0));
  EXPECT_FALSE(mesh->GetPolygon(0)->TestFlag(rPrimSelected));
  EXPECT_EQ(mesh->GetSelectedPrimitives(), 1);
  // Only the marks go; polygon 1 stays in the selection, which is why HilightAll can mark it again
  // without a new add.
  polygons.UnHilightAll();
  EXPECT_FALSE(mesh->GetPolygon(1)->TestFlag(rPrimSelected));
  EXPECT_EQ(mesh->GetSelectedPrimitives(), 0);
  polygons.HilightAll();
  EXPECT_TRUE(mesh->GetPolygon(1)->TestFlag(rPrimSelected));
  EXPECT_EQ(mesh->GetSelectedPrimitives(), 1);
  // Polygon 1 is still held, so the toggle removes it; true means that something changed, not that
  // the item is now selected.
  EXPECT_TRUE(polygons.ToggleItem(mesh.get(), 1));
  EXPECT_EQ(polygons.Count(), 0);
  EXPECT_TRUE(polygons.ClearAndAddItem(mesh.get(), 0));
  EXPECT_TRUE(polygons.ClearAndAddItem(mesh.get(), 1));  // one change each
  EXPECT_EQ(polygons.Count(), 1);
  EXPECT_FALSE(mesh->GetPolygon(0)->TestFlag(rPrimSelected));
  polygons.Clear();
  EXPECT_FALSE(mesh->GetPolygon(1)->TestFlag(rPrimSelected));
  EXPECT_EQ(mesh->GetSelectedPrimitives(), 0);
  // Two adds, one successful removal, the toggle, two ClearAndAddItem calls and the Clear make 7.
  // The refused second removal and the two highlight calls raise no event.
  EXPECT_EQ(changed.n, 7);
  polygons.Clear();  // already empty: no change
  EXPECT_EQ(changed.n, 7);
}

TEST(GeoSelection, ASetThatDiesLeavesTheSelection) {
  // Declared before the selections and so destroyed after them: both are gone before the container
  // is.
  rGeoContainer container;
  rPolyMesh* doomed = Square();
  rPolyMesh* kept = Square();
  container.AddSet(doomed);
  container.AddSet(kept);
  rPointSelection points;
  rGeoSetSelection sets;
  // The doomed set's items sit on both sides of the kept one, so dropping them must not skip an
  // entry, and the kept item has to move from position 1 to 0.
  points.AddItem(doomed, 0);
  points.AddItem(kept, 1);
  points.AddItem(doomed, 2);
  sets.AddGeoSet(doomed);
  ChangeCounter changed;
  // Connected after the adds, so the count covers only what the set's death causes.
  Connect(points.GetSelectionChangedEvent(), &changed, &ChangeCounter::On, &changed);
  // Handlers of the change see only live sets.
  struct Reader : rEventClient {
    void On(rSelection* s) {
      auto* g = static_cast<rGeoSetSelection*>(s);
      // Reads the name through the set pointer, so an item must have left the selection before the
      // event is raised; otherwise this would touch a destroyed set.
      for (int i = 0; i < g->Count(); ++i) names.push_back(g->GetGeoSet(i)->GetName().c_str());
      ++n;
    }
    std::vector<std::string> names;
    int n = 0;
  } reader;
  Connect(sets.GetSelectionChangedEvent(), &reader, &Reader::On, &reader);
  container.RemoveSet(doomed);
  delete doomed;
  EXPECT_EQ(changed.n, 1);  // one change for all the set's items
  ASSERT_EQ(points.Count(), 1);
  EXPECT_EQ(points.GetItemSet(0), kept);
  EXPECT_EQ(sets.Count(), 0);
  EXPECT_EQ(reader.n, 1);
  // The selection goes on working, and dies before the set without harm.
  EXPECT_TRUE(points.AddItem(kept, 2));
  // Takes out both remaining items of the set, points 1 and 2, in one call; the next call finds
  // none and answers false.
  EXPECT_TRUE(points.RemoveSet(kept));
  EXPECT_FALSE(points.RemoveSet(kept));
  EXPECT_EQ(kept->GetSelectedPrimitives(), 0);
  {
    // This selection goes out of scope while it still holds a marked edge, so its destructor has
    // to take the mark off and bring the set's count back to 0.
    rEdgeSelection edges;
    edges.AddItem(kept, 0);
  }
  EXPECT_EQ(kept->GetSelectedPrimitives(), 0);
  EXPECT_FALSE(kept->Edges()[0]->TestFlag(rPrimSelected));
}

TEST(GeoSelection, CreateEntriesFollowTheSelectedSetsKind) {
  // The create entries of a set selection are enabled by what the one
  // selected set is: a mesh for polygons, a line set for lines.
  rGeoSetSelection sets;
  NopCommand createPolygon, createLine;
  struct Client : rEventClient {
    void On(rSelection*, rCommand* cmd, bool& enabled) {
      // Starting from false means that an empty selection, several sets or a set of the wrong kind
      // all leave the entry disabled.
      enabled = false;
      if (sel->Count() != 1) return;
      rGeoSet* set = sel->GetGeoSet(0);
      if (cmd == polygon) enabled = dynamic_cast<rPolyMesh*>(set) != nullptr;
      if (cmd == line) enabled = dynamic_cast<rLineSet*>(set) != nullptr;
    }
    rGeoSetSelection* sel = nullptr;
    rCommand* polygon = nullptr;
    rCommand* line = nullptr;
  } client;
  // Filled in before the handler is connected, because the handler uses sel without a null check.
  client.sel = &sets;
  client.polygon = &createPolygon;
  client.line = &createLine;
  for (auto [name, cmd] : {std::pair<const char*, rCommand*>{"Create Polygon", &createPolygon}, {"Create Line/Polyline", &createLine}}) {
    rSelection::CmdEntry* entry = sets.AddEntry(name, cmd, 0x1C0);
    ASSERT_NE(entry, nullptr);
    Connect(entry->GetEnableQueryEvent(), &client, &Client::On, &client);
    // Gives each command its starting state by hand. SetEnabled is not called again below, so the
    // later switches have to come from the changes of the selection itself.
    cmd->SetEnabled(sets.TestFlags(0x1C0, entry));
  }
  EXPECT_FALSE(createPolygon.IsEnabled());
  EXPECT_FALSE(createLine.IsEnabled());
  // Both sets are declared after the selection and the client, so they die first, while the
  // selection still holds them and the handler's client is still alive.
  std::unique_ptr<rPolyMesh> mesh(Square());
  std::unique_ptr<rLineSet> polyline(Polyline());
  sets.AddGeoSet(mesh.get());
  EXPECT_TRUE(createPolygon.IsEnabled());
  EXPECT_FALSE(createLine.IsEnabled());
  // Replaces the mesh by the line set, with -1 for the whole set, so exactly one set is selected
  // and the two commands swap states.
  sets.ClearAndAddItem(polyline.get(), -1);
  EXPECT_FALSE(createPolygon.IsEnabled());
  EXPECT_TRUE(createLine.IsEnabled());
  sets.AddGeoSet(mesh.get());  // two sets: neither
  EXPECT_FALSE(createPolygon.IsEnabled());
  EXPECT_FALSE(createLine.IsEnabled());
}

TEST(FeatureSelection, HoldsFeaturesWithTheirElementsAndDropsDeadOnes) {
  rRootFeature root;
  auto* a = new rGeoFeature();
  auto* b = new rGeoFeature();
  a->SetName("a");
  b->SetName("b");
  root.AddLastChild(a);
  root.AddLastChild(b);
  // Owned separately from the features so that the test can destroy it alone while the selection
  // still refers to it.
  auto element = std::make_unique<rDsgElement>("element");
  rFeatureSelection sel;
  ChangeCounter changed;
  Connect(sel.GetSelectionChangedEvent(), &changed, &ChangeCounter::On, &changed);

  EXPECT_TRUE(sel.ClearAndAddFeature(a, element.get()));
  EXPECT_TRUE(a->GetNodeSelected());
  EXPECT_TRUE(sel.AddFeature(b));
  EXPECT_FALSE(sel.AddFeature(b));
  // Neither the duplicate nor the null feature is added, and neither counts as a change.
  EXPECT_FALSE(sel.AddFeature(nullptr));
  ASSERT_EQ(sel.Count(), 2);
  EXPECT_EQ(sel.GetFeature(0), a);
  EXPECT_EQ(sel.GetItemElement(0), element.get());
  EXPECT_EQ(sel.GetItemElement(1), nullptr);
  EXPECT_EQ(sel.GetFeature(2), nullptr);
  EXPECT_EQ(sel.GetItemName(1), "b");
  EXPECT_TRUE(sel.ClearAndAddFeature(b));
  EXPECT_FALSE(a->GetNodeSelected());
  ASSERT_EQ(sel.Count(), 1);
  EXPECT_EQ(sel.GetFeature(0), b);
  // One change each for the two ClearAndAddFeature calls and the one successful AddFeature;
  // replacing two features by one is still a single change.
  EXPECT_EQ(changed.n, 3);

  // The node and root members are watched.
  sel.SetRoot(&root);
  sel.SetNode(element.get());
  EXPECT_EQ(sel.GetRoot(), &root);
  EXPECT_EQ(sel.GetNode(), element.get());
  // The same element is now both the node member and the element of item 0, so its death has to
  // clear two references while feature a stays selected.
  sel.ClearAndAddFeature(a, element.get());
  element.reset();
  EXPECT_EQ(sel.GetNode(), nullptr);
  EXPECT_EQ(sel.GetItemElement(0), nullptr);
  EXPECT_EQ(sel.GetFeature(0), a);

  // A selected feature that dies leaves the selection with a change.
  int before = changed.n;
  delete a;
  EXPECT_EQ(sel.Count(), 0);
  EXPECT_EQ(changed.n, before + 1);
  sel.AddFeature(b);
  EXPECT_TRUE(sel.RemoveFeature(b));
  EXPECT_FALSE(sel.RemoveFeature(b));
  EXPECT_FALSE(b->GetNodeSelected());
  // A null feature does not become an item: the count stays 0.
  sel.ClearAndAddFeature(nullptr);
  EXPECT_EQ(sel.Count(), 0);
}
