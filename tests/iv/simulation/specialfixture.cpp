/*
 * Sets up a one-component world, steps its simulation, and turns behaviours into block text and
 * back for comparison.
 */
#include "specialfixture.h"

#include <gtest/gtest.h>

#include "foundation/rstream.h"
#include "simulation/functionality/rfunctionalityfactory.h"
#include "simulation/resource/rsimworld.h"

namespace specialfx {

Cell::Cell() : component(new rSimResource) {
  component->SetName("Cell");
  sim.GetWorld()->AddLastChild(component);
}

// Stops when Simulate answers false or after 100000 calls, so an endless simulation cannot hang
// the test.
void Cell::RunTo(double t) {
  sim.Run(t);
  // A bounded host loop: each call runs at most one batch of events.
  for (int i = 0; i < 100000 && sim.Simulate(); ++i) {
  }
}

std::string Write(rFunctionality& f) {
  rMemoryStream s;
  EXPECT_TRUE(f.Write(&s));
  return s.GetText();
}

std::unique_ptr<rFunctionality> Load(const std::string& text, rSimNode* node) {
  rMemoryStream s(text);
  rString keyword;
  // Takes the keyword off the stream before the loader continues from there; a mismatch fails the
  // test but loading still goes on.
  s >> keyword;
  EXPECT_EQ(keyword, "Functionality");
  return std::unique_ptr<rFunctionality>(rFunctionalityLoader::Load(&s, node));
}

}  // namespace specialfx
