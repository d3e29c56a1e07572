#pragma once
// rJogInfo: makes a node of a component draggable. It names one numeric
// parameter of the component ("Variable") and says how a drag on the node
// changes it: along or about which axis ("DOF": TX, TY, TZ, RX, RY, RZ) of
// which reference frame ("Offset", relative to the picked geometry's node),
// by how much per unit of drag ("Scale"), and which hint to show while the
// mouse is over the node ("Message").
//
// The description is passive: the joint jog command reads it, and a joint
// controller uses it to find the nodes each joint moves (for highlighting).
//
// Older files give a negative scale as "Sign"; Finalize folds it into
// "Scale", so it is never written back.
#include "rt/rtpointervariable.h"
#include "rt/rtsmartptr.h"
#include "rt/rtvariable.h"
#include "simulation/functionality/rfunctionality.h"

class rJogInfo : public rFunctionality {
public:
  using VariableRef = rTPointerVariable<rTVariable<double>, rVariable, rTSmartPtr<rTVariable<double>>>;

  rJogInfo();
  // Offset, DOF (steps and value), Scale, the target of Variable and
  // Message; Sign is not copied (the copy has 1).
  rJogInfo(const rJogInfo& o);
  ~rJogInfo() override;

  const char* GetTypeName() const override { return "rJogInfo"; }
  // "Variable" then names a parameter of the owning component.
  void Resolve() override;
  // Scale := Sign x Scale.
  void Finalize() override;
  rFunctionality* Clone() override { return new rJogInfo(*this); }
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

  rTVariable<rMatrix>& GetOffset() { return offset_; }
  rTStepVariable<rString>& GetDof() { return dof_; }
  rTVariable<double>& GetScale() { return scale_; }
  VariableRef& GetVariable() { return variable_; }
  rTVariable<rString>& GetMessage() { return message_; }
  int GetSign() const { return sign_; }

private:
  void Register();

  rTVariable<rMatrix> offset_{"Offset"};
  rTStepVariable<rString> dof_{"DOF"};
  rTVariable<double> scale_{"Scale"};
  int sign_ = 1;
  VariableRef variable_{"Variable", nullptr};
  rTVariable<rString> message_{"Message"};
};
