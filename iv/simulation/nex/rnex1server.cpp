#include "simulation/nex/rnex1server.h"

#include <netinet/in.h>
#include <poll.h>
#include <rpc/pmap_clnt.h>
#include <rpc/rpc.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "local/rxlt.h"
#include "scene/rmessage.h"

namespace {

rNex1Server* g_nexServer = nullptr;

bool_t NexVoidProc(XDR*, void*) { return TRUE; }

bool_t NexStateRecordProc(XDR* x, void* p) { return XdrNexStateRecord(x, static_cast<NexStateRecord*>(p)); }

// The caller's IPv4 address, first octet in the most significant byte; 0
// for any other kind of caller.
std::uint32_t NexCallerAddress(SVCXPRT* xprt) {
  const netbuf* nb = svc_getrpccaller(xprt);
  if (!nb || !nb->buf || nb->len < sizeof(sockaddr_in)) return 0;
  const auto* sa = static_cast<const sockaddr_in*>(nb->buf);
  if (sa->sin_family != AF_INET) return 0;
  return ntohl(sa->sin_addr.s_addr);
}

void NexDispatchStateProgram(svc_req* rq, SVCXPRT* xprt) {
  switch (rq->rq_proc) {
    case 0:
      svc_sendreply(xprt, (xdrproc_t)NexVoidProc, nullptr);
      return;
    case 1: {
      NexStateRecord record;
      if (!svc_getargs(xprt, (xdrproc_t)NexStateRecordProc, (char*)&record)) {
        svcerr_decode(xprt);
        return;
      }
      if (g_nexServer) g_nexServer->Route(NexCallerAddress(xprt), record);
      u_int zero = 0;
      if (!svc_sendreply(xprt, (xdrproc_t)xdr_u_int, (char*)&zero)) svcerr_systemerr(xprt);
      // The record owns its storage; a failing free leaves nothing behind
      // that the next call could trip over, so the server goes on.
      if (!svc_freeargs(xprt, (xdrproc_t)NexStateRecordProc, (char*)&record))
        std::fprintf(stderr, "NEXServer: unable to free arguments\n");
      return;
    }
    default:
      svcerr_noproc(xprt);
  }
}

void NexPost(const rString& text) { rMessageContext::Get()->AddWarning(text); }

}  // namespace

struct rNex1Server::Runtime {
  SVCXPRT* udp = nullptr;
  SVCXPRT* tcp = nullptr;
  int wake[2] = {-1, -1};
  std::atomic<bool> stop{false};
  std::thread thread;

  // The service loop: the runtime's sockets plus a pipe that ends it.
  void Loop() {
    while (!stop.load()) {
      std::vector<pollfd> fds(svc_pollfd, svc_pollfd + svc_max_pollfd);
      fds.push_back(pollfd{wake[0], POLLIN, 0});
      int n = poll(fds.data(), nfds_t(fds.size()), -1);
      if (n < 0) continue;
      if (fds.back().revents) n--;
      if (stop.load()) break;
      if (n > 0) svc_getreq_poll(fds.data(), n);
    }
  }
};

rNex1Server* rNex1Server::Instance() {
  // Deleted at program end, which stops and joins the service thread.
  static std::unique_ptr<rNex1Server> server(new rNex1Server);
  return server.get();
}

rNex1Server::rNex1Server() {
  g_nexServer = this;
  nex::IgnoreBrokenPipes();
  auto rt = std::make_unique<Runtime>();
  // Another program's registration of the state program is replaced, since
  // only one server per host can receive; say so rather than doing it
  // silently.
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (pmap_getport(&local, nex::kStateProgram, nex::kStateVersion, IPPROTO_UDP) != 0 ||
      pmap_getport(&local, nex::kStateProgram, nex::kStateVersion, IPPROTO_TCP) != 0)
    NexPost(rString(rxlt("NEXServer: the state program was registered by another program; that registration is replaced.")));
  pmap_unset(nex::kStateProgram, nex::kStateVersion);
  int result = 0;
  rt->udp = svcudp_create(RPC_ANYSOCK);
  if (!rt->udp)
    result = 1;
  else if (!svc_register(rt->udp, nex::kStateProgram, nex::kStateVersion, NexDispatchStateProgram, IPPROTO_UDP))
    result = 2;
  else if (!(rt->tcp = svctcp_create(RPC_ANYSOCK, 0, 0)))
    result = 3;
  else if (!svc_register(rt->tcp, nex::kStateProgram, nex::kStateVersion, NexDispatchStateProgram, IPPROTO_TCP))
    result = 4;
  static const char* const messages[] = {"", "NEXServer: Unable to open UDP socket.",
                                         "NEXServer: Unable to register UDP socket.",
                                         "NEXServer: Unable to open TCP socket.",
                                         "NEXServer: Unable to register TCP socket."};
  if (result != 0 || pipe(rt->wake) != 0) {
    if (result == 0) result = 1;
    NexPost(rString(rxlt(messages[result])));
    svc_unregister(nex::kStateProgram, nex::kStateVersion);
    if (rt->tcp) svc_destroy(rt->tcp);
    if (rt->udp) svc_destroy(rt->udp);
    return;
  }
  Runtime* r = rt.get();
  rt->thread = std::thread([r] { r->Loop(); });
  runtime_ = std::move(rt);
}

rNex1Server::~rNex1Server() {
  if (runtime_) {
    runtime_->stop.store(true);
    char c = 0;
    (void)!write(runtime_->wake[1], &c, 1);
    runtime_->thread.join();
    svc_unregister(nex::kStateProgram, nex::kStateVersion);
    svc_destroy(runtime_->tcp);
    svc_destroy(runtime_->udp);
    close(runtime_->wake[0]);
    close(runtime_->wake[1]);
  }
  g_nexServer = nullptr;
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
