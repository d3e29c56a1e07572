// The state server against hand-made calls. Every byte of a call is written
// here from the RPC message layout and the state record's field order (XDR:
// big-endian 4-byte units, 8-byte IEEE doubles, counted arrays), never by the
// link's own XDR code, so a fault shared by both sides cannot hide.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <rpc/pmap_clnt.h>
#include <rpc/rpc.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "nexpeerfixture.h"
#include "simulation/nex/rnex1server.h"

namespace {

constexpr std::uint32_t kLoopback = 0x7F000001;  // 127.0.0.1

// XDR by hand.
struct Wire {
  std::vector<std::uint8_t> b;
  Wire& U32(std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(std::uint8_t(v >> s));
    return *this;
  }
  Wire& F64(double d) {
    std::uint64_t v;
    std::memcpy(&v, &d, 8);
    for (int s = 56; s >= 0; s -= 8) b.push_back(std::uint8_t(v >> s));
    return *this;
  }
  Wire& Append(const Wire& w) {
    b.insert(b.end(), w.b.begin(), w.b.end());
    return *this;
  }
  Wire Cut(std::size_t size) const {
    Wire w;
    w.b.assign(b.begin(), b.begin() + std::min(size, b.size()));
    return w;
  }
};

// xid, CALL, RPC version, program, version, procedure, null credential and
// verifier.
Wire CallHead(std::uint32_t xid, std::uint32_t proc, std::uint32_t rpcvers = 2,
              std::uint32_t vers = nex::kStateVersion) {
  Wire w;
  w.U32(xid).U32(0).U32(rpcvers).U32(nex::kStateProgram).U32(vers).U32(proc);
  w.U32(0).U32(0).U32(0).U32(0);
  return w;
}

// ControllerState: mask, time, joints<>, frame1<>, frame2<>, frame3<>,
// words1<>, outputs<> (unsigned shorts travel as 4-byte units).
Wire StateArgs(std::uint32_t mask, double time, const std::vector<double>& joints) {
  Wire w;
  w.U32(mask).F64(time).U32(std::uint32_t(joints.size()));
  for (double j : joints) w.F64(j);
  for (int k = 0; k < 4; ++k) w.U32(0);  // three frames and words1, empty
  w.U32(0);                              // outputs, empty
  return w;
}

std::vector<std::uint32_t> Words(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint32_t> w;
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4)
    w.push_back(std::uint32_t(bytes[i]) << 24 | std::uint32_t(bytes[i + 1]) << 16 |
                std::uint32_t(bytes[i + 2]) << 8 | bytes[i + 3]);
  return w;
}

u_short StatePort(int protocol) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return pmap_getport(&to, nex::kStateProgram, nex::kStateVersion, protocol);
}

sockaddr_in Loopback(u_short port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  return a;
}

void ReceiveWithin(int fd, double seconds) {
  timeval tv{long(seconds), long((seconds - long(seconds)) * 1e6)};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

// One datagram from source; the reply's words (empty: none within 5 s).
std::vector<std::uint32_t> UdpCall(const char* source, const Wire& call) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  inet_pton(AF_INET, source, &from.sin_addr);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
    if (fd >= 0) close(fd);
    return {};
  }
  ReceiveWithin(fd, 5.0);
  const sockaddr_in to = Loopback(StatePort(IPPROTO_UDP));
  sendto(fd, call.b.data(), call.b.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  std::vector<std::uint8_t> in(4096);
  const ssize_t n = recv(fd, in.data(), in.size(), 0);
  close(fd);
  in.resize(n > 0 ? std::size_t(n) : 0);
  return Words(in);
}

// A TCP connection to the state program, replies bounded to `seconds`.
struct Tcp {
  int fd = -1;
  explicit Tcp(double seconds = 5.0, const char* source = "127.0.0.1") {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source, &from.sin_addr);
    const sockaddr_in to = Loopback(StatePort(IPPROTO_TCP));
    if (fd >= 0 && (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
                    connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0)) {
      close(fd);
      fd = -1;
    }
    if (fd >= 0) ReceiveWithin(fd, seconds);
  }
  ~Tcp() {
    if (fd >= 0) close(fd);
  }
  bool Send(const std::vector<std::uint8_t>& bytes) {
    return fd >= 0 && send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
  }
  // One record in one fragment.
  bool SendRecord(const Wire& call) {
    Wire w;
    w.U32(0x80000000u | std::uint32_t(call.b.size())).Append(call);
    return Send(w.b);
  }
  bool Read(std::uint8_t* to, std::size_t n) {
    while (n > 0) {
      const ssize_t got = recv(fd, to, n, 0);
      if (got <= 0) return false;
      to += got;
      n -= std::size_t(got);
    }
    return true;
  }
  // The reply record's words; empty when none came in time.
  std::vector<std::uint32_t> ReadReply() {
    std::uint8_t mark[4];
    if (fd < 0 || !Read(mark, 4)) return {};
    const std::uint32_t size = Words({mark, mark + 4})[0] & 0x7FFFFFFFu;
    if (size > 4096) return {};
    std::vector<std::uint8_t> body(size);
    if (!Read(body.data(), size)) return {};
    return Words(body);
  }
  // The server closed the connection (end of stream within the bound).
  bool Closed() {
    std::uint8_t b;
    return recv(fd, &b, 1, 0) == 0;
  }
};

struct Recorder : rNex1Server::IClient {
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

// Registers a recorder for 127.0.0.1 and restores the limits afterwards.
class NexServerWire : public ::testing::Test {
 protected:
  void SetUp() override {
    NEX_NEEDS_PRIVATE_PORTMAPPER();
    server = rNex1Server::Instance();
    ASSERT_TRUE(server->IsServing());
    ASSERT_TRUE(server->AddClient(&recorder, kLoopback));
    added = true;
    saved = rNex1Server::GetLimits();
  }
  void TearDown() override {
    if (!added) return;
    server->RemoveClient(kLoopback);
    rNex1Server::SetLimits(saved);
  }
  rNex1Server* server = nullptr;
  Recorder recorder;
  bool added = false;
  rNex1Server::Limits saved;
};

int OpenFiles() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

}  // namespace

// What every call gets back: over UDP and over TCP the same. The stranger's
// long record before each case fills the server's buffers with joint values
// 9; a short record must never be completed from them.
TEST_F(NexServerWire, EveryCallIsAnsweredFromExactlyItsOwnBytes) {
  const Wire whole = StateArgs(1, 1.0, {0.5, 0.25});
  struct Case {
    const char* what;
    Wire call;
    std::vector<std::uint32_t> reply;  // after xid and REPLY
    bool routed;
  };
  const std::vector<std::uint32_t> garbage{0, 0, 0, 4};
  const std::vector<Case> cases = {
      {"a whole record", CallHead(1, 1).Append(whole), {0, 0, 0, 0, 0}, true},
      {"a record of its mask only", CallHead(2, 1).Append(Wire().U32(1)), garbage, false},
      {"a record cut inside its time", CallHead(3, 1).Append(whole.Cut(8)), garbage, false},
      {"three joints declared, one sent",
       CallHead(4, 1).Append(Wire().U32(1).F64(2.0).U32(3).F64(0.75)), garbage, false},
      {"a record without its outputs", CallHead(5, 1).Append(whole.Cut(whole.b.size() - 4)), garbage, false},
      {"RPC version 3", CallHead(6, 1, 3).Append(whole), {1, 0, 2, 2}, false},
      {"RPC version 1", CallHead(7, 1, 1).Append(whole), {1, 0, 2, 2}, false},
      {"program version 2", CallHead(8, 1, 2, 2).Append(whole), {0, 0, 0, 2, 1, 1}, false},
      {"procedure 7", CallHead(9, 7).Append(whole), {0, 0, 0, 3}, false},
      {"the null procedure", CallHead(10, 0), {0, 0, 0, 0}, false},
      // What follows a whole record is not part of it: the record counts.
      {"a whole record and a word after it", CallHead(11, 1).Append(whole).Append(Wire().U32(7)), {0, 0, 0, 0, 0},
       true},
  };
  const Wire stale = CallHead(99, 1).Append(StateArgs(1, 9.0, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}));
  for (const char* transport : {"udp", "tcp"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(transport) + ": " + c.what);
      const std::size_t before = recorder.Count();
      std::vector<std::uint32_t> reply;
      // The stranger is answered; its record reaches nobody.
      if (std::string(transport) == "udp") {
        ASSERT_EQ(7u, UdpCall("127.0.0.2", stale).size());
        reply = UdpCall("127.0.0.1", c.call);
      } else {
        Tcp stranger(5.0, "127.0.0.2");
        ASSERT_TRUE(stranger.SendRecord(stale));
        ASSERT_EQ(7u, stranger.ReadReply().size());
        Tcp tcp;
        ASSERT_TRUE(tcp.SendRecord(c.call));
        reply = tcp.ReadReply();
      }
      ASSERT_GE(reply.size(), 2u);
      EXPECT_EQ(c.call.b[3], reply[0] & 0xFF);  // the call's xid
      EXPECT_EQ(1u, reply[1]);                  // REPLY
      EXPECT_EQ(c.reply, std::vector<std::uint32_t>(reply.begin() + 2, reply.end()));
      // Records are handed on before their reply is sent.
      EXPECT_EQ(before + (c.routed ? 1 : 0), recorder.Count());
      std::lock_guard<std::mutex> hold(recorder.m);
      if (c.routed) {
        EXPECT_EQ(0.5, recorder.got.back().joints[0]);
        EXPECT_EQ(0.25, recorder.got.back().joints[1]);
        EXPECT_EQ(0.0, recorder.got.back().joints[2]);
      }
    }
  }
}

// A record in two fragments is one call (record marking of RFC 5531).
TEST_F(NexServerWire, ARecordInFragmentsIsOneCall) {
  const Wire call = CallHead(21, 1).Append(StateArgs(1, 4.0, {1.5}));
  const std::size_t half = call.b.size() / 2;
  Wire w;
  w.U32(std::uint32_t(half)).Append(call.Cut(half));
  w.U32(0x80000000u | std::uint32_t(call.b.size() - half));
  w.b.insert(w.b.end(), call.b.begin() + long(half), call.b.end());
  Tcp tcp;
  ASSERT_TRUE(tcp.Send(w.b));
  EXPECT_EQ((std::vector<std::uint32_t>{21, 1, 0, 0, 0, 0, 0}), tcp.ReadReply());
  ASSERT_TRUE(NexPeer::WaitFor([&] { return recorder.Count() == 1; }));
  std::lock_guard<std::mutex> hold(recorder.m);
  EXPECT_EQ(1.5, recorder.got[0].joints[0]);
}

// A peer that sends part of a record and waits, or announces a record far
// larger than any state record, holds nobody up and loses its connection.
TEST_F(NexServerWire, AStalledOrOversizedPeerNeverDelaysAnother) {
  rNex1Server::Limits limits;
  limits.recordSeconds = 3.0;
  rNex1Server::SetLimits(limits);
  const Wire call = CallHead(31, 1).Append(StateArgs(1, 5.0, {0.5}));

  Tcp stalled(10.0);
  Wire part;
  part.U32(0x80000000u | std::uint32_t(call.b.size())).Append(call.Cut(20));
  ASSERT_TRUE(stalled.Send(part.b));
  Tcp huge(10.0);
  ASSERT_TRUE(huge.Send(Wire().U32(0xFFFFFFF0u).U32(31).b));

  // Answered while the stalled record is still within its time.
  Tcp other(2.5);
  ASSERT_TRUE(other.SendRecord(call));
  EXPECT_EQ(7u, other.ReadReply().size());
  EXPECT_EQ(7u, UdpCall("127.0.0.1", call).size());

  EXPECT_TRUE(huge.Closed());
  EXPECT_TRUE(stalled.Closed());
  EXPECT_EQ(2u, recorder.Count());
}

// Idle connections are capped and closed in time: the program keeps its
// file handles and a controller that calls still gets in.
TEST_F(NexServerWire, IdleConnectionsAreCappedAndClosed) {
  rNex1Server::Limits limits;
  limits.maxConnections = 8;
  limits.idleSeconds = 0.5;
  rNex1Server::SetLimits(limits);
  const int baseline = OpenFiles();
  {
    std::vector<std::unique_ptr<Tcp>> idle;
    for (int i = 0; i < 60; ++i) idle.push_back(std::make_unique<Tcp>());
    for (const auto& t : idle) ASSERT_GE(t->fd, 0);
    ASSERT_TRUE(NexPeer::WaitFor([&] { return server->ConnectionCount() <= 8; }, 5.0));
    // Our 60 ends and at most 8 of the server's.
    EXPECT_LE(OpenFiles(), baseline + 60 + 8);

    Tcp caller;
    ASSERT_TRUE(caller.SendRecord(CallHead(41, 1).Append(StateArgs(1, 6.0, {0.5}))));
    EXPECT_EQ(7u, caller.ReadReply().size());
    // Then everything idle goes, the caller included.
    EXPECT_TRUE(NexPeer::WaitFor([&] { return server->ConnectionCount() == 0; }, 5.0));
    EXPECT_TRUE(caller.Closed());
  }
  EXPECT_TRUE(NexPeer::WaitFor([&] { return OpenFiles() <= baseline; }, 5.0)) << OpenFiles() << " " << baseline;
}

// Two runs of the program on one host: the later server's registration
// replaces the earlier one's, and the earlier server ending (its program
// closed) leaves it, so the later one goes on receiving.
TEST(NexServerRegistration, AServerThatEndsLeavesTheRegistrationOfTheOneThatReplacedIt) {
  NEX_NEEDS_PRIVATE_PORTMAPPER();
  ASSERT_TRUE(rNex1Server::Instance()->IsServing());
  const u_short ownUdp = StatePort(IPPROTO_UDP), ownTcp = StatePort(IPPROTO_TCP);
  ASSERT_NE(0, ownUdp);
  // However the test ends, the process's own server is registered again
  // for the tests after this one.
  struct Restore {
    u_short udp, tcp;
    ~Restore() {
      pmap_unset(nex::kStateProgram, nex::kStateVersion);
      pmap_set(nex::kStateProgram, nex::kStateVersion, IPPROTO_UDP, udp);
      pmap_set(nex::kStateProgram, nex::kStateVersion, IPPROTO_TCP, tcp);
    }
  } restore{ownUdp, ownTcp};
  auto earlier = std::make_unique<rNex1Server>();
  ASSERT_TRUE(earlier->IsServing());
  const u_short earlierUdp = StatePort(IPPROTO_UDP);
  {
    Recorder recorder;
    rNex1Server later;
    ASSERT_TRUE(later.IsServing());
    const u_short laterUdp = StatePort(IPPROTO_UDP), laterTcp = StatePort(IPPROTO_TCP);
    ASSERT_NE(0, laterUdp);
    ASSERT_NE(earlierUdp, laterUdp);
    ASSERT_TRUE(later.AddClient(&recorder, kLoopback));

    earlier.reset();
    EXPECT_EQ(laterUdp, StatePort(IPPROTO_UDP));
    EXPECT_EQ(laterTcp, StatePort(IPPROTO_TCP));
    EXPECT_EQ(7u, UdpCall("127.0.0.1", CallHead(51, 1).Append(StateArgs(1, 7.0, {0.5}))).size());
    Tcp tcp;
    ASSERT_TRUE(tcp.SendRecord(CallHead(52, 1).Append(StateArgs(1, 8.0, {0.5}))));
    EXPECT_EQ(7u, tcp.ReadReply().size());
    EXPECT_EQ(2u, recorder.Count());
    later.RemoveClient(kLoopback);
  }
}
