// Flow proxy: port pairs and their renumbering, forwarding of the capacity
// question and of parts in both directions, the announcing signals, run-time
// inward bindings, and the block as written and read back.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "flowfixture.h"
#include "simulation/functionality/rsimflowproxy.h"
#include "simulation/functionality/rtsimsignal.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "../specialfixture.h"

using flowfx::Recorder;

namespace {

// Lists the outward ports first, then the inward ones, each as name=Id and a blank, so one string
// comparison pins names, order and Ids together. The loops stay below the port counts because the
// connection found is dereferenced without a null check.
std::string Names(rSimFlowProxy& p) {
  std::string out;
  for (int i = 0; i < p.Connections(); ++i)
    out += std::string(p.GetConnection(std::uint16_t(i))->GetName().c_str()) + "=" +
           std::to_string(p.GetConnection(std::uint16_t(i))->GetId()) + " ";
  for (int i = 0; i < p.InternalConnections(); ++i)
    out += std::string(p.GetInternalConnection(std::uint16_t(i))->GetName().c_str()) + "=" +
           std::to_string(p.GetInternalConnection(std::uint16_t(i))->GetId()) + " ";
  return out;
}

}  // namespace

TEST(FlowProxyTest, PairsAreNamedAndRenumbered) {
  rSimFlowProxy proxy;
  // Starts at 0, so the -1.0 expected below must have been written by the proxy.
  double retry = 0;
  rSimResource part;
  EXPECT_FALSE(proxy.CheckCapacity(&part, std::uint16_t(0), &retry)) << "no pairs";
  EXPECT_EQ(retry, -1.0);

  proxy.AddConnection(true);
  rSimConnection* added = proxy.AddConnection(false);
  EXPECT_EQ(added, proxy.GetInternalConnection(1));
  // Outward ports take the Ids 0 to n-1 and inward ones n to 2n-1: with two pairs, inward index 1
  // has Id 2 + 1 = 3. Inward indices and Ids therefore don't overlap, and one lookup accepts
  // either; 4 is the first number past both.
  EXPECT_EQ(Names(proxy), "Port1=0 Port2=1 Internal_Port1=2 Internal_Port2=3 ");
  EXPECT_EQ(proxy.GetInternalConnection(3), proxy.GetInternalConnection(1)) << "by index and by Id";
  EXPECT_EQ(proxy.GetInternalConnection(4), nullptr);

  rFunctionality a, b;
  proxy.AddConnection(true);
  // The bindings sit on pairs that outlive the removal of the first one, to show that they move
  // down with their pair: a from outward index 1 to 0, b from inward index 2 to 1. Port 7 belongs
  // to the far side and is not renumbered.
  proxy.SetConnection(1, &a, 7);
  proxy.SetInternalConnection(2, &b, 9);
  EXPECT_TRUE(proxy.RemoveConnection(proxy.GetConnection(0), true));
  EXPECT_EQ(Names(proxy), "Port2=0 Port3=1 Internal_Port2=2 Internal_Port3=3 ");
  EXPECT_EQ(proxy.GetConnection(0)->GetConnection(), &a);
  EXPECT_EQ(proxy.GetConnection(0)->GetPort(), 7);
  EXPECT_EQ(proxy.GetInternalConnection(1)->GetConnection(), &b);
  rSimConnection stranger;
  EXPECT_FALSE(proxy.RemoveConnection(&stranger, false));
  // -1 still takes away one of the two pairs, while 5, past the end, changes nothing.
  proxy.RemoveProxyPort(-1);
  EXPECT_EQ(proxy.Connections(), 1);
  proxy.RemoveProxyPort(5);
  EXPECT_EQ(proxy.Connections(), 1);
}

TEST(FlowProxyTest, PartsPassThroughInBothDirectionsAndAreAnnouncedOnce) {
  specialfx::Cell cell;
  auto* proxy = cell.Add(new rSimFlowProxy);
  auto* inner = cell.Add(new Recorder(cell.sim.GetEngine()));
  auto* outer = cell.Add(new Recorder(cell.sim.GetEngine()));
  auto* seen = cell.Add(new rTSimSignal<rSimResource*>);
  auto* port = cell.Add(new rTSimSignal<int>);
  proxy->ComponentSignal().Set(seen);
  proxy->PortSignal().Set(port);
  proxy->AddConnection(true);
  proxy->AddConnection(true);
  // Both neighbours hang on the pair with index 1, inner behind its inward port and outer behind
  // its outward one; the pair with index 0 stays unbound.
  proxy->SetInternalConnection(1, inner, 0);
  proxy->SetConnection(1, outer, 0);
  cell.sim.Run(10);

  auto* part = new rSimResource;
  part->SetEngine(cell.sim.GetEngine());
  double retry = 0;
  // With capacity 0 inner refuses, so the same part can be offered repeatedly. Two questions give
  // two offers: the proxy passes each on instead of keeping the first answer.
  inner->Capacity().SetValue(0);
  EXPECT_FALSE(proxy->CheckCapacity(part, std::uint16_t(1), &retry));
  EXPECT_FALSE(proxy->CheckCapacity(part, std::uint16_t(1), &retry));
  EXPECT_EQ(inner->offers.size(), 2u) << "the inner behaviour answers";
  EXPECT_EQ(seen->GetValue(), part);
  EXPECT_EQ(port->GetValue(), 1);
  EXPECT_TRUE(seen->IsScheduled());
  // The pending trigger has to run first, or the check after the third question could not tell a
  // second announcement from the first.
  cell.sim.Simulate();  // the trigger runs
  EXPECT_FALSE(proxy->CheckCapacity(part, std::uint16_t(1), &retry));
  EXPECT_FALSE(seen->IsScheduled()) << "the same part is announced once";
  inner->Capacity().SetValue(5);

  // In through outward port 1, out through inward port 1, at the same time.
  part->SetTime(2.0);
  part->MoveToFunctionality(proxy, std::uint16_t(1));
  part->Schedule(rSimEvent::Processing, 2.0);
  cell.RunTo(3.0);
  EXPECT_EQ(inner->entries, (std::vector<double>{2.0}));
  EXPECT_EQ(proxy->GetCurrentPart(), nullptr);

  // And back: in through inward port 1 (Id 3), out through outward port 1.
  inner->Remove(part);
  part->SetHolder(nullptr);
  // Port 3 is the inward port of index 1 (2 pairs + 1). The event at 3.5 lies after the 3.0
  // already simulated, and outer records the same 3.5: passing through takes no simulated time.
  part->MoveToFunctionality(proxy, std::uint16_t(3));
  part->Schedule(rSimEvent::Processing, 3.5);
  cell.RunTo(4.0);
  EXPECT_EQ(outer->entries, (std::vector<double>{3.5}));
}

TEST(FlowProxyTest, RunTimeBindingsAreDroppedAtOpenWhenDynamic) {
  specialfx::Cell cell;
  auto* proxy = cell.Add(new rSimFlowProxy);
  auto* inner = cell.Add(new rSimContainer);
  proxy->AddConnection(true);
  proxy->ConnectDynamically(0, inner, inner->GetConnection(0));
  EXPECT_EQ(proxy->GetInternalConnection(0)->GetConnection(), inner);
  EXPECT_EQ(inner->GetConnection(0)->GetConnection(), proxy);
  EXPECT_EQ(inner->GetConnection(0)->GetPort(), 1) << "the inward port's Id";
  // Set after the binding was made, so the start of the run has something to drop; both ends must
  // be cleared, or inner would still point at the proxy.
  proxy->DynamicConnections().SetValue(true);
  cell.sim.Run(1);
  EXPECT_EQ(proxy->GetInternalConnection(0)->GetConnection(), nullptr);
  EXPECT_EQ(inner->GetConnection(0)->GetConnection(), nullptr);
}

TEST(FlowProxyTest, BlockWritesReadsAndWritesTheSame) {
  specialfx::Cell cell;
  auto* proxy = cell.Add(new rSimFlowProxy);
  auto* inner = cell.Add(new rSimContainer);
  auto* seen = cell.Add(new rTSimSignal<rSimResource*>);
  seen->SetName("Seen");
  inner->SetName("Inner");
  proxy->ComponentSignal().Set(seen);
  proxy->AddConnection(true);
  proxy->AddConnection(true);
  proxy->SetInternalConnection(0, inner, 0);
  const std::string text = specialfx::Write(*proxy);
  std::unique_ptr<rFunctionality> back(specialfx::Load(text, cell.component));
  ASSERT_TRUE(back) << text;
  // The block refers to its signal by name, so the copy needs its component before Resolve can
  // find it.
  back->SetNode(cell.component, false);
  back->Resolve();
  EXPECT_EQ(specialfx::Write(*back), text);
  EXPECT_NE(text.find("ResourceSignal \"Seen\"\nDynamicConnections 0\nProxy \"Port1\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("InternalProxy 1\n"), std::string::npos) << text;

  specialfx::Messages messages;
  // An inward port without an outward partner does not make the whole block fail: the port is
  // dropped and a message reports it.
  std::unique_ptr<rFunctionality> stray(
      specialfx::Load("Functionality \"rSimFlowProxy\"\n{\nId 5\nInternalProxy 4\n{\nId 4\n}\n}\n", cell.component));
  ASSERT_TRUE(stray);
  EXPECT_EQ(static_cast<rSimFlowProxy*>(stray.get())->InternalConnections(), 0);
  EXPECT_TRUE(messages.Has("has no pair"));
}
