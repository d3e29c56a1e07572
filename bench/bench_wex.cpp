// Robot programs at scale: N robots (N = 1, 10, 100), each running a looping
// program of M = 8 motions (joint and linear, alternating) followed by a
// remote call of its helper's routine, a delay and a remote wait for that
// routine; each helper is a component of its own whose program is started
// through the publisher link that connected interfaces make.
//
// Two costs are measured on the same cell:
//   stepping - the engine runs on with animation off; wall time per
//              simulated second and per motion;
//   frames   - at every animation frame (30 per simulated second) the
//              component tree is updated at the frame's time, which writes
//              each robot's interpolated joints and solves the inverse
//              kinematics of the linear motions; wall time per frame and per
//              robot and frame.
// The summary at the end prints both per N.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "benchsupport.h"
#include "foundation/rmatrix.h"
#include "simulation/control/rsimcontroller.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/functionality/rresourcecreator.h"
#include "simulation/interface/rsiminterface.h"
#include "simulation/interface/rsiminterfacesection.h"
#include "simulation/interface/rsimwexfield.h"
#include "simulation/kinetra.h"
#include "simulation/kinetrainit.h"
#include "simulation/resource/rsimlayoutloader.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "simulation/wex/execution/rwexexecutor.h"
#include "simulation/wex/language/rwexroutine.h"

namespace {

constexpr int kMotions = 8;
constexpr double kFrame = 1.0 / 30.0;

std::string Folder() {
  static const std::string dir = zsbench::MakeScratchFolder("zs-bench-wex");
  return dir;
}

std::string Motion(const char* name, const double (&j)[6], bool linear) {
  std::string joints;
  for (double v : j) joints += "<DOUBLE>" + std::to_string(v) + "</DOUBLE>\n";
  std::string parameters = linear ? "<VALUE name=\"Interpolator\">Linear</VALUE>\n"
                                    "<VALUE name=\"Interpolator::Speed\">400</VALUE>\n"
                                  : "<VALUE name=\"Interpolator\">Joint</VALUE>\n"
                                    "<VALUE name=\"Interpolator::JointSpeed\">80</VALUE>\n";
  return "<wxf2_PureMotionStatement>\n<Target>\n<Joints>\n" + joints + "</Joints>\n<Parameters>\n" + parameters +
         "</Parameters>\n</Target>\n<Frame NAME=\"" + name +
         "\" FLAGS=\"1\"><MATRIX>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</MATRIX></Frame>\n</wxf2_PureMotionStatement>\n";
}

std::string Program(const std::string& name, const std::string& main,
                    const std::vector<std::pair<std::string, std::string>>& subroutines) {
  std::string s = "<?xml version=\"1.0\"?>\n<wxf2_Program version=\"2.4\">\n<wxf2_ProgramName>" + name +
                  "</wxf2_ProgramName>\n<wxf2_MainRoutine>\n<wxf2_RoutineBody>\n" + main +
                  "</wxf2_RoutineBody>\n</wxf2_MainRoutine>\n";
  for (auto& [n, body] : subroutines)
    s += "<wxf2_SubRoutine>\n<wxf2_SubRoutineName>" + n + "</wxf2_SubRoutineName>\n<wxf2_RoutineBody>\n" + body +
         "</wxf2_RoutineBody>\n</wxf2_SubRoutine>\n";
  return s + "</wxf2_Program>\n";
}

std::string Delay(double t) {
  return "<wxf2_Delay>\n<wxf2_DelayDuration>" + std::to_string(t) + "</wxf2_DelayDuration>\n</wxf2_Delay>\n";
}

// Writes the two program files once; every robot and every helper reads the
// same ones (the helper is named by a route relative to each robot).
void WritePrograms() {
  static bool written = false;
  if (written) return;
  written = true;
  const double a[6] = {0, 10, 20, 0, 60, 0}, b[6] = {25, 20, 10, 0, 50, 30};
  std::string moves;
  for (int k = 0; k < kMotions; ++k) moves += Motion(("P" + std::to_string(k)).c_str(), k % 2 ? b : a, k % 2 == 1);
  const std::string main = "<wxf2_SubRoutineCallStatement>\n<wxf2_SubRoutineName>Moves</wxf2_SubRoutineName>\n"
                           "</wxf2_SubRoutineCallStatement>\n"
                           "<wxf2_RemoteRoutineCall>\n<wxf2_RemoteRoutineCallString>Helper::Work"
                           "</wxf2_RemoteRoutineCallString>\n</wxf2_RemoteRoutineCall>\n" +
                           Delay(0.1) +
                           "<wxf2_RemoteRoutineWait>\n<wxf2_RemoteRoutineWaitString>Helper::Work"
                           "</wxf2_RemoteRoutineWaitString>\n</wxf2_RemoteRoutineWait>\n";
  std::ofstream(Folder() + "/robot.xml") << Program("Cycle", main, {{"Moves", moves}});
  std::ofstream(Folder() + "/helper.xml") << Program("Helper", "", {{"Work", Delay(0.2)}});
}

rWexExecutor* NewExecutor(const char* file, bool actionMode) {
  // Everything is set before the executor joins its component, so that no
  // change goes through the component's variable space.
  auto* e = new rWexExecutor;
  e->SetName("Program");
  e->GetActionModeVariable()->SetValue(actionMode);
  e->GetLoopingVariable()->SetValue(!actionMode);
  e->SetProgramUri(("file://" + Folder() + "/" + file).c_str());
  return e;
}

rSimInterface* Plug(rSimResource* r, rWexExecutor* e, bool publish) {
  auto* f = new rSimWexField;
  f->SetName("Program");
  f->SetPublisher(e);
  f->SetPublish(publish);
  f->SetSubscribe(!publish);
  auto* s = new rSimInterfaceSection;
  s->AddField(f);
  auto* i = new rSimInterface;
  i->SetName("Link");
  r->AddFunctionality(i);
  i->AddSection(s);
  return i;
}

// Builds the cell of n robots and helpers, writes it as a layout and answers
// the layout's path; the cell is loaded from it as a user's layout is.
std::string WriteCell(int n) {
  WritePrograms();
  const std::string path = Folder() + "/cell" + std::to_string(n) + ".nwm";
  if (std::filesystem::exists(path)) return path;
  Kinetra build;
  rSimNode* world = build.GetWorld();
  std::vector<std::pair<rSimInterface*, rSimInterface*>> links;
  std::vector<rSimResource*> all;
  for (int i = 0; i < n; ++i) {
    // Every helper is named "Helper": a route resolves along the robot's own
    // links only, so "Helper::Work" reaches the helper of this robot.
    rSimResource* robot = rReadComponentTemplate(ZS_SAMPLES_DIR "/robot6.rsc");
    robot->SetName(("Robot" + std::to_string(i)).c_str());
    rMatrix m(1);
    m.TranslateRel(2000.0 * (i % 10), 2000.0 * (i / 10), 0);
    robot->Transform()->SetLocalMatrix(m);
    world->AddLastChild(robot);
    rWexExecutor* re = NewExecutor("robot.xml", false);
    robot->AddFunctionality(re);
    auto* controller = dynamic_cast<rSimController*>(robot->FindFunctionality("Controller"));
    re->SetController(controller);
    re->ControllerVar().Set(controller);
    auto* helper = new rSimResource;
    helper->SetName("Helper");
    world->AddLastChild(helper);
    rWexExecutor* he = NewExecutor("helper.xml", true);
    helper->AddFunctionality(he);
    links.emplace_back(Plug(robot, re, false), Plug(helper, he, true));
    all.push_back(robot);
    all.push_back(helper);
  }
  world->RenumberNodes();
  for (rSimResource* c : all) c->ResolveFunctions();
  for (auto& [a, b] : links) a->Connect(b);
  rSimLayoutLoader::Write(path.c_str(), world, nullptr);
  return path;
}

struct Cell {
  explicit Cell(int n) : robots(n) {
    sim.SetAnimation(false);
    rSimLayoutLoader::Load(WriteCell(n).c_str(), sim.GetWorld(), nullptr, nullptr);
    for (rSimNode* c = sim.GetWorld()->GetFirstChild(); c; c = c->GetNextSibling()) {
      auto* e = dynamic_cast<rWexExecutor*>(c->FindFunctionality("Program"));
      if (e && !e->GetActionMode()) Connect(e->GetRoutineEvent(), this, &Cell::OnRoutine, &client);
    }
  }
  int OnRoutine(rWexRoutine* routine) {
    if (routine && routine->name == "Moves") motions += kMotions;
    return 0;
  }
  // One run for the whole measurement, stepped one event at a time to t.
  void RunTo(double t) {
    rSimEngine* engine = sim.GetEngine();
    if (!started) {
      sim.Run(1e9);
      engine->SetMaxSimSteps(1);
      started = true;
    }
    while (engine->GetTime() < t && sim.Simulate()) {
    }
  }

  Kinetra sim;
  int robots;
  long motions = 0;
  bool started = false;
  rEventClient client;
};

struct Result {
  double msPerSimSecond = 0, usPerMotion = 0, usPerFrame = 0, usPerRobotFrame = 0;
};
std::map<int, Result> results;

void BM_Stepping(benchmark::State& state) {
  KinetraInit();
  const int n = int(state.range(0));
  Cell cell(n);
  cell.RunTo(2.0);  // past the start of every program
  const double step = n >= 100 ? 5.0 : 30.0;
  double t = 2.0, seconds = 0, simulated = 0;
  long motions = 0;
  for (auto _ : state) {
    const long before = cell.motions;
    const auto t0 = std::chrono::steady_clock::now();
    cell.RunTo(t + step);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    t += step;
    simulated += step;
    motions += cell.motions - before;
  }
  Result& r = results[n];
  r.msPerSimSecond = seconds / simulated * 1e3;
  r.usPerMotion = motions ? seconds / double(motions) * 1e6 : 0;
  state.counters["ms_per_sim_s"] = r.msPerSimSecond;
  state.counters["motions_per_sim_s"] = double(motions) / simulated;
  state.counters["us_per_motion"] = r.usPerMotion;
}

void BM_Frames(benchmark::State& state) {
  KinetraInit();
  const int n = int(state.range(0));
  Cell cell(n);
  double t = 2.0;
  cell.RunTo(t);
  double seconds = 0;
  long frames = 0;
  for (auto _ : state) {
    t += kFrame;
    cell.RunTo(t);
    const auto t0 = std::chrono::steady_clock::now();
    cell.sim.UpdateResources(t, true);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++frames;
  }
  Result& r = results[n];
  r.usPerFrame = frames ? seconds / double(frames) * 1e6 : 0;
  r.usPerRobotFrame = r.usPerFrame / n;
  state.counters["us_per_frame"] = r.usPerFrame;
}

BENCHMARK(BM_Stepping)->Arg(1)->Arg(10)->Arg(100)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frames)->Arg(1)->Arg(10)->Arg(100)->Iterations(300)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (!zsbench::RunAll(argc, argv)) return 1;
  std::printf("\nrobots x %d motions with remote calls and waits\n", kMotions);
  std::printf("%8s %16s %14s %14s %18s\n", "robots", "ms/sim second", "us/motion", "us/frame", "us/robot frame");
  for (auto& [n, r] : results)
    std::printf("%8d %16.3f %14.2f %14.1f %18.2f\n", n, r.msPerSimSecond, r.usPerMotion, r.usPerFrame,
                r.usPerRobotFrame);
  if (!std::getenv("ZS_BENCH_KEEP")) std::filesystem::remove_all(Folder());
  return 0;
}
