#pragma once
// Polymorphic iteration: code that walks a collection without knowing the
// concrete iterator behind it uses the interface rTBaseIterator<T> through the
// value handle rTIterator<T>; rTPolyIterator<T,I> presents any concrete
// iterator I with element type T through that interface.
//
// A concrete iterator I usable here offers: operator* (T&), operator++ and
// operator-- (prefix), operator+= and operator-= (int), operator[] (int,
// giving T&), ==, !=, <, >, <=, >=, the difference I - I (int), Valid(),
// GetPos(), AtEnd() and copy construction. Every kind built on rTIteratorOps
// (rt/rtiteratorbase.h) does.
#include <type_traits>

#include "rt/rtiteratorbase.h"
#include "rt/rtqtable.h"

// The interface. The two forms of each pair behave the same; the handle uses
// the const element access, operator++, operator-- and the const Clone.
template <class T>
class rTBaseIterator : public rTIteratorBase<T> {
public:
  virtual ~rTBaseIterator() = default;

  // Element access (the address of the current element).
  virtual T* Get() = 0;
  virtual T* Get() const = 0;
  virtual T* operator->() = 0;
  virtual T* operator->() const = 0;
  // One step forwards and back.
  virtual rTBaseIterator& Next() = 0;
  virtual rTBaseIterator& operator++() = 0;
  virtual rTBaseIterator& Prev() = 0;
  virtual rTBaseIterator& operator--() = 0;
  // Forward(n) calls operator+=(n) through the interface and Backward(n)
  // operator-=(n), so they follow whatever a subclass makes of those.
  virtual rTBaseIterator& Forward(int n) = 0;
  virtual rTBaseIterator& operator+=(int n) = 0;
  virtual rTBaseIterator& Backward(int n) = 0;
  virtual rTBaseIterator& operator-=(int n) = 0;
  // The element n steps ahead; the iterator does not move.
  virtual T* operator[](int n) = 0;
  virtual T* operator[](int n) const = 0;
  // New iterators n steps ahead or back, owned by the caller (hand them to an
  // rTIterator<T>).
  virtual rTBaseIterator* operator+(int n) = 0;
  virtual rTBaseIterator* operator+(int n) const = 0;
  virtual rTBaseIterator* operator-(int n) = 0;
  virtual rTBaseIterator* operator-(int n) const = 0;
  // GetPos of this minus GetPos of other.
  virtual int operator-(const rTBaseIterator& other) const = 0;
  virtual bool operator==(const rTBaseIterator& other) const = 0;
  virtual bool operator!=(const rTBaseIterator& other) const = 0;
  virtual bool operator<(const rTBaseIterator& other) const = 0;
  virtual bool operator>(const rTBaseIterator& other) const = 0;
  virtual bool operator<=(const rTBaseIterator& other) const = 0;
  virtual bool operator>=(const rTBaseIterator& other) const = 0;
  // Attached to a collection.
  virtual bool Valid() const = 0;
  // Elements before the current position; the element count at the end.
  virtual int GetPos() const = 0;
  virtual bool AtEnd() const = 0;
  // A new iterator of the same kind at the same place, owned by the caller.
  virtual rTBaseIterator* Clone() = 0;
  virtual rTBaseIterator* Clone() const = 0;
};

// The adapter: its state is the I it is. Comparing with an iterator of another
// concrete kind answers "not equal"; ordering or difference across kinds
// throws std::bad_cast.
template <class T, class I>
class rTPolyIterator : public rTBaseIterator<T>, public I {
  using Base = rTBaseIterator<T>;

public:
  explicit rTPolyIterator(const I& it) : I(it) {}
  rTPolyIterator(const rTPolyIterator& o) : Base(), I(o.Concrete()) {}

  T* Get() override { return &*Concrete(); }
  T* Get() const override { return &*Concrete(); }
  T* operator->() override { return &*Concrete(); }
  T* operator->() const override { return &*Concrete(); }
  Base& Next() override { ++Concrete(); return *this; }
  Base& operator++() override { ++Concrete(); return *this; }
  Base& Prev() override { --Concrete(); return *this; }
  Base& operator--() override { --Concrete(); return *this; }
  Base& Forward(int n) override { return static_cast<Base&>(*this).operator+=(n); }
  Base& operator+=(int n) override { Concrete() += n; return *this; }
  Base& Backward(int n) override { return static_cast<Base&>(*this).operator-=(n); }
  Base& operator-=(int n) override { Concrete() -= n; return *this; }
  T* operator[](int n) override { return &Concrete()[n]; }
  T* operator[](int n) const override { return &Concrete()[n]; }
  Base* operator+(int n) override { return Moved(n); }
  Base* operator+(int n) const override { return Moved(n); }
  Base* operator-(int n) override { return Moved(n, true); }
  Base* operator-(int n) const override { return Moved(n, true); }

  int operator-(const Base& o) const override { return Concrete() - Same(o); }
  bool operator==(const Base& o) const override {
    const rTPolyIterator* p = dynamic_cast<const rTPolyIterator*>(&o);
    return p && Concrete() == p->Concrete();
  }
  bool operator!=(const Base& o) const override {
    const rTPolyIterator* p = dynamic_cast<const rTPolyIterator*>(&o);
    return !p || Concrete() != p->Concrete();
  }
  bool operator<(const Base& o) const override { return Concrete() < Same(o); }
  bool operator>(const Base& o) const override { return Concrete() > Same(o); }
  bool operator<=(const Base& o) const override { return Concrete() <= Same(o); }
  bool operator>=(const Base& o) const override { return Concrete() >= Same(o); }

  bool Valid() const override { return Concrete().Valid(); }
  int GetPos() const override { return Concrete().GetPos(); }
  bool AtEnd() const override { return Concrete().AtEnd(); }
  Base* Clone() override { return new rTPolyIterator(*this); }
  Base* Clone() const override { return new rTPolyIterator(*this); }

  I& Concrete() { return *this; }
  const I& Concrete() const { return *this; }

private:
  // Throws std::bad_cast when other is of another concrete kind.
  const I& Same(const Base& other) const { return dynamic_cast<const rTPolyIterator&>(other).Concrete(); }
  // A copy moved by n through the interface.
  Base* Moved(int n, bool back = false) const {
    Base* copy = new rTPolyIterator(*this);
    if (back)
      copy->operator-=(n);
    else
      copy->operator+=(n);
    return copy;
  }
};

// The value handle: owns one implementation, never null; copying copies it.
// The default handle stands at the end of no table: not Valid, AtEnd, and
// equal to every other default handle.
template <class T>
class rTIterator : public rTIteratorBase<T> {
public:
  using value_type = T;
  using Impl = rTBaseIterator<T>;

  rTIterator() : impl_(new rTPolyIterator<T, rTTableIterator<T, rTQTable<T>>>(rTTableIterator<T, rTQTable<T>>())) {}
  // Wraps a concrete iterator.
  template <class I>
    requires(!std::is_pointer_v<I> && !std::is_base_of_v<rTIterator, I> && !std::is_base_of_v<Impl, I>)
  rTIterator(const I& it) : impl_(new rTPolyIterator<T, I>(it)) {}
  // Adopts an implementation (the result of Clone, operator+ or operator-).
  explicit rTIterator(Impl* impl) : impl_(impl) {
    if (!impl_) impl_ = rTIterator().Release();
  }
  rTIterator(const rTIterator& o) : impl_(static_cast<const Impl*>(o.impl_)->Clone()) {}
  rTIterator& operator=(const rTIterator& o) {
    if (this != &o) {
      Impl* fresh = static_cast<const Impl*>(o.impl_)->Clone();
      delete impl_;
      impl_ = fresh;
    }
    return *this;
  }
  ~rTIterator() { delete impl_; }

  T& operator*() const { return *static_cast<const Impl*>(impl_)->Get(); }
  T* operator->() const { return static_cast<const Impl*>(impl_)->Get(); }
  rTIterator& operator++() { ++*impl_; return *this; }
  rTIterator& operator--() { --*impl_; return *this; }
  rTIterator operator++(int) { rTIterator old(*this); ++*impl_; return old; }
  rTIterator operator--(int) { rTIterator old(*this); --*impl_; return old; }
  rTIterator& operator+=(int n) { *impl_ += n; return *this; }
  rTIterator& operator-=(int n) { *impl_ -= n; return *this; }
  rTIterator operator+(int n) const { return rTIterator(*static_cast<const Impl*>(impl_) + n); }
  rTIterator operator-(int n) const { return rTIterator(*static_cast<const Impl*>(impl_) - n); }
  T& operator[](int n) const { return *(*static_cast<const Impl*>(impl_))[n]; }

  int operator-(const rTIterator& o) const { return *impl_ - *o.impl_; }
  bool operator==(const rTIterator& o) const { return *impl_ == *o.impl_; }
  bool operator!=(const rTIterator& o) const { return *impl_ != *o.impl_; }
  bool operator<(const rTIterator& o) const { return *impl_ < *o.impl_; }
  bool operator>(const rTIterator& o) const { return *impl_ > *o.impl_; }
  bool operator<=(const rTIterator& o) const { return *impl_ <= *o.impl_; }
  bool operator>=(const rTIterator& o) const { return *impl_ >= *o.impl_; }

  bool AtEnd() const { return impl_->AtEnd(); }
  int GetPos() const { return impl_->GetPos(); }
  bool Valid() const { return impl_->Valid(); }
  Impl& GetImpl() const { return *impl_; }

private:
  Impl* Release() {
    Impl* p = impl_;
    impl_ = nullptr;
    return p;
  }
  Impl* impl_;
};
