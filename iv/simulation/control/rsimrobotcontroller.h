#pragma once
// rSimRobotController: the controller of a robot. A kinematic controller
// that binds a solver behaviour of its component ("Kinematics", with its own
// node-tree kinematics as the fallback while none is named), keeps the
// robot's base and tool frames (it is itself their base list and tool list,
// so export fields lend frames into it), and moves to Cartesian targets: its
// motion points are kinematic chains, so a target is a matrix, reached in
// joint, synchronised joint or linear mode.
//
// A solver on any node of the component may die before the controller: an
// associated controller falls back to its node tree, one whose component is
// being torn down (unassociated) only lets the solver go.
//
// The robot's world base is a node the base-node resolver finds or creates
// in the enclosing component tree ("*WORLD*" to the base frames); a frame
// named "World" is drawn there.
//
// SetTarget leaves the outcome in the target point's state; MoveTo moves
// towards whatever that point then holds and answers the motion time (a
// target out of reach throws the interpolator's UnreachableException).
#include <memory>

#include "rt/rtcmdevent.h"
#include "rt/rtpointervariable.h"
#include "rt/rtsmartptr.h"
#include "scene/rcmdevent.h"
#include "scene/rframe.h"
#include "simulation/control/rsimkincontroller.h"
#include "simulation/interface/rbasenoderesolver.h"
#include "simulation/interface/rsimbaseframelist.h"
#include "simulation/mechanism/rkinematics.h"

class rGeoSet;
class rKinChain;
class rNodeTreeKinematics;

class rSimRobotController : public rSimKinController, public rSimBaseList, public rSimToolList {
public:
  using KinematicsPtr = rTSmartCallback<rKinematics, rSimRobotController>;
  using KinematicsVar = rTPointerVariable<rKinematics, rFunctionality, KinematicsPtr>;
  using RobotEvent = rTCmdEvent1<rSimRobotController*>;

  rSimRobotController();
  rSimRobotController(const rSimRobotController& o);
  ~rSimRobotController() override;

  void SetName(const char* name) override { rFunctionality::SetName(name); }
  const char* GetTypeName() const override { return "rSimRobotController"; }
  void Resolve() override;
  void Evaluate() override;
  void Associate() override;
  void UnAssociate() override;
  void Finalize() override;
  void Configure(rSimEngine* engine) override;
  void Open(rSimEngine* engine) override;
  void Close(rSimEngine* engine) override;
  rFunctionality* Clone() override { return new rSimRobotController(*this); }
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;
  rJointSet* CreatePoint() override;

  // --- frames ---
  rSimBaseList& Bases() { return *this; }
  rSimToolList& Tools() { return *this; }
  // The first base (tool) of that name, case-sensitive; -1 for an empty
  // name or none.
  int GetBaseIndexByName(const char* name) const { return rSimBaseList::IndexByName(name); }
  int GetToolIndexByName(const char* name) const { return rSimToolList::IndexByName(name); }
  // The base of highest priority (the first among equals); -1 without bases.
  int GetDefaultBaseIndex() const;
  // The robot's world base node ("*WORLD*"), found or created; null when
  // the controller is in no component.
  rSimNode* GetWorldBaseNode();
  rSimNode* GetDefaultBaseNode() override { return GetWorldBaseNode(); }
  rSimNode* GetDefaultToolNode() override { return GetFlangeNode(); }
  // Base frames resolve their nodes here ("*WORLD*" included); tool frames
  // through the component's node resolver.
  rPointerResolver* GetBaseNodeResolver() override { return &baseNodes_; }
  dIzuzNodeResolver& GetBaseNodes() { return baseNodes_; }
  // Looks for the world base again, re-hangs every base frame and moves the
  // drawn world frame onto the world base.
  void ResetWorldBases() override;
  // Moves the drawn frame to where its reference node stands now (only
  // after Initialize, and for an index within the list).
  void UpdateBase(int index);
  void UpdateTool(int index);
  // Geometry shown with a base frame (it moves with the frame).
  void AddToBaseVisualization(int index, rGeoSet* set);
  void RemoveFromBaseVisualization(int index, rGeoSet* set);
  rFrame& GetWorldFrame() { return worldFrame_; }
  rFrameSet& GetWorldFrameSet() { return worldSet_; }

  // --- events ---
  // Signalled with the controller when its destruction begins.
  RobotEvent& GetDestroyEvent() { return destroyEvent_; }
  // Signalled with the controller when a kinematics parameter changes.
  RobotEvent& GetKinematicsEvent() { return kinematicsEvent_; }
  void OnKinParameterChanged(rVariable* v);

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
  bool IsInitialized() const { return initialized_; }
  rKinChain* GetTargetChain() const;

private:
  void InitWorldFrame();
  // The container's kinematics as Kinematics names it, or an own node-tree
  // kinematics; the points follow.
  void BindKinematics();
  // Lets go of a named solver (an own node-tree kinematics serves); the
  // points follow. Nothing happens while no solver is bound.
  void FallBackToNodeTree();
  void ResetPointKinematics();
  void RewriteCurrentPoint();
  void UpdateFrame(rSimBaseFrame* frame, bool base);

  RobotEvent destroyEvent_;
  RobotEvent kinematicsEvent_;
  KinematicsPtr kinematicsTarget_{nullptr, this, &rSimRobotController::OnKinematicsDead};
  KinematicsVar kinematics_{"Kinematics", &kinematicsTarget_, nullptr};
  bool finalized_ = false;
  bool initialized_ = false;
  rTReferenceVariable<rSimExportList> basesVar_;
  rTReferenceVariable<rSimExportList> toolsVar_;
  bool external_ = false;
  // An own node-tree kinematics that Resolve took out of the container
  // (nothing named): the points' kinematic objects were made by it, so it
  // lives until they are made again (BindKinematics) or go.
  std::unique_ptr<rNodeTreeKinematics> dropped_;
  dIzuzNodeResolver baseNodes_;
  rFrameSet worldSet_;
  rFrame worldFrame_;
  rEventClient client_;
};
