#pragma once
// Resolver entry iterators: a concrete iterator over any collection of a
// resolver's objects becomes an iterator whose element is an
// rPointerResolver::IEntry. rTPtrResolverAdapterIterator<It> is for
// collections of pointers to the objects, rTRefResolverAdapterIterator<It> for
// collections of the objects themselves.
//
// The adapter is an It with three more fields: the resolver whose names and
// ids the entry reports, the one entry object, and the offset of an indexed
// access. The entry always describes the adapter's element at the moment it
// is asked; name and id go back to the resolver each time, nothing is cached.
// Copying an adapter gives the copy its own entry.
//
// Indexed access it[n] answers the entry with offset n: it describes the
// element n ahead until the next element access or move resets the offset.
// The It part itself never moves for it.
//
// Movement, Valid, GetPos, AtEnd, the difference, equality and ordering are
// those of the It part; resolver, entry and offset play no part in them.
#include <memory>

#include "scene/rpointerresolver.h"

template <class It, bool ByReference>
class rTResolverAdapterIterator : public It {
public:
  using value_type = rPointerResolver::IEntry;

  class EntryT : public rPointerResolver::IEntry {
  public:
    explicit EntryT(const rTResolverAdapterIterator* owner) : owner(owner) {}
    EntryT(const EntryT&) = delete;
    EntryT& operator=(const EntryT&) = delete;

    void* GetPointer() const override { return owner->Object(); }
    rString GetName() const override {
      return owner->resolver ? owner->resolver->GetName(GetPointer()) : rString();
    }
    int GetID() const override { return owner->resolver ? int(owner->resolver->GetID(GetPointer())) : 0; }

    const rTResolverAdapterIterator* owner;
  };

  rTResolverAdapterIterator(const It& it, rPointerResolver* resolver) : It(it), resolver(resolver), entry(this) {}
  rTResolverAdapterIterator(const rTResolverAdapterIterator& o)
      : It(o.Part()), resolver(o.resolver), entry(this), offset(o.offset) {}
  rTResolverAdapterIterator& operator=(const rTResolverAdapterIterator& o) {
    Part() = o.Part();
    resolver = o.resolver;
    offset = o.offset;
    return *this;  // the entry stays this adapter's
  }

  // Element access: the entry, describing the current element.
  rPointerResolver::IEntry& operator*() const {
    offset = 0;
    return entry;
  }
  rPointerResolver::IEntry* operator->() const { return &operator*(); }
  // The entry, describing the element n ahead (see the head of the file).
  rPointerResolver::IEntry& operator[](int n) const {
    offset = n;
    return entry;
  }

  rTResolverAdapterIterator& operator++() { return Moved(++Part()); }
  rTResolverAdapterIterator& operator--() { return Moved(--Part()); }
  rTResolverAdapterIterator operator++(int) {
    rTResolverAdapterIterator old(*this);
    ++*this;
    return old;
  }
  rTResolverAdapterIterator operator--(int) {
    rTResolverAdapterIterator old(*this);
    --*this;
    return old;
  }
  rTResolverAdapterIterator& operator+=(int n) { return Moved(Part() += n); }
  rTResolverAdapterIterator& operator-=(int n) { return Moved(Part() -= n); }
  rTResolverAdapterIterator operator+(int n) const {
    rTResolverAdapterIterator c(*this);
    c += n;
    return c;
  }
  rTResolverAdapterIterator operator-(int n) const {
    rTResolverAdapterIterator c(*this);
    c -= n;
    return c;
  }
  int operator-(const rTResolverAdapterIterator& o) const { return Part() - o.Part(); }
  bool operator==(const rTResolverAdapterIterator& o) const { return Part() == o.Part(); }
  bool operator!=(const rTResolverAdapterIterator& o) const { return !(Part() == o.Part()); }
  bool operator<(const rTResolverAdapterIterator& o) const { return Part() < o.Part(); }
  bool operator>(const rTResolverAdapterIterator& o) const { return Part() > o.Part(); }
  bool operator<=(const rTResolverAdapterIterator& o) const { return Part() <= o.Part(); }
  bool operator>=(const rTResolverAdapterIterator& o) const { return Part() >= o.Part(); }

  It& Part() { return *this; }
  const It& Part() const { return *this; }
  rPointerResolver* GetResolver() const { return resolver; }

  // The object of the element the entry describes.
  void* Object() const {
    if (offset == 0) return ObjectOf(*Part());
    It c(Part());
    c += offset;
    return ObjectOf(*c);
  }

private:
  template <class E>
  static void* ObjectOf(E&& element) {
    if constexpr (ByReference)
      return const_cast<void*>(static_cast<const void*>(std::addressof(element)));
    else
      return const_cast<void*>(static_cast<const void*>(element));
  }
  rTResolverAdapterIterator& Moved(const It&) {
    offset = 0;
    return *this;
  }

  rPointerResolver* resolver;
  mutable EntryT entry;
  mutable int offset = 0;
};

// Over a collection of pointers to the objects: the object is the element.
template <class It>
using rTPtrResolverAdapterIterator = rTResolverAdapterIterator<It, false>;
// Over a collection of the objects: the object is the element's address.
template <class It>
using rTRefResolverAdapterIterator = rTResolverAdapterIterator<It, true>;

// The resolver handle over a concrete iterator, for Begin and End.
template <class It>
rPointerResolver::Iterator rPtrResolverIterator(const It& it, rPointerResolver* resolver) {
  return rPointerResolver::Iterator(rTPtrResolverAdapterIterator<It>(it, resolver));
}
template <class It>
rPointerResolver::Iterator rRefResolverIterator(const It& it, rPointerResolver* resolver) {
  return rPointerResolver::Iterator(rTRefResolverAdapterIterator<It>(it, resolver));
}
