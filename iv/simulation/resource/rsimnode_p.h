#pragma once
// What the units of rSimNode (rsimnode.cpp, rsimnodetree.cpp,
// rsimnodetokens.cpp) share. Private to them.
#include "rt/rtdlinklist.h"
#include "simulation/functionality/rfunctionality.h"

namespace rsimnode_detail {

using FList = rTDLinkList<rFunctionality>;

// Calls f on every behaviour of the list in order; the next one is taken
// after the call, so f may not delete the following behaviour.
template <class F>
inline void ForEachFunctionality(FList& list, F f) {
  for (rFunctionality* b = list.head; b;) {
    rFunctionality* next = FList::Next(b);
    f(b);
    b = next;
  }
}

}  // namespace rsimnode_detail
