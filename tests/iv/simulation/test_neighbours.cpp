// The small stand-ins of the neighbouring subsystems that the simulation core
// calls on: the interface behaviour, the robot-program executor and the
// routing behaviour's run-time ports.
#include <gtest/gtest.h>

#include <memory>

#include "simulation/functionality/rsimconnection.h"
#include "simulation/interface/rsiminterface.h"
#include "simulation/rules/rsimrouting.h"
#include "simulation/wex/execution/rwexexecutor.h"

namespace {

// Nothing is ever attached here, so UpdateConnection has no peer to find and must leave the state
// unconnected. The copy comes back as a base pointer that the test owns; the cast proves that
// Clone kept the derived type.
TEST(NeighbourTest, InterfaceIsANeverConnectedBehaviour) {
  rSimInterface interface;
  EXPECT_TRUE(interface.TestFlag(rFunctionality::FlagInterface));
  EXPECT_FALSE(interface.IsConnected());
  interface.UpdateConnection();
  EXPECT_FALSE(interface.IsConnected());
  std::unique_ptr<rFunctionality> copy(interface.Clone());
  ASSERT_NE(dynamic_cast<rSimInterface*>(copy.get()), nullptr);
  EXPECT_TRUE(copy->TestFlag(rFunctionality::FlagInterface));
}

TEST(NeighbourTest, ExecutorHoldsNoProgram) {
  rWexExecutor executor;
  EXPECT_EQ(executor.GetCurrentProgram(), nullptr);
  EXPECT_FALSE(executor.GetActionMode());
  // A fresh executor reads false, so setting the mode before cloning means a true in the copy can
  // only have been carried over from the original.
  executor.GetActionModeVariable()->SetValue(true);
  std::unique_ptr<rFunctionality> copy(executor.Clone());
  auto* copied = dynamic_cast<rWexExecutor*>(copy.get());
  ASSERT_NE(copied, nullptr);
  EXPECT_TRUE(copied->GetActionMode());
  EXPECT_EQ(copied->GetCurrentProgram(), nullptr);
}

// A port's id is its index from 0, while its name counts from 1 at creation: the third port gets
// id 2 and "Port3".
TEST(NeighbourTest, RoutingPortsAreNumberedByPlace) {
  rSimRouting router;
  rSimRouting peer;
  EXPECT_TRUE(router.SupportsDynamicConnections());
  EXPECT_EQ(router.Connections(), 0);
  EXPECT_EQ(router.GetConnection(0), nullptr);
  // With no ports yet even index 0 is out of range, and the call reports that by returning false
  // instead of creating a port.
  EXPECT_FALSE(router.SetConnection(0, &peer, 1));

  rSimConnection* a = router.AddConnection(true);
  rSimConnection* b = router.AddConnection(true);
  rSimConnection* c = router.AddConnection(false);
  ASSERT_EQ(router.Connections(), 3);
  EXPECT_EQ(router.GetConnection(1), b);
  EXPECT_EQ(c->GetId(), 2);
  EXPECT_STREQ(c->GetName().c_str(), "Port3");

  // The index picks the router's own port; the peer and the peer's port number 7 are stored in it,
  // so both can be read back through c.
  ASSERT_TRUE(router.SetConnection(2, &peer, 7));
  EXPECT_EQ(c->GetConnection(), &peer);
  EXPECT_EQ(c->GetPort(), 7);
  EXPECT_EQ(c->GetInterfaceField(), nullptr);
  // Three ports end at index 2, so 3 is the first index refused.
  EXPECT_FALSE(router.SetConnection(3, &peer, 0));

  // Removing renumbers the rest from 0; names already given stay.
  EXPECT_TRUE(router.RemoveConnection(b, true));
  // Taking b from index 1 moves c from 2 to 1, so its id no longer matches the number in its name;
  // look ports up by id or index, not by name.
  ASSERT_EQ(router.Connections(), 2);
  EXPECT_EQ(router.GetConnection(0), a);
  EXPECT_EQ(router.GetConnection(1), c);
  EXPECT_EQ(c->GetId(), 1);
  EXPECT_STREQ(c->GetName().c_str(), "Port3");

  rSimConnection foreign;
  // A port the router does not hold and a null pointer are both refused, and the count of 2 shows
  // that a refused removal drops no port.
  EXPECT_FALSE(router.RemoveConnection(&foreign, true));
  EXPECT_FALSE(router.RemoveConnection(nullptr, true));
  EXPECT_EQ(router.Connections(), 2);
}

}  // namespace
