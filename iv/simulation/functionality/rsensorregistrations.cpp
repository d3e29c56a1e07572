// The sensors, the grabber and the process point in the behaviour factory's
// table. KinetraInit calls rRegisterSensorClasses once.
#include "simulation/functionality/rfunctionalityfactory.h"
#include "simulation/functionality/rprocesspoint.h"
#include "simulation/functionality/rraycastsensor.h"
#include "simulation/functionality/rsimcollisionsensor.h"
#include "simulation/functionality/rsimgrabber.h"
#include "simulation/functionality/rsimvolumesensor.h"
#include "simulation/kinetrainit.h"

namespace {
template <class T>
void Behaviour(const char* name) {
  static const rTFunctionalityRegistration<T> registration(name);
}
}  // namespace

void rRegisterSensorClasses() {
  Behaviour<rRayCastSensor>("rRayCastSensor");
  Behaviour<rSimVolumeSensor>("rSimVolumeSensor");
  Behaviour<rSimCollisionSensor>("rSimCollisionSensor");
  Behaviour<rSimGrabber>("rSimGrabber");
  Behaviour<rProcessPoint>("rProcessPoint");
}
