// Material flow at scale. Two lines, each with 100, 1 000 and 10 000 parts
// in flight:
//   line:  creator -> 10 conveyors (movement paths) -> container, parts one
//          second apart at 100 units/s;
//   queue: creator -> accumulating path holding the parts in a queue ->
//          a slow accumulating path -> container.
// Each measured step simulates on from a filled line; the summary prints
// wall time per simulated part and per engine event, and their growth from
// 100 to 10 000 parts, and the engine events per part. The cost per event
// should stay flat (each part event looks at the part ahead only). The events
// per part grow with the parts in flight: on the line a free-flowing follower
// plans up to where it would stand against the planned end of the part ahead
// and plans again when it gets there, about every (gap - contact distance) /
// speed for as long as it is on the line; in the queue every delivered part
// moves the whole queue one place on.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "benchsupport.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/functionality/raccumovementpath.h"
#include "simulation/functionality/rmovementpath.h"
#include "simulation/functionality/rresourcecreator.h"
#include "simulation/functionality/rsimcontainer.h"
#include "simulation/kinetra.h"
#include "simulation/kinetrainit.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"

namespace {

struct Result {
  double perPartUs = 0;
  double perEventNs = 0;
  double eventsPerPart = 0;
};
std::map<std::string, std::map<int, Result>> results;

std::string Folder() {
  static const std::string dir = [] {
    const std::string d = zsbench::MakeScratchFolder("zs-bench-flow");
    std::ofstream(d + "/part.rsc") << "#!COMPONENT\nNode \"rSimResource\"\n{\nName \"Part\"\nId 1\nNodeClass\n{\nId 1\n"
                                      "Feature \"rPrimitiveBoxFeature\" { Name \"Box\" Length \"50\" Width \"50\" "
                                      "Height \"50\" }\n}\n}\n";
    return d;
  }();
  return dir;
}

// A component with `belts` straight paths of the given kind and lengths, one
// after another along x, fed by a creator and emptied into a container.
struct Line {
  Line(const char* kind, const std::vector<std::pair<double, double>>& belts, double interval, int limit) {
    std::string features, blocks;
    double x = 0;
    for (size_t i = 0; i < belts.size(); ++i) {
      std::string a("A"), b("B");
      a += std::to_string(i);
      b += std::to_string(i);
      features += "Feature \"rTransformFeature\" { Name \"T" + a + "\" Transform \"Tx(" + std::to_string(x) +
                  ")\" Feature \"rFrameFeature\" { Name \"" + a + "\" Frame \"" + a + "\" } }\n";
      x += belts[i].first;
      features += "Feature \"rTransformFeature\" { Name \"T" + b + "\" Transform \"Tx(" + std::to_string(x) +
                  ")\" Feature \"rFrameFeature\" { Name \"" + b + "\" Frame \"" + b + "\" } }\n";
      blocks += "Functionality \"" + std::string(kind) + "\"\n{\nId " + std::to_string(i + 1) + "\nName \"Belt" +
                std::to_string(i) + "\"\nSpeed " + std::to_string(belts[i].second) + "\nPath\n{\nFrames\n{\nFrame { Name \"" +
                a + "\" }\nFrame { Name \"" + b + "\" }\n}\n}\n}\n";
    }
    const std::string file = Folder() + "/line.rsc";
    std::ofstream(file) << "#!COMPONENT\nNode \"rSimResource\"\n{\nName \"Line\"\nId 1\nNodeClass\n{\nId 1\n"
                           "Feature \"rTransformFeature\" { Name \"Root\" Transform \"Tx(0)\"\n" +
                               features + "}\n}\n" + blocks + "}\n";
    // The animation tick places every part once per simulated second; that
    // is drawing, which costs the number of parts shown, not the flow.
    sim.SetAnimation(false);
    component = rReadComponentTemplate(file.c_str());
    sim.GetWorld()->AddLastChild(component);
    rFunctionality* previous = nullptr;
    for (rFunctionality* f = component->Functionalities().head; f; f = rTDLinkList<rFunctionality>::Next(f)) {
      if (previous) {
        previous->SetConnection(1, f, 0);
        f->SetConnection(0, previous, 1);
      } else {
        first = f;
      }
      previous = f;
    }
    creator = new rResourceCreator;
    component->AddFunctionality(creator);
    creator->SetTemplate((Folder() + "/part.rsc").c_str());
    creator->Interval().SetValue(interval);
    creator->Limit().SetValue(limit);
    creator->SetConnection(0, first, 0);
    sink = new rSimContainer;
    component->AddFunctionality(sink);
    previous->SetConnection(1, sink, 0);
  }
  // One run for the whole measurement: starting and ending a run visits
  // every part (continue, halt, final placement), which is the host's cost
  // per run, not the flow's. Steps to t one event at a time; answers the
  // events processed.
  long RunTo(double t) {
    rSimEngine* engine = sim.GetEngine();
    if (!started) {
      sim.Run(1e9);
      engine->SetMaxSimSteps(1);
      started = true;
    }
    long events = 0;
    while (engine->GetTime() < t && sim.Simulate()) ++events;
    return events;
  }
  bool started = false;
  Kinetra sim;
  rSimResource* component = nullptr;
  rFunctionality* first = nullptr;
  rResourceCreator* creator = nullptr;
  rSimContainer* sink = nullptr;
};

void Measure(benchmark::State& state, const char* name, Line& line, double start, double step) {
  line.RunTo(start);  // fill the line
  double t = start;
  long events = 0;
  long parts = 0;
  double seconds = 0;
  for (auto _ : state) {
    const int before = line.sink->Count();
    const auto t0 = std::chrono::steady_clock::now();
    t += step;
    events += line.RunTo(t);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    parts += line.sink->Count() - before;
  }
  Result r;
  r.perPartUs = parts ? seconds / double(parts) * 1e6 : 0;
  r.perEventNs = events ? seconds / double(events) * 1e9 : 0;
  r.eventsPerPart = parts ? double(events) / double(parts) : 0;
  state.counters["us_per_part"] = r.perPartUs;
  state.counters["ns_per_event"] = r.perEventNs;
  state.counters["events_per_part"] = r.eventsPerPart;
  results[name][int(state.range(0))] = r;
}

// N parts in flight on 10 conveyors: one part per second at 100 units/s
// keeps them 100 units apart, so the line is N x 100 units long.
void BM_ConveyorLine(benchmark::State& state) {
  KinetraInit();
  const int n = int(state.range(0));
  std::vector<std::pair<double, double>> belts(10, {n * 10.0, 100.0});
  Line line("rMovementPath", belts, 1.0, 100000000);
  Measure(state, "line", line, n + 5.0, 50.0);
}

// A queue of about N parts on an accumulating path in front of a slow one
// that takes a part every 5 s.
void BM_AccumulatingQueue(benchmark::State& state) {
  KinetraInit();
  const int n = int(state.range(0));
  Line line("rAccuMovementPath", {{n * 50.0 + 200.0, 5000.0}, {100.0, 10.0}}, 0.01, n + 100);
  Measure(state, "queue", line, n * 0.01 + 20.0, 50.0);
}

BENCHMARK(BM_ConveyorLine)->Arg(100)->Arg(1000)->Arg(10000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AccumulatingQueue)->Arg(100)->Arg(1000)->Arg(10000)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!zsbench::RunAll(argc, argv)) return 1;
  std::printf("\nwall time per simulated part and per engine event; growth against 100 parts\n");
  std::printf("%-6s %8s %14s %14s %12s %10s %10s\n", "line", "parts", "us/part", "ns/event", "events/part",
              "x part", "x event");
  for (auto& [name, rows] : results) {
    const Result base = rows.count(100) ? rows[100] : Result{};
    for (auto& [n, r] : rows)
      std::printf("%-6s %8d %14.2f %14.1f %12.0f %10.2f %10.2f\n", name.c_str(), n, r.perPartUs, r.perEventNs,
                  r.eventsPerPart,
                  base.perPartUs > 0 ? r.perPartUs / base.perPartUs : 0.0,
                  base.perEventNs > 0 ? r.perEventNs / base.perEventNs : 0.0);
  }
  std::filesystem::remove_all(Folder());
  return 0;
}
