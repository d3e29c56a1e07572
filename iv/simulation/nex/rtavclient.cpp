#include "simulation/nex/rtavclient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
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

#include "simulation/nex/rnexxdr.h"

namespace {

double g_nexCallTimeout = 25.0;

template <class T, bool (*F)(XDR*, T*)>
bool_t NexProc(XDR* x, void* p) {
  return F(x, static_cast<T*>(p));
}

bool_t NexVoidProc(XDR*, void*) { return TRUE; }

timeval NexTimeout() {
  double t = g_nexCallTimeout;
  timeval tv;
  tv.tv_sec = long(t);
  tv.tv_usec = long((t - double(tv.tv_sec)) * 1e6);
  return tv;
}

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
  CLIENT* client = nullptr;
  double budget = 0.0;    // a call's wait when shorter than the time-out
  bool answered = true;   // the last call got a reply
};

namespace {

// A TCP connection to address within the call time-out; -1 when refused,
// unreachable or late. The socket is blocking again when returned (the RPC
// library's stream client bounds its own reads).
int NexConnect(sockaddr_in address) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int flags = fcntl(fd, F_GETFL, 0);
  bool ok = flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
  if (ok && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ok = errno == EINPROGRESS;
    if (ok) {
      pollfd p{fd, POLLOUT, 0};
      int error = 0;
      socklen_t len = sizeof error;
      ok = poll(&p, 1, int(nex::CallTimeout() * 1000)) == 1 &&
           getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
    }
  }
  if (ok) ok = fcntl(fd, F_SETFL, flags) == 0;
  if (!ok) {
    close(fd);
    return -1;
  }
  return fd;
}

// The Tav program's TCP port from the portmapper (version 2, over TCP) on
// the host; 0 when the portmapper does not answer or knows no such program.
// The RPC library's own look-up is not used: it keeps a process-wide cache
// of portmapper handles that frees one twice when the host's portmapper has
// gone away since an earlier look-up.
u_short NexTavPort(sockaddr_in host) {
  host.sin_port = htons(PMAPPORT);
  int fd = NexConnect(host);
  if (fd < 0) return 0;
  CLIENT* pm = clnttcp_create(&host, PMAPPROG, PMAPVERS, &fd, 0, 0);
  if (!pm) {
    close(fd);
    return 0;
  }
  pmap query{nex::kTavProgram, nex::kTavVersion, IPPROTO_TCP, 0};
  u_long port = 0;
  const bool ok = clnt_call(pm, PMAPPROC_GETPORT, (xdrproc_t)xdr_pmap, reinterpret_cast<char*>(&query),
                            (xdrproc_t)xdr_u_long, reinterpret_cast<char*>(&port), NexTimeout()) == RPC_SUCCESS;
  clnt_destroy(pm);
  close(fd);
  return ok && port > 0 && port <= 65535 ? u_short(port) : 0;
}

// The client of the Tav program on host (name or dotted IPv4 address), or
// null.
CLIENT* NexTavClient(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return nullptr;
  sockaddr_in address = *reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  freeaddrinfo(found);
  const u_short port = NexTavPort(address);
  if (!port) return nullptr;
  address.sin_port = htons(port);
  int fd = NexConnect(address);
  if (fd < 0) return nullptr;
  CLIENT* c = clnttcp_create(&address, nex::kTavProgram, nex::kTavVersion, &fd, 0, 0);
  if (!c) {
    close(fd);
    return nullptr;
  }
  clnt_control(c, CLSET_FD_CLOSE, nullptr);  // the connection ends with the client
  return c;
}

}  // namespace

rTavClient::rTavClient(const char* host, const char* registration)
    : host_(NexCut(host, 63)), registration_(NexCut(registration, 63)) {
  nex::IgnoreBrokenPipes();
  if (host_.empty()) {
    status_ = nex::NoHost;
    return;
  }
  CLIENT* c = NexTavClient(host_);
  if (!c) {
    status_ = nex::NoConnection;
    return;
  }
  timeval tv = NexTimeout();
  clnt_control(c, CLSET_TIMEOUT, reinterpret_cast<char*>(&tv));
  handle_ = new Handle{c};
  status_ = nex::Ok;
}

void rTavClient::SetCallBudget(double seconds) {
  if (handle_) handle_->budget = std::isfinite(seconds) && seconds > 0.0 ? std::max(seconds, 0.05) : 0.0;
}

bool rTavClient::LastCallAnswered() const { return handle_ && handle_->answered; }

rTavClient::~rTavClient() {
  if (!handle_) return;
  Unregister();
  clnt_destroy(handle_->client);
  delete handle_;
}

namespace {
// One call: -100 without handle, -103 without a reply, -105 (message kept)
// when refused, else 0.
template <class A, class R>
int NexCall(rTavClient::Handle* h, std::string& lastMessage, u_long proc, xdrproc_t encode, A* arg, xdrproc_t decode,
            R* reply, NexStatusReply& head) {
  if (!h) return nex::NoConnection;
  // The stream client keeps the wait set at creation for every call, so a
  // shorter budget is set on it call by call. A reply that comes after its
  // call gave up is skipped by the next call (its xid does not match).
  timeval wait = NexTimeout();
  if (h->budget > 0.0 && h->budget < nex::CallTimeout()) {
    wait.tv_sec = long(h->budget);
    wait.tv_usec = long((h->budget - double(wait.tv_sec)) * 1e6);
  }
  clnt_control(h->client, CLSET_TIMEOUT, reinterpret_cast<char*>(&wait));
  h->answered = clnt_call(h->client, proc, encode, reinterpret_cast<char*>(arg), decode,
                          reinterpret_cast<char*>(reply), wait) == RPC_SUCCESS;
  if (!h->answered) return nex::CallFailed;
  if (head.status != 1) {
    lastMessage = NexCut(head.message.c_str(), 4095);
    return nex::Refused;
  }
  return nex::Ok;
}
}  // namespace

#define NEX_STATUS_PROC (xdrproc_t) NexProc<NexStatusReply, XdrNexStatus>
#define NEX_FRAME_PROC (xdrproc_t) NexProc<NexFrameReply, XdrNexFrameReply>

int rTavClient::Register(const char* text) {
  if (text) registration_ = NexCut(text, 63);
  NexStatusReply r;
  std::string arg = registration_;
  return NexCall(handle_, lastMessage_, 1, (xdrproc_t)NexProc<std::string, XdrNexString>, &arg, NEX_STATUS_PROC, &r, r);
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
  return NexCall(handle_, lastMessage_, procedure, (xdrproc_t)NexVoidProc, (char*)nullptr, NEX_STATUS_PROC, &r, r);
}

int rTavClient::FrameGet(unsigned procedure, const int* n, double* frame) {
  if (!handle_) return nex::NoConnection;
  if (!frame) return nex::InvalidArgument;
  NexFrameReply r;
  std::int32_t number = n ? *n : 0;
  int rc = n ? NexCall(handle_, lastMessage_, procedure, (xdrproc_t)NexProc<std::int32_t, XdrNexInt>, &number,
                       NEX_FRAME_PROC, &r, r.head)
             : NexCall(handle_, lastMessage_, procedure, (xdrproc_t)NexVoidProc, (char*)nullptr, NEX_FRAME_PROC, &r,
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
  int rc = NexCall(handle_, lastMessage_, procedure, (xdrproc_t)NexProc<NexIndexedFrame, XdrNexIndexedFrame>, &arg,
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
  int rc = NexCall(handle_, lastMessage_, 10, (xdrproc_t)NexProc<NexNamePair, XdrNexNamePair>, &arg,
                   (xdrproc_t)NexProc<NexPositionReply, XdrNexPositionReply>, &r, r.head);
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
  return NexCall(handle_, lastMessage_, 11, (xdrproc_t)NexProc<NexNamedPosition, XdrNexNamedPosition>, &arg,
                 NEX_STATUS_PROC, &r, r);
}

int rTavClient::Move(unsigned procedure, const NexPosition* position) {
  if (!handle_) return nex::NoConnection;
  if (!position) return nex::InvalidArgument;
  NexPosition arg = *position;
  NexStatusReply r;
  return NexCall(handle_, lastMessage_, procedure, (xdrproc_t)NexProc<NexPosition, XdrNexPosition>, &arg,
                 NEX_STATUS_PROC, &r, r);
}

int rTavClient::MovePtp(const NexPosition* position) { return Move(20, position); }
int rTavClient::MoveLin(const NexPosition* position) { return Move(21, position); }

int rTavClient::WriteVariable(const char* scope, const char* name, const char* value) {
  NexVariableText arg{scope ? scope : "", name ? name : "", value ? value : ""};
  NexStatusReply r;
  return NexCall(handle_, lastMessage_, 26, (xdrproc_t)NexProc<NexVariableText, XdrNexVariableText>, &arg,
                 NEX_STATUS_PROC, &r, r);
}

int rTavClient::ReadVariable(const char* scope, const char* name, std::string& value) {
  // The value field only reserves room on the controller's side.
  NexVariableText arg{scope ? scope : "", name ? name : "", std::string(65, ' ')};
  NexStatusReply r;
  int rc = NexCall(handle_, lastMessage_, 27, (xdrproc_t)NexProc<NexVariableText, XdrNexVariableText>, &arg,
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
