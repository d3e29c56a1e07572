#pragma once
// Facts about the machine, the user and the running build, read from the
// operating system each time they are asked for. Any thread.
#include "foundation/rstring.h"

class rSystemInfo {
public:
  // The machine's host name; empty when the system gives none.
  static rString HostName();
  // The name of the user the process runs as ("USER" of the process
  // environment when the user database has no entry).
  static rString UserName();
  // The operating system's name ("Linux"), its release and the machine's
  // architecture ("x86_64").
  static rString SysName();
  static rString SysVersion();
  static rString SysArch();

  // The processors online (at least 1).
  static int ProcessorCount();
  // The processor's family and its model and stepping (model * 256 +
  // stepping), as the first processor of /proc/cpuinfo gives them; 0 when
  // the system does not say.
  static int ProcessorLevel();
  static int ProcessorRevision();
  // A number for the processor's architecture: 8664 for x86-64, 386 for
  // 32-bit x86, 0 for any other.
  static int ProcessorType();

  // Debug facts: whether assertions are compiled in (no NDEBUG), and whether
  // a debugger or tracer is attached to the process now.
  static bool IsDebugBuild();
  static bool IsDebuggerAttached();
};
