#pragma once
// Shared helpers of the special behaviour tests: a top object with one
// component in its world, block text through the behaviour loader, a host
// loop that runs the simulation to a time, an event that runs an action when
// the engine reaches it, and a message collector.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "messagecollector.h"
#include "scene/rcmdevent.h"
#include "scene/rmessage.h"
#include "simulation/engine/rsimbaseevent.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/kinetra.h"
#include "simulation/resource/rsimresource.h"

namespace specialfx {

// A top object whose world holds one component named "Cell".
struct Cell {
  Cell();
  // Adds a behaviour to the component (Id drawn, associated).
  template <class T>
  T* Add(T* f) {
    component->AddFunctionality(f);
    return f;
  }
  // Runs (or continues) to the absolute time t, as the host's timer does.
  void RunTo(double t);

  Kinetra sim;
  rSimResource* component;
};

// The behaviour's block as it writes it.
std::string Write(rFunctionality& f);
// An event that runs an action when the engine reaches it.
class At : public rSimBaseEvent {
public:
  explicit At(std::function<void()> f) : f(std::move(f)) {}
  bool Process() override {
    f();
    return false;
  }
  std::function<void()> f;
};

// Reads one "Functionality" block through the behaviour loader onto node;
// null when the loader skipped it.
std::unique_ptr<rFunctionality> Load(const std::string& text, rSimNode* node);

// Collects the texts posted on a message context of its own, the main one
// while it lives; each text under the titles of its levels.
struct Messages : zstest::MessageCollector {
  Messages() : MessageCollector({.name = "Special behaviour test", .current = true, .levels = true}) {}
};

}  // namespace specialfx
