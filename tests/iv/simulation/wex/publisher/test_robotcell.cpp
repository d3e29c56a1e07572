// The sample robot cell: two robots and a gripper whose programs reach each
// other through connected interfaces. Robot1 picks with the gripper, starts
// Robot2's program, places, and waits for Robot2; it loops. A simulated hour
// runs, the cell is reset, and the same hour runs again step for step.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "../../layoutfixture.h"
#include "rt/rtcmdevent.h"
#include "simulation/kinetra.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/wex/execution/rwexexecutor.h"

namespace {

std::string FileUri(const std::string& path) { return "file://" + path; }

rWexExecutor* ExecutorOf(rSimNode* world, const char* component) {
  for (rSimNode* c = world->GetFirstChild(); c; c = c->GetNextSibling())
    if (std::string(c->GetName(nullptr)) == component) return dynamic_cast<rWexExecutor*>(c->FindFunctionality("Program"));
  return nullptr;
}

// Every statement each executor starts, with the simulated time.
struct Trace {
  using Step = std::tuple<double, std::string, int>;
  struct Tap {
    Trace* trace;
    std::string name;
    Kinetra* sim;
    int On(int index) {
      trace->steps.emplace_back(sim->GetEngine()->GetTime(), name, index);
      ++trace->count[name];
      return 0;
    }
  };
  void Watch(rWexExecutor* e, const char* name, Kinetra* sim) {
    taps.push_back(std::make_unique<Tap>(Tap{this, name, sim}));
    Connect(e->GetStatementEvent(), taps.back().get(), &Tap::On, &client);
  }
  std::vector<Step> steps;
  std::map<std::string, int> count;
  std::vector<std::unique_ptr<Tap>> taps;
  rEventClient client;
};

void RunFor(Kinetra& sim, double seconds) {
  sim.Run(seconds);
  while (sim.Simulate()) {
  }
}

TEST(RobotCell, RunsAnHourResetsAndRunsTheSameHourAgain) {
  layoutfx::Desk desk;
  ASSERT_TRUE(desk.Load(FileUri(zstest::SamplePath("robotcell.nwm")))) << desk.lastError;
  rWexExecutor* robot1 = ExecutorOf(desk.World(), "Robot1");
  rWexExecutor* robot2 = ExecutorOf(desk.World(), "Robot2");
  rWexExecutor* gripper = ExecutorOf(desk.World(), "Gripper");
  ASSERT_TRUE(robot1 && robot2 && gripper);
  ASSERT_NE(robot1->GetProgram(), nullptr);
  ASSERT_NE(gripper->GetProgram(), nullptr);

  // The connected interfaces link Robot1 to both others, and Robot1 reaches
  // their routines by route.
  std::vector<std::string> actions;
  for (int i = 0; i < robot1->rWexPublisherInterface::GetPublishedActionCount(); ++i)
    actions.push_back(robot1->rWexPublisherInterface::GetPublishedAction(i).c_str());
  EXPECT_EQ(actions, (std::vector<std::string>{"Gripper::Main", "Gripper::Grasp%GRIPPER_GRASP",
                                               "Gripper::Release%GRIPPER_RELEASE", "Robot2::Main"}));

  Trace first;
  first.Watch(robot1, "Robot1", &desk.sim);
  first.Watch(robot2, "Robot2", &desk.sim);
  first.Watch(gripper, "Gripper", &desk.sim);
  RunFor(desk.sim, 3600.0);
  EXPECT_NEAR(desk.sim.GetEngine()->GetTime(), 3600.0, 1e-6);
  // Every part of the cell took part, many times over.
  EXPECT_GT(first.count["Robot1"], 100);
  EXPECT_GT(first.count["Robot2"], 100);
  EXPECT_GT(first.count["Gripper"], 100);
  // The grasp holds Robot1 for the 0.5 s of the gripper's routine (the
  // gripper's first step after the start of the run).
  std::size_t grasp = 0;
  while (grasp < first.steps.size() &&
         (std::get<1>(first.steps[grasp]) != "Gripper" || std::get<0>(first.steps[grasp]) == 0.0))
    ++grasp;
  ASSERT_LT(grasp, first.steps.size());
  std::size_t next = grasp;
  while (next < first.steps.size() && std::get<1>(first.steps[next]) != "Robot1") ++next;
  ASSERT_LT(next, first.steps.size());
  EXPECT_NEAR(std::get<0>(first.steps[next]) - std::get<0>(first.steps[grasp]), 0.5, 1e-9);
  first.client.DisconnectAll();

  desk.sim.Reset();
  EXPECT_EQ(desk.sim.GetEngine()->GetTime(), 0.0);
  Trace second;
  second.Watch(robot1, "Robot1", &desk.sim);
  second.Watch(robot2, "Robot2", &desk.sim);
  second.Watch(gripper, "Gripper", &desk.sim);
  RunFor(desk.sim, 3600.0);
  ASSERT_EQ(second.steps.size(), first.steps.size());
  for (std::size_t i = 0; i < first.steps.size(); ++i) {
    ASSERT_EQ(std::get<1>(second.steps[i]), std::get<1>(first.steps[i])) << i;
    ASSERT_EQ(std::get<2>(second.steps[i]), std::get<2>(first.steps[i])) << i;
    ASSERT_NEAR(std::get<0>(second.steps[i]), std::get<0>(first.steps[i]), 1e-9) << i;
  }
}

}  // namespace
