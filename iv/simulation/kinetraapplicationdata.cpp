/*
 * Switches the base class's collision detection off at construction.
 */
#include "simulation/kinetraapplicationdata.h"

KinetraApplicationData::KinetraApplicationData() { SetCollisionDetection(false); }

KinetraApplicationData::~KinetraApplicationData() = default;
