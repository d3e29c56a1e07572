#pragma once
// rKinInterpolator: the base of interpolators that move a kinematics: an
// inner joint interpolator moves the joints the kinematics does not
// compute (a track, a positioner) in the same time.
//
// rLinearTargetInterpolator, the type "Linear": the tool moves on a
// straight line from the start target to the end target while its
// orientation turns, translation and rotation each under their own speed,
// acceleration and deceleration; the master kinematics follows by inverse
// kinematics. Its points must be kinematic chains. Translation, rotation
// and free joints start and end together, the slowest (or the requested
// time) setting the pace.
#include "foundation/rmatrix.h"
#include "foundation/rvector.h"
#include "scene/renvelopeinterpolator.h"
#include "simulation/mechanism/rjointinterpolator.h"

class rKinInterpolator : public virtual rMotionInterpolator {
public:
  explicit rKinInterpolator(rSimController* controller);
  ~rKinInterpolator() override;
  static void CreateVars(rVariableSpace* space) { rJointInterpolator::CreateVars(space); }
  // Plans the joints outside b's master kinematics.
  bool InitJoints(rJointSet* a, rJointSet* b, double requested);
  double JointCycleTime() const { return joints_.GetCycleTime(); }
  bool InterpolateFreeJoints(rJointSet* out, double t);

private:
  rJointInterpolator joints_;
};

class rLinearTargetInterpolator : public r2PtMotionInterpolator, public rKinInterpolator {
public:
  // Defaults of the linear parameters (length and degree units per second).
  static constexpr double kMaxSpeed = 1000, kAcceleration = 2000, kDeceleration = 2000;
  static constexpr double kMaxAngularSpeed = 180, kAngularAcceleration = 360, kAngularDeceleration = 360;

  explicit rLinearTargetInterpolator(rSimController* controller);
  ~rLinearTargetInterpolator() override;

  // False unless both points are kinematic chains; an end point that
  // cannot be completed raises UnreachableException.
  bool InitializeAB(rJointSet* a, rJointSet* b, double requested) override;
  // Sets out's target on the line and solves it; an intermediate target the
  // kinematics cannot reach leaves out's failure state set.
  bool InterpolateAB(rJointSet* out, double t) override;
  double GetCycleTime() const override { return cycleTime_; }
  bool UsesKinematics() const override { return true; }

  // The joint parameters, then "MaxSpeed", "Acceleration", "Deceleration",
  // "MaxAngularSpeed", "AngularAcceleration", "AngularDeceleration".
  static void CreateVars(rVariableSpace* space);

  const rEnvelopeInterpolator& Translation() const { return translation_; }
  const rEnvelopeInterpolator& Rotation() const { return rotation_; }

private:
  rMatrix startTarget_;
  rMatrix endTarget_;
  rMatrix currentTarget_;
  rVector startPos_;
  rVector endPos_;
  rVector currentPos_;
  rEnvelopeInterpolator translation_;
  rEnvelopeInterpolator rotation_;
  double cycleTime_ = 0.0;
};
