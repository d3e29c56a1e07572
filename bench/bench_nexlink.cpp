// The controller link against the loopback controller of the tests
// (nexpeer, started and stopped by its pid): a robot whose connection is
// registered for 127.0.0.1, state records pushed to the state server over
// UDP.
//
//   records - bursts of 1000 records, each sent after the answer to the one
//             before; every record must arrive (the burst is answered whole
//             and the connection holds the last one), else the run fails;
//   latency - one record, from the push until its joint value is on the
//             robot: the posted update run on the main thread, then the
//             connection's Update. The command to the peer (a pipe) is
//             part of the time.
//
// Needs the local portmapper (scripts/bench starts one when none answers).
// Records per second and the latency's median and 99th percentile are
// printed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "../tests/iv/simulation/nex/nexcell.h"
#include "../tests/nexlink/nexpeerfixture.h"
#include "../tests/support/mainqueue.h"
#include "benchsupport.h"
#include "simulation/kinetrainit.h"
#include "simulation/nex/rnex1server.h"

namespace {

constexpr int kBurst = 1000;

struct Link {
  Link() {
    if (!peer.Start()) return;
    cell.link->LocalIpVar().SetValue(rString("127.0.0.1"));
    cell.link->VxWorksIpVar().SetValue(rString("127.0.0.1"));
    cell.link->TavIpVar().SetValue(rString("127.0.0.1"));
    cell.link->JointVar(0)->SetValue(rString("J3"));
    cell.link->ConnectedVar().SetValue(true);
  }
  ~Link() { cell.link->ConnectedVar().SetValue(false); }
  bool Ready() { return rNex1Server::Instance()->IsServing() && cell.link->IsConnected(); }

  NexPeer peer;
  zstest::MainQueue main;
  nexfx::Cell cell;
};

double g_recordsPerSecond = 0;
std::vector<double> g_latencies;

void BM_Records(benchmark::State& state) {
  KinetraInit();
  Link link;
  if (!link.Ready()) return state.SkipWithError("no portmapper or no loopback controller");
  long records = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const int answered = link.peer.Burst("127.0.0.1", kBurst);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (answered != kBurst || link.cell.link->GetState().time != double(kBurst))
      return state.SkipWithError("records were lost");
    link.main.Drain();
    records += answered;
  }
  g_recordsPerSecond = seconds > 0 ? double(records) / seconds : 0;
  state.counters["records_per_s"] = g_recordsPerSecond;
}

void BM_RecordToJoint(benchmark::State& state) {
  KinetraInit();
  Link link;
  if (!link.Ready()) return state.SkipWithError("no portmapper or no loopback controller");
  int k = 0;
  for (auto _ : state) {
    const double value = ++k / 1000.0;
    char command[96];
    std::snprintf(command, sizeof command, "127.0.0.1 1 %d %.17g", k, value);
    const auto t0 = std::chrono::steady_clock::now();
    if (link.peer.Push(command) != "pushed 0") return state.SkipWithError("push failed");
    const bool moved = link.main.WaitFor([&] {
      link.cell.link->Update(0.0);
      return link.cell.Value(2) == value;
    });
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    if (!moved) return state.SkipWithError("the joint did not follow");
    g_latencies.push_back(us);
  }
}

BENCHMARK(BM_Records)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordToJoint)->Iterations(500)->Unit(benchmark::kMicrosecond);

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
  if (!zsbench::RunAll(argc, argv)) return 1;
  std::printf("\ncontroller link over loopback\n");
  std::printf("%24s %12.0f\n", "records per second", g_recordsPerSecond);
  std::printf("%24s %12.1f\n", "record to joint, us p50", Percentile(g_latencies, 0.5));
  std::printf("%24s %12.1f\n", "record to joint, us p99", Percentile(g_latencies, 0.99));
  return 0;
}
