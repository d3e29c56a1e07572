#pragma once
// A multi-line text parameter: a string variable that editors open in a
// text dialog of its own instead of one line.
#include "rt/rtvariable.h"

class rMemoVariable : public rTVariable<rString> {
public:
  explicit rMemoVariable(const char* name = nullptr) : rTVariable<rString>(name) {}
  rMemoVariable(const rMemoVariable& o) = default;

  rVariable* Clone() const override { return new rMemoVariable(*this); }
  const char* GetTypeName() const override { return "rMemoVariable"; }
};
