#pragma once
// Small helpers shared by the drag utilities, their handle commands and the
// snap commands of the service library: axes of a frame, the keys and
// presses that end a drag or a pick, and the utility a sub-step drives.
#include <cmath>

#include "foundation/rmatrix.h"
#include "foundation/rvector.h"
#include "service/rcommandevent.h"
#include "service/rcommandmanager.h"

namespace rsvcdrag {

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kDegToRad = kPi / 180.0;
inline constexpr int kEscapeKey = 27;
inline constexpr int kReturnKey = 13;

// Axis 0, 1 or 2 (X, Y, Z) of m as a unit vector (zero stays zero).
inline rVector AxisOf(const rMatrix& m, int axis) {
  rVector v = axis == 0 ? m.GetN() : axis == 1 ? m.GetO() : m.GetA();
  if (v.Square() > 0.0) v.Norm();
  return v;
}

// The rotation part of m as a matrix (position at the origin).
inline rMatrix RotationOf(const rMatrix& m) {
  rMatrix r = m;
  r.SetPosition(0.0, 0.0, 0.0);
  return r;
}

inline bool IsEscape(const rCommandEvent* e) {
  return e->GetType() == rCommandEvent::KeyDown && e->GetKey() == kEscapeKey;
}

inline bool IsEnterKey(const rCommandEvent* e) {
  return e->GetType() == rCommandEvent::KeyDown && e->GetKey() == kReturnKey;
}

inline bool IsRightPressAlone(const rCommandEvent* e) {
  return e->GetType() == rCommandEvent::Press && e->TestState(rCommandEvent::RightButton) &&
         !e->TestState(rCommandEvent::LeftButton);
}

// The running command of class T nearest the top of the manager's stack,
// else the one registered under name.
template <class T>
T* FindUtility(rCommandManager* manager, const char* name) {
  if (!manager) return nullptr;
  for (int i = manager->GetStackDepth() - 1; i >= 0; --i)
    if (auto* t = dynamic_cast<T*>(manager->GetStackCommand(i))) return t;
  return dynamic_cast<T*>(manager->ResolveCommand(name));
}

}  // namespace rsvcdrag
