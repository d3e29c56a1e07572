#include "simulation/nex/rtavclient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <rpc/rpc.h>
// After rpc.h, which it needs.
#include <rpc/pmap_prot.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "foundation/rinternet.h"
#include "simulation/nex/rnexxdr.h"

namespace {

double g_nexCallTimeout = 25.0;

template <class T, bool (*F)(XDR*, T*)>
bool_t NexProc(XDR* x, void* p) {
  return F(x, static_cast<T*>(p));
}

bool_t NexVoidProc(XDR*, void*) { return TRUE; }

// A filter as this file calls it: never through the library's variadic
// xdrproc_t, whose type no filter has.
using NexFilter = bool_t (*)(XDR*, void*);

std::string NexCut(const char* text, std::size_t most) {
  if (!text) return {};
  return std::string(text, strnlen(text, most));
}

void NexFrameIn(const double* f, NexFrameData& d) { d = {f[0], f[1], f[2], f[3], f[4], f[5]}; }
void NexFrameOut(const NexFrameData& d, double* f) {
  const double v[6] = {d.x, d.y, d.z, d.a, d.b, d.c};
  std::memcpy(f, v, sizeof v);
}

}  // namespace

double nex::CallTimeout() { return g_nexCallTimeout; }

double nex::SetCallTimeout(double seconds) {
  double previous = g_nexCallTimeout;
  if (!(seconds >= 0.1)) seconds = 0.1;  // also NaN
  if (seconds > 25.0) seconds = 25.0;
  g_nexCallTimeout = seconds;
  return previous;
}

struct rTavClient::Handle {
  int fd = -1;             // the connection to the Tav program, non-blocking
  std::uint32_t xid = 0;   // transaction id of the next call
  double budget = 0.0;     // a call's wait when shorter than the time-out
  bool answered = true;    // the last call got a reply
  bool broken = false;     // the connection was given up: calls fail at once
};

namespace {

using NexClock = std::chrono::steady_clock;

// The largest reply record taken from a controller (its texts take four
// bytes a character on the wire).
constexpr std::size_t kNexMaxReply = std::size_t(1) << 20;

NexClock::time_point NexDeadline(double seconds) {
  return NexClock::now() + std::chrono::duration_cast<NexClock::duration>(std::chrono::duration<double>(seconds));
}

bool NexPast(NexClock::time_point deadline) { return NexClock::now() >= deadline; }

// Milliseconds to the deadline, rounded up; 0 once it has passed.
int NexMillisLeft(NexClock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - NexClock::now()).count();
  return left <= 0 ? 0 : int(std::min<long long>(left, 1000LL * 3600));
}

// Waits until fd is ready for events or the deadline passed; false on the
// deadline or an error.
bool NexWait(int fd, short events, NexClock::time_point deadline) {
  for (;;) {
    const int left = NexMillisLeft(deadline);
    if (left == 0) return false;
    pollfd p{fd, events, 0};
    const int r = poll(&p, 1, left);
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return false;
  }
}

// A TCP connection to address made by the deadline; -1 when refused,
// unreachable or late. The socket stays non-blocking: every read and write
// on it waits through NexWait, so no wait outlives its call's deadline.
int NexConnect(sockaddr_in address, NexClock::time_point deadline) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  if (!ok && errno == EINPROGRESS && NexWait(fd, POLLOUT, deadline)) {
    int error = 0;
    socklen_t len = sizeof error;
    ok = getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
  }
  if (!ok) {
    close(fd);
    return -1;
  }
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// Every loop below asks the deadline on each turn, not only when a read or
// write would wait: a peer that keeps bytes coming (empty fragments, empty
// records, replies of other transactions) never has to be waited for, and
// would otherwise hold the call for as long as it sends.
bool NexSendAll(int fd, const std::uint8_t* data, std::size_t n, NexClock::time_point deadline) {
  while (n > 0) {
    if (NexPast(deadline)) return false;
    const ssize_t sent = send(fd, data, n, MSG_NOSIGNAL);
    if (sent > 0) {
      data += sent;
      n -= std::size_t(sent);
    } else if (sent < 0 && errno == EINTR) {
      continue;
    } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!NexWait(fd, POLLOUT, deadline)) return false;
    } else {
      return false;
    }
  }
  return true;
}

bool NexReadFull(int fd, std::uint8_t* data, std::size_t n, NexClock::time_point deadline) {
  while (n > 0) {
    if (NexPast(deadline)) return false;
    const ssize_t got = recv(fd, data, n, 0);
    if (got > 0) {
      data += got;
      n -= std::size_t(got);
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!NexWait(fd, POLLIN, deadline)) return false;
    } else {
      return false;  // the peer closed, or the connection broke
    }
  }
  return true;
}

// One whole record (RFC 5531 record marking: fragments until the last) by
// the deadline, at most kNexMaxReply bytes.
bool NexReadRecord(int fd, std::vector<std::uint8_t>& record, NexClock::time_point deadline) {
  record.clear();
  for (;;) {
    if (NexPast(deadline)) return false;
    std::uint8_t mark[4];
    if (!NexReadFull(fd, mark, 4, deadline)) return false;
    const std::uint32_t word = std::uint32_t(mark[0]) << 24 | std::uint32_t(mark[1]) << 16 |
                               std::uint32_t(mark[2]) << 8 | std::uint32_t(mark[3]);
    const std::size_t length = word & 0x7fffffffu;
    if (length > kNexMaxReply - record.size()) return false;
    const std::size_t at = record.size();
    record.resize(at + length);
    if (length > 0 && !NexReadFull(fd, record.data() + at, length, deadline)) return false;
    if (word & 0x80000000u) return true;
  }
}

// A reply record decoded field by field: the transaction id, the direction
// and the reply status first, and the results only for an accepted reply
// whose status is SUCCESS. A denied reply (an RPC version mismatch or an
// authentication error) carries only numbers of the peer's, and an
// accepted one that failed carries at most two; the verifier of an accepted
// reply is checked against its bound and skipped. So nothing is allocated
// here and nothing the peer sent is ever taken for storage to free. True
// when the results decoded.
bool NexDecodeReply(XDR* x, NexFilter decode, void* reply) {
  u_int id = 0;
  enum_t direction = 0, status = 0;
  if (!xdr_u_int(x, &id) || !xdr_enum(x, &direction) || direction != REPLY || !xdr_enum(x, &status)) return false;
  if (status != MSG_ACCEPTED) return false;  // MSG_DENIED, or no reply status at all
  enum_t flavor = 0, accepted = 0;
  u_int length = 0;
  if (!xdr_enum(x, &flavor) || !xdr_u_int(x, &length) || length > MAX_AUTH_BYTES) return false;
  const u_int body = (length + 3u) & ~3u;
  if (body && !xdr_setpos(x, xdr_getpos(x) + body)) return false;
  if (!xdr_enum(x, &accepted) || accepted != SUCCESS) return false;
  return decode(x, reply);
}

enum class NexRpcResult {
  Answered,  // a reply to this call, accepted and decoded
  Failed,    // a reply that was refused or did not decode; the stream is whole
  Broken,    // no reply by the deadline, or the stream broke: give it up
};

// One call on a stream connection, ended by the deadline however the bytes
// come: a reply that trickles in, and replies to other transactions (which
// are skipped), are all waited for under the one deadline.
NexRpcResult NexRpc(int fd, std::uint32_t xid, u_long program, u_long version, u_long procedure, NexFilter encode,
                    void* arg, NexFilter decode, void* reply, NexClock::time_point deadline) {
  opaque_auth none{};
  none.oa_flavor = AUTH_NONE;
  rpc_msg call{};
  call.rm_xid = xid;
  call.rm_direction = CALL;
  call.rm_call.cb_rpcvers = RPC_MSG_VERSION;
  call.rm_call.cb_prog = program;
  call.rm_call.cb_vers = version;
  call.rm_call.cb_proc = procedure;
  call.rm_call.cb_cred = none;
  call.rm_call.cb_verf = none;
  const std::size_t size = xdr_sizeof((xdrproc_t)xdr_callmsg, &call) + xdr_sizeof((xdrproc_t)encode, arg);
  std::vector<std::uint8_t> out(4 + size);
  XDR x;
  xdrmem_create(&x, reinterpret_cast<char*>(out.data() + 4), u_int(size), XDR_ENCODE);
  const bool encoded = xdr_callmsg(&x, &call) && encode(&x, arg);
  const std::uint32_t length = xdr_getpos(&x);
  xdr_destroy(&x);
  if (!encoded) return NexRpcResult::Failed;  // nothing was sent
  const std::uint32_t mark = 0x80000000u | length;
  for (int i = 0; i < 4; ++i) out[std::size_t(i)] = std::uint8_t(mark >> (24 - 8 * i));
  if (!NexSendAll(fd, out.data(), 4 + length, deadline)) return NexRpcResult::Broken;

  std::vector<std::uint8_t> record;
  for (;;) {
    if (NexPast(deadline)) return NexRpcResult::Broken;
    if (!NexReadRecord(fd, record, deadline)) return NexRpcResult::Broken;
    if (record.size() < 4) continue;  // no transaction id: not ours
    const std::uint32_t id = std::uint32_t(record[0]) << 24 | std::uint32_t(record[1]) << 16 |
                             std::uint32_t(record[2]) << 8 | std::uint32_t(record[3]);
    if (id != xid) continue;  // a late reply to a call given up earlier
    xdrmem_create(&x, reinterpret_cast<char*>(record.data()), u_int(record.size()), XDR_DECODE);
    const bool ok = NexDecodeReply(&x, decode, reply);
    xdr_destroy(&x);
    return ok ? NexRpcResult::Answered : NexRpcResult::Failed;
  }
}

std::uint32_t NexFirstXid() {
  std::random_device random;
  return std::uint32_t(random()) ^ std::uint32_t(getpid());
}

bool_t NexPmapQuery(XDR* x, void* p) { return xdr_pmap(x, static_cast<pmap*>(p)); }
bool_t NexPmapPort(XDR* x, void* p) { return xdr_u_long(x, static_cast<u_long*>(p)); }

// The Tav program's TCP port from the portmapper (version 2, over TCP) on
// the host, asked by the deadline; 0 when the portmapper does not answer or
// knows no such program.
u_short NexTavPort(sockaddr_in host, NexClock::time_point deadline) {
  host.sin_port = htons(PMAPPORT);
  const int fd = NexConnect(host, deadline);
  if (fd < 0) return 0;
  pmap query{nex::kTavProgram, nex::kTavVersion, IPPROTO_TCP, 0};
  u_long port = 0;
  const bool ok = NexRpc(fd, NexFirstXid(), PMAPPROG, PMAPVERS, PMAPPROC_GETPORT, NexPmapQuery, &query, NexPmapPort,
                         &port, deadline) == NexRpcResult::Answered;
  close(fd);
  return ok && port > 0 && port <= 65535 ? u_short(port) : 0;
}

// The connection to the Tav program on host (name or dotted IPv4 address)
// made by the deadline, or -1.
int NexTavConnect(const std::string& host, NexClock::time_point deadline) {
  const double left = std::chrono::duration<double>(deadline - NexClock::now()).count();
  const std::uint32_t ip = rInternet::GetGlobal()->GetHostByName(host.c_str(), left);
  if (!ip) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(ip);
  const u_short port = NexTavPort(address, deadline);
  if (!port) return -1;
  address.sin_port = htons(port);
  return NexConnect(address, deadline);
}

}  // namespace

rTavClient::rTavClient(const char* host, const char* registration, double connectSeconds)
    : host_(NexCut(host, 63)), registration_(NexCut(registration, 63)) {
  nex::IgnoreBrokenPipes();
  if (host_.empty()) {
    status_ = nex::NoHost;
    return;
  }
  // The name look-up, the portmapper and the connection share one wait.
  const double wait = std::isfinite(connectSeconds) && connectSeconds > 0.0
                          ? std::min(connectSeconds, nex::CallTimeout())
                          : nex::CallTimeout();
  const int fd = NexTavConnect(host_, NexDeadline(wait));
  if (fd < 0) {
    status_ = nex::NoConnection;
    return;
  }
  handle_ = new Handle{fd, NexFirstXid()};
  status_ = nex::Ok;
}

void rTavClient::SetCallBudget(double seconds) {
  if (handle_) handle_->budget = std::isfinite(seconds) && seconds > 0.0 ? std::max(seconds, 0.05) : 0.0;
}

bool rTavClient::LastCallAnswered() const { return handle_ && handle_->answered; }

bool rTavClient::IsBroken() const { return handle_ && handle_->broken; }

rTavClient::~rTavClient() {
  if (!handle_) return;
  Unregister();
  if (handle_->fd >= 0) close(handle_->fd);
  delete handle_;
}

namespace {
// One call: -100 without handle, -103 without a reply, -105 (message kept)
// when refused, else 0. A call that got no reply in its time leaves the
// stream in the middle of a record, so the connection is given up: it is
// closed, and every later call fails at once.
template <class A, class R>
int NexCall(rTavClient::Handle* h, std::string& lastMessage, u_long proc, NexFilter encode, A* arg, NexFilter decode,
            R* reply, NexStatusReply& head) {
  if (!h) return nex::NoConnection;
  h->answered = false;
  if (h->broken) return nex::CallFailed;
  const double wait = h->budget > 0.0 && h->budget < nex::CallTimeout() ? h->budget : nex::CallTimeout();
  const NexRpcResult r = NexRpc(h->fd, h->xid++, nex::kTavProgram, nex::kTavVersion, proc, encode, arg, decode,
                                reply, NexDeadline(wait));
  if (r == NexRpcResult::Broken) {
    h->broken = true;
    shutdown(h->fd, SHUT_RDWR);
    return nex::CallFailed;
  }
  h->answered = r == NexRpcResult::Answered;
  if (!h->answered) return nex::CallFailed;
  if (head.status != 1) {
    lastMessage = NexCut(head.message.c_str(), 4095);
    return nex::Refused;
  }
  return nex::Ok;
}
}  // namespace

#define NEX_STATUS_PROC NexProc<NexStatusReply, XdrNexStatus>
#define NEX_FRAME_PROC NexProc<NexFrameReply, XdrNexFrameReply>

int rTavClient::Register(const char* text) {
  if (text) registration_ = NexCut(text, 63);
  NexStatusReply r;
  std::string arg = registration_;
  return NexCall(handle_, lastMessage_, 1, NexProc<std::string, XdrNexString>, &arg, NEX_STATUS_PROC, &r, r);
}

int rTavClient::Unregister() { return Simple(12); }
int rTavClient::Procedure14() { return Simple(14); }
int rTavClient::Procedure15() { return Simple(15); }
int rTavClient::Procedure16() { return Simple(16); }
int rTavClient::Procedure17() { return Simple(17); }
int rTavClient::Procedure18() { return Simple(18); }
int rTavClient::MoveHome() { return Simple(24); }

int rTavClient::Simple(unsigned procedure) {
  NexStatusReply r;
  return NexCall(handle_, lastMessage_, procedure, NexVoidProc, (char*)nullptr, NEX_STATUS_PROC, &r, r);
}

int rTavClient::FrameGet(unsigned procedure, const int* n, double* frame) {
  if (!handle_) return nex::NoConnection;
  if (!frame) return nex::InvalidArgument;
  NexFrameReply r;
  std::int32_t number = n ? *n : 0;
  int rc = n ? NexCall(handle_, lastMessage_, procedure, NexProc<std::int32_t, XdrNexInt>, &number,
                       NEX_FRAME_PROC, &r, r.head)
             : NexCall(handle_, lastMessage_, procedure, NexVoidProc, (char*)nullptr, NEX_FRAME_PROC, &r,
                       r.head);
  if (rc == nex::Ok) NexFrameOut(r.frame, frame);
  return rc;
}

int rTavClient::FrameSet(unsigned procedure, int n, const double* frame) {
  if (!handle_) return nex::NoConnection;
  if (!frame) return nex::InvalidArgument;
  NexIndexedFrame arg;
  arg.number = n;
  NexFrameIn(frame, arg.frame);
  NexStatusReply r;
  int rc = NexCall(handle_, lastMessage_, procedure, NexProc<NexIndexedFrame, XdrNexIndexedFrame>, &arg,
                   NEX_STATUS_PROC, &r, r);
  // The controller's word on a stored frame is kept also when it agrees.
  if (rc == nex::Ok) lastMessage_ = NexCut(r.message.c_str(), 4095);
  return rc;
}

int rTavClient::GetTool(int n, double frame[6]) { return FrameGet(2, &n, frame); }
int rTavClient::SetTool(int n, const double frame[6]) { return FrameSet(3, n, frame); }
int rTavClient::GetBase(int n, double frame[6]) { return FrameGet(4, &n, frame); }
int rTavClient::SetBase(int n, const double frame[6]) { return FrameSet(5, n, frame); }
int rTavClient::GetCurrentTool(double frame[6]) { return FrameGet(6, nullptr, frame); }
int rTavClient::GetCurrentBase(double frame[6]) { return FrameGet(8, nullptr, frame); }

int rTavClient::ReadPosition(const char* module, const char* name, NexPosition* position) {
  if (!handle_) return nex::NoConnection;
  if (!module || !name || !*name || !position) return nex::InvalidArgument;
  NexNamePair arg{module, name};
  NexPositionReply r;
  int rc = NexCall(handle_, lastMessage_, 10, NexProc<NexNamePair, XdrNexNamePair>, &arg,
                   NexProc<NexPositionReply, XdrNexPositionReply>, &r, r.head);
  if (rc != nex::Ok) return rc;
  // The caller's per-value state codes stay; everything else comes back.
  position->type = r.position.type;
  for (int i = 0; i < nex::kAxisCount; ++i) position->axes[i].value = r.position.axes[i].value;
  position->s = r.position.s;
  position->t = r.position.t;
  return rc;
}

int rTavClient::WritePosition(const char* module, const char* name, const NexPosition* position) {
  if (!handle_) return nex::NoConnection;
  if (!module || !*module || !name || !*name || !position) return nex::InvalidArgument;
  NexNamedPosition arg{{module, name}, *position};
  NexStatusReply r;
  return NexCall(handle_, lastMessage_, 11, NexProc<NexNamedPosition, XdrNexNamedPosition>, &arg,
                 NEX_STATUS_PROC, &r, r);
}

int rTavClient::Move(unsigned procedure, const NexPosition* position) {
  if (!handle_) return nex::NoConnection;
  if (!position) return nex::InvalidArgument;
  NexPosition arg = *position;
  NexStatusReply r;
  return NexCall(handle_, lastMessage_, procedure, NexProc<NexPosition, XdrNexPosition>, &arg,
                 NEX_STATUS_PROC, &r, r);
}

int rTavClient::MovePtp(const NexPosition* position) { return Move(20, position); }
int rTavClient::MoveLin(const NexPosition* position) { return Move(21, position); }

int rTavClient::WriteVariable(const char* scope, const char* name, const char* value) {
  NexVariableText arg{scope ? scope : "", name ? name : "", value ? value : ""};
  NexStatusReply r;
  return NexCall(handle_, lastMessage_, 26, NexProc<NexVariableText, XdrNexVariableText>, &arg,
                 NEX_STATUS_PROC, &r, r);
}

int rTavClient::ReadVariable(const char* scope, const char* name, std::string& value) {
  // The value field only reserves room on the controller's side.
  NexVariableText arg{scope ? scope : "", name ? name : "", std::string(65, ' ')};
  NexStatusReply r;
  int rc = NexCall(handle_, lastMessage_, 27, NexProc<NexVariableText, XdrNexVariableText>, &arg,
                   NEX_STATUS_PROC, &r, r);
  if (rc == nex::Ok) value = r.message;
  return rc;
}

std::string rTavClient::ReadFrom(const char* name, std::size_t from) {
  std::string value;
  if (ReadVariable("", name, value) != nex::Ok || value.size() < from + 1) return {};
  return NexCut(value.c_str() + from, 1023);
}

std::string rTavClient::GetProgramName() { return ReadFrom("$PRO_NAME[]", 15); }
std::string rTavClient::GetProgramState() { return ReadFrom("$PRO_STATE", 14); }
std::string rTavClient::GetProgramMode() { return ReadFrom("$PRO_MODE1", 14); }
