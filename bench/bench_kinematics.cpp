// The six-axis solver on 100 000 random poses (joints uniform in +-170
// degrees) of a large and a small arm: the forward pose, and the inverse
// with all eight configurations, through the kinematic object as the
// controllers call them (and the forward pose alone). Prints nanoseconds per solve at the end; the aims
// are at most 157 ns for a forward pose and 445 ns for all configurations.
//
// The arms are given in the usual notation of such robots (base height c1,
// shoulder offset a1, upper arm c2, forearm c3, elbow offset a2, flange
// distance c4) and mapped onto the solver's parameters: its zero pose has
// the arm horizontal, so the elbow offset becomes JointOffset3 = -a2.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "foundation/rmatrix.h"
#include "simulation/mechanism/rkinarticulated.h"

namespace {

struct Arm {
  const char* name;
  double a1, a2, c1, c2, c3, c4;
};
const Arm kArms[] = {{"large", 0.100, -0.135, 0.615, 0.705, 0.755, 0.085},
                     {"small", 0.025, -0.035, 0.400, 0.315, 0.365, 0.080}};

constexpr int kPoses = 100000;

struct Fixture {
  rKinArticulated robot;
  std::unique_ptr<rKinObject> object;
  std::vector<double> joints;   // kPoses x 6
  std::vector<rMatrix> targets;

  explicit Fixture(const Arm& a) {
    robot.LinkLength1.SetValue(a.c1);
    robot.JointOffset1.SetValue(a.a1);
    robot.LinkLength2.SetValue(a.c2);
    robot.LinkLength3.SetValue(a.c3);
    robot.LinkLength4.SetValue(0.0);
    robot.JointOffset3.SetValue(-a.a2);
    robot.LinkLength5.SetValue(a.c4);
    robot.Finalize();
    object.reset(robot.CreateKinObject());
    std::mt19937_64 rng(2026);
    std::uniform_real_distribution<double> u(-170.0, 170.0);
    joints.resize(std::size_t(kPoses) * 6);
    for (double& v : joints) v = u(rng);
    targets.reserve(kPoses);
    for (int i = 0; i < kPoses; ++i) targets.push_back(robot.ForwardPose(&joints[std::size_t(i) * 6]));
  }
};

Fixture& Get(int arm) {
  static Fixture large(kArms[0]), small(kArms[1]);
  return arm == 0 ? large : small;
}

// Nanoseconds per solve of the last run of each benchmark: the forward pose
// alone, the forward through the kinematic object (which also names the
// configuration; random poses change it nearly every time, a motion
// rarely) and the inverse with all configurations.
double gNs[2][3];
struct Summary {
  ~Summary() {
    std::printf("\nns per solve (100000 random poses)\n");
    for (int a = 0; a < 2; ++a)
      std::printf("  %-5s  forward pose %7.1f   forward with naming %7.1f   inverse, all 8 configurations %7.1f\n",
                  kArms[a].name, gNs[a][0], gNs[a][2], gNs[a][1]);
  }
} summary;

template <class F>
void Run(benchmark::State& state, double& ns, F step) {
  std::size_t i = 0;
  std::int64_t solves = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    step(i);
    i = i + 1 == kPoses ? 0 : i + 1;
    ++solves;
  }
  const auto t1 = std::chrono::steady_clock::now();
  if (solves > 0) ns = std::chrono::duration<double, std::nano>(t1 - t0).count() / double(solves);
  state.SetItemsProcessed(solves);
}

void BM_ForwardPose(benchmark::State& state) {
  Fixture& f = Get(int(state.range(0)));
  Run(state, gNs[state.range(0)][0], [&](std::size_t i) {
    rMatrix t = f.robot.ForwardPose(&f.joints[i * 6]);
    benchmark::DoNotOptimize(t.Data());
  });
}
BENCHMARK(BM_ForwardPose)->Arg(0)->Arg(1)->Iterations(kPoses * 5);

void BM_Forward(benchmark::State& state) {
  Fixture& f = Get(int(state.range(0)));
  double* j = f.object->GetJoints();
  Run(state, gNs[state.range(0)][2], [&](std::size_t i) {
    const double* src = &f.joints[i * 6];
    for (int k = 0; k < 6; ++k) j[k] = src[k];
    f.object->Forward();
    benchmark::DoNotOptimize(f.object->GetTarget().Data());
  });
}
BENCHMARK(BM_Forward)->Arg(0)->Arg(1)->Iterations(kPoses * 5);

void BM_InverseAllConfigurations(benchmark::State& state) {
  Fixture& f = Get(int(state.range(0)));
  auto* data = dynamic_cast<rKinArticulated::ArticulatedData*>(f.object->GetCustomData());
  Run(state, gNs[state.range(0)][1], [&](std::size_t i) {
    f.object->SetTarget(f.targets[i]);
    f.robot.Solve(f.object.get());
    benchmark::DoNotOptimize(data->solutions);
  });
}
BENCHMARK(BM_InverseAllConfigurations)->Arg(0)->Arg(1)->Iterations(kPoses * 5);

}  // namespace
