// The selection controller's save stack and its binding to a command manager.
#include <gtest/gtest.h>

#include <memory>

#include "service/rcommand.h"
#include "service/rcommandmanager.h"
#include "service/rselectioncontroller.h"

namespace {

// A command that saves the controller's state for its run, as
// the view tools do; its state may fail the run.
class BracketCommand : public rCommand {
public:
  BracketCommand() : rCommand(RunOnce) { AddState(&BracketCommand::Run); }
  void Open() override { GetCommandManager()->GetSelectionController()->Push(); }
  void Close() override { GetCommandManager()->GetSelectionController()->Pop(); }
  bool fail = false;
  int depthInside = -1;

private:
  void Run() {
    depthInside = GetCommandManager()->GetSelectionController()->GetStackDepth();
    if (fail) throw rCommandFailureException("No WindowData");
  }
};

}  // namespace

TEST(SelectionController, PushAndPopNestAndAnUnbalancedPopIsHarmless) {
  rSelectionController c;
  EXPECT_FALSE(c.Pop());
  c.Push();
  c.Push();
  EXPECT_EQ(c.GetStackDepth(), 2);
  EXPECT_TRUE(c.Pop());
  EXPECT_TRUE(c.Pop());
  EXPECT_FALSE(c.Pop());
  EXPECT_EQ(c.GetStackDepth(), 0);
}

TEST(SelectionController, CommandRunsLeaveTheStackBalancedWhetherTheyEndOrFail) {
  rCommandManager manager;
  rSelectionController* c = manager.GetSelectionController();
  for (bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "failing run" : "normal run");
    BracketCommand cmd;
    cmd.fail = fail;
    EXPECT_EQ(manager.Execute(&cmd), !fail);
    EXPECT_EQ(cmd.depthInside, 1);
    EXPECT_EQ(c->GetStackDepth(), 0);
  }
}

TEST(SelectionController, ManagerHasItsOwnUntilOneIsSetAndNeverPointsAtADeadOne) {
  rCommandManager manager;
  rSelectionController* own = manager.GetSelectionController();
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->GetCommandManager(), &manager);

  {
    rSelectionController outside;
    manager.SetSelectionController(&outside);
    EXPECT_EQ(manager.GetSelectionController(), &outside);
    EXPECT_EQ(outside.GetCommandManager(), &manager);
  }  // dies while set
  EXPECT_EQ(manager.GetSelectionController(), own);

  // Moving a controller to another manager takes it from the first one.
  rSelectionController moving;
  manager.SetSelectionController(&moving);
  {
    rCommandManager other;
    moving.SetCommandManager(&other);
    EXPECT_EQ(manager.GetSelectionController(), own);
    other.SetSelectionController(&moving);
    EXPECT_EQ(other.GetSelectionController(), &moving);
  }  // the manager dies first: the controller is unbound
  EXPECT_EQ(moving.GetCommandManager(), nullptr);

  // Setting null (or the manager's own) goes back to the own controller.
  manager.SetSelectionController(&moving);
  manager.SetSelectionController(nullptr);
  EXPECT_EQ(manager.GetSelectionController(), own);
  EXPECT_EQ(moving.GetCommandManager(), nullptr);
}
