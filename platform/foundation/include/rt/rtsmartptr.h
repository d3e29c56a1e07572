#pragma once
// Weak links: rTSmartPtr watches a smart target without owning it and is
// cleared when the target dies; rTSmartCallback also tells an owner object
// through a member-function pointer. A pointer is registered with exactly
// the target it holds: unregistered on reassignment and destruction, cleared
// without unregistering when the target dies.
#include "foundation/rassert.h"
#include "foundation/rexception.h"
#include "foundation/rsmarttarget.h"
#include "foundation/rtexthook.h"

// Access through an empty counted reference.
class rSmartPtrException : public rException {
public:
  rSmartPtrException() : rException(rLocalText("Illegal smart pointer access")) {}
  const char* GetType() const override { return "rSmartPtrException"; }
};

template <class T>
class rTSmartPtr : public rSmartListener {
public:
  rTSmartPtr() = default;
  rTSmartPtr(T* object) : target(Part(object)) { Register(); }
  rTSmartPtr(const rTSmartPtr& o) : rSmartListener(), target(o.target) { Register(); }
  ~rTSmartPtr() override { Unregister(); }

  rTSmartPtr& operator=(const rTSmartPtr& o) {
    Retarget(o.target);
    return *this;
  }
  rTSmartPtr& operator=(T* object) {
    Set(object);
    return *this;
  }
  // Assigning the watched object again unregisters and registers once more,
  // so the pointer stays registered exactly once.
  void Set(T* object) { Retarget(Part(object)); }

  // The target as a T, or null when empty or not a T.
  T* Get() const { return target ? dynamic_cast<T*>(target) : nullptr; }
  // Access that expects a target: an empty pointer is a reported fault and
  // answers null.
  T* operator->() const {
    if (!rGlobalAssert(target != nullptr, __FILE__, __LINE__, "access through an empty smart pointer"))
      return nullptr;
    return static_cast<T*>(target);
  }
  T& operator*() const { return *operator->(); }
  bool IsNull() const { return target == nullptr; }
  explicit operator bool() const { return target != nullptr; }

  // The target is going away: forget it without unregistering.
  int TargetDied(rSmartPtrTarget*) override {
    target = nullptr;
    return 0;
  }
  rSmartPtrTarget* Target() const override { return target; }

  friend bool operator==(const rTSmartPtr& a, const rTSmartPtr& b) { return a.target == b.target; }

protected:
  static rSmartPtrTarget* Part(T* object) { return object; }
  void Register() {
    if (target) target->AddListener(this);
  }
  void Unregister() {
    if (target) target->RemoveListener(this);
  }
  void Retarget(rSmartPtrTarget* t) {
    Unregister();
    target = t;
    Register();
  }

  rSmartPtrTarget* target = nullptr;
};

// A weak link that tells its owner when the target dies. The handler is a
// member function of the owner: int (rSmartPtrTarget* dead, rTSmartCallback* self).
template <class T, class O>
class rTSmartCallback : public rTSmartPtr<T> {
  using Base = rTSmartPtr<T>;

public:
  using Handler = int (O::*)(rSmartPtrTarget* deadTarget, rTSmartCallback* self);

  rTSmartCallback() = default;
  rTSmartCallback(T* object) : Base(object) {}
  rTSmartCallback(T* object, O* owner, Handler handler) : Base(object), owner(owner), handler(handler) {}
  rTSmartCallback(const rTSmartCallback& o) : Base(o), owner(o.owner), handler(o.handler) {}

  // Takes the other's target; an entry that has an owner keeps it, one
  // without takes the other's owner and handler.
  rTSmartCallback& operator=(const rTSmartCallback& o) {
    Base::operator=(o);
    if (!owner && o.owner) {
      owner = o.owner;
      handler = o.handler;
    }
    return *this;
  }
  rTSmartCallback& operator=(T* object) {
    Base::Set(object);
    return *this;
  }

  void SetOwner(O* o, Handler h) {
    owner = o;
    handler = h;
  }
  O* GetOwner() const { return owner; }
  Handler GetHandler() const { return handler; }

  int TargetDied(rSmartPtrTarget* dead) override {
    rSmartPtrTarget* t = this->target;
    this->target = nullptr;
    if (!owner || !handler) return 0;
    return (owner->*handler)(t ? t : dead, this);
  }

  friend bool operator==(const rTSmartCallback& a, const rTSmartCallback& b) { return a.target == b.target; }

private:
  O* owner = nullptr;
  Handler handler = nullptr;
};
