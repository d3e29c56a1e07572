#pragma once
#include "rt/rtqtable.h"

// A stack over an rTQTable; the top is the last live element.
template <class T>
class rTStack {
public:
  void Push(const T& v) { table_.Add(v); }
  T& Top() { return table_[table_.Count() - 1]; }
  const T& Top() const { return table_[table_.Count() - 1]; }
  void Pop(int n = 1) { table_.RemoveRange(table_.Count() - std::min(n, table_.Count()), -1); }
  int Count() const { return table_.Count(); }
  bool IsEmpty() const { return table_.Count() == 0; }
  T& operator[](int i) { return table_[i]; }

private:
  rTQTable<T> table_;
};
