#pragma once
// rSimKinController: a joint controller with a kinematics container, which
// binds a forward kinematics to the controller's joints between a root
// node and a flange node. Unless something else is bound, the controller
// builds its kinematics from the node tree (rNodeTreeKinematics) at every
// Evaluate and whenever a joint comes or goes.
#include <memory>

#include "simulation/control/rsimcontroller.h"
#include "simulation/mechanism/rkincontainer.h"
#include "simulation/mechanism/rnodetreekinematics.h"

class rKinChain;
class rKinNode;

class rSimKinController : public rSimController, public rNodeTreeKinematics::Source {
public:
  // implicitMap: true for the plain controller the factory makes (its joint
  // map is rebuilt one-to-one and never written), false for a robot's.
  explicit rSimKinController(bool implicitMap = true);
  // The joint controller part and the container's nodes and offsets; no
  // kinematics until one is put in.
  rSimKinController(const rSimKinController& o);
  ~rSimKinController() override;

  const char* GetTypeName() const override { return "rSimKinController"; }
  void Resolve() override;
  void Evaluate() override;
  rFunctionality* Clone() override { return new rSimKinController(*this); }
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;
  void JointAdded(rSimJointInfo* joint) override;
  void AfterJointRemoved(rSimJointInfo* joint) override;

  // --- own virtual operation ---
  // Puts a fresh node-tree kinematics into the container (the old one goes).
  virtual void InitKinematics();

  // Replaces a node-tree kinematics by a fresh one; leaves a solver alone.
  void CheckKinematics();
  rKinNode* CreateKinNode(rKinChain* chain) { return container_.CreateNode(chain); }
  rKinContainer& GetContainer() { return container_; }
  // Takes the container's kinematics out and destroys it when this
  // controller made it (a node-tree kinematics); before a caller puts a
  // solver in.
  void DropOwnKinematics();

  // --- rNodeTreeKinematics::Source ---
  rSimNode* GetRootNode() const override { return container_.GetRootNode(); }
  rSimNode* GetFlangeNode() const override { return container_.GetFlangeNode(); }
  int JointCount() const override { return rSimController::JointCount(); }
  const char* JointName(int i) const override;

private:
  rKinContainer container_;
};
