#pragma once
// The weakly held node lists of the node and component selections (internal
// to the library): a destroyed node leaves its list when the list is pruned,
// and each change of a list is one change of its selection.
#include <vector>

#include "foundation/rstring.h"
#include "rt/rtsmartptr.h"

class rSelection;
class rSimNode;

using rSimNodeRefs = std::vector<rTSmartPtr<rSimNode>>;
// Highlights a node of a selection or takes the highlight off.
using rSimNodeHilight = void (*)(rSimNode* node, bool on);

// Drops the entries of destroyed nodes.
void rPruneNodes(rSimNodeRefs& nodes);
// The index of node in nodes, -1 when it is not there.
int rIndexOfNode(const rSimNodeRefs& nodes, const rSimNode* node);
// The node's name as a selection item: "" for null.
rString rNodeItemName(rSimNode* node);
// Appends node between the selection's changing and changed events,
// highlighted when the selection is active.
void rAppendNode(rSelection& selection, rSimNodeRefs& nodes, rSimNode* node, rSimNodeHilight hilight);
// Removes the node at index between the selection's events, its highlight
// taken off first.
void rEraseNode(rSelection& selection, rSimNodeRefs& nodes, int index, rSimNodeHilight hilight);
