#pragma once
// The solvers' guard against non-finite arithmetic: a parameter, a target or
// a kinematic-object value that is NaN or infinite makes the answer
// meaningless, so the solver reports the failure in its own words instead of
// handing NaN joints or frames to the controller.
#include <cmath>
#include <initializer_list>

#include "foundation/rmatrix.h"
#include "local/rxlt.h"
#include "scene/rmessage.h"

// Throws rMessage(rxlt(failure)) unless each of count values is finite.
inline void rKinRequireFinite(const double* values, int count, const char* failure) {
  for (int i = 0; i < count; ++i)
    if (!std::isfinite(values[i])) throw rMessage(rxlt(failure));
}

inline void rKinRequireFinite(std::initializer_list<double> values, const char* failure) {
  rKinRequireFinite(values.begin(), int(values.size()), failure);
}

inline void rKinRequireFinite(const rMatrix& m, const char* failure) { rKinRequireFinite(m.Data(), 16, failure); }
