#pragma once
#include <type_traits>

// Text localisation. Every user-visible text passes through rxlt, which looks
// the English text up in the module's language table and fills in its
// numbered placeholders:
//
//   rxlt("Expression is of type %1; must be of type %2", "int", "double")
//
// The arguments are C strings. "%n" (n from 1 to 32) inserts the n-th
// argument, nothing when there is no n-th argument or it is null; "%%" gives
// "%". The arguments travel as a counted array, so a text (or its
// translation) with more placeholders than the caller passed never reads
// past them. The result lives in a ring buffer of the calling thread and
// stays valid until that thread's later results have filled the buffer up to
// it again (about 32 KB of text); the caller neither frees nor owns it.
// Thread-safe.
//
// Each deliverable translates from its own module's table: the simulation
// library names its module "Kinetra" when it is loaded, the program
// "rPelixon" at start-up. The module state (name, table, last load attempt)
// is one per shared library or program: rxlt, rxltArgs and rxltSetModule are
// inline and hidden, so each binary that calls them reaches its own state
// through rxltThisModule, whatever another binary in the process named.
// A binary that names no module shows its texts as written.
//
// The table is the entry "<module>.dat" of the archive
// "<L10n.Base>/<L10n.Language>.nwd" (environment keys; defaults "file:///."
// and "en"), loaded on first use and kept for the life of the process.

#define RXLT_LOCAL __attribute__((visibility("hidden")))

// One binary's localisation state; made by the simulation library, never
// freed.
struct rxltModule;
rxltModule* rxltNewModule();
const char* rxltFormat(rxltModule* module, const char* key, const char* const* args, int count);
void rxltNameModule(rxltModule* module, const char* name);

// The state of the binary this is compiled into.
RXLT_LOCAL inline rxltModule* rxltThisModule() {
  static rxltModule* const module = rxltNewModule();
  return module;
}

// rxlt with the arguments as an array of count C strings (the form the
// foundation's text hook takes).
RXLT_LOCAL inline const char* rxltArgs(const char* key, const char* const* args, int count) {
  return rxltFormat(rxltThisModule(), key, args, count);
}

template <class... Args>
RXLT_LOCAL inline const char* rxlt(const char* key, Args... args) {
  static_assert((std::is_convertible_v<Args, const char*> && ...), "rxlt's arguments are C strings");
  const char* const list[] = {static_cast<const char*>(args)..., nullptr};
  return rxltArgs(key, list, static_cast<int>(sizeof...(Args)));
}

// Names this binary's module, whose table rxlt uses. Only matters until a
// table has been loaded.
RXLT_LOCAL inline void rxltSetModule(const char* name) { rxltNameModule(rxltThisModule(), name); }
