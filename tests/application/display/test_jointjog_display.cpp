// Jogging a joint in the real 3D view: the six-axis robot of the samples is
// loaded, its base link is described for jogging its first joint, and with
// "wexJogJoint" running the pointer over the link turns into the hand and a
// mouse drag on it turns the robot about its vertical axis. Before and after
// leave screenshots.
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "apptestsupport.h"
#include "foundation/renvironment.h"
#include "foundation/ruri.h"
#include "view3d/rcgraphicsframe.h"
#include "commands/rcommander.h"
#include "ropenglpanel.h"
#include "simcontext/rsimcontext.h"
#include "rt/rtcmdevent.h"
#include "scene/rtransforms.h"
#include "service/rcommandmanager.h"
#include "simulation/commands/rjointjogcommand.h"
#include "simulation/control/rjoginfo.h"
#include "simulation/control/rsimjointinfo.h"
#include "simulation/control/rsimrobotcontroller.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "testsupport.h"
#include "mainwindow/unitmain.h"

namespace {
namespace fs = std::filesystem;

using zstest::SamplePath;

class JogDisplay : public ::testing::Test {
protected:
  void SetUp() override {
    w = zsapptest::MakeMainWindow(tmp, nullptr);
    w->resize(1300, 850);
    w->show();
    ASSERT_TRUE(zsapptest::WaitUntilDrawn(*w, false));
  }
  void TearDown() override {
    w.reset();
    rEnvironment::GetGlobal()->SetEntry("L10n.Language", nullptr, 0);
  }
  zstest::TempDir tmp;
  std::unique_ptr<TFormMain> w;
};

}  // namespace

TEST_F(JogDisplay, DraggingTheBaseLinkTurnsTheRobot) {
  rCommandManager& m = w->GetCommandManager()->GetManager();
  const std::string robotFile = SamplePath("robot6.rsc");
  ASSERT_TRUE(m.Execute("simLoadLayout", 0, new rTEventParam1<const rUri&>(rUri(("file://" + robotFile).c_str()))));
  auto* robot = dynamic_cast<rSimResource*>(w->GetSimContext()->Simulation.GetWorld()->GetFirstChild());
  ASSERT_NE(robot, nullptr);
  auto* ctrl = dynamic_cast<rSimRobotController*>(robot->FindFunctionality("Controller"));
  ASSERT_NE(ctrl, nullptr);
  // The robot's children: its links, and the world base node the controller
  // adds for its frames.
  rSimNode* base = robot->GetFirstChild();
  while (base && !(base->GetName() && std::string(base->GetName()) == "Base")) base = base->GetNextSibling();
  ASSERT_NE(base, nullptr);
  rSimJointInfo::JointVar& j1 = ctrl->GetJoint(0)->GetJointVar();

  // The base link drags J1 about its vertical axis.
  auto* jog = new rJogInfo;
  jog->GetDof().SetValue("RZ");
  jog->GetVariable().Set(&j1);
  base->AddFunctionality(jog);

  TCGraphicsFrame* frame = w->GetGraphicsFrame();
  rOpenGLPanel* panel = frame->GetPanel();
  frame->RequestFillWorld();
  EXPECT_TRUE(zsapptest::WaitForFrame(panel));
  EXPECT_FALSE(zsapptest::Screenshot(w.get(), "jointjog_before").isEmpty());
  const QImage before = panel->grabFramebuffer();

  auto* command = dynamic_cast<rJointJogCommand*>(m.ResolveCommand("wexJogJoint"));
  ASSERT_NE(command, nullptr);
  ASSERT_TRUE(m.Execute("wexJogJoint"));
  ASSERT_TRUE(command->IsActive());

  // A point of the view where the base link is in front: searched on a grid
  // with the command's own pick.
  r3dWindowData& wd = frame->GetWindowData();
  QPoint on(-1, -1);
  for (int y = 10; y < panel->height() && on.x() < 0; y += 8)
    for (int x = 10; x < panel->width() && on.x() < 0; x += 8) {
      wd.UpdateCursor(x, y);
      if (command->PickNode(&wd) == base) on = QPoint(x, y);
    }
  ASSERT_GE(on.x(), 0) << "the base link is nowhere in the view";

  // Hovering shows the hand; a drag sideways turns the robot. The command
  // may start waiting for input a moment after it was started on a busy
  // machine, so the pointer keeps hovering until it has taken a move.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        zsapptest::Hover(panel, on);
        return command->GetPickedNode() == base;
      },
      5000));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return frame->GetCursorWidget()->cursor().shape() == Qt::PointingHandCursor; }, 2000));
  const double start = j1.GetValue();
  const rMatrix flangeBefore = ctrl->GetContainer().GetFlangeNode()->Transform()->GetWorldMatrix();
  QTest::mousePress(panel, Qt::LeftButton, {}, on);
  for (int dx = 15; dx <= 90; dx += 15) QTest::mouseMove(panel, on + QPoint(dx, 0), 20);
  QTest::mouseRelease(panel, Qt::LeftButton, {}, on + QPoint(90, 0), 20);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !command->IsDragging(); }, 10000));
  EXPECT_GT(std::fabs(j1.GetValue() - start), 5.0) << j1.GetValue();
  EXPECT_FALSE(command->IsDragging());

  // The scene follows: the flange swings round at the same height.
  w->GetSimContext()->Simulation.Update();
  const rMatrix flangeAfter = ctrl->GetContainer().GetFlangeNode()->Transform()->GetWorldMatrix();
  EXPECT_NEAR(flangeAfter.GetP().z, flangeBefore.GetP().z, 1e-6);
  EXPECT_GT((flangeAfter.GetP() - flangeBefore.GetP()).Length(), 10.0);
  EXPECT_TRUE(zsapptest::WaitForFrame(panel));
  EXPECT_NE(panel->grabFramebuffer(), before);
  EXPECT_FALSE(zsapptest::Screenshot(w.get(), "jointjog_after").isEmpty());

  // Ending the command ends the hover feedback.
  m.Abort();
  EXPECT_NE(frame->GetCursorWidget()->cursor().shape(), Qt::PointingHandCursor);
}
