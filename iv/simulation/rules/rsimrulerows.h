#pragma once
// What the table rules share: the rows they own and the row record that
// adds one key to a result cell.
#include "foundation/rstring.h"
#include "rt/rtqtable.h"
#include "simulation/rules/rsimrule.h"

// A result cell of kind Base with one keyed field of type K, written as
// "<Key> <value>" after the cell's own content.
template <class Base, class K, const char* Key>
class rTSimKeyedRow : public Base {
public:
  rTSimKeyedRow() = default;
  rTSimKeyedRow(const rTSimKeyedRow& o) = default;

  rSimRuleResult* Clone() const override { return new rTSimKeyedRow(*this); }
  bool ReadToken(rStream* s, rString& key) override {
    if (key == Key) return rSimRuleValues::Read(s, key_);
    return Base::ReadToken(s, key);
  }
  bool WriteContent(rStream* s) override {
    if (!Base::WriteContent(s)) return false;
    return rSimRuleValues::WriteLine(s, Key, key_);
  }

  const K& GetKey() const { return key_; }
  void SetKey(const K& k) { key_ = k; }

private:
  K key_ = K();
};

// The rows of a table rule, in lookup order; the table owns every row.
template <class Row>
class rTSimRuleRows {
public:
  rTSimRuleRows() = default;
  rTSimRuleRows(const rTSimRuleRows& o) {
    for (int i = 0; i < o.rows_.Count(); ++i) rows_.Add(static_cast<Row*>(o.rows_[i]->Clone()));
  }
  rTSimRuleRows& operator=(const rTSimRuleRows&) = delete;
  ~rTSimRuleRows() {
    for (int i = 0; i < rows_.Count(); ++i) delete rows_[i];
  }

  int Count() const { return rows_.Count(); }
  // Null for an index out of range.
  Row* At(int i) const { return i >= 0 && i < rows_.Count() ? rows_[i] : nullptr; }
  Row* Append() {
    auto* row = new Row;
    rows_.Add(row);
    return row;
  }
  // Removes and destroys the row; answers the same index when a row now
  // stands there, else -1 (also for an index out of range, which changes
  // nothing).
  int Remove(int i) {
    if (i < 0 || i >= rows_.Count()) return -1;
    delete rows_[i];
    rows_.RemoveAt(i);
    return i < rows_.Count() ? i : -1;
  }
  // Puts row at index i; it belongs to the table from then on. A row from
  // elsewhere takes the place of the one at i, which is neither destroyed
  // nor moved: it is the caller's again. A row of this table moves there and
  // the row that stood there takes its place (held twice, it would be
  // destroyed twice), so two crosswise calls swap two rows. An index out of
  // range, or a row of another kind, changes nothing.
  void Set(int i, rSimRuleResult* result) {
    auto* row = dynamic_cast<Row*>(result);
    if (i < 0 || i >= rows_.Count() || !row || rows_[i] == row) return;
    const int j = rows_.Find(row);
    if (j >= 0) rows_[j] = rows_[i];
    rows_[i] = row;
  }

  void Configure(rSimEngine* engine) {
    for (int i = 0; i < rows_.Count(); ++i) rows_[i]->Configure(engine);
  }
  void Open(rSimEngine* engine) {
    for (int i = 0; i < rows_.Count(); ++i) rows_[i]->Open(engine);
  }
  void Close(rSimEngine* engine) {
    for (int i = 0; i < rows_.Count(); ++i) rows_[i]->Close(engine);
  }

  // One "Field" block per row.
  bool Write(rStream* s) {
    for (int i = 0; i < rows_.Count(); ++i)
      if (!rows_[i]->WriteField(s, "Field")) return false;
    return rSimRuleValues::Good(s);
  }
  // The braced block after "Field": appends a row once "{" was read, and
  // keeps it with what it read when a key fails.
  bool ReadRow(rStream* s) { return ReadRowBlock(s, [this]() -> rSimRuleResult* { return Append(); }); }

private:
  template <class Make>
  static bool ReadRowBlock(rStream* s, Make make);

  rTQTable<Row*> rows_;
};

// Reads "{", makes the cell, and hands it every key up to "}".
bool rSimReadCellBlock(rStream* s, rSimRuleResult* (*make)(void*), void* context);

template <class Row>
template <class Make>
bool rTSimRuleRows<Row>::ReadRowBlock(rStream* s, Make make) {
  return rSimReadCellBlock(
      s, [](void* c) { return (*static_cast<Make*>(c))(); }, &make);
}
