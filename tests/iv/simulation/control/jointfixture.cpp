/*
 * Builds a world with one component and its controller for the tests, and turns behaviours into
 * block text and back.
 */
#include "jointfixture.h"

#include <gtest/gtest.h>

#include "scene/rmessage.h"
#include "simulation/resource/rsimworld.h"

namespace jointfx {

rSimJointInfo* MakeJoint(const JointDesc& desc) {
  auto* j = new rSimJointInfo;
  j->Name = desc.name;
  j->MinValueExpression = desc.min;
  j->MaxValueExpression = desc.max;
  j->InitialValue = j->LoadedInitialValue = desc.initial;
  return j;
}

std::string Write(rFunctionality& f) {
  rMemoryStream s;
  // A failed write fails the test without stopping it; the text written so far is still returned.
  EXPECT_TRUE(f.Write(&s));
  return s.GetText();
}

bool Read(rFunctionality& f, const std::string& text) {
  rMemoryStream s(text);
  rString keyword, type;
  // Read starts after the keyword and type, so both are taken off first.
  s >> keyword >> type;
  try {
    return f.Read(&s);
  } catch (const rMessage&) {
    return false;
  }
}

Cell::Cell(const std::vector<JointDesc>& joints, const char* name) : component(new rSimResource) {
  component->SetName(name);
  sim.GetWorld()->AddLastChild(component);
  controller = AddController(component, joints);
}

rSimController* Cell::AddController(rSimResource* c, const std::vector<JointDesc>& joints) {
  auto* ctrl = new rSimController;
  ctrl->SetName("Ctrl");
  for (const JointDesc& desc : joints) ctrl->AddJoint(MakeJoint(desc));
  // All joints are in the list before association, so limits can refer to one another: with J1 at
  // 10, "J1 + 100" gives 110.
  c->AddFunctionality(ctrl);
  ctrl->Finalize();
  return ctrl;
}

// The index must lie within the list, as GetJoint gives null outside it.
double Cell::Value(int i) const { return controller->GetJoint(i)->GetJointValue(); }

void Cell::Run() { sim.Run(1e9); }

}  // namespace jointfx
