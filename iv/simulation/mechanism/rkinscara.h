#pragma once
// rKinScara: four-axis SCARA robots: two rotary arm joints about vertical
// axes, a vertical linear joint and a tool rotation about the vertical.
//
// Forward: Tz(WristHeight) Rz(J1) Tx(LinkLength1) Rz(J2) Tx(LinkLength2)
// Tz(-J3) Rz(J4). Two arm configurations, chosen by the object's
// "ElbowRight" (true: J2 <= 0). On the first axis J1 is free and comes from
// the object's "ArmAngle" (Inverse) or stays (NearestConfig).
// JointOffset1 is stored only.
#include "rt/rtvariable.h"
#include "simulation/mechanism/rkinematics.h"

class rKinScara : public rKinematics {
public:
  rKinScara();
  rKinScara(const rKinScara& o);

  const char* GetTypeName() const override { return "rKinScara"; }
  rFunctionality* Clone() override { return new rKinScara(*this); }
  void Finalize() override;
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

  int GetJointCount() const override { return 4; }
  bool Forward(rKinObject* object) const override;
  // Also fails inside the inner limit |LinkLength1 - LinkLength2|.
  bool Inverse(rKinObject* object) const override;
  // The arm configuration nearer to the current J1, J2; no inner limit.
  bool NearestConfig(rKinObject* object) const override;
  // Show or hide "ArmAngle".
  bool ConstrainParams(rKinObject* object) const override;
  bool RelaxParams(rKinObject* object) const override;
  // "ElbowRight" (false) and "ArmAngle" (-180..180, hidden).
  void FillKinObjectVarSpace(rVariableSpace* space) const override;

  rTVariable<double> LinkLength1{"LinkLength1"};
  rTVariable<double> LinkLength2{"LinkLength2"};
  rTVariable<double> JointOffset1{"JointOffset1"};
  rTVariable<double> WristHeight{"WristHeight"};

private:
  // The two arm solutions of the target, or false when it is out of reach.
  struct Arm {
    double alpha, r, rot, z;
    bool onAxis;
    double right[3], left[3];  // J1, J2, J4
  };
  bool Solve(const rMatrix& target, Arm& arm) const;
  void AddVariables();
};
