// The command manager component: its own table beside the manager's
// registry, execution by name, the manager's notifications turned into
// signals, and the companion that registers the camera commands.
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>
#include <utility>
#include <vector>

#include "commands/rcommander.h"
#include "service/rcommand.h"
#include "service/rcommandmanager.h"
#include "service/rselection.h"

namespace {

// Its single state, Work, adds one to runs, so a test can tell from the count whether an execution
// reached the command, and how often.
class CountingCommand : public rCommand {
public:
  CountingCommand() { AddState(&CountingCommand::Work); }
  int runs = 0;

private:
  void Work() { ++runs; }
};

// The names and commands the manager's registered event announced.
struct RegisteredLog : rEventClient {
  // Connects in the constructor, so a log must exist before the registrations it is meant to see.
  // Entries are appended in the order they were announced, and a repeated name is kept as a second
  // entry.
  explicit RegisteredLog(rCommander& c) { Connect(c.GetCommandRegisteredEvent(), this, &RegisteredLog::On, this); }
  void On(const rString& name, rCommand* cmd) { seen.emplace_back(name, cmd); }
  std::vector<std::pair<rString, rCommand*>> seen;
};

TEST(Commander, RegisteringANameTwiceKeepsOnePairAndRegistersBothWithTheManager) {
  rCommander commander;
  RegisteredLog log(commander);
  CountingCommand a, b;
  commander.RegisterCommand("simPan", &a);
  commander.RegisterCommand("simPan", &b);

  const auto& table = commander.GetAvailableCommands();
  // The second registration under "simPan" replaces the value in the existing pair instead of
  // adding one, so the count stays 1 and the pair holds &b. The event still fires for both calls,
  // which is why the log below has two entries.
  ASSERT_EQ(table.Count(), 1);
  EXPECT_EQ(table.At(0).key, rString("simPan"));
  EXPECT_EQ(table.At(0).value, &b);
  ASSERT_EQ(log.seen.size(), 2u);
  EXPECT_EQ(log.seen[0].second, &a);
  EXPECT_EQ(log.seen[1].second, &b);
  EXPECT_EQ(commander.GetCommand(rString("simPan")), &b);
}

// Registering zeta, alpha, mid gives a table read back as alpha, mid, zeta. Unregistering alpha
// takes it from the manager only: lookup returns null and CommandCount drops to 2, while the table
// still holds 3 pairs. The table therefore can't be used to tell whether a name is currently
// registered.
TEST(Commander, TheOwnTableIsKeptInNameOrderAndOutlivesUnregistering) {
  rCommander commander;
  CountingCommand z, a, m;
  commander.RegisterCommand("zeta", &z);
  commander.RegisterCommand("alpha", &a);
  commander.RegisterCommand("mid", &m);
  commander.UnRegisterCommand("alpha");

  EXPECT_EQ(commander.GetCommand(rString("alpha")), nullptr);
  const auto& table = commander.GetAvailableCommands();
  ASSERT_EQ(table.Count(), 3);
  EXPECT_EQ(table.At(0).key, rString("alpha"));
  EXPECT_EQ(table.At(1).key, rString("mid"));
  EXPECT_EQ(table.At(2).key, rString("zeta"));
  EXPECT_EQ(commander.CommandCount(), 2);
}

TEST(Commander, LookupFindsCommandsRegisteredDirectlyOnTheManager) {
  rCommander commander;
  CountingCommand c;
  // Registering on the manager bypasses the commander's own table, which stays empty. GetCommand
  // by name still finds the command, so that lookup must not depend on the table alone.
  commander.GetManager().RegisterCommand("direct", &c);
  EXPECT_EQ(commander.GetCommand(rString("direct")), &c);
  EXPECT_EQ(commander.GetAvailableCommands().Count(), 0);
}

TEST(Commander, ExecuteByNameRunsTheCommandAndAnUnknownNameDoesNothing) {
  rCommander commander;
  CountingCommand c;
  commander.RegisterCommand("count", &c);
  QSignalSpy errors(&commander, &rCommander::OnError);

  commander.Execute(rString("count"));
  EXPECT_EQ(c.runs, 1);

  // The flag is taken just before the unknown name is executed and compared afterwards, so the
  // check holds whatever value the earlier run of "count" left behind.
  const bool pending = commander.GetUseCallback();
  commander.Execute(rString("nothing bears this"));
  EXPECT_EQ(c.runs, 1);
  EXPECT_EQ(commander.GetUseCallback(), pending);
  EXPECT_EQ(errors.count(), 0);  // nothing reported either
  EXPECT_TRUE(commander.Error().IsEmpty());
}

TEST(Commander, ExecuteWithACommandPassesItToTheManager) {
  rCommander commander;
  CountingCommand c;
  // The command was never registered under a name, so this run shows that execution by pointer
  // needs no entry in the table or the registry.
  commander.Execute(&c, -1, nullptr);
  EXPECT_EQ(c.runs, 1);
}

// Leaves a callback pending when it runs; the callback counts and may
// switch the manager off.
class CallbackCommand : public rCommand {
public:
  explicit CallbackCommand(rCommandManager* off = nullptr) : off_(off) { AddState(&CallbackCommand::Work); }
  int callbacks = 0;

private:
  // Executing the command only sets Later as its callback. The callbacks counter stays 0 until a
  // later ExecuteCallback gets to it.
  void Work() { SetCallback(&CallbackCommand::Later); }
  void Later() {
    ++callbacks;
    if (off_) off_->SetEnabled(false);
  }
  // Borrowed and may be null, in which case Later only counts. The manager has to be alive
  // whenever the callback runs.
  rCommandManager* off_;
};

TEST(Commander, PendingCallbacksRunOnlyWhileTheManagerIsOn) {
  rCommander commander;
  rCommandManager& manager = commander.GetManager();
  CallbackCommand switchesOff(&manager), waits;
  commander.RegisterCommand("switchesOff", &switchesOff);
  commander.RegisterCommand("waits", &waits);
  // The order matters: switchesOff is executed first so that its callback comes first and disables
  // the manager while waits is still pending. The expected counts of 1 and 0 rest on this.
  manager.Execute(&switchesOff, 0, nullptr);
  manager.Execute(&waits, 0, nullptr);
  ASSERT_TRUE(commander.GetUseCallback());

  // The first callback switches the manager off: the second stays pending
  // (a disabled manager runs none) and the loop ends.
  commander.ExecuteCallback();
  EXPECT_EQ(switchesOff.callbacks, 1);
  EXPECT_EQ(waits.callbacks, 0);
  EXPECT_TRUE(commander.GetUseCallback());

  manager.SetEnabled(true);
  commander.ExecuteCallback();
  EXPECT_EQ(waits.callbacks, 1);
  EXPECT_FALSE(commander.GetUseCallback());
}

TEST(Commander, ManagerMessagesBecomeIndentedTextsAndSignals) {
  struct Case {
    int indent;
    const char* expected;
  };
  // A positive indent puts that many spaces before the text, so 2 gives two spaces and "Loaded".
  // Zero and negative values add none, so -3 gives the same text as 0.
  const Case cases[] = {{2, "  Loaded"}, {0, "Loaded"}, {-3, "Loaded"}, {1, " Loaded"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.indent);
    // Each case gets a new commander and new spies, so every signal count starts at 0 and no text
    // is left over from the case before.
    rCommander commander;
    QSignalSpy message(&commander, &rCommander::OnMessage);
    QSignalSpy warning(&commander, &rCommander::OnWarning);
    QSignalSpy error(&commander, &rCommander::OnError);
    rCommandManager& m = commander.GetManager();

    m.Message("Loaded", c.indent);
    EXPECT_EQ(commander.Message(), rString(c.expected));
    ASSERT_EQ(message.count(), 1);
    EXPECT_EQ(message[0][0].value<QObject*>(), &commander);

    m.WarningMessage("Loaded", c.indent);
    EXPECT_EQ(commander.Warning(), rString(c.expected));
    EXPECT_EQ(warning.count(), 1);

    m.ErrorMessage("Loaded", c.indent);
    EXPECT_EQ(commander.Error(), rString(c.expected));
    EXPECT_EQ(error.count(), 1);
    // Each channel keeps its own last text.
    EXPECT_EQ(message.count(), 1);
  }
}

TEST(Commander, RenderUpdateAndUndoNotificationsBecomeSignals) {
  rCommander commander;
  QSignalSpy render(&commander, &rCommander::OnRenderRequest);
  QSignalSpy direct(&commander, &rCommander::OnDirectRenderRequest);
  QSignalSpy update(&commander, &rCommander::OnUpdateRequest);
  QSignalSpy undo(&commander, &rCommander::OnUndoValidity);
  rCommandManager& m = commander.GetManager();

  m.BatchRender();
  m.Render();
  m.BatchUpdate();
  commander.RenderScene();  // the other way round: asks the manager to draw now
  EXPECT_EQ(render.count(), 1);
  // One direct request comes from m.Render() and one from commander.RenderScene(), which reaches
  // the same signal through the manager. BatchRender raises the other signal and isn't counted
  // here.
  EXPECT_EQ(direct.count(), 2);
  EXPECT_EQ(update.count(), 1);
  EXPECT_EQ(render[0][0].value<QObject*>(), &commander);

  EXPECT_FALSE(commander.UndoValid());
  // UndoValid starts false and follows the last value signalled. Both the change to true and the
  // one back to false are passed on, which makes the two undo signals counted below.
  m.GetUndoValidityEvent().Signal(true);
  EXPECT_TRUE(commander.UndoValid());
  m.GetUndoValidityEvent().Signal(false);
  EXPECT_FALSE(commander.UndoValid());
  EXPECT_EQ(undo.count(), 2);
}

TEST(Commander, NotificationsWithoutReceiversStillSetTheTexts) {
  rCommander commander;
  commander.GetManager().WarningMessage("careful", 1);
  EXPECT_EQ(commander.Warning(), rString(" careful"));
}

TEST(Commander, CommandByIndexIsClampedToTheRegistrations) {
  rCommander commander;
  EXPECT_EQ(commander.GetCommand(0), nullptr);  // none registered
  CountingCommand a, b, c;
  commander.RegisterCommand("a", &a);
  commander.RegisterCommand("b", &b);
  commander.RegisterCommand("c", &c);
  struct Case {
    int index;
    rCommand* expected;
  };
  // Indexes outside 0 to 2 go to the nearest end: -5 gives the first command, 3 and 1000 the last.
  // Clamping needs at least one registration; with none, the result was null above.
  const Case cases[] = {{-5, &a}, {0, &a}, {1, &b}, {2, &c}, {3, &c}, {1000, &c}};
  for (const Case& k : cases) EXPECT_EQ(commander.GetCommand(k.index), k.expected) << k.index;
  EXPECT_EQ(commander.CommandCount(), 3);
}

TEST(Commander, SelectionsEnterAndLeaveTheManagersPool) {
  rCommander commander;
  rSelection selection("TestSelection");
  commander.RegisterSelection(&selection);
  EXPECT_EQ(commander.GetManager().GetSelectionPool()->Count(), 1);
  EXPECT_EQ(commander.GetManager().GetSelectionPool()->GetSelectionClass("TestSelection"), &selection);
  // The pool holds the address of a local object that is destroyed before the commander, so the
  // selection is taken out while both still exist.
  commander.UnRegisterSelection(&selection);
  EXPECT_EQ(commander.GetManager().GetSelectionPool()->Count(), 0);
}

TEST(Commander, DefaultCommandIsForwarded) {
  rCommander commander;
  commander.SetDefaultCommand("::Select simOrbit");
  EXPECT_EQ(commander.GetManager().GetDefaultCommand(), rString("::Select simOrbit"));
}

TEST(CommonCommands, MoveFromOneCommanderToAnotherAndAway) {
  // The commands outlive both commanders: the manager keeps every command it
  // ever ran or registered in its list of known commands until it dies.
  rCommonCommands common;
  rCommander x, y;
  const char* names[] = {"actCmdPan", "actCmdOrbit", "actCmdZoom"};
  const char* captions[] = {"Pan Camera", "Orbit Camera", "Zoom Camera"};

  common.SetCommander(&x);
  for (int i = 0; i < 3; ++i) {
    // Commands are looked up by their registered name, such as "actCmdPan", while GetName returns
    // the caption, "Pan Camera". The two arrays must therefore stay in the same order.
    rCommand* cmd = x.GetCommand(rString(names[i]));
    ASSERT_NE(cmd, nullptr) << names[i];
    EXPECT_EQ(cmd->GetName(), rString(captions[i]));
    EXPECT_EQ(cmd->GetOption(), 1);
  }

  // Setting another commander first has to withdraw the three commands from x, then register them
  // with y. Setting null later only withdraws.
  common.SetCommander(&y);
  for (const char* n : names) {
    EXPECT_EQ(x.GetCommand(rString(n)), nullptr) << n;
    EXPECT_NE(y.GetCommand(rString(n)), nullptr) << n;
  }
  EXPECT_EQ(common.GetCommander(), &y);

  common.SetCommander(nullptr);
  for (const char* n : names) EXPECT_EQ(y.GetCommand(rString(n)), nullptr) << n;
  EXPECT_EQ(x.CommandCount() + y.CommandCount(), 0);
}

TEST(CommonCommands, ConstructionRegistersNothingAndACommanderThatDiesFirstIsForgotten) {
  // Both objects are held by pointer so the test can choose the order of destruction, here the
  // commander before the companion that refers to it.
  auto commander = std::make_unique<rCommander>();
  auto common = std::make_unique<rCommonCommands>();
  EXPECT_EQ(common->GetCommander(), nullptr);
  EXPECT_EQ(commander->CommandCount(), 0);
  common->SetCommander(commander.get());
  commander.reset();
  EXPECT_EQ(common->GetCommander(), nullptr);
  common.reset();  // must not reach the dead commander
}

}  // namespace
