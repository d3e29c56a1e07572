// The keyframe tracks and the track player entered in the behaviour
// factory's table. KinetraInit calls rRegisterAnimationClasses once.
#include "simulation/animation/rsimtrack.h"
#include "simulation/functionality/rfunctionalityfactory.h"
#include "simulation/functionality/rtrackfunctionality.h"
#include "simulation/kinetrainit.h"

void rRegisterAnimationClasses() {
  static const rTFunctionalityRegistration<rSimPositionTrack> position("rSimPositionTrack");
  static const rTFunctionalityRegistration<rSimVisibilityTrack> visibility("rSimVisibilityTrack");
  static const rTFunctionalityRegistration<rTrackFunctionality> player("rTrackFunctionality");
  (void)position;
  (void)visibility;
  (void)player;
}
