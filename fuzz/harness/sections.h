#pragma once
// The token reading every block reader is made of: words and quoted items,
// line and block comments, numbers, and braced sections, some entered and
// read word by word, others skipped whole by the section tokenizer (as a
// reader skips the section of a key it does not know).
#include <string>
#include <string_view>

#include "foundation/rexception.h"
#include "foundation/rstream.h"
#include "foundation/rstring.h"
#include "foundation/rtokenizer.h"

namespace zsfuzz {

inline void ReadSections(std::string_view data) {
  rMemoryStream s{std::string(data)};
  rNwFormatTokenizer tok(s);
  // How many words a reader takes inside an entered section before it skips
  // the rest: taken from the data so that both ways get their share.
  const int wordsBeforeSkip = data.empty() ? 0 : static_cast<unsigned char>(data[0]) % 5;
  int wordsHere = 0;
  try {
    for (std::size_t step = 0; step <= data.size() + 1 && s.GetError() == rStream::NoError && tok.IsOk(); ++step) {
      if (tok.IsSection()) {
        tok.EnterSection();
        wordsHere = 0;
        // Every other level is skipped at once.
        if (tok.GetDepth() % 2 == 1) tok.LeaveSection();
        continue;
      }
      int next = s.Peek();
      if (next < 0) break;
      if (tok.GetDepth() > 0 && (next == '}' || wordsHere >= wordsBeforeSkip)) {
        tok.LeaveSection();
        continue;
      }
      if ((next >= '0' && next <= '9') || next == '-' || next == '+' || next == '.') {
        tok.ValueT<double>();
        ++wordsHere;
        continue;
      }
      rStringToken word;
      s >> word;
      ++wordsHere;
      if (word.IsQuoted()) {
        rString value;
        rString::Unquote(word.View(), value);
      } else if (word.Str().rfind("//", 0) == 0) {
        rStringToken line("\n");
        s >> line;
      } else if (word.Str().rfind("/*", 0) == 0) {
        rStringToken star("*");
        for (std::size_t k = 0; k <= data.size(); ++k) {
          s >> star;
          if (!s.Assert() || s.Peek() == '/') break;
        }
        s.GetChar();
      }
    }
  } catch (const rException&) {
    // A malformed section or value: the answer of a reader.
  }
}

}  // namespace zsfuzz
