/*
 * Splits a command string by searching for its delimiters; malformed input gives default values,
 * not an error.
 */
#include "commands/rcommandstring.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

void ExtractCommandInfo(const rString& text, rString& name, int& number, rString& parameter) {
  // The outputs are cleared before text is read, so text must not be the same object as name or
  // parameter.
  name = rString();
  number = -1;
  parameter = rString();
  int equals = -1;
  const int open = text.Pos('(');
  if (open < 0) {
    equals = text.Pos('=');
    name = equals < 0 ? text : text.Substring(0, equals);
  } else {
    const int close = text.Pos(')', open);
    if (close < 0) return;
    // For "a(b)=5", open is 1 and close is 3, giving parameter "b", name "a" and number 5.
    parameter = text.Substring(open + 1, close - open - 1);
    name = text.Substring(0, open);
    equals = text.Pos('=', close);
  }
  if (equals >= 0) {
    // strtol reads what atol reads, but saturates instead of overflowing.
    const long value = std::strtol(text.Substring(equals + 1).c_str(), nullptr, 10);
    number = int(std::clamp<long>(value, INT_MIN, INT_MAX));
  }
  name.Trim(kCommandTrimChars);
}

rCommandInfo ExtractCommandInfo(const rString& text) {
  rCommandInfo info;
  ExtractCommandInfo(text, info.name, info.number, info.parameter);
  return info;
}
