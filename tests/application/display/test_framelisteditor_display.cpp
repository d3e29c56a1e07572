// The frame editor on a real display over the main window with the robot
// cell of the samples: the first robot's tools (the controller keeps its
// frame lists off the parameter tabs, so the editor opens as its "..."
// button opens it), its tool frame selected (shown where it hangs, 100 along
// the flange's Z axis, under "Flange"), then a new frame, and the tool moved
// 300 further out by a typed position. Screenshots of the window with the
// editor drawn in its place.
#include <QDialog>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>
#include <string>

#include "apptestsupport.h"
#include "editors/rexpressionedit.h"
#include "editors/unitbaseframeedit.h"
#include "mainwindow/unitmain.h"
#include "ropenglpanel.h"
#include "simcontext/rsimcontext.h"
#include "simulation/control/rsimrobotcontroller.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "view3d/rcgraphicsframe.h"

namespace {

class FrameEdDisplay : public zsapptest::SampleWindowTest {
protected:
  // The main window with the editor painted where it stands on the screen.
  void Shoot(QWidget* editor, const QString& name) {
    EXPECT_FALSE(zsapptest::ScreenshotWith(window.get(), editor, name).isEmpty());
  }
};

}  // namespace

TEST_F(FrameEdDisplay, TheRobotsToolsInTheFrameEditor) {
  ASSERT_NO_FATAL_FAILURE(Open("robotcell.nwm", nullptr));
  rSimWorld* world = window->GetSimContext()->Simulation.GetWorld();
  rSimResource* robot = nullptr;
  for (rSimNode* n = world->GetFirstChild(); n && !robot; n = n->GetNextSibling())
    if (n->GetName() && std::string(n->GetName()) == "Robot1") robot = dynamic_cast<rSimResource*>(n);
  ASSERT_NE(robot, nullptr);
  auto* controller = dynamic_cast<rSimRobotController*>(robot->FindFunctionality("Controller"));
  ASSERT_NE(controller, nullptr);
  rSimToolList* tools = controller;

  auto saved = TFormBaseFrameEdit::Exec;
  std::string tool, moved;
  TFormBaseFrameEdit::Exec = [&](QDialog* d) {
    auto* e = static_cast<TFormBaseFrameEdit*>(d);
    e->show();
    // Beside the robots, so that the frames stay in sight.
    e->move(window->mapToGlobal(QPoint(20, window->height() - e->height() - 140)));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(e));
    e->GetList()->setCurrentRow(0);
    tool = e->GetList()->currentItem()->text().toStdString() + " " +
           e->GetPosEdit()->GetExpression().toStdString();
    Shoot(e, "frameeditor-0-tool");
    e->NewClicked();
    e->GetList()->setCurrentRow(0);
    e->GetPosEdit()->setPlainText("Tx(0).Ty(0).Tz(400).Rx(0).Ry(0).Rz(45)");
    e->GetPosEdit()->DoChange();
    moved = e->GetPosEdit()->GetExpression().toStdString();
    window->RequestRender(false);
    EXPECT_TRUE(zsapptest::WaitForFrame(window->GetGraphicsFrame()->GetPanel()));
    Shoot(e, "frameeditor-1-moved");
    e->CloseClicked();
    return int(QDialog::Accepted);
  };
  EXPECT_TRUE(EditFrameList(window.get(), tools));
  TFormBaseFrameEdit::Exec = saved;
  EXPECT_EQ(tool, "Tool Tx(0).Ty(0).Tz(100).Rx(0).Ry(0).Rz(0)");
  ASSERT_EQ(tools->GetToolCount(), 2);
  EXPECT_EQ(tools->GetToolName(1), rString("New1"));
  EXPECT_DOUBLE_EQ(tools->GetToolMatrix(0).GetPosition().z, 400.0);
}
