// Conveyor lines replayed against recorded event traces. Seeded random lines
// of two or three conveyors of every kind (random frame distances, speeds,
// sensors, capacity test points, part lengths, creator intervals, receivers
// that refuse for a while, speed changes and switching off and on while the
// run goes on) give a trace of everything a user of the conveyors sees:
// every part's entry and exit per conveyor, every capacity question with its
// answer and retry time, every sensor trigger, and the parts' places sampled
// at fixed times. The traces in data/flowtraces.txt were recorded from the
// stepwise planning; any change of the planning must give the same traces.
//
// ZS_FLOW_TRACES_RECORD=<file> writes the traces there instead of comparing
// (ZS_FLOW_SEED=<n> only the one scenario, to look at it).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "flowfixture.h"
#include "simulation/functionality/raccumovementpath.h"
#include "simulation/functionality/rbidirectionalpath.h"
#include "simulation/functionality/rbucketmoverpath.h"
#include "simulation/functionality/rmovementpath.h"
#include "simulation/functionality/rresourcecreator.h"
#include "simulation/functionality/rresourcesensor.h"
#include "simulation/functionality/rsimcontainer.h"
#include "simulation/functionality/rtsimsignal.h"
#include "simulation/kinetra.h"
#include "simulation/kinetrainit.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"

namespace {

// The data file must hold exactly kScenarios traces, and the other two values fix the sample rows:
// 40 / 2.5 gives 16 regular sample times. Changing one of the three means recording the traces
// again.
constexpr int kScenarios = 300;
constexpr double kEnd = 40.0;
constexpr double kSampleStep = 2.5;

// The trace of one run; behaviours write into the one being recorded.
struct Trace {
  rSimEngine* engine = nullptr;
  // Has to be filled before the run starts: Line looks behaviours up with operator[], which would
  // enter an unknown one as conveyor 0.
  std::map<const void*, int> index;  // behaviour -> conveyor number (sink: 9)
  std::map<const void*, int> ids;    // part -> order of first sight
  std::ostringstream out;

  // Numbers parts in the order the trace first meets them, since addresses differ from run to run.
  // The size is taken before the insertion, so the first part gets 0; for a part already known
  // emplace changes nothing and its old number comes back.
  int Id(const void* part) {
    auto [it, fresh] = ids.emplace(part, int(ids.size()));
    return it->second;
  }
  // Writes one event as time, conveyor, word and part, for example "2.5 c0 in p0 port 0"; a null
  // part shows as p-1. Only the head goes through the fixed buffer, the rest is appended behind it
  // and may have any length.
  void Line(const void* who, const char* what, const void* part, const std::string& rest = "") {
    char head[96];
    std::snprintf(head, sizeof head, "%.12g c%d %s p%d", engine ? engine->GetTime() : 0.0, index[who], what,
                  part ? Id(part) : -1);
    out << head << rest << "\n";
  }
};
// Set only while RunScenario works through its timeline. The hooks below test it, so building and
// tearing down a line leave nothing in the trace.
Trace* gTrace = nullptr;

// The leading blank is the separator in trace rows and in the component text ("Speed" + Num(25)
// gives "Speed 25"); where a row begins with a number, the caller cuts it off with substr(1).
std::string Num(double v) {
  char s[40];
  std::snprintf(s, sizeof s, " %.12g", v);
  return s;
}

// A behaviour that reports its entries, exits and capacity answers.
template <class B>
class Traced : public B {
public:
  bool CheckCapacity(rSimResource* part, std::uint16_t port, double* retry) override {
    // The base class gets a valid pointer even if the caller passed null, and a retry time it
    // leaves untouched appears in the trace as -7.
    double r = -7.0;
    const bool ok = B::CheckCapacity(part, port, &r);
    if (retry) *retry = r;
    if (gTrace) gTrace->Line(this, ok ? "yes" : "no", part, " port " + std::to_string(port) + Num(r));
    return ok;
  }
  using B::CheckCapacity;
  void Add(rSimResource* part, std::uint16_t port) override {
    // Reported before the base class acts, so whatever the entry sets off is traced after it.
    // Remove keeps the same order; swapping it would change the recorded line order.
    if (gTrace) gTrace->Line(this, "in", part, " port " + std::to_string(port));
    B::Add(part, port);
  }
  void Add(rSimResource* part, const rMatrix* pose) override {
    if (gTrace) gTrace->Line(this, "placed", part);
    B::Add(part, pose);
  }
  void Remove(rSimResource* part) override {
    if (gTrace) gTrace->Line(this, "out", part);
    B::Remove(part);
  }
  Traced() = default;
  explicit Traced(const B& o) : B(o) {}
};

// Hears a sensor's part signal.
class SensorWatch : public rFunctionality {
public:
  SensorWatch(rFunctionality* belt, rTSimSignal<rSimResource*>* signal) : belt(belt), signal(signal) {}
  // Files the trigger under the belt's number, because the trace numbers conveyors and not
  // sensors. The part is read from the typed signal kept here, so the argument is not needed.
  void ProcessSignal(rSimSignal*) override {
    if (gTrace) gTrace->Line(belt, "sensor", signal->GetValue());
  }
  rFunctionality* belt;
  rTSimSignal<rSimResource*>* signal;
};

// The traced copy of a conveyor or sensor read from the file; null for the
// other behaviours.
rFunctionality* TracedCopy(rFunctionality* f) {
  if (auto* p = dynamic_cast<rMovementPath*>(f)) return new Traced<rMovementPath>(*p);
  if (auto* p = dynamic_cast<rAccuMovementPath*>(f)) return new Traced<rAccuMovementPath>(*p);
  if (auto* p = dynamic_cast<rBiDirectionalPath*>(f)) return new Traced<rBiDirectionalPath>(*p);
  if (auto* p = dynamic_cast<rBucketMoverPath*>(f)) return new Traced<rBucketMoverPath>(*p);
  return nullptr;
}

// Swaps every conveyor of the component for its traced copy,
// keeping the order of the behaviours.
void TraceBehaviours(rSimResource* line) {
  // Collected first, because removing a behaviour unlinks it from the list being walked. All are
  // taken out before any goes back in, so appending them one by one restores the old order with
  // the copies in the places of their originals.
  std::vector<rFunctionality*> all;
  for (rFunctionality* f = line->Functionalities().head; f; f = rTDLinkList<rFunctionality>::Next(f)) all.push_back(f);
  for (rFunctionality* f : all) line->RemoveFunctionality(f);
  for (rFunctionality* f : all) {
    if (rFunctionality* copy = TracedCopy(f)) {
      line->AddFunctionality(copy);
      delete f;
    } else {
      line->AddFunctionality(f);
    }
  }
  // The copies are new objects, so references between behaviours can only be settled once all of
  // them are in the component again.
  line->ResolveFunctions();
  line->EvaluateFunctionalityTree();
}


// Deterministic on every platform (the standard distributions are not).
struct Random {
  std::uint64_t s;
  std::uint64_t Next() {
    // The state advances by a fixed step and the output is mixed from it. Unsigned overflow wraps
    // by definition, so a seed gives the same sequence with any compiler.
    std::uint64_t z = (s += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  // Gives 0 to n-1; n must be positive, as 0 would divide by zero.
  int Int(int n) { return int(Next() % std::uint64_t(n)); }
  // A multiple of step in [a, b]: round numbers make ties between events
  // likely, which is where planning orders differ.
  double Step(double a, double b, double step) { return a + step * Int(int((b - a) / step) + 1); }
};

// The values index kKindNames and the counters of the coverage test, and Make draws them as plain
// numbers from 0 to 3, so a new order would turn the recorded scenarios into different lines.
enum Kind { Movement, Accumulating, TwoWay, Bucket };
const char* const kKindNames[] = {"rMovementPath", "rAccuMovementPath", "rBiDirectionalPath", "rBucketMoverPath"};

struct Action {
  double time;
  int what;    // 0 speed, 1 off, 2 on, 3 receiver capacity
  int target;  // conveyor
  // The new speed for 0 and the new capacity for 3; switching off and on leave it at 0. A capacity
  // change acts on the sink, so its target is merely printed.
  double value;
};

// The vectors run in parallel, with one entry per conveyor. Make fills them for every kind, and
// ComponentText writes only what the kind in question uses.
struct Scenario {
  int conveyors = 2;
  std::vector<int> kinds;
  std::vector<std::vector<double>> segments;  // frame distances per conveyor
  std::vector<double> speeds;
  std::vector<int> sensorFrame;  // -1: none
  std::vector<int> testBits;
  std::vector<int> direction;
  std::vector<double> bucketSize;
  std::vector<int> bucketCount;
  double partLength = 100;
  double interval = 1;
  int limit = 10;
  int capacity = 1000;
  std::vector<Action> actions;
};

// The same seed gives the same scenario, which is what ties a seed to its recorded trace. The
// order of the draws is part of that: adding, dropping or moving one shifts all later values of
// the scenario.
Scenario Make(int seed) {
  Random rnd{std::uint64_t(seed) * 7919u + 17u};
  Scenario s;
  s.conveyors = 2 + rnd.Int(2);
  for (int i = 0; i < s.conveyors; ++i) {
    const int kind = rnd.Int(4);
    s.kinds.push_back(kind);
    std::vector<double> seg;
    const int n = 1 + rnd.Int(3);
    for (int k = 0; k < n; ++k) seg.push_back(rnd.Step(100, 800, 50));
    s.segments.push_back(seg);
    s.speeds.push_back(rnd.Step(25, 300, 25));
    // n distances make n + 1 frames, so Int(n + 1) can hit both ends of the path. An accumulating
    // conveyor gets no sensor and, by the short circuit, uses up no draw here; the other kinds get
    // one in two cases out of three.
    s.sensorFrame.push_back(kind != Accumulating && rnd.Int(3) != 0 ? rnd.Int(n + 1) : -1);
    const int bits[] = {0, 8, 16, 32};
    s.testBits.push_back(bits[rnd.Int(4)]);
    s.direction.push_back(rnd.Int(2) ? 1 : 5);
    s.bucketSize.push_back(rnd.Step(60, 200, 20));
    s.bucketCount.push_back(2 + rnd.Int(5));
  }
  s.partLength = rnd.Step(20, 150, 10);
  s.interval = rnd.Step(0.25, 3, 0.25);
  s.limit = 3 + rnd.Int(18);
  // About one seed in three starts with room for 0 to 3 parts, so the line backs up. 1000 is never
  // reached, as the creator's limit is at most 3 + 17 = 20.
  s.capacity = rnd.Int(3) == 0 ? rnd.Int(4) : 1000;
  const int actions = rnd.Int(5);
  for (int a = 0; a < actions; ++a) {
    // Braces evaluate their values from left to right, so time, kind and target are drawn in a
    // fixed order; the arguments of a function call would not guarantee that.
    Action x{rnd.Step(1, 35, 0.5), rnd.Int(4), rnd.Int(s.conveyors), 0};
    if (x.what == 0) x.value = rnd.Step(25, 300, 25);
    if (x.what == 3) x.value = rnd.Int(3) ? 1000 : rnd.Int(3);
    s.actions.push_back(x);
    // Each switching off brings its own switching on 0.5 to 6 s later, so the list can grow beyond
    // the number of actions drawn.
    if (x.what == 1) s.actions.push_back({x.time + rnd.Step(0.5, 6, 0.5), 2, x.target, 0});
  }
  return s;
}

std::string ComponentText(const Scenario& s) {
  std::string features, blocks;
  // Runs on across the conveyors, so each begins where the one before ends: distances 100 and 200
  // put frames at 0, 100 and 300, and the next conveyor's first frame is at 300 too.
  double x = 0;
  int id = 1;
  for (int i = 0; i < s.conveyors; ++i) {
    const std::string c = "C" + std::to_string(i) + "F";
    std::vector<double> at{x};
    for (double d : s.segments[size_t(i)]) at.push_back(at.back() + d);
    x = at.back();
    std::string frames;
    for (size_t k = 0; k < at.size(); ++k) {
      const std::string f = c + std::to_string(k);
      features += "Feature \"rTransformFeature\" { Name \"T" + f + "\" Transform \"Tx(" + Num(at[k]) +
                  ")\" Feature \"rFrameFeature\" { Name \"" + f + "\" Frame \"" + f + "\" } }\n";
      frames += "Frame { Name \"" + f + "\" }\n";
    }
    std::string sensors;
    if (s.sensorFrame[size_t(i)] >= 0) {
      const std::string name = "S" + std::to_string(i);
      // Signals take Ids from 200, sensors from 100 and belts from 1, so they can't collide.
      // RunScenario finds the signal again by its name, "Seen" and the conveyor number.
      blocks += "Functionality \"rSimResourcePtrSignal\"\n{\nId " + std::to_string(200 + i) + "\nName \"Seen" +
                std::to_string(i) + "\"\n}\n";
      blocks += "Functionality \"rResourceSensor\"\n{\nId " + std::to_string(100 + i) + "\nName \"" + name + "\"\nFrame \"" + c +
                std::to_string(s.sensorFrame[size_t(i)]) + "\"\nResourceSignal \"Seen" + std::to_string(i) + "\"\n}\n";
      sensors = "Sensors\n{\nFunc \"" + name + "\"\n}\n";
    }
    const int kind = s.kinds[size_t(i)];
    blocks += "Functionality \"" + std::string(kKindNames[kind]) + "\"\n{\nId " + std::to_string(id++) + "\nName \"Belt" +
              std::to_string(i) + "\"\nSpeed" + Num(s.speeds[size_t(i)]) + "\n";
    // The test bits are added to the base type 1, so 8 gives "Type 9" and 0 leaves "Type 1".
    if (kind == Movement || kind == Accumulating)
      blocks += "Connection \"Input\"\n{\nType " + std::to_string(1 | s.testBits[size_t(i)]) + "\n}\n";
    if (kind == TwoWay) blocks += "Direction " + std::to_string(s.direction[size_t(i)]) + "\n";
    if (kind == Bucket)
      blocks += "BucketSize" + Num(s.bucketSize[size_t(i)]) + "\nBucketCount " + std::to_string(s.bucketCount[size_t(i)]) +
                "\nPulseDriven 0\n";
    blocks += "Path\n{\nFrames\n{\n" + frames + "}\n}\n";
    if (kind != Accumulating) blocks += sensors;
    blocks += "}\n";
  }
  return "#!COMPONENT\nNode \"rSimResource\"\n{\nName \"Line\"\nId 1\nNodeClass\n{\nId 1\n"
         "Feature \"rTransformFeature\" { Name \"Root\" Transform \"Tx(0)\"\n" +
         features + "}\n}\n" + blocks + "}\n";
}

// Null for anything that is not a conveyor; RunScenario uses this to pick the belts out of the
// component.
rTLimitVariable<double>* SpeedOf(rFunctionality* f) {
  if (auto* p = dynamic_cast<rMovementPath*>(f)) return &p->Speed();
  if (auto* p = dynamic_cast<rAccuMovementPath*>(f)) return &p->Speed();
  if (auto* p = dynamic_cast<rBiDirectionalPath*>(f)) return &p->Speed();
  if (auto* p = dynamic_cast<rBucketMoverPath*>(f)) return &p->Speed();
  return nullptr;
}

// Runs one scenario and answers its trace.
std::string RunScenario(int seed) {
  const Scenario s = Make(seed);
  zstest::TempDir dir;
  zstest::WriteFile(dir / "line.rsc", ComponentText(s));
  Trace trace;
  Kinetra sim;
  sim.SetAnimation(false);
  trace.engine = sim.GetEngine();
  rSimResource* line = rReadComponentTemplate(dir / "line.rsc");
  if (!line) return "unreadable\n";
  TraceBehaviours(line);
  sim.GetWorld()->AddLastChild(line);
  std::vector<rFunctionality*> belts;
  for (rFunctionality* f = line->Functionalities().head; f; f = rTDLinkList<rFunctionality>::Next(f))
    if (SpeedOf(f)) belts.push_back(f);
  // The wiring below relies on this count: belts are taken by position, and actions address them
  // by number. The short text returned here matches no recorded trace, so the scenario counts as
  // differing.
  if (int(belts.size()) != s.conveyors) return "incomplete\n";
  auto* creator = new rResourceCreator;
  line->AddFunctionality(creator);
  creator->SetTemplate(flowfx::WriteTemplate(dir, "part.rsc", s.partLength).c_str());
  creator->Interval().SetValue(s.interval);
  creator->Limit().SetValue(s.limit);
  auto* sink = new Traced<rSimContainer>;
  line->AddFunctionality(sink);
  sink->Capacity().SetValue(s.capacity);
  // Port 0 of a belt faces the creator and port 1 the sink. Links between neighbours are set from
  // both sides, since parts go one way and the partner has to be known at either end.
  creator->SetConnection(0, belts[0], 0);
  belts[0]->SetConnection(0, creator, 0);
  for (size_t i = 0; i + 1 < belts.size(); ++i) {
    belts[i]->SetConnection(1, belts[i + 1], 0);
    belts[i + 1]->SetConnection(0, belts[i], 1);
  }
  belts.back()->SetConnection(1, sink, 0);
  for (size_t i = 0; i < belts.size(); ++i) {
    trace.index[belts[i]] = int(i);
    const std::string seen = "Seen" + std::to_string(i);
    if (auto* signal = dynamic_cast<rTSimSignal<rSimResource*>*>(line->FindFunctionality(seen.c_str()))) {
      auto* watch = new SensorWatch(belts[i], signal);
      line->AddFunctionality(watch);
      signal->AddSignalListener(watch);
    }
  }
  trace.index[sink] = 9;

  // A multimap keeps entries of equal time in the order of insertion. Actions go in first, so a
  // sample at the same moment already shows their effect. A null action marks a sample.
  std::multimap<double, const Action*> timeline;
  for (const Action& a : s.actions) timeline.emplace(a.time, &a);
  for (double t = kSampleStep; t <= kEnd; t += kSampleStep) timeline.emplace(t, nullptr);
  // The run ends between two creator ticks (multiples of 0.25 s), so that
  // no part is left half handed over.
  timeline.emplace(kEnd + 0.125, nullptr);

  gTrace = &trace;
  for (auto& [t, action] : timeline) {
    sim.Run(t);
    // Steps until nothing is left to do up to t; the bound keeps a line that never comes to rest
    // from hanging the test.
    for (int i = 0; i < 1000000 && sim.Simulate(); ++i) {
    }
    if (action) {
      rFunctionality* belt = belts[size_t(action->target)];
      switch (action->what) {
        case 0: SpeedOf(belt)->SetValue(action->value); break;
        case 1: belt->Turn(false); break;
        case 2: belt->Turn(true); break;
        default: sink->Capacity().SetValue(int(action->value)); break;
      }
      // Written after the action took effect, so events it sets off at once stand above this line
      // in the trace.
      trace.out << Num(t).substr(1) << " act " << action->what << " c" << action->target << Num(action->value) << "\n";
      continue;
    }
    for (size_t i = 0; i < belts.size(); ++i) {
      auto* belt = static_cast<rContainerFunctionality*>(belts[i]);
      // Brings the parts' places up to t before they are read. Events this reports go into the
      // trace ahead of the row, which is appended only when complete.
      belt->Update(t);
      std::string row = Num(t).substr(1) + " at c" + std::to_string(i);
      for (rSimEvent* e = belt->Parts().head; e; e = rTDLinkList<rSimEvent>::Next(e)) {
        const rVector p = e->GetPart()->Transform()->GetLocalMatrix().GetPosition();
        row += " p" + std::to_string(trace.Id(e->GetPart())) + Num(p.x) + Num(p.y);
      }
      trace.out << row << "\n";
    }
  }
  // The trace is a local object, so the pointer must not outlive this call, and the behaviours
  // destroyed with the simulation must not report any more.
  gTrace = nullptr;
  return trace.out.str();
}

std::string DataFile() {
  // tests/data/<x> -> tests/iv/simulation/functionality/data/flowtraces.txt
  std::string data = zstest::DataPath("x");
  // Cuts the six characters "data/x" and keeps the slash before them, so the rest can be appended
  // directly.
  data = data.substr(0, data.size() - std::string("data/x").size());
  return data + "iv/simulation/functionality/data/flowtraces.txt";
}

std::vector<std::string> Tokens(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> t;
  for (std::string w; in >> w;) t.push_back(w);
  return t;
}

// Equal word for word; numbers to 1e-9 (relative beyond 1).
bool Same(const std::string& a, const std::string& b) {
  // Most lines come back character for character: no need to split them.
  if (a == b) return true;
  const auto x = Tokens(a), y = Tokens(b);
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i) {
    if (x[i] == y[i]) continue;
    char* ea = nullptr;
    char* eb = nullptr;
    const double u = std::strtod(x[i].c_str(), &ea);
    const double v = std::strtod(y[i].c_str(), &eb);
    // Words that differ are accepted only if both are numbers to their last character; "yes"
    // against "no" or p1 against p2 ends the comparison here.
    if (*ea || *eb || ea == x[i].c_str() || eb == y[i].c_str()) return false;
    // The recorded number sets the scale: 2000 may be off by 2e-6, and 0.5 by 1e-9.
    if (std::fabs(u - v) > 1e-9 * std::max(1.0, std::fabs(u))) return false;
  }
  return true;
}

std::map<int, std::vector<std::string>> ReadRecorded(const std::string& file) {
  std::map<int, std::vector<std::string>> out;
  std::ifstream in(file);
  int seed = -1;
  for (std::string line; std::getline(in, line);) {
    // A header starts a new scenario and is not stored itself; lines before the first header are
    // dropped. A file that can't be opened gives an empty map, which the caller's count check
    // catches.
    if (line.rfind("scenario ", 0) == 0)
      seed = std::atoi(line.c_str() + 9);
    else if (seed >= 0)
      out[seed].push_back(line);
  }
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> v;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) v.push_back(line);
  return v;
}

}  // namespace

TEST(FlowTraces, RandomLinesGiveTheRecordedTraces) {
  KinetraInit();
  if (const char* record = std::getenv("ZS_FLOW_TRACES_RECORD")) {
    std::ofstream out(record);
    const char* only = std::getenv("ZS_FLOW_SEED");
    for (int seed = 0; seed < kScenarios; ++seed)
      if (!only || seed == std::atoi(only)) out << "scenario " << seed << "\n" << RunScenario(seed);
    // Skipping ends the test here, so a recording run is not reported as a passed comparison.
    GTEST_SKIP() << "recorded into " << record;
  }
  const auto recorded = ReadRecorded(DataFile());
  ASSERT_EQ(int(recorded.size()), kScenarios) << DataFile();
  int differing = 0;
  for (int seed = 0; seed < kScenarios; ++seed) {
    const std::vector<std::string>& want = recorded.at(seed);
    const std::vector<std::string> got = Lines(RunScenario(seed));
    size_t i = 0;
    while (i < want.size() && i < got.size() && Same(want[i], got[i])) ++i;
    // Equal only if both traces ended together; a trace that merely begins like the other one
    // counts as differing.
    if (i == want.size() && i == got.size()) continue;
    // Only the first five are shown in detail, with the first line that differs, but all are
    // counted.
    if (++differing <= 5)
      ADD_FAILURE() << "scenario " << seed << " differs at line " << i + 1 << "\n  recorded: "
                    << (i < want.size() ? want[i] : "(end)") << "\n  now:      " << (i < got.size() ? got[i] : "(end)");
  }
  EXPECT_EQ(differing, 0) << "scenarios whose trace changed";
}

// The scenarios must reach what they are there for: queues, refusals,
// sensors and every kind of conveyor.
TEST(FlowTraces, TheRecordedScenariosCoverEveryKindAndQueue) {
  KinetraInit();
  int kinds[4] = {};
  int refusals = 0, sensors = 0, actions = 0;
  // Kinds and actions are counted from the generated scenarios, refusals and sensor triggers from
  // the recorded file, so no simulation has to run.
  for (int seed = 0; seed < kScenarios; ++seed) {
    const Scenario s = Make(seed);
    for (int k : s.kinds) ++kinds[k];
    actions += int(s.actions.size());
  }
  const auto recorded = ReadRecorded(DataFile());
  for (auto& [seed, lines] : recorded)
    for (const std::string& l : lines) {
      const auto t = Tokens(l);
      // Event lines carry their word in third place. Sample rows have the conveyor there and
      // action rows a digit, so neither is counted by mistake.
      if (t.size() > 2 && t[2] == "no") ++refusals;
      if (t.size() > 2 && t[2] == "sensor") ++sensors;
    }
  for (int k = 0; k < 4; ++k) EXPECT_GT(kinds[k], 20) << kKindNames[k];
  EXPECT_GT(refusals, 100);
  EXPECT_GT(sensors, 100);
  EXPECT_GT(actions, 200);
}
