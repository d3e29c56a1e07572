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
// "burst <records answered>";
//   hang <seconds>
// answers no call for that long from now (each waiting call is answered
// late) and writes "hung": a controller that stopped answering;
//   drip
// answers the next call (logged "<procedure> drip") with a reply that comes
// one byte every 0.5 s, for as long as the workstation stays connected (at
// most two minutes), and writes "armed";
//   foreign
// answers the next call (logged "<procedure> foreign") with well-formed
// replies of other transactions, one every 0.2 s, for as long as the
// workstation stays connected (at most two minutes), and writes "armed".
// Either holds the peer's service meanwhile, and logs "<procedure> drip
// ended" or "<procedure> foreign ended" when it is over;
//   denied | rpc-mismatch | auth-error
// answers the next call (logged "<procedure> <mode>") with a well-formed
// reply that does not carry its results, and writes "armed": "denied"
// accepts the call and refuses it (PROG_MISMATCH, versions 3 to 4),
// "rpc-mismatch" and "auth-error" deny it (MSG_DENIED with RPC_MISMATCH,
// versions 2 to 2, or with AUTH_ERROR, AUTH_BADCRED). The connection stays
// whole: the call after it is served as usual;
//   empty-fragments | empty-records
// answers the next call (logged "<procedure> <mode>") with record marks of
// nothing, fragments that are never the last or records of no bytes, as
// fast as the workstation takes them, for as long as it stays connected (at
// most two minutes), and writes "armed"; logs "<procedure> <mode> ended".
//
// Started with "--portmapper <mode>" (one of the five modes above) the peer
// serves no Tav program: it plays the controller host's portmapper on
// 127.0.0.1 port 111 over TCP in place of a real one (the test stops that),
// answering every call on every connection in that mode, and writes
// "ready" once it listens. It ends when its standard input closes.
//
// Tools and bases the workstation writes (procedures 3 and 5) are read back
// by procedures 2 and 4; one never written reads as a made-up frame.
//
// Every record the peer reads or writes is coded here from the wire layouts
// (RFC 4506 primitives, the records' field order), never by the link's own
// XDR code, so that a fault shared by both sides cannot hide.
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
// After rpc.h, which it needs.
#include <rpc/pmap_prot.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "simulation/nex/rnexxdr.h"

namespace {

FILE* g_log = nullptr;
std::string g_state = "P_FREE";
// Tools (procedures 2, 3) and bases (4, 5) written by the workstation, by
// number; one never written reads as the made-up frame of its number.
std::map<int, NexFrameData> g_frames[2];
double g_stall = 2.0;
// Calls are answered only from this time on (hang).
std::atomic<std::chrono::steady_clock::rep> g_hangUntil{0};
// How the next call is answered: 0 as usual, else one of the modes below.
enum PeerMode : int {
  kPeerUsual = 0,
  kPeerDrip,
  kPeerForeign,
  kPeerDenied,
  kPeerRpcMismatch,
  kPeerAuthError,
  kPeerEmptyFragments,
  kPeerEmptyRecords,
};
const char* const kPeerModeNames[] = {"",           "drip",         "foreign",         "denied",
                                      "rpc-mismatch", "auth-error", "empty-fragments", "empty-records"};
int PeerModeOf(const std::string& word) {
  for (int m = kPeerDrip; m <= kPeerEmptyRecords; ++m)
    if (word == kPeerModeNames[m]) return m;
  return kPeerUsual;
}
std::atomic<int> g_nextCall{0};

void PeerLog(unsigned proc, const std::string& detail) {
  std::fprintf(g_log, "%u %s\n", proc, detail.c_str());
  std::fflush(g_log);
}

// --- the peer's own XDR filters (decode and encode) ---
// A counted text: a 4-byte count, then one 4-byte XDR int per character,
// the terminating zero included in the count; read up to the first zero.
bool PeerText(XDR* x, std::string* t) {
  if (x->x_op == XDR_FREE) return true;
  if (x->x_op == XDR_ENCODE) {
    u_int n = u_int(t->size()) + 1;
    if (!xdr_u_int(x, &n)) return false;
    for (u_int i = 0; i < n; ++i) {
      int c = i + 1 < n ? int((unsigned char)(*t)[i]) : 0;
      if (!xdr_int(x, &c)) return false;
    }
    return true;
  }
  u_int n = 0;
  if (!xdr_u_int(x, &n) || n > 65536) return false;
  t->clear();
  bool ended = false;
  for (u_int i = 0; i < n; ++i) {
    int c = 0;
    if (!xdr_int(x, &c)) return false;
    ended = ended || c == 0;
    if (!ended) t->push_back(char(c));
  }
  return true;
}
// An XDR string: a 4-byte length, the bytes, padded to four.
bool PeerString(XDR* x, std::string* t) {
  if (x->x_op == XDR_FREE) return true;
  u_int n = u_int(t->size());
  if (!xdr_u_int(x, &n) || n > 65536) return false;
  if (x->x_op == XDR_DECODE) t->assign(n, '\0');
  return n == 0 || xdr_opaque(x, t->data(), n);
}
bool PeerInt(XDR* x, std::int32_t* v) {
  int i = *v;
  if (!xdr_int(x, &i)) return false;
  *v = i;
  return true;
}
bool PeerFrame(XDR* x, NexFrameData* f) {
  for (double* d : {&f->x, &f->y, &f->z, &f->a, &f->b, &f->c})
    if (!xdr_double(x, d)) return false;
  return true;
}
bool PeerStatusFilter(XDR* x, NexStatusReply* r) { return PeerInt(x, &r->status) && PeerText(x, &r->message); }
bool PeerFrameReply(XDR* x, NexFrameReply* r) { return PeerStatusFilter(x, &r->head) && PeerFrame(x, &r->frame); }
bool PeerIndexedFrame(XDR* x, NexIndexedFrame* r) { return PeerInt(x, &r->number) && PeerFrame(x, &r->frame); }
// A state code: an XDR enum (4 bytes) on the wire.
bool PeerCode(XDR* x, std::uint8_t* code) {
  int e = *code;
  if (!xdr_int(x, &e)) return false;
  *code = std::uint8_t(e);
  return true;
}
bool PeerPosition(XDR* x, NexPosition* p) {
  if (!PeerInt(x, &p->type)) return false;
  for (NexAxis& a : p->axes)
    if (!xdr_double(x, &a.value) || !PeerCode(x, &a.state)) return false;
  return PeerInt(x, &p->s.value) && PeerCode(x, &p->s.state) && PeerInt(x, &p->t.value) && PeerCode(x, &p->t.state);
}
bool PeerNamePair(XDR* x, NexNamePair* p) { return PeerText(x, &p->module) && PeerText(x, &p->name); }
bool PeerPositionReply(XDR* x, NexPositionReply* r) {
  return PeerStatusFilter(x, &r->head) && PeerNamePair(x, &r->names) && PeerPosition(x, &r->position);
}
bool PeerNamedPosition(XDR* x, NexNamedPosition* r) { return PeerNamePair(x, &r->names) && PeerPosition(x, &r->position); }
bool PeerVariableText(XDR* x, NexVariableText* r) {
  return PeerText(x, &r->scope) && PeerText(x, &r->name) && PeerText(x, &r->value);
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
  svc_sendreply(xprt, (xdrproc_t)PeerProc<NexStatusReply, PeerStatusFilter>, (char*)&r);
}

void PeerFrameAnswer(SVCXPRT* xprt, double first) {
  NexFrameReply r;
  r.head.status = 1;
  r.frame = {first, 2, 3, 4, 5, 6};
  svc_sendreply(xprt, (xdrproc_t)PeerProc<NexFrameReply, PeerFrameReply>, (char*)&r);
}

// A well-formed reply record of transaction xid (ids the workstation's
// waiting call, whose own id starts at random, all but never has), accepted
// and carrying a status record: RFC 5531 record marking, then xid, REPLY,
// MSG_ACCEPTED, the null verifier, SUCCESS, the status and its counted text.
std::vector<std::uint8_t> PeerForeignReply(std::uint32_t xid) {
  std::vector<std::uint8_t> body;
  auto u32 = [&](std::uint32_t v) {
    for (int sh = 24; sh >= 0; sh -= 8) body.push_back(std::uint8_t(v >> sh));
  };
  const std::string text = "not yours";
  for (std::uint32_t v : {xid, 1u, 0u, 0u, 0u, 0u, 1u, std::uint32_t(text.size() + 1)}) u32(v);
  for (char c : text) u32(std::uint32_t((unsigned char)c));
  u32(0);
  std::vector<std::uint8_t> record;
  const std::uint32_t mark = 0x80000000u | std::uint32_t(body.size());
  for (int sh = 24; sh >= 0; sh -= 8) record.push_back(std::uint8_t(mark >> sh));
  record.insert(record.end(), body.begin(), body.end());
  return record;
}

// A reply record of transaction xid that carries no results, in mode
// (denied, rpc-mismatch or auth-error), with its record mark: xid, REPLY,
// then MSG_ACCEPTED, the null verifier, PROG_MISMATCH 3 to 4; or
// MSG_DENIED, RPC_MISMATCH 2 to 2; or MSG_DENIED, AUTH_ERROR, AUTH_BADCRED.
std::vector<std::uint8_t> PeerRefusingReply(std::uint32_t xid, int mode) {
  std::vector<std::uint32_t> words{xid, 1u};
  if (mode == kPeerDenied) words.insert(words.end(), {0u, 0u, 0u, 2u, 3u, 4u});
  if (mode == kPeerRpcMismatch) words.insert(words.end(), {1u, 0u, 2u, 2u});
  if (mode == kPeerAuthError) words.insert(words.end(), {1u, 1u, 1u});
  std::vector<std::uint8_t> record;
  auto u32 = [&](std::uint32_t v) {
    for (int sh = 24; sh >= 0; sh -= 8) record.push_back(std::uint8_t(v >> sh));
  };
  u32(0x80000000u | std::uint32_t(4 * words.size()));
  for (std::uint32_t w : words) u32(w);
  return record;
}

// Record marks of nothing, as fast as the workstation takes them, until it
// closes the connection; two minutes at most. Empty fragments are never
// the last of their record; empty records are each the last of theirs.
void PeerEmptyMarks(int fd, int mode) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  const std::uint8_t first = mode == kPeerEmptyRecords ? 0x80 : 0x00;
  std::vector<std::uint8_t> marks(16384, 0);
  for (std::size_t i = 0; i < marks.size(); i += 4) marks[i] = first;
  while (std::chrono::steady_clock::now() < end)
    if (send(fd, marks.data(), marks.size(), MSG_NOSIGNAL) <= 0) return;
}

// Drip (one byte every 0.5 s) or foreign replies (one every 0.2 s) on the
// call's connection until the workstation closes it; two minutes at most.
void PeerMisbehave(int fd, int how) {
  if (how == kPeerEmptyFragments || how == kPeerEmptyRecords) return PeerEmptyMarks(fd, how);
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  std::uint32_t xid = 0x5eed0000u;
  while (std::chrono::steady_clock::now() < end) {
    const std::vector<std::uint8_t> record = PeerForeignReply(xid++);
    if (how == kPeerForeign) {
      if (send(fd, record.data(), record.size(), MSG_NOSIGNAL) != ssize_t(record.size())) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      continue;
    }
    for (std::uint8_t b : record) {
      if (send(fd, &b, 1, MSG_NOSIGNAL) != 1) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      if (std::chrono::steady_clock::now() >= end) return;
    }
  }
}

void PeerDispatch(svc_req* rq, SVCXPRT* xprt) {
  // Bounded by the hang's own time; "hang 0" ends it early.
  while (std::chrono::steady_clock::now().time_since_epoch().count() < g_hangUntil.load())
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  unsigned proc = unsigned(rq->rq_proc);
  if (const int how = g_nextCall.exchange(0)) {
    PeerLog(proc, kPeerModeNames[how]);
    switch (how) {
      // The runtime fills in the call's transaction id.
      case kPeerDenied: svcerr_progvers(xprt, 3, 4); return;
      case kPeerAuthError: svcerr_auth(xprt, AUTH_BADCRED); return;
      case kPeerRpcMismatch: {
        rpc_msg m{};
        m.rm_direction = REPLY;
        m.rm_reply.rp_stat = MSG_DENIED;
        m.rjcted_rply.rj_stat = RPC_MISMATCH;
        m.rjcted_rply.rj_vers.low = 2;
        m.rjcted_rply.rj_vers.high = 2;
        SVC_REPLY(xprt, &m);
        return;
      }
      default: break;
    }
    PeerMisbehave(xprt->xp_fd, how);
    PeerLog(proc, std::string(kPeerModeNames[how]) + " ended");
    return;
  }
  switch (proc) {
    case 0:
      svc_sendreply(xprt, (xdrproc_t)PeerVoid, nullptr);
      return;
    case 1: {
      std::string text;
      if (!PeerArgs<std::string, PeerString>(xprt, text)) return;
      PeerLog(proc, text);
      if (text == "refuse") return PeerStatus(xprt, 0, "peer refuses");
      if (text == "stall") std::this_thread::sleep_for(std::chrono::duration<double>(g_stall));
      return PeerStatus(xprt, 1, "");
    }
    case 2:
    case 4: {
      std::int32_t n = 0;
      if (!PeerArgs<std::int32_t, PeerInt>(xprt, n)) return;
      PeerLog(proc, std::to_string(n));
      const auto& stored = g_frames[proc == 4];
      if (auto it = stored.find(n); it != stored.end()) {
        NexFrameReply r;
        r.head.status = 1;
        r.frame = it->second;
        svc_sendreply(xprt, (xdrproc_t)PeerProc<NexFrameReply, PeerFrameReply>, (char*)&r);
        return;
      }
      return PeerFrameAnswer(xprt, n);
    }
    case 3:
    case 5: {
      NexIndexedFrame f;
      if (!PeerArgs<NexIndexedFrame, PeerIndexedFrame>(xprt, f)) return;
      PeerLog(proc, std::to_string(f.number));
      if (f.number <= 0) return PeerStatus(xprt, 0, "no such frame");
      g_frames[proc == 5][f.number] = f.frame;
      return PeerStatus(xprt, 1, "frame stored");
    }
    case 6:
    case 8:
      PeerLog(proc, "");
      return PeerFrameAnswer(xprt, 0.5);
    case 10: {
      NexNamePair names;
      if (!PeerArgs<NexNamePair, PeerNamePair>(xprt, names)) return;
      PeerLog(proc, names.module + "/" + names.name);
      NexPositionReply r;
      r.head.status = 1;
      r.names = names;
      r.position.type = nex::kPositionE6;
      for (int i = 0; i < nex::kAxisCount; ++i) r.position.axes[i] = {double(i), 9};
      r.position.s = {2, 9};
      r.position.t = {35, 9};
      svc_sendreply(xprt, (xdrproc_t)PeerProc<NexPositionReply, PeerPositionReply>, (char*)&r);
      return;
    }
    case 11: {
      NexNamedPosition p;
      if (!PeerArgs<NexNamedPosition, PeerNamedPosition>(xprt, p)) return;
      PeerLog(proc, p.names.module + "/" + p.names.name);
      return PeerStatus(xprt, 1, "");
    }
    case 20:
    case 21: {
      NexPosition p;
      if (!PeerArgs<NexPosition, PeerPosition>(xprt, p)) return;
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
      if (!PeerArgs<NexVariableText, PeerVariableText>(xprt, v)) return;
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
  // The call, byte by byte: xid, CALL, RPC version 2, program, version,
  // procedure 1, null credential and verifier; then ControllerState: mask,
  // time, joints<>, frame1<>, frame2<>, frame3<>, words1<>, outputs<> (each
  // unsigned short in a 4-byte unit).
  static std::uint32_t xid = 1000;
  std::vector<std::uint8_t> bytes;
  auto u32 = [&](std::uint32_t v) {
    for (int sh = 24; sh >= 0; sh -= 8) bytes.push_back(std::uint8_t(v >> sh));
  };
  auto f64 = [&](double d) {
    std::uint64_t v;
    std::memcpy(&v, &d, 8);
    u32(std::uint32_t(v >> 32));
    u32(std::uint32_t(v));
  };
  const std::uint32_t callXid = ++xid;
  for (std::uint32_t v : {callXid, 0u, 2u, nex::kStateProgram, nex::kStateVersion, 1u, 0u, 0u, 0u, 0u}) u32(v);
  u32(rec.mask);
  f64(rec.time);
  for (const std::vector<double>* a : {&rec.joints, &rec.frame1, &rec.frame2, &rec.frame3}) {
    u32(std::uint32_t(a->size()));
    for (double d : *a) f64(d);
  }
  for (const std::vector<std::uint16_t>* a : {&rec.words1, &rec.outputs}) {
    u32(std::uint32_t(a->size()));
    for (std::uint16_t w : *a) u32(w);
  }
  timeval tv{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  sendto(fd, bytes.data(), bytes.size(), 0, (sockaddr*)&to, sizeof to);
  std::vector<std::uint8_t> in(8192);
  ssize_t n = recv(fd, in.data(), in.size(), 0);
  close(fd);
  if (n <= 0) return "push failed: no reply";
  // The reply: xid, REPLY, MSG_ACCEPTED, null verifier, SUCCESS, the result.
  std::vector<std::uint32_t> w;
  for (ssize_t i = 0; i + 4 <= n; i += 4)
    w.push_back(std::uint32_t(in[i]) << 24 | std::uint32_t(in[i + 1]) << 16 | std::uint32_t(in[i + 2]) << 8 | in[i + 3]);
  if (w.size() != 7 || w[0] != callXid || w[1] != 1 || w[2] != 0 || w[5] != 0) return "push failed: reply";
  const std::uint32_t result = w[6];
  return "pushed " + std::to_string(result);
}

void PeerCommands() {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string word, source;
    in >> word >> source;
    if (word == "hang") {
      const double seconds = std::atof(source.c_str());
      const auto until = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                                 std::chrono::duration<double>(seconds));
      g_hangUntil.store(until.time_since_epoch().count());
      std::cout << "hung" << std::endl;
      continue;
    }
    if (const int mode = PeerModeOf(word)) {
      g_nextCall.store(mode);
      std::cout << "armed" << std::endl;
      continue;
    }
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

// Reads one record-marked call on fd (its fragments, at most 64 KiB) and
// answers its transaction id; 0 when the connection ended first.
std::uint32_t PeerReadCallXid(int fd) {
  std::vector<std::uint8_t> record;
  auto readAll = [&](std::uint8_t* at, std::size_t n) {
    while (n > 0) {
      const ssize_t got = recv(fd, at, n, 0);
      if (got <= 0) return false;
      at += got;
      n -= std::size_t(got);
    }
    return true;
  };
  for (;;) {
    std::uint8_t mark[4];
    if (!readAll(mark, 4)) return 0;
    const std::uint32_t word = std::uint32_t(mark[0]) << 24 | std::uint32_t(mark[1]) << 16 |
                               std::uint32_t(mark[2]) << 8 | std::uint32_t(mark[3]);
    const std::size_t length = word & 0x7fffffffu;
    if (record.size() + length > 65536) return 0;
    const std::size_t at = record.size();
    record.resize(at + length);
    if (length && !readAll(record.data() + at, length)) return 0;
    if (word & 0x80000000u) break;
  }
  if (record.size() < 4) return 0;
  return std::uint32_t(record[0]) << 24 | std::uint32_t(record[1]) << 16 | std::uint32_t(record[2]) << 8 |
         record[3];
}

// The controller host's portmapper in mode: every call on every connection
// is answered so (one connection at a time, each on a thread of its own).
int PeerPortmapper(int mode) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  at.sin_port = htons(PMAPPORT);
  if (listener < 0 || bind(listener, (sockaddr*)&at, sizeof at) != 0 || listen(listener, 8) != 0) {
    std::fprintf(stderr, "nexpeer: cannot listen as the portmapper: %s\n", std::strerror(errno));
    return 3;
  }
  // Standard input closed: the test is done with the peer.
  std::thread([] {
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    std::_Exit(0);
  }).detach();
  std::cout << "ready" << std::endl;
  for (;;) {
    const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::thread([fd, mode] {
      while (const std::uint32_t xid = PeerReadCallXid(fd)) {
        PeerLog(PMAPPROC_GETPORT, std::string("portmapper ") + kPeerModeNames[mode]);
        if (mode == kPeerEmptyFragments || mode == kPeerEmptyRecords) {
          PeerEmptyMarks(fd, mode);
          PeerLog(PMAPPROC_GETPORT, std::string("portmapper ") + kPeerModeNames[mode] + " ended");
          break;
        }
        const std::vector<std::uint8_t> reply = PeerRefusingReply(xid, mode);
        if (send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) != ssize_t(reply.size())) break;
      }
      close(fd);
    }).detach();
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* logPath = "/dev/null";
  int portmapper = -1;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--log")) logPath = argv[i + 1];
    if (!std::strcmp(argv[i], "--stall")) g_stall = std::atof(argv[i + 1]);
    if (!std::strcmp(argv[i], "--portmapper")) portmapper = PeerModeOf(argv[i + 1]);
  }
  // A workstation that gave up on a call closes its connection; the late
  // reply must not end the peer.
  signal(SIGPIPE, SIG_IGN);
  g_log = std::fopen(logPath, "a");
  if (!g_log) return 2;
  if (portmapper == 0 || portmapper == kPeerDrip || portmapper == kPeerForeign) {
    std::fprintf(stderr, "nexpeer: --portmapper takes denied, rpc-mismatch, auth-error, empty-fragments or "
                         "empty-records\n");
    return 2;
  }
  if (portmapper > 0) return PeerPortmapper(portmapper);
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
