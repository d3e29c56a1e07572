#pragma once
// A robot linked to a controller, for the connection tests: component
// "Robot" with a robot controller of three joints (J1 and J2 rotational, J3
// translational), a program executor, outputs on ports 49 and 50 of a map of
// 64 ports, inputs on ports 0 and 3, and the connection "Link" bound to the
// controller and both maps, finalized, and listening to the inputs' map. Header only: the headless tests and
// the loopback tests share it.
#include <memory>
#include <string>

#include "foundation/rstream.h"
#include "scene/rmessage.h"
#include "simulation/control/rsimjointinfo.h"
#include "simulation/control/rsimrobotcontroller.h"
#include "simulation/functionality/rsimsignalmap.h"
#include "simulation/functionality/rtsimsignal.h"
#include "simulation/kinetra.h"
#include "simulation/nex/rnex1connection.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "simulation/wex/execution/rwexexecutor.h"

namespace nexfx {

template <class T>
T* Attach(rSimResource* component, T* behaviour, const char* name) {
  behaviour->SetName(name);
  component->AddFunctionality(behaviour);
  return behaviour;
}

inline rSimJointInfo* Joint(const char* name, rSimJointInfo::JointType type) {
  auto* j = new rSimJointInfo;
  j->Name = name;
  j->Type = type;
  return j;
}

struct Cell {
  Cell() : robot(new rSimResource) {
    robot->SetName("Robot");
    sim.GetWorld()->AddLastChild(robot);
    ctrl = new rSimRobotController;
    ctrl->SetName("Controller");
    ctrl->AddJoint(Joint("J1", rSimJointInfo::Rotational));
    ctrl->AddJoint(Joint("J2", rSimJointInfo::Rotational));
    ctrl->AddJoint(Joint("J3", rSimJointInfo::Translational));
    robot->AddFunctionality(ctrl);
    ctrl->Finalize();
    exec = Attach(robot, new rWexExecutor, "Executor");
    out49 = Attach(robot, new rTSimSignal<bool>, "Out49");
    out50 = Attach(robot, new rTSimSignal<bool>, "Out50");
    in0 = Attach(robot, new rTSimSignal<bool>, "In0");
    in3 = Attach(robot, new rTSimSignal<bool>, "In3");
    outMap = Attach(robot, new rTSimSignalMap<bool>, "Outputs");
    outMap->GetPortCountVariable()->SetValue(64);
    *outMap->GetFieldSignal(outMap->AddField(49)) = out49;
    *outMap->GetFieldSignal(outMap->AddField(50)) = out50;
    inMap = Attach(robot, new rTSimSignalMap<bool>, "Inputs");
    inMap->GetPortCountVariable()->SetValue(8);
    *inMap->GetFieldSignal(inMap->AddField(0)) = in0;
    *inMap->GetFieldSignal(inMap->AddField(3)) = in3;
    link = Attach(robot, new rNex1Connection, "Link");
    link->Resolve();
    link->ControllerVar().Set(ctrl);
    link->DigitalMapIn().Set(inMap);
    link->DigitalMapOut().Set(outMap);
    link->Finalize();
    // The inputs reach the link through their map, as a layout lists it.
    inMap->GetListeners()->Add(link);
    in0->AddSignalListener(inMap);
    in3->AddSignalListener(inMap);
  }

  double Value(int i) const { return ctrl->GetJoint(i)->GetJointValue(); }

  // A record as the server hands it over.
  static ControllerState Record(std::uint32_t mask, double time, std::initializer_list<double> joints = {}) {
    ControllerState r;
    r.mask = mask;
    r.time = time;
    int i = 0;
    for (double v : joints) r.joints[i++] = v;
    return r;
  }

  Kinetra sim;
  rSimResource* robot;
  rSimRobotController* ctrl = nullptr;
  rWexExecutor* exec = nullptr;
  rTSimSignal<bool>* out49 = nullptr;
  rTSimSignal<bool>* out50 = nullptr;
  rTSimSignal<bool>* in0 = nullptr;
  rTSimSignal<bool>* in3 = nullptr;
  rTSimSignalMap<bool>* outMap = nullptr;
  rTSimSignalMap<bool>* inMap = nullptr;
  rNex1Connection* link = nullptr;
};

// The behaviour's whole block as it writes it.
inline std::string WriteBlock(rFunctionality& f) {
  rMemoryStream s;
  f.Write(&s);
  return s.GetText();
}

// Reads a whole "Functionality" block into f (keyword and type first);
// false when the read failed or threw.
inline bool ReadBlock(rFunctionality& f, const std::string& text) {
  rMemoryStream s(text);
  rString keyword, type;
  s >> keyword >> type;
  try {
    return f.Read(&s);
  } catch (const rMessage&) {
    return false;
  }
}

}  // namespace nexfx
