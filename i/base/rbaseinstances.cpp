// The simulation library's instances of the generic containers whose element
// types the foundation already provides. Instances over simulation types are
// made next to those types.
#include "foundation/rstring.h"
#include "rt/rtlist.h"
#include "rt/rtsorted.h"
#include "rt/rtstack.h"

template class rTQTable<bool>;
template class rTQTable<int>;
template class rTQTable<double>;
template class rTQTable<double*>;
template class rTQTable<rString>;
template class rTQTable<rTKeyValue<rString, rString>>;

template class rTSorted<double>;
template class rTSet<double>;
template class rTSorted<rString>;
template class rTSet<rString>;
template class rTSorted<rTKeyValue<rString, rString>>;
template class rTSet<rTKeyValue<rString, rString>>;
template class rTMap<rString, rString>;

template class rTStack<int>;

template class rTList<int>;
template class rTList<bool>;
template class rTList<double>;
template class rTList<rString>;
