// The teach window docked in the main window beside the 3D view of the
// sample robot cell: bound to the first robot it lists the robot's
// sequences, shows the picked one as statement icons, and adds a motion.
// Screenshots: "teach-1-bound", "teach-2-sequence", "teach-3-added".
#include <QDockWidget>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "apptestsupport.h"
#include "commands/rcommander.h"
#include "service/rcommandmanager.h"
#include "foundation/renvironment.h"
#include "mainwindow/unitmain.h"
#include "simcontext/rsimcontext.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimworld.h"
#include "simulation/wex/execution/rwexexecutor.h"
#include "simulation/wex/language/rwexprogram.h"
#include "simulation/wex/language/rwexroutine.h"
#include "startup/rqthooks.h"
#include "teach/rwexstatementgrid.h"
#include "teach/unitwex.h"
#include "testsupport.h"
#include "toolwindows/rformregistry.h"

namespace {

TEST(TeachDisplay, DockedBesideTheViewItShowsTheBoundRobotsSequencesAndStatements) {
  zstest::TempDir tmp;
  // Real boxes for this test only: a later test of the process must not meet
  // a modal box nobody answers.
  struct QtHooksScope {
    QtHooksScope() { InstallQtHooks(); }
    ~QtHooksScope() { RemoveQtHooks(); }
  } hooks;
  std::unique_ptr<TFormMain> window = zsapptest::MakeMainWindow(
      tmp, "TabPanel1=FormWEX\n", {QString::fromStdString(zstest::SampleCopy(tmp, "robotcell.nwm"))});
  TFormMain& w = *window;
  w.resize(1400, 900);
  w.showMaximized();
  ASSERT_TRUE(zsapptest::WaitUntilDrawn(w, true));
  auto* teach = qobject_cast<TFormWEX*>(GetFormByName("FormWEX"));
  ASSERT_NE(teach, nullptr);
  auto* dock = w.findChild<QDockWidget*>("DockFormWEX");
  ASSERT_NE(dock, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return teach->isVisible() && teach->width() >= 200; }, 10000));

  rSimNode* robot = zsapptest::FindNode(w.GetSimContext()->Simulation.GetWorld(), "Robot1");
  ASSERT_NE(robot, nullptr);
  auto* executor = dynamic_cast<rWexExecutor*>(robot->FindFunctionality("Program"));
  ASSERT_NE(executor, nullptr);
  teach->BindExecutor(executor, false);
  ASSERT_EQ(teach->Sequences()->count(), 3);
  EXPECT_EQ(teach->findChild<QLabel*>("ResourceLabel")->text(), "Robot1");
  EXPECT_FALSE(zsapptest::Screenshot(&w, "teach-1-bound").isEmpty());

  teach->ListViewSequencesSelectItem(teach->Sequences()->item(1));
  ASSERT_NE(teach->GetRoutine(), nullptr);
  EXPECT_EQ(teach->Grid()->GetStatementCount(), teach->GetRoutine()->GetStatementCount());
  EXPECT_GT(teach->Grid()->GetStatementCount(), 0);
  EXPECT_TRUE(teach->Grid()->isVisible());
  EXPECT_FALSE(zsapptest::Screenshot(&w, "teach-2-sequence").isEmpty());

  const int before = teach->GetRoutine()->GetStatementCount();
  teach->Action("wexStatementAddPtp")->trigger();
  EXPECT_EQ(teach->GetRoutine()->GetStatementCount(), before + 1);
  EXPECT_EQ(teach->Grid()->GetStatementCount(), before + 1);
  EXPECT_FALSE(zsapptest::Screenshot(&w, "teach-3-added").isEmpty());
  w.GetCommandManager()->GetManager().Abort(true);
  window.reset();
  rEnvironment::GetGlobal()->SetEntry("L10n.Language", nullptr, 0);
}

}  // namespace
