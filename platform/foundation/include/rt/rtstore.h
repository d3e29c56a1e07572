#pragma once
// The container storables: a stored list of T and a stored map from K to V,
// with their XML forms
//   <LIST:T>\n<T/>\n<T/>\n</LIST:T>
//   <MAP:K:V>\n<ENTRY>\n<KEY>..</KEY>\n<VALUE>..</VALUE>\n</ENTRY>\n</MAP:K:V>
// (the KEY and VALUE elements are the items' own elements renamed). Reading
// skips every child of another kind or name.
#include <memory>

#include "foundation/rstorable.h"
#include "rt/rtcleanup.h"
#include "rt/rtqtable.h"
#include "rt/rtsorted.h"

template <class T>
class rTStoreList : public rTQTable<T>, public rStorable, public rTStoreBase<rTStoreList<T>> {
public:
  // Built on first use and kept on the module clean-up chain, so it lives
  // until the process ends (also for serialisers run at exit).
  static const char* GetXMLName() {
    static const rString* const name = rTCleanup<rString>::Register(new rString(rString("LIST:") + T::GetXMLName()));
    return name->c_str();
  }

  rTStoreList() = default;
  rTStoreList(const rTStoreList&) = default;
  rTStoreList& operator=(const rTStoreList&) = default;
  // Every child element named like T, in document order.
  explicit rTStoreList(const rXMLTree::Element* element) {
    if (!element) throw rStorableException(Format("Missing %s element", GetXMLName()));
    const char* itemName = T::GetXMLName();
    for (const rXMLTree::Content* c : element->GetChildren()) {
      const rXMLTree::Element* e = c->AsElement();
      if (e && e->GetName().Equals(itemName)) this->Add(T(e));
    }
  }
  ~rTStoreList() override = default;

  rXMLTree::Element* Serialize() const override {
    auto list = std::make_unique<rXMLTree::Element>(GetXMLName());
    for (int i = 0; i < this->Count(); ++i) {
      rXMLTree::Element* item = (*this)[i].Serialize();
      if (!item) continue;
      list->AppendText("\n");
      list->Append(item);
    }
    list->AppendText("\n");
    return list.release();
  }
};

template <class K, class V>
class rTStoreMap : public rTMap<V, K>, public rStorable, public rTStoreBase<rTStoreMap<K, V>> {
public:
  static const char* GetXMLName() {
    static const rString* const name =
        rTCleanup<rString>::Register(new rString(rString("MAP:") + K::GetXMLName() + ":" + V::GetXMLName()));
    return name->c_str();
  }

  rTStoreMap() = default;
  rTStoreMap(const rTStoreMap&) = default;
  rTStoreMap& operator=(const rTStoreMap&) = default;
  // One pair per ENTRY child; a later entry with the same key replaces an
  // earlier one. A missing KEY or VALUE reads as an empty item, so that one
  // damaged entry costs only its own pair, not the whole map.
  explicit rTStoreMap(const rXMLTree::Element* element) {
    if (!element) throw rStorableException(Format("Missing %s element", GetXMLName()));
    rTQTable<rTKeyValue<K, V>> pairs;  // sorted once, not shifted in one by one
    for (const rXMLTree::Content* c : element->GetChildren()) {
      const rXMLTree::Element* e = c->AsElement();
      if (!e || !e->GetName().Equals("ENTRY")) continue;
      const V value = ItemOf<V>(e->FirstSubElementWithName("VALUE"));
      const K key = ItemOf<K>(e->FirstSubElementWithName("KEY"));
      pairs.Add(rTKeyValue<K, V>(key, value));
    }
    this->InsertAll(pairs);
  }
  ~rTStoreMap() override = default;

  bool Contains(const K& key) const { return this->FindKey(key) >= 0; }

  // Pairs in ascending key order.
  rXMLTree::Element* Serialize() const override {
    auto map = std::make_unique<rXMLTree::Element>(GetXMLName());
    for (int i = 0; i < this->Count(); ++i) {
      const auto& pair = this->At(i);
      std::unique_ptr<rXMLTree::Element> key(pair.key.Serialize());
      std::unique_ptr<rXMLTree::Element> value(pair.value.Serialize());
      map->AppendText("\n");
      auto* entry = map->AppendElement("ENTRY");
      entry->AppendText("\n");
      if (key) {
        key->SetName("KEY");
        entry->Append(key.release());
        entry->AppendText("\n");
      }
      if (value) {
        value->SetName("VALUE");
        entry->Append(value.release());
        entry->AppendText("\n");
      }
    }
    map->AppendText("\n");
    return map.release();
  }

private:
  template <class T>
  static T ItemOf(const rXMLTree::Element* element) {
    return element ? T(element) : T();
  }
};
