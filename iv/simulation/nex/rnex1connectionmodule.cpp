/*
 * Makes rNex1Connection behaviours on request, through a module that rRegisterNexClasses puts into
 * the global module list.
 */
#include "simulation/nex/rnex1connectionmodule.h"

#include "simulation/kinetrainit.h"
#include "simulation/nex/rnex1connection.h"

rNex1ConnectionModule::rNex1ConnectionModule()
    : rFunctionalityModule("Nex1Connection", "2.4", "Connection to external NEX controller", "rNex1Connection") {}

rFunctionality* rNex1ConnectionModule::CreateFunctionality() {
  auto* f = new rNex1Connection;
  RegisterObject(f);
  return f;
}

void rNex1ConnectionModule::Register() {
  // The list keeps the module for the life of the process.
  static const bool registered = [] {
    // Threads that arrive together wait while one runs this initialiser, so Register never adds a
    // second module.
    rModuleList::GetGlobal()->AddModule(new rNex1ConnectionModule);
    return true;
  }();
  (void)registered;
}

void rRegisterNexClasses() { rNex1ConnectionModule::Register(); }
