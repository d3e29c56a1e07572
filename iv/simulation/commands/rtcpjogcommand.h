#pragma once
// Jogging a robot by its tool centre point: the user drags a handle at the
// robot's tool in the 3D view and the joints follow by inverse kinematics,
// step by step, while every step stays reachable and, with the joint-limit
// test on (KinetraApplicationData::GetLimitTest, on at start), within the
// joint limits. rTcpTranslateCommand ("TranslateTCP", registered as
// "wexTcpTranslate") moves the TCP, rTcpRotateCommand ("RotateTCP",
// "wexTcpRotate") turns it. The robot programming window owns both and
// hands them its jog point, a kinematic chain of the current robot
// (SetChain); the commands never own it.
//
// A run checks the jog point ("Only Robots can be Jogged" without one,
// "Tool and/or Base not specified." without base or tool frame), brings it
// up to the robot's joints (each drag starts where the robot is), places
// the utility's handle at the TCP (object matrix; parent matrix: the world
// matrix of the chain's base frame) and runs "simTranslate" or "simRotate"
// nested. A step the robot cannot reach, or one outside the joint limits
// while the test is on, is refused without a word: the robot does not move,
// the jog point keeps its last accepted target and joints and the handle
// jumps back; a typed target refused so is said in a warning (and the
// refused event). Jogging records no undo step.
//
// From Open to Close the utility's free-form dragging is off and the
// selection controller's state is pushed; the rotate command also turns the
// orient-snap command's normal axis to 5. Close puts all of it back.
#include <vector>

#include "foundation/rmatrix.h"
#include "foundation/rstring.h"
#include "rt/rtcmdevent.h"
#include "rt/rtsmartptr.h"
#include "service/rcommand.h"
#include "service/rdragsupport.h"

class rApplicationData;
class rDragUtilityCommand;
class rKinChain;
class rSimResourceSelection;

class rTcpJogCommand : public rCommand {
public:
  ~rTcpJogCommand() override;

  bool SupportsOverrideActivation() override { return true; }
  void Open() override;
  void Close() override;

  // The jog point (null allowed); the command is enabled exactly when it is
  // a chain with a base frame.
  void SetChain(rKinChain* chain);
  rKinChain* GetChain() const;

  void init_state();

  // Signalled with the text of the warning when a typed target is refused
  // (out of reach, or outside the joint limits while the test is on), and
  // with an empty text when a typed target is taken: the window that shows
  // the typed fields says it where the user looks.
  rTCmdEvent1<const rString&>& GetRefusedEvent() { return refused_; }
  // Follows the utility's steps.
  virtual void Notify(rCommand* command, rCommand::NotificationType type) = 0;

protected:
  explicit rTcpJogCommand(const char* name);
  // Resolves the utility (and what else the command needs) once.
  virtual void ResolveUtilities() = 0;
  virtual void SetDragState() = 0;
  // The drag set-up shared by both: the jog point read from the robot, the
  // base frame's world matrix as parent; false (back to init_state) when the
  // chain lost its base.
  bool BeginDrag(const char* message, rMatrix& baseWorld);
  // Solves the chain for target; true when the step is reachable and, with
  // the limit test on, within the joint limits. A refused step puts the
  // chain back: its target to fallback, its joints as they were.
  // A typed target (anyConfiguration) may also be reached in another
  // configuration than the nearest, when only that one keeps the joints
  // within their limits; a dragged step never jumps to another.
  bool Solve(const rMatrix& target, const rMatrix& fallback, bool anyConfiguration = false);
  // After a solve outside the joint limits: the chain takes, of the
  // configurations that reach its target within the limits, the one
  // nearest to the joints from. False (configuration as it was) when none.
  bool NearestWithinLimits(const std::vector<double>& from);
  // The step's notification stops the drag when the base frame went.
  bool LostBase();
  // Constrains the chain's configuration after a step (bits 4 or 16).
  void Constrain(rCommand::NotificationType type);
  // A refused step: a typed one (TypedChanged) is said in a warning and
  // the refused event; a dragged one stays silent, as the handle jumps back.
  void Refused(rCommand::NotificationType type);
  // A taken step: a typed one signals the refused event with an empty text.
  void Taken(rCommand::NotificationType type);

  rSimResourceSelection* selection_ = nullptr;
  rSavedFreeForm freeForm_;  // off from Open to Close
  rTSmartPtr<rKinChain> chain_;
  rDragUtilityCommand* utility_ = nullptr;
  rApplicationData* app_ = nullptr;
  // True while a refused step moves the handle back: the utility reports
  // that move too, and it must not be solved again (a pose that is refused
  // itself, such as one outside the limits when the drag began, would bounce
  // for ever).
  bool restoring_ = false;

private:
  bool LimitTestOn() const;
  bool pushed_ = false;
  rTCmdEvent1<const rString&> refused_;
};
