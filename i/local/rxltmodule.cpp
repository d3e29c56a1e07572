// Start-up of the simulation library. A shared library has no entry point on
// Linux, so a constructor function runs the load steps when it is loaded:
// - its texts are looked up in the language table of the module "Kinetra";
// - the storable types the library reads and writes stay registered with the
//   foundation's registry while it is loaded (their sentries unregister them
//   when it is unloaded).
#include "foundation/renvironment.h"
#include "foundation/rstorable.h"
#include "foundation/rtexthook.h"
#include "local/rxlt.h"
#include "rt/rtstore.h"

namespace {

__attribute__((constructor)) void KinetraLocalisationStart() {
  rTouchSentry(&rTStoreBase<rStoreString>::sentry);
  rTouchSentry(&rTStoreBase<rTStoreList<rStoreString>>::sentry);
  rTouchSentry(&rTStoreBase<rStoreInt>::sentry);
  rTouchSentry(&rTStoreBase<rStoreDouble>::sentry);
  rTouchSentry(&rTStoreBase<rStoreMatrix>::sentry);
  rTouchSentry(&rTStoreBase<rIdentified>::sentry);
  rTouchSentry(&rTStoreBase<rTStoreList<rStoreDouble>>::sentry);
  rTouchSentry(&rTStoreBase<rTStoreMap<rStoreString, rStoreString>>::sentry);
  rxltSetModule("Kinetra");
  rSetTextHook(&rxlt);
}

__attribute__((destructor)) void KinetraLocalisationStop() { rSetTextHook(nullptr); }

}  // namespace
