#pragma once
// Helpers of the joint and controller tests: joints built in one line, a
// controller's "Joints" block built from joints, a top object with a
// component that carries a controller, and block text in and out.
#include <memory>
#include <string>
#include <vector>

#include "foundation/rstream.h"
#include "simulation/control/rsimcontroller.h"
#include "simulation/control/rsimjointinfo.h"
#include "simulation/kinetra.h"
#include "simulation/resource/rsimresource.h"

namespace jointfx {

struct JointDesc {
  const char* name;
  const char* min;
  const char* max;
  double initial = 0.0;
};

// A joint with name, limit texts and initial value; other values default.
rSimJointInfo* MakeJoint(const JointDesc& desc);

// The behaviour's whole block as it writes it.
std::string Write(rFunctionality& f);
// Reads a whole "Functionality" block into f (keyword and type first); the
// result of Read, or false when it threw.
bool Read(rFunctionality& f, const std::string& text);

// A top object whose world holds one component "Robot" with a controller
// "Ctrl" on it, holding the given joints (associated and finalized).
struct Cell {
  explicit Cell(const std::vector<JointDesc>& joints, const char* name = "Robot");
  // Another component with its own controller in the same world.
  rSimController* AddController(rSimResource* component, const std::vector<JointDesc>& joints);
  double Value(int i) const;
  // Runs the simulation and updates the controller at time t as the host's
  // animation would.
  void Run();

  Kinetra sim;
  rSimResource* component;
  rSimController* controller;
};

}  // namespace jointfx
