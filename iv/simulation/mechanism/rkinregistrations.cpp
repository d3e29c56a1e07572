// The kinematics solvers, entered in the behaviour factory by type name.
#include "simulation/functionality/rfunctionalityfactory.h"
#include "simulation/kinetrainit.h"
#include "simulation/mechanism/rkinarticulated.h"

namespace {
template <class T>
void Solver(const char* name) {
  static const rTFunctionalityRegistration<T> registration(name);
}
}  // namespace

void rRegisterKinematicsClasses() {
  Solver<rKinArticulated>("rKinArticulated");
}
