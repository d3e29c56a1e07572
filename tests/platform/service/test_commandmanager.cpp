// The command manager as the program drives it: the enabled state, pending
// callbacks, Enter, the concrete command, command groups, the command
// events, and the undo history with its validity event.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "rt/rtcmdevent.h"
#include "service/rcommand.h"
#include "service/rcommandevent.h"
#include "service/rcommandmanager.h"
#include "service/rselection.h"

namespace {

using Log = std::vector<std::string>;

// A command that logs its steps; it can wait for input, leave a callback
// pending and handle Enter.
class StepCommand : public rCommand {
public:
  StepCommand(Log& log, std::string tag, Type type = RunOnce) : rCommand(type), log_(log), tag_(std::move(tag)) {
    AddState(&StepCommand::First);
  }
  bool wait = false;
  bool enter = false;
  int callbackRounds = 0;  // callbacks that ask again
  bool callbackEnds = false;

  void AskCallback() { SetCallback(&StepCommand::OnCallback); }
  void Close() override { log_.push_back(tag_ + ".close"); }

private:
  void First() {
    log_.push_back(tag_ + ".first");
    if (wait) ProcessEventMethod(&StepCommand::OnInput);
    if (enter) EnterMethod(&StepCommand::OnEnter);
  }
  void OnInput(rCommandEvent*, rWindowData*) {}
  void OnEnter() {
    log_.push_back(tag_ + ".enter");
    SetNextState(&StepCommand::Finish);
  }
  void Finish() {
    log_.push_back(tag_ + ".finish");
    SetNextState(nullptr);
  }
  void OnCallback() {
    log_.push_back(tag_ + ".callback");
    if (callbackRounds-- > 0) AskCallback();
    if (callbackEnds) SetNextState(nullptr);
  }

  Log& log_;
  std::string tag_;
};

struct Events : rEventClient {
  explicit Events(rCommandManager& m) {
    Connect(m.GetEnabledEvent(), this, &Events::OnEnabled, this);
    Connect(m.GetUndoValidityEvent(), this, &Events::OnUndo, this);
    Connect(m.GetCommandClosedEvent(), this, &Events::OnClosed, this);
    Connect(m.GetCommandEvent(), this, &Events::OnStarted, this);
    Connect(m.GetErrorEvent(), this, &Events::OnError, this);
  }
  void OnEnabled(rCommandManager* m, bool on) { enabled.emplace_back(m, on); }
  void OnUndo(bool valid) { undo.push_back(valid); }
  void OnClosed(rCommand* c) { closed.push_back(c); }
  void OnStarted(rCommand* c) { started.push_back(c); }
  void OnError(int, const rString& text) { errors.push_back(text.Str()); }
  std::vector<std::pair<rCommandManager*, bool>> enabled;
  std::vector<bool> undo;
  std::vector<rCommand*> closed, started;
  std::vector<std::string> errors;
};

struct CountedParam : rEventParam {
  explicit CountedParam(int& deaths) : deaths_(deaths) {}
  ~CountedParam() override { ++deaths_; }
  int& deaths_;
};

}  // namespace

TEST(CommandManager, DisabledManagerRunsNoCommandAndNoCallback) {
  rCommandManager manager;
  Events ev(manager);
  Log log;
  StepCommand cmd(log, "c", rCommand::Interactive);
  cmd.wait = true;
  manager.RegisterCommand("simC", &cmd);
  ASSERT_TRUE(manager.Execute(&cmd));
  cmd.AskCallback();
  ASSERT_TRUE(manager.GetUseCallback());

  manager.SetEnabled(false);
  manager.SetEnabled(false);  // no change: no event
  ASSERT_EQ(ev.enabled.size(), 1u);
  EXPECT_EQ(ev.enabled[0], std::make_pair(&manager, false));

  log.clear();
  int deaths = 0;
  rCommand other;
  EXPECT_FALSE(manager.ExecuteTypedAndGrouped(&other, 0, -1, new CountedParam(deaths)));
  EXPECT_EQ(deaths, 1);  // the record is freed all the same
  EXPECT_FALSE(manager.Execute("simC"));
  EXPECT_TRUE(ev.errors.empty());  // refused quietly
  manager.Callback();
  EXPECT_TRUE(manager.GetUseCallback());
  manager.CommandEnter();
  manager.ExecuteDefaultCommand();
  rCommandEvent press(rCommandEvent::Press, rCommandEvent::LeftButton, 0, 1, 1);
  manager.ProcessEvent(&press, nullptr);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(manager.GetActiveCommand(), &cmd);  // what ran is left as it was

  manager.SetEnabled(true);
  EXPECT_EQ(ev.enabled.back(), std::make_pair(&manager, true));
  manager.Callback();
  EXPECT_EQ(log, Log{"c.callback"});
  EXPECT_FALSE(manager.GetUseCallback());
}

TEST(CommandManager, CallbacksRunOnceOldestFirstUnlessTheyAskAgain) {
  rCommandManager manager;
  Log log;
  StepCommand a(log, "a"), b(log, "b"), loose(log, "loose");
  manager.RegisterCommand("simA", &a);
  manager.RegisterCommand("simB", &b);
  EXPECT_FALSE(manager.GetUseCallback());
  manager.Callback();  // nothing pending: nothing happens

  a.callbackRounds = 1;  // asks once more from its callback
  a.AskCallback();
  b.AskCallback();
  b.AskCallback();  // a second request of the same command is one callback
  EXPECT_TRUE(manager.GetUseCallback());
  // The program's loop: run while the flag stays set.
  int guard = 0;
  while (manager.GetUseCallback() && ++guard < 10) manager.Callback();
  EXPECT_EQ(log, (Log{"a.callback", "b.callback", "a.callback"}));

  // Dropping a request, and a command that dies with one pending.
  log.clear();
  a.AskCallback();
  a.SetCallback(nullptr);
  EXPECT_FALSE(manager.GetUseCallback());
  {
    StepCommand dying(log, "dying");
    manager.RegisterCommand("simDying", &dying);
    dying.AskCallback();
    EXPECT_TRUE(manager.GetUseCallback());
  }
  EXPECT_FALSE(manager.GetUseCallback());
  manager.Callback();
  EXPECT_TRUE(log.empty());
  // A command the manager does not know leaves nothing pending.
  loose.AskCallback();
  EXPECT_FALSE(manager.GetUseCallback());
}

TEST(CommandManager, CallbackOfAWaitingCommandLetsItGoOnAndAbortDropsIt) {
  rCommandManager manager;
  Log log;
  StepCommand cmd(log, "c", rCommand::Interactive);
  cmd.wait = true;
  manager.RegisterCommand("simC", &cmd);
  ASSERT_TRUE(manager.Execute(&cmd));
  cmd.callbackEnds = true;
  cmd.AskCallback();
  manager.Callback();
  EXPECT_EQ(log, (Log{"c.first", "c.callback", "c.close"}));
  EXPECT_EQ(manager.GetStackDepth(), 0);

  // An aborted run does not come back through its callback.
  ASSERT_TRUE(manager.Execute(&cmd));
  cmd.AskCallback();
  manager.Abort(true);
  EXPECT_FALSE(manager.GetUseCallback());
}

TEST(CommandManager, EnterRunsTheEnterStateOrEndsAWaitingCommand) {
  rCommandManager manager;
  Log log;
  struct Note : rEventClient {
    void On(rCommand*, rCommand::NotificationType bits) { seen.push_back(int(bits)); }
    std::vector<int> seen;
  } note;

  StepCommand withEnter(log, "e", rCommand::Interactive);
  withEnter.wait = withEnter.enter = true;
  ASSERT_TRUE(manager.Execute(&withEnter));
  manager.CommandEnter();
  EXPECT_EQ(log, (Log{"e.first", "e.enter", "e.finish", "e.close"}));
  EXPECT_EQ(manager.GetStackDepth(), 0);

  log.clear();
  StepCommand plain(log, "p", rCommand::Interactive);
  plain.wait = true;
  Connect(plain.GetNotificationEvent(), &note, &Note::On, &note);
  ASSERT_TRUE(manager.Execute(&plain));
  manager.CommandEnter();
  EXPECT_EQ(note.seen, std::vector<int>{rCommand::CompletionAsked});
  EXPECT_EQ(log, (Log{"p.first", "p.close"}));
  EXPECT_EQ(manager.GetStackDepth(), 0);
  manager.CommandEnter();  // nothing runs: nothing happens
  EXPECT_EQ(note.seen.size(), 1u);
}

TEST(CommandManager, ConcreteCommandTypesAndGroupsOfTheStack) {
  rCommandManager manager;
  Events ev(manager);
  Log log;
  StepCommand tool(log, "tool", rCommand::Interactive), view(log, "view", rCommand::ViewTool),
      nav(log, "nav", rCommand::ViewTool);
  tool.wait = view.wait = nav.wait = true;
  nav.SetOption(1);

  EXPECT_EQ(manager.GetConcreteCommand(true), nullptr);
  EXPECT_EQ(manager.GetConcreteCommand(false), nullptr);
  EXPECT_EQ(manager.GetNonToolType(), 0);
  ASSERT_TRUE(manager.ExecuteTypedAndGrouped(&tool, 0, 3, nullptr));
  ASSERT_TRUE(manager.Execute(&view));
  EXPECT_EQ(manager.GetConcreteCommand(true), &view);
  EXPECT_EQ(manager.GetConcreteCommand(false), &tool);
  EXPECT_EQ(manager.GetNonToolType(), rCommand::Interactive);
  EXPECT_EQ(tool.GetRunGroup(), 3);
  EXPECT_EQ(view.GetRunGroup(), -1);
  EXPECT_EQ(view.GetRunType(), rCommand::ViewTool);

  // A view tool with option 1 run on its own is the navigation mode; it
  // replaces the interactive command.
  ASSERT_TRUE(manager.Execute(&nav));
  EXPECT_EQ(manager.GetStackDepth(), 1);
  EXPECT_EQ(nav.GetRunType(), rCommand::NavigationMode);
  EXPECT_EQ(manager.GetNonToolType(), rCommand::NavigationMode);
  // The same command asked for as a view tool is one.
  manager.Abort(false);
  ASSERT_TRUE(manager.Execute(&nav, rCommand::ViewTool));
  EXPECT_EQ(nav.GetRunType(), rCommand::ViewTool);
  manager.Abort(false);
  EXPECT_EQ(nav.GetRunType(), -1);

  // Started and closed events: every command, however it ended.
  EXPECT_EQ(ev.started, (std::vector<rCommand*>{&tool, &view, &nav, &nav}));
  EXPECT_EQ(ev.closed, (std::vector<rCommand*>{&view, &tool, &nav, &nav}));
}

TEST(CommandManager, GroupedRunRetestsTheCurrentSelectionsEntries) {
  rCommandManager manager;
  Log log;
  StepCommand copy(log, "copy"), other(log, "other");
  rSelection sel(rSelection::ClassID);
  ASSERT_TRUE(manager.GetSelectionPool()->Register(&sel));
  ASSERT_TRUE(manager.GetSelectionPool()->SetCurrent(&sel));
  sel.SetCommand("Copy", &copy, 24);  // exactly one item selected
  copy.SetEnabled(true);              // stale: nothing is selected
  ASSERT_TRUE(manager.ExecuteTypedAndGrouped(&other, 0, -1, nullptr));
  EXPECT_TRUE(copy.IsEnabled());
  ASSERT_TRUE(manager.ExecuteTypedAndGrouped(&other, 0, 0, nullptr));
  EXPECT_FALSE(copy.IsEnabled());
}

// --- undo -------------------------------------------------------------------------

namespace {

// A world of one integer; Set commands write it, each run undoable.
struct World {
  int value = 0;
  int failRestores = 0;  // that many restores fail
};

struct ValueMemento : rCommandMemento {
  explicit ValueMemento(int v) : value(v) {}
  int value;
};

// An interactive command whose mementos hold the world's value.
class ValueInteractive : public rCommand {
public:
  explicit ValueInteractive(World& w) : rCommand(Interactive), w_(w) {}
  rCommandMemento* CreateMemento() override { return new ValueMemento(w_.value); }
  int Undo(rCommandMemento& m) override {
    w_.value = static_cast<ValueMemento&>(m).value;
    return Restored;
  }

protected:
  World& w_;
};

class SetCommand : public rCommand {
public:
  SetCommand(World& w, int to) : world_(w), to_(to) { AddState(&SetCommand::Run); }
  rCommand* nested = nullptr;
  bool supportsUndo = true;
  bool invalidates = false;
  bool UndoSupported() override { return supportsUndo; }
  bool UndoInvalidate() override { return invalidates; }
  rCommandMemento* CreateMemento() override { return new ValueMemento(world_.value); }
  int Undo(rCommandMemento& m) override {
    if (world_.failRestores > 0) {
      --world_.failRestores;
      return 0;
    }
    world_.value = static_cast<ValueMemento&>(m).value;
    return Restored;
  }

private:
  void Run() {
    world_.value = to_;
    if (nested) Execute(nested);
  }
  World& world_;
  int to_;
};

}  // namespace

TEST(CommandManager, UndoAndRedoStepThroughRunsAndSignalValidityChanges) {
  rCommandManager manager;
  Events ev(manager);
  World w;
  SetCommand to1(w, 1), to2(w, 2), to3(w, 3), inner(w, 30);
  manager.RegisterCommand("to1", &to1);
  EXPECT_FALSE(manager.IsUndoValid());

  ASSERT_TRUE(manager.Execute(&to1));
  EXPECT_EQ(ev.undo, std::vector<bool>{true});
  ASSERT_TRUE(manager.Execute(&to2));
  // A run with a nested undoable command is still one step.
  to3.nested = &inner;
  ASSERT_TRUE(manager.Execute(&to3));
  EXPECT_EQ(w.value, 30);
  EXPECT_EQ(manager.GetUndoCount(), 3);
  EXPECT_EQ(ev.undo, std::vector<bool>{true});  // no change, no event

  struct Step {
    const char* what;
    void (rCommandManager::*op)();
    int value;
    bool undoValid, redoValid;
  };
  const Step steps[] = {
      {"undo the nested run in one step", &rCommandManager::Undo, 2, true, true},
      {"undo", &rCommandManager::Undo, 1, true, true},
      {"undo the first", &rCommandManager::Undo, 0, false, true},
      {"nothing left to undo", &rCommandManager::Undo, 0, false, true},
      {"redo", &rCommandManager::Redo, 1, true, true},
      {"redo", &rCommandManager::Redo, 2, true, true},
      {"redo the nested run", &rCommandManager::Redo, 30, true, false},
      {"nothing left to redo", &rCommandManager::Redo, 30, true, false},
      {"undo again", &rCommandManager::Undo, 2, true, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    (manager.*s.op)();
    EXPECT_EQ(w.value, s.value);
    EXPECT_EQ(manager.IsUndoValid(), s.undoValid);
    EXPECT_EQ(manager.IsRedoValid(), s.redoValid);
  }
  EXPECT_EQ(ev.undo, (std::vector<bool>{true, false, true}));

  // A new run drops what could be redone.
  ASSERT_TRUE(manager.Execute(&to1));
  EXPECT_FALSE(manager.IsRedoValid());
  EXPECT_TRUE(manager.IsWorldModified());

  // Clearing always reports, even when nothing changes.
  ev.undo.clear();
  manager.ClearUndoBuffer();
  manager.ClearUndoBuffer();
  EXPECT_EQ(ev.undo, (std::vector<bool>{false, false}));
  EXPECT_FALSE(manager.IsUndoValid());
}

TEST(CommandManager, UndoHistoryEdgeCases) {
  rCommandManager manager;
  Events ev(manager);
  World w;
  SetCommand plain(w, 5), invalidating(w, 6), a(w, 1), b(w, 2);
  plain.supportsUndo = false;
  invalidating.supportsUndo = false;
  invalidating.invalidates = true;

  // A run without mementos is no step.
  ASSERT_TRUE(manager.Execute(&plain));
  EXPECT_FALSE(manager.IsUndoValid());
  EXPECT_TRUE(ev.undo.empty());

  // A command that invalidates the history clears it.
  ASSERT_TRUE(manager.Execute(&a));
  ASSERT_TRUE(manager.Execute(&invalidating));
  EXPECT_FALSE(manager.IsUndoValid());
  EXPECT_EQ(ev.undo, (std::vector<bool>{true, false}));

  // A memento that cannot be put back is an error and empties the history.
  ASSERT_TRUE(manager.Execute(&a));
  ASSERT_TRUE(manager.Execute(&b));
  w.failRestores = 1;
  ev.undo.clear();
  manager.Undo();
  EXPECT_EQ(w.value, 2);
  EXPECT_FALSE(manager.IsUndoValid());
  EXPECT_FALSE(manager.IsRedoValid());
  EXPECT_EQ(ev.undo, std::vector<bool>{false});
  ASSERT_FALSE(ev.errors.empty());
  EXPECT_NE(ev.errors.back().find("Undo failed"), std::string::npos);

  // The limit drops the oldest steps.
  manager.SetUndoLimit(2);
  for (SetCommand* c : {&a, &b, &a}) ASSERT_TRUE(manager.Execute(c));
  EXPECT_EQ(manager.GetUndoCount(), 2);
  manager.Undo();
  manager.Undo();
  EXPECT_EQ(w.value, 1);  // the value before the last two runs

  // A command that dies takes the history with it.
  {
    SetCommand dying(w, 9);
    ASSERT_TRUE(manager.Execute(&dying));
    ASSERT_TRUE(manager.IsUndoValid());
    ev.undo.clear();
  }
  EXPECT_FALSE(manager.IsUndoValid());
  EXPECT_EQ(ev.undo, std::vector<bool>{false});
}

TEST(CommandManager, AbortedInteractiveRunStaysUndoable) {
  rCommandManager manager;
  World w;
  // Interactive: sets the value and waits; the user ends it with Escape.
  class Drag : public ValueInteractive {
  public:
    explicit Drag(World& w) : ValueInteractive(w) { AddState(&Drag::Start); }
    bool UndoSupported() override { return true; }

  private:
    void Start() {
      w_.value = 7;
      ProcessEventMethod(&Drag::Input);
    }
    void Input(rCommandEvent*, rWindowData*) {}
  } drag(w);
  ASSERT_TRUE(manager.Execute(&drag));
  manager.Abort(true);
  ASSERT_TRUE(manager.IsUndoValid());
  manager.Undo();
  EXPECT_EQ(w.value, 0);
}

// An interactive run that takes its own steps as it goes (a drag per press,
// as plug-and-play does): each press is a step on the history at once,
// undoable while the run still waits, newest first; what the run gathered
// before its first own step (its start memento) stays the oldest.
TEST(CommandManager, StepsTakenWhileARunWaitsAreUndoneOneAtATime) {
  rCommandManager manager;
  Events ev(manager);
  World w;
  class Placing : public ValueInteractive {
  public:
    explicit Placing(World& w) : ValueInteractive(w) { AddState(&Placing::Start); }
    bool startMemento = false;
    bool UndoSupported() override { return startMemento; }

  private:
    void Start() { ProcessEventMethod(&Placing::Input); }
    // Each press moves the value on by ten, its state taken first.
    void Input(rCommandEvent* event, rWindowData*) {
      if (event->GetType() != rCommandEvent::Press) return;
      CreateUndoStateNow();
      w_.value += 10;
    }
  } placing(w);
  rCommandEvent press(rCommandEvent::Press, rCommandEvent::LeftButton, 0, 1, 1);
  rCommandEvent release(rCommandEvent::Release, rCommandEvent::LeftButton, 0, 1, 1);

  for (bool startMemento : {false, true}) {
    SCOPED_TRACE(startMemento ? "with a start memento" : "own steps only");
    manager.ClearUndoBuffer();
    w.value = 0;
    placing.startMemento = startMemento;
    ASSERT_TRUE(manager.Execute(&placing));
    EXPECT_FALSE(manager.IsUndoValid());
    ev.undo.clear();
    for (int i = 0; i < 2; ++i) {
      manager.ProcessEvent(&press, nullptr);
      manager.ProcessEvent(&release, nullptr);
      ASSERT_TRUE(placing.IsActive()) << "the run ended";
      EXPECT_TRUE(manager.IsUndoValid()) << "the press is no step while the run waits";
    }
    EXPECT_EQ(ev.undo, std::vector<bool>{true});
    EXPECT_EQ(manager.GetUndoCount(), startMemento ? 3 : 2);
    EXPECT_EQ(w.value, 20);
    manager.Undo();
    EXPECT_EQ(w.value, 10) << "one Undo took back more than the last press";
    manager.Undo();
    EXPECT_EQ(w.value, 0);
    manager.Abort(true);
    EXPECT_EQ(manager.GetUndoCount(), startMemento ? 1 : 0) << "the run's end added a step";
    manager.Redo();
    EXPECT_EQ(w.value, 10);
  }
}

// A command may be known to several managers (a program's manager and a
// test's, or two windows'); whichever of them dies first, nothing is left
// pointing at the dead one.
// A command that runs out of memory half-way, at its first state or at a
// later one.
class HungryCommand : public rCommand {
public:
  explicit HungryCommand(Log& log, bool atOnce) : log_(log), atOnce_(atOnce) { AddState(&HungryCommand::Build); }
  void Close() override {
    log_.push_back("close");
    built_.reset();  // what the run built goes with it
  }
  bool Holds() const { return built_ != nullptr; }

private:
  void Build() {
    built_ = std::make_unique<std::vector<char>>(1024);
    if (atOnce_) throw std::bad_alloc();
    SetNextState(&HungryCommand::More);
  }
  void More() { throw std::bad_alloc(); }
  Log& log_;
  bool atOnce_;
  std::unique_ptr<std::vector<char>> built_;
};

// Out of memory in a command is a failed run: it is said in the error
// event, the run is unwound (closed, its record freed) and the manager runs
// the next command; nothing reaches the event loop.
TEST(CommandManager, ACommandOutOfMemoryFailsWithAMessageAndIsUnwound) {
  for (const bool atOnce : {true, false}) {
    SCOPED_TRACE(atOnce ? "first state" : "later state");
    rCommandManager manager;
    Events ev(manager);
    Log log;
    HungryCommand hungry(log, atOnce);
    manager.RegisterCommand("simHungry", &hungry);
    int deaths = 0;
    bool ran = true;
    EXPECT_NO_THROW(ran = manager.ExecuteTypedAndGrouped(&hungry, 0, -1, new CountedParam(deaths)));
    EXPECT_FALSE(ran);
    ASSERT_EQ(ev.errors.size(), 1u);
    EXPECT_EQ(ev.errors[0], "Not enough memory: simHungry did not finish");
    EXPECT_EQ(log, Log{"close"});
    EXPECT_FALSE(hungry.Holds());
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(manager.GetActiveCommand(), nullptr);
    StepCommand next(log, "n");
    EXPECT_TRUE(manager.Execute(&next));
    EXPECT_EQ(log.back(), "n.close");
  }
}

TEST(CommandManagerLifetime, CommandKnownToTwoManagersOutlivesOrPrecedesEither) {
  Log log;
  {
    auto first = std::make_unique<rCommandManager>();
    rCommandManager second;
    auto cmd = std::make_unique<StepCommand>(log, "a");
    first->RegisterCommand("cmdA", cmd.get());
    second.RegisterCommand("cmdA", cmd.get());
    cmd.reset();  // dies before both managers
    EXPECT_EQ(first->ResolveCommand("cmdA"), nullptr);
    EXPECT_EQ(second.ResolveCommand("cmdA"), nullptr);
    first.reset();
  }
  {
    StepCommand cmd(log, "b");
    {
      rCommandManager first;
      first.RegisterCommand("cmdB", &cmd);
      {
        rCommandManager second;
        second.RegisterCommand("cmdB", &cmd);
      }  // the manager the command points at dies first
      EXPECT_EQ(cmd.GetCommandManager(), &first);
      EXPECT_TRUE(first.Execute("cmdB"));
    }
    EXPECT_EQ(cmd.GetCommandManager(), nullptr);
  }
}
