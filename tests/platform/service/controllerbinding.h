#pragma once
// The binding rules every controller the command manager holds follows: the
// manager has its own until one is set, never points at a dead one, and a
// controller moved to another manager leaves the first.
#include <gtest/gtest.h>

#include "service/rcommandmanager.h"

// get and set are the manager's getter and setter of controllers of type C;
// reset is what a caller hands set to go back to the manager's own (null or
// the own controller itself: both must work).
template <class C, class Get, class Set>
void ExpectManagerBinding(Get get, Set set, bool resetWithOwn) {
  rCommandManager manager;
  C* own = (manager.*get)();
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->GetCommandManager(), &manager);

  {
    C outside;
    (manager.*set)(&outside);
    EXPECT_EQ((manager.*get)(), &outside);
    EXPECT_EQ(outside.GetCommandManager(), &manager);
  }  // dies while set
  EXPECT_EQ((manager.*get)(), own);

  // Moving a controller to another manager takes it from the first one.
  C moving;
  (manager.*set)(&moving);
  {
    rCommandManager other;
    moving.SetCommandManager(&other);
    EXPECT_EQ((manager.*get)(), own);
    (other.*set)(&moving);
    EXPECT_EQ((other.*get)(), &moving);
  }  // the manager dies first: the controller is unbound
  EXPECT_EQ(moving.GetCommandManager(), nullptr);

  // Setting null (or the manager's own) goes back to the own controller.
  (manager.*set)(&moving);
  (manager.*set)(resetWithOwn ? own : nullptr);
  EXPECT_EQ((manager.*get)(), own);
  EXPECT_EQ(moving.GetCommandManager(), nullptr);
}
