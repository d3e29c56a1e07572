/*
 * Builds components for the sensor tests by writing component files as text and reading them back,
 * so the parts under test come through the real reader. ComponentText makes the text, and Place
 * loads it into the world. BeltLine wires creator, belt and table by hand, after which RunTo
 * drives the engine. Listener logs the signals heard during the run, for tests to compare with
 * expected times.
 */
#include "sensorfixture.h"

#include <gtest/gtest.h>

#include <cmath>

#include "simulation/resource/rsimworld.h"

namespace sensorfx {

std::string ComponentText(const char* name, const std::vector<FrameAt>& frames, const std::string& behaviours,
                          const char* geometry) {
  std::string text = std::string("#!COMPONENT\nNode \"rSimResource\"\n{\nName \"") + name +
                     "\"\nId 1\nNodeClass\n{\nId 1\nFeature \"rTransformFeature\" { Name \"Root\" Transform \"Tx(0)\"\n";
  for (const FrameAt& f : frames)
    text += std::string("  Feature \"rTransformFeature\" { Name \"T_") + f.name + "\" Transform \"" + f.transform +
            "\" Feature \"rFrameFeature\" { Name \"" + f.name + "\" Frame \"" + f.name + "\" } }\n";
  text += geometry;
  // The first two braces close the Root feature and NodeClass, so geometry lands inside Root while
  // the behaviours belong to the node itself, which the last brace closes.
  text += "}\n}\n" + behaviours + "}\n";
  return text;
}

rSimResource* Place(Kinetra& sim, const zstest::TempDir& dir, const char* name, const std::string& text) {
  const std::string path = dir / (std::string(name) + ".rsc");
  zstest::WriteFile(path, text);
  rSimResource* c = rReadComponentTemplate(path.c_str());
  EXPECT_TRUE(c) << name;
  // EXPECT lets the test go on after a failed read, so callers can get null; Find accepts that.
  if (c) sim.GetWorld()->AddLastChild(c);
  return c;
}

rFunctionality* Find(rSimResource* component, const char* name) {
  if (!component) return nullptr;
  for (auto it = component->FuncBegin(), end = component->FuncEnd(); it != end; ++it)
    if ((*it).GetName() && std::string((*it).GetName()) == name) return &*it;
  return nullptr;
}

// Each signal adds one time and one value, keeping both lists in step; components grows only on
// component signals, so its indexes differ.
void Listener::ProcessSignal(rSimSignal* s) {
  times.push_back(engine->GetTime());
  if (auto* b = dynamic_cast<rTSimSignal<bool>*>(s)) {
    values.push_back(b->GetValue() ? 1 : 0);
  } else if (auto* d = dynamic_cast<rTSimSignal<double>*>(s)) {
    values.push_back(d->GetValue());
  } else if (auto* c = dynamic_cast<rTSimSignal<rSimResource*>*>(s)) {
    values.push_back(c->GetValue() ? 1 : 0);
    components.push_back(c->GetValue());
  } else {
    values.push_back(-1);
  }
}

std::vector<double> Listener::TimesOf(bool value) const {
  std::vector<double> out;
  for (std::size_t i = 0; i < times.size(); ++i)
    if (values[i] == (value ? 1 : 0)) out.push_back(times[i]);
  return out;
}

BeltLine::BeltLine(const std::string& extra, const char* sensors) {
  std::string text =
      "Functionality \"rMovementPath\"\n{\nId 1\nName \"Belt\"\nSpeed 100\nPath\n{\nFrames\n{\n"
      "Frame { Name \"F0\" }\nFrame { Name \"F1\" }\nFrame { Name \"F2\" }\n}\n}\nSensors\n{\n";
  text += sensors;
  text += "\n}\n}\n";
  zstest::WriteFile(dir / "belt.rsc", flowfx::ConveyorText({{0, 0}, {500, 0}, {1200, 0}}, extra + text));
  conveyor = rReadComponentTemplate((dir / "belt.rsc").c_str());
  EXPECT_TRUE(conveyor);
  sim.GetWorld()->AddLastChild(conveyor);
  belt = dynamic_cast<rMovementPath*>(Find(conveyor, "Belt"));
  creator = new rResourceCreator;
  conveyor->AddFunctionality(creator);
  creator->SetTemplate(flowfx::WriteTemplate(dir).c_str());
  // With a single part, Part() has only one candidate to find.
  creator->Limit().SetValue(1);
  table = new flowfx::Recorder(sim.GetEngine());
  table->SetName("Table");
  conveyor->AddFunctionality(table);
  creator->SetConnection(0, belt, 0);
  belt->SetConnection(0, creator, 0);
  belt->SetConnection(1, table, 0);
}

// The call limit keeps a run that never ends from hanging the test.
void BeltLine::RunTo(double t) {
  sim.Run(t);
  for (int i = 0; i < 1000000 && sim.Simulate(); ++i) {
  }
}

// Looks on the belt first, then in the table; null while neither holds a part.
rSimResource* BeltLine::Part() {
  if (belt && belt->Parts().head) return belt->Parts().head->GetPart();
  if (table && table->Parts().head) return table->Parts().head->GetPart();
  return nullptr;
}

// For example, 0.30000000000000004 becomes 30 after scaling and rounding, then 0.3.
double Grid(double t) { return std::round(t * 100.0) / 100.0; }

}  // namespace sensorfx
