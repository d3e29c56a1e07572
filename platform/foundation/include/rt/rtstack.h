#pragma once
#include "rt/rtqtable.h"

// A stack over an rTQTable; the top is the last live element.
template <class T>
class rTStack {
public:
  void Push(const T& v) { table_.Add(v); }
  T& Top() { return table_[table_.Count() - 1]; }
  const T& Top() const { return table_[table_.Count() - 1]; }
  // Removes n elements from the top, all of them when fewer are left.
  void Pop(int n = 1) {
    if (n > table_.Count()) n = table_.Count();
    if (n > 0) table_.RemoveRange(table_.Count() - n, -1);
  }
  int Count() const { return table_.Count(); }
  bool IsEmpty() const { return table_.Count() == 0; }
  T& operator[](int i) { return table_[i]; }

private:
  rTQTable<T> table_;
};
