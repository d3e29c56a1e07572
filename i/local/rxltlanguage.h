#pragma once
#include <string>

// The language the texts are shown in: that of the loaded table, or "en"
// (the texts as written) when no table could be loaded. Thread-safe.
std::string rxltLanguage();
