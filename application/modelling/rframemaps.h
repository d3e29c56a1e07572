#pragma once
// The maps behind two frames of the modelling window and the few container
// members the program's own units add to the generic templates.
//
// The parameter frame lists the variables of a component by group number,
// then by name, through a two-level map that lives for one refill of the
// list. The hierarchy frame picks a node's picture by the name of the node's
// run-time class.
#include "foundation/rstring.h"
#include "rt/rtqtable.h"
#include "rt/rtsorted.h"

class rSimNode;
class rVariable;
class rVariableSpace;

// The variables of one group by name. The variables are not owned.
using rParamNameMap = rTMap<rVariable*, rString>;
// The groups by number (rVariable::GetGroup), each with its variables by name.
using rParamGroupMap = rTMap<rParamNameMap, int>;

// Enters every variable of space, in the space's walking order, as
// map[group][name] = variable: a later variable with the same group and name
// replaces the earlier one, so only the last one walked stays. A null space
// enters nothing.
void rFillParameterMap(rParamGroupMap& map, rVariableSpace* space);
// Appends the variables of map to rows: groups in ascending number, each
// group's variables in ascending name order. A group without variables adds
// no row.
void rAppendParameterRows(const rParamGroupMap& map, rTQTable<rVariable*>& rows);
// The rows of the parameter list of space: fills a map of its own, lists it
// and drops it (the variables are not touched).
rTQTable<rVariable*> rParameterRows(rVariableSpace* space);

// Picture numbers by type name.
using rImageIndexMap = rTMap<int, rString>;
// The number that images holds for the name of node's run-time (dynamic)
// class, -1 when the name is absent or node is null. Never adds to images.
int rNodeImageIndex(const rImageIndexMap& images, const rSimNode* node);
