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
// The table is the entry "<module>.dat" of the archive
// "<L10n.Base>/<L10n.Language>.nwd" (environment keys; defaults "file:///."
// and "en"), loaded on first use and kept for the life of the process.
const char* rxltArgs(const char* key, const char* const* args, int count);

template <class... Args>
const char* rxlt(const char* key, Args... args) {
  static_assert((std::is_convertible_v<Args, const char*> && ...), "rxlt's arguments are C strings");
  const char* const list[] = {static_cast<const char*>(args)..., nullptr};
  return rxltArgs(key, list, static_cast<int>(sizeof...(Args)));
}

// Names the module whose table rxlt uses. Only matters until a table has
// been loaded.
void rxltSetModule(const char* name);
