#pragma once
// rKinCartesian: gantries with three linear and three rotary axes. J1..J3
// are the flange position less the zero offset (the flange position at
// zero), J4..J6 its orientation as Euler angles (rMatrix convention). One
// configuration; every target is reachable (limits are the controller's).
#include "rt/rtvariable.h"
#include "simulation/mechanism/rkinematics.h"

class rKinCartesian : public rKinematics {
public:
  rKinCartesian();
  rKinCartesian(const rKinCartesian& o);

  const char* GetTypeName() const override { return "rKinCartesian"; }
  rFunctionality* Clone() override { return new rKinCartesian(*this); }
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

  int GetJointCount() const override { return 6; }
  bool Forward(rKinObject* object) const override;
  bool Inverse(rKinObject* object) const override;

  rTVariable<double> ZeroOffsetX{"ZeroOffsetX"};
  rTVariable<double> ZeroOffsetY{"ZeroOffsetY"};
  rTVariable<double> ZeroOffsetZ{"ZeroOffsetZ"};

private:
  void AddVariables();
};
