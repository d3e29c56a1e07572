#pragma once
// rTSmartRefPtr: an owning, intrusively counted reference to an
// rReferenceObject. The object starts with count 0; the first reference
// brings it to 1 and the last release deletes it.
#include "foundation/rsmarttarget.h"
#include "rt/rtsmartptr.h"

template <class T>
class rTSmartRefPtr {
public:
  rTSmartRefPtr() = default;
  rTSmartRefPtr(T* object) : object_(object) {
    if (object_) object_->AddRef();
  }
  rTSmartRefPtr(const rTSmartRefPtr& o) : rTSmartRefPtr(o.object_) {}
  ~rTSmartRefPtr() { Reset(); }

  // The new object gains its reference before the old one loses its own, so
  // assigning the held object to itself keeps it alive.
  rTSmartRefPtr& operator=(T* object) {
    if (object) object->AddRef();
    T* old = object_;
    object_ = object;
    if (old) old->Release();
    return *this;
  }
  rTSmartRefPtr& operator=(const rTSmartRefPtr& o) { return *this = o.object_; }

  T* Get() const { return object_; }
  bool IsNull() const { return object_ == nullptr; }
  explicit operator bool() const { return object_ != nullptr; }
  T* operator->() const {
    if (!object_) throw rSmartPtrException();
    return object_;
  }
  T& operator*() const { return *operator->(); }
  friend bool operator==(const rTSmartRefPtr& a, const rTSmartRefPtr& b) { return a.object_ == b.object_; }

private:
  void Reset() {
    T* old = object_;
    object_ = nullptr;
    if (old) old->Release();
  }

  T* object_ = nullptr;
};
