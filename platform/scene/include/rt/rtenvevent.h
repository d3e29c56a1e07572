#pragma once
// rTEnvEvent<T>: an event that tells its clients about changes of one
// environment key whose value is a T.
//
//   rTEnvEvent<rStoreString> bitmapUri("Moxel.BitmapUri", false);
//   Connect(bitmapUri.GetChangeEvent(), this, &Owner::OnBitmapUri, &links);
//   // OnBitmapUri(const char* key, const rStoreString* value)
//
// The change event carries the key name and the new value, or null when the
// key now holds another type (or was cleared).
//
// Immediate events fire inside the environment's notification: on the thread
// that changed the key, under the environment's lock, with the value the
// environment holds; clients must not wait for other threads there.
//
// Deferred events hand each change to the GUI thread (rMainThread::Post), so
// clients may touch GUI state whatever thread changed the key. Each delivery
// carries its own copy of the key name and the value. A change that comes
// while an earlier one is still waiting replaces it: only the latest waiting
// change is delivered. Deliveries still waiting when the event is destroyed
// are dropped. With the libraries' default (inline) poster, a deferred
// delivery runs at once inside the notification, like an immediate one.
//
// Create and destroy the event on the GUI thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

#include "foundation/rmainthread.h"
#include "foundation/rstorable.h"
#include "rt/rtcmdevent.h"
#include "scene/renveventbase.h"

template <class T>
class rTEnvEvent : public rEnvEventBase {
public:
  using ChangeEvent = rTCmdEvent2<const char*, const T*>;

  rTEnvEvent(const char* key, bool immediate, rEnvironment* env = nullptr)
      : rEnvEventBase(key, env), immediate_(immediate), shared_(std::make_shared<Shared>(this)) {}
  ~rTEnvEvent() override {
    // No notification may start once the members go, and a delivery running
    // on another thread (inline poster) finishes first.
    Unregister();
    std::lock_guard<std::recursive_mutex> lock(shared_->mutex);
    shared_->alive = false;
  }
  rTEnvEvent(const rTEnvEvent&) = delete;
  rTEnvEvent& operator=(const rTEnvEvent&) = delete;

  ChangeEvent& GetChangeEvent() { return change_; }
  bool IsImmediate() const { return immediate_; }

  void OnChange(const char* key, const rBagEntry* /*oldEntry*/, const rBagEntry* newEntry) override {
    auto* typed = dynamic_cast<const rBag::TEntry<T>*>(newEntry);
    const T* value = typed ? typed->Get() : nullptr;
    if (immediate_) {
      Fire(key, value);
      return;
    }
    std::shared_ptr<const T> copy = value ? std::make_shared<const T>(*value) : nullptr;
    std::uint64_t ticket = ++shared_->latest;
    rMainThread::Post([shared = shared_, ticket, name = rString(key), copy = std::move(copy)] {
      std::lock_guard<std::recursive_mutex> lock(shared->mutex);
      if (!shared->alive || shared->latest.load() != ticket) return;
      shared->owner->Fire(name.c_str(), copy.get());
    });
  }

protected:
  // Signals the change event.
  virtual void Fire(const char* key, const T* value) { change_.Signal(key, value); }

private:
  // What waiting deliveries hold of the event: whether it still lives, and
  // the ticket of the latest change (older deliveries are dropped).
  struct Shared {
    explicit Shared(rTEnvEvent* o) : owner(o) {}
    std::recursive_mutex mutex;
    bool alive = true;
    std::atomic<std::uint64_t> latest{0};
    rTEnvEvent* owner;
  };

  ChangeEvent change_;
  bool immediate_;
  std::shared_ptr<Shared> shared_;
};
