// The command framework: registry, nested runs, argument records, the stack.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rt/rtcmdevent.h"
#include "rt/rtcommand.h"
#include "scene/rmessage.h"
#include "service/rcommand.h"
#include "service/rcommandevent.h"
#include "service/rcommandmanager.h"
#include "service/rmycommand.h"
#include "service/rselection.h"
#include "service/rwindowdata.h"

namespace {

using Log = std::vector<std::string>;

// A command whose states are given as functions; logs its bracket calls.
class ScriptCommand : public rCommand {
public:
  // First is added before Second, so a run starts with First. Second is entered only when
  // something calls GoSecond; without that the run ends after First, as the log of the nested run
  // test shows. The log is kept by reference and must outlive the command.
  ScriptCommand(Log& log, std::string tag, Type type = RunOnce) : rCommand(type), log_(log), tag_(std::move(tag)) {
    AddState(&ScriptCommand::First);
    AddState(&ScriptCommand::Second);
  }
  // Each hook runs inside its state, after the state has logged its name. A test may leave either
  // one empty or set it after construction.
  std::function<void(ScriptCommand&)> first;
  std::function<void(ScriptCommand&)> second;
  bool waitForInput = false;

  // This only chooses what follows. The current state still runs to its end, which is why
  // "parent.after-child" is logged before "parent.second" in the sub-step test.
  void GoSecond() { SetNextState(&ScriptCommand::Second); }
  // Naming an event method keeps the command on the stack after the state returns, so Execute
  // comes back with the command still active.
  void WaitHere() { ProcessEventMethod(&ScriptCommand::OnInput); }

  // A run logs activate, open, its states, close, deactivate, in that order. The closing pair is
  // also logged when a state throws or the run is aborted.
  void Activate() override { log_.push_back(tag_ + ".activate"); }
  void Deactivate() override { log_.push_back(tag_ + ".deactivate"); }
  void Open() override { log_.push_back(tag_ + ".open"); }
  void Close() override { log_.push_back(tag_ + ".close"); }

private:
  void First() {
    log_.push_back(tag_ + ".first");
    // The wait is set up before the hook runs, so a hook can still cancel it with
    // SetNextState(nullptr), as the "ends" command does further down.
    if (waitForInput) WaitHere();
    // Calling an empty std::function throws std::bad_function_call, so an unset hook has to be
    // skipped.
    if (first) first(*this);
  }
  void Second() {
    log_.push_back(tag_ + ".second");
    if (second) second(*this);
  }
  // No test here delivers input. The method exists so that WaitHere has something to wait with.
  void OnInput(rCommandEvent*, rWindowData*) {}

  Log& log_;
  std::string tag_;
};

// Listens to the manager's output events.
struct Output : rEventClient {
  explicit Output(rCommandManager& m) {
    Connect(m.GetErrorEvent(), this, &Output::OnError, this);
    Connect(m.GetMessageEvent(), this, &Output::OnMessage, this);
  }
  // The text is copied into a std::string, so an entry stays valid after the event's own string is
  // gone. The first half of each pair is the nesting depth.
  void OnError(int indent, const rString& text) { errors.push_back({indent, text.Str()}); }
  void OnMessage(int indent, const rString& text) { messages.push_back({indent, text.Str()}); }
  std::vector<std::pair<int, std::string>> errors;
  std::vector<std::pair<int, std::string>> messages;
};

// An argument record that counts its destruction.
struct CountedParam : rTEventParam1<rString&> {
  // The counter belongs to the test and not to the record, because it is read after the record has
  // been destroyed.
  CountedParam(rString& s, int& deaths) : rTEventParam1<rString&>(s), deaths_(deaths) {}
  // The override compiles only because the base destructor is virtual, so deleting the record
  // through an rEventParam pointer is counted too.
  ~CountedParam() override { ++deaths_; }
  int& deaths_;
};

}  // namespace

TEST(Commands, RegisteredCommandRunsNestsByNameAndReportsUnknownNames) {
  rCommandManager manager;
  Output out(manager);
  Log log;
  ScriptCommand outer(log, "outer"), inner(log, "inner");
  // Each flag starts at the opposite of the value expected later, so the test also fails if the
  // hook never runs.
  bool nestedOk = false, unknownOk = true, insideDuringState = false;
  outer.first = [&](ScriptCommand& c) {
    insideDuringState = manager.IsInsideCommand();
    nestedOk = c.Execute("simInner");
    unknownOk = c.Execute("simMissing");
    c.Message("outer done");
  };
  inner.first = [&](ScriptCommand& c) { c.Message("inner ran"); };

  struct Registered : rEventClient {
    // Both vectors grow together, so the same index in names and cmds belongs to one registration.
    void On(const rString& name, rCommand* cmd) { names.push_back(name.Str()), cmds.push_back(cmd); }
    std::vector<std::string> names;
    std::vector<rCommand*> cmds;
  } reg;
  // Connected before the first registration, since the event is sent while RegisterCommand runs
  // and an earlier one would be missed.
  Connect(manager.GetCommandRegisteredEvent(), &reg, &Registered::On, &reg);
  ASSERT_TRUE(manager.RegisterCommand("simOuter", &outer));
  ASSERT_TRUE(manager.RegisterCommand("simInner", &inner));
  EXPECT_EQ(reg.names, (std::vector<std::string>{"simOuter", "simInner"}));
  EXPECT_EQ(reg.cmds[1], &inner);
  EXPECT_EQ(manager.ResolveCommand("simInner"), &inner);
  // Command names are case sensitive.
  EXPECT_EQ(manager.ResolveCommand("siminner"), nullptr);
  EXPECT_EQ(manager.GetCommandName(&outer), "simOuter");

  EXPECT_TRUE(manager.Execute("simOuter"));
  EXPECT_TRUE(insideDuringState);
  EXPECT_TRUE(nestedOk);
  EXPECT_FALSE(unknownOk);
  EXPECT_FALSE(manager.IsInsideCommand());
  EXPECT_EQ(manager.GetStackDepth(), 0);
  // The inner command runs completely inside the outer one's first state.
  EXPECT_EQ(log, (Log{"outer.activate", "outer.open", "outer.first", "inner.activate", "inner.open", "inner.first",
                      "inner.close", "inner.deactivate", "outer.close", "outer.deactivate"}));
  // Messages are indented by nesting depth.
  ASSERT_EQ(out.messages.size(), 2u);
  // The outermost command reports at indent 0 and a command started from its state at indent 1.
  EXPECT_EQ(out.messages[0], (std::pair<int, std::string>{1, "inner ran"}));
  EXPECT_EQ(out.messages[1], (std::pair<int, std::string>{0, "outer done"}));
  // The unknown name inside the command, and at top level, are errors a caller can show.
  EXPECT_FALSE(manager.Execute("simNothing"));
  ASSERT_EQ(out.errors.size(), 2u);
  EXPECT_NE(out.errors[0].second.find("simMissing"), std::string::npos);
  // The error is indented one deeper than the messages of the command that made the call: it is
  // reported at the level the missing command would have run on.
  EXPECT_EQ(out.errors[0].first, 1);
  EXPECT_NE(out.errors[1].second.find("simNothing"), std::string::npos);

  EXPECT_TRUE(manager.UnRegisterCommand("simInner"));
  EXPECT_FALSE(manager.UnRegisterCommand("simInner"));
  EXPECT_EQ(manager.ResolveCommand("simInner"), nullptr);
}

TEST(Commands, ACommandMovedToAnotherManagerMayDieBeforeTheFirst) {
  // Registered on one manager, taken back and registered on another: the
  // command dies first, then the first manager; neither touches the dead.
  auto first = std::make_unique<rCommandManager>();
  {
    rCommandManager second;
    // Declared after the second manager, so it is destroyed while that manager still exists. The
    // second manager goes next, and the first one is reset last.
    rCommand cmd;
    first->RegisterCommand("simMoved", &cmd);
    EXPECT_TRUE(first->UnRegisterCommand("simMoved"));
    second.RegisterCommand("simMoved", &cmd);
    EXPECT_EQ(cmd.GetCommandManager(), &second);
  }
  first.reset();
}

TEST(Commands, ArgumentRecordIsFreedExactlyOnceWhateverHappens) {
  struct Case {
    const char* name;
    // Each case gets one fresh record and gives it to Execute exactly once. From then on the
    // callee owns it, whether or not the command runs.
    std::function<bool(rCommandManager&, ScriptCommand&, rEventParam*)> run;
    bool result;
  };
  const std::vector<Case> cases = {
      {"normal run", [](rCommandManager& m, ScriptCommand& c, rEventParam* p) { return m.Execute(&c, 0, p); }, true},
      {"by name", [](rCommandManager& m, ScriptCommand&, rEventParam* p) { return m.Execute("simCmd", 0, p); }, true},
      {"unknown name", [](rCommandManager& m, ScriptCommand&, rEventParam* p) { return m.Execute("simNone", 0, p); },
       false},
      {"null command", [](rCommandManager& m, ScriptCommand&, rEventParam* p) { return m.Execute((rCommand*)nullptr, 0, p); },
       false},
      {"state throws",
       [](rCommandManager& m, ScriptCommand& c, rEventParam* p) {
         c.first = [](ScriptCommand&) { throw rMessage("Read failed"); };
         return m.Execute(&c, 0, p);
       },
       false},
      {"already running",
       [](rCommandManager& m, ScriptCommand& c, rEventParam* p) {
         // The outer run gets no record; the nested call on the running command gets it and is
         // refused, so again becomes false while ok is true, and the case yields false. The
         // refused call must still free the record.
         bool again = true;
         c.first = [&](ScriptCommand&) { again = m.Execute(&c, 0, p); };
         bool ok = m.Execute(&c, 0, nullptr);
         return ok && again;
       },
       false},
      {"waiting then aborted",
       [](rCommandManager& m, ScriptCommand& c, rEventParam* p) {
         c.waitForInput = true;
         // Execute returns true for a command that is left waiting. The record is still in use at
         // that point and is released by the abort below.
         bool ok = m.Execute(&c, 0, p);
         EXPECT_EQ(m.GetStackDepth(), 1);
         m.Abort(false);
         return ok;
       },
       true},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    rCommandManager manager;
    Log log;
    ScriptCommand cmd(log, "c");
    void* seen = nullptr;
    // Reads the record in the second state, to show that it stays available beyond the state the
    // run began with.
    cmd.second = [&](ScriptCommand& c) { seen = c.GetCommandData(); };
    // The command is new in each round, so its hook is empty here and gets the one that moves on
    // to Second. The throwing and re-entry cases replace it inside run.
    cmd.first = cmd.first ? cmd.first : [](ScriptCommand& c) { c.GoSecond(); };
    manager.RegisterCommand("simCmd", &cmd);
    // The record holds references to text and deaths, so both are declared before it is created.
    rString text;
    int deaths = 0;
    auto* param = new CountedParam(text, deaths);
    EXPECT_EQ(tc.run(manager, cmd, param), tc.result);
    // Zero would mean a leak and two a double deletion.
    EXPECT_EQ(deaths, 1);
    // The command must let go of its pointer as well, or the next run could reach a record that no
    // longer exists.
    EXPECT_EQ(cmd.GetCommandData(), nullptr);
    EXPECT_EQ(manager.GetStackDepth(), 0);
    if (std::string(tc.name) == "normal run") {
      // The command stores the address of the rEventParam base. Converting to that base before
      // void* keeps the comparison right even if the base sits at another address within the
      // record.
      EXPECT_EQ(seen, static_cast<void*>(static_cast<rEventParam*>(param)));
    }
  }
}

TEST(Commands, SubStepResumesItsParentsNextState) {
  rCommandManager manager;
  Log log;
  ScriptCommand parent(log, "parent"), child(log, "child", rCommand::SubStep);
  child.first = [](ScriptCommand& c) { c.GoSecond(); };
  parent.first = [&](ScriptCommand& c) {
    // Chosen before the child runs. The child makes its own GoSecond call, and the parent's choice
    // has to survive that.
    c.GoSecond();
    EXPECT_TRUE(manager.Execute(&child, 3, nullptr));
    log.push_back("parent.after-child");
  };
  EXPECT_TRUE(manager.Execute(&parent));
  EXPECT_EQ(log, (Log{"parent.activate", "parent.open", "parent.first", "child.activate", "child.open", "child.first",
                      "child.second", "child.close", "child.deactivate", "parent.after-child", "parent.second",
                      "parent.close", "parent.deactivate"}));
}

TEST(Commands, AbortUnwindsTheStackTopFirst) {
  rCommandManager manager;
  Log log;
  ScriptCommand tool(log, "tool", rCommand::Interactive), drag(log, "drag", rCommand::Interactive);
  tool.waitForInput = true;
  drag.waitForInput = true;
  bool secondRan = false;
  tool.first = [&](ScriptCommand& c) {
    c.GoSecond();  // would run once the nested drag has ended
    // This returns as soon as the drag waits, so the tool's first state finishes with the drag
    // still above it and the tool's second state is held back.
    c.Execute(&drag);
  };
  tool.second = [&](ScriptCommand&) { secondRan = true; };
  int posts = 0;
  struct Post : rEventClient {
    void On(rCommand*) { ++*n; }
    int* n;
  } post;
  post.n = &posts;
  // Both commands feed one counter, so the total of 2 checked below means one post-execute event
  // per command, sent although both were aborted.
  Connect(tool.GetPostExecuteEvent(), &post, &Post::On, &post);
  Connect(drag.GetPostExecuteEvent(), &post, &Post::On, &post);

  EXPECT_TRUE(manager.Execute(&tool));
  ASSERT_EQ(manager.GetStackDepth(), 2);  // the drag waits on top, the tool is suspended under it
  EXPECT_EQ(manager.GetActiveCommand(), &drag);
  EXPECT_TRUE(tool.IsActive());
  EXPECT_TRUE(drag.IsActive());
  // Drops the entries from starting up, so the comparison below sees only the unwinding.
  log.clear();
  manager.Abort(false);
  EXPECT_EQ(log, (Log{"drag.close", "drag.deactivate", "tool.close", "tool.deactivate"}));
  EXPECT_FALSE(secondRan);
  EXPECT_EQ(posts, 2);
  EXPECT_FALSE(tool.IsActive());
  EXPECT_EQ(manager.GetStackDepth(), 0);
  EXPECT_FALSE(manager.IsWorldModified());  // an aborted command did not finish its change

  // Abort from inside a nested state ends the outer command too.
  ScriptCommand outer(log, "outer"), inner(log, "inner");
  // The abort happens while the first states of both commands are still on the call stack. They
  // return normally afterwards, and the outer command's already chosen second state must be
  // dropped.
  inner.first = [&](ScriptCommand&) { manager.Abort(false); };
  bool outerSecond = false;
  outer.first = [&](ScriptCommand& c) {
    c.GoSecond();
    c.Execute(&inner);
  };
  outer.second = [&](ScriptCommand&) { outerSecond = true; };
  manager.Execute(&outer);
  EXPECT_FALSE(outerSecond);
  EXPECT_EQ(manager.GetStackDepth(), 0);
  EXPECT_FALSE(manager.IsInsideCommand());
}

TEST(Commands, InteractiveCommandsReplaceEachOtherAndOneShotsReturnToThem) {
  rCommandManager manager;
  Log log;
  ScriptCommand a(log, "a", rCommand::Interactive), b(log, "b", rCommand::Interactive), once(log, "once");
  a.waitForInput = b.waitForInput = true;
  EXPECT_TRUE(manager.Execute(&a));
  EXPECT_EQ(manager.GetActiveCommand(), &a);
  EXPECT_TRUE(manager.Execute(&once));
  EXPECT_EQ(manager.GetActiveCommand(), &a);  // back to the waiting command
  // Started at top level, a second interactive command ends the waiting one, so the depth stays 1.
  // The drag in the abort test was started from inside the tool's state and was stacked on top
  // instead.
  EXPECT_TRUE(manager.Execute(&b));
  EXPECT_EQ(manager.GetStackDepth(), 1);
  EXPECT_EQ(manager.GetActiveCommand(), &b);
  EXPECT_FALSE(a.IsActive());
  // Started again while it waits (two drops, each followed by
  // plug-and-play): it starts afresh rather than failing as a re-entry.
  Output out(manager);
  log.clear();
  EXPECT_TRUE(manager.Execute(&b));
  EXPECT_TRUE(out.errors.empty());
  EXPECT_EQ(manager.GetStackDepth(), 1);
  EXPECT_EQ(manager.GetActiveCommand(), &b);
  // The log was cleared just before, so this entry can only come from the restart.
  EXPECT_NE(std::find(log.begin(), log.end(), "b.first"), log.end());
  // SetNextState(nullptr) ends a command that would otherwise wait.
  ScriptCommand ends(log, "ends", rCommand::SubStep);
  ends.waitForInput = true;
  ends.first = [](ScriptCommand& c) { c.SetNextState(nullptr); };
  EXPECT_TRUE(manager.Execute(&ends));
  EXPECT_EQ(manager.GetActiveCommand(), &b);
  // b is still waiting here; aborting ends its run while the log it writes to exists.
  manager.Abort();
}

TEST(Commands, FailingStateIsReportedAndEndsOnlyItsOwnRun) {
  rCommandManager manager;
  Output out(manager);
  Log log;
  ScriptCommand outer(log, "outer"), inner(log, "inner");
  inner.first = [](ScriptCommand&) { throw rMessage("Layout format not recognized or format not supported"); };
  bool nested = true, outerSecond = false;
  outer.first = [&](ScriptCommand& c) {
    // Set before the nested run fails, so that outerSecond shows the failure left the outer
    // command's plan alone.
    c.GoSecond();
    nested = c.Execute(&inner);
  };
  outer.second = [&](ScriptCommand&) { outerSecond = true; };
  // The inner failure reaches the outer command only as the false result of its Execute call, so
  // the outer run itself still succeeds.
  EXPECT_TRUE(manager.Execute(&outer));
  EXPECT_FALSE(nested);
  EXPECT_TRUE(outerSecond);
  ASSERT_EQ(out.errors.size(), 1u);
  EXPECT_EQ(out.errors[0].second, "Layout format not recognized or format not supported");
  EXPECT_FALSE(inner.IsActive());
}

TEST(Commands, WorldModifiedUnlessTheCommandSaysItChangesNothing) {
  rCommandManager manager;
  Log log;
  ScriptCommand view(log, "view"), edit(log, "edit");
  view.SetDoesNotChangeWorld(true);
  struct Flag : rEventClient {
    void On(bool b) { seen.push_back(b); }
    std::vector<bool> seen;
  } flag;
  Connect(manager.GetWorldModifiedEvent(), &flag, &Flag::On, &flag);
  manager.Execute(&view);
  EXPECT_FALSE(manager.IsWorldModified());
  manager.Execute(&edit);
  manager.Execute(&edit);
  EXPECT_TRUE(manager.IsWorldModified());
  manager.ClearWorldModified();
  // The view command sends nothing, the first edit sends true, the second edit changes nothing and
  // stays silent, and clearing sends false.
  EXPECT_EQ(flag.seen, (std::vector<bool>{true, false}));
}

TEST(Commands, StateAndEnabledEventsOfACommand) {
  rCommandManager manager;
  Log log;
  ScriptCommand cmd(log, "c");
  struct Ev : rEventClient {
    void On(rCommand*, bool b) { seen.push_back(b); }
    std::vector<bool> seen;
  } enabled, checked;
  Connect(cmd.GetEnabledEvent(), &enabled, &Ev::On, &enabled);
  Connect(cmd.GetCheckedEvent(), &checked, &Ev::On, &checked);
  cmd.SetEnabled(true);  // no change, no event
  // Commands start enabled and unchecked, so this call and the next are real changes and send one
  // event each.
  cmd.SetEnabled(false);
  cmd.SetChecked(true);
  EXPECT_EQ(enabled.seen, std::vector<bool>{false});
  EXPECT_EQ(checked.seen, std::vector<bool>{true});
  // A command that dies leaves the registry.
  {
    ScriptCommand temp(log, "t");
    // Nothing unregisters it by hand; leaving the scope destroys the command and must remove the
    // name.
    manager.RegisterCommand("simTemp", &temp);
  }
  EXPECT_EQ(manager.ResolveCommand("simTemp"), nullptr);
}

namespace {
// Makes a unique name from a base name: writes the result back into the
// caller's string.
class UniqueNameCommand : public rTCommand1<rString&> {
public:
  UniqueNameCommand() : rTCommand1<rString&>(rCommand::SubStep) { AddState(&UniqueNameCommand::Work); }
  bool sawParam = false;

private:
  void Work() {
    // GetParam gives null when the record at hand has other argument types, so the result has to
    // be tested before use.
    Param* p = GetParam();
    // Assigned on every run, so a run without a usable record clears what an earlier one set.
    sawParam = p != nullptr;
    // Get1 returns a reference to the caller's own string, so appending here changes it directly.
    if (p) p->Get1() += "_2";
  }
};
}  // namespace

TEST(Commands, TypedCommandWritesItsResultIntoTheCallersString) {
  rCommandManager manager;
  UniqueNameCommand cmd;
  manager.RegisterCommand("simUniqueName", &cmd);
  rString name("Robot");
  // The manager frees this record after the run. The result survives because the record only
  // refers to name.
  EXPECT_TRUE(manager.Execute("simUniqueName", 3, new rTEventParam1<rString&>(name)));
  EXPECT_EQ(name, "Robot_2");
  EXPECT_EQ(cmd.GetCommandData(), nullptr);

  // A record of other argument types is not misread.
  int n = 0;
  // The run still counts as successful: the mismatch shows up as a null parameter in the state and
  // not as an error from Execute.
  EXPECT_TRUE(manager.Execute("simUniqueName", 3, new rTEventParam1<int&>(n)));
  EXPECT_FALSE(cmd.sawParam);

  // The caller may also hand its own record and keep it.
  rTEventParam1<rString&> record(name);
  // This record lives on the stack, so the manager must not delete it. Passing nullptr to Execute
  // leaves the record set here in place.
  cmd.SetCommandData(&record);
  EXPECT_TRUE(manager.Execute(&cmd, 3, nullptr));
  // The run with the int record left the name alone, so this is the second suffix: "Robot",
  // "Robot_2", "Robot_2_2".
  EXPECT_EQ(name, "Robot_2_2");
}

TEST(Commands, CommandExceptionsCarryTextAndTypeAndEndTheRunThatThrowsThem) {
  const rCommandFailureException failure("No WindowData");
  // Reading through the base reference shows that text and type come from the object thrown and
  // not from the static type.
  const rException& asBase = failure;
  EXPECT_EQ(asBase.GetError().Str(), "No WindowData");
  EXPECT_STREQ(asBase.GetType(), "Command Internal Failure");
  EXPECT_STREQ(asBase.what(), "No WindowData");
  EXPECT_TRUE(failure.GetDetail().IsEmpty());
  const rCommandException error("Command failed", "detail");
  EXPECT_STREQ(error.GetType(), "Command Error");
  EXPECT_EQ(error.GetError().Str(), "Command failed");
  EXPECT_EQ(error.GetDetail().Str(), "detail");

  // Thrown by value from a state, the failure is caught as a command exception.
  try {
    throw rCommandFailureException("No items selected");
  } catch (const rCommandException& e) {
    // Catching by reference keeps the whole object, so the derived type text is still reported.
    EXPECT_STREQ(e.GetType(), "Command Internal Failure");
  }

  // The manager shows the text and ends the command: its bracket closes and
  // its second state never runs.
  rCommandManager manager;
  Output out(manager);
  Log log;
  ScriptCommand cmd(log, "c");
  cmd.first = [](ScriptCommand&) { throw rCommandFailureException("No items selected"); };
  EXPECT_FALSE(manager.Execute(&cmd));
  EXPECT_EQ(log, (Log{"c.activate", "c.open", "c.first", "c.close", "c.deactivate"}));
  ASSERT_EQ(out.errors.size(), 1u);
  EXPECT_EQ(out.errors[0].second, "No items selected");
  EXPECT_FALSE(cmd.IsActive());
  EXPECT_EQ(manager.GetStackDepth(), 0);
}

TEST(Commands, TheTestCommandRunsOnceEachTimeAndSaysHowOften) {
  rCommandManager manager;
  Output out(manager);
  rMyCommand foo;
  manager.RegisterCommand("FooCommand", &foo);
  ASSERT_TRUE(manager.Execute("FooCommand"));
  // Starting by pointer raises the same counter as starting by name, so the two runs report 1 and
  // 2.
  ASSERT_TRUE(manager.Execute(&foo, 0, nullptr));
  EXPECT_EQ(foo.GetRunCount(), 2);
  ASSERT_EQ(out.messages.size(), 2u);
  EXPECT_EQ(out.messages[0].second, "Test command run 1 times");
  EXPECT_EQ(out.messages[1].second, "Test command run 2 times");
  EXPECT_TRUE(out.errors.empty());
  EXPECT_EQ(manager.GetConcreteCommand(true), nullptr);  // it does not stay on the stack
  EXPECT_FALSE(manager.IsWorldModified());
  manager.UnRegisterCommand("FooCommand");
}
