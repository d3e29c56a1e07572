#pragma once
// Shared helpers of the sensor, grabber and process point tests: component
// files with named frames and behaviour blocks, a listener that records the
// times and values of the signals it hears, and a belt line that carries one
// box part (100 long in x, 50 wide and high) along x at 100 units per second.
#include <string>
#include <vector>

#include "flowfixture.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/functionality/rmovementpath.h"
#include "simulation/functionality/rresourcecreator.h"
#include "simulation/functionality/rtsimsignal.h"
#include "simulation/kinetra.h"
#include "simulation/resource/rsimresource.h"

namespace sensorfx {

struct FrameAt {
  const char* name;
  const char* transform;  // e.g. "Tx(250).Ty(200).Rx(90)"
};

// The text of a component file: one component with the frames (each under a
// transform feature of its own) and the behaviour blocks given.
std::string ComponentText(const char* name, const std::vector<FrameAt>& frames, const std::string& behaviours,
                          const char* geometry = "");
// Writes the text to dir/<name>.rsc, reads it and puts it into the world.
rSimResource* Place(Kinetra& sim, const zstest::TempDir& dir, const char* name, const std::string& text);
// The behaviour of that name among the component's own.
rFunctionality* Find(rSimResource* component, const char* name);

// Records the engine time and the value of every signal it hears.
class Listener : public rFunctionality {
public:
  explicit Listener(rSimEngine* engine) : engine(engine) {}
  void ProcessSignal(rSimSignal* s) override;
  // Times at which a bool signal was heard with the value given.
  std::vector<double> TimesOf(bool value) const;
  rSimEngine* engine;
  std::vector<double> times;
  std::vector<double> values;  // bool as 0/1, double as is, component as 1 (0 for none)
  std::vector<rSimResource*> components;
};

// A creator dealing one part onto a 1200-unit belt (frames F0 at 0, F1 at
// 500, F2 at 1200) whose output feeds a container "Table" of the belt's
// component. Extra behaviour blocks join the belt component; sensors
// names the path processors in the belt's "Sensors" list.
struct BeltLine {
  explicit BeltLine(const std::string& extra = "", const char* sensors = "");
  void RunTo(double t);
  rSimResource* Part();

  zstest::TempDir dir;
  Kinetra sim;
  rSimResource* conveyor = nullptr;
  rMovementPath* belt = nullptr;
  rResourceCreator* creator = nullptr;
  flowfx::Recorder* table = nullptr;
};

// Rounds to the sample period's grid, so that times summed from many
// samples compare as written.
double Grid(double t);

}  // namespace sensorfx
