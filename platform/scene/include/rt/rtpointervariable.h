#pragma once
// The typed reference variables:
//   rTPointerVariable<T,U,P>       one reference to a T, resolved among the U
//                                  objects of a source resolver, held in P;
//   rTPointerListVariable<T,L,B>   references to T objects (among B objects)
//                                  in a smart list L;
//   rTReferenceVariable<T>         a variable that refers to an object for the
//                                  property sheet; the reference is not stored.
//
// The holder P of a pointer variable is rTSmartPtr<T> (the default: it is
// cleared when the target dies), rTSmartCallback<T,O> (also tells its owner)
// or a plain T*. A plain pointer is never cleared, so it is refused for
// targets that can die (every smart target): such a target is held weakly.
#include <type_traits>
#include <typeinfo>

#include "foundation/rassert.h"
#include "rt/rtptrresolver.h"
#include "rt/rtsmartlist.h"
#include "rt/rtsmartptr.h"
#include "scene/rpointervariable.h"
#include "scene/rtypename.h"


template <class T, class U = T, class P = rTSmartPtr<T>>
class rTPointerVariable : public rPointerVariable {
  static_assert(!(std::is_same_v<P, T*> && std::is_base_of_v<rSmartPtrTarget, T>),
                "a plain pointer is never cleared: hold a target that can die in rTSmartPtr<T> or rTSmartCallback<T,O>");

public:
  // The holder is the owner's member; the owner may read it directly.
  rTPointerVariable(const char* name, P* holder, rPointerResolver* source)
      : rPointerVariable(name, nullptr), holder(holder), owns(false), filter(source) {
    rASSERT(holder != nullptr);
    SetResolver(&filter);
  }
  // The variable holds the target itself.
  rTPointerVariable(const char* name, rPointerResolver* source)
      : rPointerVariable(name, nullptr), holder(new P()), owns(true), filter(source) {
    SetResolver(&filter);
  }
  ~rTPointerVariable() override {
    SetResolver(nullptr);
    if (owns) delete holder;
  }

  // A variable with its own holder, over the same source, with the same
  // reference (by its text).
  rVariable* Clone() const override {
    auto* self = const_cast<rTPointerVariable*>(this);
    auto* copy = new rTPointerVariable(GetName().c_str(), self->filter.GetResolver());
    copy->SetFlags(GetFlags());
    copy->SetGroup(GetGroup());
    copy->CopyFromPtrVar(self);
    return copy;
  }
  // The holder, after resolving a stored reference.
  void* GetPtr() override {
    GetValue();
    return holder;
  }
  const char* GetTypeName() const override { return rRuntimeClassName(typeid(*this)); }
  // The resolver of U objects behind the variable's own filter.
  void SetSourceResolver(rPointerResolver* source) override { filter.SetResolver(source); }
  // target is a T (as the filter hands it out), or null.
  void AssignTarget(void* target) override { *holder = static_cast<T*>(target); }
  void* GetRawTarget() const override { return Target(); }

  // The target after resolving a stored reference; null when there is none.
  T* Get() {
    GetValue();
    return Target();
  }
  // Stores t and tells the listeners.
  void Set(T* t) {
    *holder = t;
    NotifyValueSet();
  }

  P* GetHolder() const { return holder; }
  rTFilterPtrResolver<T, U>& GetFilter() { return filter; }

private:
  T* Target() const {
    if (!holder) return nullptr;
    if constexpr (std::is_pointer_v<P>)
      return *holder;
    else
      return holder->Get();
  }

  P* holder;
  bool owns;
  rTFilterPtrResolver<T, U> filter;
};

template <class T, class L = rTSmartList<T, T, T>, class B = T>
class rTPointerListVariable : public rPointerListVariable {
public:
  // The list is the owner's member; with none the variable keeps its own.
  // The owner gives the filter its source later (GetFilter().SetResolver).
  rTPointerListVariable(const char* name, L* list)
      : rPointerListVariable(name), filter(nullptr), list(list ? list : new L()), owns(list == nullptr) {
    SetRes(&filter);
  }
  ~rTPointerListVariable() override {
    SetRes(nullptr);
    if (owns) delete list;
  }

  // A variable with its own list, over the same source, with the same
  // references (by their texts).
  rVariable* Clone() const override {
    auto* self = const_cast<rTPointerListVariable*>(this);
    auto* copy = new rTPointerListVariable(GetName().c_str(), nullptr);
    copy->SetFlags(GetFlags());
    copy->SetGroup(GetGroup());
    copy->filter.SetResolver(self->filter.GetResolver());
    copy->CopyFromPtrListVar(self);
    return copy;
  }
  void* GetPtr() override { return list; }
  const char* GetTypeName() const override { return rRuntimeClassName(typeid(*this)); }

  int GetCount() override { return list->Count(); }
  // Removes entry index; false, and nothing changes, outside the list.
  bool RemoveAt(int index) override {
    if (index < 0 || index >= list->Count()) return false;
    list->RemoveAt(index);
    NotifyChange();
    return true;
  }
  bool Swap(int a, int b) override {
    if (!rASSERT(InList(a) && InList(b))) return false;
    list->Swap(a, b);
    NotifyChange();
    return true;
  }
  // Moves entry from in front of the entry at to (to = count: to the end).
  bool Move(int from, int to) override {
    if (!rASSERT(InList(from) && to >= 0 && to <= list->Count())) return false;
    if (from != to) list->Move(from, to);
    NotifyChange();
    return true;
  }
  void* GetRawAt(int index) override { return GetAt(index); }
  bool AddRaw(void* object) override { return AddT(static_cast<T*>(object)); }
  bool RemoveRaw(void* object) override { return RemoveT(static_cast<T*>(object)); }
  bool InsertRaw(void* object, int index) override { return InsertT(static_cast<T*>(object), index); }
  bool SetRawAt(int index, void* object) override { return SetT(index, static_cast<T*>(object)); }

  // The typed operations; a B that is not a T enters as an empty entry.
  T* GetAt(int index) {
    if (!rASSERT(InList(index))) return nullptr;
    return (*list)[index].Get();
  }
  bool Add(B* object) { return AddT(Cast(object)); }
  bool Remove(B* object) { return RemoveT(Cast(object)); }
  bool Insert(B* object, int index) { return InsertT(Cast(object), index); }
  bool SetAt(int index, B* object) { return SetT(index, Cast(object)); }

  L* GetList() const { return list; }
  rTFilterPtrResolver<T, B>& GetFilter() { return filter; }

private:
  static T* Cast(B* object) {
    if constexpr (std::is_same_v<T, B>)
      return object;
    else
      return object ? dynamic_cast<T*>(object) : nullptr;
  }
  bool InList(int index) const { return index >= 0 && index < list->Count(); }
  bool AddT(T* object) {
    list->Add(object);
    NotifyChange();
    return true;
  }
  bool InsertT(T* object, int index) {
    if (!rASSERT(index >= 0 && index <= list->Count())) return false;
    list->InsertAt(object, index);
    NotifyChange();
    return true;
  }
  bool RemoveT(T* object) {
    int i = list->Find(object);
    if (i < 0) return false;
    list->RemoveAt(i);
    NotifyChange();
    return true;
  }
  // No notification: the caller replaces an entry in place.
  bool SetT(int index, T* object) {
    if (!rASSERT(InList(index))) return false;
    (*list)[index] = object;
    return true;
  }

  rTFilterPtrResolver<T, B> filter;
  L* list;
  bool owns;
};

template <class T>
class rTReferenceVariable : public rVariable {
public:
  rTReferenceVariable(const char* name, T* target) : rVariable(name), target(target) {}

  rVariable* Clone() const override {
    auto* copy = new rTReferenceVariable(GetName().c_str(), target);
    copy->SetFlags(GetFlags());
    copy->SetGroup(GetGroup());
    return copy;
  }
  void* GetPtr() override { return target; }
  // The reference is not stored: the value text is an empty item "" that is
  // read and ignored, so the variable block stays a well-formed key list.
  bool ReadValue(rStream* s) override {
    rString ignored;
    return s && ignored.Read(*s);
  }
  bool WriteValue(rStream* s) override {
    if (!s) return false;
    rString().Write(*s);
    return true;
  }
  const char* GetTypeName() const override { return rRuntimeClassName(typeid(*this)); }
  const rFuncUtil* GetValType() const override { return nullptr; }

  T* Get() const { return target; }

private:
  T* target;
};
