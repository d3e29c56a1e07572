#pragma once
// Targets of weak links. Every object that others may point at without
// owning it is a smart target; each link registers a listener with it and is
// told once, in registration order, when the target dies or is invalidated.
#include <cstddef>
#include <vector>

class rSmartPtrTarget;

class rSmartListener {
public:
  virtual ~rSmartListener() = default;
  // The target dies or was invalidated. The listener must not call
  // RemoveListener for itself from here: it is already off the list.
  virtual int TargetDied(rSmartPtrTarget* target) = 0;
  virtual rSmartPtrTarget* Target() const = 0;
};

class rSmartPtrTarget {
public:
  virtual ~rSmartPtrTarget() = default;
  virtual void AddListener(rSmartListener* l) = 0;
  virtual void RemoveListener(rSmartListener* l) = 0;
};

class rSmartTarget : public rSmartPtrTarget {
public:
  rSmartTarget() = default;
  // A copy is a new target: it has no listeners of its own.
  rSmartTarget(const rSmartTarget&) : rSmartPtrTarget() {}
  rSmartTarget& operator=(const rSmartTarget&) { return *this; }
  ~rSmartTarget() override;

  void AddListener(rSmartListener* l) override;
  void RemoveListener(rSmartListener* l) override;
  // Tells every listener as if the target died, and forgets them.
  void Invalidate();
  int ListenerCount() const { return int(listeners_.size() - head_); }

private:
  void NotifyAll();
  // Listeners in registration order; while notifying, the ones before head_
  // have been told. Each is taken off before it is told, so listeners may add
  // and remove registrations (their own slot moves) while the target dies.
  std::vector<rSmartListener*> listeners_;
  std::size_t head_ = 0;
};

// An intrusively counted object; the count starts at 0 and the object deletes
// itself when the last reference is released.
class rReferenceObject {
public:
  rReferenceObject() = default;
  rReferenceObject(const rReferenceObject&) : refCount_(0) {}
  rReferenceObject& operator=(const rReferenceObject&) { return *this; }
  virtual ~rReferenceObject() = default;

  void AddRef() { ++refCount_; }
  // Lowers the count: false while references are left; at zero or below it
  // deletes the object and answers true.
  bool Release() {
    if (--refCount_ > 0) return false;
    delete this;
    return true;
  }
  int GetRefCount() const { return refCount_; }

private:
  int refCount_ = 0;
};
