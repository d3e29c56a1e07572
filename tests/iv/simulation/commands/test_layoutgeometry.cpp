// The layout written as one geometry file ("simSaveLayoutGeometry") with
// every mesh where the world has it, and the count of the selected
// components' geometry ("simDataCount"). The save dialog is a stand-in that
// answers what the test chose and records what it was offered.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../layoutfixture.h"
#include "cubemesh.h"
#include "foundation/renvironment.h"
#include "matrixsupport.h"
#include "foundation/rstorable.h"
#include "messagecollector.h"
#include "rt/rtcommand.h"
#include "scene/rframe.h"
#include "scene/rgeocontainer.h"
#include "scene/rlineset.h"
#include "scene/rmaterial.h"
#include "scene/rmessage.h"
#include "scene/rpolymesh.h"
#include "scene/rtransforms.h"
#include "service/rgeoreader.h"
#include "simulation/commands/rdatacountcommand.h"
#include "simulation/commands/rwritelayoutgeometrycommand.h"
#include "simulation/resource/rsimresource.h"
#include "testsupport.h"

namespace {

// "dlgGenericFileSave": hands back the file and the filter entry the test
// set (accepted unless cancel), and keeps what it was asked with.
class LayoutGeoFakeDialog : public rTCommand4<rUri&, bool&, rString&, const rString&> {
public:
  LayoutGeoFakeDialog() : rTCommand4(rCommand::SubStep) {
    SetDoesNotChangeWorld(true);
    AddState(&LayoutGeoFakeDialog::Run);
  }
  void Run() {
    Param* p = GetParam();
    offered.push_back(p->Get1().GetString().Str());
    offeredFilter = p->Get3().Str();
    title = p->Get4().Str();
    p->Get2() = !cancel;
    if (cancel) return;
    p->Get1() = rUri::FromLocalPath(chosen.c_str());
    p->Get3() = rString(chosenFilter.c_str());
  }
  std::string chosen, chosenFilter = "STL (*.stl)|*.stl";
  bool cancel = false;
  std::vector<std::string> offered;
  std::string offeredFilter, title;
};

rGeoContainer* LayoutGeoSetsOf(rSimNode* n) { return n->GetGeometry()->AllocContainer(); }

class LayoutGeometry : public ::testing::Test {
protected:
  LayoutGeometry() {
    desk.manager.RegisterCommand("dlgGenericFileSave", &dialog);
    desk.manager.RegisterCommand("simSaveLayoutGeometry", &write);
    desk.manager.RegisterCommand("simDataCount", &count);
    Connect(desk.manager.GetMessageEvent(), this, &LayoutGeometry::OnMessage, &client);
    SetFolderKey((tmp / "docs/").c_str());
  }
  ~LayoutGeometry() override { rEnvironment::GetGlobal()->SetEntry("Moxel.MyDocuments", nullptr, 0); }
  static void SetFolderKey(const std::string& text) {
    rEnvironment::SetValue<rStoreString>(rEnvironment::GetGlobal(), "Moxel.MyDocuments",
                                         rStoreString(rString(text.c_str())), 1);
  }
  static std::string FolderKey() {
    return rEnvironment::GetValue<rStoreString>(rEnvironment::GetGlobal(), "Moxel.MyDocuments").Str();
  }
  // A component at (x, y, 0) under parent carrying a 10-unit cube.
  rSimResource* Box(rSimNode* parent, const char* name, double x, double y) {
    rSimResource* c = layoutfx::AddComponent(parent, name);
    c->Transform()->SetLocalMatrix(zstest::At(x, y, 0.0));
    LayoutGeoSetsOf(c)->AddSet(zstest::QuadBox(5.0), true);
    return c;
  }
  bool Export(const std::string& chosen) {
    dialog.chosen = chosen;
    desk.lastError.clear();
    return desk.manager.Execute("simSaveLayoutGeometry");
  }
  std::unique_ptr<rGeoContainer> ReadBack(const std::string& path) {
    auto back = std::make_unique<rGeoContainer>();
    rGeoReader::FlushManager();
    try {
      rGeoReader::ReadFile(rUri::FromLocalPath(path.c_str()), *back);
    } catch (const rMessage& m) {
      ADD_FAILURE() << m.GetError().Str();
    }
    return back;
  }
  static rBBox BoxOf(const rGeoContainer& c) {
    rBBox box;
    for (int i = 0; i < c.Count(); ++i)
      for (const rPolyPoint* p : static_cast<rPolyMesh*>(c.GetSet(i))->Points()) box.Add(p->position);
    return box;
  }
  void OnMessage(int, const rString& text) { messages.push_back(text.Str()); }

  zstest::TempDir tmp;
  layoutfx::Desk desk;
  LayoutGeoFakeDialog dialog;
  rWriteLayoutGeometryCommand write;
  rDataCountCommand count;
  rEventClient client;
  std::vector<std::string> messages;
};

TEST_F(LayoutGeometry, MeshesAreWrittenWhereTheWorldHasThem) {
  rSimResource* parent = Box(desk.World(), "Parent", 1000.0, 0.0);
  Box(parent, "Child", 0.0, 500.0);  // at (1000, 500) in the world
  // Auxiliary geometry and lines stay out of the file.
  auto* marker = zstest::QuadBox(5.0, rVector(-9000.0, 0.0, 0.0));
  marker->AddFlags(rGeoSet::Auxiliary);
  LayoutGeoSetsOf(parent)->AddSet(marker, true);
  auto* lines = new rLineSet();
  lines->NewLine(lines->AddPoint(rVector(0.0, -7000.0, 0.0)), lines->AddPoint(rVector(0.0)));
  LayoutGeoSetsOf(parent)->AddSet(lines, true);

  const std::string file = tmp / "cell.stl";
  ASSERT_TRUE(Export(file)) << desk.lastError;
  EXPECT_EQ(dialog.title, "Save layout as geometry");
  EXPECT_EQ(dialog.offeredFilter, rGeoReader::GetAllWriterFilters().Str());
  ASSERT_TRUE(desk.lastError.empty()) << desk.lastError;
  const auto back = ReadBack(file);
  int points = 0;
  for (int i = 0; i < back->Count(); ++i) points += static_cast<rPolyMesh*>(back->GetSet(i))->PointCount();
  EXPECT_EQ(points, 16);  // two cubes, nothing else
  const rBBox box = BoxOf(*back);
  EXPECT_NEAR(box.GetMin().x, 995.0, 1e-3);
  EXPECT_NEAR(box.GetMax().x, 1005.0, 1e-3);
  EXPECT_NEAR(box.GetMin().y, -5.0, 1e-3);
  EXPECT_NEAR(box.GetMax().y, 505.0, 1e-3);
  // The world's own meshes are not moved by the export.
  EXPECT_EQ(static_cast<rPolyMesh*>(LayoutGeoSetsOf(parent)->GetSet(0))->GetBBox().GetMin(), rVector(-5.0));
}

TEST_F(LayoutGeometry, LinesOnlyWriteAnEmptyFile) {
  rSimResource* c = layoutfx::AddComponent(desk.World(), "Lines");
  auto* lines = new rLineSet();
  lines->NewLine(lines->AddPoint(rVector(0.0)), lines->AddPoint(rVector(100.0)));
  LayoutGeoSetsOf(c)->AddSet(lines, true);
  const std::string file = tmp / "lines.stl";
  ASSERT_TRUE(Export(file));
  ASSERT_TRUE(desk.lastError.empty()) << desk.lastError;
  const std::string text = zstest::ReadFile(file);
  EXPECT_NE(text.find("solid"), std::string::npos) << text;
  EXPECT_EQ(text.find("facet"), std::string::npos) << text;
}

TEST_F(LayoutGeometry, TheDialogStartsWhereTheLastExportWentAndNeverOnTheLayout) {
  Box(desk.World(), "A", 0.0, 0.0);
  std::filesystem::create_directories(tmp.Path() / "elsewhere");
  // An unsaved layout starts in "Moxel.MyDocuments".
  ASSERT_TRUE(Export(tmp / "elsewhere/first.stl"));
  ASSERT_EQ(dialog.offered.size(), 1u);
  EXPECT_EQ(dialog.offered[0], rUri((tmp / "docs/").c_str()).GetString().Str());
  // The next export of the unsaved layout starts where that one went.
  const std::string elsewhere = rUri::FromLocalPath((tmp / "elsewhere/").c_str()).GetString().Str();
  EXPECT_EQ(FolderKey(), elsewhere);
  ASSERT_TRUE(Export(tmp / "elsewhere/second.stl"));
  EXPECT_EQ(dialog.offered[1], elsewhere);

  // A saved layout offers its own name in the first format; a name with the
  // layout's own ending takes the format's, so the layout file is never
  // overwritten with geometry.
  const std::string layout = tmp / "cell.nwm";
  zstest::WriteFile(layout, "the layout");
  desk.worldSelection.GetLayoutUri().SetValue(rUri::FromLocalPath(layout.c_str()));
  ASSERT_TRUE(Export(layout));
  EXPECT_EQ(desk.lastError, "");
  EXPECT_EQ(dialog.offered[2], rUri::FromLocalPath((tmp / "cell.stl").c_str()).GetString().Str());
  EXPECT_EQ(zstest::ReadFile(layout), "the layout");
  EXPECT_EQ(ReadBack(tmp / "cell.stl")->Count(), 1);
  // Any other name is written exactly where the dialog said.
  for (const char* name : {"geo.dat", "plain", "part.v2"}) {
    ASSERT_TRUE(Export(tmp / name));
    ASSERT_TRUE(std::filesystem::exists(tmp / name)) << name << " was not written under its own name";
    // Read back as what it holds, whatever its own name says.
    const std::string copy = tmp / "readback.stl";
    std::filesystem::copy_file(tmp / name, copy, std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(ReadBack(copy)->Count(), 1) << name;
    EXPECT_FALSE(std::filesystem::exists(tmp / name + ".stl")) << name;
  }

  // Neither an address nor the key: the dialog chooses where to start.
  desk.worldSelection.GetLayoutUri().SetValue(rUri());
  rEnvironment::GetGlobal()->SetEntry("Moxel.MyDocuments", nullptr, 0);
  ASSERT_TRUE(Export(tmp / "third.stl"));
  EXPECT_EQ(dialog.offered.back(), "");
}

TEST_F(LayoutGeometry, FailuresAreReportedAndWriteNothing) {
  Box(desk.World(), "A", 0.0, 0.0);
  const std::string before = FolderKey();

  dialog.cancel = true;
  ASSERT_TRUE(Export(tmp / "cancelled.stl"));
  EXPECT_TRUE(desk.lastError.empty());
  EXPECT_FALSE(std::filesystem::exists(tmp / "cancelled.stl"));
  dialog.cancel = false;

  // A filter no writer has: the file keeps its content.
  const std::string kept = tmp / "kept.stl";
  zstest::WriteFile(kept, "old content");
  dialog.chosenFilter = "Unknown (*.xyz)|*.xyz";
  Export(kept);
  EXPECT_EQ(desk.lastError, "Cannot find writer!");
  EXPECT_EQ(zstest::ReadFile(kept), "old content");
  dialog.chosenFilter = "STL (*.stl)|*.stl";

  // A folder that does not exist.
  const std::string missing = tmp / "no/such/folder/out.stl";
  Export(missing);
  EXPECT_EQ(desk.lastError.rfind("Stream '" + missing + "' cannot be opened for writing", 0), 0u) << desk.lastError;
  EXPECT_EQ(FolderKey(), before);
}

// --- simDataCount ---

TEST_F(LayoutGeometry, TheCountTakesEverySetOfTheSelectedTrees) {
  rSimResource* parent = Box(desk.World(), "Parent", 0.0, 0.0);  // 8 points, 6 polygons
  auto* lines = new rLineSet();
  lines->NewLine(lines->AddPoint(rVector(0.0)), lines->AddPoint(rVector(100.0)));
  LayoutGeoSetsOf(parent)->AddSet(lines, true);             // 2 points
  LayoutGeoSetsOf(parent)->AddSet(new rFrameSet(), true);   // a set, nothing else
  rSimResource* child = layoutfx::AddComponent(parent, "Child");
  LayoutGeoSetsOf(child)->AddSet(zstest::TriangulatedCube(1.0), true);  // 8 points, 12 polygons

  struct Case {
    std::vector<rSimNode*> selected;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {{parent}, {"Geometry Sets: 4", "Polygons: 18", "Points: 18"}},
      {{child}, {"Geometry Sets: 1", "Polygons: 12", "Points: 8"}},
      // Both: the child is counted with its parent and on its own.
      {{parent, child}, {"Geometry Sets: 5", "Polygons: 30", "Points: 26"}},
  };
  for (const Case& c : cases) {
    desk.resourceSelection.SetActiveNode(nullptr);
    for (rSimNode* n : c.selected) desk.resourceSelection.AddNode(n);
    messages.clear();
    ASSERT_TRUE(desk.manager.Execute("simDataCount"));
    EXPECT_EQ(messages, c.want);
  }
}

TEST_F(LayoutGeometry, CountingNothingSelectedSaysSo) {
  Box(desk.World(), "Unselected", 0.0, 0.0);
  zstest::MessageCollector posted({.current = true});
  ASSERT_TRUE(desk.manager.Execute("simDataCount"));
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(posted.Has("No components selected. Select a component."));
}

}  // namespace
