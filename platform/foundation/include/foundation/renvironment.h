#pragma once
// The environment: a process-wide store of named values (bag entries), each
// key with a flag word (1 persisted, 0 run-time). One recursive mutex guards
// it; key listeners run under that mutex and must not wait for other threads
// that use the environment.
//
// The file form is <ENVIRONMENT> with one <KEY NAME="k" FLAG="1"> per
// persisted key holding the value's storable element. Keys whose element no
// registered type reads are kept as raw XML and written back unchanged;
// pointers and run-time keys are never written.
//
// Pointers returned by GetSlotPtr, GetPtr, GetKeyPtr and GetOrCreate stay
// valid only until the key's value is replaced; hold the lock (Lock/Unlock or
// rMutexLock on GetMutex) while using them when other threads may set the
// key, or use GetValue (a copy) and WithValue (a change under the lock).
#include <memory>
#include <utility>

#include "foundation/rassert.h"
#include "foundation/rmutex.h"
#include "foundation/rstorable.h"
#include "rt/rtstore.h"

class rEnvironment;
class rStream;

// Told about every change of one key. Leaves its environment when destroyed.
class rEnvListener {
public:
  rEnvListener() = default;
  rEnvListener(const rEnvListener&) = delete;
  rEnvListener& operator=(const rEnvListener&) = delete;
  virtual ~rEnvListener();

  // Under the environment's lock, before the old entry is deleted; either
  // entry may be null.
  virtual void OnChange(const char* key, const rBagEntry* oldEntry, const rBagEntry* newEntry) = 0;
  // The environment is being destroyed; the listener is already detached.
  virtual void OnDeath() {}

  rEnvironment* GetEnvironment() const { return env_; }

private:
  friend class rEnvironment;
  rEnvironment* env_ = nullptr;
};

class rEnvironment {
public:
  enum KeyFlags { RunTime = 0, Persisted = 1 };

  // One key's record.
  struct Key {
    rString name;
    rBagEntry* entry = nullptr;
    int flags = RunTime;
  };

  rEnvironment();
  ~rEnvironment();
  rEnvironment(const rEnvironment&) = delete;
  rEnvironment& operator=(const rEnvironment&) = delete;

  // The environment of the process (lives until the process ends).
  static rEnvironment* GetGlobal();

  rMutex& GetMutex() const { return mutex_; }
  void Lock() const { mutex_.Lock(); }
  void Unlock() const { mutex_.Unlock(); }

  // True when the key (exact, case-sensitive) holds a value.
  bool IsSet(const rString& key) const;
  // The key's slot, created (flag 0, empty) when absent.
  rBagEntry** GetSlotPtr(const rString& key);
  // The key's entry, or null.
  rBagEntry* GetPtr(const rString& key) const;
  // The key's record, or null.
  Key* GetKeyPtr(const rString& key) const;
  // The key's flag word, 0 when absent.
  int GetKeyFlags(const rString& key) const;

  // Listeners of one key, called in registration order.
  void AddListener(const rString& key, rEnvListener* listener);
  void RemoveListener(rEnvListener* listener);
  void DoCallbacks(const rString& key, const rBagEntry* oldEntry, const rBagEntry* newEntry);

  // Puts entry (owned from now on) into the key's slot: lock, take the old
  // entry, run the callbacks with old and new, delete the old entry, store
  // the new one, set the key's flags, unlock.
  void SetEntry(const rString& key, rBagEntry* entry, int flag);

  // Typed access.
  // A copy of the key's value; a default T ("" or 0) when the key is absent
  // or holds another type.
  template <class T>
  static T GetValue(const rEnvironment* env, const rString& key);
  // Stores a copy of v under key with the given flag.
  template <class T>
  static void SetValue(rEnvironment* env, const rString& key, const T& v, int flag);
  // The key's value, created empty (without callbacks) when the key has none;
  // null when the key holds another type.
  template <class T>
  static T* GetOrCreate(rEnvironment* env, const rString& key);
  // Calls fn(T&) under the lock on the key's value (created empty when the
  // key has none); false, without calling, when the key holds another type.
  // Changes made here run no callbacks.
  template <class T, class Fn>
  static bool WithValue(rEnvironment* env, const rString& key, Fn&& fn);

  using StoreMap = rTStoreMap<rStoreString, rStoreString>;
  using StoreList = rTStoreList<rStoreString>;
  static StoreMap* GetStoreMap(rEnvironment* env, const rString& key) { return GetOrCreate<StoreMap>(env, key); }
  static StoreList* GetStoreList(rEnvironment* env, const rString& key) { return GetOrCreate<StoreList>(env, key); }
  // Other threads read these maps: change them here, and read them with
  // GetValue<StoreMap> (a copy taken under the lock).
  template <class Fn>
  static bool WithStoreMap(rEnvironment* env, const rString& key, Fn&& fn) {
    return WithValue<StoreMap>(env, key, std::forward<Fn>(fn));
  }

  // The file form. Read replaces the keys it finds (with callbacks) and keeps
  // the rest; a malformed document changes nothing and answers false.
  // Values that cannot be built are kept as raw XML; error then lists them
  // although the answer is true.
  bool Read(rStream& s, rString* error = nullptr);
  bool Write(rStream& s, rString* error = nullptr) const;
  // The <ENVIRONMENT> element of the persisted keys (the caller owns it).
  rXMLTree::Element* Serialize() const;
  // Files: writing replaces the file as a whole (the old file stays intact
  // when writing fails).
  bool Read(const char* path, rString* error = nullptr);
  bool Write(const char* path, rString* error = nullptr) const;

private:
  struct Impl;
  bool Apply(const rXMLTree::Element& root, rString* error);

  mutable rMutex mutex_;
  std::unique_ptr<Impl> impl_;
};

// Pointers (object or function pointers) for run-time sharing; they are never
// written to the file, whatever the flag.
template <class P>
void StoreEnvPointer(rEnvironment* env, const rString& key, P pointer, int flag = rEnvironment::RunTime) {
  static_assert(std::is_pointer_v<P>, "StoreEnvPointer holds pointers");
  if (!rASSERT(env)) return;
  env->SetEntry(key, new rBag::TEntry<P>(new P(pointer)), flag);
}

// The pointer stored under key, or null when absent or of another type.
template <class P>
P GetEnvPointer(const rEnvironment* env, const rString& key) {
  static_assert(std::is_pointer_v<P>, "GetEnvPointer reads pointers");
  if (!rASSERT(env)) return nullptr;
  rMutexLock lock(env->GetMutex());
  auto* e = dynamic_cast<rBag::TEntry<P>*>(env->GetPtr(key));
  return e && e->Get() ? *e->Get() : nullptr;
}

rStream& operator<<(rStream& s, const rEnvironment& env);
rStream& operator>>(rStream& s, rEnvironment& env);

// --- templates ----------------------------------------------------------------

template <class T>
T rEnvironment::GetValue(const rEnvironment* env, const rString& key) {
  if (!rASSERT(env)) return T();
  rMutexLock lock(env->GetMutex());
  auto* e = dynamic_cast<rBag::TEntry<T>*>(env->GetPtr(key));
  return e && e->Get() ? T(*e->Get()) : T();
}

template <class T>
void rEnvironment::SetValue(rEnvironment* env, const rString& key, const T& v, int flag) {
  if (!rASSERT(env)) return;
  env->SetEntry(key, new rBag::TEntry<T>(new T(v)), flag);
}

template <class T>
T* rEnvironment::GetOrCreate(rEnvironment* env, const rString& key) {
  if (!rASSERT(env)) return nullptr;
  rMutexLock lock(env->GetMutex());
  if (!env->GetPtr(key)) *env->GetSlotPtr(key) = new rBag::TEntry<T>(new T());
  auto* e = dynamic_cast<rBag::TEntry<T>*>(env->GetPtr(key));
  return e ? e->Get() : nullptr;
}

template <class T, class Fn>
bool rEnvironment::WithValue(rEnvironment* env, const rString& key, Fn&& fn) {
  if (!rASSERT(env)) return false;
  rMutexLock lock(env->GetMutex());
  T* v = GetOrCreate<T>(env, key);
  if (!v) return false;
  fn(*v);
  return true;
}
