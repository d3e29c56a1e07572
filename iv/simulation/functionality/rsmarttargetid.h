#pragma once
// Placeholder targets: a weak pointer (rTSmartPtr) that must hold a stored
// reference before the object it will name exists (a behaviour's Id read from
// a file or taken from the component a copy was made of) holds one of these
// until the owner resolves it.
//
// rSmartTargetReference counts its holders and deletes itself when the last
// one lets go. The count starts at 1 for the pointer that receives the new
// object without registering with it (rSetStoredTarget); every further
// pointer that takes the target over (a copy of the pointer, a table that
// moves its entries) registers and adds one.
#include <cstdint>

#include "foundation/rsmarttarget.h"
#include "rt/rtsmartptr.h"

class rSmartTargetReference : public rSmartTarget {
public:
  rSmartTargetReference() = default;
  rSmartTargetReference(const rSmartTargetReference&) = delete;
  rSmartTargetReference& operator=(const rSmartTargetReference&) = delete;

  void AddListener(rSmartListener* l) override {
    rSmartTarget::AddListener(l);
    ++references_;
  }
  void RemoveListener(rSmartListener* l) override {
    rSmartTarget::RemoveListener(l);
    if (--references_ < 1) delete this;
  }
  std::int32_t GetReferences() const { return references_; }

private:
  std::int32_t references_ = 1;
};

// A stored reference: for behaviours, the Id within their component.
class rSmartTargetId : public rSmartTargetReference {
public:
  using Value = std::uintptr_t;
  explicit rSmartTargetId(Value value) : value_(value) {}
  Value GetValue() const { return value_; }

private:
  Value value_;
};

namespace rSmartTargetDetail {
// Reaches the protected target slot of a weak pointer through a derived
// class, which the language allows for member pointers.
template <class T>
struct Access : rTSmartPtr<T> {
  static void Store(rTSmartPtr<T>& p, rSmartPtrTarget* t) {
    (p.*(&Access::Unregister))();
    p.*(&Access::target) = t;
  }
};
}  // namespace rSmartTargetDetail

// Lets the pointer go of its old target and makes it hold a new placeholder
// with the stored value.
template <class T>
void rSetStoredTarget(rTSmartPtr<T>& p, rSmartTargetId::Value value) {
  rSmartTargetDetail::Access<T>::Store(p, new rSmartTargetId(value));
}

// The stored value when the pointer holds a placeholder; 0 otherwise.
template <class T>
rSmartTargetId::Value rGetStoredTarget(const rTSmartPtr<T>& p) {
  auto* id = dynamic_cast<rSmartTargetId*>(p.Target());
  return id ? id->GetValue() : 0;
}

// True when the pointer holds a placeholder.
template <class T>
bool rHoldsStoredTarget(const rTSmartPtr<T>& p) {
  return dynamic_cast<rSmartTargetId*>(p.Target()) != nullptr;
}
