// The view input event: its fields come back as they were set, whole-event
// set and reset, the type classes, and the typed trip of an event with the
// 3D window data through a command's input event.
#include <gtest/gtest.h>

#include <climits>

#include "rt/rtcmdevent.h"
#include "service/r3dwindowdata.h"
#include "service/rcommand.h"
#include "service/rcommandevent.h"
#include "service/rwindowdata.h"

namespace {

TEST(CommandEvent, FieldsComeBackAsSet) {
  using E = rCommandEvent;
  // The rows include the ends of the ranges: 0xFFFF for state and key, INT_MAX and INT_MIN for the
  // position. A shortcut counts neither as a mouse event nor as a key event, even though it
  // carries a key.
  struct Case {
    const char* name;
    int type, state, key, x, y;
    bool mouse, keyEvent;
  };
  const Case cases[] = {
      {"press", E::Press, E::Ctrl | E::LeftButton, 0, 10, 20, true, false},
      {"release with click", E::Release, E::LeftButton | E::Click, 0, 10, 20, true, false},
      {"double click", E::Release, E::LeftButton | E::DoubleClick, 0, 0, 0, true, false},
      {"move with all modifiers", E::Move, E::Shift | E::Alt | E::Ctrl, 0, -5, -7, true, false},
      {"key down F10", E::KeyDown, E::Shift | E::Ctrl, 121, 0, 0, false, true},
      {"key up, widest key", E::KeyUp, 0, 0xFFFF, 0, 0, false, true},
      {"shortcut space", E::Shortcut, 0, 32, 0, 0, false, false},
      {"all state bits", E::Press, 0xFFFF, 0, INT_MAX, INT_MIN, true, false},
      {"none", E::None, 0, 0, 0, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same values go in by three routes, the constructor, the single setters and Set, and must
    // give equal events.
    const E made(c.type, c.state, c.key, c.x, c.y);
    E filled;
    filled.SetType(c.type);
    filled.SetState(c.state);
    filled.SetKey(c.key);
    filled.SetX(c.x);
    filled.SetY(c.y);
    E set;
    set.Set(c.type, c.state, c.key, c.x, c.y);
    // The casts give the list one element type; made is const and the other two are not, so the
    // type could not be deduced without them.
    for (const E* e : {&made, static_cast<const E*>(&filled), static_cast<const E*>(&set)}) {
      EXPECT_EQ(e->GetType(), c.type);
      EXPECT_EQ(e->GetState(), c.state);
      EXPECT_EQ(e->GetKey(), c.key);
      EXPECT_EQ(e->GetX(), c.x);
      EXPECT_EQ(e->GetY(), c.y);
      EXPECT_EQ(e->IsMouseEvent(), c.mouse);
      EXPECT_EQ(e->IsKeyEvent(), c.keyEvent);
    }
    EXPECT_EQ(made, filled);
    EXPECT_EQ(made, set);
    // Reset must clear every field a row has filled, which the comparison with a default event
    // shows.
    set.Reset();
    EXPECT_EQ(set, E());
    EXPECT_EQ(set.GetType(), E::None);
  }
}

TEST(CommandEvent, StateBitsAndMasks) {
  using E = rCommandEvent;
  // The values views and stored shortcut codes depend on.
  EXPECT_EQ(int(E::Press), 2);
  EXPECT_EQ(int(E::Release), 3);
  EXPECT_EQ(int(E::Move), 4);
  EXPECT_EQ(int(E::KeyDown), 8);
  EXPECT_EQ(int(E::KeyUp), 9);
  EXPECT_EQ(int(E::Shortcut), 10);
  // 7 is bits 0 to 2 and 56 is bits 3 to 5 (8 + 16 + 32). The masks do not overlap, so modifiers
  // and buttons can be taken out of one state separately.
  EXPECT_EQ(int(E::ModifierMask), 7);
  EXPECT_EQ(int(E::ButtonMask), 56);

  // Click lies outside both masks, so masking this state below leaves just Ctrl or just
  // LeftButton.
  E e(E::Release, E::Ctrl | E::LeftButton | E::Click, 0, 1, 2);
  EXPECT_TRUE(e.TestState(E::Ctrl | E::LeftButton));
  // TestState needs all the bits asked for: Ctrl is set here but Shift is not, so the pair fails.
  EXPECT_FALSE(e.TestState(E::Ctrl | E::Shift));
  EXPECT_EQ(e.GetState() & E::ModifierMask, int(E::Ctrl));
  EXPECT_EQ(e.GetState() & E::ButtonMask, int(E::LeftButton));
  e.SetPosition(30, 40);
  EXPECT_EQ(e.GetX(), 30);
  EXPECT_EQ(e.GetY(), 40);
}

// A command's input listener gets the event and the window data as the view
// passed them, and can tell 3D window data from plain window data.
TEST(CommandEvent, TravelsWithTypedWindowDataThroughTheInputEvent) {
  struct Listener : rEventClient {
    void On(rCommand* c, rCommandEvent* e, rWindowData* w) {
      cmd = c;
      // Copies the event instead of keeping the pointer, so the listener does not rely on the
      // sender's object later. A null event is recorded as a default one.
      event = e ? *e : rCommandEvent();
      // The cast gives null for plain window data and for a null pointer alike.
      view = dynamic_cast<r3dWindowData*>(w);
      calls++;
    }
    rCommand* cmd = nullptr;
    rCommandEvent event;
    r3dWindowData* view = nullptr;
    int calls = 0;
  } listener;
  rCommand cmd;
  Connect(cmd.GetInputEvent(), &listener, &Listener::On, &listener);

  r3dWindowData view;
  view.UpdateCursor(12, 34);
  rCommandEvent ev(rCommandEvent::Press, rCommandEvent::LeftButton, 0, 12, 34);
  cmd.GetInputEvent().Signal(&cmd, &ev, &view);
  // Signal runs the listener before it returns, so its record can be checked straight away.
  ASSERT_EQ(listener.calls, 1);
  EXPECT_EQ(listener.cmd, &cmd);
  EXPECT_EQ(listener.event, ev);
  // Comparing addresses shows that the sender's own window data arrived, not a copy.
  ASSERT_EQ(listener.view, &view);
  EXPECT_EQ(listener.view->GetX(), 12);

  rWindowData plain;
  cmd.GetInputEvent().Signal(&cmd, &ev, &plain);
  // The first signal left view set, so null here means the listener ran again and the cast failed.
  EXPECT_EQ(listener.view, nullptr);
  cmd.GetInputEvent().Signal(&cmd, &ev, nullptr);
  EXPECT_EQ(listener.view, nullptr);
  // view was already null before the last signal, so the count is what proves that the listener
  // was also called with null window data.
  EXPECT_EQ(listener.calls, 3);
}

}  // namespace
