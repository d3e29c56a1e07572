#pragma once
// A listener of one environment key.
//
// It registers itself for its key with the environment given (the global one
// when none) and is told every change of that key (OnChange, under the
// environment's lock, on the thread that changed it). Ping tells it the key's
// present value the same way. When the environment dies first, OnDeath runs
// and the listener stays quiet afterwards.
//
// A derived class must call Unregister() first in its destructor: a change on
// another thread could otherwise reach OnChange while the derived members are
// already gone. Unregister waits for a notification in progress (it takes the
// environment's lock).
#include "foundation/renvironment.h"
#include "foundation/rstring.h"

class rEnvEventBase : public rEnvListener {
public:
  explicit rEnvEventBase(const char* key, rEnvironment* env = nullptr);
  ~rEnvEventBase() override;

  const rString& GetKey() const { return key_; }
  // Runs OnChange(key, null, the key's present entry, which may be null)
  // under the environment's lock; nothing once the environment is gone.
  void Ping();
  void OnDeath() override;

protected:
  // Leaves the environment; further changes are not reported. Idempotent.
  void Unregister();

private:
  rString key_;
};
