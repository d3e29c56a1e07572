#include "modelling/rframemaps.h"

#include <typeinfo>

#include "foundation/rmatrix.h"
#include "foundation/rstorable.h"
#include "foundation/ruri.h"
#include "rt/rtiterator.h"
#include "rt/rtstore.h"
#include "scene/rtypename.h"
#include "scene/rvariable.h"
#include "scene/rvariablespace.h"
#include "simulation/resource/rsimnode.h"

class rDsgElement;

// The program's own instances of the generic containers: the parameter
// frame's maps, the hierarchy frame's pictures by type name, the robot
// programming window's frames by name, the package creation's files by name,
// the catalogue's stored-string list and map-generation hook, and the display
// elements a pick collects. Instantiating them here compiles every member
// once, so a member that does not fit its type arguments fails the build.
// The parameter frame's outer map is left to implicit instantiation: its
// values (inner maps) have no equality, so its FindValue cannot exist.
template class rTMap<rVariable*, rString>;
template class rTMap<int, rString>;
template class rTMap<rMatrix, rString>;
template class rTMap<rUri, rString>;
template class rTStoreList<rStoreString>;
template class rTQTable<rDsgElement*>;
template class rBag::TEntry<void (*)()>;

void rFillParameterMap(rParamGroupMap& map, rVariableSpace* space) {
  if (!space) return;
  for (rTIterator<rVariable*> it = space->Begin(), end = space->End(); it != end; ++it) {
    rVariable* v = *it;
    if (!v) continue;
    map[v->GetGroup()][v->GetName()] = v;
  }
}

void rAppendParameterRows(const rParamGroupMap& map, rTQTable<rVariable*>& rows) {
  for (int g = 0; g < map.Count(); ++g) {
    const rParamNameMap& names = map.At(g).value;
    for (int n = 0; n < names.Count(); ++n) rows.Add(names.At(n).value);
  }
}

rTQTable<rVariable*> rParameterRows(rVariableSpace* space) {
  rParamGroupMap map;
  rFillParameterMap(map, space);
  rTQTable<rVariable*> rows;
  rAppendParameterRows(map, rows);
  return rows;
}

int rNodeImageIndex(const rImageIndexMap& images, const rSimNode* node) {
  if (!node) return -1;
  const int* number = images.Lookup(rString(rRuntimeClassName(typeid(*node))));
  return number ? *number : -1;
}
