#pragma once
// Shared helpers of the material-flow tests: a template component file, a
// receiver that records when parts are offered and accepted, and a behaviour
// that records when signals reach it.
#include <string>
#include <vector>

#include "simulation/engine/rsimengine.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/functionality/rsimcontainer.h"
#include "testsupport.h"

namespace flowfx {

// Writes a component file with one component "Box", a box length long in x
// (and 50 wide and high) centred on its origin, and answers its path.
std::string WriteTemplate(const zstest::TempDir& dir, const char* name = "box.rsc", double length = 100.0);

// The text of a component file "Conveyor" whose frame features "F0", "F1" ...
// stand at the given (x, y) places, with the behaviour blocks given.
struct Place {
  double x, y;
};
std::string ConveyorText(const std::vector<Place>& frames, const std::string& behaviours);

// A container that records the engine time of every offer, refusal and entry.
class Recorder : public rSimContainer {
public:
  explicit Recorder(rSimEngine* engine) : engine(engine) {}
  bool CheckCapacity(rSimResource* part, std::uint16_t port, double* retry) override {
    const bool ok = rSimContainer::CheckCapacity(part, port, retry);
    offers.push_back(engine->GetTime());
    if (!ok) refused.push_back(engine->GetTime());
    return ok;
  }
  void Add(rSimResource* part, std::uint16_t port) override {
    rSimContainer::Add(part, port);
    entries.push_back(engine->GetTime());
  }
  rSimEngine* engine;
  std::vector<double> offers, refused, entries;
};

// Records the engine time of every signal it hears.
class Watch : public rFunctionality {
public:
  explicit Watch(rSimEngine* engine) : engine(engine) {}
  void ProcessSignal(rSimSignal*) override { times.push_back(engine->GetTime()); }
  rSimEngine* engine;
  std::vector<double> times;
};

}  // namespace flowfx
