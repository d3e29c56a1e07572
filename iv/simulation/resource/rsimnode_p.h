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

// While one lives on this thread, ResolveFunctions resolves every behaviour
// of the subtree: one whose Resolve throws is left unassociated and the walk
// goes on. The clean-up of a failed load uses it, since it then finalizes the
// whole tree, and a behaviour finalized without being resolved and associated
// reports names the layout has (its failure was the load's, already thrown).
class ResolveEveryBehaviour {
public:
  ResolveEveryBehaviour();
  ~ResolveEveryBehaviour();
  ResolveEveryBehaviour(const ResolveEveryBehaviour&) = delete;
  ResolveEveryBehaviour& operator=(const ResolveEveryBehaviour&) = delete;
  static bool Active();
};

}  // namespace rsimnode_detail
