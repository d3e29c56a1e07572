/*
 * Ties a listener to one key of an environment for its lifetime: the constructor registers it,
 * with the global environment standing in for null, and the destructor unregisters it.
 */
#include "scene/renveventbase.h"

rEnvEventBase::rEnvEventBase(const char* key, rEnvironment* env) : key_(key) {
  if (!env) env = rEnvironment::GetGlobal();
  env->AddListener(key_, this);
}

rEnvEventBase::~rEnvEventBase() { Unregister(); }

void rEnvEventBase::Unregister() {
  if (rEnvironment* env = GetEnvironment()) env->RemoveListener(this);
}

void rEnvEventBase::Ping() {
  rEnvironment* env = GetEnvironment();
  if (!env) return;
  rMutexLock lock(env->GetMutex());
  OnChange(key_.c_str(), nullptr, env->GetPtr(key_));
}

void rEnvEventBase::OnDeath() {
  // The environment has detached this listener already; nothing refers to it.
}
