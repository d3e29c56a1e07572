#pragma once
// The box the display tests draw is the tests' common box in four-sided
// faces (their edges show as squares in the edge modes).
#include "cubemesh.h"

namespace zsapptest {

using zstest::QuadBox;

}  // namespace zsapptest
