// The library's instances of the pass-through filter resolvers over the
// objects a component resolves: behaviours, nodes and features. Pointer
// variables of behaviours put them between themselves and the component's
// resolvers.
#include "rt/rtptrresolver.h"
#include "service/rfeature.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/resource/rsimnode.h"

template class rTFilterPtrResolver<rFunctionality>;
template class rTFilterPtrResolver<rSimNode>;
template class rTFilterPtrResolver<rFeatureNode>;
