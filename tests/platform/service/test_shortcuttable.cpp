// The view's shortcut table: code texts, the event test, the environment
// keys and what an event runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/renvironment.h"
#include "foundation/rstorable.h"
#include "scene/rcmdevent.h"
#include "scene/rvariablespace.h"
#include "service/rcommand.h"
#include "service/rcommandevent.h"
#include "service/rcommandmanager.h"
#include "service/rnavigationcommands.h"
#include "service/rselection.h"
#include "service/rshortcuttable.h"

namespace {

constexpr int Shift = rCommandEvent::Shift, Ctrl = rCommandEvent::Ctrl;
constexpr int L = rCommandEvent::LeftButton, Click = rCommandEvent::Click;

rString Stored(rEnvironment& env, const char* key) { return rEnvironment::GetValue<rStoreString>(&env, key); }

struct Frame {};

// A command that waits for input until it is aborted.
struct Waiter : rCommand {
  Waiter() : rCommand(Interactive) { AddState(&Waiter::Start); }
  void Start() { ProcessEventMethod(&Waiter::Input); }
  void Input(rCommandEvent*, rWindowData*) {}
};

struct Probe : rCommand {
  explicit Probe(Type t = RunOnce) : rCommand(t) { AddState(&Probe::Run); }
  void Run() {
    ++runs;
    type = GetRunType();
    void* data = GetCommandData();
    withFrame = data && dynamic_cast<rTEventParam1<Frame*>*>(static_cast<rEventParam*>(data));
  }
  int runs = 0;
  int type = -1;
  bool withFrame = false;
};

}  // namespace

TEST(ShortcutTable, CodeTextsEvaluateOverTheVocabulary) {
  rEnvironment env;
  rShortcutTable t(&env);
  struct Case {
    const char* text;
    bool ok;
    int code;
  } const cases[] = {
      {"S_CTRL | KEY | VALUE(0x58) | DOWN", true, 4 | 0x1000 | (0x58 << 16) | 0x4000},
      {"K_BACK", true, 528384},
      {"M_DOUBLE", true, 9280},
      {"M_SINGLE | M_RIGHT", true, 0x2000 | 0x400 | 128 | 32},
      {"S_SHIFT | S_CTRL | K_F10 | DOWN", true, 5 | 0x4000 | 0x1000 | (121 << 16)},
      {"K_SCROLL", true, 0x1000 | (145 << 16)},
      {"VALUE(0xFFFF)", true, int(0xFFFF0000u)},
      {"S_ALT |  M_LEFT | DOWN", true, 2 | 0x408 | 0x4000},
      {"S_CTRL | M_LEFT | DOWN + 0.5", false, 0},  // a double
      {"S_CTRL |", false, 0},
      {"NO_SUCH_KEY", false, 0},
      {"VALUE(1.5)", false, 0},
      {"", false, 0},
      {"\"text\"", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int code = -7;
    EXPECT_EQ(t.Evaluate(c.text, code), c.ok);
    EXPECT_EQ(code, c.ok ? c.code : -7);
  }
  EXPECT_EQ(t.GetVariableSpace().Count(), 64);
}

TEST(ShortcutTable, MatchesComparesTheWholeStateAndTheDirection) {
  rEnvironment env;
  rShortcutTable t(&env);
  auto code = [&](const char* text) {
    int c = 0;
    EXPECT_TRUE(t.Evaluate(text, c)) << text;
    return c;
  };
  using E = rCommandEvent;
  struct Case {
    const char* code;
    E event;
    bool match;
  } const cases[] = {
      {"S_CTRL | M_LEFT | DOWN", E(E::Press, Ctrl | L, 0, 1, 1), true},
      {"S_CTRL | M_LEFT | DOWN", E(E::Press, Ctrl | Shift | L, 0, 1, 1), false},  // extra modifier
      {"S_CTRL | M_LEFT | DOWN", E(E::Release, Ctrl | L, 0, 1, 1), false},
      {"S_CTRL | M_LEFT | DOWN", E(E::Move, Ctrl | L, 0, 1, 1), false},
      {"M_SINGLE | M_LEFT", E(E::Release, L | Click, 0, 1, 1), true},
      {"M_SINGLE | M_LEFT", E(E::Release, L, 0, 1, 1), false},  // held too long: no click bit
      {"M_SINGLE | M_LEFT", E(E::Press, L | Click, 0, 1, 1), false},
      {"S_CTRL | KEY | VALUE(0x58) | DOWN", E(E::KeyDown, Ctrl, 0x58, 0, 0), true},
      {"S_CTRL | KEY | VALUE(0x58) | DOWN", E(E::KeyUp, Ctrl, 0x58, 0, 0), false},
      {"S_CTRL | KEY | VALUE(0x58) | DOWN", E(E::KeyDown, Ctrl, 0x43, 0, 0), false},
      {"KEY | VALUE(0x58) | UP", E(E::KeyDown, 0, 0x58, 0, 0), false},
      {"KEY | VALUE(0x58) | UP", E(E::KeyUp, 0, 0x58, 0, 0), true},
      {"KEY | VALUE(0x58) | UP | DOWN", E(E::KeyUp, 0, 0x58, 0, 0), true},
      {"S_NOSHIFT", E(E::Move, 0, 0, 0, 0), true},  // code 0: a state-0 event
      {"S_NOSHIFT", E(E::Move, L, 0, 0, 0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(rShortcutTable::Matches(code(c.code), c.event), c.match);
  }
}

TEST(ShortcutTable, DefaultsAreWrittenOnceAndStoredTextsKept) {
  rEnvironment env;
  // A user's own Pan code, and an Orbit text that is no int expression.
  rEnvironment::SetValue(&env, "ShortCut.All.ZS.Pan", rStoreString("S_ALT | M_MIDDLE | DOWN"), rEnvironment::Persisted);
  rEnvironment::SetValue(&env, "ShortCut.All.ZS.Orbit", rStoreString("S_CTRL | M_LEFT | DOWN + 0.5"),
                         rEnvironment::Persisted);
  rShortcutTable t(&env);
  // The fixed entries are read but never written.
  EXPECT_FALSE(env.IsSet("ShortCut.GraphicsFrame.Toggle"));
  EXPECT_FALSE(env.IsSet("ShortCut.GraphicsFrame.Abort"));
  EXPECT_EQ(t.GetAbort().code, 0x4000 | 0x1000 | (27 << 16));
  EXPECT_FALSE(t.HasProductTable());

  t.SelectProduct("ZS");
  ASSERT_TRUE(t.HasProductTable());
  const auto& rows = t.GetProductRows();
  ASSERT_EQ(rows.size(), 15u);
  EXPECT_EQ(Stored(env, "ShortCut.All.ZS.Pan"), rString("S_ALT | M_MIDDLE | DOWN"));
  EXPECT_EQ(rows[1].code, 2 | 0x410 | 0x4000);
  // The faulty text falls back to the default, which is written back.
  EXPECT_EQ(Stored(env, "ShortCut.All.ZS.Orbit"), rString("S_CTRL | M_LEFT | DOWN"));
  EXPECT_EQ(rows[0].code, 4 | 0x408 | 0x4000);
  EXPECT_EQ(Stored(env, "ShortCut.All.ZS.Cut"), rString("S_CTRL | KEY | VALUE(0x58) | DOWN"));
  EXPECT_FALSE(env.IsSet("ShortCut.All.ZS.TestHarness"));
  EXPECT_EQ(rows[14].code, 5 | 0x4000 | 0x1000 | (121 << 16));

  // Read again: the stored texts stay as they are.
  rEnvironment::SetValue(&env, "ShortCut.All.ZS.Zoom", rStoreString("S_SHIFT | M_RIGHT | DOWN"), rEnvironment::Persisted);
  t.SelectProduct("ZS");
  EXPECT_EQ(Stored(env, "ShortCut.All.ZS.Zoom"), rString("S_SHIFT | M_RIGHT | DOWN"));
  EXPECT_EQ(t.GetProductRows()[2].code, 1 | 0x420 | 0x4000);

  // No product: no product shortcuts.
  t.SelectProduct("");
  EXPECT_FALSE(t.HasProductTable());
  EXPECT_TRUE(t.GetProductRows().empty());
}

TEST(ShortcutTable, ADefaultThatFailsLeavesCodeZero) {
  rEnvironment env;
  rShortcutTable t(&env);
  rShortcutTable::Entry broken{nullptr, "Broken", "NO_SUCH_NAME", 99, nullptr, 6, 0, true};
  t.ReadShortcut(broken, "All.ZS");
  EXPECT_EQ(broken.code, 0);
  rShortcutTable::Entry noDefault{nullptr, "Absent", nullptr, 99, nullptr, 6, 0, true};
  t.ReadShortcut(noDefault, "All.ZS");
  EXPECT_EQ(noDefault.code, 99);  // key absent, no default: untouched
  EXPECT_FALSE(env.IsSet("ShortCut.All.ZS.Absent"));
}

namespace {

// A manager with the navigation commands registered and a current
// selection offering Cut and Select.
struct Desk {
  Desk() : table(&env) {
    table.SelectProduct("ZS");
    for (auto [name, cmd] : {std::pair{"simOrbit", &orbit}, {"simPan", &pan}, {"simCenterView", &center},
                             {"grfTestHarness", &harness}, {"grfShowMenu", &menu}})
      manager.RegisterCommand(name, cmd);
    selection.SetCommand("Cut", &cut, 0);
    selection.SetCommand("Select", &select, 0);
    manager.GetSelectionPool()->Register(&selection);
    manager.GetSelectionPool()->SetCurrent(&selection);
  }
  rShortcutTable::Outcome Send(int type, int state, int key = 0) {
    rCommandEvent e(type, state, key, 10, 20);
    return table.Match(e, manager, [this] {
      ++params;
      return new rTEventParam1<Frame*>(&frame);
    });
  }
  rEnvironment env;
  rShortcutTable table;
  rCommandManager manager;
  Probe orbit{rCommand::Interactive}, pan, center, harness, menu, cut, select;
  rSelection selection{"TestSelection"};
  Frame frame;
  int params = 0;
};

}  // namespace

TEST(ShortcutTable, AnEventRunsTheRowsItMatches) {
  using E = rCommandEvent;
  {
    Desk d;  // Ctrl + left press: orbit as a view tool, nothing else
    auto out = d.Send(E::Press, Ctrl | L);
    EXPECT_EQ(out.command, &d.orbit);
    EXPECT_EQ(d.orbit.type, 4);
    EXPECT_EQ(d.pan.runs + d.select.runs + d.cut.runs, 0);
    EXPECT_EQ(d.params, 0);
    EXPECT_EQ(d.manager.GetShortcutEvent(), E(E::Press, Ctrl | L, 0, 10, 20));
  }
  {
    Desk d;  // Ctrl+X down: the selection's Cut, type 5; the key-up runs nothing
    auto out = d.Send(E::KeyDown, Ctrl, 0x58);
    ASSERT_EQ(out.selectionCommands.size(), 1u);
    EXPECT_EQ(out.selectionCommands[0], &d.cut);
    EXPECT_EQ(d.cut.type, 5);
    out = d.Send(E::KeyUp, Ctrl, 0x58);
    EXPECT_TRUE(out.selectionCommands.empty());
    EXPECT_EQ(d.cut.runs, 1);
  }
  {
    Desk d;  // Shift+Ctrl+F10: the harness with the frame as parameter
    auto out = d.Send(E::KeyDown, Shift | Ctrl, 121);
    EXPECT_EQ(out.command, &d.harness);
    EXPECT_EQ(d.params, 1);
    EXPECT_TRUE(d.harness.withFrame);
  }
  {
    Desk d;  // Escape: abort, no row tested
    Waiter waiter;
    d.manager.Execute(&waiter);
    ASSERT_TRUE(waiter.IsActive());
    auto out = d.Send(E::KeyDown, 0, 27);
    EXPECT_TRUE(out.aborted);
    EXPECT_FALSE(waiter.IsActive());
    EXPECT_EQ(d.manager.GetStackDepth(), 0);
  }
  {
    Desk d;  // a disabled command is passed over; a quick click selects
    d.center.SetEnabled(false);
    auto out = d.Send(E::Release, Ctrl | L | Click);
    EXPECT_EQ(out.command, nullptr);
    EXPECT_EQ(d.center.runs, 0);
    out = d.Send(E::Release, L | Click);
    EXPECT_EQ(d.select.runs, 1);
    out = d.Send(E::Release, L);  // held too long
    EXPECT_EQ(d.select.runs, 1);
  }
  {
    Desk d;  // while an interactive command waits, its click is not taken by the selection's Select; keys still work
    Waiter waiter;
    d.manager.Execute(&waiter);
    ASSERT_TRUE(waiter.IsActive());
    auto out = d.Send(E::Release, L | Click);
    EXPECT_TRUE(out.selectionCommands.empty());
    EXPECT_EQ(d.select.runs, 0);
    out = d.Send(E::KeyDown, Ctrl, 0x58);
    EXPECT_EQ(d.cut.runs, 1);
    EXPECT_TRUE(waiter.IsActive());
  }
  {
    Desk d;  // the same while a step of it waits on top (a snap's object snap)
    Waiter waiter, step;
    d.manager.Execute(&waiter);
    d.manager.Execute(&step, rCommand::SubStep);
    ASSERT_TRUE(step.IsActive());
    auto out = d.Send(E::Release, L | Click);
    EXPECT_TRUE(out.selectionCommands.empty());
    EXPECT_EQ(d.select.runs, 0);
  }
  {
    Desk d;  // Space down reports the toggle
    EXPECT_TRUE(d.Send(E::KeyDown, 0, 32).toggle);
    EXPECT_FALSE(d.Send(E::KeyUp, 0, 32).toggle);
  }
}

TEST(ShortcutTable, ToggleSwitchesTheNavigationMode) {
  rCommandManager manager;
  Probe remembered;
  rShortcutTable::ToggleNavigation(manager, nullptr);
  EXPECT_EQ(manager.GetStackDepth(), 0);
  rShortcutTable::ToggleNavigation(manager, &remembered);
  EXPECT_EQ(remembered.runs, 1);
  EXPECT_EQ(remembered.type, 0);

  // A remembered command that still waits (outside navigation mode) is run
  // again: the run in progress ends and a new one starts, without an error.
  struct Waiting : rCommand {
    Waiting() : rCommand(Interactive) { AddState(&Waiting::Start); }
    void Start() {
      ++starts;
      ProcessEventMethod(&Waiting::Input);
    }
    void Input(rCommandEvent*, rWindowData*) {}
    int starts = 0;
  } waiting;
  struct Errors {
    std::vector<std::string> texts;
    void On(int, const rString& text) { texts.push_back(text.c_str()); }
  } errors;
  rEventClient client;
  Connect(manager.GetErrorEvent(), &errors, &Errors::On, &client);
  ASSERT_TRUE(manager.Execute(&waiting));
  ASSERT_NE(manager.GetNonToolType(), rCommand::NavigationMode);
  rShortcutTable::ToggleNavigation(manager, &waiting);
  EXPECT_EQ(waiting.starts, 2);
  EXPECT_TRUE(waiting.IsActive());
  EXPECT_EQ(manager.GetStackDepth(), 1);
  EXPECT_TRUE(errors.texts.empty());
  manager.Abort(true);
}

TEST(ShortcutTable, ToggleEndsARunningNavigationMode) {
  rCommandManager manager;
  rOrbitCommand tool;
  tool.SetOption(1);
  ASSERT_TRUE(manager.Execute(&tool));
  ASSERT_EQ(manager.GetNonToolType(), rCommand::NavigationMode);
  Probe remembered;
  rShortcutTable::ToggleNavigation(manager, &remembered);
  EXPECT_FALSE(tool.IsActive());
  EXPECT_EQ(remembered.runs, 0);
}
