// Saving layouts of 100 and 1 000 components through "simSaveLayout", the
// whole road: the token text, the files the components refer to, the
// snapshot icon, the record and the zip written to disk (a temporary file
// renamed over the target).
//
// The world: one robot cell of the samples (six components, three robot
// programs that travel as files of the package) for every hundred
// components, the rest machines of two links (bench_layout's machine), each
// with a box mesh of its own for the snapshot to draw.
//
// The snapshot is drawn through a stand-in renderer that walks the display
// graph as a renderer would but draws nothing (this program runs without a
// display); its picture is a plain 128 x 128 bitmap, encoded by the
// configured writer. So "icon" is the step's own cost (bounds, graph walk,
// encoding), not a GPU's.
//
// Counters per size (milliseconds of one save, the mean of the iterations):
//   text_ms   the content entry in the token form;
//   files_ms  the ancillary files and the version map;
//   icon_ms   the snapshot;
//   zip_ms    the record, the backup copy (none here: each save writes a
//             new file) and the archive packed and written;
//   file_kb   the size of the archive.
// After the runs a summary prints the same figures once more.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "benchsupport.h"
#include "foundation/rstream.h"
#include "scene/rbitmap.h"
#include "scene/rdsggraph.h"
#include "scene/rdsgtraverser.h"
#include "scene/rgeocontainer.h"
#include "scene/rmaterial.h"
#include "scene/rmessage.h"
#include "scene/rpolymesh.h"
#include "scene/rrenderer.h"
#include "service/rapplicationdata.h"
#include "service/rcommandmanager.h"
#include "simulation/commands/rpackagesave.h"
#include "simulation/commands/rsavelayoutcommand.h"
#include "simulation/commands/rsimworldselection.h"
#include "simulation/kinetra.h"
#include "simulation/kinetraapplicationdata.h"
#include "simulation/kinetrainit.h"
#include "simulation/resource/rlayoutreader.h"
#include "simulation/resource/rsimlayoutloader.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimworld.h"

namespace {

const char* const kMachine = R"TEXT(#!COMPONENT
Node "rSimResource"
{
Name "Machine"
NodeClass
{
NWID "bench-machine"
}
Location 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1
Node "rSimKinLink"
{
Name "Base"
NodeClass
{
}
Offset "Tz(400)"
Node "rSimKinLink"
{
Name "Arm"
NodeClass
{
}
Offset "Tx(200)"
}
}
}
)TEXT";

// A box mesh of half size h, its faces in quads.
rPolyMesh* BenchBox(double h) {
  auto* m = new rPolyMesh();
  rPolyPoint* p[8];
  for (int i = 0; i < 8; ++i) p[i] = m->AddPoint(i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h);
  const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& f : faces) {
    rPolygon* poly = m->NewPolygon();
    for (int i : f) poly->AddVertex(p[i]);
  }
  m->Update(true);
  return m;
}

// Walks the graph as a renderer does and hands back a plain picture.
class WalkingTraverser : public rDsgTraverser {
public:
  void RenderPolyMesh(rPolyMesh*) override { ++meshes; }
  long meshes = 0;
};
class WalkingTarget : public rOffscreenTarget {
public:
  int GetWidth() const override { return 128; }
  int GetHeight() const override { return 128; }
  rDsgTraverser* CreateTraverser() override { return new WalkingTraverser; }
  rBitmap* GetBitmap() override { return new rBitmap(128, 128, 3); }
};
class WalkingRenderer : public rRenderer {
public:
  rOffscreenTarget* CreateOffscreenTarget(int, int) override { return new WalkingTarget; }
};

struct SaveDesk {
  explicit SaveDesk(int components) {
    KinetraInit();
    rSimNode* world = sim.GetWorld();
    const std::string cell = std::string(ZS_SAMPLES_DIR) + "/robotcell.nwm";
    int placed = 0;
    for (int i = 0; i < components / 100; ++i) {
      rMessageContext quiet;
      if (rSimLayoutLoader::Load(cell.c_str(), world, nullptr, &quiet)) placed += 6;
    }
    Kinetra source;
    rMemoryStream in(kMachine);
    rSimNode* machine = rLayoutReader::Read(&in, source.GetWorld(), nullptr);
    for (int i = 0; placed < components; ++i, ++placed) {
      rSimNode* copy = machine->SharedCloneTree(world, true);
      copy->SetName(("Machine " + std::to_string(i)).c_str());
      rMatrix at;
      at.SetPosition(1000.0 * (i % 40), 1000.0 * (i / 40), 0.0);
      copy->Transform()->SetLocalMatrix(at);
      // A holder of its own: the copies of one class share their geometry.
      copy->SetGeometry(new rGeometry);
      copy->GetGeometry()->AllocContainer()->AddSet(BenchBox(300.0));
    }
    world->UpdateGraph(false);
    worlds.SetWorldRootNode(world);
    app.SetSimulation(&sim);
    graph.SetRootNode(world->Visualization());
    app.SetDisplayRoot(&graph);
    manager.GetSelectionPool()->Register(&worlds);
    manager.GetSelectionPool()->Register(&app);
    manager.RegisterCommand("simSaveLayout", &save);
    rRenderer::Register(&renderer);
  }
  ~SaveDesk() {
    rRenderer::Unregister(&renderer);
    app.SetDisplayRoot(nullptr);
    manager.GetSelectionPool()->UnRegister(&app);
    manager.GetSelectionPool()->UnRegister(&worlds);
  }
  bool Save(const std::string& path) {
    return manager.Execute("simSaveLayout", 3,
                           new rTEventParam2<const rUri&, bool>(rUri::FromLocalPath(path.c_str()), false));
  }

  Kinetra sim;
  rCommandManager manager;
  rSimWorldSelection worlds;
  KinetraApplicationData app;
  rSaveLayoutCommand save;
  rDsgGraph graph;
  WalkingRenderer renderer;
};

struct Figures {
  double text = 0, files = 0, icon = 0, zip = 0, total = 0;
  long long bytes = 0;
  int files_stored = 0;
};
std::map<int, Figures> summary;
std::string scratch;

void BM_SaveLayout(benchmark::State& state) {
  const int n = int(state.range(0));
  SaveDesk desk(n);
  const std::string path = scratch + "/layout-" + std::to_string(n) + ".nwm";
  Figures sum;
  long runs = 0;
  for (auto _ : state) {
    if (!desk.Save(path)) {
      state.SkipWithError("the save failed");
      break;
    }
    const rPackageSave::Timings& t = rPackageSave::LastTimings();
    sum.text += t.text, sum.files += t.files, sum.icon += t.icon, sum.zip += t.zip;
    sum.bytes = t.bytes;
    ++runs;
    state.PauseTiming();
    std::filesystem::remove(path);  // every save writes a new file: no backups pile up
    state.ResumeTiming();
  }
  if (runs == 0) return;
  Figures f;
  f.text = 1e3 * sum.text / runs, f.files = 1e3 * sum.files / runs, f.icon = 1e3 * sum.icon / runs;
  f.zip = 1e3 * sum.zip / runs, f.bytes = sum.bytes;
  f.total = f.text + f.files + f.icon + f.zip;
  rTSmartRefPtr<rComponentData>& data = desk.worlds.GetComponentData();
  f.files_stored = data ? data->GetVersionMap().Count() - 1 : 0;
  summary[n] = f;
  state.counters["text_ms"] = f.text;
  state.counters["files_ms"] = f.files;
  state.counters["icon_ms"] = f.icon;
  state.counters["zip_ms"] = f.zip;
  state.counters["file_kb"] = double(f.bytes) / 1024.0;
}
BENCHMARK(BM_SaveLayout)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  scratch = zsbench::MakeScratchFolder("bench_save");
  const bool ok = zsbench::RunAll(argc, argv);
  std::filesystem::remove_all(scratch);
  if (!ok) return 1;
  std::printf("\nsaving a layout (ms of one save)\n");
  std::printf("%12s %8s %8s %8s %8s %8s %10s %6s\n", "components", "text", "files", "icon", "zip", "sum", "size (KiB)",
              "files");
  for (const auto& [n, f] : summary)
    std::printf("%12d %8.2f %8.2f %8.2f %8.2f %8.2f %10.1f %6d\n", n, f.text, f.files, f.icon, f.zip, f.total,
                double(f.bytes) / 1024.0, f.files_stored);
  return 0;
}
