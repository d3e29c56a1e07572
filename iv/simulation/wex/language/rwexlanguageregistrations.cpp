// Start-up of the robot language: the value types its files hold are made
// known to the storable registry whatever else the program uses.
#include "foundation/rstorable.h"
#include "simulation/kinetrainit.h"

void rRegisterWexLanguageClasses() {
  rTouchSentry(&rTStoreBase<rStoreString>::sentry);
  rTouchSentry(&rTStoreBase<rStoreInt>::sentry);
  rTouchSentry(&rTStoreBase<rStoreDouble>::sentry);
  rTouchSentry(&rTStoreBase<rStoreMatrix>::sentry);
}
