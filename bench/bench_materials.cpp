// Material icons and material files: 200 icons of 32 x 32 drawn off-screen
// in OpenGL (on an X server, DISPLAY) and shaded in software (where no
// context can be made), and a library of 1 000 materials written and read
// back. Each figure is also printed per material ("per_material").
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ruri.h"
#include "materials/rmaterialpreview.h"
#include "scene/rmaterial.h"
#include "service/rmatreader.h"

namespace {

// The time per material (seconds, shown with its unit prefix).
void PerMaterial(benchmark::State& state, int count) {
  // Counts materials over the whole run, so the items figure is a rate of materials per second.
  state.SetItemsProcessed(state.iterations() * count);
  // The rate flag multiplies the count by the iterations and divides by the measured time; the
  // invert flag turns that into time per material. With 200 icons and 5 iterations in 0.05 s, 1000
  // / 0.05 is 20 000 per second, shown as 50 us.
  state.counters["per_material"] =
      benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

constexpr int kIcons = 200;
constexpr int kLibrary = 1000;

// The values depend on the index alone, so every run measures the same set. The cycles of 97, 10
// and 4 repeat together only after 1940 materials, so no two in the library have equal settings.
std::vector<std::unique_ptr<rMaterial>> MakeMaterials(int n) {
  std::vector<std::unique_ptr<rMaterial>> out;
  for (int i = 0; i < n; ++i) {
    auto m = std::make_unique<rMaterial>(("Material " + std::to_string(i)).c_str());
    // Runs from 0 to 96/97: material 50 gets about 0.515 and so a diffuse colour of about (0.515,
    // 0.5, 0.485).
    const float f = float(i % 97) / 97.0f;
    m->SetAmbient(0.2f * f, 0.1f, 0.3f);
    m->SetDiffuse(f, 0.5f, 1.0f - f);
    m->SetSpecular(0.6f, 0.6f, 0.6f);
    m->SetShininess(float(i % 10) / 10.0f);
    if (i % 4 == 0) {
      m->SetOpacity(0.5f);
      m->SetTransparencyMode(1);
    }
    out.push_back(std::move(m));
  }
  return out;
}

void BM_IconsOpenGL(benchmark::State& state) {
  // Built once before the loop, so setting up the renderer is not part of the time per icon.
  rMaterialIconRenderer renderer;
  if (!renderer.UsesOpenGL()) {
    state.SkipWithError("no OpenGL context (is DISPLAY set?)");
    return;
  }
  const auto materials = MakeMaterials(kIcons);
  for (auto _ : state)
    for (const auto& m : materials) benchmark::DoNotOptimize(renderer.Render(m.get()));
  PerMaterial(state, kIcons);
}
BENCHMARK(BM_IconsOpenGL)->Unit(benchmark::kMillisecond);

void BM_IconsSoftware(benchmark::State& state) {
  const auto materials = MakeMaterials(kIcons);
  for (auto _ : state)
    for (const auto& m : materials) benchmark::DoNotOptimize(rMaterialPreview::ShadeIcon(m.get()));
  PerMaterial(state, kIcons);
}
BENCHMARK(BM_IconsSoftware)->Unit(benchmark::kMillisecond);

// The materials own the objects and the table only gets their raw pointers. The member
// initialisers fill the materials before the constructor body runs, and members are destroyed in
// reverse order, so the table goes before what it points to.
struct LibraryFile {
  LibraryFile() {
    // The process id keeps two runs at the same time from writing to one file.
    path = std::filesystem::temp_directory_path() / ("bench_materials_" + std::to_string(::getpid()) + ".3ds");
    for (auto& m : materials) table.Add(m.get());
  }
  ~LibraryFile() { std::filesystem::remove(path); }
  rUri Uri() const { return rUri::FromLocalPath(path.string().c_str()); }
  std::vector<std::unique_ptr<rMaterial>> materials = MakeMaterials(kLibrary);
  rTQTable<rMaterial*> table;
  std::filesystem::path path;
};

void BM_LibraryWrite(benchmark::State& state) {
  LibraryFile file;
  rMatReader* writer = rMatReader::FindWriter(nullptr, "r3dsmat");
  for (auto _ : state)
    if (rMatReader::WriteMatFromList(file.Uri(), file.table, writer) != rMatReader::FileOk)
      state.SkipWithError("the library was not written");
  PerMaterial(state, kLibrary);
  state.counters["bytes"] = double(std::filesystem::file_size(file.path));
}
BENCHMARK(BM_LibraryWrite)->Unit(benchmark::kMillisecond);

void BM_LibraryRead(benchmark::State& state) {
  LibraryFile file;
  rMatReader::WriteMatFromList(file.Uri(), file.table, rMatReader::FindWriter(nullptr, "r3dsmat"));
  for (auto _ : state) {
    rTQTable<rMaterial*> read;
    // The count is checked too: a read that dropped materials would otherwise pass as a faster
    // one.
    if (rMatReader::ReadMatToList(file.Uri(), read) != rMatReader::FileOk || read.Count() != kLibrary)
      state.SkipWithError("the library was not read");
    // The table holds raw pointers, so each pass frees what it read; the time therefore includes
    // the deletes.
    for (int i = 0; i < read.Count(); ++i) delete read[i];
  }
  PerMaterial(state, kLibrary);
}
BENCHMARK(BM_LibraryRead)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // OpenGL icons need a display; without one the OpenGL figure is skipped.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsSet("DISPLAY") ? "xcb" : "offscreen");
  // Qt reads the platform variable here, so it has to be set before. Qt also takes its own options
  // out of argv, leaving the rest to the benchmark library.
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
