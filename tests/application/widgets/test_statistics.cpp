// The statistics window in a real main window (offscreen): which selection
// shows a pie, the seven slices in their order and colours, and the one-shot
// timer that paces the redraws of a changing component.
#include <gtest/gtest.h>

#include <QPieSeries>
#include <QPieSlice>
#include <QTest>
#include <QWidget>
#include <memory>

#include "apptestsupport.h"
#include "commands/rcommander.h"
#include "mainwindow/unitmain.h"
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

namespace {

struct StatisticsWindow : ::testing::Test {
  StatisticsWindow() {
    window = zsapptest::MakeMainWindow(tmp, nullptr);
    form = qobject_cast<TFormStatistics*>(GetFormByName("FormStatistics"));
    rSelectionPool* pool = window->GetCommandManager()->GetManager().GetSelectionPool();
    selection = dynamic_cast<rSimResourceSelection*>(pool->GetSelectionClass(rSimResourceSelection::ClassID));
  }
  // A component in the world; with statistics, opened on the test's engine.
  rSimResource* Component(const char* name, bool statistics) {
    auto* c = new rSimResource;
    c->SetName(name);
    window->GetSimContext()->Simulation.GetWorld()->AddLastChild(c);
    if (statistics) {
      auto* s = new rSimStatistics;
      c->AddFunctionality(s);
      s->Open(&engine);
    }
    return c;
  }
  void Select(std::initializer_list<rSimResource*> components) {
    selection->SetActiveNode(nullptr);
    for (rSimResource* c : components) selection->AddNode(c);
  }
  // Moves the engine's clock to t.
  void At(double t) {
    rSimBaseEvent tick;
    tick.SetTime(t);
    engine.AddEvent(&tick);
    engine.Simulate();
  }

  zstest::TempDir tmp;
  rSimEngine engine;
  std::unique_ptr<TFormMain> window;
  TFormStatistics* form = nullptr;
  rSimResourceSelection* selection = nullptr;
};

}  // namespace

TEST_F(StatisticsWindow, OnlyOneComponentWithStatisticsShowsAPie) {
  ASSERT_NE(form, nullptr);
  ASSERT_NE(selection, nullptr);
  // The chart lies on its own named panel of the first sheet.
  auto* chartPanel = form->findChild<QWidget*>("PanelChartComponent");
  ASSERT_NE(chartPanel, nullptr);
  EXPECT_NE(chartPanel->findChild<QWidget*>("ChartComponent"), nullptr);
  EXPECT_EQ(chartPanel->parentWidget(), form->findChild<QWidget*>("TabSheet1"));
  rSimResource* plain = Component("Plain", false);
  rSimResource* meter = Component("Meter", true);
  rSimResource* other = Component("Other", true);
  const struct {
    const char* name;
    std::initializer_list<rSimResource*> selected;
  } empty[] = {{"nothing", {}}, {"no statistics", {plain}}, {"two components", {meter, other}}};
  for (const auto& c : empty) {
    SCOPED_TRACE(c.name);
    Select({meter});
    ASSERT_EQ(form->Pie()->count(), 7);
    Select(c.selected);
    EXPECT_EQ(form->InfoText().toStdString(), "No statistics available");
    EXPECT_EQ(form->Pie()->count(), 0);
    EXPECT_EQ(form->GetStatistics(), nullptr);
  }

  // Before the simulation has run every slice is 0, in the states' order,
  // each with its mark shown.
  Select({meter});
  EXPECT_EQ(form->InfoText().toStdString(), "Meter");
  const char* labels[] = {"Warmup", "Break", "Idle", "Busy", "Blocked", "Fail", "Repair"};
  const QColor colours[] = {QColor(255, 255, 255), QColor(0, 0, 255),   QColor(255, 255, 0), QColor(0, 128, 0),
                            QColor(255, 0, 255),   QColor(255, 0, 0), QColor(0, 255, 0)};
  ASSERT_EQ(form->Pie()->count(), 7);
  for (int i = 0; i < 7; ++i) {
    QPieSlice* slice = form->Pie()->slices()[i];
    EXPECT_EQ(slice->label().toStdString(), labels[i]);
    EXPECT_EQ(slice->color(), colours[i]);
    EXPECT_EQ(slice->value(), 0.0);
    EXPECT_TRUE(slice->isLabelVisible()) << labels[i];
  }
}

TEST_F(StatisticsWindow, ChangesRedrawOnceWhenTheTimerRunsOut) {
  ASSERT_NE(form, nullptr);
  rSimResource* meter = Component("Meter", true);
  rSimResource* other = Component("Other", true);
  Select({meter});
  auto* stats = form->GetStatistics();
  ASSERT_NE(stats, nullptr);
  const int drawn = form->DrawCount();

  // Several changes in one interval start the timer once and draw once.
  At(10);
  stats->SetSystemState(rSimStatistics::Busy, nullptr);
  At(15);
  stats->SetSystemState(rSimStatistics::Blocked, nullptr);
  EXPECT_TRUE(form->Timer()->isActive());
  EXPECT_EQ(form->DrawCount(), drawn);
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->DrawCount() == drawn + 1; }, 5000));
  EXPECT_FALSE(form->Timer()->isActive());
  EXPECT_NEAR(form->Pie()->slices()[2]->value(), 66.7, 0.05);  // Idle 10 of 15
  EXPECT_NEAR(form->Pie()->slices()[3]->value(), 33.3, 0.05);  // Busy 5 of 15

  // Another selection while the timer runs: stopped, the new one drawn now.
  stats->SetSystemState(rSimStatistics::Idle, nullptr);
  ASSERT_TRUE(form->Timer()->isActive());
  Select({other});
  EXPECT_FALSE(form->Timer()->isActive());
  EXPECT_EQ(form->InfoText().toStdString(), "Other");
  EXPECT_EQ(form->Pie()->count(), 7);
  // The old component's changes no longer reach the window.
  stats->SetSystemState(rSimStatistics::Busy, nullptr);
  EXPECT_FALSE(form->Timer()->isActive());
}
