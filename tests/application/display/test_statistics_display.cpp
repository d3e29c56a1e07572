// The statistics and credits windows over the real main window: the pie of a
// component whose states change as fast as a running cell's is redrawn no
// sooner than 50 ms apart, and a save asks for the credits before it writes.
// Screenshots "statistics-pie" and "credits".
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPieSeries>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <vector>

#include "apptestsupport.h"
#include "commands/rcommander.h"
#include "filedialogstubs.h"
#include "mainwindow/unitmain.h"
#include "scene/rinfoobject.h"
#include "service/rcommandmanager.h"
#include "simcontext/rsimcontext.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/engine/rsimbaseevent.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "simulation/statistics/rsimstatistics.h"
#include "statistics/unitstatistics.h"
#include "testsupport.h"
#include "toolwindows/rformregistry.h"
#include "toolwindows/unitcredits.h"

namespace {

struct StatCredDisplay : ::testing::Test {
  void SetUp() override {
    window = zsapptest::MakeMainWindow(tmp, nullptr);
    window->resize(1200, 800);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  void TearDown() override { window.reset(); }
  rCommandManager& Manager() { return window->GetCommandManager()->GetManager(); }

  zstest::TempDir tmp;
  rSimEngine engine;
  std::unique_ptr<TFormMain> window;
};

}  // namespace

TEST_F(StatCredDisplay, APieFollowingABusyComponentIsRedrawnAtMostEvery50ms) {
  auto* form = qobject_cast<TFormStatistics*>(GetFormByName("FormStatistics"));
  ASSERT_NE(form, nullptr);
  auto* component = new rSimResource;
  component->SetName("Press");
  window->GetSimContext()->Simulation.GetWorld()->AddLastChild(component);
  auto* stats = new rSimStatistics;
  component->AddFunctionality(stats);
  stats->Open(&engine);
  auto* selection = dynamic_cast<rSimResourceSelection*>(
      Manager().GetSelectionPool()->GetSelectionClass(rSimResourceSelection::ClassID));
  ASSERT_NE(selection, nullptr);
  selection->SetActiveNode(component);
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form));

  QElapsedTimer clock;
  clock.start();
  std::vector<qint64> drawn;
  QObject::connect(form, &TFormStatistics::Drawn, form, [&] { drawn.push_back(clock.elapsed()); });
  // A state change every 2 ms of wall time, with simulated time going on.
  double now = 0;
  int step = 0;
  QTimer driver;
  QObject::connect(&driver, &QTimer::timeout, [&] {
    rSimBaseEvent tick;
    tick.SetTime(now += 1.0);
    engine.AddEvent(&tick);
    engine.Simulate();
    static const rSimStatistics::States cycle[] = {rSimStatistics::Busy, rSimStatistics::Idle,
                                                  rSimStatistics::Blocked, rSimStatistics::Busy};
    stats->SetSystemState(cycle[step++ % 4], nullptr);
  });
  driver.start(2);
  // The bound only ends a hung run: a loaded machine draws a chart slowly.
  ASSERT_TRUE(QTest::qWaitFor([&] { return drawn.size() >= 6; }, 60000));
  driver.stop();
  for (std::size_t i = 1; i < drawn.size(); ++i) EXPECT_GE(drawn[i] - drawn[i - 1], 50) << "draw " << i;
  EXPECT_GT(form->Pie()->slices()[3]->value(), 0.0);  // Busy
  zsapptest::Screenshot(form, "statistics-pie");
  form->hide();
}

TEST_F(StatCredDisplay, ASaveAsksForTheCreditsBeforeItWrites) {
  auto* credits = qobject_cast<TFormCredits*>(GetFormByName("FormCredits"));
  ASSERT_NE(credits, nullptr);
  zsapptest::SaveDialogStub saveDialog;
  window->GetCommandManager()->RegisterCommand("dlgFileSave", &saveDialog);
  const std::string target = tmp / "credited.nwm";
  saveDialog.answer = target;
  int asked = 0;
  credits->RunModal = [&](TFormCredits& f) {
    ++asked;
    // The dialog is asked after the file was chosen and before anything is written.
    EXPECT_EQ(saveDialog.shown, asked);
    EXPECT_FALSE(std::filesystem::exists(target));
    if (asked == 1) {
      f.ButtonCancelClick();
    } else {
      f.show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(&f));
      f.findChild<QLineEdit*>("EditProjectName")->setText("Press line");
      f.findChild<QLineEdit*>("EditAuthor")->setText("Ann");
      zsapptest::Screenshot(&f, "credits");
      f.ButtonOkClick();
    }
    return f.Result();
  };
  window->RunCommand("actCmdGenericSaveAs");
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(std::filesystem::exists(target));
  window->RunCommand("actCmdGenericSaveAs");
  EXPECT_EQ(asked, 2);
  ASSERT_TRUE(std::filesystem::exists(target));
  // What the dialog stored is the record the save wrote.
  const rInfoObject& record = *credits->LayoutRecord();
  EXPECT_EQ(record.GetFieldValue("ProjectName").Str(), std::string("Press line"));
  ASSERT_EQ(record.GetHistoryCount(), 1);
  EXPECT_NE(record.GetHistory(0).Str().find("\tCreated\t\t"), std::string::npos);
  window->GetCommandManager()->UnRegisterCommand("dlgFileSave");
}
