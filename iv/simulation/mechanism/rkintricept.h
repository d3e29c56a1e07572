#pragma once
// rKinTricept: describes a tricept (parallel-kinematic) machine: its
// parameters, its token block and the wrist parameters of its kinematic
// objects, with six driven and eighteen secondary joints. It computes
// nothing: forward and inverse fail and leave joints and target as they are.
#include "rt/rtvariable.h"
#include "simulation/mechanism/rkinematics.h"

class rKinTricept : public rKinematics {
public:
  rKinTricept();
  rKinTricept(const rKinTricept& o);

  const char* GetTypeName() const override { return "rKinTricept"; }
  rFunctionality* Clone() override { return new rKinTricept(*this); }
  void Finalize() override;
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

  int GetJointCount() const override { return 6; }
  int GetSecondaryJointCount() const override { return 18; }
  bool Forward(rKinObject*) const override { return false; }
  bool Inverse(rKinObject*) const override { return false; }
  bool NearestConfig(rKinObject*) const override { return false; }
  bool ConstrainParams(rKinObject*) const override { return false; }
  // Hides "WristRotate"; true.
  bool RelaxParams(rKinObject* object) const override;
  bool ResolveJoints(rKinObject*) const override { return false; }
  // "WristFlipped" (false) and "WristRotate" (-180..180, hidden).
  void FillKinObjectVarSpace(rVariableSpace* space) const override;

  rTVariable<double> AA{"AA"};
  rTVariable<double> BB{"BB"};
  rTVariable<double> D35{"D35"};
  rTVariable<double> Offset{"Offset"};
  rTVariable<double> InfluenceFactor{"InfluenceFactor"};

private:
  void AddVariables(bool fresh);
};
