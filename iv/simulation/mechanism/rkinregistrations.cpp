// The kinematics solvers, entered in the behaviour factory by type name.
#include "simulation/functionality/rfunctionalityfactory.h"
#include "simulation/kinetrainit.h"
#include "simulation/mechanism/rkinarticulated.h"
#include "simulation/mechanism/rkincartesian.h"
#include "simulation/mechanism/rkindelta.h"
#include "simulation/mechanism/rkinparallellogram.h"
#include "simulation/mechanism/rkinscara.h"
#include "simulation/mechanism/rkintricept.h"

namespace {
template <class T>
void Solver(const char* name) {
  // The registration is a function-local static, so each solver type gets its own object, built on
  // the first call for that type. Calling rRegisterKinematicsClasses a second time therefore
  // constructs no further registrations, and the name passed on the first call is the one that
  // counts.
  static const rTFunctionalityRegistration<T> registration(name);
}
}  // namespace

void rRegisterKinematicsClasses() {
  Solver<rKinCartesian>("rKinCartesian");
  Solver<rKinScara>("rKinScara");
  Solver<rKinArticulated>("rKinArticulated");
  Solver<rKinDelta>("rKinDelta");
  Solver<rKinParallellogram>("rKinParallellogram");
  Solver<rKinTricept>("rKinTricept");
}
