// A user kinematics library: "_NWMNewInstance" makes a solver that takes
// every target as reached and stands at the identity.
#include "foundation/rdllloader.h"
#include "foundation/rmatrix.h"
#include "simulation/mechanism/rkinematicsinterface.h"

namespace {

class rAnyPoseKinematics : public rKinematicsInterface {
public:
  bool Inverse(const rMatrix&) override { return true; }
};

}  // namespace

extern "C" {

const char* _NWMGetName() { return "userkinematics"; }
const char* _NWMGetDescription() { return "A user kinematics library that reaches every pose"; }
const char* _NWMGetVersion() { return "1.0"; }
// A kinematics library makes a behaviour.
const char* _NWMGetKind() { return rPluginKind::Behaviour; }
rFunctionality* _NWMNewInstance() { return new rAnyPoseKinematics; }

}  // extern "C"
