#pragma once
// rJointInterpolator: the interpolator type "Joint". Each joint moves on its
// own from its start to its target value with a trapezoid speed profile
// (accelerate, cruise, decelerate) or, when the distance is too short to reach
// the cruise speed, a triangle, limited by the joint's MaxSpeed,
// MaxAcceleration and MaxDeceleration scaled by the target point's
// "JointSpeed" and "JointForce" percentages. A joint waits LagTime before it
// starts and SettleTime is added after it stops. The motion lasts as long as
// the slowest joint needs, or the requested time when that is longer; with
// "Synchronize" on every joint is re-planned to arrive at the end, keeping
// its accelerations and cruising slower.
//
// Degenerate limits: an acceleration or deceleration below 1e-6 counts as an
// instant change of speed, and a scaled speed below 1e-6 is raised to 1e-6,
// so every motion has a finite duration and ends at its target.
//
// Planning is closed form per joint and allocates nothing: the plans live in
// one array made at construction, sized by the controller's joint count.
#include <vector>

#include "simulation/mechanism/rmotioninterpolator.h"

class rSimController;

class rJointInterpolator : public r2PtMotionInterpolator {
public:
  struct Plan {
    double start = 0.0;
    double end = 0.0;
    double acc = 0.0;
    double dec = 0.0;
    double peakSpeed = 0.0;
    double totalTime = 0.0;
    double accTime = 0.0;
    double cruiseTime = 0.0;
    double decTime = 0.0;
    int direction = 1;
  };

  explicit rJointInterpolator(rSimController* controller);
  ~rJointInterpolator() override;

  // False for a null point, a point of another controller or of another
  // joint count.
  bool InitializeAB(rJointSet* a, rJointSet* b, double requested) override;
  // Writes every joint not marked in out; true.
  bool InterpolateAB(rJointSet* out, double t) override;
  double GetCycleTime() const override { return cycleTime_; }
  bool UsesKinematics() const override { return false; }

  // The parameters "JointSpeed" and "JointForce" (0 to 100 %, default 100)
  // and "Synchronize" (default true), in this order.
  static void CreateVars(rVariableSpace* space);

  int GetJointCount() const { return count_; }
  const Plan& GetPlan(int i) const { return plans_[std::size_t(i)]; }

private:
  rSimController* controller_;
  int count_;
  std::vector<Plan> plans_;
  double cycleTime_ = 0.0;
};
