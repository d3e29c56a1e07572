#pragma once
// What the tests of typed variables share: counting a variable's events,
// writing its block and reading keys back into it.
#include <gtest/gtest.h>

#include <string>

#include "foundation/rstream.h"
#include "rt/rtvariable.h"

namespace zstest {

// Counts the two events of one variable.
struct EventCount {
  int change = 0;
  int setup = 0;
  rEventClient client;
  void OnChange(rVariable*) { ++change; }
  void OnSetup(rVariable*) { ++setup; }
  explicit EventCount(rVariable& v) {
    Connect(v.changeEvent, this, &EventCount::OnChange, &client);
    Connect(v.setupChangeEvent, this, &EventCount::OnSetup, &client);
  }
};

// The text the variable writes into its block.
inline std::string ContentOf(rVariable& v) {
  rMemoryStream s;
  EXPECT_TRUE(v.WriteContent(&s));
  return s.GetText();
}

// Feeds "Key value..." lines to ReadToken as the block reader does.
inline bool ReadKeys(rVariable& v, const std::string& text) {
  rMemoryStream s(text);
  for (;;) {
    rStringToken key;
    s >> key;
    if (s.GetError() == rStream::EndOfStream && key.IsEmpty()) return true;
    if (s.GetError() || !v.ReadToken(key, &s) || s.GetError()) return false;
  }
}

}  // namespace zstest
