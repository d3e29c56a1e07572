// The Tav client and the state server against the loopback controller.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include "nexpeerfixture.h"
#include "simulation/nex/rnex1server.h"
#include "simulation/nex/rtavclient.h"

namespace {

constexpr std::uint32_t kNexLoopback = 0x7F000001;   // 127.0.0.1
constexpr std::uint32_t kNexStranger = 0x7F000002;   // 127.0.0.2

struct NexRecorder : rNex1Server::IClient {
  std::mutex m;
  std::vector<ControllerState> got;
  void Receive(const ControllerState& r) override {
    std::lock_guard<std::mutex> hold(m);
    got.push_back(r);
  }
  std::size_t Count() {
    std::lock_guard<std::mutex> hold(m);
    return got.size();
  }
};

TEST(NexClient, CallsReachThePeerAndRepliesBecomeCodes) {
  NEX_NEEDS_PRIVATE_PORTMAPPER();
  NexPeer peer;
  ASSERT_TRUE(peer.Start());
  rTavClient c("127.0.0.1", "127.0.0.1");
  ASSERT_EQ(0, c.GetStatus());
  EXPECT_EQ(0, c.Register(nullptr));
  EXPECT_TRUE(peer.WaitLog("1 127.0.0.1\n"));

  double f[6] = {};
  EXPECT_EQ(0, c.GetTool(3, f));
  EXPECT_EQ(3.0, f[0]);
  EXPECT_EQ(6.0, f[5]);
  EXPECT_EQ(0, c.GetCurrentBase(f));
  EXPECT_EQ(0.5, f[0]);
  // A stored frame keeps the controller's word also when it agrees.
  EXPECT_EQ(0, c.SetTool(2, f));
  EXPECT_STREQ("frame stored", c.GetLastMessage());
  EXPECT_EQ(nex::Refused, c.SetBase(0, f));
  EXPECT_STREQ("no such frame", c.GetLastMessage());
  EXPECT_EQ(nex::InvalidArgument, c.GetTool(1, nullptr));

  NexPosition p;
  for (NexAxis& a : p.axes) a.state = 7;
  EXPECT_EQ(nex::InvalidArgument, c.ReadPosition("m", "", &p));
  ASSERT_EQ(0, c.ReadPosition("", "XP1", &p));
  EXPECT_EQ(nex::kPositionE6, p.type);
  EXPECT_EQ(11.0, p.axes[11].value);
  EXPECT_EQ(7, p.axes[11].state);  // the caller's codes stay
  EXPECT_EQ(35, p.t.value);
  EXPECT_EQ(9, p.t.state);

  EXPECT_EQ(0, c.WriteVariable("", "$IOSim_opt", "True"));
  EXPECT_TRUE(peer.WaitLog("26 $IOSim_opt=True\n"));
  EXPECT_EQ(nex::Refused, c.WriteVariable("", "$refuse", "1"));
  EXPECT_STREQ("peer refuses", c.GetLastMessage());
  EXPECT_EQ("P_FREE", c.GetProgramState());
  EXPECT_EQ(0, c.Procedure17());
  EXPECT_EQ("P_RESET", c.GetProgramState());
  EXPECT_EQ("CELL", c.GetProgramName());
  EXPECT_EQ("GO", c.GetProgramMode());
}

TEST(NexClient, WithoutHostOrPeerEveryCallSaysSo) {
  NEX_NEEDS_PRIVATE_PORTMAPPER();
  rTavClient none("", "x");
  EXPECT_EQ(nex::NoHost, none.GetStatus());
  double f[6];
  EXPECT_EQ(nex::NoConnection, none.GetTool(1, f));
  EXPECT_EQ(nex::NoConnection, none.Procedure14());
  EXPECT_EQ("", none.GetProgramState());
  // Nothing serves the Tav program once the peer is gone.
  rTavClient gone("127.0.0.1", "x");
  EXPECT_EQ(nex::NoConnection, gone.GetStatus());
}

TEST(NexClient, AStalledPeerIsACallFailure) {
  NEX_NEEDS_PRIVATE_PORTMAPPER();
  NexPeer peer;
  ASSERT_TRUE(peer.Start(3.0));
  double previous = nex::SetCallTimeout(0.5);
  {
    rTavClient c("127.0.0.1", "127.0.0.1");
    std::string v;
    EXPECT_EQ(nex::CallFailed, c.ReadVariable("", "$stall", v));
  }
  nex::SetCallTimeout(previous);
}

// A call ends by its budget (or, without one, by the call time-out) in all,
// however the controller's bytes come: a reply that trickles in one byte
// every 0.5 s, well-formed replies of other transactions every 0.2 s, or a
// flood of empty fragments or empty records that never waits at all, each
// of which would keep the call going. The connection is given up then:
// every later call fails at once, sending nothing.
TEST(NexClient, ACallEndsByItsTimeHoweverTheRepliesCome) {
  NEX_NEEDS_PRIVATE_PORTMAPPER();
  struct Case {
    const char* mode;
    double budget;   // 0: none, the call time-out bounds the call
    double timeout;
  };
  const Case cases[] = {{"drip", 1.0, 25.0},           {"foreign", 1.0, 25.0},         {"empty-fragments", 1.0, 25.0},
                        {"empty-records", 1.0, 25.0},  {"drip", 0.0, 1.0},             {"foreign", 0.0, 1.0},
                        {"empty-fragments", 0.0, 1.0}, {"empty-records", 0.0, 1.0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.mode) + (k.budget > 0.0 ? " with a budget" : " with the time-out"));
    NexPeer peer;
    ASSERT_TRUE(peer.Start());
    const double previous = nex::SetCallTimeout(k.timeout);
    {
      rTavClient c("127.0.0.1", "127.0.0.1");
      ASSERT_EQ(0, c.GetStatus());
      c.SetCallBudget(k.budget);
      ASSERT_EQ("P_FREE", c.GetProgramState());
      ASSERT_EQ(peer.Command(k.mode), "armed");
      const auto start = std::chrono::steady_clock::now();
      std::string value;
      EXPECT_EQ(nex::CallFailed, c.ReadVariable("", "$OV_PRO", value));
      const double held = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      // A bound on a hang, not a speed: the peer goes on for two minutes.
      EXPECT_LT(held, 5.0);
      EXPECT_TRUE(peer.WaitLog(std::string("27 ") + k.mode));
      EXPECT_TRUE(c.IsBroken());
      EXPECT_FALSE(c.LastCallAnswered());
      const std::string before = peer.Log();
      EXPECT_EQ(nex::CallFailed, c.Procedure17());
      EXPECT_EQ(before, peer.Log()) << "a given-up connection sends nothing";
    }
    nex::SetCallTimeout(previous);
  }
}

// A reply that carries no results (an accepted call refused with
// PROG_MISMATCH, or a call denied for an RPC version mismatch or an
// authentication error) is a failed call, and nothing of it is taken for
// storage of the client's: the connection stays whole and the next call is
// answered.
TEST(NexClient, AReplyWithoutResultsIsAFailedCallOnAWholeConnection) {
  NEX_NEEDS_PRIVATE_PORTMAPPER();
  NexPeer peer;
  ASSERT_TRUE(peer.Start());
  rTavClient c("127.0.0.1", "127.0.0.1");
  ASSERT_EQ(0, c.GetStatus());
  for (const char* mode : {"denied", "rpc-mismatch", "auth-error"}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(peer.Command(mode), "armed");
    std::string value = "kept";
    EXPECT_EQ(nex::CallFailed, c.ReadVariable("", "$OV_PRO", value));
    EXPECT_EQ("kept", value);
    EXPECT_TRUE(peer.WaitLog(std::string("27 ") + mode));
    EXPECT_FALSE(c.LastCallAnswered());
    EXPECT_FALSE(c.IsBroken());
    EXPECT_EQ("P_FREE", c.GetProgramState());
    EXPECT_TRUE(c.LastCallAnswered());
  }
}

TEST(NexServer, RecordsReachTheReceiverOfTheirSenderOnly) {
  NEX_NEEDS_PRIVATE_PORTMAPPER();
  rNex1Server* s = rNex1Server::Instance();
  ASSERT_TRUE(s->IsServing());
  NexRecorder mine, other;
  ASSERT_TRUE(s->AddClient(&mine, kNexLoopback));
  EXPECT_FALSE(s->AddClient(&other, kNexLoopback));
  EXPECT_FALSE(s->RemoveClient(kNexStranger));

  NexPeer peer;
  ASSERT_TRUE(peer.Start());
  EXPECT_EQ("pushed 0", peer.Push("127.0.0.1 5 1.5 0.25 -1 out 3 1"));
  ASSERT_TRUE(NexPeer::WaitFor([&] { return mine.Count() == 1; }));
  {
    std::lock_guard<std::mutex> hold(mine.m);
    const ControllerState& r = mine.got[0];
    EXPECT_EQ(5u, r.mask);
    EXPECT_EQ(1.5, r.time);
    EXPECT_EQ(kNexLoopback, r.sender);
    EXPECT_EQ(0.25, r.joints[0]);
    EXPECT_EQ(-1.0, r.joints[1]);
    EXPECT_EQ(0.0, r.joints[2]);
    EXPECT_EQ(1, r.outputs[3]);
  }
  // A stranger still gets its reply but reaches nobody.
  EXPECT_EQ("pushed 0", peer.Push("127.0.0.2 1 2.0 9 9 9"));
  // Mask 2 re-applies: the joints kept from the first record stay.
  EXPECT_EQ("pushed 0", peer.Push("127.0.0.1 2 3.0 7"));
  ASSERT_TRUE(NexPeer::WaitFor([&] { return mine.Count() == 2; }));
  {
    std::lock_guard<std::mutex> hold(mine.m);
    EXPECT_EQ(0.25, mine.got[1].joints[0]);
    EXPECT_EQ(3.0, mine.got[1].time);
  }
  EXPECT_TRUE(s->RemoveClient(kNexLoopback));
  EXPECT_EQ("pushed 0", peer.Push("127.0.0.1 1 4.0 1"));
  EXPECT_EQ(2u, mine.Count());
  EXPECT_EQ(0u, other.Count());
}

}  // namespace
