/*
 * Loads the sample robot into a desk, wires a program executor to its controller and signals, then
 * drives the simulation while recording what happens. Construction does the binding, and tests
 * append motions before calling Start, which finalizes the executor. Start must precede RunTo,
 * because statements reach the trace only once it has connected their handler. Messages are
 * recorded from the end of construction.
 */
#include "execfixture.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "foundation/rstring.h"
#include "scene/rmessage.h"
#include "simulation/control/rsimjointinfo.h"
#include "simulation/control/rsimrobotcontroller.h"
#include "simulation/functionality/rsimsignalmap.h"
#include "simulation/functionality/rtsimsignal.h"
#include "simulation/mechanism/rjointset.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/wex/execution/rwexexecutor.h"
#include "simulation/wex/language/rwexmotionstatement.h"
#include "simulation/wex/language/rwexprogram.h"
#include "simulation/wex/language/rwexroutine.h"

namespace execfx {

namespace {

// Returns the behaviour under its own type, so one expression can create, name, add and keep it.
template <class T>
T* Attach(rSimResource* component, T* behaviour, const char* name) {
  behaviour->SetName(name);
  component->AddFunctionality(behaviour);
  return behaviour;
}

}  // namespace

Cell::Cell() {
  EXPECT_TRUE(desk.Load("file://" + zstest::SamplePath("robot6.rsc"))) << desk.lastError;
  robot = dynamic_cast<rSimResource*>(desk.World()->GetFirstChild());
  // A failed EXPECT does not end the constructor, so these early returns leave the remaining
  // pointers null and no message handler connected.
  if (!robot) return;
  ctrl = dynamic_cast<rSimRobotController*>(robot->FindFunctionality("Controller"));
  if (!ctrl) return;
  robot->EvaluateNodeTree(true);
  for (int i = 0; i < ctrl->JointCount(); ++i) {
    rSimJointInfo* joint = ctrl->GetJoint(i);
    joint->MaxSpeed = 90.0;
    joint->MaxAcceleration = 0.0;
    joint->MaxDeceleration = 0.0;
  }
  home = ctrl->GetJoint(0)->LoadedInitialValue;

  in = Attach(robot, new rTSimSignal<bool>, "In0");
  out = Attach(robot, new rTSimSignal<bool>, "Out0");
  inMap = Attach(robot, new rTSimSignalMap<bool>, "Inputs");
  *inMap->GetFieldSignal(inMap->AddField(0)) = in;
  outMap = Attach(robot, new rTSimSignalMap<bool>, "Outputs");
  *outMap->GetFieldSignal(outMap->AddField(0)) = out;

  exec = Attach(robot, new rWexExecutor, "Executor");
  // The input names the executor, which hears it through its map.
  in->AddSignalListener(exec);
  exec->ControllerVar().Set(ctrl);
  exec->DigitalMapIn().Set(inMap);
  exec->DigitalMapOut().Set(outMap);
  program = exec->NewProgram("P");
  main = program->GetMainRoutine();
  Connect(rMessageContext::Get()->GetMessageEvent(), this, &Cell::OnMessage, &client);
}

// Both handlers point at this cell, so they are cut before its members are destroyed.
Cell::~Cell() { client.DisconnectAll(); }

// The target is absolute, not relative to the previous motion: from home, 90 and then 0 swings out
// and back in 1 s each, while a second 90 would move nothing.
rWexMotionStatement* Cell::AddMotion(rWexRoutine* routine, double degrees) {
  rJointSet* point = ctrl->CreatePoint();
  point->ReadInitValues();
  point->SetValue(0, home + degrees);
  auto* motion = new rWexMotionStatement(point, routine);
  routine->AddStatement(motion);
  return motion;
}

rWexMotionStatement* Cell::AddMotionAt(rWexRoutine* routine, const double (&joints)[6]) {
  rJointSet* point = ctrl->CreatePoint();
  for (int i = 0; i < 6; ++i) point->SetValue(i, joints[i]);
  point->JointsUpdated();
  auto* motion = new rWexMotionStatement(point, routine);
  routine->AddStatement(motion);
  return motion;
}

void Cell::Start() {
  exec->Finalize();
  Connect(exec->GetStatementEvent(), this, &Cell::OnStatement, &client);
}

void Cell::RunTo(double t) {
  desk.sim.Run(t);
  // The cap of 1000000 steps ends a run whose program never lets time pass.
  for (int i = 0; i < 1000000 && desk.sim.Simulate(); ++i) {
  }
}

double Cell::Now() { return desk.sim.GetEngine()->GetTime(); }

double Cell::Joint(int i) { return ctrl->GetJoint(i)->GetJointValue(); }

void Cell::TriggerInput(bool value) { in->SetAndTrigger(value); }

int Cell::OnStatement(int index) {
  // Called for every statement, a hundred thousand times in a run that
  // never lets time pass: formatted straight into the trace.
  char line[48];
  // Statement 3 at 1.5 s gives "1.500 #3"; longer text would be cut to the buffer.
  std::snprintf(line, sizeof line, "%.3f #%d", Now(), index);
  trace.emplace_back(line);
  return 0;
}

int Cell::OnMessage(rMessageContext*, rMessage* message) {
  // Errors are tested first, so a message that is both gets "E: ".
  std::string prefix = message->IsError() ? "E: " : message->IsWarning() ? "W: " : "";
  messages.push_back(prefix + message->GetError().c_str());
  return 0;
}

}  // namespace execfx
