#pragma once
// rSimRobotController: the controller of a robot. A kinematic controller
// that binds a solver behaviour of its component ("Kinematics", with its own
// node-tree kinematics as the fallback while none is named), keeps the
// robot's base and tool frames, and moves to Cartesian targets: its motion
// points are kinematic chains, so a target is a matrix, reached in joint,
// synchronised joint or linear mode.
//
// MoveTo answers the motion time, or -1 when the target cannot be reached
// (nothing moves then); SetTarget leaves the outcome in the target point's
// state.
#include "rt/rtpointervariable.h"
#include "rt/rtsmartptr.h"
#include "scene/rcmdevent.h"
#include "simulation/control/rsimframelist.h"
#include "simulation/control/rsimkincontroller.h"
#include "simulation/mechanism/rkinematics.h"

class rKinChain;

class rSimRobotController : public rSimKinController {
public:
  using KinematicsPtr = rTSmartCallback<rKinematics, rSimRobotController>;
  using KinematicsVar = rTPointerVariable<rKinematics, rFunctionality, KinematicsPtr>;

  rSimRobotController();
  rSimRobotController(const rSimRobotController& o);
  ~rSimRobotController() override;

  const char* GetTypeName() const override { return "rSimRobotController"; }
  void Resolve() override;
  void Evaluate() override;
  void UnAssociate() override;
  void Finalize() override;
  void Open(rSimEngine* engine) override;
  void Close(rSimEngine* engine) override;
  rFunctionality* Clone() override { return new rSimRobotController(*this); }
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;
  rJointSet* CreatePoint() override;

  // --- frames ---
  rSimFrameList& Bases() { return bases_; }
  rSimFrameList& Tools() { return tools_; }
  int GetBaseIndexByName(const char* name) const { return bases_.IndexByName(name); }
  int GetToolIndexByName(const char* name) const { return tools_.IndexByName(name); }
  // The base of highest priority (the first among equals); -1 without bases.
  int GetDefaultBaseIndex() const;
  // The node the robot stands on ("*WORLD*" for a base): the parent of the
  // robot component, or the component itself at the top.
  rSimNode* GetWorldBaseNode() const;
  rSimNode* GetDefaultToolNode() const { return GetFlangeNode(); }

  // --- kinematics ---
  KinematicsVar& Kinematics() { return kinematics_; }
  bool HasExternalKinematics() const { return external_; }
  void OnKinematicsVariableChanged(rVariable* v);
  // The named solver is being destroyed: the node tree takes over, so that
  // no point keeps evaluating through it.
  int OnKinematicsDead(rSmartPtrTarget* dead, KinematicsPtr* self);

  // --- motion ---
  void SetMotionMode(MotionModes mode);
  const rMatrix& GetTarget();
  void SetTarget(const rMatrix& m);
  double MoveTo(const rMatrix& m);
  void Initialize();
  bool IsFinalized() const { return finalized_; }
  rKinChain* GetTargetChain() const;

private:
  // The container's kinematics as Kinematics names it, or an own node-tree
  // kinematics; the points follow.
  void BindKinematics();
  void ResetPointKinematics();
  void ResolveFrames();

  rSimFrameList bases_{"Bases"};
  rSimFrameList tools_{"Tools"};
  KinematicsPtr kinematicsTarget_{nullptr, this, &rSimRobotController::OnKinematicsDead};
  KinematicsVar kinematics_{"Kinematics", &kinematicsTarget_, nullptr};
  bool finalized_ = false;
  bool initialized_ = false;
  bool external_ = false;
  rEventClient client_;
};
