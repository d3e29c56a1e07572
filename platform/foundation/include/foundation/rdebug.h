#pragma once
// The process's debug level: a text the program takes from its start-up
// parameter "debug" (empty when absent) and that diagnostics may consult.
// Thread-safe.
#include "foundation/rstring.h"

class rDebug {
public:
  static void SetDebugLevel(const char* level);
  // A copy of the text last set; empty until then.
  static rString GetDebugLevel();
};
