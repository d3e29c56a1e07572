#pragma once
// Sorted containers over an rTQTable: rTSorted (duplicates allowed), rTSet
// (no duplicates) and rTMap (value type first, key type second; pairs keep
// the key first). Lookups are binary; inserting scans for its place from the
// front and shifts the elements behind that place.
// A reader that fills a map from a file in no particular order hands the
// pairs to rTMap::InsertAll, which sorts them once.
#include <algorithm>

#include "rt/rtqtable.h"

template <class K, class V>
struct rTKeyValue {
  K key{};
  V value{};
  rTKeyValue() = default;
  rTKeyValue(const K& k, const V& v) : key(k), value(v) {}
  // Pairs compare by key alone.
  bool operator==(const rTKeyValue& o) const { return key == o.key; }
  bool operator<(const rTKeyValue& o) const { return key < o.key; }
};

template <class T>
struct rTPositiveSort {
  static bool Before(const T& a, const T& b) { return a < b; }
  static bool Match(const T& a, const T& b) { return a == b; }
};

// Takes both comparisons from a sorter class with static Before and Match.
template <class T, class Sorter>
struct rTSortAdapter {
  static bool Before(const T& a, const T& b) { return Sorter::Before(a, b); }
  static bool Match(const T& a, const T& b) { return Sorter::Match(a, b); }
};

template <class T, class Table = rTQTable<T>, class Sort = rTPositiveSort<T>>
class rTSorted {
public:
  using Iterator = rTTableIterator<T, Table>;
  using ConstIterator = rTTableIterator<const T, const Table>;

  int Count() const { return table_.Count(); }
  T& operator[](int i) { return table_[i]; }
  const T& operator[](int i) const { return table_[i]; }
  Iterator Begin() { return table_.Begin(); }
  Iterator End() { return table_.End(); }
  ConstIterator Begin() const { return table_.Begin(); }
  ConstIterator End() const { return table_.End(); }
  int RemoveAt(int i) { return table_.RemoveAt(i); }
  Iterator RemoveAt(const Iterator& it) { return table_.RemoveAt(it); }
  void Clear() { table_.Clear(); }
  Table& GetTable() { return table_; }
  const Table& GetTable() const { return table_; }
  auto begin() { return table_.begin(); }
  auto end() { return table_.end(); }
  auto begin() const { return table_.begin(); }
  auto end() const { return table_.end(); }

  // Index of the first element equal to v, -1 when none: a binary search
  // that stops at the first element it meets equal to v, then steps back
  // over the equal elements before it. For a key of no strict weak order (a
  // key whose equality spans groups) this is the element the search meets.
  int FindIndex(const T& v) const {
    int lo = 0, hi = table_.Count(), found = -1;
    while (lo < hi) {
      const int mid = lo + ((hi - lo) >> 1);
      if (Sort::Match(table_[mid], v)) {
        found = mid;
        break;
      }
      if (Sort::Before(table_[mid], v))
        lo = mid + 1;
      else
        hi = mid;
    }
    if (found < 0) return -1;
    while (found > 0 && Sort::Match(table_[found - 1], v)) --found;
    return found;
  }
  Iterator Find(const T& v) { return Iterator(&table_, FindIndex(v)); }
  ConstIterator Find(const T& v) const { return ConstIterator(&table_, FindIndex(v)); }

  // Inserts before the first element, from the front, that is neither
  // before v nor equal to it (so after every element equal to v). The scan
  // is linear: for an order that is not a strict weak one (a key whose
  // equality spans groups) the place is the one this scan finds.
  Iterator Insert(const T& v) {
    int i = 0;
    const int n = table_.Count();
    while (i < n && (Sort::Before(table_[i], v) || Sort::Match(table_[i], v))) ++i;
    table_.InsertAt(v, i == n ? -1 : i);
    return Iterator(&table_, i);
  }

protected:
  Table table_;
};

template <class T, class Table = rTQTable<T>, class Sort = rTPositiveSort<T>>
class rTSet : public rTSorted<T, Table, Sort> {
  using Base = rTSorted<T, Table, Sort>;

public:
  using typename Base::Iterator;
  // Refuses an element equal to one present: answers End, changes nothing.
  Iterator Insert(const T& v) {
    if (Base::FindIndex(v) >= 0) return Base::End();
    return Base::Insert(v);
  }
  void Remove(const T& v) {
    int i = Base::FindIndex(v);
    if (i >= 0) Base::RemoveAt(i);
  }
};

template <class V, class K, class Table = rTQTable<rTKeyValue<K, V>>,
          class Sort = rTPositiveSort<rTKeyValue<K, V>>>
class rTMap : public rTSet<rTKeyValue<K, V>, rTQTable<rTKeyValue<K, V>>, rTPositiveSort<rTKeyValue<K, V>>> {
  using Base = rTSet<rTKeyValue<K, V>, rTQTable<rTKeyValue<K, V>>, rTPositiveSort<rTKeyValue<K, V>>>;

public:
  using Pair = rTKeyValue<K, V>;
  using typename Base::Iterator;
  using typename Base::ConstIterator;
  using Base::End;

  int FindKey(const K& key) const {
    Pair probe;
    probe.key = key;
    return Base::FindIndex(probe);
  }
  Iterator Find(const K& key) { return Iterator(&this->table_, FindKey(key)); }
  ConstIterator Find(const K& key) const { return ConstIterator(&this->table_, FindKey(key)); }
  // A present key is taken out first; the pair is then inserted as a set
  // inserts it.
  Iterator Insert(const K& key, const V& value) {
    const int present = FindKey(key);
    if (present >= 0) this->RemoveAt(present);
    return Base::Insert(Pair(key, value));
  }
  // Adds pairs given in any order, as Insert one by one would (a key given
  // twice keeps its last value; present keys take the new value), but
  // sorting once: O((n + m) + m log m) instead of a shift per pair. Sorts
  // pairs in place.
  void InsertAll(rTQTable<Pair>& pairs) {
    Pair* first = pairs.Data();
    Pair* last = first + pairs.Count();
    std::stable_sort(first, last, [](const Pair& a, const Pair& b) { return a.key < b.key; });
    rTQTable<Pair>& table = this->table_;
    rTQTable<Pair> merged;
    merged.Reserve(table.Count() + pairs.Count());
    int i = 0;
    for (Pair* p = first; p != last; ++p) {
      if (p + 1 != last && p[1] == *p) continue;  // a later pair has the same key
      while (i < table.Count() && table[i] < *p) merged.Add(table[i++]);
      if (i < table.Count() && table[i] == *p) ++i;
      merged.Add(*p);
    }
    while (i < table.Count()) merged.Add(table[i++]);
    table = merged;
  }
  // The first pair in key order whose value equals v.
  Iterator FindValue(const V& v) {
    for (int i = 0; i < this->table_.Count(); ++i)
      if (this->table_[i].value == v) return Iterator(&this->table_, i);
    return End();
  }
  Iterator Remove(const Iterator& it) { return Base::RemoveAt(it); }
  bool Remove(const K& key) {
    int i = FindKey(key);
    if (i < 0) return false;
    Base::RemoveAt(i);
    return true;
  }
  // Absent keys are inserted with a default value first.
  V& operator[](const K& key) {
    int i = FindKey(key);
    if (i < 0) i = Insert(key, V()).GetIndex();
    return this->table_[i].value;
  }
  // The value of key, or null when absent.
  V* Lookup(const K& key) {
    int i = FindKey(key);
    return i < 0 ? nullptr : &this->table_[i].value;
  }
  const V* Lookup(const K& key) const {
    int i = FindKey(key);
    return i < 0 ? nullptr : &this->table_[i].value;
  }
  Pair& At(int i) { return this->table_[i]; }
  const Pair& At(int i) const { return this->table_[i]; }
};
