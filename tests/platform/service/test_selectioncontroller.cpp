// The selection controller's save stack and its binding to a command manager.
#include <gtest/gtest.h>

#include <memory>

#include "controllerbinding.h"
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
  ExpectManagerBinding<rSelectionController>(&rCommandManager::GetSelectionController, &rCommandManager::SetSelectionController, /*resetWithOwn=*/false);
}
