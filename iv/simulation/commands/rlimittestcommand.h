#pragma once
// rLimitTestCommand ("simLimitTest"): the joint-limit switch, on at
// construction. Each run flips it (the command's checked state) and mirrors
// it into the application data's limit-test flag. TestLimits walks the
// components below a root and their behaviours: a joint controller
// (rSimController) whose limit test fails names its first joint outside its
// limits. A hook installed below replaces that check.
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
  // exceeded limits." for the first violation in pre-order ("Joint limits
  // exceeded in component <component>." when no joint can be named).
  bool TestLimits(rSimNode* root, rString& message);

  // Replaces the controllers' own check (null puts it back); process-wide.
  static void SetLimitCheck(LimitCheck check);
  static LimitCheck GetLimitCheck();
};
