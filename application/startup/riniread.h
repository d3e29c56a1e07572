#pragma once
// The plain ini text of the product settings ("[section]" lines, "key =
// value" lines, comments starting with ";" or "#"), read without Qt so that
// the reading can be fed text alone.
#include <istream>

#include "foundation/rstring.h"

// One value of an ini text: section and key names compare ignoring case,
// the first occurrence of a key in the section counts, a value in double
// quotes loses them. Empty when the section or key is missing.
rString rReadIniValue(std::istream& in, const rString& section, const rString& key);

// The text of an ini integer: decimal, or hexadecimal (32 bits) with a
// leading "$" or "0x"; false (value untouched) when it is no integer or out
// of range.
bool rParseIniInteger(const rString& text, int& value);
