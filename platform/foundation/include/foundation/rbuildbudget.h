#pragma once
// One memory budget for everything a load, an import or a run builds.
//
// Outside input (a layout, a component, a package, a geometry file, a skin, a
// robot program) can ask for far more memory than its own size: a few
// kilobytes may place one mesh thousands of times or nest millions of empty
// elements. Each reader that builds from such input checks this budget where
// it builds (each node, mesh, picture, copy) and refuses the input, with a
// message that names the limit, once the operation as a whole has grown past
// it. The growth is what the process really holds now beyond what it held
// when the operation began (under a sanitizer its allocator's count, else the
// anonymous memory the kernel counts for the process), so every copy the program
// keeps of what it read is counted, not an estimate per item.
//
// An operation is a Scope: the outermost scope open takes the base, nested
// scopes (a component read inside a layout load, a mesh read inside an
// import) share it, and the last one to close ends the operation. Scopes on
// different threads share one base too: the budget is the process's. A
// reader with no operation around it opens its own scope. When an operation
// in which Exceeded answered true ends, the memory its readers freed on
// their refusal is handed back to the system, not kept by the allocator.
//
// The limit is a quarter of the machine's memory, at most 1 GiB of growth:
// the program then answers every such input before it holds 2 GB. SetLimit
// changes it (tests, benchmarks); 0 restores the default.
#include <cstdint>

#include "foundation/rstring.h"

class rBuildBudget {
public:
  class Scope {
  public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
  };

  static std::int64_t Limit();
  static void SetLimit(std::int64_t bytes);

  // Whether an operation is open.
  static bool Active();
  // The memory the process holds now, counted as the budget counts it.
  static std::int64_t Held();
  // Bytes the operation has grown by so far (0 when none is open).
  static std::int64_t Used();
  // Whether the operation has grown, or would grow by `more` bytes the caller
  // is about to allocate, past the limit. Reads the count each time: a
  // caller in a loop of small items asks every few thousand items.
  static bool Exceeded(std::int64_t more = 0);
  // The reason a refusal gives: "it needs more than N MB of memory".
  static rString Reason();
};
