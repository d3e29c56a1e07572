// Opening the interface section editor (making the window and binding it,
// which lists the sections, selects the first, fills its frame picker and
// field list and shows the first field's attributes) on an interface of 100
// sections of 10 fields each - flow fields on a container, signal fields
// and integer compatibility fields in turn - of a component with 20
// containers and 20 signals for the pickers. Wall time; offscreen platform.
#include <benchmark/benchmark.h>

#include <string>

#include "appbenchmain.h"
#include "editors/unitsectionedit.h"
#include "simulation/functionality/rsimcontainer.h"
#include "simulation/functionality/rtsimsignal.h"
#include "simulation/interface/rsimcompatibilityfield.h"
#include "simulation/interface/rsiminterface.h"
#include "simulation/interface/rsimsignalfield.h"
#include "simulation/kinetra.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"

namespace {

void BM_SectionEditorOpen(benchmark::State& state) {
  const int sections = int(state.range(0)), fields = int(state.range(1));
  Kinetra sim;
  auto* component = new rSimResource;
  component->SetName("Station");
  sim.GetWorld()->AddLastChild(component);
  rSimContainer* firstBox = nullptr;
  rTSimSignal<bool>* firstSignal = nullptr;
  for (int i = 0; i < 20; ++i) {
    auto* box = new rSimContainer;
    box->SetName(("Box" + std::to_string(i)).c_str());
    component->AddFunctionality(box);
    auto* signal = new rTSimSignal<bool>;
    signal->SetName(("Signal" + std::to_string(i)).c_str());
    component->AddFunctionality(signal);
    if (!firstBox) firstBox = box, firstSignal = signal;
  }
  auto* iface = new rSimInterface;
  iface->SetName("Plug");
  component->AddFunctionality(iface);
  for (int s = 0; s < sections; ++s) {
    auto* section = new rSimInterfaceSection;
    section->SetName(("Section" + std::to_string(s)).c_str());
    for (int f = 0; f < fields; ++f) {
      rSimInterfaceField* field = nullptr;
      switch (f % 3) {
        case 0: {
          auto* flow = new rSimFlowField;
          flow->SetFunctionality(firstBox);
          field = flow;
          break;
        }
        case 1: {
          auto* signal = new rSimSignalField;
          signal->SetSignal(firstSignal);
          field = signal;
          break;
        }
        default: field = new rTSimCompatibilityField<int>; break;
      }
      field->SetName(("Field" + std::to_string(f)).c_str());
      section->AddField(field);
    }
    iface->AddSection(section);
  }
  component->ResolveFunctions();
  for (auto _ : state) {
    TFormSectionEdit editor;
    editor.SetInterface(iface);
    if (!editor.CurrentField()) state.SkipWithError("no field selected");
  }
  state.counters["sections"] = sections;
  state.counters["fields"] = sections * fields;
}
BENCHMARK(BM_SectionEditorOpen)->Args({100, 10})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return zsbench::RunProgramBenchmarks(argc, argv); }
