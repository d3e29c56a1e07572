#pragma once
// A robot on a linear track beside a two-axis positioner, for the chain and
// robot tests. The world holds
//   Track (component) > Carriage (slides along x by T1) > Robot (component)
//   Positioner (component, at x 2) > Turn (about z by A1) > Tilt (about x by A2)
// The robot is a cartesian arm X (x by J1) > Y (y by J2) > Z (z by J3),
// solved by the Xyz kinematics below; its controller borrows the track's and
// the positioner's joints as joints 3 to 5, as a joint export field does.
// A robot's solver sits on the robot component, or on its first link X when
// the cell is made with SolverOn::Link.
#include <gtest/gtest.h>

#include <cmath>

#include "rt/rtvariable.h"
#include "scene/rtransforms.h"
#include "scene/rvariablespace.h"
#include "simulation/control/rsimjointinfo.h"
#include "simulation/control/rsimkincontroller.h"
#include "simulation/control/rsimrobotcontroller.h"
#include "simulation/kinetra.h"
#include "simulation/mechanism/rkinematics.h"
#include "simulation/resource/rsimlink.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"

namespace chainfx {

// x, y, z of the flange are the three joints; targets farther than reach
// from the origin cannot be reached.
class Xyz : public rKinematics {
public:
  double reach = 5.0;
  // Targets whose x lies within 0.05 of this cannot be reached either.
  double gapAt = 1e9;
  const char* GetTypeName() const override { return "Xyz"; }
  rFunctionality* Clone() override { return new Xyz(*this); }
  int GetJointCount() const override { return 3; }
  bool Forward(rKinObject* o) const override {
    const double* j = o->GetJoints();
    rMatrix m;
    m.SetPosition(j[0], j[1], j[2]);
    o->SetTarget(m);
    return true;
  }
  bool Inverse(rKinObject* o) const override {
    double x, y, z;
    o->GetTarget().GetPosition(&x, &y, &z);
    if (std::sqrt(x * x + y * y + z * z) > reach || std::fabs(x - gapAt) < 0.05) return false;
    double* j = o->GetJoints();
    j[0] = x;
    j[1] = y;
    j[2] = z;
    return true;
  }
};

template <class L>
L* AddLink(rSimNode* parent, const char* name, const char* offset, const char* joint = nullptr) {
  auto* link = new L;
  link->SetName(name);
  parent->AddLastChild(link);
  link->GetOffset()->SetExpression(offset);
  if constexpr (std::is_base_of_v<rSimKinLink, L>) {
    if (joint) link->GetJoint()->SetExpression(joint);
  }
  return link;
}

inline rSimJointInfo* Joint(const char* name) {
  auto* j = new rSimJointInfo;
  j->Name = name;
  j->MinValueExpression = "-1000";
  j->MaxValueExpression = "1000";
  return j;
}

template <class C = rSimKinController>
C* AddController(rSimResource* component, std::initializer_list<const char*> joints, C* c = nullptr) {
  if (!c) c = new C;
  c->SetName("Ctrl");
  for (const char* name : joints) c->AddJoint(Joint(name));
  component->AddFunctionality(c);
  return c;
}

enum class SolverOn { Robot, Link };

struct Cell {
  // robot: the robot's controller (a kinematic controller with an explicit
  // map unless given); the solver is put in by the caller.
  explicit Cell(rSimKinController* robotController = nullptr, SolverOn solverOn = SolverOn::Robot) {
    track->SetName("Track");
    sim.GetWorld()->AddLastChild(track);
    robot->SetName("Robot");
    positioner->SetName("Positioner");
    sim.GetWorld()->AddLastChild(positioner);
    // The joints are published first: the link expressions name them.
    trackCtrl = AddController(track, {"T1"});
    posCtrl = AddController(positioner, {"A1", "A2"});
    robotCtrl = AddController(robot, {"J1", "J2", "J3"}, robotController ? robotController : new rSimKinController(false));
    for (rSimKinController* c : {trackCtrl, posCtrl, robotCtrl}) c->Associate();
    carriage = AddLink<rSimKinLink>(track, "Carriage", "", "Tx(T1)");
    carriage->AddLastChild(robot);
    arm = AddLink<rSimKinLink>(robot, "X", "", "Tx(J1)");
    auto* y = AddLink<rSimKinLink>(arm, "Y", "", "Ty(J2)");
    flange = AddLink<rSimKinLink>(y, "Z", "", "Tz(J3)");
    auto* turn = AddLink<rSimKinLink>(positioner, "Turn", "Tx(2)*Tz(0.5)", "Rz(A1)");
    tilt = AddLink<rSimKinLink>(turn, "Tilt", "Tz(0.3)", "Rx(A2)");
    // Borrowed joints: the robot moves the track and the positioner too.
    robotCtrl->AddItem(trackCtrl->GetJoint(0));
    robotCtrl->AddItem(posCtrl->GetJoint(0));
    robotCtrl->AddItem(posCtrl->GetJoint(1));
    for (rSimResource* c : {track, robot, positioner}) c->EvaluateNodeTree(true);
    for (rSimKinController* c : {trackCtrl, posCtrl}) {
      c->Resolve();
      c->Evaluate();
      c->Finalize();
    }
    if (auto* r = dynamic_cast<rSimRobotController*>(robotCtrl)) {
      // A robot names its solver among its component's behaviours, and
      // measures from a base on the world to a tool on its flange.
      (solverOn == SolverOn::Link ? static_cast<rSimNode*>(arm) : robot)->AddFunctionality(solver);
      ownsSolver = false;
      r->Kinematics().Set(solver);
      auto* base = new rSimBaseFrame;
      base->SetName("World");
      base->Node().Set(sim.GetWorld());
      r->Bases().Add(base);
      auto* tool = new rSimBaseFrame;
      tool->SetName("Tcp");
      tool->Node().Set(flange);
      tool->SetPosition(tcp);
      r->Tools().Add(tool);
    } else {
      robotCtrl->DropOwnKinematics();
      robotCtrl->GetContainer().SetKinematics(solver);
    }
    robotCtrl->Resolve();
    robotCtrl->Finalize();
    for (rSimResource* c : {track, robot, positioner}) c->FinalizeFunctions();
    sim.Update();
  }
  ~Cell() {
    if (!ownsSolver) return;
    robotCtrl->GetContainer().SetKinematics(nullptr);
    delete solver;
  }
  void Set(const char* name, double v) {
    for (rSimKinController* c : {robotCtrl, trackCtrl, posCtrl})
      for (int i = 0; i < c->JointCount(); ++i)
        if (c->GetJoint(i)->Name == name && c->GetJoint(i)->GetOwner() == c) c->GetJoint(i)->SetJointValue(v);
  }
  static const rMatrix& World(rSimNode* n) { return n->Transform()->GetWorldMatrix(); }

  Kinetra sim;
  rSimResource* track = new rSimResource;
  rSimResource* robot = new rSimResource;
  rSimResource* positioner = new rSimResource;
  rSimNode* carriage;
  rSimNode* arm;
  rSimNode* flange;
  rSimNode* tilt;
  rSimKinController* trackCtrl;
  rSimKinController* posCtrl;
  rSimKinController* robotCtrl;
  Xyz* solver = new Xyz;
  bool ownsSolver = true;
  rMatrix tcp = [] {
    rMatrix m;
    m.SetPosition(0, 0, 0.1);
    return m;
  }();
};

}  // namespace chainfx
