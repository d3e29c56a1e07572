#pragma once
// rKinParallellogram: palletising robots whose parallelogram arm keeps the
// flange level: a vertical first axis, upper and lower arm, a tool rotation
// about the vertical. Six joints in the layout of six-axis robots: J1, J2,
// J3 and J6 driven, J4 always 0, J5 = 90 - J2 - J3 (the parallelogram's
// angle). Closed-form inverse in one configuration; tilted targets are
// solved as if level. JointOffset3 moves the forward pose only.
#include "rt/rtvariable.h"
#include "simulation/mechanism/rkinematics.h"

class rKinParallellogram : public rKinematics {
public:
  rKinParallellogram();
  rKinParallellogram(const rKinParallellogram& o);

  // Spelled so on purpose: the name layouts carry for this solver.
  const char* GetTypeName() const override { return "rKinParallellogram"; }
  rFunctionality* Clone() override { return new rKinParallellogram(*this); }
  void Finalize() override;
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

  int GetJointCount() const override { return 6; }
  bool Forward(rKinObject* object) const override;
  bool Inverse(rKinObject* object) const override;

  rTVariable<double> LinkLength1{"LinkLength1"};
  rTVariable<double> LinkLength2{"LinkLength2"};
  rTVariable<double> LinkLength3{"LinkLength3"};
  rTVariable<double> LinkLength4{"LinkLength4"};
  rTVariable<double> LinkLength5{"LinkLength5"};
  rTVariable<double> JointOffset1{"JointOffset1"};
  rTVariable<double> JointOffset3{"JointOffset3"};

private:
  void AddVariables();
};
