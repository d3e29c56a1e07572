#pragma once
// rNex1Server: the one state server of the process. It serves the state
// program over UDP and TCP on its own thread and hands every state record to
// the receiver registered for the record's sender address; records from
// senders nobody registered are dropped before they touch any shared state.
//
// The server reads its sockets itself, never blocking: every datagram and
// every TCP record is decoded from exactly the bytes that arrived (a short
// record is GARBAGE_ARGS, never filled from an earlier one), a TCP record is
// gathered piece by piece as it comes, bounded in size and time, so one slow
// or idle peer never delays another's records, and the connections are
// capped (Limits).
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "simulation/nex/rnexrecords.h"
#include "simulation/nex/rnexxdr.h"

class rNex1Server {
public:
  class IClient {
  public:
    virtual ~IClient() = default;
    // Server thread. record is the sender's own merged state.
    virtual void Receive(const ControllerState& record) = 0;
  };

  // The process's server, created on the first call; deleted at program end.
  static rNex1Server* Instance();

  // False, and no change, when address already has a receiver.
  bool AddClient(IClient* client, std::uint32_t address);
  // False when address has no receiver.
  bool RemoveClient(std::uint32_t address);
  // Merges a decoded record into its sender's state and hands that to the
  // sender's receiver; a record from an address without receiver is dropped
  // (false). Server thread.
  bool Route(std::uint32_t sender, const NexStateRecord& record);
  // The state program was registered and its thread runs.
  bool IsServing() const;

  // How much one peer may take of the server. A TCP record (all its
  // fragments) larger than maxRecordBytes, or one that has not arrived whole
  // within recordSeconds of its first byte, closes its connection; so does a
  // connection idle for idleSeconds. At most maxConnections TCP connections
  // are open: a new one closes the one idle longest.
  struct Limits {
    std::uint32_t maxRecordBytes = 64 * 1024;
    double recordSeconds = 2.0;
    double idleSeconds = 60.0;
    int maxConnections = 32;
  };
  // The limits in force; tests shorten them. Returns the previous ones.
  // Values out of range (not finite, not positive) are floored to the
  // defaults' order: at least 0.05 s, one connection, 64 bytes.
  static Limits SetLimits(const Limits& limits);
  static Limits GetLimits();
  // The TCP connections open now (for tests). Any thread.
  int ConnectionCount() const;

  rNex1Server();
  ~rNex1Server();
  rNex1Server(const rNex1Server&) = delete;
  rNex1Server& operator=(const rNex1Server&) = delete;

private:
  struct Entry {
    IClient* client = nullptr;
    // Parts of earlier records from this sender, so that one controller's
    // record never fills in another's missing parts.
    ControllerState state;
  };
  // Route runs on the server thread while connect and disconnect change the
  // map on the GUI thread; held during Receive, so RemoveClient returning
  // means the receiver is no longer called.
  mutable std::mutex lock_;
  std::map<std::uint32_t, Entry> clients_;
  struct Runtime;
  std::unique_ptr<Runtime> runtime_;
};
