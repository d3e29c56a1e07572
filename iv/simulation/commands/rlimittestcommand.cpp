/*
 * Keeps the joint-limit switch and tests a tree of components on request. Running the command
 * flips the switch, and TestLimits reads it before walking the tree. The test for each behaviour
 * comes from one process-wide function pointer, with the controllers' own check used while that is
 * null. The walk ends at the first violation, which supplies the message.
 */
#include "simulation/commands/rlimittestcommand.h"

#include <atomic>
#include <vector>

#include "foundation/rtexthook.h"
#include "service/rapplicationdata.h"
#include "simulation/control/rsimcontroller.h"
#include "simulation/control/rsimjointinfo.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/kinetraapplicationdata.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"

namespace {

// A static inside a function exists from its first use, so a hook can be installed even during
// static initialisation. The atomic keeps the pointer whole when threads set and read it.
std::atomic<rLimitTestCommand::LimitCheck>& Check() {
  static std::atomic<rLimitTestCommand::LimitCheck> check{nullptr};
  return check;
}

// The joint controllers' own test: a controller outside its limits names
// its first joint whose value fails CheckLimits; none when the controller's
// strict test fails within CheckLimits' tolerance.
bool ControllerLimitCheck(rFunctionality* behaviour, rString& joint) {
  // Behaviours that are not joint controllers pass.
  auto* controller = dynamic_cast<rSimController*>(behaviour);
  if (!controller || controller->TestLimits()) return true;
  joint = "";
  for (int i = 0, n = controller->JointCount(); i < n; ++i) {
    rSimJointInfo* j = controller->GetJoint(i);
    if (j && !j->CheckLimits(j->GetJointValue())) {
      joint = j->Name;
      break;
    }
  }
  return false;
}

}  // namespace

void rLimitTestCommand::SetLimitCheck(LimitCheck check) { Check().store(check); }

rLimitTestCommand::LimitCheck rLimitTestCommand::GetLimitCheck() { return Check().load(); }

// Only the command's own state is set here; the application's flag is first written by a run, and
// the first run switches the test off.
rLimitTestCommand::rLimitTestCommand() : rCommand(SelectionDriven) {
  SetChecked(true);
  AddState(&rLimitTestCommand::init_state);
}

rLimitTestCommand::~rLimitTestCommand() = default;

void rLimitTestCommand::init_state() {
  const bool on = !IsChecked();
  SetChecked(on);
  if (auto* app = dynamic_cast<KinetraApplicationData*>(GetSelectionClass(rApplicationData::ClassID)))
    app->SetLimitTest(on);
}

// Leaves message untouched when it returns true.
bool rLimitTestCommand::TestLimits(rSimNode* root, rString& message) {
  if (!IsChecked() || !root) return true;
  // Read once, so one walk uses the same check throughout even if the hook is replaced meanwhile.
  LimitCheck check = GetLimitCheck();
  if (!check) check = ControllerLimitCheck;
  std::vector<rSimResource*> components;
  root->Walk(rSimResource::CollectInto, &components);
  for (rSimResource* r : components) {
    for (auto it = r->FuncBegin(); !it.AtEnd(); ++it) {
      // Fresh for each behaviour, so a name written by an earlier check cannot end up in the
      // message.
      rString joint;
      if (check(&*it, joint)) continue;
      const char* name = r->GetName(nullptr);
      // A controller may fail its test with no joint to name: the message
      // then names the component alone.
      if (joint.IsEmpty())
        message = rLocalText("Joint limits exceeded in component %1.", name ? name : "");
      else
        message = rLocalText("Joint %1 in component %2 exceeded limits.", joint.c_str(), name ? name : "");
      return false;
    }
  }
  return true;
}
