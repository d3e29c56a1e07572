// Rebuilding the catalogue map ("simGenerateMoxelMap") over 10 000 component
// files with icons in 100 folders: both walks, reading every record and
// writing the map. The time is printed per component; it should stay flat
// as the catalogue grows (the map is sorted, each entry found in log n).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "foundation/rarchive.h"
#include "foundation/renvironment.h"
#include "foundation/rstream.h"
#include "foundation/ruri.h"
#include "rt/rtstore.h"
#include "scene/rmessage.h"
#include "service/rcomponentdata.h"
#include "simulation/commands/rgeneratemoxelmapcommand.h"

namespace {

namespace fs = std::filesystem;

// A catalogue of folders x perFolder component files, each with a record of
// one item and a small icon, made once per size and removed at exit.
struct MoxelBenchCatalogue {
  MoxelBenchCatalogue(int folders, int perFolder) {
    root = fs::temp_directory_path() / ("zs_bench_moxelmap_" + std::to_string(::getpid()) + "_" +
                                        std::to_string(folders * perFolder));
    fs::create_directories(root);
    const std::string icon(2048, '\x7f');
    for (int f = 0; f < folders; ++f) {
      const fs::path folder = root / ("folder" + std::to_string(f));
      fs::create_directories(folder);
      for (int i = 0; i < perFolder; ++i) {
        const std::string name = "part" + std::to_string(i);
        rComponentData data(("id-" + std::to_string(f) + "-" + std::to_string(i)).c_str());
        data.SetRevision(i % 7);
        rComponentData::Item item;
        item.name = name.c_str();
        item.description = "a benchmark component";
        data.AddItem(item);
        rMemoryStream s;
        data.Write(&s);
        rArchiveWriter zip((folder / (name + ".nwm")).c_str());
        zip.Add("component.dat", s.GetText());
        zip.Add("icon.bmp", icon);
        zip.Add("component.rsc", "COMPONENT\n");
        zip.Commit();
      }
    }
    count = folders * perFolder;
  }
  ~MoxelBenchCatalogue() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  fs::path root;
  int count = 0;
};

void BM_GenerateMoxelMap(benchmark::State& state) {
  MoxelBenchCatalogue catalogue(int(state.range(0)), int(state.range(1)));
  rEnvironment* env = rEnvironment::GetGlobal();
  rEnvironment::SetValue(env, "Moxel.RootUri",
                         rStoreString(rUri::FromLocalPath((catalogue.root.string() + "/").c_str()).GetString()), 0);
  rEnvironment::SetValue(env, "Moxel.ComponentMap", rEnvironment::StoreList(), 0);
  for (auto _ : state) {
    GenerateMoxelMap();
    const auto map = rEnvironment::GetValue<rEnvironment::StoreMap>(env, "Moxel.LocalMap");
    if (map.Count() != catalogue.count) state.SkipWithError("the map misses components");
  }
  state.counters["s/component"] = benchmark::Counter(double(catalogue.count),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
  for (const char* key : {"Moxel.RootUri", "Moxel.ComponentMap", "Moxel.LocalMap"}) env->SetEntry(key, nullptr, 0);
}

// 1 000 and 10 000 components in 100 folders.
BENCHMARK(BM_GenerateMoxelMap)->Args({100, 10})->Args({100, 100})->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
