#pragma once
// Runs of characters taken from a stream's read buffer at once, for the token
// readers' inner loops (a word, a quoted item, blanks), which would otherwise
// take every character through GetChar.
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "foundation/rstream.h"

namespace rstream_detail {

constexpr std::size_t kUnbounded = ~std::size_t(0);

// Takes characters up to the first one for which stop holds (which stays in
// the stream), the end of the stream, or until out holds limit bytes; appends
// them to out when out is given. Lines and columns are counted as GetChar
// counts them.
template <class Stop>
void TakeRun(rStream& s, Stop stop, std::string* out, std::size_t limit = kUnbounded) {
  for (;;) {
    std::string_view b = s.Buffered();
    if (b.empty()) {
      // A put-back character, or the buffer must be filled.
      int c = s.Peek();
      if (c < 0 || stop(c) || (out && out->size() >= limit)) return;
      s.GetChar();
      if (out) *out += char(c);
      continue;
    }
    std::size_t max = b.size();
    if (out) max = std::min(max, limit > out->size() ? limit - out->size() : 0);
    std::size_t n = 0;
    while (n < max && !stop((unsigned char)b[n])) ++n;
    if (n) {
      if (out) out->append(b.data(), n);
      s.Consume(n);
    }
    if (n < b.size()) return;  // at a stop character, or at the limit
  }
}

}  // namespace rstream_detail
