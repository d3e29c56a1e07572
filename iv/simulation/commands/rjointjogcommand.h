#pragma once
// rJointJogCommand ("wexJogJoint"): moves a mechanism by dragging its parts
// in the 3D view. While it runs, hovering over a node that carries a jog
// description (rJogInfo) shows the description's hint and signals the hover
// event; a button press on such a node and a drag turn the mouse motion
// into a new value of the described parameter (typically a joint value),
// along or about one axis of the description's reference frame. A motion
// point bound with SetChain follows the jogged joints.
//
// Values while dragging:
//   translation: Scale x (drag vector in the reference frame, along the
//                axis) + value at the press, rounded to the translation
//                snap step when that snap is on;
//   rotation:    Scale x (angle swept about the axis, degrees) + value at
//                the press, rounded to the rotation snap step when on, then
//                wrapped into (-360, 360) keeping the fraction.
// Then by the kind of parameter: a joint's value is clamped to its limits
// while "simLimitTest" is on; any other limit parameter is always clamped;
// a step parameter moves only to a step nearer to the dragged value than
// its present value; any other parameter takes the value as it is.
//
// A release with the double-click bit puts a limit parameter on its nearer
// limit (Max on a tie); otherwise a step parameter snaps to its nearest
// step. Jogging leaves the undo history as it is.
#include "foundation/rmatrix.h"
#include "foundation/rvector.h"
#include "rt/rtcmdevent.h"
#include "rt/rtsmartptr.h"
#include "rt/rtvariable.h"
#include "service/rcommand.h"

class rApplicationData;
class rJogInfo;
class rJointSet;
class rKinChain;
class r3dWindowData;
class rSimNode;

class rJointJogCommand : public rCommand {
public:
  // Degrees of freedom, as the index of "TX:TY:TZ:RX:RY:RZ" (0: none).
  enum Dof { NoDof = 0, TX = 1, TY = 2, TZ = 3, RX = 4, RY = 5, RZ = 6 };

  rJointJogCommand();
  ~rJointJogCommand() override;

  bool UndoInvalidate() override { return false; }
  // Handle focus events off and the selection state pushed for the run;
  // Close puts both back and ends the hover feedback.
  void Open() override;
  void Close() override;
  bool SupportsOverrideActivation() override { return false; }

  // Binds the motion point that follows the jogged joints (null unbinds);
  // a kinematic chain also gets its target recomputed.
  void SetChain(rJointSet* point);
  rJointSet* GetJointSet() const;
  rKinChain* GetChain() const;

  // The first jog description among the node's behaviours (null for none or
  // a null node). Signals the hover event with true when it differs from
  // the current description, with false when there was one and now none.
  rJogInfo* GetJogInfo(rSimNode* node);
  // The parameter the description names; null without a description.
  static rTVariable<double>* GetVariable(rSimNode* node, rJogInfo* info);
  // The link node under the cursor; also takes the picked point and the
  // node's world frame. Null, and both kept, when nothing is hit.
  rSimNode* PickNode(r3dWindowData* window);
  // The drag from the press to the cursor in the reference frame, in the
  // plane that carries the axis and best faces the camera.
  rVector CalcDiffVec(r3dWindowData* window, const rVector& origin, const rVector& axis);
  double CalcTranslationalChange(r3dWindowData* window, const rVector& origin, const rVector& axis);
  double CalcRotationalChange(r3dWindowData* window, const rVector& origin, const rVector& axis);
  void ProcEvent(rCommandEvent* event, rWindowData* window);

  // value rounded half away from zero to a multiple of step; unchanged for
  // a step that is not positive or a multiple out of the 32-bit range.
  static double SnapToStep(double value, double step);
  // The whole turns taken off, keeping the sign and the fraction.
  static double WrapTurn(double value);
  // The index of the step nearest to value (the first of equally near
  // ones), -1 without steps.
  static int NearestStep(const rTStepVariable<double>& var, double value);

  // Signalled with true when the cursor comes over a described node, false
  // when it leaves the last one and when the command closes.
  rTCmdEvent1<bool>& GetHoverEvent() { return hover_; }

  rSimNode* GetPickedNode() const;
  rJogInfo* GetCurrentJogInfo() const;
  rTVariable<double>* GetParameter() const;
  int GetDof() const { return dof_; }
  const rMatrix& GetReferenceFrame() const { return frame_; }
  const rVector& GetPickedPoint() const { return pickedPoint_; }
  bool IsDragging() const { return dragging_; }

private:
  void StartState();
  void Press(const rCommandEvent& event, r3dWindowData* window);
  void Drag(r3dWindowData* window);
  void Release(const rCommandEvent& event);
  void Apply(double value);
  // The bound motion point takes the joints' new values.
  void FollowJoints();
  bool LimitTestOn() const;

  int dof_ = NoDof;
  rTSmartPtr<rSimNode> picked_;
  rTSmartPtr<rJogInfo> info_;
  rTSmartPtr<rTVariable<double>> parameter_;
  // The frame of the last pick (the picked node's world matrix); each press
  // builds the reference frame from it anew.
  rMatrix pickFrame_;
  rMatrix frame_;
  rVector pickedPoint_;
  int pressX_ = 0;
  int pressY_ = 0;
  double startValue_ = 0.0;
  bool dragging_ = false;
  rTSmartPtr<rJointSet> jointSet_;
  rTSmartPtr<rKinChain> chain_;
  rTCmdEvent1<bool> hover_;
  rApplicationData* appData_ = nullptr;
};
