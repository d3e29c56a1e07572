// Component packages: 200 catalogue components of 100 KB each (20 MB of
// incompressible content) packed into one package, and the package
// installed into an empty catalogue on a background job while the GUI
// thread's event loop runs; and the create window labelling the 200
// components from its worker.
//
// Printed: MB/s of packing and of installing (content bytes), the longest
// stall of the event loop while the installation runs (ms; a 1 ms timer
// measures the gaps) and labels per second. And a package of two entries of
// 700 MB of zeros installed within the archives' memory budget. And one
// component listed many times, installed under free "_n" names.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <sys/resource.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "appbenchmain.h"
#include "foundation/rarchive.h"
#include "foundation/rassert.h"
#include "foundation/renvironment.h"
#include "foundation/rmainthread.h"
#include "foundation/rstream.h"
#include "foundation/rthread.h"
#include "foundation/ruri.h"
#include "packages/unitpackagecreate.h"
#include "rt/rtstore.h"
#include "service/rcomponentdata.h"
#include "simulation/commands/rpackagecommands.h"
#include "simulation/commands/rpackagereader.h"

namespace {

namespace fs = std::filesystem;

constexpr int kComponents = 200;
constexpr std::size_t kContentBytes = 100 * 1024;

std::string BenchRecord(int i) {
  rComponentData data(("BENCH_" + std::to_string(i)).c_str());
  data.SetRevision(1);
  rComponentData::Item item;
  item.name = ("Component " + std::to_string(i)).c_str();
  data.AddItem(item);
  rMemoryStream s;
  data.Write(&s);
  return s.GetText();
}

// The catalogue of the benchmark, made once.
struct BenchCatalogue {
  BenchCatalogue() {
    base = fs::temp_directory_path() / ("zs-bench-packages-" + std::to_string(::getpid()));
    root = base / "moxel";
    fs::create_directories(root);
    SetRoot(root);
    std::mt19937 random(7);
    std::string content(kContentBytes, '\0');
    rString why;
    for (int i = 0; i < kComponents; ++i) {
      for (char& c : content) c = char(random());
      const fs::path file = root / ("group" + std::to_string(i % 10)) / ("C" + std::to_string(i) + ".nwm");
      fs::create_directories(file.parent_path());
      rArchiveWriter writer(rString(file.string()));
      writer.Add("component.dat", BenchRecord(i));
      writer.Add("component.rsc", content);
      writer.Commit(&why);
      map.Insert(rString(file.filename().string()), rUri(("moxel:" + fs::relative(file, root).string()).c_str()));
    }
    package = (base / "bench.nwp").string();
  }
  ~BenchCatalogue() {
    std::error_code ec;
    fs::remove_all(base, ec);
  }
  static void SetRoot(const fs::path& at) {
    rEnvironment* env = rEnvironment::GetGlobal();
    rEnvironment::SetValue(env, "Moxel.RootUri",
                           rStoreString(rUri::FromLocalPath((at.string() + "/").c_str()).GetString()), 0);
    rEnvironment::StoreList maps;
    maps.Add(rStoreString(rUri::FromLocalPath((at / "moxel.map").string().c_str()).GetString()));
    rEnvironment::SetValue(env, "Moxel.ComponentMap", maps, 0);
    env->SetEntry("Moxel.LocalMap", nullptr, 0);
  }
  fs::path base, root;
  rComponentFileMap map;
  std::string package;
};

BenchCatalogue& Catalogue() {
  static BenchCatalogue c;
  return c;
}

const double kMegabytes = double(kComponents) * double(kContentBytes) / (1024.0 * 1024.0);

void BM_PackagePack(benchmark::State& state) {
  BenchCatalogue& c = Catalogue();
  BenchCatalogue::SetRoot(c.root);
  for (auto _ : state) {
    rString failure;
    if (!rCreateComponentPackageCommand::CreatePackage(rUri::FromLocalPath(c.package.c_str()), c.map, &failure))
      state.SkipWithError(failure.c_str());
  }
  state.counters["MB"] = kMegabytes;
  state.counters["MB/s"] = benchmark::Counter(kMegabytes, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PackagePack)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_PackageInstall(benchmark::State& state) {
  BenchCatalogue& c = Catalogue();
  BenchCatalogue::SetRoot(c.root);
  if (!fs::exists(c.package)) {
    rString failure;
    rCreateComponentPackageCommand::CreatePackage(rUri::FromLocalPath(c.package.c_str()), c.map, &failure);
  }
  // What a read of the package hands the job: every component new.
  rPackageReader::EntryTable entries;
  for (int i = 0; i < c.map.Count(); ++i) {
    rPackageReader::Entry e;
    rUri at = rUri::FromLocalPath(c.package.c_str());
    at.SetFragment(("Component_" + std::to_string(i + 1) + "/component.dat").c_str());
    e.location = at;
    rUri moxel = c.map.At(i).value;
    e.cataloguePath = moxel.GetPath();
    e.name = c.map.At(i).key;
    e.selected = true;
    entries.Add(e);
  }
  // Results reach the GUI thread through its event loop, as in the program.
  const rMainThread::Poster previous = rMainThread::SetPoster(
      [](std::function<void()> fn) { QMetaObject::invokeMethod(qApp, std::move(fn), Qt::QueuedConnection); });
  double longestStall = 0.0;
  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path target = c.base / ("installed" + std::to_string(run++));
    fs::create_directories(target);
    BenchCatalogue::SetRoot(target);
    state.ResumeTiming();

    std::atomic<bool> done{false};
    struct InstallJob : rRunnable {
      rPackageReader::EntryTable entries;
      std::string package;
      std::atomic<bool>* done;
      void Run() override {
        rPackageReader::Report r = rPackageReader::Install(rUri::FromLocalPath(package.c_str()), entries, rUri("moxel:"));
        rMainThread::Post([r, done = done] {
          rPackageReader::ApplyReport(r);
          done->store(true);
        });
      }
    };
    auto* job = new InstallJob;
    job->entries = entries;
    job->package = c.package;
    job->done = &done;
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longest = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
      const qint64 now = clock.nsecsElapsed();
      longest = std::max(longest, now - last);
      last = now;
    });
    tick.start(1);
    rJob::CreateDetached(job);
    while (!done.load()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    tick.stop();
    longestStall = std::max(longestStall, double(longest) / 1e6);
  }
  rMainThread::SetPoster(previous);
  BenchCatalogue::SetRoot(c.root);
  state.counters["MB"] = kMegabytes;
  state.counters["MB/s"] = benchmark::Counter(kMegabytes, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["stall_ms"] = longestStall;
}
BENCHMARK(BM_PackageInstall)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A package of 1.4 MB whose one component holds two entries of 700 MB of
// zeros, installed on the calling thread. Printed: the most entry content
// the archives kept in memory (MB; the budget is 64 MB) and the process's
// peak resident size (MB; all benchmarks of the run before it included).
void BM_PackageInstallMemory(benchmark::State& state) {
  constexpr std::size_t kEntryBytes = std::size_t(700) << 20;
  const fs::path base = fs::temp_directory_path() / ("zs-bench-zeros-" + std::to_string(::getpid()));
  fs::create_directories(base / "moxel");
  const std::string package = (base / "zeros.nwp").string();
  {
    rArchiveModule::Instance hold;
    auto put = [&](const char* entry, const std::string& text) {
      rUri at = rUri::FromLocalPath(package.c_str());
      at.SetFragment(entry);
      std::unique_ptr<rStream> out(at.Open(15));
      out->WriteBytes(text.data(), text.size());
    };
    put("Component_1/component.dat", BenchRecord(0));
    const std::string chunk(std::size_t(1) << 20, '\0');
    for (const char* entry : {"Component_1/a.bin", "Component_1/b.bin"}) {
      rUri at = rUri::FromLocalPath(package.c_str());
      at.SetFragment(entry);
      std::unique_ptr<rStream> out(at.Open(15));
      for (std::size_t done = 0; done < kEntryBytes; done += chunk.size()) out->WriteBytes(chunk.data(), chunk.size());
    }
  }
  rPackageReader::EntryTable entries;
  rPackageReader::Entry e;
  e.location = rUri::FromLocalPath(package.c_str());
  e.location.SetFragment("Component_1/component.dat");
  e.cataloguePath = "big/Zeros.nwm";
  e.name = "Zeros";
  e.selected = true;
  entries.Add(e);
  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path target = base / ("installed" + std::to_string(run++));
    fs::create_directories(target);
    BenchCatalogue::SetRoot(target);
    rArchiveModule::ResetPeakHeldBytes();
    state.ResumeTiming();
    const rPackageReader::Report r = rPackageReader::Install(rUri::FromLocalPath(package.c_str()), entries, rUri("moxel:"));
    if (r.installed != 1) state.SkipWithError("the component was not installed");
    state.PauseTiming();
    fs::remove_all(target);
    state.ResumeTiming();
  }
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  state.counters["package_MB"] = double(fs::file_size(package)) / (1024.0 * 1024.0);
  state.counters["held_peak_MB"] = double(rArchiveModule::PeakHeldBytes()) / (1024.0 * 1024.0);
  state.counters["maxrss_MB"] = double(usage.ru_maxrss) / 1024.0;
  std::error_code ec;
  fs::remove_all(base, ec);
}
BENCHMARK(BM_PackageInstallMemory)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// One small component listed N times over a catalogue that already holds
// its file: each entry is installed under the next free "_n" name. Printed:
// milliseconds per entry, which stay flat as N grows when the search of a
// free name does not start again from 1 for every entry.
void BM_PackageRepeatedEntries(benchmark::State& state) {
  const int count = int(state.range(0));
  const fs::path base = fs::temp_directory_path() / ("zs-bench-repeated-" + std::to_string(::getpid()));
  fs::create_directories(base);
  const std::string package = (base / "repeated.nwp").string();
  {
    rArchiveWriter writer{rString(package)};
    writer.Add("Component_1/component.dat", BenchRecord(0));
    writer.Add("Component_1/component.rsc", "rsc");
    rString why;
    writer.Commit(&why);
  }
  rPackageReader::EntryTable entries;
  rPackageReader::Entry e;
  e.location = rUri::FromLocalPath(package.c_str());
  e.location.SetFragment("Component_1/component.dat");
  e.cataloguePath = "rows/Row.nwm";
  e.name = "Row";
  e.selected = true;
  for (int i = 0; i < count; ++i) entries.Add(e);
  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path target = base / ("installed" + std::to_string(run++));
    fs::create_directories(target / "rows");
    {
      rArchiveWriter taken{rString((target / "rows/Row.nwm").string())};
      taken.Add("component.rsc", "taken");
      rString why;
      taken.Commit(&why);
    }
    BenchCatalogue::SetRoot(target);
    rEnvironment::SetValue(rEnvironment::GetGlobal(), "PackageInstaller.IgnoreMoxel", rStoreInt(1), 0);
    state.ResumeTiming();
    const rPackageReader::Report r = rPackageReader::Install(rUri::FromLocalPath(package.c_str()), entries, rUri("moxel:"));
    if (r.installed != count) state.SkipWithError("not every entry was installed");
    state.PauseTiming();
    rEnvironment::GetGlobal()->SetEntry("PackageInstaller.IgnoreMoxel", nullptr, 0);
    fs::remove_all(target);
    state.ResumeTiming();
  }
  state.counters["ms_per_entry"] =
      benchmark::Counter(double(count) / 1000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  std::error_code ec;
  fs::remove_all(base, ec);
}
BENCHMARK(BM_PackageRepeatedEntries)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void NoAssert(const char*, int, const char*) {}

void BM_PackageLabels(benchmark::State& state) {
  BenchCatalogue& c = Catalogue();
  BenchCatalogue::SetRoot(c.root);
  rEnvironment* env = rEnvironment::GetGlobal();
  rEnvironment::StoreList roots;
  roots.Add(rStoreString(rUri::FromLocalPath((c.root.string() + "/").c_str()).GetString()));
  rEnvironment::SetValue(env, "Moxel.RootList", roots, 0);
  const rMainThread::Poster previous = rMainThread::SetPoster(
      [](std::function<void()> fn) { QMetaObject::invokeMethod(qApp, std::move(fn), Qt::QueuedConnection); });
  // The window is measured alone, without a main window to register on.
  const rAssertHandler handler = rSetAssertHandler(&NoAssert);
  TFormPackageCreate form;
  rSetAssertHandler(handler);
  for (auto _ : state) {
    form.show();
    while (form.PendingLabels() > 0) QApplication::processEvents(QEventLoop::AllEvents, 5);
    QApplication::processEvents();
    form.hide();
  }
  rMainThread::SetPoster(previous);
  env->SetEntry("Moxel.RootList", nullptr, 0);
  state.counters["labels/s"] = benchmark::Counter(double(kComponents), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PackageLabels)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return zsbench::RunProgramBenchmarks(argc, argv); }
