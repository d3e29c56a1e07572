// Start-up of the simulation library: its texts are looked up in the
// language table of the module "Kinetra". A shared library has no entry point
// on Linux, so a constructor function names the module when it is loaded.
#include "foundation/renvironment.h"
#include "foundation/rtexthook.h"
#include "local/rxlt.h"

namespace {

__attribute__((constructor)) void KinetraLocalisationStart() {
  // The language settings are stored strings (and lists of them); keep both
  // types registered while this library is loaded.
  rTouchSentry(&rTStoreBase<rStoreString>::sentry);
  rTouchSentry(&rTStoreBase<rTStoreList<rStoreString>>::sentry);
  rxltSetModule("Kinetra");
  rSetTextHook(&rxlt);
}

__attribute__((destructor)) void KinetraLocalisationStop() { rSetTextHook(nullptr); }

}  // namespace
