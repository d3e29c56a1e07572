#pragma once
// rNex1ConnectionModule: the behaviour module (type 13) that makes the
// controller connection behaviour "rNex1Connection" by class name, so that
// layouts holding one read back and the behaviour list can offer it. Its
// name is "Nex1Connection", its version "2.4". The library enters it at
// start-up (KinetraInit); it stays until the process ends.
#include "simulation/functionality/rfunctionalitymodule.h"

class rNex1ConnectionModule : public rFunctionalityModule {
public:
  rNex1ConnectionModule();
  // A new rNex1Connection.
  rFunctionality* CreateFunctionality() override;

  // Enters one module into the process's module list, once; later calls
  // do nothing. Any thread.
  static void Register();
};
