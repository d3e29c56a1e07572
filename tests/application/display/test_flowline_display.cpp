// The sample conveyor line in the program, on a real display: opened from the
// command line, run from the tool bar and stopped again. The cartons ride on
// the belt one interval apart and the first one has reached the container.
// Screenshots: "flowline-1-opened", "flowline-2-running".
#include <QApplication>
#include <QTest>
#include <memory>
#include <gtest/gtest.h>
#include <vector>

#include "apptestsupport.h"
#include "foundation/renvironment.h"
#include "startup/rqthooks.h"
#include "simcontext/rsimcontext.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/functionality/rmovementpath.h"
#include "simulation/functionality/rsimcontainer.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "testsupport.h"
#include "mainwindow/unitmain.h"

namespace {

template <class T>
T* Behaviour(rSimNode* node) {
  for (auto* f = static_cast<rFunctionality*>(node->Functionalities().head); f;
       f = rTDLinkList<rFunctionality>::Next(f))
    if (auto* t = dynamic_cast<T*>(f)) return t;
  return nullptr;
}

}  // namespace

TEST(FlowLineDisplay, CartonsRideTheBeltOneIntervalApartAndReachTheContainer) {
  zstest::TempDir tmp;
  InstallQtHooks();
  {
    std::unique_ptr<TFormMain> window = zsapptest::MakeMainWindow(
        tmp, "ShowClock=1\nShowLoop=1\n", {QString::fromStdString(zstest::SampleCopy(tmp, "flowline.rsc"))});
    TFormMain& w = *window;
    w.resize(1400, 900);
    w.showMaximized();
    ASSERT_TRUE(zsapptest::WaitUntilDrawn(w, true));
    rSimContext* sim = w.GetSimContext();
    rSimNode* component = sim->Simulation.GetWorld()->GetFirstChild();
    ASSERT_NE(component, nullptr);
    auto* belt = Behaviour<rMovementPath>(component);
    auto* sink = Behaviour<rSimContainer>(component);
    ASSERT_TRUE(belt && sink);
    EXPECT_FALSE(zsapptest::Screenshot(&w, "flowline-1-opened").isEmpty());

    // A carton every 3 s at 200 units/s along a 2 000-unit belt: the first
    // reaches the container at 10 s.
    ASSERT_NO_FATAL_FAILURE(zsapptest::ClickChild(&w, "imgPlayUp"));
    ASSERT_TRUE(sim->GetRunning());
    rSimEngine* engine = sim->Simulation.GetEngine();
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->GetTime() >= 11.0; }, 60000)) << engine->GetTime();
    ASSERT_NO_FATAL_FAILURE(zsapptest::ClickChild(&w, "imgPlayDown"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sim->GetRunning(); }, 10000));

    EXPECT_GE(sink->Count(), 1);
    ASSERT_GE(belt->GetPartCount(), 3);
    // Head first: each carton lies on the belt's path, 600 units (one
    // interval) behind the one ahead.
    std::vector<double> x;
    for (rSimEvent* e = belt->Parts().head; e; e = rTDLinkList<rSimEvent>::Next(e)) {
      const rMatrix& m = e->GetPart()->Transform()->GetLocalMatrix();
      const size_t i = x.size();
      EXPECT_NEAR(m.GetPosition().z, 300.0, 1e-9) << i;
      EXPECT_NEAR(m.GetPosition().y, 0.0, 1e-9) << i;
      x.push_back(m.GetPosition().x);
      EXPECT_GE(x.back(), -2300.0);
      EXPECT_LE(x.back(), -300.0);
    }
    for (size_t i = 1; i < x.size(); ++i) EXPECT_NEAR(x[i - 1] - x[i], 600.0, 1e-6) << i;
    EXPECT_FALSE(zsapptest::Screenshot(&w, "flowline-2-running").isEmpty());
  }
  RemoveQtHooks();
  rEnvironment::GetGlobal()->SetEntry("L10n.Language", nullptr, 0);
}
