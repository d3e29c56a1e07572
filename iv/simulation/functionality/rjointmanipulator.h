#pragma once
// rJointManipulator: works a component by mouse in the 3D view. It is the
// behaviour toggler (a press on the picked geometry set switches the
// toggled behaviours and swaps the set's material) with a joint variable
// of the component beside it:
//   - the pointer over a set named ReferenceName picks it, and shows it in
//     the on material;
//   - a press on the picked set toggles; a press with the middle button
//     also adds 90 to the joint variable;
//   - the release puts the set back in the off material;
//   - a move with the left button held adds the horizontal pointer
//     movement since the last recorded event to the joint variable, picked
//     set or not.
// The joint variable is found by JointVariableName among the component's
// variables at Resolve; without one the joint is left alone.
#include <cstdint>

#include "rt/rtsmartptr.h"
#include "rt/rtvariable.h"
#include "service/rcommandevent.h"
#include "simulation/interactive/rinteractive.h"

class rJointManipulator : public rFunctionalityToggler {
public:
  rJointManipulator();
  // Everything the toggler copies and JointVariableName; the joint variable
  // is found again when the copy is resolved in its own component.
  rJointManipulator(const rJointManipulator& o);
  ~rJointManipulator() override;

  const char* GetTypeName() const override { return "rJointManipulator"; }
  void Resolve() override;
  // The toggled behaviours take the initial state; the named sets start in
  // the off (normal) material, whatever the state.
  void Open(rSimEngine* engine) override;
  rFunctionality* Clone() override { return new rJointManipulator(*this); }
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;
  std::uint8_t ProcessInteractive(rCommandEvent* event, rWindowData* window, rRayHit* hit) override;

  rTVariable<rString>& JointVariableName() { return jointName_; }
  rTVariable<double>* GetJointVariable() const;
  // The name the block writes: that of the joint variable as it is named now
  // (a rename after Resolve must not save the old name), empty once the
  // variable found is deleted, and the name as read or copied while none
  // was found (it may name a variable made later).
  rString GetWrittenJointName() const;
  const rCommandEvent& GetLastEvent() const { return last_; }

  // Event kinds beside the toggler's pick (0) and press (2).
  enum : int { ReleaseEvent = 3, MoveEvent = 4 };

private:
  // Adds delta to the joint variable (with notification); false without one.
  bool MoveJoint(double delta);
  // Gives the picked mesh set the material; false when it is no mesh or a
  // material is missing.
  bool ShowMaterial(rMaterial* m);

  rCommandEvent last_;
  rTVariable<rString> jointName_{"JointVariableName"};
  rTSmartPtr<rTVariable<double>> joint_;
  // Whether the last Resolve found the joint variable.
  bool found_ = false;
};
