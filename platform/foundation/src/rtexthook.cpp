/*
 * Turns a text key and two optional arguments into shown text, through the installed hook or, when
 * none is set, by filling in "%1" and "%2" itself.
 */
#include "foundation/rtexthook.h"

#include <atomic>

namespace {
std::atomic<rTextHook> g_hook{nullptr};

// Stand-in for a missing translation function: the same placeholder rules.
rString substitute(const char* key, const char* a1, const char* a2) {
  rString out;
  // A "%" at the very end is dropped, and so are "%0" and "%3" to "%9"; a null argument leaves
  // nothing.
  for (const char* p = key; *p; ++p) {
    if (*p != '%') {
      out += *p;
      continue;
    }
    char n = p[1];
    if (n == '\0') break;
    ++p;
    if (n == '1' || n == '2') {
      const char* a = n == '1' ? a1 : a2;
      if (a) out += a;
    } else if (n < '0' || n > '9') {
      out += n;  // "%%" gives "%", any other letter loses its "%"
    }
  }
  return out;
}
}  // namespace

// Returns the hook that was set before, null if there was none.
rTextHook rSetTextHook(rTextHook hook) { return g_hook.exchange(hook); }

rString rLocalText(const char* key, const char* a1, const char* a2) {
  if (!key) return rString();
  rTextHook hook = g_hook.load();
  if (hook) {
    const char* const args[] = {a1, a2};
    return rString(hook(key, args, 2));
  }
  return substitute(key, a1, a2);
}
