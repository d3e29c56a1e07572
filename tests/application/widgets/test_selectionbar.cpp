// The selection bar and the snap filter window inside a real main window.
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

#include "foundation/renvironment.h"
#include "commands/rcommander.h"
#include "toolwindows/rformregistry.h"
#include "startup/rparameterinfo.h"
#include "commandwidgets/rselectiontoolbar.h"
#include "service/rapplicationdata.h"
#include "service/rselectioncontroller.h"
#include "testsupport.h"
#include "mainwindow/unitmain.h"
#include "toolwindows/unitselectionbar.h"
#include "toolwindows/unitsnapfilters.h"

namespace {

// Builds a complete main window for each test from a temporary parameter file and looks up its
// tool windows by their registered form names. One test opens a selection context on the window's
// controller and checks which class buttons the selection bar shows for it. The other changes snap
// flags both through the buttons and directly in the application data, and checks that the two
// agree after the window is shown again.
class ToolWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Has to come before the window is built; the snap filter test compares tool tips with English
    // text.
    rEnvironment::GetGlobal()->SetEntry("L10n.Language", nullptr, 0);
    // Colour 0 of the product: pure green in the class library's BGR order.
    zstest::WriteFile(tmp / "p.ini", "[P]\nColor0=65280\n");
    // The value after /p= matches the [P] section written above.
    QStringList args{"Zemostudio", QString::fromUtf8(("/i=" + (tmp / "p.ini")).c_str()), "/p=P"};
    window = std::make_unique<TFormMain>(nullptr, new rParameterInfo(nullptr, args, rString(tmp / "Zemostudio")));
  }
  // Destroys the window while the temporary directory still exists.
  void TearDown() override { window.reset(); }
  rSelectionController& ctrl() { return *window->GetCommandManager()->GetManager().GetSelectionController(); }

  zstest::TempDir tmp;
  std::unique_ptr<TFormMain> window;
};

TEST_F(ToolWindowTest, TheSelectionBarDocksIntoItsPanelAndShowsTheContextOfTheMainCommander) {
  // The cast gives null both for a missing form and for one of another class, so the assertion
  // below covers both.
  auto* bar = qobject_cast<TFormSelectionBar*>(GetFormByName("FormSelectionBar"));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->parentWidget(), window->findChild<QWidget*>("PanelSelectionBar"));
  rSelectionToolBar* tools = bar->findChild<rSelectionToolBar*>("rSelectionToolBar1");
  ASSERT_EQ(tools, bar->GetToolBar());
  EXPECT_EQ(tools->GetCommandManager(), window->GetCommandManager());
  // All the names the bar knows, not the ones on show: the context below brings up only five
  // buttons.
  EXPECT_EQ(tools->GetSelNames().size(), 17);
  EXPECT_EQ(bar->palette().color(QPalette::Window), QColor(0, 255, 0));
  // The tool bar is transparent over the bar: what shows is drawn by the
  // bar (test_productcolours reads the pixels).

  {
    // The block destroys the session before the buttons are read, so the checks see the finished
    // context.
    rSelectionController::ContextSession session(&ctrl());
    session.AddGroup("DefaultOrder");
    session.AddGroup("PrimitivesOrder");
  }
  const QList<QToolButton*> buttons = tools->ClassButtons();
  ASSERT_EQ(buttons.size(), 5);  // components | points, lines, edges, polygons
  EXPECT_EQ(buttons[0]->property("imageIndex").toInt(), 0);
  // The second button carries image 12, so the image does not follow from the button's position.
  EXPECT_EQ(buttons[1]->property("imageIndex").toInt(), 12);
  EXPECT_FALSE(buttons[1]->icon().isNull());
  EXPECT_TRUE(buttons[0]->isChecked());  // the focus moved to the first group
}

TEST_F(ToolWindowTest, SnapFilterButtonsSetTheFlagsAndAreReadBackAtEveryShow) {
  auto* snap = qobject_cast<TFormSnapFilters*>(GetFormByName("FormSnapFilters"));
  ASSERT_NE(snap, nullptr);
  rApplicationData* data = snap->GetApplicationData();
  ASSERT_NE(data, nullptr);
  // Gives every flag a known value, so that SnapFrames is the only one off when the window reads
  // them.
  for (int i = 0; i < rApplicationData::SnapFlagCount; ++i) data->SetSnapFlag(i, true);
  data->SetSnapFlag(rApplicationData::SnapFrames, false);
  snap->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(snap));
  const char* hints[4] = {"Snap on Points", "Snap on Faces", "Snap on Face Centers", "Snap on Coordinate Systems"};
  for (int n = 1; n <= 4; ++n) {
    EXPECT_EQ(snap->Button(n)->toolTip(), hints[n - 1]);
    EXPECT_TRUE(snap->Button(n)->isVisible());
    // Buttons count from 1; the fourth stands for SnapFrames, so 1 to 3 are checked and 4 is not.
    EXPECT_EQ(snap->Button(n)->isChecked(), n != 4) << n;
  }
  for (int n = 5; n <= 9; ++n) {
    EXPECT_FALSE(snap->Button(n)->isVisible()) << n;
    EXPECT_FALSE(snap->Button(n)->isEnabled()) << n;
  }

  // Button 2 was checked, so the click clears its flag.
  QTest::mouseClick(snap->Button(2), Qt::LeftButton);
  EXPECT_FALSE(data->GetSnapFlag(rApplicationData::SnapFaces));
  snap->hide();
  data->SetSnapFlag(rApplicationData::SnapFrames, true);  // changed elsewhere meanwhile
  // Showing again must pick up both changes: the flag cleared by the click and the one set
  // directly in the data.
  snap->show();
  EXPECT_FALSE(snap->Button(2)->isChecked());
  EXPECT_TRUE(snap->Button(4)->isChecked());
  QTest::mouseClick(snap->Button(2), Qt::LeftButton);
  EXPECT_TRUE(data->GetSnapFlag(rApplicationData::SnapFaces));
}

}  // namespace
