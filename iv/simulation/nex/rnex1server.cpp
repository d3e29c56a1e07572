#include "simulation/nex/rnex1server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <rpc/pmap_clnt.h>
#include <rpc/rpc.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <list>
#include <thread>
#include <vector>

#include "local/rxlt.h"
#include "scene/rmessage.h"

namespace {

using Clock = std::chrono::steady_clock;

std::mutex g_limitsLock;
rNex1Server::Limits g_limits;
// The running server's wake pipe, so that new limits apply at once.
std::atomic<int> g_wakeFd{-1};

// RPC message constants (RFC 5531).
constexpr std::uint32_t kCall = 0, kReply = 1;
constexpr std::uint32_t kAccepted = 0, kDenied = 1;
constexpr std::uint32_t kSuccess = 0, kProgUnavail = 1, kProgMismatch = 2, kProcUnavail = 3, kGarbageArgs = 4;
constexpr std::uint32_t kRpcMismatch = 0;
constexpr std::uint32_t kRpcVersion = 2;
constexpr std::uint32_t kMaxAuthBytes = 400;
constexpr std::size_t kMaxDatagram = 65536;
// Replies a TCP peer has not read yet; a peer that never reads is closed.
constexpr std::size_t kMaxPendingReply = 64 * 1024;

// Reads big-endian XDR units from exactly the bytes given.
struct NexWireReader {
  const std::uint8_t* p;
  std::size_t left;
  bool U32(std::uint32_t& v) {
    if (left < 4) return false;
    v = std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
    p += 4;
    left -= 4;
    return true;
  }
  // An opaque body of at most most bytes, with its padding.
  bool SkipOpaque(std::uint32_t most) {
    std::uint32_t n = 0;
    if (!U32(n) || n > most) return false;
    const std::size_t padded = (std::size_t(n) + 3) & ~std::size_t(3);
    if (left < padded) return false;
    p += padded;
    left -= padded;
    return true;
  }
};

void NexPut(std::vector<std::uint8_t>& out, std::uint32_t v) {
  const std::uint8_t b[4] = {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
  out.insert(out.end(), b, b + 4);
}

// The reply to one call message (empty: no reply, the message is dropped).
// sender: the caller's IPv4 address, host order.
std::vector<std::uint8_t> NexAnswer(rNex1Server* server, const std::uint8_t* bytes, std::size_t size,
                                    std::uint32_t sender) {
  NexWireReader in{bytes, size};
  std::uint32_t xid = 0, direction = 0, rpcvers = 0;
  std::vector<std::uint8_t> out;
  if (!in.U32(xid) || !in.U32(direction) || direction != kCall || !in.U32(rpcvers)) return out;
  NexPut(out, xid);
  NexPut(out, kReply);
  if (rpcvers != kRpcVersion) {
    NexPut(out, kDenied);
    NexPut(out, kRpcMismatch);
    NexPut(out, kRpcVersion);
    NexPut(out, kRpcVersion);
    return out;
  }
  std::uint32_t prog = 0, vers = 0, proc = 0, flavor = 0;
  if (!in.U32(prog) || !in.U32(vers) || !in.U32(proc) || !in.U32(flavor) || !in.SkipOpaque(kMaxAuthBytes) ||
      !in.U32(flavor) || !in.SkipOpaque(kMaxAuthBytes))
    return {};  // not even a call header: nothing to answer
  NexPut(out, kAccepted);
  NexPut(out, 0);  // verifier: the null flavour
  NexPut(out, 0);
  if (prog != nex::kStateProgram) {
    NexPut(out, kProgUnavail);
  } else if (vers != nex::kStateVersion) {
    NexPut(out, kProgMismatch);
    NexPut(out, nex::kStateVersion);
    NexPut(out, nex::kStateVersion);
  } else if (proc == 0) {
    NexPut(out, kSuccess);
  } else if (proc == 1) {
    // The arguments are read from the bytes left and never beyond: a record
    // that declares more than arrived fails here and changes nothing. Bytes
    // after a whole record are not part of it and are left, as the RPC
    // runtime leaves them.
    NexStateRecord record;
    rNexXdrBuffer args(std::vector<std::uint8_t>(in.p, in.p + in.left));
    if (!XdrNexStateRecord(args.Get(), &record)) {
      NexPut(out, kGarbageArgs);
    } else {
      server->Route(sender, record);
      NexPut(out, kSuccess);
      NexPut(out, 0);
    }
  } else {
    NexPut(out, kProcUnavail);
  }
  return out;
}

void NexPost(const rString& text) { rMessageContext::Get()->AddMessage(text); }

bool NexNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL, 0);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 && fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

// A socket of the kind on the wildcard address and a port of the system's
// choice; its port, or 0 (fd closed) on failure.
u_short NexOpen(int type, int& fd) {
  fd = socket(AF_INET, type, 0);
  if (fd < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  socklen_t len = sizeof a;
  if (!NexNonBlocking(fd) || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      (type == SOCK_STREAM && listen(fd, 16) != 0) || getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    close(fd);
    fd = -1;
    return 0;
  }
  return ntohs(a.sin_port);
}

std::uint32_t NexAddressOf(const sockaddr_storage& from) {
  if (from.ss_family != AF_INET) return 0;
  return ntohl(reinterpret_cast<const sockaddr_in&>(from).sin_addr.s_addr);
}

}  // namespace

struct rNex1Server::Runtime {
  // One TCP connection: the record being gathered (RFC 5531 record marking)
  // and the replies not written yet.
  struct Connection {
    int fd = -1;
    std::uint32_t sender = 0;
    Clock::time_point lastActivity;
    Clock::time_point recordStart;  // first byte of the record being gathered
    bool inRecord = false;
    std::uint8_t head[4] = {};
    std::size_t headHave = 0;
    std::uint32_t fragmentLeft = 0;
    bool lastFragment = false;
    bool inFragment = false;
    std::vector<std::uint8_t> record;
    std::vector<std::uint8_t> pending;
  };

  rNex1Server* server = nullptr;
  int udp = -1;
  int tcp = -1;
  int wake[2] = {-1, -1};
  std::atomic<bool> stop{false};
  std::atomic<int> connectionCount{0};
  std::list<Connection> connections;
  // Out of file handles: accepting waits a moment instead of spinning on a
  // listener that stays readable.
  Clock::time_point acceptPausedUntil{};
  std::thread thread;

  void Loop() {
    std::vector<std::uint8_t> datagram(kMaxDatagram);
    while (!stop.load()) {
      const Limits limits = GetLimits();
      std::vector<pollfd> fds;
      fds.push_back(pollfd{wake[0], POLLIN, 0});
      fds.push_back(pollfd{udp, POLLIN, 0});
      const Clock::time_point now = Clock::now();
      const bool accepting = now >= acceptPausedUntil;
      fds.push_back(pollfd{accepting ? tcp : -1, POLLIN, 0});
      for (const Connection& c : connections)
        fds.push_back(pollfd{c.fd, short(POLLIN | (c.pending.empty() ? 0 : POLLOUT)), 0});
      // Wakes for the nearest deadline of a connection, never busy.
      int timeout = accepting ? -1 : 100;
      for (const Connection& c : connections) {
        const Clock::time_point due = Deadline(c, limits);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count() + 1;
        const int wait = int(std::max<long long>(ms, 1));
        timeout = timeout < 0 ? wait : std::min(timeout, wait);
      }
      const int n = poll(fds.data(), nfds_t(fds.size()), timeout);
      if (stop.load()) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));  // never spin on a poll error
        continue;
      }
      if (fds[0].revents & POLLIN) {
        char drain[64];
        while (read(wake[0], drain, sizeof drain) > 0) {
        }
      }
      if (fds[1].revents & POLLIN) ReadDatagrams(datagram);
      // Connections first, by their place in fds; new ones join at the end.
      auto it = connections.begin();
      for (std::size_t i = 3; i < fds.size() && it != connections.end(); ++i) {
        Connection& c = *it;
        bool keep = true;
        if (fds[i].revents & (POLLERR | POLLNVAL)) keep = false;
        if (keep && (fds[i].revents & (POLLIN | POLLHUP))) keep = ReadConnection(c, limits);
        if (keep && (fds[i].revents & POLLOUT)) keep = WritePending(c);
        it = keep ? std::next(it) : Drop(it);
      }
      const Clock::time_point after = Clock::now();
      for (auto c = connections.begin(); c != connections.end();)
        c = Deadline(*c, limits) <= after ? Drop(c) : std::next(c);
      if (fds[2].revents & POLLIN) Accept(limits);
    }
  }

  static Clock::time_point Deadline(const Connection& c, const Limits& limits) {
    const auto idle = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limits.idleSeconds));
    const auto record =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limits.recordSeconds));
    Clock::time_point due = c.lastActivity + idle;
    if (c.inRecord) due = std::min(due, c.recordStart + record);
    return due;
  }

  std::list<Connection>::iterator Drop(std::list<Connection>::iterator it) {
    close(it->fd);
    connectionCount.fetch_sub(1);
    return connections.erase(it);
  }

  void ReadDatagrams(std::vector<std::uint8_t>& buffer) {
    // A bounded number per wake, so TCP peers get their turn.
    for (int k = 0; k < 64; ++k) {
      sockaddr_storage from{};
      socklen_t len = sizeof from;
      const ssize_t got = recvfrom(udp, buffer.data(), buffer.size(), MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &len);
      if (got < 0) return;  // EAGAIN: nothing more now
      // A datagram larger than the buffer was cut: it is no record.
      if (std::size_t(got) > buffer.size()) continue;
      const std::vector<std::uint8_t> reply = NexAnswer(server, buffer.data(), std::size_t(got), NexAddressOf(from));
      if (!reply.empty())
        (void)sendto(udp, reply.data(), reply.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&from), len);
    }
  }

  void Accept(const Limits& limits) {
    for (int k = 0; k < 16; ++k) {
      sockaddr_storage from{};
      socklen_t len = sizeof from;
      const int fd = accept(tcp, reinterpret_cast<sockaddr*>(&from), &len);
      if (fd < 0) {
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
          acceptPausedUntil = Clock::now() + std::chrono::milliseconds(100);
        return;
      }
      if (!NexNonBlocking(fd)) {
        close(fd);
        continue;
      }
      // Full: the connection idle longest makes room, so a controller that
      // calls always gets in and idle peers cannot hold every place.
      while (int(connections.size()) >= std::max(1, limits.maxConnections)) {
        auto oldest = connections.begin();
        for (auto c = connections.begin(); c != connections.end(); ++c)
          if (c->lastActivity < oldest->lastActivity) oldest = c;
        Drop(oldest);
      }
      Connection c;
      c.fd = fd;
      c.sender = NexAddressOf(from);
      c.lastActivity = Clock::now();
      connections.push_back(std::move(c));
      connectionCount.fetch_add(1);
    }
  }

  // Takes what the socket holds now; false when the connection ends.
  bool ReadConnection(Connection& c, const Limits& limits) {
    std::uint8_t buf[8192];
    // A bounded share per wake: a peer that keeps sending never holds the
    // loop from the others.
    for (int k = 0; k < 16; ++k) {
      const ssize_t got = recv(c.fd, buf, sizeof buf, 0);
      if (got == 0) return false;
      if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
      c.lastActivity = Clock::now();
      std::size_t at = 0;
      while (at < std::size_t(got)) {
        if (!c.inRecord) {
          c.inRecord = true;
          c.recordStart = c.lastActivity;
        }
        if (!c.inFragment) {
          const std::size_t take = std::min<std::size_t>(4 - c.headHave, std::size_t(got) - at);
          std::memcpy(c.head + c.headHave, buf + at, take);
          c.headHave += take;
          at += take;
          if (c.headHave < 4) break;
          const std::uint32_t mark =
              std::uint32_t(c.head[0]) << 24 | std::uint32_t(c.head[1]) << 16 | std::uint32_t(c.head[2]) << 8 | c.head[3];
          c.headHave = 0;
          c.lastFragment = (mark & 0x80000000u) != 0;
          c.fragmentLeft = mark & 0x7FFFFFFFu;
          if (c.record.size() + c.fragmentLeft > limits.maxRecordBytes) return false;
          c.inFragment = true;
        }
        const std::size_t take = std::min<std::size_t>(c.fragmentLeft, std::size_t(got) - at);
        c.record.insert(c.record.end(), buf + at, buf + at + take);
        at += take;
        c.fragmentLeft -= std::uint32_t(take);
        if (c.fragmentLeft > 0) break;
        c.inFragment = false;
        if (!c.lastFragment) continue;
        const std::vector<std::uint8_t> reply = NexAnswer(server, c.record.data(), c.record.size(), c.sender);
        c.record.clear();
        c.inRecord = false;
        if (!reply.empty()) {
          NexPut(c.pending, 0x80000000u | std::uint32_t(reply.size()));
          c.pending.insert(c.pending.end(), reply.begin(), reply.end());
          if (c.pending.size() > kMaxPendingReply) return false;
        }
      }
      if (!c.pending.empty() && !WritePending(c)) return false;
    }
    return true;
  }

  bool WritePending(Connection& c) {
    while (!c.pending.empty()) {
      const ssize_t put = send(c.fd, c.pending.data(), c.pending.size(), MSG_NOSIGNAL);
      if (put < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
      c.pending.erase(c.pending.begin(), c.pending.begin() + put);
    }
    return true;
  }

  void CloseAll() {
    for (Connection& c : connections) close(c.fd);
    connections.clear();
    connectionCount.store(0);
    for (int* fd : {&udp, &tcp, &wake[0], &wake[1]})
      if (*fd >= 0) {
        close(*fd);
        *fd = -1;
      }
  }
};

rNex1Server::Limits rNex1Server::SetLimits(const Limits& limits) {
  auto seconds = [](double s, double fallback) { return std::isfinite(s) && s > 0 ? std::max(s, 0.05) : fallback; };
  Limits checked;
  checked.maxRecordBytes = std::max<std::uint32_t>(limits.maxRecordBytes, 64);
  checked.recordSeconds = seconds(limits.recordSeconds, Limits{}.recordSeconds);
  checked.idleSeconds = seconds(limits.idleSeconds, Limits{}.idleSeconds);
  checked.maxConnections = std::max(limits.maxConnections, 1);
  Limits previous;
  {
    std::lock_guard<std::mutex> hold(g_limitsLock);
    previous = g_limits;
    g_limits = checked;
  }
  if (const int fd = g_wakeFd.load(); fd >= 0) {
    char c = 0;
    (void)!write(fd, &c, 1);  // the loop takes them at once
  }
  return previous;
}

rNex1Server::Limits rNex1Server::GetLimits() {
  std::lock_guard<std::mutex> hold(g_limitsLock);
  return g_limits;
}

int rNex1Server::ConnectionCount() const { return runtime_ ? runtime_->connectionCount.load() : 0; }

rNex1Server* rNex1Server::Instance() {
  // Deleted at program end, which stops and joins the service thread.
  static std::unique_ptr<rNex1Server> server(new rNex1Server);
  return server.get();
}

rNex1Server::rNex1Server() {
  nex::IgnoreBrokenPipes();
  auto rt = std::make_unique<Runtime>();
  rt->server = this;
  // Another program's registration of the state program is replaced, since
  // only one server per host can receive; say so rather than doing it
  // silently.
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (pmap_getport(&local, nex::kStateProgram, nex::kStateVersion, IPPROTO_UDP) != 0 ||
      pmap_getport(&local, nex::kStateProgram, nex::kStateVersion, IPPROTO_TCP) != 0)
    rMessageContext::Get()->AddWarning(rString(
        rxlt("NEXServer: the state program was registered by another program; that registration is replaced.")));
  pmap_unset(nex::kStateProgram, nex::kStateVersion);
  int result = 0;
  const u_short udpPort = NexOpen(SOCK_DGRAM, rt->udp);
  u_short tcpPort = 0;
  if (!udpPort)
    result = 1;
  else if (!pmap_set(nex::kStateProgram, nex::kStateVersion, IPPROTO_UDP, udpPort))
    result = 2;
  else if (!(tcpPort = NexOpen(SOCK_STREAM, rt->tcp)))
    result = 3;
  else if (!pmap_set(nex::kStateProgram, nex::kStateVersion, IPPROTO_TCP, tcpPort))
    result = 4;
  else if (pipe(rt->wake) != 0 || !NexNonBlocking(rt->wake[0]) || !NexNonBlocking(rt->wake[1]))
    result = 3;
  static const char* const messages[] = {"", "NEXServer: Unable to open UDP socket.",
                                         "NEXServer: Unable to register UDP socket.",
                                         "NEXServer: Unable to open TCP socket.",
                                         "NEXServer: Unable to register TCP socket."};
  if (result != 0) {
    NexPost(rString(rxlt(messages[result])));
    pmap_unset(nex::kStateProgram, nex::kStateVersion);
    rt->CloseAll();
    return;
  }
  Runtime* r = rt.get();
  g_wakeFd.store(rt->wake[1]);
  rt->thread = std::thread([r] { r->Loop(); });
  runtime_ = std::move(rt);
}

rNex1Server::~rNex1Server() {
  if (runtime_) {
    runtime_->stop.store(true);
    char c = 0;
    (void)!write(runtime_->wake[1], &c, 1);
    runtime_->thread.join();
    g_wakeFd.store(-1);
    // The registration is left with the portmapper: by now it may be that of
    // a server started later (another run of the program), which replaced
    // ours and must go on receiving.
    runtime_->CloseAll();
  }
}

bool rNex1Server::AddClient(IClient* client, std::uint32_t address) {
  std::lock_guard<std::mutex> hold(lock_);
  return clients_.try_emplace(address, Entry{client, {}}).second;
}

bool rNex1Server::RemoveClient(std::uint32_t address) {
  std::lock_guard<std::mutex> hold(lock_);
  return clients_.erase(address) > 0;
}

bool rNex1Server::Route(std::uint32_t sender, const NexStateRecord& record) {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = clients_.find(sender);
  if (it == clients_.end()) return false;
  ControllerState& s = it->second.state;
  s.mask = record.mask;
  s.time = record.time;
  s.sender = sender;
  // Never read beyond what arrived: missing values keep the earlier ones.
  auto take = [](double* to, const std::vector<double>& from, std::size_t most) {
    std::copy_n(from.begin(), std::min(most, from.size()), to);
  };
  if (record.mask & nex::MaskJoints) take(s.joints, record.joints, nex::kAxisCount);
  if (record.mask & nex::MaskOutputs)
    std::copy_n(record.outputs.begin(), std::min<std::size_t>(nex::kOutputWords, record.outputs.size()), s.outputs);
  if (record.mask & nex::MaskFrame1) take(s.frame1, record.frame1, nex::kFrameValues);
  if (record.mask & nex::MaskFrame2) take(s.frame2, record.frame2, nex::kFrameValues);
  if (record.mask & nex::MaskFrame3) take(s.frame3, record.frame3, nex::kFrameValues);
  it->second.client->Receive(s);
  return true;
}

bool rNex1Server::IsServing() const { return runtime_ != nullptr; }
