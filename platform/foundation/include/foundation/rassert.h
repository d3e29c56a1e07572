#pragma once
// Internal checks. A failed check is reported with its source path and line
// through an installable handler; what happens next depends on the handler:
// the default one aborts in debug builds and returns in release builds, the
// test handler throws rAssertFailure. Callers still guard against the state
// they checked: an assertion never excuses a null dereference.
#include "foundation/rexception.h"

using rAssertHandler = void (*)(const char* file, int line, const char* text);

// Reports when cond is false; answers cond so that callers can leave early:
//   if (!rGlobalAssert(p != nullptr, __FILE__, __LINE__)) return;
bool rGlobalAssert(bool cond, const char* file, int line, const char* text = nullptr);

// Installs a handler (null restores the default) and answers the previous one.
rAssertHandler rSetAssertHandler(rAssertHandler handler);

// Extra sinks that see every report before the handler runs (the scene library
// adds the message context's debug channel). At most a few are expected.
using rAssertSink = void (*)(const char* file, int line, const char* text);
void rAddAssertSink(rAssertSink sink);
void rRemoveAssertSink(rAssertSink sink);

// Thrown by the handler that tests install.
class rAssertFailure : public rException {
public:
  rAssertFailure(const char* file, int line, const char* text);
  const char* GetType() const override { return "rAssertFailure"; }
  rString file;
  int line = 0;
};

// The throwing handler, for tests and tools.
void rThrowingAssertHandler(const char* file, int line, const char* text);

#define rASSERT(cond) rGlobalAssert(static_cast<bool>(cond), __FILE__, __LINE__, #cond)
