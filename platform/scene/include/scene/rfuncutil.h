#pragma once
// Value-type descriptors: one shared object per value type, compared by
// address. Variables answer theirs through GetValType; the expression
// language uses them for its types and casts, and to hold values of a type it
// only knows by descriptor (function results, constants).
#include <cstddef>
#include <new>
#include <type_traits>

#include "foundation/rstring.h"

class rFuncUtil {
public:
  explicit rFuncUtil(const char* name, std::size_t size = 0) : name_(name), size_(size) {}
  virtual ~rFuncUtil() = default;
  rFuncUtil(const rFuncUtil&) = delete;
  rFuncUtil& operator=(const rFuncUtil&) = delete;
  const char* GetName() const { return name_; }
  // sizeof the value; 0 for descriptors that cannot hold a value.
  std::size_t GetSize() const { return size_; }

  // Raw value handling. p points to GetSize() suitably aligned bytes.
  // Construct makes the type's default value there; Destroy ends it.
  virtual void Construct(void* p) const { (void)p; }
  virtual void Destroy(void* p) const { (void)p; }
  // *dst = *src; both hold constructed values of this type.
  virtual void Copy(void* dst, const void* src) const {
    (void)dst;
    (void)src;
  }
  // Exact comparison of two values of this type.
  virtual bool Equal(const void* a, const void* b) const {
    (void)a;
    (void)b;
    return false;
  }
  // The value as text: numbers in the C locale (doubles in the shortest
  // round-trip form), bool as "1"/"0", strings unquoted, vectors and matrices
  // in their number text. Empty for types without a text form.
  virtual rString ToText(const void* v) const {
    (void)v;
    return rString();
  }

private:
  const char* name_;
  std::size_t size_;
};

// A descriptor for any default-constructible, copyable T.
template <class T>
class rTValueFuncUtil : public rFuncUtil {
public:
  explicit rTValueFuncUtil(const char* name) : rFuncUtil(name, sizeof(T)) {}
  void Construct(void* p) const override {
    if constexpr (std::is_default_constructible_v<T>) ::new (p) T();
  }
  void Destroy(void* p) const override {
    if constexpr (std::is_default_constructible_v<T>) static_cast<T*>(p)->~T();
  }
  void Copy(void* dst, const void* src) const override {
    if constexpr (std::is_copy_assignable_v<T>) *static_cast<T*>(dst) = *static_cast<const T*>(src);
  }
  bool Equal(const void* a, const void* b) const override {
    if constexpr (requires(const T& x, const T& y) { bool(x == y); })
      return *static_cast<const T*>(a) == *static_cast<const T*>(b);
    else
      return a == b;
  }
};

template <class T>
class rTFuncUtil : public rFuncUtil {
public:
  // Types without a specialisation below (pointers, program types) get a
  // descriptor of their own named "value".
  static const rFuncUtil* GetGlobal() {
    static const rTValueFuncUtil<T> d("value");
    return &d;
  }
};

class rVector;
class rMatrix;
class rUri;

// The expression types live in the scene library, so that every module
// sees the same descriptor object.
template <> const rFuncUtil* rTFuncUtil<int>::GetGlobal();
template <> const rFuncUtil* rTFuncUtil<double>::GetGlobal();
template <> const rFuncUtil* rTFuncUtil<bool>::GetGlobal();
template <> const rFuncUtil* rTFuncUtil<rString>::GetGlobal();
template <> const rFuncUtil* rTFuncUtil<rVector>::GetGlobal();
template <> const rFuncUtil* rTFuncUtil<rMatrix>::GetGlobal();
template <> const rFuncUtil* rTFuncUtil<rUri>::GetGlobal();
template <> const rFuncUtil* rTFuncUtil<short>::GetGlobal();
