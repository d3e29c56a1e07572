// What the program costs to start, so that later work sees what it adds:
// from nothing to the main window shown (environment read, plug-ins, the
// window with its tool windows and the simulation's command table), and to
// samples/cell.nwm loaded from the command line. Offscreen platform; each
// iteration starts in a fresh folder and ends with the window destroyed.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "appbenchmain.h"
#include "startup/rparameterinfo.h"
#include "simcontext/rsimcontext.h"
#include "startup/rstartup.h"
#include "simulation/resource/rsimworld.h"
#include "mainwindow/unitmain.h"

#ifndef ZS_SAMPLES_DIR
#define ZS_SAMPLES_DIR "samples"
#endif

namespace {

namespace fs = std::filesystem;

// A throw-away program folder and XDG homes.
struct Folders {
  Folders() {
    root = fs::temp_directory_path() / ("zs-bench-startup-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "bin");
  }
  ~Folders() { fs::remove_all(root); }
  rStartupFolders Get() const {
    return {rString((root / "bin" / "Zemostudio").string()), rString((root / "data").string()),
            rString((root / "config").string())};
  }
  fs::path root;
};

// Starts the program's non-window part and its main window with args;
// answers when done() holds (or after a generous bound).
template <class Done>
void StartOnce(const Folders& folders, const QStringList& args, Done done) {
  rStartup startup(folders.Get());
  startup.Prepare();
  TFormMain window(nullptr, new rParameterInfo(nullptr, args, folders.Get().programPath));
  window.show();
  for (int i = 0; i < 10000 && !done(window); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  startup.Finish();
}

void BM_StartToMainWindowShown(benchmark::State& state) {
  Folders folders;
  for (auto _ : state) StartOnce(folders, {"Zemostudio"}, [](TFormMain& w) { return w.isVisible(); });
}
BENCHMARK(BM_StartToMainWindowShown)->Unit(benchmark::kMillisecond);

void BM_StartToSampleLayoutLoaded(benchmark::State& state) {
  Folders folders;
  const QString cell = QString::fromStdString((fs::path(ZS_SAMPLES_DIR) / "cell.nwm").string());
  for (auto _ : state)
    StartOnce(folders, {"Zemostudio", cell},
              [](TFormMain& w) { return w.GetSimContext()->Simulation.GetWorld()->GetFirstChild() != nullptr; });
}
BENCHMARK(BM_StartToSampleLayoutLoaded)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return zsbench::RunProgramBenchmarks(argc, argv, &rStartup::BeforeApplication); }
