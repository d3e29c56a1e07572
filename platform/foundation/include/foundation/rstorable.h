#pragma once
// Storables: values that write themselves as one XML element and are built
// again from one. A registry maps element names to creators, so a reader can
// build any registered value from its element; bag entries own one value each
// (the environment keeps its values in them).
//
// Each storable type T offers:
//   static const char* GetXMLName();             its element name
//   explicit T(const rXMLTree::Element*);        throws rStorableException on
//                                                null or malformed content
//   rXMLTree::Element* Serialize() const;        a new element, caller owns it
// and derives rTStoreBase<T>, which keeps T registered while the module that
// uses it is loaded. The containers rTStoreList and rTStoreMap are in
// "rt/rtstore.h".
#include <cstdint>
#include <type_traits>

#include "foundation/rexception.h"
#include "foundation/rmatrix.h"
#include "foundation/rstring.h"
#include "foundation/rvector.h"
#include "foundation/rxmltree.h"
#include "rt/rtsorted.h"

class rStorable {
public:
  // The storable word: this value for exactly the object's lifetime.
  static constexpr std::uint32_t kStorableWord = 0x5103AB1E;

  rStorable() noexcept : storableWord(kStorableWord) {}
  // A copy takes the source's word unchanged; assignment leaves it alone.
  rStorable(const rStorable& other) noexcept : storableWord(other.storableWord) {}
  rStorable& operator=(const rStorable&) noexcept { return *this; }
  virtual ~rStorable();

  // A new element describing the value (the caller owns it), or null.
  virtual rXMLTree::Element* Serialize() const = 0;

  bool IsLiveStorable() const { return storableWord == kStorableWord; }

  std::uint32_t storableWord;
};

// One owned value of any type; the environment's slots hold these.
class rBagEntry {
public:
  explicit rBagEntry(void* v = nullptr) : value(v) {}
  rBagEntry(const rBagEntry&) = delete;
  rBagEntry& operator=(const rBagEntry&) = delete;
  virtual ~rBagEntry();
  // A new entry holding a new copy of the value.
  virtual rBagEntry* Clone() const = 0;
  // The value's storable part; null for values that are not storable
  // (pointers) or when there is no value.
  virtual rStorable* GetStorable() const = 0;

  void* value;
};

namespace rBag {
// The entry for values of type T (storables, and also plain pointers, which
// are held in a cell of their own and never written to a file).
template <class T>
class TEntry : public rBagEntry {
public:
  // Takes ownership of v.
  explicit TEntry(T* v) : rBagEntry(v) {}
  ~TEntry() override { delete Get(); }
  T* Get() const { return static_cast<T*>(value); }
  TEntry* Clone() const override { return new TEntry(Get() ? new T(*Get()) : nullptr); }
  rStorable* GetStorable() const override {
    if constexpr (std::is_base_of_v<rStorable, T>)
      return Get();
    else
      return nullptr;
  }
};
}  // namespace rBag

// The registry: element name -> creator (rTMap keeps the value type first).
using rStorableCreator = rBagEntry* (*)(const rXMLTree::Element*);
using rStorableRegistry = rTMap<rStorableCreator, rString>;
// A type's registration callback: insert true registers, false unregisters.
using rRegCallback = void (*)(rStorableRegistry* registry, bool insert);

// Registers a type for its lifetime: the callback is called with the registry
// and true when the sentry is made, with false when it is destroyed. Calls are
// serialised by the registry's lock.
class rRegSentry {
public:
  explicit rRegSentry(rRegCallback callback);
  ~rRegSentry();
  rRegSentry(const rRegSentry&) = delete;
  rRegSentry& operator=(const rRegSentry&) = delete;

private:
  rRegCallback callback_;
};

// The creator registered under name, or null.
rStorableCreator rFindStorableCreator(const char* name);
// A new entry holding the value built from element by its registered
// creator. Throws rStorableException for a null or unregistered element, and
// passes on the creator's exception for malformed content.
rBagEntry* rCreateStorable(const rXMLTree::Element* element);

// Keeps a sentry referenced (does nothing).
void rTouchSentry(const rRegSentry* sentry);

// The registration callback and creator of one storable type.
template <class T>
struct rTStoreRegistration {
  static rBagEntry* Create(const rXMLTree::Element* element) { return new rBag::TEntry<T>(new T(element)); }
  static void Callback(rStorableRegistry* registry, bool insert) {
    if (!registry) return;
    if (insert) {
      rString name(T::GetXMLName());
      // The first registration of a name wins.
      if (registry->FindKey(name) < 0) registry->Insert(name, &Create);
    } else {
      // Only this type's own creator goes; another module's stays.
      auto it = registry->FindValue(&Create);
      if (!it.AtEnd()) registry->Remove(it);
    }
  }
};

// Base of every storable type T: its virtual operation refers to T's sentry,
// so T is registered in every module that builds a T.
template <class T>
class rTStoreBase {
public:
  virtual void KeepRegistered() const { rTouchSentry(&sentry); }
  static rRegSentry sentry;

protected:
  rTStoreBase() = default;
  rTStoreBase(const rTStoreBase&) = default;
  rTStoreBase& operator=(const rTStoreBase&) = default;
  ~rTStoreBase() = default;
};

template <class T>
rRegSentry rTStoreBase<T>::sentry(&rTStoreRegistration<T>::Callback);

// --- the value types --------------------------------------------------------

// <STRING>text</STRING>
class rStoreString : public rString, public rStorable, public rTStoreBase<rStoreString> {
public:
  static constexpr char xmlname[] = "STRING";
  static const char* GetXMLName() { return xmlname; }

  rStoreString() = default;
  rStoreString(const char* s) : rString(s) {}
  rStoreString(const rString& s) : rString(s) {}
  explicit rStoreString(const rXMLTree::Element* element);
  rStoreString(const rStoreString&) = default;
  rStoreString& operator=(const rStoreString&) = default;
  ~rStoreString() override;

  rXMLTree::Element* Serialize() const override;
};

// <INT>42</INT>
class rStoreInt : public rStorable, public rTStoreBase<rStoreInt> {
public:
  static const char* GetXMLName() { return "INT"; }

  rStoreInt(int v = 0) : value(v) {}
  explicit rStoreInt(const rXMLTree::Element* element);
  ~rStoreInt() override;
  operator int() const { return value; }

  rXMLTree::Element* Serialize() const override;

  int value;
};

// <DOUBLE>0.1</DOUBLE>, in the shortest form that reads back to the same bits.
class rStoreDouble : public rStorable, public rTStoreBase<rStoreDouble> {
public:
  static const char* GetXMLName() { return "DOUBLE"; }

  rStoreDouble(double v = 0.0) : value(v) {}
  explicit rStoreDouble(const rXMLTree::Element* element);
  ~rStoreDouble() override;
  operator double() const { return value; }

  rXMLTree::Element* Serialize() const override;

  double value;
};

// <VECTOR>x y z</VECTOR>
class rStoreVector : public rVector, public rStorable, public rTStoreBase<rStoreVector> {
public:
  static const char* GetXMLName() { return "VECTOR"; }

  rStoreVector() = default;
  rStoreVector(const rVector& v) : rVector(v) {}
  explicit rStoreVector(const rXMLTree::Element* element);
  ~rStoreVector() override;

  rXMLTree::Element* Serialize() const override;
};

// <MATRIX>16 numbers, column-major N O A P</MATRIX>
class rStoreMatrix : public rMatrix, public rStorable, public rTStoreBase<rStoreMatrix> {
public:
  static const char* GetXMLName() { return "MATRIX"; }

  rStoreMatrix() = default;
  rStoreMatrix(const rMatrix& m) : rMatrix(m) {}
  explicit rStoreMatrix(const rXMLTree::Element* element);
  ~rStoreMatrix() override;

  rXMLTree::Element* Serialize() const override;
};

// A storable with an identity: <IDENTIFIED ID="..."/>. Derived types add
// their own content to the element.
class rIdentified : public rStorable, public rTStoreBase<rIdentified> {
public:
  static const char* GetXMLName() { return "IDENTIFIED"; }

  rIdentified() = default;
  explicit rIdentified(const rString& id) : id_(id) {}
  explicit rIdentified(const rXMLTree::Element* element);
  ~rIdentified() override;

  const rString& GetID() const { return id_; }
  void SetID(const rString& id) { id_ = id; }

  rXMLTree::Element* Serialize() const override;

private:
  rString id_;
};
