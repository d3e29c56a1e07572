#include "scene/rcmdevent.h"

#include <algorithm>

#include "foundation/rmutex.h"

rEventParam::~rEventParam() = default;
rEventSource::~rEventSource() = default;
rEventSink::~rEventSink() = default;

namespace {
// Locks the event's mutex, when it has one, for the scope.
class OptionalLock {
public:
  explicit OptionalLock(rMutex* m) : m_(m) {
    if (m_) m_->Lock();
  }
  ~OptionalLock() {
    if (m_) m_->Unlock();
  }
  OptionalLock(const OptionalLock&) = delete;
  OptionalLock& operator=(const OptionalLock&) = delete;

private:
  rMutex* m_;
};
}  // namespace

rCmdEvent::~rCmdEvent() {
  OptionalLock lock(lock_);
  // A Signal still on the stack (the event died inside a handler) must not
  // touch the event when the handler returns.
  for (Frame* f = top_; f; f = f->outer) f->dead = true;
  dying_ = true;
  // Each entry is cleared before its connection is told, so a connection that
  // frees itself or others while being told finds nothing left to remove.
  for (int i = 0; i < entries_.Count(); ++i) {
    rConnection* c = entries_[i].connection;
    if (!c) continue;
    entries_[i].connection = nullptr;
    c->OnSourceDead(this);
  }
}

void rCmdEvent::Signal(rEventParam* record) {
  rMutex* lock = lock_;
  if (lock) lock->Lock();
  Frame frame{top_, false};
  // Restores the outer record and compacts after the outermost call, also
  // when a handler throws; leaves the event alone when it died meanwhile.
  struct Restore {
    rCmdEvent* event;
    Frame& frame;
    rEventParam* saved;
    rMutex* lock;
    ~Restore() {
      if (!frame.dead) {
        event->param_ = saved;
        event->top_ = frame.outer;
        if (!event->top_ && event->holes_) event->Compact();
      }
      if (lock) lock->Unlock();
    }
  } restore{this, frame, param_, lock};
  top_ = &frame;
  param_ = record;

  // Connections added by a handler land after `count` and wait for the next
  // Signal; removed ones leave a cleared entry that is skipped.
  const int count = entries_.Count();
  for (int i = 0; i < count; ++i) {
    rConnection* c = entries_[i].connection;
    if (!c) continue;
    c->Signal();
    if (frame.dead) return;
  }
}

rConnection* rCmdEvent::AddConnection(rConnection* connection) {
  if (!connection) return nullptr;
  OptionalLock lock(lock_);
  Entry e;
  e.connection = connection;
  entries_.AddAt(e);
  return connection;
}

int rCmdEvent::ConnectionCount() const {
  int n = 0;
  for (const Entry& e : entries_)
    if (e.connection) ++n;
  return n;
}

void rCmdEvent::OnSinkDead(const rEventSink* sink) {
  OptionalLock lock(lock_);
  RemoveSink(sink);
}

void rCmdEvent::SetSink(const rEventSink* old, rEventSink* fresh) {
  OptionalLock lock(lock_);
  auto* replacement = dynamic_cast<rConnection*>(fresh);
  if (!replacement) {
    RemoveSink(old);
    return;
  }
  for (Entry& e : entries_)
    if (e.connection && e.connection == old) {
      e.connection = replacement;
      return;
    }
}

void rCmdEvent::RemoveSink(const rEventSink* sink) {
  if (!sink) return;
  for (int i = 0; i < entries_.Count(); ++i) {
    if (entries_[i].connection != sink) continue;
    if (top_ || dying_) {
      // Indexes must stay put while a Signal walks the table.
      entries_[i].connection = nullptr;
      holes_ = true;
    } else {
      entries_.RemoveAt(i);
    }
    return;
  }
}

void rCmdEvent::Compact() {
  int kept = 0;
  for (int i = 0; i < entries_.Count(); ++i)
    if (entries_[i].connection) entries_[kept++] = entries_[i];
  if (kept < entries_.Count()) entries_.RemoveRange(kept, -1);
  holes_ = false;
}

// --- rConnection -----------------------------------------------------------

rConnection::rConnection(rEventSource* source, rEventClient* client) : source_(source), client_(client) {
  if (client_) client_->Attach(this);
}

rConnection::~rConnection() {
  if (rEventSource* s = source_) {
    source_ = nullptr;
    s->OnSinkDead(this);
  }
  if (rEventClient* c = client_) {
    client_ = nullptr;
    c->Detach(this);
  }
}

void rConnection::OnSourceDead(const rEventSource* source) {
  if (source != source_) return;
  source_ = nullptr;
  // Without a client nobody else would ever free it.
  if (!client_) delete this;
}

// --- rEventClient ----------------------------------------------------------

rEventClient::~rEventClient() { DisconnectAll(); }

void rEventClient::DisconnectAll() {
  // A connection's destructor may make or end others: take one at a time.
  while (!connections_.empty()) {
    rConnection* c = connections_.back();
    connections_.pop_back();
    c->client_ = nullptr;
    delete c;
  }
}

bool rEventClient::Disconnect(rConnection* connection) {
  auto it = std::find(connections_.begin(), connections_.end(), connection);
  if (it == connections_.end()) return false;
  connections_.erase(it);
  connection->client_ = nullptr;
  delete connection;
  return true;
}

bool rEventClient::DisconnectFrom(const rCmdEvent& event) {
  const rTQTable<rCmdEvent::Entry>& entries = event.GetEntries();
  for (int i = 0; i < entries.Count(); ++i) {
    rConnection* c = entries[i].connection;
    if (c && c->GetClient() == this) return Disconnect(c);
  }
  return false;
}

bool rEventClient::Owns(const rConnection* connection) const {
  return std::find(connections_.begin(), connections_.end(), connection) != connections_.end();
}

void rEventClient::Detach(rConnection* c) {
  auto it = std::find(connections_.begin(), connections_.end(), c);
  if (it != connections_.end()) connections_.erase(it);
}
