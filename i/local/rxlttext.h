#pragma once
// Looking a text up in the language table without formatting it.
#include "local/rxlt.h"

const char* rxltLookupText(rxltModule* module, const char* key);

// The translation of key as the table holds it, or key itself when the
// table has none, with nothing filled in: a "%" stays as written. For texts
// shown as they stand (the captions a window was designed with), which take
// no arguments and may hold a literal "%". The result is kept like rxlt's.
RXLT_LOCAL inline const char* rxltText(const char* key) { return rxltLookupText(rxltThisModule(), key); }
