// The material-flow behaviours in the behaviour factory's table. KinetraInit
// calls rRegisterFlowClasses once; the simple container itself is entered
// with the core classes, since the top object's world carries one.
#include "simulation/functionality/rcontainerfunctionality.h"
#include "simulation/functionality/rfunctionalityfactory.h"
#include "simulation/functionality/raccumovementpath.h"
#include "simulation/functionality/rbidirectionalpath.h"
#include "simulation/functionality/rbucketmoverpath.h"
#include "simulation/functionality/rmovementpath.h"
#include "simulation/functionality/rresourcecreator.h"
#include "simulation/functionality/rresourcesensor.h"
#include "simulation/functionality/rsimflowproxy.h"
#include "simulation/functionality/rcontainerfiller.h"
#include "simulation/functionality/rsimframecontainer.h"
#include "simulation/functionality/rsimpatterncontainer.h"
#include "simulation/functionality/rvariablechanger.h"
#include "simulation/kinetrainit.h"

namespace {
template <class T>
void Behaviour(const char* name) {
  // A static local of a template function exists once per T and is constructed on the first call,
  // so the registration happens then and the object lives until the process ends. A second call
  // for the same T enters nothing more, even under another name.
  static const rTFunctionalityRegistration<T> registration(name);
}
}  // namespace

// A new behaviour needs its header included above and a line here. Repeating the whole call adds
// no second entry, because each line reaches a static that is already constructed. Each string
// repeats its class's name letter for letter; the template cannot check this, so a typing error
// would still compile.
void rRegisterFlowClasses() {
  Behaviour<rSimCapacityBlock>("rSimCapacityBlock");
  Behaviour<rResourceCreator>("rResourceCreator");
  Behaviour<rResourceFeeder>("rResourceFeeder");
  Behaviour<rResourceSensor>("rResourceSensor");
  Behaviour<rMovementPath>("rMovementPath");
  Behaviour<rSimFlowProxy>("rSimFlowProxy");
  Behaviour<rAccuMovementPath>("rAccuMovementPath");
  Behaviour<rBiDirectionalPath>("rBiDirectionalPath");
  Behaviour<rBucketMoverPath>("rBucketMoverPath");
  Behaviour<rSimPatternContainer>("rSimPatternContainer");
  Behaviour<rSimFrameContainer>("rSimFrameContainer");
  Behaviour<rContainerFiller>("rContainerFiller");
  Behaviour<rVariableChanger>("rVariableChanger");
}
