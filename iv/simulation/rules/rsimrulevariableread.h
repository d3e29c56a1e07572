#pragma once
// How the table rules read the variable of a part that their keys are
// compared with. The read is checked: a variable of another type than the
// table's key gives no value, and the rule answers its error result.
//   int, bool, double, rString  the value of a variable of that type
//   char                        the first character of a string variable
//                               (0 for an empty text)
//   float                       a double variable's value, as a float
#include "foundation/rstring.h"

class rSimResource;
class rVariable;

// The variable of that name in the component's variable space, or null.
rVariable* rSimFindPartVariable(rSimResource* component, const rString& name);

bool rSimReadVariable(rVariable* v, int& out);
bool rSimReadVariable(rVariable* v, bool& out);
bool rSimReadVariable(rVariable* v, double& out);
bool rSimReadVariable(rVariable* v, float& out);
bool rSimReadVariable(rVariable* v, char& out);
bool rSimReadVariable(rVariable* v, rString& out);
