// View input through the command manager: the click rules, the order in
// which handles and the running command see an event, the default command
// ("::Select simOrbit": a click selects, a drag orbits) and shortcut events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boxscene.h"
#include "service/r3dwindowdata.h"
#include "service/rcommand.h"
#include "service/rcommandevent.h"
#include "service/rcommandmanager.h"
#include "service/rhandlecontroller.h"
#include "service/rselection.h"

namespace {

using Log = std::vector<std::string>;
// The expected logs below print states as plain numbers. L appears as 8, and a left click as 136,
// which is 8 plus 128 for Click.
constexpr int L = rCommandEvent::LeftButton;

// Types are printed by number too: 2 is a press, 3 a release, 4 a move and 10 a shortcut event. A
// left click released at (1,1) therefore reads "3@1,1/136".
std::string Describe(const rCommandEvent& e) {
  return std::to_string(e.GetType()) + "@" + std::to_string(e.GetX()) + "," + std::to_string(e.GetY()) + "/" +
         std::to_string(e.GetState());
}

// Waits for input and logs what reaches it, as "tag:type@x,y/state"; ends
// on a release when endOnRelease is set.
class Recorder : public rCommand {
public:
  // The log is kept by reference and must outlive the recorder. Several recorders can share one
  // log, which is how the tests check the order between commands.
  Recorder(Log& log, std::string tag, Type type = Interactive) : rCommand(type), log_(log), tag_(std::move(tag)) {
    AddState(&Recorder::Start);
  }
  bool endOnRelease = false;
  int runs = 0;

private:
  void Start() {
    ++runs;
    // This is the type of the current run, which need not be the one given to the constructor: a
    // recorder built as Interactive (2) logs 5 when Execute is given SelectionDriven.
    log_.push_back(tag_ + ":start/" + std::to_string(GetRunType()));
    // Naming an input method keeps the command on the stack after Start returns, and later events
    // then arrive in Input.
    ProcessEventMethod(&Recorder::Input);
  }
  void Input(rCommandEvent* e, rWindowData*) {
    log_.push_back(tag_ + ":" + Describe(*e));
    // The release is logged before the command ends, so it still shows up as the last entry of the
    // run. Without endOnRelease the recorder never ends itself and something else has to stop it.
    if (endOnRelease && e->GetType() == rCommandEvent::Release) SetNextState(nullptr);
  }
  Log& log_;
  std::string tag_;
};

// Runs once and logs its run type.
class OneShot : public rCommand {
public:
  OneShot(Log& log, std::string tag) : log_(log), tag_(std::move(tag)) { AddState(&OneShot::Run); }

private:
  // No next state and no input method are set, so the command is finished when Run returns and the
  // stack is empty again.
  void Run() { log_.push_back(tag_ + ":run/" + std::to_string(GetRunType())); }
  Log& log_;
  std::string tag_;
};

}  // namespace

TEST(CommandManagerInput, ClickRules) {
  using E = rCommandEvent;
  struct Step {
    const char* what;
    int type, state;
    int cancelBefore;  // 1: CancelNextClick before the event; 2: SetSingleClickActive(false)
    int expected;
  };
  // The rows form one sequence and must keep their order: a cancel or a double click from one row
  // decides what a later row expects. For example, the release after the double-click press turns
  // 8+Click into 8+DoubleClick.
  const Step steps[] = {
      {"a click keeps its bit", E::Release, L | E::Click, 0, L | E::Click},
      {"press", E::Press, L, 0, L},
      {"cancelled while the press is handled", E::Release, L | E::Click, 1, L},
      {"the cancel was used up", E::Release, L | E::Click, 0, L | E::Click},
      {"a stale cancel is dropped by the next press", E::Press, L, 1, L},
      {"so this click counts", E::Release, L | E::Click, 0, L | E::Click},
      {"second press of a double click", E::Press, L | E::DoubleClick, 0, L | E::DoubleClick},
      {"its release is a double click, not a click", E::Release, L | E::Click, 0, L | E::DoubleClick},
      {"single clicks off", E::Release, L | E::Click, 2, L},
      {"moves are left alone", E::Move, L | E::Click, 0, L | E::Click},
  };
  // A single manager serves all rows, because the pending cancel and the double-click memory live
  // in it.
  rCommandManager manager;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.cancelBefore == 1) manager.CancelNextClick();
    if (s.cancelBefore == 2) manager.SetSingleClickActive(false);
    rCommandEvent e(s.type, s.state, 0, 10, 10);
    // The rules rewrite the state inside the event itself, so the check reads it back from e.
    manager.HandleClickEvent(&e);
    EXPECT_EQ(e.GetState(), s.expected);
  }

  // ProcessEvent applies the rules to an event the view did not hand to
  // HandleClickEvent, and only once to one it did.
  manager.SetSingleClickActive(true);
  Log log;
  Recorder rec(log, "rec");
  ASSERT_TRUE(manager.Execute(&rec));
  rCommandEvent press(E::Press, L, 0, 1, 1), release(E::Release, L | E::Click, 0, 1, 1);
  manager.ProcessEvent(&press, nullptr);
  // This falls between press and release, so the release loses its Click bit and is logged with 8
  // instead of 136.
  manager.CancelNextClick();
  manager.ProcessEvent(&release, nullptr);
  manager.HandleClickEvent(&press);
  manager.ProcessEvent(&press, nullptr);
  // The first pass removed the Click bit from this same event object, so it is put back before the
  // event is used again.
  release.SetState(L | E::Click);
  manager.HandleClickEvent(&release);
  manager.CancelNextClick();  // too late for this release: it was handled already
  manager.ProcessEvent(&release, nullptr);
  EXPECT_EQ(log, (Log{"rec:start/2", "rec:2@1,1/8", "rec:3@1,1/8", "rec:2@1,1/8", "rec:3@1,1/136"}));
}

namespace {

// Boxes seen from (0, -10, 0) in a 200 x 100 view: the "right" box shows
// around window (115, 50) and carries a handle; (40, 50) hits nothing.
struct HandleFixture {
  HandleFixture() {
    view.SetViewport(0, 0, 200, 100);
    // With 90 degrees over the height, the 50 pixels above the centre cover 10 units at distance
    // 10, or 5 pixels per unit. The box at x = 3 thus appears at 100 + 3 * 5 = 115.
    view.SetPerspective(90.0, 1.0, 1000.0);
    view.SetDistance(10.0);
    right = scene.AddBox("right", 3, 0, 0);
    manager.GetHandleController()->RegisterHandle(&handleCmd, right, boxscene::Scene::MeshOf(right), 0, 3);
    Connect(manager.GetHandleController()->GetHoverEvent(), &hover, &Hover::On, &hover);
    // Hover::On uses the pointer without a check, so it has to be set before the first event is
    // sent.
    hover.log = &log;
  }
  void Send(int type, int x, int y, int state) {
    rCommandEvent e(type, state, 0, x, y);
    // The view's cursor has to be moved first, since the handle under it is found from the view
    // while the event is processed.
    view.UpdateCursor(x, y);
    manager.ProcessEvent(&e, &view);
  }
  struct Hover : rEventClient {
    // The hover event carries the handle's command on entering and null on leaving.
    void On(rCommand* c, rGeoSet*) { log->push_back(c ? "hover" : "unhover"); }
    Log* log = nullptr;
  } hover;
  Log log;
  boxscene::Scene scene;
  rDsgElement* right = nullptr;
  r3dWindowData view;
  rCommandManager manager;
  // As a SubStep it runs on top of the waiting tool instead of replacing it, so the tool gets its
  // input back when the handle command ends.
  Recorder handleCmd{log, "handle", rCommand::SubStep};
  Recorder tool{log, "tool"};
};

}  // namespace

TEST(CommandManagerInput, HandlesSeeAnEventBeforeTheRunningCommand) {
  HandleFixture f;
  ASSERT_TRUE(f.manager.Execute(&f.tool));
  f.handleCmd.endOnRelease = true;
  const int P = rCommandEvent::Press, M = rCommandEvent::Move, R = rCommandEvent::Release;
  struct Step {
    const char* what;
    int type, x;
    Log expected;
  };
  // The rows are one continuous gesture. The third relies on the hover from the second, and the
  // move to 120 is a drag because the press before it started the handle command.
  const Step steps[] = {
      {"a move beside the handles reaches the tool", M, 40, {"tool:4@40,50/0"}},
      {"onto the handle: the hover first, then the tool", M, 115, {"hover", "tool:4@115,50/0"}},
      {"a press on the handle starts its command, which gets the press",
       P,
       115,
       {"handle:start/3", "handle:2@115,50/8"}},
      {"the drag goes to the handle command", M, 120, {"handle:4@120,50/8"}},
      {"its release ends it", R, 120, {"handle:3@120,50/8"}},
      {"back to the tool", M, 40, {"unhover", "tool:4@40,50/0"}},
  };
  f.log.clear();
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    f.log.clear();
    // Moves are sent without a button, except the one to x = 120, which is the drag and needs L
    // held. Presses and releases carry L as well.
    f.Send(s.type, s.x, 50, s.type == M && s.x != 120 ? 0 : L);
    EXPECT_EQ(f.log, s.expected);
  }
  EXPECT_EQ(f.manager.GetActiveCommand(), &f.tool);
  // The tool is still waiting here. Members are destroyed in reverse order, so it would go before
  // the manager that has it on its stack.
  f.manager.Abort(false);
}

namespace {

// "::Select simOrbit" with a selection class that offers "Select".
struct DefaultFixture {
  DefaultFixture() {
    manager.RegisterCommand("simOrbit", &orbit);
    // The orbit has to end itself on the release, or a drag would leave it on the stack and the
    // depth check after each case would fail.
    orbit.endOnRelease = true;
    manager.GetSelectionPool()->Register(&sel);
    manager.GetSelectionPool()->SetCurrent(&sel);
    sel.SetCommand("Select", &select, 0);
    // A name with "::" is looked up among the commands of the current selection class, a plain
    // name among those registered with the manager.
    manager.SetDefaultCommand("::Select simOrbit");
  }
  void Send(int type, int x, int y, int state) {
    rCommandEvent e(type, state, 0, x, y);
    manager.ProcessEvent(&e, &window);
  }
  Log log;
  rCommandManager manager;
  Recorder orbit{log, "orbit", rCommand::ViewTool};
  OneShot select{log, "select"};
  rSelection sel{rSelection::ClassID};
  rWindowData window;
};

}  // namespace

TEST(CommandManagerInput, DefaultCommandSelectsOnAClickAndOrbitsOnADrag) {
  const int P = rCommandEvent::Press, M = rCommandEvent::Move, R = rCommandEvent::Release;
  const int C = rCommandEvent::Click;
  struct Event {
    int type, x, y, state;
  };
  struct Case {
    const char* what;
    std::vector<Event> events;
    Log expected;
  };
  // A left press is held back until later input decides its meaning. From (10,10), moves to
  // (12,13) and (13,13) are still within the tolerance, while (14,14) starts the drag. The orbit
  // then receives the held press at its original position, followed by that move; the small move
  // before it is not replayed.
  const Case cases[] = {
      {"a click runs the selection's Select command", {{P, 10, 10, L}, {R, 10, 10, L | C}}, {"select:run/5"}},
      {"a small wobble is still a click", {{P, 10, 10, L}, {M, 13, 13, L}, {R, 13, 13, L | C}}, {"select:run/5"}},
      {"a slow release is no click", {{P, 10, 10, L}, {R, 10, 10, L}}, {}},
      {"a drag runs simOrbit as a view tool with the press and the move",
       {{P, 10, 10, L}, {M, 12, 13, L}, {M, 14, 14, L}, {R, 14, 14, L}},
       {"orbit:start/4", "orbit:2@10,10/8", "orbit:4@14,14/8", "orbit:3@14,14/8"}},
      {"with a modifier the default leaves the press to the shortcuts",
       {{P, 10, 10, L | rCommandEvent::Ctrl}, {M, 30, 30, L}, {R, 30, 30, L | C}},
       {}},
      {"the right button is not the default's", {{P, 10, 10, rCommandEvent::RightButton}, {M, 30, 30, 0}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a new fixture, since some end without a release and a held press would
    // otherwise reach the next one.
    DefaultFixture f;
    for (const Event& e : c.events) f.Send(e.type, e.x, e.y, e.state);
    EXPECT_EQ(f.log, c.expected);
    EXPECT_EQ(f.manager.GetStackDepth(), 0);
  }
}

TEST(CommandManagerInput, DefaultCommandEdgeCases) {
  const int P = rCommandEvent::Press, R = rCommandEvent::Release, M = rCommandEvent::Move;
  const int C = rCommandEvent::Click;
  {
    SCOPED_TRACE("a click that started a shortcut command is not the default's");
    DefaultFixture f;
    f.Send(P, 10, 10, L);
    rCommandEvent click(R, L | C, 0, 10, 10);
    // This marks the click as already used by a shortcut. The same event object is then processed,
    // and the default command must not act on it even though it held the press.
    f.manager.SetShortcutEvent(&click);
    f.manager.ProcessEvent(&click, &f.window);
    EXPECT_TRUE(f.log.empty());
    // The next click is the default's again.
    f.Send(P, 10, 10, L);
    f.Send(R, 10, 10, L | C);
    EXPECT_EQ(f.log, Log{"select:run/5"});
  }
  {
    SCOPED_TRACE("without a Select entry or a current selection class the click does nothing");
    DefaultFixture f;
    // A null command removes the entry. The second click below covers the other case, where there
    // is no current class to ask.
    f.sel.SetCommand("Select", nullptr, 0);
    f.Send(P, 10, 10, L);
    f.Send(R, 10, 10, L | C);
    f.manager.GetSelectionPool()->SetCurrent(nullptr);
    f.Send(P, 10, 10, L);
    f.Send(R, 10, 10, L | C);
    EXPECT_TRUE(f.log.empty());
  }
  {
    SCOPED_TRACE("later entries stand in for missing or disabled ones");
    DefaultFixture f;
    Recorder pan(f.log, "pan", rCommand::ViewTool);
    f.manager.RegisterCommand("simPan", &pan);
    // The click command is the first usable "::" entry: "::Nothing" has no command, so Select is
    // taken. The drag command is the first usable plain name: simMissing is not registered and
    // simOrbit gets disabled, which leaves simPan.
    f.manager.SetDefaultCommand("::Nothing ::Select simMissing simOrbit simPan");
    // Disabling comes after the default was set, so this also shows that the choice is not fixed
    // at that time.
    f.orbit.SetEnabled(false);
    EXPECT_EQ(f.manager.GetDefaultClickCommand(), &f.select);
    EXPECT_EQ(f.manager.GetDefaultDragCommand(), &pan);
    f.manager.SetDefaultCommand("");
    EXPECT_EQ(f.manager.GetDefaultClickCommand(), nullptr);
    EXPECT_EQ(f.manager.GetDefaultDragCommand(), nullptr);
  }
  {
    SCOPED_TRACE("ExecuteDefaultCommand ends what runs and drops a held press");
    DefaultFixture f;
    Recorder tool(f.log, "tool");
    ASSERT_TRUE(f.manager.Execute(&tool));
    f.manager.ExecuteDefaultCommand();
    EXPECT_EQ(f.manager.GetStackDepth(), 0);
    f.Send(P, 10, 10, L);
    // The press at (10,10) is being held at this point. Once it is dropped, the move to (40,40),
    // far enough for a drag, starts nothing, and neither does the release with its Click bit.
    f.manager.ExecuteDefaultCommand();
    f.Send(M, 40, 40, L);
    f.Send(R, 40, 40, L | C);
    EXPECT_EQ(f.log, Log{"tool:start/2"});
  }
  {
    SCOPED_TRACE("shortcut events reach only a running command");
    DefaultFixture f;
    rCommandEvent space(rCommandEvent::Shortcut, 0, 32, 0, 0);
    // Nothing is running, and the default command does not take shortcut events, so the log stays
    // empty.
    f.manager.ProcessEvent(&space, &f.window);
    EXPECT_TRUE(f.log.empty());
    Recorder tool(f.log, "tool");
    ASSERT_TRUE(f.manager.Execute(&tool));
    f.manager.ProcessEvent(&space, &f.window);
    EXPECT_EQ(f.log, (Log{"tool:start/2", "tool:10@0,0/0"}));
  }
}

TEST(CommandManagerInput, MessagesCarryTheIndentApartFromTheText) {
  // Turning the indent into spaces is the program's business.
  rCommandManager manager;
  struct Out : rEventClient {
    // The event passes the indent first and then the text, the reverse of the order in Message.
    void On(int indent, const rString& text) { got.emplace_back(indent, text.Str()); }
    std::vector<std::pair<int, std::string>> got;
  } out;
  Connect(manager.GetMessageEvent(), &out, &Out::On, &out);
  manager.Message("two deep", 2);
  // An ASSERT stops the test here if nothing arrived, so that got[0] is not read from an empty
  // vector.
  ASSERT_EQ(out.got.size(), 1u);
  EXPECT_EQ(out.got[0], (std::pair<int, std::string>{2, "two deep"}));
}

// A selection-driven command that a shortcut's press starts (Shift+Ctrl and
// the left button on a component) runs for that gesture only: it gets the
// press, the moves and the release, and the release ends it. Started again
// by the next gesture it runs afresh, without "Command already running".
TEST(CommandManagerInput, ASelectionDrivenRunStartedOnAShortcutPressEndsWithItsRelease) {
  const int P = rCommandEvent::Press, M = rCommandEvent::Move, R = rCommandEvent::Release;
  const int S = rCommandEvent::Shift | rCommandEvent::Ctrl;
  DefaultFixture f;
  // endOnRelease stays false, so it is the manager that ends this run on the release, not the
  // recorder.
  Recorder select(f.log, "multi");
  std::vector<std::string> errors;
  struct Errors : rEventClient {
    void On(int, const rString& text) { seen->push_back(text.Str()); }
    std::vector<std::string>* seen = nullptr;
  } watch;
  watch.seen = &errors;
  Connect(f.manager.GetErrorEvent(), &watch, &Errors::On, &watch);
  // The second round shows that the first left nothing behind: the same command object must start
  // again and produce the same log.
  for (int gesture = 0; gesture < 2; ++gesture) {
    SCOPED_TRACE(gesture);
    f.log.clear();
    rCommandEvent press(P, S | L, 0, 10, 10);
    // The manager is told of the press before Execute, which lets it tie the run to this gesture.
    // Processing the same press afterwards delivers it to the new command as "multi:2@10,10/13",
    // where 13 is 5 for Shift and Ctrl plus 8 for the button.
    f.manager.SetShortcutEvent(&press);
    ASSERT_TRUE(f.manager.Execute(&select, rCommand::SelectionDriven));
    f.manager.ProcessEvent(&press, &f.window);
    f.Send(M, 30, 30, S | L);
    EXPECT_EQ(f.manager.GetStackDepth(), 1) << "the drag belongs to the run";
    f.Send(R, 30, 30, S | L);
    EXPECT_EQ(f.log, (Log{"multi:start/5", "multi:2@10,10/13", "multi:4@30,30/13", "multi:3@30,30/13"}));
    EXPECT_EQ(f.manager.GetStackDepth(), 0) << "the release did not end the run";
  }
  // The next plain click is the default's Select again.
  f.log.clear();
  f.Send(P, 10, 10, L);
  f.Send(R, 10, 10, L | rCommandEvent::Click);
  EXPECT_EQ(f.log, Log{"select:run/5"});
  // The message after << is evaluated only when the check fails, so front() is not called on an
  // empty vector.
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// With event processing off (long work letting the window's queue through)
// no view input reaches the commands; switched on again, it does.
TEST(CommandManagerInput, WithEventProcessingOffNoInputReachesACommand) {
  const int P = rCommandEvent::Press, R = rCommandEvent::Release, C = rCommandEvent::Click;
  DefaultFixture f;
  f.manager.SetEventProcessing(false);
  f.Send(P, 10, 10, L);
  f.Send(R, 10, 10, L | C);
  EXPECT_TRUE(f.log.empty());
  EXPECT_EQ(f.manager.GetStackDepth(), 0);
  f.manager.SetEventProcessing(true);
  // A complete click is sent again, because the press made while processing was off was not held.
  f.Send(P, 10, 10, L);
  f.Send(R, 10, 10, L | C);
  EXPECT_EQ(f.log, Log{"select:run/5"});
}
