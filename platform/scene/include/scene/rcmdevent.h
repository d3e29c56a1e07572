#pragma once
// Events and connections. An event (rCmdEvent) keeps a table of connections
// and calls each of them, in the order they were added, when it is signalled.
// A connection belongs to an rEventClient, which frees it when the client is
// destroyed or disconnects; an event that dies first tells its connections, so
// neither side is ever left with a dangling pointer.
//
// Signalling runs on the caller's thread and takes no lock, unless the owner
// of the event installed one (SetLock), as the message context does for its
// event that any thread may signal.
#include <cstdint>
#include <vector>

#include "rt/rtqtable.h"

class rConnection;
class rCmdEvent;
class rEventClient;
class rEventSink;
class rMutex;

// Base of the typed argument records an event hands its connections.
class rEventParam {
public:
  virtual ~rEventParam();
};

// What a connection sees of the event it listens to.
class rEventSource {
public:
  virtual ~rEventSource();
  // A sink (connection) dies: forget it.
  virtual void OnSinkDead(const rEventSink* sink) = 0;
  // Replace a sink by another one (null: forget it).
  virtual void SetSink(const rEventSink* old, rEventSink* fresh) = 0;
  // The record of the Signal being delivered, or null.
  virtual rEventParam* GetParam() = 0;
  virtual rCmdEvent* GetEvent() = 0;
};

// What an event sees of a connection.
class rEventSink {
public:
  virtual ~rEventSink();
  virtual int Signal() = 0;
  // The source dies; the sink must not use it afterwards.
  virtual void OnSourceDead(const rEventSource* source) = 0;
};

class rCmdEvent : public rEventSource {
public:
  struct Entry {
    rConnection* connection = nullptr;  // null: removed during a Signal
    std::uintptr_t word = 0;            // 0 when the entry is made
    bool operator==(const Entry& o) const { return connection == o.connection && word == o.word; }
  };

  rCmdEvent() = default;
  // A copy is a new event without connections (objects that hold events stay
  // copyable); assignment keeps the event's own connections.
  rCmdEvent(const rCmdEvent&) : rEventSource() {}
  rCmdEvent& operator=(const rCmdEvent&) { return *this; }
  ~rCmdEvent() override;

  void OnSinkDead(const rEventSink* sink) override;
  void SetSink(const rEventSink* old, rEventSink* fresh) override;
  rEventParam* GetParam() override { return param_; }
  rCmdEvent* GetEvent() override { return this; }

  // Calls every connection present when the call starts, in table order.
  // The record is what GetParam answers while this call delivers it; a
  // nested Signal installs its own record and restores this one on return.
  void Signal(rEventParam* record);
  void Signal() { Signal(nullptr); }

  // Appends {connection, 0} to the table; answers the connection.
  rConnection* AddConnection(rConnection* connection);
  // Live connections in the table.
  int ConnectionCount() const;
  const rTQTable<Entry>& GetEntries() const { return entries_; }
  bool IsSignalling() const { return top_ != nullptr; }

  // Serialises Signal and table changes with the owner's mutex, for events
  // that several threads may signal. Set before any connection is made.
  void SetLock(rMutex* mutex) { lock_ = mutex; }
  rMutex* GetLock() const { return lock_; }

private:
  struct Frame {
    Frame* outer;
    bool dead;
  };
  void RemoveSink(const rEventSink* sink);
  void Compact();

  // Most events never get a connection: the table takes memory at the first.
  rTQTable<Entry> entries_{0};
  rEventParam* param_ = nullptr;
  Frame* top_ = nullptr;  // innermost Signal running, or null
  bool holes_ = false;    // entries were cleared during a Signal
  bool dying_ = false;
  rMutex* lock_ = nullptr;
};

// A link from an event to its client. Derived classes define Dispatch, which
// reads the record through the source's GetParam.
class rConnection : public rEventSink {
public:
  // Registers with the client, which then owns the connection. A connection
  // without a client is owned by its event: it is freed when the event dies.
  // The event's table entry is made by rCmdEvent::AddConnection (Connect).
  rConnection(rEventSource* source, rEventClient* client);
  ~rConnection() override;
  rConnection(const rConnection&) = delete;
  rConnection& operator=(const rConnection&) = delete;

  int Signal() override { return Dispatch(); }
  void OnSourceDead(const rEventSource* source) override;
  virtual int Dispatch() = 0;

  // Null once the source died.
  rEventSource* GetSource() const { return source_; }
  rEventClient* GetClient() const { return client_; }

private:
  friend class rEventClient;
  rEventSource* source_;
  rEventClient* client_;
};

// Owns connections; disconnects and frees them when destroyed.
class rEventClient {
public:
  rEventClient() = default;
  // A copy owns no connections.
  rEventClient(const rEventClient&) {}
  rEventClient& operator=(const rEventClient&) { return *this; }
  virtual ~rEventClient();

  // Disconnects and frees every connection of this client.
  void DisconnectAll();
  // Disconnects and frees one connection; false when it is not this client's.
  bool Disconnect(rConnection* connection);
  // Disconnects and frees this client's first connection to event; false
  // when it has none there.
  bool DisconnectFrom(const rCmdEvent& event);
  int Count() const { return int(connections_.size()); }
  bool Owns(const rConnection* connection) const;

private:
  friend class rConnection;
  void Attach(rConnection* c) { connections_.push_back(c); }
  void Detach(rConnection* c);

  std::vector<rConnection*> connections_;
};
