#pragma once
// The environment file: read into an environment of its own; what was read
// is written, and that text reads again and writes the same.
#include <string>
#include <string_view>

#include "foundation/renvironment.h"
#include "foundation/rstream.h"
#include "support.h"

namespace zsfuzz {

inline void ReadEnvironment(std::string_view data) {
  rEnvironment env;
  rMemoryStream in{std::string(data)};
  rString notes;
  if (!env.Read(in, &notes)) return;

  rMemoryStream out;
  rString error;
  if (!env.Write(out, &error)) RoundTripFailed("an environment that read cannot be written", data, error.Str());
  rEnvironment again;
  rMemoryStream in2(out.GetText());
  if (!again.Read(in2, &notes)) RoundTripFailed("a written environment does not read again", out.GetText(), notes.Str());
  rMemoryStream out2;
  again.Write(out2, &error);
  if (out2.GetText() != out.GetText()) RoundTripFailed("an environment read back writes another text", out.GetText(), out2.GetText());
}

}  // namespace zsfuzz
