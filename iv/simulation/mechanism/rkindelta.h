#pragma once
// rKinDelta: three-arm delta robots with a telescopic centre shaft for the
// tool rotation. J1..J3 turn the arms (120 degrees apart about Z, arm 1 on
// +X; each angle from the outward horizontal towards +Z), J4 the tool about
// Z. Nine secondary joints follow the arms: the shaft's two angles and
// length ("phi", "psi", "delta") and per arm the two angles of its lower
// parallelogram ("rz<k>", "ry<k>"). One configuration.
//
// The derived values (squared lower arm, radius difference) are taken at
// Resolve; a parameter change shows after the next Resolve.
#include "rt/rtvariable.h"
#include "simulation/mechanism/rkinematics.h"

class rKinDelta : public rKinematics {
public:
  rKinDelta();
  rKinDelta(const rKinDelta& o);

  const char* GetTypeName() const override { return "rKinDelta"; }
  rFunctionality* Clone() override { return new rKinDelta(*this); }
  void Resolve() override;
  void Finalize() override;
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

  int GetJointCount() const override { return 4; }
  int GetSecondaryJointCount() const override { return 9; }
  const char* GetSecondaryJointName(int i) const override;
  bool Forward(rKinObject* object) const override;
  bool UpdateSecondaryJoints(rKinObject* object) const override;
  // Writes J1..J4 only when every arm reaches the target.
  bool Inverse(rKinObject* object) const override;

  rTVariable<double> LinkLength1{"LinkLength1"};
  rTVariable<double> LinkLength2{"LinkLength2"};
  rTVariable<double> Height1{"Height1"};
  rTVariable<double> Height2{"Height2"};
  rTVariable<double> ShoulderOffset{"ShoulderOffset"};
  rTVariable<double> WristOffset{"WristOffset"};

private:
  // The plate point from the arm joints; false when the arms are in line.
  bool PlatePoint(const double* joints, double w[3]) const;
  void Secondary(const double w[3], double* out) const;
  void AddVariables();

  double l2Squared_ = 0;
  double radius_ = 0;  // ShoulderOffset - WristOffset
};
