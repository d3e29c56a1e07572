/*
 * Turns pointer events into toggles, material swaps and changes of one joint variable. Resolve
 * looks the variable up by name and MoveJoint works through the pointer it leaves, so before that
 * events change no joint value. Pick, press, release and left-button drag each record their event
 * in last_, from which the next drag step is measured. Material changes need a picked mesh set and
 * both materials.
 */
#include "simulation/functionality/rjointmanipulator.h"

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "scene/rgeocontainer.h"
#include "scene/rgeoset.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"
#include "scene/rrayhit.h"
#include "scene/rpointerresolver.h"
#include "simulation/resource/rsimnode.h"

rJointManipulator::rJointManipulator() = default;

rJointManipulator::rJointManipulator(const rJointManipulator& o) : rFunctionalityToggler(o) {
  // Takes the joint's present name, so a rename since the last Resolve carries over. joint_ and
  // found_ keep their defaults, so the copy reports this name until it is resolved.
  jointName_.SetValue(o.GetWrittenJointName());
}

rJointManipulator::~rJointManipulator() = default;

rTVariable<double>* rJointManipulator::GetJointVariable() const { return joint_.Get(); }

rString rJointManipulator::GetWrittenJointName() const {
  if (rTVariable<double>* joint = joint_.Get()) return joint->GetName();
  // A null joint_ with found_ set means the variable was found and has since gone; with found_
  // clear, the lookup failed or has not run.
  return found_ ? rString() : jointName_.GetValue();
}

void rJointManipulator::Resolve() {
  rFunctionalityToggler::Resolve();
  // The component's parameters, joint values among them.
  rPointerResolver* parameters = GetVariableResolver();
  auto* v = parameters ? static_cast<rVariable*>(parameters->ResolveName(jointName_.GetValue().c_str())) : nullptr;
  // A variable of another value type, such as an int, casts to null and counts as not found.
  joint_ = dynamic_cast<rTVariable<double>*>(v);
  found_ = joint_.Get() != nullptr;
}

void rJointManipulator::Open(rSimEngine* engine) {
  rFunctionalityToggler::Open(engine);
  rSimNode* node = GetNode();
  rGeometry* geometry = node ? node->GetGeometry() : nullptr;
  rGeoContainer* container = geometry ? geometry->GetContainer() : nullptr;
  if (!container || !GetOnMaterial() || !GetOffMaterial()) return;
  for (int i = 0; i < container->Count(); ++i) {
    rGeoSet* set = container->GetSet(i);
    if (dynamic_cast<rPolyMesh*>(set) && set->GetName() == GetReferenceName()) set->SetMaterial(GetOffMaterial());
  }
}

bool rJointManipulator::MoveJoint(double delta) {
  rTVariable<double>* joint = joint_.Get();
  if (!joint) return false;
  joint->SetValue(joint->GetValue() + delta);
  return true;
}

bool rJointManipulator::ShowMaterial(rMaterial* m) {
  rGeoSet* set = GetPicked();
  if (!set || !GetOnMaterial() || !GetOffMaterial() || !dynamic_cast<rPolyMesh*>(set)) return false;
  set->SetMaterial(m);
  return true;
}

std::uint8_t rJointManipulator::ProcessInteractive(rCommandEvent* event, rWindowData* window, rRayHit* hit) {
  if (!window) return NoWindow;
  if (!event) return 0;
  switch (event->GetType()) {
    case PickEvent: {
      last_ = *event;
      // An unnamed set is never the reference, whatever the reference name:
      // the pick is dropped as for any other set.
      rGeoSet* set = hit ? hit->GetGeoSet() : nullptr;
      if (set && set->GetName().IsEmpty()) return rFunctionalityToggler::ProcessInteractive(event, window, nullptr);
      std::uint8_t result = rFunctionalityToggler::ProcessInteractive(event, window, hit);
      if (result & Taken && ShowMaterial(GetOnMaterial())) result |= Redraw;
      return result;
    }
    case ToggleEvent: {
      last_ = *event;
      // With nothing picked the press neither toggles nor turns the joint, but last_ already holds
      // it, so a drag that follows is measured from here.
      if (!GetPicked()) return 0;
      std::uint8_t result = rFunctionalityToggler::ProcessInteractive(event, window, hit) | Taken;
      if ((event->GetState() & rCommandEvent::MiddleButton) && MoveJoint(90.0)) {
        last_ = *event;
        result |= Redraw;
      }
      return result;
    }
    case ReleaseEvent: {
      const std::uint8_t result = ShowMaterial(GetOffMaterial()) ? Redraw : 0;
      last_ = *event;
      return result;
    }
    case MoveEvent: {
      if (!(event->GetState() & rCommandEvent::LeftButton)) return 0;
      // The step is added before last_ is replaced, or the difference would be 0. With last_ at x
      // 100, a move to 108 adds 8, and a next one to 105 adds -3.
      MoveJoint(double(event->GetX() - last_.GetX()));
      last_ = *event;
      return Redraw;
    }
    default:
      return 0;
  }
}

bool rJointManipulator::WriteContent(rStream* s) {
  if (!rFunctionalityToggler::WriteContent(s)) return false;
  *s << "JointVariableName ";
  GetWrittenJointName().Write(*s);
  *s << "\n";
  return s->Assert();
}

bool rJointManipulator::ReadToken(rStream* s, rString& key) {
  if (key.KeyIndex("JointVariableName") != 1) return rFunctionalityToggler::ReadToken(s, key);
  rString name;
  *s >> name;
  // A failed read keeps the previous name.
  if (s->Assert()) jointName_.SetValue(name);
  return s->Assert();
}
