#pragma once
// Variables that hold a list of values of one type, edited value by value
// through their texts: the list editor shows SGetValueAt, adds what a domain
// editor over GetDomain accepts, and removes (and, for an ordered list,
// exchanges) values by index. Every change notifies the variable's
// listeners.
#include "scene/rvariable.h"

class rDomain;

class rMultiValueVariable : public rVariable {
public:
  using rVariable::rVariable;

  // The values a new entry may take; not owned by the caller, valid while
  // the variable lives.
  virtual rDomain* GetDomain() = 0;
  virtual int GetValueCount() = 0;
  // The text of the value at index; "" outside the list.
  virtual rString SGetValueAt(int index) = 0;
  // Appends the value text names; false (nothing changes) when the text is
  // no value of the domain.
  virtual bool SAddValue(const rString& text) = 0;
  // Inserts the value text names at index (0 to count); false when the text
  // is no value or index is outside.
  virtual bool SInsertValue(const rString& text, int index) = 0;
  // Removes the value at index; false (nothing changes) outside the list.
  virtual bool RemoveValueAt(int index) = 0;
};

// A multi-value variable whose order matters: values can be exchanged.
class rValueOrderVariable : public rMultiValueVariable {
public:
  using rMultiValueVariable::rMultiValueVariable;

  // Exchanges the values at a and b; false (nothing changes) when either is
  // outside the list.
  virtual bool SwapValues(int a, int b) = 0;
};
