#pragma once
// Variable blocks: the data is what follows the word "VariableSpace". It is
// read twice into one space (the second time the names exist and receive
// values only), every variable is asked for its value (expressions compile
// and evaluate), and a block that read writes a block that reads again.
#include <string>
#include <string_view>

#include "foundation/rexception.h"
#include "foundation/rstream.h"
#include "messages.h"
#include "scene/rvariable.h"
#include "scene/rvariablespace.h"
#include "support.h"

namespace zsfuzz {

// Written text up to this size (and 64 bytes for every byte of the data) is
// read back.
constexpr std::size_t kRoundTripBytes = std::size_t(1) << 16;

inline void ReadVariables(std::string_view data) {
  rVariableSpace space;
  bool read = false;
  for (int round = 0; round < 2; ++round) {
    rMemoryStream s{std::string(data)};
    Attached messages(&s);
    try {
      read = space.Read(&s);
      space.Resolve(true);
    } catch (const rException&) {
      read = false;
    }
    if (!read) break;
  }
  for (int i = 0; i < space.Count(); ++i) {
    try {
      space[i]->GetValType();
      space[i]->GetPtr();
    } catch (const rException&) {
      // A value that cannot be computed.
    }
  }
  if (!read) return;

  rMemoryStream out;
  space.Write(&out);
  // A block may announce far more than it holds ("StepCount 1048576" makes
  // that many steps from a few bytes); the reader has met every kind of
  // text such a space writes, so the read back of a text many times the
  // size of the data, which only repeats it, is left out.
  if (out.GetText().size() > kRoundTripBytes + 64 * data.size()) return;
  rMemoryStream in(out.GetText());
  Attached messages(&in);
  rStringToken keyword;
  in >> keyword;
  rVariableSpace again;
  bool readAgain = false;
  try {
    readAgain = again.Read(&in);
  } catch (const rException& e) {
    RoundTripFailed("a written variable block throws on reading", out.GetText(), e.GetError().Str());
  }
  if (!readAgain) RoundTripFailed("a written variable block does not read again", out.GetText(), in.GetErrorText().Str());
}

}  // namespace zsfuzz
