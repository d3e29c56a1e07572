#pragma once
// The libraries' own user-visible texts ("Dll loading error", ...) are
// translated by the deliverable that uses them: the simulation library
// installs its rxlt here when it is loaded. Without a hook the English text
// is used, with "%1".."%9" replaced by the arguments and "%%" by "%".
#include "foundation/rstring.h"

// The translation function: key's translated text with args[0..count) in
// place of "%1".."%<count>".
using rTextHook = const char* (*)(const char* key, const char* const* args, int count);

// Installs the translation function (null removes it); answers the old one.
rTextHook rSetTextHook(rTextHook hook);

// The translated text of key with up to two arguments.
rString rLocalText(const char* key, const char* a1 = nullptr, const char* a2 = nullptr);
