// The feature edit view on three components, the middle one holding a
// geometry feature under a transform: in edit modes 0, 2 and 7 the view opens
// when a geometry-edit class becomes current with the feature selected,
// isolates the feature (components detached, drawn grey, or neither) and closing puts
// back the components' order, their own materials and inheritance, and the
// feature's geometry in its node at its place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/rcommander.h"
#include "cubemesh.h"
#include "foundation/renvironment.h"
#include "foundation/rstorable.h"
#include "messagecollector.h"
#include "modelling/rfeatureeditview.h"
#include "scene/rdsgnode.h"
#include "scene/rgeocontainer.h"
#include "scene/rmaterial.h"
#include "scene/rtransforms.h"
#include "service/rcommandmanager.h"
#include "service/rfeatures.h"
#include "service/rgeoselection.h"
#include "service/rmodelingcommands.h"
#include "simcontext/rsimcontext.h"
#include "simulation/commands/rsimnodeselection.h"
#include "simulation/resource/rsimnodeclass.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"

namespace {

const char* const kFeatEditModeKey = "Modeling.Geometry.EditMode";

// Sets the edit mode for one test and takes it away afterwards.
struct FeatEditModeSetting {
  explicit FeatEditModeSetting(int mode) {
    rEnvironment::SetValue<rStoreInt>(rEnvironment::GetGlobal(), kFeatEditModeKey, rStoreInt(mode), 1);
  }
  ~FeatEditModeSetting() { rEnvironment::GetGlobal()->SetEntry(kFeatEditModeKey, nullptr, 0); }
};

// The x range of what a container holds.
std::pair<double, double> FeatEditXRange(const rGeoContainer* c) {
  rVector min, max;
  if (!c || !c->GetBoundingBox(min, max)) return {0.0, 0.0};
  return {min.x, max.x};
}

// Components A, B and C; B's feature tree is Base (Tx(100)) holding Geo (a
// cube of half size 5); B has a material of its own with inheritance 2.
struct FeatEditWorld {
  void Build(int mode) {
    setting = std::make_unique<FeatEditModeSetting>(mode);
    context.SetCommandManager(&commander);
    world = context.Simulation.GetWorld();
    for (const char* name : {"A", "B", "C"}) {
      auto* r = new rSimResource;
      r->SetName(name);
      world->AddLastChild(r);
      components.push_back(r);
    }
    rSimResource* b = components[1];
    own = new rMaterial("Own");
    b->Visualization()->SetMaterial(own.Get());
    b->Visualization()->SetInheritance(2);
    rRootFeature* root = b->Class()->GetRootFeature();
    base = rFeatureLoader::Create("rTransformFeature");
    base->SetName("Base");
    base->SetParameter("Transform", "Tx(100)");
    geo = dynamic_cast<rGeoFeature*>(rFeatureLoader::Create("rGeoFeature"));
    geo->SetName("Geo");
    geo->AddMesh(zstest::TriangulatedCube(5.0));
    root->AddLastChild(base);
    base->AddLastChild(geo);
    b->ResolveFunctions();
    b->EvaluateNodeTree(true);
    b->FinalizeFunctions();
    view.Setup(&commander, &context, [this] { ++renders; });
    Nodes()->SetCurrentNode(b);
    Features()->ClearAndAddFeature(geo);
  }
  ~FeatEditWorld() {
    if (!setting) return;
    Nodes()->SetCurrentNode(nullptr);
    Features()->Clear();
  }

  rSelectionPool* Pool() { return commander.GetManager().GetSelectionPool(); }
  rSelection* Class(const char* id) { return Pool()->GetSelectionClass(id); }
  rSimNodeSelection* Nodes() { return dynamic_cast<rSimNodeSelection*>(Class(rSimNodeSelection::ClassID)); }
  rFeatureSelection* Features() { return dynamic_cast<rFeatureSelection*>(Class(rFeatureSelection::ClassID)); }
  std::string WorldOrder() {
    std::string out;
    for (rSimNode* c = world->GetFirstChild(); c; c = c->GetNextSibling()) out += c->GetName(nullptr);
    return out;
  }
  rGeoContainer* NodeGeometry() { return components[1]->GetGeometry()->GetContainer(); }
  int FeatureSetsIn(const rGeoContainer* c) {
    int n = 0;
    for (int i = 0; c && i < c->Count(); ++i) n += c->GetSet(i)->GetFeatureObject() == geo;
    return n;
  }
  rGeoContainer* Shown() { return view.GetEditGroup()->GetGeoContainer(); }
  bool GroupLinked() { return world->Visualization()->FindChild("FeatureEditGroup") == view.GetEditGroup(); }

  zstest::MessageCollector messages{{.current = true}};
  rCommander commander;
  rSimContext context;
  std::unique_ptr<FeatEditModeSetting> setting;
  rSimNode* world = nullptr;
  std::vector<rSimResource*> components;
  rTSmartRefPtr<rMaterial> own;
  rFeatureNode* base = nullptr;
  rGeoFeature* geo = nullptr;
  int renders = 0;
  rFeatureEditView view;
};

class FeatEditDesk : public ::testing::Test, public FeatEditWorld {};

TEST(FeatEditView, ModesOpenAndCloseRestoringOrderMaterialsAndPlacements) {
  struct Case {
    int mode;
    const char* orderWhileOpen;
    const char* orderAfterClose;  // the taken components come back each first
    double shownMinX;  // where the shown cube stands, in the group's coordinates
    bool groupAtNode;  // the group placed at the node
  };
  // A number other than 0, 1 and 2 is kept: nothing leaves the world,
  // nothing turns grey, and the feature shows in its own coordinates.
  const Case cases[] = {{0, "", "CBA", -5.0, false}, {2, "ABC", "ABC", 95.0, true}, {7, "ABC", "ABC", -5.0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    // A fresh world for each mode: the setting is read once per view.
    FeatEditWorld desk;
    desk.Build(c.mode);
    rMatrix at;
    at.SetPosition(rVector(0.0, 200.0, 0.0));
    desk.components[1]->Transform()->SetLocalMatrix(at);
    desk.world->UpdateGraph(false);
    ASSERT_EQ(desk.view.GetEditMode(), c.mode);
    ASSERT_EQ(desk.FeatureSetsIn(desk.NodeGeometry()), 1);
    const auto placed = FeatEditXRange(desk.NodeGeometry());

    desk.Pool()->SetCurrent(desk.Class(rGeoSetSelection::ClassID));
    ASSERT_TRUE(desk.view.IsOpen());
    EXPECT_EQ(desk.view.GetEditedFeature(), desk.geo);
    EXPECT_EQ(desk.WorldOrder(), c.orderWhileOpen);
    EXPECT_EQ(desk.view.GetAffected().size(), 3u);
    EXPECT_TRUE(desk.GroupLinked());
    EXPECT_EQ(desk.FeatureSetsIn(desk.NodeGeometry()), 0) << "the node no longer shows the feature";
    EXPECT_EQ(desk.FeatureSetsIn(desk.Shown()), 1);
    EXPECT_NEAR(FeatEditXRange(desk.Shown()).first, c.shownMinX, 1e-9);
    const rMatrix& group = desk.view.GetEditGroup()->GetTransforms()->GetLocalMatrix();
    EXPECT_NEAR(group.GetP().y, c.groupAtNode ? 200.0 : 0.0, 1e-9);
    for (rSimResource* r : desk.components) {
      if (c.mode == 2) {
        EXPECT_EQ(r->Visualization()->GetMaterial(), desk.view.GetGreyMaterial()) << r->GetName(nullptr);
        EXPECT_EQ(r->Visualization()->GetInheritance(), rMaterial::InheritDescendants | rMaterial::InheritStopAtLevel);
      } else if (c.mode == 7) {
        EXPECT_EQ(r->GetParent(), desk.world) << r->GetName(nullptr);
        EXPECT_NE(r->Visualization()->GetMaterial(), desk.view.GetGreyMaterial()) << r->GetName(nullptr);
      } else {
        EXPECT_EQ(r->GetParent(), nullptr) << r->GetName(nullptr);
      }
    }
    EXPECT_GT(desk.renders, 0);

    desk.Pool()->SetCurrent(desk.Features());
    EXPECT_FALSE(desk.view.IsOpen());
    EXPECT_EQ(desk.view.GetEditedFeature(), nullptr);
    EXPECT_EQ(desk.WorldOrder(), c.orderAfterClose);
    EXPECT_EQ(desk.components[0]->Visualization()->GetMaterial(), nullptr);
    EXPECT_EQ(desk.components[1]->Visualization()->GetMaterial(), desk.own.Get()) << "its own material is back";
    EXPECT_EQ(desk.components[1]->Visualization()->GetInheritance(), 2);
    EXPECT_EQ(desk.components[2]->Visualization()->GetInheritance(), 0);
    EXPECT_FALSE(desk.GroupLinked());
    EXPECT_EQ(desk.Shown()->Count(), 0);
    EXPECT_EQ(desk.FeatureSetsIn(desk.NodeGeometry()), 1);
    EXPECT_NEAR(FeatEditXRange(desk.NodeGeometry()).first, placed.first, 1e-9);
    EXPECT_NEAR(FeatEditXRange(&desk.geo->GetGeometry()).first, -5.0, 1e-9) << "the own sets never moved";
  }
}

TEST_F(FeatEditDesk, SwitchesFollowTheSelectedFeature) {
  Build(2);
  Pool()->SetCurrent(Class(rGeoSetSelection::ClassID));
  ASSERT_TRUE(view.IsOpen());
  const rGeoSet* shown = Shown()->GetSet(0);

  // Another geometry-edit class with the same feature changes nothing.
  Pool()->SetCurrent(Class(rPolygonSelection::ClassID));
  EXPECT_TRUE(view.IsOpen());
  EXPECT_EQ(Shown()->GetSet(0), shown);
  EXPECT_EQ(components[1]->Visualization()->GetMaterial(), view.GetGreyMaterial());

  // A transform selected instead: the view closes and opens for none.
  Features()->ClearAndAddFeature(base);
  Pool()->SetCurrent(Class(rPointSelection::ClassID));
  EXPECT_FALSE(view.IsOpen());
  EXPECT_EQ(view.GetEditedFeature(), nullptr);
  EXPECT_EQ(components[1]->Visualization()->GetMaterial(), own.Get());
  EXPECT_EQ(FeatureSetsIn(NodeGeometry()), 1);
}

// Interactive commands that wait for input once started.
class FeatEditOtherDrag : public rCommand {
public:
  FeatEditOtherDrag() : rCommand(Interactive) { AddState(&FeatEditOtherDrag::start_state); }
  void start_state() { ProcessEventMethod(&FeatEditOtherDrag::Input); }
  void Input(rCommandEvent*, rWindowData*) {}
};
class FeatEditModelingDrag : public rGeoModelingCommand {
public:
  FeatEditModelingDrag() : rGeoModelingCommand(Interactive) { AddState(&FeatEditModelingDrag::start_state); }
  void start_state() { ProcessEventMethod(&FeatEditModelingDrag::Input); }
  void Input(rCommandEvent*, rWindowData*) {}
};

TEST_F(FeatEditDesk, OnlyModellingCommandsKeepTheViewOpen) {
  Build(2);
  FeatEditModelingDrag modeling;
  FeatEditOtherDrag other;
  rCommandManager& manager = commander.GetManager();
  Pool()->SetCurrent(Class(rPolygonSelection::ClassID));
  ASSERT_TRUE(view.IsOpen());
  ASSERT_TRUE(manager.Execute(&modeling));
  EXPECT_TRUE(view.IsOpen()) << "a modelling command edits the isolated feature";
  manager.Abort(false);
  ASSERT_TRUE(manager.Execute(&other));
  EXPECT_FALSE(view.IsOpen()) << "another command works on the features again";
  EXPECT_EQ(Pool()->GetCurrent(), Features());
  EXPECT_EQ(components[1]->Visualization()->GetMaterial(), own.Get());
  manager.Abort(false);
}

TEST_F(FeatEditDesk, AnEvaluationWhileACommandRunsIsShownAtOnce) {
  // A modelling command that evaluates the feature at each step, as the
  // line drawing does after each click, keeps running meanwhile.
  Build(0);
  FeatEditModelingDrag modeling;
  rCommandManager& manager = commander.GetManager();
  Pool()->SetCurrent(Class(rGeoSetSelection::ClassID));
  ASSERT_TRUE(view.IsOpen());
  ASSERT_TRUE(manager.Execute(&modeling));
  const rGeoSet* before = Shown()->GetSet(0);
  geo->AddMesh(zstest::TriangulatedCube(1.0));
  geo->LocalUpdate(nullptr);
  EXPECT_TRUE(modeling.IsActive());
  EXPECT_EQ(FeatureSetsIn(NodeGeometry()), 0) << "the node shows sets beside the view";
  ASSERT_EQ(FeatureSetsIn(Shown()), 2);
  EXPECT_NE(Shown()->GetSet(0), before);
  // Mode 0: in the feature's own coordinates, not 100 along X.
  EXPECT_EQ(FeatEditXRange(Shown()), (std::pair<double, double>(-5.0, 5.0)));
  manager.Abort(false);
  Pool()->SetCurrent(Features());
  EXPECT_FALSE(view.IsOpen());
  // Closed, the view no longer follows evaluations.
  geo->LocalUpdate(nullptr);
  EXPECT_EQ(FeatureSetsIn(NodeGeometry()), 2);
  EXPECT_EQ(Shown()->Count(), 0);
}

TEST_F(FeatEditDesk, AFeatureThatDiesWhileEditedLeavesTheWorldWhole) {
  Build(0);
  Pool()->SetCurrent(Class(rGeoSetSelection::ClassID));
  ASSERT_TRUE(view.IsOpen());
  delete geo;
  geo = nullptr;
  EXPECT_EQ(Shown()->Count(), 0);
  EXPECT_FALSE(GroupLinked());
  EXPECT_EQ(WorldOrder(), "") << "the components wait for the view to close";
  Pool()->SetCurrent(Features());
  EXPECT_FALSE(view.IsOpen());
  EXPECT_EQ(WorldOrder(), "CBA");
}

TEST_F(FeatEditDesk, AnEditModeOtherThanZeroOneOrTwoIsKeptWithoutAWarning) {
  Build(7);
  EXPECT_EQ(view.GetEditMode(), 7);
  EXPECT_TRUE(messages.All().empty()) << messages.All();
}

}  // namespace
