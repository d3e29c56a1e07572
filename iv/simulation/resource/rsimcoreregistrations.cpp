// The node and behaviour classes of the simulation core that files name by
// class: entered in the factories' tables when the library starts. Classes
// built elsewhere register in their own source files.
#include "simulation/functionality/rfunctionalityfactory.h"
#include "simulation/functionality/rsimcontainer.h"
#include "simulation/interface/rsiminterface.h"
#include "simulation/resource/rsimnodeloader.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "simulation/rules/rsimrouting.h"
#include "simulation/wex/execution/rwexexecutor.h"

namespace {
const rTSimNodeRegistration<rSimWorld> worldRegistration("rSimWorld");
const rTSimNodeRegistration<rSimResource> resourceRegistration("rSimResource");

const rTFunctionalityRegistration<rSimContainer> containerRegistration("rSimContainer");
const rTFunctionalityRegistration<rSimInterface> interfaceRegistration("rSimInterface");
const rTFunctionalityRegistration<rSimRouting> routingRegistration("rSimRouting");
const rTFunctionalityRegistration<rWexExecutor> executorRegistration("rWexExecutor");
}  // namespace
