#pragma once
#include <string>

#include "local/rxlt.h"

// The language the texts of a module are shown in: that of its loaded table,
// or "en" (the texts as written) when no table could be loaded. Thread-safe.
std::string rxltLanguageOf(rxltModule* module);

// The language of this binary's texts.
RXLT_LOCAL inline std::string rxltLanguage() { return rxltLanguageOf(rxltThisModule()); }
