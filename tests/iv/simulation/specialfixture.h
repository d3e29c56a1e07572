#pragma once
// Shared helpers of the special behaviour tests: a top object with one
// component in its world, block text through the behaviour loader, a host
// loop that runs the simulation to a time, and a message collector.
#include <memory>
#include <string>
#include <vector>

#include "scene/rcmdevent.h"
#include "scene/rmessage.h"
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
// Reads one "Functionality" block through the behaviour loader onto node;
// null when the loader skipped it.
std::unique_ptr<rFunctionality> Load(const std::string& text, rSimNode* node);

// Collects the texts posted on a message context of its own while it lives.
struct Messages {
  Messages();
  int On(rMessageContext*, rMessage* m);
  bool Has(const std::string& part) const;

  rMessageContext context{"Special behaviour test"};
  rEventClient client;
  std::vector<std::string> texts;
};

}  // namespace specialfx
