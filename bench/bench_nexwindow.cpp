// The controller window's poll against a controller that answers after a
// given round trip: the GUI thread's time per poll tick (program state,
// motion time, program name, override, modes: four calls that wait on the
// peer) for round trips of 0, 0.1, 1 and 5 ms. The tick is spent on the GUI
// thread, so at 100 ms between ticks a peer slower than about 20 ms per call
// would hold the window most of the time; the counter "share" gives the
// tick's part of the 100 ms. Offscreen platform; one main window for all.
#include <benchmark/benchmark.h>

#include "appbenchmain.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <QApplication>
#include <QTimer>
#include <cstdlib>
#include "commands/rcommander.h"
#include "mainwindow/unitmain.h"
#include "nex/rnexlink.h"
#include "nex/unitnex.h"
#include "simcontext/rsimcontext.h"
#include "simulation/nex/rnex1connection.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "startup/rparameterinfo.h"
#include "startup/rstartup.h"
#include "toolwindows/rformregistry.h"

namespace {

namespace fs = std::filesystem;

// A controller that waits latency before each answer of the poll.
struct SlowPeer : rNexLink {
  int latencyMicros = 0;
  void Wait() const {
    if (latencyMicros > 0) std::this_thread::sleep_for(std::chrono::microseconds(latencyMicros));
  }
  bool IsConnected() override { return true; }
  bool IsReceiving() override { return true; }
  void Connect() override {}
  void Disconnect() override {}
  rString GetHost() override { return "127.0.0.1"; }
  rString GetProgramRoot() override { return ""; }
  rString GetProgramPath() override { return ""; }
  rSimRobotController* GetController() override { return nullptr; }
  void SetForwarding(bool) override {}
  int PollProgramState() override {
    Wait();
    return 2;
  }
  double GetCycleTime() override { return 1.0; }
  void ResetCycleTime() override {}
  rString GetProgramName() override {
    Wait();
    return "cell";
  }
  rString GetProgramMode() override { return "#GO"; }
  int GetClientStatus() override { return 0; }
  rString GetLastMessage() override { return ""; }
  int ReadVariable(const char*, const char* name, rString& value) override {
    Wait();
    value = rString(name) + (rString(name) == "$OV_PRO" ? " = 80" : " = #T1");
    return 0;
  }
  int WriteVariable(const char*, const char*, const char*) override { return 0; }
  int ReadPositionRecord(const char*, const char*, NexPosition*) override { return -105; }
  int WritePositionRecord(const char*, const char*, const NexPosition*) override { return -105; }
  int GetBaseValue(int, double*) override { return -105; }
  int SetBaseValue(int, const double*) override { return -105; }
  int GetToolValue(int, double*) override { return -105; }
  int SetToolValue(int, const double*) override { return -105; }
  int GetCurrentTool(double*) override { return -105; }
  int GetCurrentBase(double*) override { return -105; }
  int MovePtp(const NexPosition*) override { return -105; }
  int MoveLin(const NexPosition*) override { return -105; }
  int MoveHome() override { return -105; }
  int Procedure14() override { return 0; }
  int Procedure16() override { return 0; }
  int Procedure17() override { return 0; }
};

struct NexBenchDesk {
  NexBenchDesk() {
    root = fs::temp_directory_path() / ("zs-bench-nexwindow-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "bin");
    const rStartupFolders folders{rString((root / "bin" / "Zemostudio").string()),
                                  rString((root / "data").string()), rString((root / "config").string())};
    startup = std::make_unique<rStartup>(folders);
    startup->Prepare();
    window = std::make_unique<TFormMain>(nullptr, new rParameterInfo(nullptr, {"Zemostudio"}, folders.programPath));
    form = qobject_cast<TFormNex*>(window->OpenToolForm("FormNex"));
    form->MakeLink = [this](rNex1Connection*) {
      auto peer = std::make_unique<SlowPeer>();
      this->peer = peer.get();
      return peer;
    };
    component = new rSimResource;
    component->SetName("Robot");
    window->GetSimContext()->Simulation.GetWorld()->AddLastChild(component);
    component->AddFunctionality(new rNex1Connection);
    form->SetConnectionResource(component);
    form->ProcTimer()->stop();
  }
  ~NexBenchDesk() {
    window.reset();
    startup->Finish();
    fs::remove_all(root);
  }
  fs::path root;
  std::unique_ptr<rStartup> startup;
  std::unique_ptr<TFormMain> window;
  TFormNex* form = nullptr;
  rSimResource* component = nullptr;
  SlowPeer* peer = nullptr;
};

std::unique_ptr<NexBenchDesk> g_desk;

void BM_PollTick(benchmark::State& state) {
  if (!g_desk) g_desk = std::make_unique<NexBenchDesk>();
  if (!g_desk->peer) {
    state.SkipWithError("the window did not bind the component");
    return;
  }
  g_desk->peer->latencyMicros = int(state.range(0));
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) g_desk->form->ProcTimerTimer();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.counters["latency_us"] = double(state.range(0));
  // The tick's part of the 100 ms between ticks.
  state.counters["share"] = state.iterations() ? seconds / double(state.iterations()) / 0.1 : 0.0;
}
BENCHMARK(BM_PollTick)->Arg(0)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return zsbench::RunProgramBenchmarks(argc, argv, &rStartup::BeforeApplication, [] { g_desk.reset(); });
}
