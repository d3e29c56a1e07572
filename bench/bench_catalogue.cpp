// The catalogue browser over a catalogue of 10 000 components with icons in
// 100 folders (each component a folder holding "component.dat" and a PNG
// icon): building the roots and the top of the tree (InitCatalogue, which
// scans two levels and so looks into every component folder), and reading
// one folder of 1 000 components into entries with their icons
// (ReadFolder). Wall time, printed per component as well. Offscreen
// platform; the catalogue is made once in a temporary folder, and the
// browsers are owned by one main window, as in the program.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <memory>

#include "appbenchmain.h"
#include "benchmainwindow.h"
#include "catalogue/unitbrowser.h"
#include "foundation/renvironment.h"
#include "startup/rstartup.h"

namespace {

constexpr int kFolders = 100;
constexpr int kPerFolder = 100;
constexpr int kBigFolder = 1000;

void WriteBenchFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

QByteArray BenchIcon() {
  QImage image(32, 32, QImage::Format_RGB32);
  image.fill(qRgb(255, 255, 255));
  for (int y = 4; y < 28; ++y)
    for (int x = 4; x < 28; ++x) image.setPixel(x, y, qRgb(40 + x * 5, 90, 200 - y * 4));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

void MakeComponent(const QDir& folder, const QString& name, const QByteArray& icon) {
  folder.mkdir(name);
  const QString dir = folder.filePath(name);
  WriteBenchFile(dir + "/component.dat", "<COMPONENT_DATA NWID=\"" + name.toUtf8() + "\" REVISION=\"1\">\n<ITEM NAME=\"" +
                                             name.toUtf8() + "\" DESCRIPTION=\"Benchmark component " + name.toUtf8() +
                                             "\" ICON=\"icon.png\" RESOURCE=\"part.rsc\"/>\n</COMPONENT_DATA>\n");
  WriteBenchFile(dir + "/icon.png", icon);
}

// root/catalogue/F000..F099/C00..C99 and root/big/C0000..C0999.
struct BenchCatalogue {
  BenchCatalogue() {
    const QByteArray icon = BenchIcon();
    QDir base(folder.path());
    base.mkpath("catalogue");
    base.mkpath("big");
    QDir catalogue(base.filePath("catalogue"));
    for (int f = 0; f < kFolders; ++f) {
      const QString name = QString("F%1").arg(f, 3, 10, QChar('0'));
      catalogue.mkdir(name);
      QDir sub(catalogue.filePath(name));
      for (int c = 0; c < kPerFolder; ++c) MakeComponent(sub, QString("C%1").arg(c, 2, 10, QChar('0')), icon);
    }
    QDir big(base.filePath("big"));
    for (int c = 0; c < kBigFolder; ++c) MakeComponent(big, QString("C%1").arg(c, 4, 10, QChar('0')), icon);
  }
  rString Root(const char* name) const {
    return rString(("file://" + QDir(folder.path()).filePath(name) + "/").toUtf8().constData());
  }
  QTemporaryDir folder;
};

BenchCatalogue& Catalogue() {
  static BenchCatalogue catalogue;
  return catalogue;
}

// Made by the first benchmark, gone before the application object is.
std::unique_ptr<zsbench::BenchMainWindow> g_main;

// The browser over one folder root (no web roots, no first-start defaults).
std::unique_ptr<TFormBrowser> MakeBenchBrowser(const rString& root) {
  if (!g_main) g_main = std::make_unique<zsbench::BenchMainWindow>("catalogue");
  rEnvironment* env = rEnvironment::GetGlobal();
  rTStoreList<rStoreString> roots, names;
  roots.Add(rStoreString(root));
  names.Add(rStoreString("Bench"));
  rEnvironment::SetValue(env, "Moxel.RootList", roots, 1);
  rEnvironment::SetValue(env, "Moxel.RootNames", names, 1);
  rEnvironment::SetValue(env, "Moxel.List", rCatalogueList(), 1);
  return std::make_unique<TFormBrowser>(g_main->window.get());
}

void BM_InitCatalogue(benchmark::State& state) {
  auto browser = MakeBenchBrowser(Catalogue().Root("catalogue"));
  for (auto _ : state) browser->InitCatalogue();
  if (browser->GetTree()->topLevelItem(0)->childCount() != kFolders) state.SkipWithError("the folders are not all there");
  state.counters["per_component"] =
      benchmark::Counter(kFolders * kPerFolder, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_InitCatalogue)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadFolder1000(benchmark::State& state) {
  auto browser = MakeBenchBrowser(Catalogue().Root("big"));
  TFormBrowser::cataloguedata* record = browser->GetRoots()[0];
  for (auto _ : state) {
    record->ReadStamp = 0.0;
    browser->ReadFolder(record);
  }
  if (record->Entries.Count() != kBigFolder || record->Entries[0]->ImageIndex < 0)
    state.SkipWithError("the entries or their icons are missing");
  state.counters["per_component"] =
      benchmark::Counter(kBigFolder, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// Every reading adds its icons again, so a few readings only.
BENCHMARK(BM_ReadFolder1000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  return zsbench::RunProgramBenchmarks(argc, argv, &rStartup::BeforeApplication, [] { g_main.reset(); });
}
