#pragma once
// rLimitTestCommand ("simLimitTest"): the joint-limit switch, on at
// construction. Each run flips it (the command's checked state) and mirrors
// it into the application data's limit-test flag. TestLimits walks the
// components below a root and their joint controllers; the joint
// controllers of the motion layer answer through the hook below, and with
// no hook installed (or nothing to test) every joint counts as inside its
// limits.
#include "foundation/rstring.h"
#include "service/rcommand.h"

class rFunctionality;
class rSimNode;

class rLimitTestCommand : public rCommand {
public:
  // Asked for every behaviour of every component, in pre-order: false when
  // the behaviour is a joint controller with a joint outside its limits,
  // with that joint's name in joint.
  using LimitCheck = bool (*)(rFunctionality* behaviour, rString& joint);

  rLimitTestCommand();
  ~rLimitTestCommand() override;

  void init_state();
  // True while the switch is off or every joint is inside its limits;
  // otherwise false with message "Joint <joint> in component <component>
  // exceeded limits." for the first violation in pre-order.
  bool TestLimits(rSimNode* root, rString& message);

  // The motion layer installs its check (null removes it); process-wide.
  static void SetLimitCheck(LimitCheck check);
  static LimitCheck GetLimitCheck();
};
