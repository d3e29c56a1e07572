#pragma once
// KinetraApplicationData: the application data of the simulation. The
// program keeps one among the selections of its simulation context and sets
// its simulation pointer to its own top object; commands find it through
// the command manager by rApplicationData::ClassID to reach the top object
// and the application's switches.
#include "service/rapplicationdata.h"

class Kinetra;

class KinetraApplicationData : public rApplicationData {
public:
  // No top object yet; collision detection off, limit test on.
  KinetraApplicationData();
  ~KinetraApplicationData() override;

  Kinetra* GetSimulation() const { return simulation_; }
  void SetSimulation(Kinetra* simulation) { simulation_ = simulation; }

  // The state of the program's collision-detection button is the base's
  // switch (GetCollisionDetection, SetCollisionDetection), off here.

  // The joint-limit test switch, toggled by the limit-test command.
  bool GetLimitTest() const { return limitTest_; }
  void SetLimitTest(bool on) { limitTest_ = on; }

private:
  Kinetra* simulation_ = nullptr;
  // Two switches that nothing reads yet; kept for the layout of the object.
  [[maybe_unused]] bool flag0_ = false;
  [[maybe_unused]] bool flag2_ = false;
  bool limitTest_ = true;
};
