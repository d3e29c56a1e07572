// The command manager's interactive mode (a running cell's view input goes
// to the interactive handler first, and the lock keeps the editing commands
// out), and Reset (nothing of the manager goes on after a simulation reset).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "service/rcommand.h"
#include "service/rcommandevent.h"
#include "service/rcommandmanager.h"
#include "service/rinteractivehandler.h"
#include "service/rselection.h"
#include "service/rwindowdata.h"

namespace {

using IaLog = std::vector<std::string>;
constexpr int kIaLeft = rCommandEvent::LeftButton;

std::string IaDescribe(const rCommandEvent& e) {
  return std::to_string(e.GetType()) + "@" + std::to_string(e.GetX()) + "/" + std::to_string(e.GetState());
}

// Logs what it is offered as "h:type@x/state" and takes what `takes` says.
class ScriptedHandler : public rInteractiveHandler {
public:
  explicit ScriptedHandler(IaLog& log) : log_(log) {}
  std::function<bool(const rCommandEvent&)> takes = [](const rCommandEvent&) { return false; };
  int ended = 0;
  bool ProcessInteractive(rCommandEvent* e, rWindowData*) override {
    log_.push_back("h:" + IaDescribe(*e));
    return takes(*e);
  }
  void EndInteractive() override { ++ended; }

private:
  IaLog& log_;
};

// Waits for input of the given type and logs it as "tag:type@x/state".
class InteractiveWaiter : public rCommand {
public:
  InteractiveWaiter(IaLog& log, std::string tag, Type type = Interactive)
      : rCommand(type), log_(log), tag_(std::move(tag)) {
    AddState(&InteractiveWaiter::Start);
  }

private:
  void Start() { ProcessEventMethod(&InteractiveWaiter::Input); }
  void Input(rCommandEvent* e, rWindowData*) { log_.push_back(tag_ + ":" + IaDescribe(*e)); }
  IaLog& log_;
  std::string tag_;
};

// Runs once and logs "tag:run".
class LoggedOnce : public rCommand {
public:
  LoggedOnce(IaLog& log, std::string tag) : log_(log), tag_(std::move(tag)) { AddState(&LoggedOnce::Run); }

private:
  void Run() { log_.push_back(tag_ + ":run"); }
  IaLog& log_;
  std::string tag_;
};

// A manager with "::Select simOrbit" and a scripted handler installed.
struct InteractiveFixture {
  InteractiveFixture() {
    manager.RegisterCommand("simOrbit", &orbit);
    manager.GetSelectionPool()->Register(&sel);
    manager.GetSelectionPool()->SetCurrent(&sel);
    sel.SetCommand("Select", &select, 0);
    manager.SetDefaultCommand("::Select simOrbit");
    manager.SetInteractiveHandler(&handler);
    Connect(manager.GetRenderEvent(), this, &InteractiveFixture::OnRender, &client);
  }
  void Send(int type, int x, int state) {
    rCommandEvent e(type, state, 0, x, 10);
    manager.ProcessEvent(&e, &window);
  }
  void OnRender() { ++renders; }
  IaLog log;
  rCommandManager manager;
  ScriptedHandler handler{log};
  InteractiveWaiter orbit{log, "orbit", rCommand::ViewTool};
  LoggedOnce select{log, "select"};
  rSelection sel{rSelection::ClassID};
  rWindowData window;
  rEventClient client;
  int renders = 0;
};

}  // namespace

TEST(CommandManagerInteractive, TheModeOffersMouseInputToTheHandlerFirst) {
  const int P = rCommandEvent::Press, M = rCommandEvent::Move, R = rCommandEvent::Release;
  const int C = rCommandEvent::Click;
  InteractiveFixture f;
  // Off: the handler hears nothing, a click selects.
  f.Send(P, 10, kIaLeft);
  f.Send(R, 10, kIaLeft | C);
  EXPECT_EQ(f.log, (IaLog{"select:run"}));

  struct ModeProbe : rEventClient {
    std::vector<bool> seen;
    void On(bool on) { seen.push_back(on); }
  } probe;
  Connect(f.manager.GetInteractiveModeEvent(), &probe, &ModeProbe::On, &probe);
  f.manager.SetInteractiveMode(true);
  f.manager.SetInteractiveMode(true);
  EXPECT_TRUE(f.manager.IsInteractiveMode());
  EXPECT_EQ(probe.seen, (std::vector<bool>{true}));

  // On: what the handler takes (left of x = 100) reaches nothing else and
  // asks for a redraw; the rest goes on as before: a click on nothing
  // selects, a drag there orbits. Key events are never offered.
  f.handler.takes = [](const rCommandEvent& e) { return e.GetX() < 100; };
  f.log.clear();
  f.Send(P, 10, kIaLeft);
  f.Send(M, 40, kIaLeft);
  f.Send(R, 40, kIaLeft | C);
  EXPECT_EQ(f.log, (IaLog{"h:2@10/8", "h:4@40/8", "h:3@40/8"}));
  EXPECT_EQ(f.renders, 3);
  f.log.clear();
  f.Send(P, 200, kIaLeft);
  f.Send(R, 200, kIaLeft | C);
  f.Send(rCommandEvent::KeyDown, 0, 0);
  EXPECT_EQ(f.log, (IaLog{"h:2@200/8", "h:3@200/136", "select:run"}));
  f.log.clear();
  f.Send(P, 200, kIaLeft);
  f.Send(M, 220, kIaLeft);
  EXPECT_EQ(f.log, (IaLog{"h:2@200/8", "h:4@220/8", "orbit:2@200/8", "orbit:4@220/8"}));
  f.manager.Abort(true);

  // A command waiting for input does not see what the handler took.
  InteractiveWaiter tool(f.log, "tool", rCommand::Interactive);
  tool.SetDoesNotChangeWorld(true);
  ASSERT_TRUE(f.manager.Execute(&tool));
  f.log.clear();
  f.Send(P, 10, kIaLeft);
  f.Send(P, 150, kIaLeft);
  EXPECT_EQ(f.log, (IaLog{"h:2@10/8", "h:2@150/8", "tool:2@150/8"}));

  // The view offers an event itself before its shortcuts: ProcessEvent does
  // not offer it again, and the next event with the same values is a new
  // one, offered afresh.
  f.log.clear();
  rCommandEvent move(M, kIaLeft, 0, 150, 10);
  EXPECT_FALSE(f.manager.OfferInteractive(&move, &f.window));
  f.manager.ProcessEvent(&move, &f.window);
  EXPECT_FALSE(f.manager.OfferInteractive(&move, &f.window));
  f.manager.ProcessEvent(&move, &f.window);
  EXPECT_EQ(f.log, (IaLog{"h:4@150/8", "tool:4@150/8", "h:4@150/8", "tool:4@150/8"}));
  rCommandEvent taken(M, kIaLeft, 0, 20, 10);
  f.log.clear();
  EXPECT_TRUE(f.manager.OfferInteractive(&taken, &f.window));
  f.manager.ProcessEvent(&taken, &f.window);
  EXPECT_EQ(f.log, (IaLog{"h:4@20/8"}));

  // A disabled manager offers nothing; turning the mode off ends the
  // handler's gesture, and then nothing is offered.
  f.log.clear();
  f.manager.SetEnabled(false);
  EXPECT_FALSE(f.manager.OfferInteractive(&taken, &f.window));
  f.manager.SetEnabled(true);
  f.manager.SetInteractiveMode(false);
  EXPECT_EQ(f.handler.ended, 1);
  EXPECT_EQ(probe.seen, (std::vector<bool>{true, false}));
  EXPECT_FALSE(f.manager.OfferInteractive(&taken, &f.window));
  f.Send(P, 10, kIaLeft);
  EXPECT_EQ(f.log, (IaLog{"tool:2@10/8"}));
  f.manager.Abort(false);
}

TEST(CommandManagerInteractive, TheLockKeepsTheEditingCommandsOut) {
  struct Case {
    const char* what;
    rCommand::Type type;
    bool leavesWorld;
    bool runsLocked;
  };
  const Case cases[] = {
      {"an editing tool (translate, plug-and-play)", rCommand::Interactive, false, false},
      {"a selection-driven edit (delete, paste)", rCommand::SelectionDriven, false, false},
      {"a pick that changes nothing", rCommand::SelectionDriven, true, true},
      {"a camera tool waiting for input", rCommand::Interactive, true, true},
      {"a command that runs once", rCommand::RunOnce, false, true},
      {"a view tool", rCommand::ViewTool, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IaLog log;
    rCommandManager manager;
    InteractiveWaiter cmd(log, "cmd", c.type);
    cmd.SetDoesNotChangeWorld(c.leavesWorld);
    // A refusal is announced, so that the program can say why nothing ran.
    struct KeptOutProbe : rEventClient {
      std::vector<rCommand*> seen;
      void On(rCommand* refused) { seen.push_back(refused); }
    } keptOut;
    Connect(manager.GetKeptOutEvent(), &keptOut, &KeptOutProbe::On, &keptOut);
    manager.LockInteractiveMode(true);
    EXPECT_TRUE(manager.IsInteractiveModeLocked());
    EXPECT_EQ(manager.Execute(&cmd), c.runsLocked);
    EXPECT_EQ(keptOut.seen, c.runsLocked ? std::vector<rCommand*>{} : std::vector<rCommand*>{&cmd});
    manager.Abort(false);
    // Locking ends such a command in progress; the others stay.
    manager.LockInteractiveMode(false);
    ASSERT_TRUE(manager.Execute(&cmd));
    const bool waits = manager.GetStackDepth() == 1;
    manager.LockInteractiveMode(true);
    EXPECT_EQ(manager.GetStackDepth() == 1, waits && c.runsLocked);
    manager.Abort(false);
  }

  // The lock holds the editing commands only: the mode goes on and off
  // under it, and a command started from inside another's state (the
  // world's own work) is not the user's edit.
  rCommandManager manager;
  manager.LockInteractiveMode(true);
  manager.SetInteractiveMode(true);
  manager.SetInteractiveMode(false);
  EXPECT_FALSE(manager.IsInteractiveMode());
  IaLog log;
  InteractiveWaiter inner(log, "inner", rCommand::Interactive);
  struct Outer : rCommand {
    explicit Outer(rCommand* c) : inner(c) { AddState(&Outer::Run); }
    void Run() { ran = Execute(inner); }
    rCommand* inner;
    bool ran = false;
  } outer(&inner);
  ASSERT_TRUE(manager.Execute(&outer));
  EXPECT_TRUE(outer.ran);
  manager.Abort(false);
}

TEST(CommandManagerInteractive, TheHandlerIsWatched) {
  IaLog log;
  rCommandManager a, b;
  a.SetInteractiveMode(true);
  rCommandEvent press(rCommandEvent::Press, kIaLeft, 0, 1, 1);
  {
    ScriptedHandler h(log);
    h.takes = [](const rCommandEvent&) { return true; };
    a.SetInteractiveHandler(&h);
    EXPECT_EQ(h.GetCommandManager(), &a);
    EXPECT_TRUE(a.OfferInteractive(&press, nullptr));
    // Installed on another manager, it leaves the first.
    b.SetInteractiveHandler(&h);
    EXPECT_EQ(a.GetInteractiveHandler(), nullptr);
    EXPECT_EQ(b.GetInteractiveHandler(), &h);
    a.SetInteractiveHandler(&h);
    EXPECT_EQ(b.GetInteractiveHandler(), nullptr);
  }
  // It died while installed.
  EXPECT_EQ(a.GetInteractiveHandler(), nullptr);
  EXPECT_FALSE(a.OfferInteractive(&press, nullptr));
}

TEST(CommandManagerReset, NothingOfTheManagerGoesOnAfterAReset) {
  InteractiveFixture f;
  struct Closed : rEventClient {
    int n = 0;
    void On(rCommand*) { ++n; }
  } closed;
  Connect(f.manager.GetCommandClosedEvent(), &closed, &Closed::On, &closed);

  // A translate in progress ends.
  InteractiveWaiter translate(f.log, "translate");
  ASSERT_TRUE(f.manager.Execute(&translate));
  f.manager.Reset();
  EXPECT_EQ(f.manager.GetStackDepth(), 0);
  EXPECT_FALSE(translate.IsActive());
  EXPECT_EQ(closed.n, 1);

  // A press held for the default command is dropped: the move after it
  // starts no drag, the release no click.
  f.log.clear();
  f.Send(rCommandEvent::Press, 10, kIaLeft);
  f.manager.Reset();
  f.Send(rCommandEvent::Move, 40, kIaLeft);
  f.Send(rCommandEvent::Release, 10, kIaLeft | rCommandEvent::Click);
  EXPECT_EQ(f.log, IaLog{});
  EXPECT_EQ(f.manager.GetStackDepth(), 0);

  // A click cancelled before the reset counts again after it.
  f.manager.CancelNextClick();
  f.manager.Reset();
  EXPECT_FALSE(f.manager.IsClickCancelled());

  // From inside a state it does nothing: the stack is not pulled from
  // under the running state.
  struct Resetting : rCommand {
    Resetting() : rCommand(Interactive) { AddState(&Resetting::Run); }
    void Run() {
      GetCommandManager()->Reset();
      depth = GetCommandManager()->GetStackDepth();
      ProcessEventMethod(&Resetting::Input);
    }
    void Input(rCommandEvent*, rWindowData*) {}
    int depth = -1;
  } resetting;
  f.manager.RegisterCommand("resetting", &resetting);
  ASSERT_TRUE(f.manager.Execute(&resetting));
  EXPECT_EQ(resetting.depth, 1);
  EXPECT_EQ(f.manager.GetStackDepth(), 1);
  f.manager.Reset();
  EXPECT_EQ(f.manager.GetStackDepth(), 0);
}
