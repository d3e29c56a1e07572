// Files and addresses dropped on the 3D view really load: a component
// or a geometry file lands at the floor point under the drop, a layout adds its components
// where it had them, and a broken file leaves the world as it was with the
// command manager working. Each stage leaves a screenshot.
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "apptestsupport.h"
#include "foundation/renvironment.h"
#include "view3d/rcgraphicsframe.h"
#include "commands/rcommander.h"
#include "ropenglpanel.h"
#include "simcontext/rsimcontext.h"
#include "scene/rtransforms.h"
#include "service/rcommandmanager.h"
#include "simulation/interface/rsiminterface.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimworld.h"
#include "testsupport.h"
#include "mainwindow/unitmain.h"

namespace {

// Gives the text of one component holding a 400 x 400 x 600 box, without the "#!COMPONENT" line,
// so that callers can either put that line before it or nest several boxes in a group. The
// location is sixteen numbers with the position in the last four: "... -1500 1500 0 1" is read
// back below as (-1500, 1500, 0).
std::string Box(const char* name, const char* location) {
  return std::string("Node \"rSimResource\"\n{\nName \"") + name +
         "\"\nNodeClass\n{\nFeature \"rPrimitiveBoxFeature\"\n{\nName \"Body\"\nLength \"400\"\nWidth "
         "\"400\"\nHeight \"600\"\n}\n}\nLocation " + location + "\n}\n";
}

// Every test gets a new fixture, and with it a world of its own, so the component counts start
// from nothing.
class DropLoads : public ::testing::Test {
protected:
  void SetUp() override {
    // The global environment outlives a single test, so the entry is set to null before the window
    // is built and again in TearDown.
    rEnvironment::GetGlobal()->SetEntry("Application.Docking", nullptr, 0);
    w = zsapptest::MakeMainWindow(tmp, nullptr);
    w->resize(1100, 800);
    w->show();
    // A fatal failure here skips the test body but not TearDown, which therefore must not use
    // panel: it is still null then.
    ASSERT_TRUE(zsapptest::WaitUntilDrawn(*w, false));
    panel = w->GetGraphicsFrame()->GetPanel();
    WideView();
    w->RequestRender(false);
    EXPECT_TRUE(zsapptest::WaitForFrame(panel));
  }
  void TearDown() override {
    // The window goes first, while the temporary directory it was made with still exists.
    w.reset();
    for (const char* key : {"Application.Docking", "L10n.Language"}) rEnvironment::GetGlobal()->SetEntry(key, nullptr, 0);
  }
  rSimNode* World() { return w->GetSimContext()->Simulation.GetWorld(); }
  int Components() { return zsapptest::ComponentCount(*w); }
  // Takes a point in panel coordinates. sendEvent returns only after the event is handled, so the
  // mime data may live on the stack. True means that the panel accepted the drop, not that
  // something was loaded; the tests count components for that.
  bool DropFile(const std::string& path, QPoint at) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(panel, &enter);
    // Qt sends no drop to a widget that refused the drag enter, so the helper stops here too.
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(panel, &drop);
    return drop.isAccepted();
  }
  // A wide view of the floor around the origin, for the screenshots.
  void WideView() {
    r3dWindowData& view = w->GetGraphicsFrame()->GetWindowData();
    view.SetLookAt(rVector(0.0));
    view.SetAngles(30.0, -35.0);
    view.SetDistance(9000.0);
    view.SetPerspective(view.GetFieldOfView(), 10.0, 100000.0);
  }
  // The window with the drop point marked by a red cross.
  void Show(const char* name, QPoint dropped) {
    w->RequestRender(false);
    EXPECT_TRUE(zsapptest::WaitForFrame(panel));
    // The cross marks a pixel of the panel, which lies over the drop's floor point only under the
    // camera used for the drop. The view is therefore set again after the loaded scene has had its
    // frame, and drawn once more.
    WideView();
    w->RequestRender(false);
    EXPECT_TRUE(zsapptest::WaitForFrame(panel));
    const QString path = zsapptest::Screenshot(w.get(), name);
    ASSERT_FALSE(path.isEmpty());
    QImage image(path);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::red, 2));
    const QPoint c = panel->mapTo(w.get(), dropped) * image.devicePixelRatio();
    // Two diagonals through c: for c = (100, 100) they run (92, 92)-(108, 108) and (108, 92)-(92,
    // 108).
    painter.drawLine(c - QPoint(8, 8), c + QPoint(8, 8));
    painter.drawLine(c - QPoint(-8, 8), c + QPoint(-8, 8));
    painter.end();
    image.save(path);
  }
  // Declared before the window, so it is destroyed after it.
  zstest::TempDir tmp;
  std::unique_ptr<TFormMain> w;
  // Taken from the window's graphics frame in SetUp; not to be used once w is reset.
  rOpenGLPanel* panel = nullptr;
};

TEST_F(DropLoads, ADroppedComponentOrLayoutLoadsAtTheFloorPointUnderTheCursor) {
  const std::string component = tmp / "press.rsc";
  zstest::WriteFile(component, "#!COMPONENT\n" + Box("Press", "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1"));
  // Off the centre on purpose: the view looks at the origin, and the file also puts the component
  // there, so a drop at the centre could not show that it was moved.
  const QPoint at(panel->width() / 2 + 120, panel->height() / 2 + 80);
  // Read before the drop, so that the expected point comes from the same camera as the drop,
  // whatever loading does to the view.
  const rVector floor = w->GetGraphicsFrame()->FloorPointAt(at);
  ASSERT_TRUE(DropFile(component, at));
  ASSERT_EQ(Components(), 1);
  rSimNode* press = World()->GetFirstChild();
  const rVector placed = press->Transform()->GetLocalMatrix().GetP();
  EXPECT_NEAR(placed.x, floor.x, 1e-6);
  EXPECT_NEAR(placed.y, floor.y, 1e-6);
  EXPECT_NEAR(placed.z, floor.z, 1e-6);
  EXPECT_TRUE(w->GetCommandManager()->GetManager().IsEnabled());
  Show("drop-component", at);

  // A layout address dropped as text: its two components keep their places.
  const std::string layout = tmp / "pair.nwm";
  zstest::WriteFile(layout, "#!COMPONENT\nNode \"rSimGroup\"\n{\nName \"LAYOUT\"\n" +
                                Box("Left", "1 0 0 0 0 1 0 0 0 0 1 0 -1500 1500 0 1") +
                                Box("Right", "1 0 0 0 0 1 0 0 0 0 1 0 1500 1500 0 1") + "}\n");
  // This entry point takes screen coordinates, unlike DropFile.
  const QPoint global = panel->mapToGlobal(QPoint(panel->width() / 2, panel->height() / 2));
  EXPECT_TRUE(w->TextDropTarget1Drop(nullptr, global.x(), global.y(), 0, rString(("file://" + layout).c_str())));
  // One component from before plus the layout's two; the group "LAYOUT" itself does not count.
  ASSERT_EQ(Components(), 3);
  rSimNode* left = press->GetNextSibling();
  // Compared exactly, since the positions must be the file's own numbers, with no floor point
  // added.
  EXPECT_EQ(left->Transform()->GetLocalMatrix().GetP(), rVector(-1500.0, 1500.0, 0.0));
  EXPECT_EQ(left->GetNextSibling()->Transform()->GetLocalMatrix().GetP(), rVector(1500.0, 1500.0, 0.0));
  EXPECT_TRUE(w->GetCommandManager()->GetManager().IsEnabled());
  Show("drop-layout", panel->mapFromGlobal(global));
}

TEST_F(DropLoads, ABrokenLayoutDroppedLeavesTheWorldAsItWas) {
  const std::string good = tmp / "press.rsc";
  zstest::WriteFile(good, "#!COMPONENT\n" + Box("Press", "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1"));
  const QPoint at(panel->width() / 2, panel->height() / 2 + 60);
  ASSERT_TRUE(DropFile(good, at));
  ASSERT_EQ(Components(), 1);
  const rMatrix before = World()->GetFirstChild()->Transform()->GetLocalMatrix();

  const std::string broken = tmp / "broken.nwm";
  // "First" is well formed and the fault comes only in "Second", so a load that kept what it had
  // read so far would leave two components instead of one.
  zstest::WriteFile(broken, "#!COMPONENT\nNode \"rSimGroup\"\n{\nName \"LAYOUT\"\n" +
                                Box("First", "1 0 0 0 0 1 0 0 0 0 1 0 900 0 0 1") +
                                "Node \"rSimResource\"\n{\nName \"Second\"\nFunctionality \"rVariableKeyframer\"\n{\n"
                                "Keyframes x\n}\n}\n}\n");
  // The answer is ignored: whether the panel accepts the drop does not matter, only what the world
  // holds afterwards.
  DropFile(broken, at + QPoint(100, 0));
  EXPECT_EQ(Components(), 1);
  EXPECT_EQ(World()->GetFirstChild()->Transform()->GetLocalMatrix(), before);
  EXPECT_TRUE(w->GetCommandManager()->GetManager().IsEnabled());
  // The next drop works as before.
  ASSERT_TRUE(DropFile(good, at + QPoint(-300, 0)));
  // The same file again, so a second component comes from a file with the same name in it; only
  // the count is checked.
  EXPECT_EQ(Components(), 2);
  Show("drop-broken-layout", at + QPoint(100, 0));
}

// A box of 400 x 400 x 600 standing on the floor, as ASCII STL.
std::string BoxStl() {
  // The bits of a corner's index choose its side: 1 for +x, 2 for +y, 4 for the top. Corner 5 = 4
  // + 1 is (200, -200, 600).
  const double c[8][3] = {{-200, -200, 0},  {200, -200, 0},  {-200, 200, 0},  {200, 200, 0},
                          {-200, -200, 600}, {200, -200, 600}, {-200, 200, 600}, {200, 200, 600}};
  // Two triangles a side, in the order bottom, top, -y, +y, -x, +x, each counterclockwise seen
  // from outside. Keep that order of corners when editing, as the facets carry no normal of their
  // own.
  const int t[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                        {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
  std::string s = "solid box\n";
  for (const auto& f : t) {
    // A zero normal leaves it to the reader to work out the direction from the order of the
    // vertices.
    s += "facet normal 0 0 0\nouter loop\n";
    for (int i : f)
      s += "vertex " + std::to_string(c[i][0]) + " " + std::to_string(c[i][1]) + " " + std::to_string(c[i][2]) + "\n";
    s += "endloop\nendfacet\n";
  }
  return s + "endsolid box\n";
}

TEST_F(DropLoads, ADroppedGeometryFileBecomesAComponentAtTheFloorPoint) {
  const std::string stl = tmp / "block.stl";
  zstest::WriteFile(stl, BoxStl());
  const QPoint at(panel->width() / 2 - 150, panel->height() / 2 + 40);
  const rVector floor = w->GetGraphicsFrame()->FloorPointAt(at);
  ASSERT_TRUE(DropFile(stl, at));
  ASSERT_EQ(Components(), 1);
  rSimNode* block = World()->GetFirstChild();
  // The component is named after the file, extension included.
  EXPECT_STREQ(block->GetName(), "block.stl");
  const rVector placed = block->Transform()->GetLocalMatrix().GetP();
  EXPECT_NEAR(placed.x, floor.x, 1e-6);
  EXPECT_NEAR(placed.y, floor.y, 1e-6);
  EXPECT_NEAR(placed.z, floor.z, 1e-6);
  // STL describes triangles only, so an interface found here was added by the import.
  EXPECT_NE(block->IterateInterfaces(nullptr), nullptr);
  EXPECT_TRUE(w->GetCommandManager()->GetManager().IsEnabled());
  Show("drop-geometry", at);

  // A file that is no geometry adds nothing and leaves the view working.
  const std::string notes = tmp / "notes.txt";
  zstest::WriteFile(notes, "Not a geometry.\n");
  // As with the broken layout, the panel may refuse or accept this; the count must stay at one
  // either way.
  DropFile(notes, at + QPoint(200, 0));
  EXPECT_EQ(Components(), 1);
  EXPECT_TRUE(w->GetCommandManager()->GetManager().IsEnabled());
}

}  // namespace
