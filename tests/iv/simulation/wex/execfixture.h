#pragma once
// A robot cell for the executor tests: the six-axis robot of the samples
// with a program executor, one boolean input and one output behind signal
// maps, joints that move at 90 degrees per second without ramps (so every
// motion lasts |change| / 90 s), and recorders for the executor's statement
// events and the posted messages.
#include <string>
#include <vector>

#include "../layoutfixture.h"
#include "scene/rcmdevent.h"

class rMessage;
class rMessageContext;
class rSimResource;
class rSimRobotController;
class rWexExecutor;
class rWexMotionStatement;
class rWexProgram;
class rWexRoutine;
template <class T>
class rTSimSignal;
template <class T>
class rTSimSignalMap;

namespace execfx {

struct Cell {
  Cell();
  ~Cell();

  // A new motion to the initial joints with joint 0 moved by degrees,
  // appended to routine.
  rWexMotionStatement* AddMotion(rWexRoutine* routine, double degrees);
  // A motion statement appended to routine, its position the robot's point
  // at these joint values.
  rWexMotionStatement* AddMotionAt(rWexRoutine* routine, const double (&joints)[6]);
  // Finalizes the executor (program, controller and maps bound) and starts
  // recording its statement events.
  void Start();
  // Runs the simulation up to t (or until it halts).
  void RunTo(double t);
  double Now();
  // The joint values of the controller.
  double Joint(int i);
  // Sets the input and triggers it at the current time.
  void TriggerInput(bool value);

  int OnStatement(int index);
  int OnMessage(rMessageContext*, rMessage* message);

  layoutfx::Desk desk;
  rSimResource* robot = nullptr;
  rSimRobotController* ctrl = nullptr;
  rWexExecutor* exec = nullptr;
  rWexProgram* program = nullptr;
  rWexRoutine* main = nullptr;
  rTSimSignal<bool>* in = nullptr;
  rTSimSignal<bool>* out = nullptr;
  rTSimSignalMap<bool>* inMap = nullptr;
  rTSimSignalMap<bool>* outMap = nullptr;
  double home = 0.0;  // joint 0's initial value
  // "<time> #<index>", time with three decimals.
  std::vector<std::string> trace;
  // Posted messages; errors start with "E: ", warnings with "W: ".
  std::vector<std::string> messages;
  rEventClient client;
};

}  // namespace execfx
