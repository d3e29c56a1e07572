#pragma once
// Client resolvers that narrow what their source offers:
//   rTFilterPtrResolver<T,B>   only the objects of class T among the B objects
//                              of the source (T = B: everything, unchanged);
//   rTCondPtrResolver<B,C>     only the objects that pass a condition;
//   rTExcludeResolver<B>       every object but those of an excluded set.
// Each takes its valid flag from its source (false without one) and follows
// the source's Validate, Invalidate and Dismiss (rClientResolver). Without a
// source they resolve nothing, name nothing (an empty text, id 0) and walk
// nothing.
//
// The filter hands out T pointers (the B object converted by a run-time cast)
// and passes names and ids through unchanged.
#include <type_traits>

#include "rt/rtconditerator.h"
#include "rt/rtsorted.h"
#include "scene/rpointerresolver.h"

template <class T, class B = T>
class rTFilterPtrResolver : public rClientResolver {
public:
  explicit rTFilterPtrResolver(rPointerResolver* source = nullptr)
      : rClientResolver(source, source && source->IsValid()) {}
  ~rTFilterPtrResolver() override { DismissClients(); }

  void* ResolveName(const char* name) override { return source_ ? Cast(source_->ResolveName(name)) : nullptr; }
  void* ResolveID(unsigned id) override { return source_ ? Cast(source_->ResolveID(id)) : nullptr; }
  // The object's class is not tested.
  rString GetName(void* object) override { return source_ ? source_->GetName(object) : rString(); }
  unsigned GetID(void* object) override { return source_ ? source_->GetID(object) : 0u; }
  Iterator Begin() override { return Wrap(source_ ? source_->Begin() : Iterator()); }
  Iterator End() override { return Wrap(source_ ? source_->End() : Iterator()); }

  // The B object as a T, or null when it is not one.
  static T* Cast(void* object) {
    if constexpr (std::is_same_v<T, B>)
      return static_cast<T*>(object);
    else
      return object ? dynamic_cast<T*>(static_cast<B*>(object)) : nullptr;
  }

private:
  static bool IsT(const IEntry& entry, const int&) { return Cast(entry.GetPointer()) != nullptr; }
  Iterator Wrap(const Iterator& it) {
    if constexpr (std::is_same_v<T, B>)
      return it;
    else
      return Iterator(rTCondIterator<Iterator, int>(it, &IsT, 0));
  }
};

template <class B, class C>
class rTCondPtrResolver : public rClientResolver {
public:
  // A missing condition accepts every object.
  using Condition = bool (*)(B* object, const C& state);

  rTCondPtrResolver(Condition condition, const C& state, rPointerResolver* source)
      : rClientResolver(source, source && source->IsValid()), condition(condition), state(state) {}
  ~rTCondPtrResolver() override { DismissClients(); }

  void* ResolveName(const char* name) override { return Accepted(source_ ? source_->ResolveName(name) : nullptr); }
  void* ResolveID(unsigned id) override { return Accepted(source_ ? source_->ResolveID(id) : nullptr); }
  rString GetName(void* object) override {
    return source_ && Accepted(object) ? source_->GetName(object) : rString();
  }
  unsigned GetID(void* object) override { return source_ && Accepted(object) ? source_->GetID(object) : 0u; }
  Iterator Begin() override { return Wrap(source_ ? source_->Begin() : Iterator()); }
  Iterator End() override { return Wrap(source_ ? source_->End() : Iterator()); }

  const C& GetState() const { return state; }

protected:
  Condition condition;
  C state;

private:
  // object when it is not null and passes the condition, else null.
  void* Accepted(void* object) const {
    if (!object) return nullptr;
    if (condition && !condition(static_cast<B*>(object), state)) return nullptr;
    return object;
  }
  static bool EntryAccepted(const IEntry& entry, const rTCondPtrResolver* const& self) {
    return self->Accepted(entry.GetPointer()) != nullptr;
  }
  Iterator Wrap(const Iterator& it) {
    return Iterator(rTCondIterator<Iterator, const rTCondPtrResolver*>(it, &EntryAccepted, this));
  }
};

template <class B>
class rTExcludeResolver : public rTCondPtrResolver<B, rTSet<B*>*> {
  using Base = rTCondPtrResolver<B, rTSet<B*>*>;

public:
  // The set starts holding excluded; more objects may be added to it.
  rTExcludeResolver(B* excluded, rPointerResolver* source) : Base(&NotExcluded, &this->excluded, source) {
    this->excluded.Insert(excluded);
  }
  ~rTExcludeResolver() override { this->DismissClients(); }

  rTSet<B*>& GetExcluded() { return excluded; }

private:
  static bool NotExcluded(B* object, rTSet<B*>* const& set) { return set->FindIndex(object) < 0; }

  rTSet<B*> excluded;
};
