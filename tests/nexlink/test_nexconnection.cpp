// The connection behaviour against the loopback controller: connecting,
// state records moving the robot and setting outputs, inputs and the
// forwarded run sequences, failures, and a burst of records.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <rpc/pmap_clnt.h>
#include <rpc/rpc.h>
#include <signal.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include "../iv/simulation/nex/nexcell.h"
#include "mainqueue.h"
#include "messagecollector.h"
#include "nexpeerfixture.h"
#include "simulation/nex/rnex1server.h"
#include "simulation/nex/rtavclient.h"

namespace {

constexpr double kDeg = 57.29577951308232;

void Aim(rNex1Connection* link, const char* local, const char* vx, const char* tav) {
  link->LocalIpVar().SetValue(rString(local));
  link->VxWorksIpVar().SetValue(rString(vx));
  link->TavIpVar().SetValue(rString(tav));
}

// What the peer logged since the last call.
struct LogTail {
  explicit LogTail(const NexPeer& p) : peer(p), seen(p.Log().size()) {}
  std::string Next() {
    std::string all = peer.Log();
    std::string tail = all.substr(seen);
    seen = all.size();
    return tail;
  }
  const NexPeer& peer;
  std::size_t seen;
};

// Shortens the call time-out for one test.
struct ShortCalls {
  explicit ShortCalls(double seconds) : previous(nex::SetCallTimeout(seconds)) {}
  ~ShortCalls() { nex::SetCallTimeout(previous); }
  double previous;
};

sockaddr_in PortmapperAddress() {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(111);
  return a;
}

bool PortmapperAnswers() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in a = PortmapperAddress();
  const bool answers = fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
  if (fd >= 0) close(fd);
  return answers;
}

u_short RegisteredStatePort(int protocol) {
  sockaddr_in a = PortmapperAddress();
  a.sin_port = 0;
  return pmap_getport(&a, nex::kStateProgram, nex::kStateVersion, protocol);
}

// Starts the private portmapper again after a test stopped it, with the
// state server's registrations (udp, tcp: its ports), which went with the
// old one.
void RestartPortmapper(u_short udp, u_short tcp) {
  const pid_t fresh = fork();
  if (fresh == 0) {
    execlp("rpcbind", "rpcbind", "-f", "-w", (char*)nullptr);
    _exit(127);
  }
  ASSERT_GT(fresh, 0);
  setenv("ZS_NEX_PORTMAPPER_PID", std::to_string(fresh).c_str(), 1);
  ASSERT_TRUE(NexPeer::WaitFor(PortmapperAnswers));
  if (udp) {
    EXPECT_TRUE(pmap_set(nex::kStateProgram, nex::kStateVersion, IPPROTO_UDP, udp));
  }
  if (tcp) {
    EXPECT_TRUE(pmap_set(nex::kStateProgram, nex::kStateVersion, IPPROTO_TCP, tcp));
  }
}

}  // namespace

TEST(NexConnectionLink, ConnectedTheControllerDrivesJointsOutputsAndHearsInputs) {
  NEX_NEEDS_PRIVATE_PORTMAPPER();
  NexPeer peer;
  ASSERT_TRUE(peer.Start());
  zstest::MainQueue main;
  nexfx::Cell c;
  Aim(c.link, "127.0.0.1", "127.0.0.1", "127.0.0.1");
  c.link->JointVar(0)->SetValue(rString("J1"));
  c.link->JointVar(1)->SetValue(rString("J3"));
  LogTail log(peer);

  c.link->ConnectedVar().SetValue(true);
  ASSERT_TRUE(c.link->IsConnected()) << c.link->GetLastMessage().c_str();
  EXPECT_EQ("12 \n1 127.0.0.1\n26 $IOSim_opt=True\n", log.Next());
  EXPECT_TRUE(c.exec->GetActionMode());
  EXPECT_TRUE(c.ctrl->IsDrivenFromOutside());
  EXPECT_FALSE(c.link->IsReceiving());

  EXPECT_EQ("pushed 0", peer.Push("127.0.0.1 5 1.0 1.0 0.25 out 3 1"));
  ASSERT_TRUE(main.WaitFor([&] { return c.link->IsReceiving(); }));
  c.link->Update(0.0);
  EXPECT_EQ(kDeg, c.Value(0));
  EXPECT_EQ(0.25, c.Value(2));
  EXPECT_TRUE(c.out49->GetValue());

  // A stranger is answered and changes nothing.
  EXPECT_EQ("pushed 0", peer.Push("127.0.0.2 5 2.0 9 9 out 3 0"));
  main.Drain();
  c.link->Update(0.0);
  EXPECT_EQ(kDeg, c.Value(0));
  EXPECT_TRUE(c.out49->GetValue());
  EXPECT_EQ(1.0, c.link->GetState().time);

  // "Apply again" brings back the last joints the controller sent.
  c.ctrl->GetJoint(0)->GetJointVar().SetValue(0.0);
  EXPECT_EQ("pushed 0", peer.Push("127.0.0.1 2 3.0 7"));
  ASSERT_TRUE(main.WaitFor([&] { return c.link->GetState().time == 3.0; }));
  c.link->Update(0.0);
  EXPECT_EQ(kDeg, c.Value(0));

  // Inputs by their port number; input 0 is never written.
  c.in3->SetValue(true);
  c.link->ProcessSignal(c.in3);
  c.in0->SetValue(true);
  c.link->ProcessSignal(c.in0);
  c.in3->SetValue(false);
  c.link->ProcessSignal(c.in3);
  EXPECT_EQ("26 $insim_tbl[3]=#SIM_TRUE\n26 $insim_tbl[3]=#SIM_FALSE\n", log.Next());

  // A refusal keeps the controller's word.
  EXPECT_EQ(nex::Refused, c.link->WriteVariable("", "$refuse", "1"));
  EXPECT_EQ(rString("peer refuses"), c.link->GetLastMessage());
  log.Next();

  c.link->ConnectedVar().SetValue(false);
  EXPECT_FALSE(c.link->IsConnected());
  EXPECT_FALSE(c.link->IsReceiving());
  EXPECT_FALSE(c.exec->GetActionMode());
  EXPECT_FALSE(c.ctrl->IsDrivenFromOutside());
  EXPECT_EQ(nex::NoConnection, c.link->GetClientStatus());
  EXPECT_EQ("12 \n12 \n", log.Next());
  // Records that still come reach nobody.
  EXPECT_EQ("pushed 0", peer.Push("127.0.0.1 1 4.0 2"));
  main.Drain();
  EXPECT_EQ(3.0, c.link->GetState().time);
  EXPECT_FALSE(c.link->IsReceiving());
}

TEST(NexConnectionLink, ForwardingSendsTheRunSequencesAndThePollFollowsTheProgram) {
  NEX_NEEDS_PRIVATE_PORTMAPPER();
  NexPeer peer;
  ASSERT_TRUE(peer.Start());
  zstest::MainQueue main;
  nexfx::Cell c;
  Aim(c.link, "127.0.0.1", "127.0.0.1", "127.0.0.1");
  c.link->ConnectedVar().SetValue(true);
  ASSERT_TRUE(c.link->IsConnected());
  int ended = 0, reset = 0;
  struct Counter {
    int* n;
    void On(rNex1Connection*) { ++*n; }
  } endCount{&ended}, resetCount{&reset};
  rEventClient client;
  Connect(c.link->GetEndEvent(), &endCount, &Counter::On, &client);
  Connect(c.link->GetResetEvent(), &resetCount, &Counter::On, &client);
  LogTail log(peer);

  struct Case {
    const char* what;
    bool forwarding;
    std::function<void()> run;
    const char* sent;
  };
  rSimEvent::Type type;
  const Case cases[] = {
      {"start", true, [&] { c.link->ProcessEvent(nullptr, &type); }, "17 \n14 \n"},
      {"halt", true, [&] { c.link->Halt(nullptr); }, "15 \n16 \n"},
      {"continue", true, [&] { c.link->Continue(nullptr); }, "17 \n14 \n"},
      {"close", true, [&] { c.link->Close(nullptr); }, "15 \n16 \n18 \n"},
      {"halt unforwarded", false, [&] { c.link->Halt(nullptr); }, ""},
      {"start unforwarded", false, [&] { c.link->ProcessEvent(nullptr, &type); }, ""},
  };
  for (const Case& k : cases) {
    c.link->SetForwarding(k.forwarding);
    k.run();
    EXPECT_EQ(k.sent, log.Next()) << k.what;
  }

  // The peer's program ended with 18.
  EXPECT_EQ(rNex1Connection::ProgramEnd, c.link->PollProgramState());
  EXPECT_EQ(rNex1Connection::ProgramEnd, c.link->PollProgramState());
  EXPECT_EQ(1, ended) << "signalled on the change only";
  EXPECT_EQ(0, c.link->Procedure17());
  EXPECT_EQ(rNex1Connection::ProgramReset, c.link->PollProgramState());
  EXPECT_EQ(1, reset);
  client.DisconnectAll();
}

TEST(NexConnectionLink, ARunStartsTheProgramAndTellsEveryInputOnceAndAResetEndsIt) {
  NEX_NEEDS_PRIVATE_PORTMAPPER();
  NexPeer peer;
  ASSERT_TRUE(peer.Start());
  zstest::MainQueue main;
  nexfx::Cell c;
  Aim(c.link, "127.0.0.1", "127.0.0.1", "127.0.0.1");
  c.link->ConnectedVar().SetValue(true);
  ASSERT_TRUE(c.link->IsConnected());
  c.link->SetForwarding(true);
  c.in3->SetValue(true);
  LogTail log(peer);

  c.sim.Run(10.0);
  for (int i = 0; i < 1000 && c.sim.GetEngine()->GetTime() == 0.0 && c.sim.Simulate(); ++i) {
  }
  const std::string started = log.Next();
  EXPECT_NE(std::string::npos, started.find("17 \n14 \n")) << started;
  EXPECT_NE(std::string::npos, started.find("26 $insim_tbl[3]=#SIM_TRUE\n")) << started;
  EXPECT_EQ(started.find("insim_tbl[3]"), started.rfind("insim_tbl[3]")) << "once: " << started;
  EXPECT_EQ(std::string::npos, started.find("insim_tbl[0]")) << started;

  c.sim.Reset();
  const std::string reset = log.Next();
  // Halted first while running, then closed.
  EXPECT_EQ("15 \n16 \n15 \n16 \n18 \n", reset);
  // The controller keeps the robot where it is.
  EXPECT_TRUE(c.ctrl->IsDrivenFromOutside());
  c.link->ConnectedVar().SetValue(false);
}

TEST(NexConnectionLink, AFailedConnectPostsWhyAndLeavesNoRegistrationBehind) {
  NEX_NEEDS_PRIVATE_PORTMAPPER();
  zstest::MessageCollector messages({.current = true});
  zstest::MainQueue main;
  nexfx::Cell c;
  struct Case {
    const char* what;
    const char* local;
    const char* vx;
    const char* tav;
    const char* message;  // null: nothing posted
  };
  auto attempt = [&](rNex1Connection* link, const Case& k) {
    messages.texts.clear();
    Aim(link, k.local, k.vx, k.tav);
    link->ConnectedVar().SetValue(true);
    EXPECT_FALSE(link->IsConnected()) << k.what;
    EXPECT_EQ(nex::NoConnection, link->GetClientStatus()) << k.what;
    // The table's text alone: the component stands on the line above it.
    if (k.message)
      EXPECT_NE(std::find(messages.texts.begin(), messages.texts.end(), std::string(k.message)), messages.texts.end())
          << k.what << ": " << messages.All();
    else
      EXPECT_TRUE(messages.texts.empty()) << k.what << ": " << messages.All();
    // Connecting reports as messages, not as warnings.
    for (const zstest::Posted& p : messages.posted)
      if (k.message && p.text == k.message) {
        EXPECT_FALSE(p.flags & rMessage::Warning) << k.what;
      }
  };

  // Nothing serves the Tav program yet.
  attempt(c.link, {"no controller", "127.0.0.1", "127.0.0.1", "127.0.0.1", "Unable to connect to TavIP"});

  // The stalled registration outlasts the shortened call time-out; the peer
  // is free again (1 s after it began) well within the connection's own call
  // budget (1 s) of the next connect.
  NexPeer peer;
  ASSERT_TRUE(peer.Start(1.0));
  {
    ShortCalls quick(0.5);
    const Case cases[] = {
        {"no local host", "", "127.0.0.1", "127.0.0.1", nullptr},
        {"unknown sender", "127.0.0.1", "127.0.0.999", "127.0.0.1", "Unable to resolve VxWorksIP address"},
        // A host text that is no host name is kept, and fails here.
        {"sender no host name", "127.0.0.1", "127.0.0.1;reboot", "127.0.0.1", "Unable to resolve VxWorksIP address"},
        {"controller no host name", "12 7.0.0.1", "127.0.0.1", "127.0.0.1", "Unable to connect to TavIP"},
        {"controller host with a line end", "127.0.0.1\n", "127.0.0.1", "127.0.0.1", "Unable to connect to TavIP"},
        {"refused registration", "127.0.0.1", "127.0.0.1", "refuse", "Controller returns error: peer refuses"},
        {"stalled registration", "127.0.0.1", "127.0.0.1", "stall", "RPC call failed"},
    };
    for (const Case& k : cases) attempt(c.link, k);
  }

  // Every failure took its registration back: the address is free.
  auto* first = nexfx::Attach(c.robot, new rNex1Connection, "First");
  first->Finalize();
  Aim(first, "127.0.0.1", "127.0.0.1", "127.0.0.1");
  first->ConnectedVar().SetValue(true);
  EXPECT_TRUE(first->IsConnected()) << messages.All();
  // ... until another link holds it. The refused link leaving its component
  // takes nothing of the first link's with it.
  auto* second = nexfx::Attach(c.robot, new rNex1Connection, "Second");
  second->Finalize();
  attempt(second, {"address taken", "127.0.0.1", "127.0.0.1", "127.0.0.1", "VxWorksIP address already in use"});
  delete c.robot->RemoveFunctionality(second);
  EXPECT_EQ("pushed 0", peer.Push("127.0.0.1 1 1.0 0.5"));
  EXPECT_TRUE(main.WaitFor([&] { return first->IsReceiving(); }));
  first->ConnectedVar().SetValue(false);
}

TEST(NexConnectionLink, ABurstOfRecordsArrivesWholeAndCoalescesIntoOneUpdate) {
  NEX_NEEDS_PRIVATE_PORTMAPPER();
  NexPeer peer;
  ASSERT_TRUE(peer.Start());
  zstest::MainQueue main;
  nexfx::Cell c;
  Aim(c.link, "127.0.0.1", "127.0.0.1", "127.0.0.1");
  c.link->JointVar(0)->SetValue(rString("J3"));
  c.link->ConnectedVar().SetValue(true);
  ASSERT_TRUE(c.link->IsConnected());
  const int posted = main.Posted();
  EXPECT_EQ(400, peer.Burst("127.0.0.1", 400));
  // Nothing ran the main thread meanwhile: one update carries them all.
  EXPECT_EQ(posted + 1, main.Posted());
  EXPECT_EQ(400.0, c.link->GetState().time);
  main.Drain();
  EXPECT_TRUE(c.link->IsReceiving());
  c.link->Update(0.0);
  EXPECT_EQ(0.4, c.Value(2));
  c.link->ConnectedVar().SetValue(false);
}

// The controller's portmapper goes away between two connects (the controller
// restarts): the second connect fails with its one message and the program
// goes on. The private portmapper is then started again for the tests after.
TEST(NexConnectionLink, AControllerWhosePortmapperWentAwayIsUnableToConnect) {
  NEX_NEEDS_PRIVATE_PORTMAPPER();
  const char* portmapper = std::getenv("ZS_NEX_PORTMAPPER_PID");
  if (!portmapper || std::atoi(portmapper) <= 1) GTEST_SKIP() << "the private portmapper's pid is not known";
  zstest::MessageCollector messages({.current = true});
  zstest::MainQueue main;
  nexfx::Cell c;
  const u_short udp = RegisteredStatePort(IPPROTO_UDP), tcp = RegisteredStatePort(IPPROTO_TCP);
  {
    NexPeer peer;
    ASSERT_TRUE(peer.Start());
    Aim(c.link, "127.0.0.1", "127.0.0.1", "127.0.0.1");
    c.link->ConnectedVar().SetValue(true);
    ASSERT_TRUE(c.link->IsConnected()) << messages.All();
    c.link->ConnectedVar().SetValue(false);

    kill(pid_t(std::atoi(portmapper)), SIGTERM);
    ASSERT_TRUE(NexPeer::WaitFor([] { return !PortmapperAnswers(); }));
    messages.texts.clear();
    c.link->ConnectedVar().SetValue(true);
    EXPECT_FALSE(c.link->IsConnected());
    EXPECT_EQ(nex::NoConnection, c.link->GetClientStatus());
    ASSERT_EQ(1u, messages.texts.size()) << messages.All();
    EXPECT_TRUE(messages.Has("Unable to connect to TavIP")) << messages.All();
  }

  RestartPortmapper(udp, tcp);
}

// A controller host whose portmapper takes the connection but never answers:
// making the client, and connecting the link, end by their budgets instead
// of the call time-out; a link connected by its "Connected" property has its
// connect budget without anyone setting it.
TEST(NexConnectionLink, AConnectToAPortmapperThatNeverAnswersEndsByItsBudget) {
  NEX_NEEDS_PRIVATE_PORTMAPPER();
  const char* portmapper = std::getenv("ZS_NEX_PORTMAPPER_PID");
  if (!portmapper || std::atoi(portmapper) <= 1) GTEST_SKIP() << "the private portmapper's pid is not known";
  zstest::MessageCollector messages({.current = true});
  zstest::MainQueue main;
  nexfx::Cell c;
  const u_short udp = RegisteredStatePort(IPPROTO_UDP), tcp = RegisteredStatePort(IPPROTO_TCP);
  kill(pid_t(std::atoi(portmapper)), SIGTERM);
  ASSERT_TRUE(NexPeer::WaitFor([] { return !PortmapperAnswers(); }));
  // Listening, so connections are made, but nothing is ever read or sent.
  const int silent = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(silent, 0);
  const int one = 1;
  setsockopt(silent, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  const sockaddr_in at = PortmapperAddress();
  ASSERT_EQ(0, bind(silent, reinterpret_cast<const sockaddr*>(&at), sizeof at));
  ASSERT_EQ(0, listen(silent, 8));
  auto since = [](std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };

  // The call time-out stays 25 s: bounds on a hang, not speeds.
  auto start = std::chrono::steady_clock::now();
  {
    rTavClient client("127.0.0.1", "127.0.0.1", 1.0);
    EXPECT_EQ(nex::NoConnection, client.GetStatus());
  }
  EXPECT_LT(since(start), 5.0);

  // The connection's own connect budget (3 s), connected by its property.
  Aim(c.link, "127.0.0.1", "127.0.0.1", "127.0.0.1");
  start = std::chrono::steady_clock::now();
  c.link->ConnectedVar().SetValue(true);
  EXPECT_LT(since(start), 5.0);
  EXPECT_FALSE(c.link->IsConnected());
  EXPECT_TRUE(messages.Has("Unable to connect to TavIP")) << messages.All();

  close(silent);
  RestartPortmapper(udp, tcp);
}

// The controller host's portmapper answers the look-up of the Tav program's
// port without a port (it refuses the call, or denies it for an RPC version
// mismatch or an authentication error), or floods it with empty fragments
// or empty records: the client is not made, within its connect time, and
// the link's connect fails with its message. The private portmapper is
// started again afterwards, however the test ends.
TEST(NexConnectionLink, APortmapperThatGivesNoPortLeavesTheLinkUnableToConnect) {
  NEX_NEEDS_PRIVATE_PORTMAPPER();
  const char* portmapper = std::getenv("ZS_NEX_PORTMAPPER_PID");
  if (!portmapper || std::atoi(portmapper) <= 1) GTEST_SKIP() << "the private portmapper's pid is not known";
  // The state server registers while the real portmapper still answers.
  ASSERT_NE(rNex1Server::Instance(), nullptr);
  zstest::MessageCollector messages({.current = true});
  zstest::MainQueue main;
  nexfx::Cell c;
  struct Restart {
    u_short udp, tcp;
    ~Restart() { RestartPortmapper(udp, tcp); }
  } restart{RegisteredStatePort(IPPROTO_UDP), RegisteredStatePort(IPPROTO_TCP)};
  kill(pid_t(std::atoi(portmapper)), SIGTERM);
  ASSERT_TRUE(NexPeer::WaitFor([] { return !PortmapperAnswers(); }));
  auto since = [](std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  Aim(c.link, "127.0.0.1", "127.0.0.1", "127.0.0.1");
  c.link->SetConnectBudget(1.0);
  for (const char* mode : {"denied", "rpc-mismatch", "auth-error", "empty-fragments", "empty-records"}) {
    SCOPED_TRACE(mode);
    NexPeer fake;
    ASSERT_TRUE(fake.StartPortmapper(mode));
    // The call time-out stays 25 s: bounds on a hang, not speeds.
    auto start = std::chrono::steady_clock::now();
    {
      rTavClient client("127.0.0.1", "127.0.0.1", 1.0);
      EXPECT_EQ(nex::NoConnection, client.GetStatus());
    }
    EXPECT_LT(since(start), 10.0);
    EXPECT_TRUE(fake.WaitLog(std::string("portmapper ") + mode));

    messages.texts.clear();
    start = std::chrono::steady_clock::now();
    c.link->ConnectedVar().SetValue(true);
    EXPECT_LT(since(start), 10.0);
    EXPECT_FALSE(c.link->IsConnected());
    EXPECT_EQ(nex::NoConnection, c.link->GetClientStatus());
    EXPECT_TRUE(messages.Has("Unable to connect to TavIP")) << messages.All();
  }
  c.link->SetConnectBudget(0.0);
}

// A call the controller holds past its time drops the link with a message,
// whether the controller trickles its reply or answers other transactions:
// a call of the window's at once, a call of the simulation's (here the
// halt, forwarded) through the main thread's queue. The link is then free
// to connect again.
TEST(NexConnectionLink, AHeldCallDropsTheLinkAndSaysSo) {
  NEX_NEEDS_PRIVATE_PORTMAPPER();
  zstest::MessageCollector messages({.current = true});
  zstest::MainQueue main;
  nexfx::Cell c;
  struct Case {
    const char* mode;
    bool window;  // else the simulation's halt
  };
  for (const Case& k : {Case{"drip", true}, Case{"foreign", true}, Case{"drip", false}, Case{"foreign", false}}) {
    SCOPED_TRACE(std::string(k.mode) + (k.window ? " on a window's call" : " on the halt"));
    NexPeer peer;
    ASSERT_TRUE(peer.Start());
    Aim(c.link, "127.0.0.1", "127.0.0.1", "127.0.0.1");
    c.link->ConnectedVar().SetValue(true);
    ASSERT_TRUE(c.link->IsConnected()) << messages.All();
    messages.texts.clear();
    {
      ShortCalls quick(k.window ? 25.0 : 1.0);
      c.link->SetCallBudget(k.window ? 1.0 : 0.0);
      ASSERT_EQ(peer.Command(k.mode), "armed");
      const auto start = std::chrono::steady_clock::now();
      if (k.window) {
        rString value;
        EXPECT_EQ(nex::CallFailed, c.link->ReadVariable("", "$OV_PRO", value));
      } else {
        c.link->SetForwarding(true);
        c.link->Halt(nullptr);
        c.link->SetForwarding(false);
      }
      EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
    }
    EXPECT_TRUE(main.WaitFor([&] { return !c.link->IsConnected(); }));
    EXPECT_TRUE(c.link->WasDropped());
    EXPECT_FALSE(c.exec->GetActionMode());
    EXPECT_EQ(nex::NoConnection, c.link->GetClientStatus());
    EXPECT_TRUE(messages.Has("The controller did not answer in time; the link was dropped")) << messages.All();

    // The peer serves again once it noticed the connection went.
    c.link->SetCallBudget(0.0);
    c.link->ConnectedVar().SetValue(true);
    EXPECT_TRUE(c.link->IsConnected()) << messages.All();
    EXPECT_FALSE(c.link->WasDropped());
    c.link->ConnectedVar().SetValue(false);
  }
}

// A link connected by its "Connected" property (the property sheet, never
// the controller window) bounds the simulation's calls by its own budget:
// a halt the controller holds drops the link within about a second instead
// of freezing the program for the full call time-out.
TEST(NexConnectionLink, ALinkConnectedByItsPropertyHasTheShortCallBudget) {
  NEX_NEEDS_PRIVATE_PORTMAPPER();
  zstest::MessageCollector messages({.current = true});
  zstest::MainQueue main;
  nexfx::Cell c;
  NexPeer peer;
  ASSERT_TRUE(peer.Start());
  Aim(c.link, "127.0.0.1", "127.0.0.1", "127.0.0.1");
  c.link->ConnectedVar().SetValue(true);
  ASSERT_TRUE(c.link->IsConnected()) << messages.All();
  messages.texts.clear();
  ASSERT_EQ(peer.Command("drip"), "armed");
  c.link->SetForwarding(true);
  const auto start = std::chrono::steady_clock::now();
  c.link->Halt(nullptr);
  // A bound on a hang, not a speed: the call time-out is 25 s.
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
  c.link->SetForwarding(false);
  EXPECT_TRUE(main.WaitFor([&] { return !c.link->IsConnected(); }));
  EXPECT_TRUE(c.link->WasDropped());
  EXPECT_TRUE(messages.Has("The controller did not answer in time; the link was dropped")) << messages.All();
}
