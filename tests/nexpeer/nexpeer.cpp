// A controller stand-in for the controller link's tests: serves the Tav
// program on 127.0.0.1 (registered with the local portmapper) and pushes
// state records to the workstation's state program on command.
//
// Every call it serves is appended to the log file as one line
//   <procedure> <detail>
// so that a test can wait for what it expects. Commands on standard input,
// one per line:
//   push <source address> <mask> <time> <joint...> [out <word index> <value>]
// sends one state record from that local address (127.0.0.2 plays a
// stranger) and writes "pushed <reply>" or "push failed" to standard output;
//   burst <source address> <count>
// sends count records one after the other (mask 1, time k, joint 1 k/1000
// for k = 1 .. count), each after the reply to the one before, and writes
// "burst <records answered>".
//
// Tools and bases the workstation writes (procedures 3 and 5) are read back
// by procedures 2 and 4; one never written reads as a made-up frame.
//
// Controller behaviour: procedure 1 to 18 move a small program state
// (P_FREE, P_RESET after 17, P_ACTIVE after 14, P_STOP after 15, P_END after
// 18) that "$PRO_STATE" reads; writing "$refuse", and registering the text
// "refuse", are refused with the message "peer refuses"; reading "$stall"
// and registering the text "stall" never answer in time (they wait for the
// time given by --stall seconds).
#include <arpa/inet.h>
#include <signal.h>
#include <netinet/in.h>
#include <rpc/pmap_clnt.h>
#include <rpc/rpc.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "simulation/nex/rnexxdr.h"

namespace {

FILE* g_log = nullptr;
std::string g_state = "P_FREE";
// Tools (procedures 2, 3) and bases (4, 5) written by the workstation, by
// number; one never written reads as the made-up frame of its number.
std::map<int, NexFrameData> g_frames[2];
double g_stall = 2.0;

void PeerLog(unsigned proc, const std::string& detail) {
  std::fprintf(g_log, "%u %s\n", proc, detail.c_str());
  std::fflush(g_log);
}

template <class T, bool (*F)(XDR*, T*)>
bool_t PeerProc(XDR* x, void* p) {
  return F(x, static_cast<T*>(p));
}
bool_t PeerVoid(XDR*, void*) { return TRUE; }

template <class T, bool (*F)(XDR*, T*)>
bool PeerArgs(SVCXPRT* xprt, T& arg) {
  xdrproc_t decode = (xdrproc_t)PeerProc<T, F>;
  if (svc_getargs(xprt, decode, (char*)&arg)) return true;
  svcerr_decode(xprt);
  return false;
}

void PeerStatus(SVCXPRT* xprt, int status, const std::string& message) {
  NexStatusReply r{status, message};
  svc_sendreply(xprt, (xdrproc_t)PeerProc<NexStatusReply, XdrNexStatus>, (char*)&r);
}

void PeerFrame(SVCXPRT* xprt, double first) {
  NexFrameReply r;
  r.head.status = 1;
  r.frame = {first, 2, 3, 4, 5, 6};
  svc_sendreply(xprt, (xdrproc_t)PeerProc<NexFrameReply, XdrNexFrameReply>, (char*)&r);
}

void PeerDispatch(svc_req* rq, SVCXPRT* xprt) {
  unsigned proc = unsigned(rq->rq_proc);
  switch (proc) {
    case 0:
      svc_sendreply(xprt, (xdrproc_t)PeerVoid, nullptr);
      return;
    case 1: {
      std::string text;
      if (!PeerArgs<std::string, XdrNexString>(xprt, text)) return;
      PeerLog(proc, text);
      if (text == "refuse") return PeerStatus(xprt, 0, "peer refuses");
      if (text == "stall") std::this_thread::sleep_for(std::chrono::duration<double>(g_stall));
      return PeerStatus(xprt, 1, "");
    }
    case 2:
    case 4: {
      std::int32_t n = 0;
      if (!PeerArgs<std::int32_t, XdrNexInt>(xprt, n)) return;
      PeerLog(proc, std::to_string(n));
      const auto& stored = g_frames[proc == 4];
      if (auto it = stored.find(n); it != stored.end()) {
        NexFrameReply r;
        r.head.status = 1;
        r.frame = it->second;
        svc_sendreply(xprt, (xdrproc_t)PeerProc<NexFrameReply, XdrNexFrameReply>, (char*)&r);
        return;
      }
      return PeerFrame(xprt, n);
    }
    case 3:
    case 5: {
      NexIndexedFrame f;
      if (!PeerArgs<NexIndexedFrame, XdrNexIndexedFrame>(xprt, f)) return;
      PeerLog(proc, std::to_string(f.number));
      if (f.number <= 0) return PeerStatus(xprt, 0, "no such frame");
      g_frames[proc == 5][f.number] = f.frame;
      return PeerStatus(xprt, 1, "frame stored");
    }
    case 6:
    case 8:
      PeerLog(proc, "");
      return PeerFrame(xprt, 0.5);
    case 10: {
      NexNamePair names;
      if (!PeerArgs<NexNamePair, XdrNexNamePair>(xprt, names)) return;
      PeerLog(proc, names.module + "/" + names.name);
      NexPositionReply r;
      r.head.status = 1;
      r.names = names;
      r.position.type = nex::kPositionE6;
      for (int i = 0; i < nex::kAxisCount; ++i) r.position.axes[i] = {double(i), 9};
      r.position.s = {2, 9};
      r.position.t = {35, 9};
      svc_sendreply(xprt, (xdrproc_t)PeerProc<NexPositionReply, XdrNexPositionReply>, (char*)&r);
      return;
    }
    case 11: {
      NexNamedPosition p;
      if (!PeerArgs<NexNamedPosition, XdrNexNamedPosition>(xprt, p)) return;
      PeerLog(proc, p.names.module + "/" + p.names.name);
      return PeerStatus(xprt, 1, "");
    }
    case 20:
    case 21: {
      NexPosition p;
      if (!PeerArgs<NexPosition, XdrNexPosition>(xprt, p)) return;
      PeerLog(proc, std::to_string(p.axes[0].value));
      return PeerStatus(xprt, 1, "");
    }
    case 12:
    case 14:
    case 15:
    case 16:
    case 17:
    case 18:
    case 24:
      if (proc == 17) g_state = "P_RESET";
      if (proc == 14) g_state = "P_ACTIVE";
      if (proc == 15) g_state = "P_STOP";
      if (proc == 18) g_state = "P_END";
      PeerLog(proc, "");
      return PeerStatus(xprt, 1, "");
    case 26:
    case 27: {
      NexVariableText v;
      if (!PeerArgs<NexVariableText, XdrNexVariableText>(xprt, v)) return;
      if (proc == 26) {
        PeerLog(proc, v.name + "=" + v.value);
        if (v.name == "$refuse") return PeerStatus(xprt, 0, "peer refuses");
        return PeerStatus(xprt, 1, "");
      }
      PeerLog(proc, v.name);
      if (v.name == "$stall") {
        std::this_thread::sleep_for(std::chrono::duration<double>(g_stall));
        return PeerStatus(xprt, 1, "late");
      }
      // Replies carry a fixed-width prefix ahead of the value.
      if (v.name == "$PRO_STATE") return PeerStatus(xprt, 1, "$PRO_STATE = #" + g_state);
      if (v.name == "$PRO_MODE1") return PeerStatus(xprt, 1, "$PRO_MODE1 = #GO");
      if (v.name == "$PRO_NAME[]") return PeerStatus(xprt, 1, "$PRO_NAME[] = #CELL");
      return PeerStatus(xprt, 1, v.name + " = 0");
    }
    default:
      svcerr_noproc(xprt);
  }
}

// One state record as a UDP call from source to the workstation's state
// program on 127.0.0.1.
u_short PeerStatePort() {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return pmap_getport(&to, nex::kStateProgram, nex::kStateVersion, IPPROTO_UDP);
}

// port: the state program's UDP port, or 0 to ask the portmapper.
std::string PeerPush(const std::string& source, const NexStateRecord& rec, u_short port = 0) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (port == 0) port = PeerStatePort();
  if (port == 0) return "push failed: no state program";
  to.sin_port = htons(port);
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  inet_pton(AF_INET, source.c_str(), &from.sin_addr);
  if (fd < 0 || bind(fd, (sockaddr*)&from, sizeof from) != 0) {
    if (fd >= 0) close(fd);
    return "push failed: bind";
  }
  static u_int xid = 1000;
  rpc_msg call{};
  call.rm_xid = ++xid;
  call.rm_direction = CALL;
  call.rm_call.cb_rpcvers = 2;
  call.rm_call.cb_prog = nex::kStateProgram;
  call.rm_call.cb_vers = nex::kStateVersion;
  call.rm_call.cb_proc = 1;
  call.rm_call.cb_cred = _null_auth;
  call.rm_call.cb_verf = _null_auth;
  rNexXdrBuffer out(1u << 16);
  NexStateRecord r = rec;
  if (!xdr_callmsg(out.Get(), &call) || !XdrNexStateRecord(out.Get(), &r)) {
    close(fd);
    return "push failed: encode";
  }
  std::vector<std::uint8_t> bytes = out.Bytes();
  timeval tv{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  sendto(fd, bytes.data(), bytes.size(), 0, (sockaddr*)&to, sizeof to);
  std::vector<std::uint8_t> in(8192);
  ssize_t n = recv(fd, in.data(), in.size(), 0);
  close(fd);
  if (n <= 0) return "push failed: no reply";
  in.resize(std::size_t(n));
  rNexXdrBuffer dec(in);
  u_int result = 99;
  rpc_msg reply{};
  reply.acpted_rply.ar_results.where = (caddr_t)&result;
  reply.acpted_rply.ar_results.proc = (xdrproc_t)xdr_u_int;
  if (!xdr_replymsg(dec.Get(), &reply) || reply.rm_reply.rp_stat != MSG_ACCEPTED ||
      reply.acpted_rply.ar_stat != SUCCESS)
    return "push failed: reply";
  return "pushed " + std::to_string(result);
}

void PeerCommands() {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string word, source;
    in >> word >> source;
    if (word == "burst") {
      int count = 0, answered = 0;
      in >> count;
      const u_short port = PeerStatePort();
      for (int k = 1; k <= count; ++k) {
        NexStateRecord rec;
        rec.mask = nex::MaskJoints;
        rec.time = k;
        rec.joints = {k / 1000.0};
        if (PeerPush(source, rec, port) == "pushed 0") ++answered;
      }
      std::cout << "burst " << answered << std::endl;
      continue;
    }
    if (word != "push") continue;
    NexStateRecord rec;
    in >> rec.mask >> rec.time;
    std::string tok;
    while (in >> tok) {
      if (tok == "out") {
        int i = 0;
        unsigned v = 0;
        in >> i >> v;
        rec.outputs.resize(nex::kOutputWords);
        if (i >= 0 && i < nex::kOutputWords) rec.outputs[std::size_t(i)] = std::uint16_t(v);
      } else {
        rec.joints.push_back(std::stod(tok));
      }
    }
    std::cout << PeerPush(source, rec) << std::endl;
  }
  // Standard input closed: the test is done with the peer.
  pmap_unset(nex::kTavProgram, nex::kTavVersion);
  std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  const char* logPath = "/dev/null";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--log")) logPath = argv[i + 1];
    if (!std::strcmp(argv[i], "--stall")) g_stall = std::atof(argv[i + 1]);
  }
  // A workstation that gave up on a call closes its connection; the late
  // reply must not end the peer.
  signal(SIGPIPE, SIG_IGN);
  g_log = std::fopen(logPath, "a");
  if (!g_log) return 2;
  pmap_unset(nex::kTavProgram, nex::kTavVersion);
  SVCXPRT* tcp = svctcp_create(RPC_ANYSOCK, 0, 0);
  if (!tcp || !svc_register(tcp, nex::kTavProgram, nex::kTavVersion, PeerDispatch, IPPROTO_TCP)) {
    std::fprintf(stderr, "nexpeer: cannot register the Tav program\n");
    return 3;
  }
  std::thread(PeerCommands).detach();
  std::cout << "ready" << std::endl;
  svc_run();
  return 0;
}
