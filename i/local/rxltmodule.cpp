// The localisation steps of the simulation library's start-up (KinetraInit):
// - its texts are looked up in the language table of the module "Kinetra",
//   through the foundation's text hook, until the library is unloaded;
// - the storable types the library reads and writes stay registered with the
//   foundation's registry while it is loaded (their sentries unregister them
//   when it is unloaded).
#include "foundation/renvironment.h"
#include "foundation/rstorable.h"
#include "foundation/rtexthook.h"
#include "local/rxlt.h"
#include "rt/rtstore.h"
#include "simulation/kinetrainit.h"

namespace {

// Takes the text hook away again when the library is unloaded.
struct TextHook {
  TextHook() { rSetTextHook(&rxltArgs); }
  ~TextHook() { rSetTextHook(nullptr); }
};

}  // namespace

void rStartLocalisation() {
  rTouchSentry(&rTStoreBase<rStoreString>::sentry);
  rTouchSentry(&rTStoreBase<rTStoreList<rStoreString>>::sentry);
  rTouchSentry(&rTStoreBase<rStoreInt>::sentry);
  rTouchSentry(&rTStoreBase<rStoreDouble>::sentry);
  rTouchSentry(&rTStoreBase<rStoreMatrix>::sentry);
  rTouchSentry(&rTStoreBase<rIdentified>::sentry);
  rTouchSentry(&rTStoreBase<rTStoreList<rStoreDouble>>::sentry);
  rTouchSentry(&rTStoreBase<rTStoreMap<rStoreString, rStoreString>>::sentry);
  rxltSetModule("Kinetra");
  static const TextHook hook;
}
