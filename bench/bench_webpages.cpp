// Hostile web pages in the catalogue browser, as the user opens them: the
// longest the GUI thread goes without answering its events while a page is
// fetched, checked, laid out by the helper, shown and painted (a timer of
// 5 ms notes every answer; "hold_ms" is the longest gap), and how far the
// program's resident memory rises meanwhile ("growth_mb", peak over the
// page). "shown" is 1 for a page shown, 0 for one refused. The pages come
// from a web site on the loopback served by the same GUI thread; the
// browser is owned by a main window, as in the program. Offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "appbenchmain.h"
#include "benchmainwindow.h"
#include "gifbomb.h"
#include "loopbacksite.h"
#include "catalogue/unitbrowser.h"
#include "foundation/rdialog.h"
#include "foundation/renvironment.h"
#include "startup/rstartup.h"

namespace {

std::string Repeat(const std::string& piece, int n) {
  std::string out;
  out.reserve(piece.size() * std::size_t(n));
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

std::string Spellings(const char* before, const char* after, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += before + std::to_string(i) + after;
  return out;
}

QByteArray Png(int width = 64, int height = 48) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(qRgb(240, 140, 20));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

long StatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::string(key).size()));
  return 0;
}

struct BenchWorld {
  BenchWorld() {
    site.pages["/cat/"] = {"", "<html><body><p>Catalogue</p></body></html>"};
    site.pages["/cat/b"] = {"", ".x { color: red }"};  // 15 bytes, imported under every spelling
    std::string rules;
    for (int i = 0; i < 1000; ++i) rules += ".c" + std::to_string(i) + " { color: #1060c0 }\n";
    site.pages["/cat/rules.css"] = {"", QByteArray::fromStdString(rules)};
    site.pages["/cat/a.png"] = {"", Png()};
    site.pages["/cat/big1.png"] = {"", Png(4096, 4096)};
    site.pages["/cat/big2.png"] = {"", Png(4096, 4096)};
    site.pages["/cat/bomb.gif"] = {"", zsapptest::GifBomb(65535, 65535)};
    rEnvironment* env = rEnvironment::GetGlobal();
    rCatalogueList listed;
    listed.Add(TFormBrowser::cataloguedata("Web", rUri((site.Root() + "/cat/").c_str())));
    rEnvironment::SetValue(env, "Moxel.RootList", rTStoreList<rStoreString>(), 1);
    rEnvironment::SetValue(env, "Moxel.RootNames", rTStoreList<rStoreString>(), 1);
    rEnvironment::SetValue<rCatalogueList>(env, "Moxel.List", listed, 1);
    rEnvironment::SetValue<rStoreString>(env, "Network.HTTP.Proxy.Server", rStoreString(""), 1);
    dIzuzDialog::SetGlobal(&dLogDialog::Default());
    browser = std::make_unique<TFormBrowser>(main.window.get());
    browser->resize(400, 800);
    browser->show();
    browser->GetTree()->setCurrentItem(browser->GetTree()->topLevelItem(0));
  }
  zsbench::BenchMainWindow main{"webpages"};
  zsapptest::LoopbackSite site;
  std::unique_ptr<TFormBrowser> browser;
};

// Made by the first benchmark, gone (the browser first, the main window
// last) before the application object is.
std::unique_ptr<BenchWorld> g_world;

BenchWorld& World() {
  if (!g_world) g_world = std::make_unique<BenchWorld>();
  return *g_world;
}

void OpenPage(benchmark::State& state, const std::string& page) {
  BenchWorld& w = World();
  const QByteArray path = "/cat/page" + QByteArray::number(qHash(QByteArray::fromStdString(page))) + ".html";
  w.site.pages[path] = {"", QByteArray::fromStdString(page)};
  double hold = 0, growth = 0, shown = 0;
  for (auto _ : state) {
    dLogDialog::Default().ClearLog();
    {
      std::ofstream reset("/proc/self/clear_refs");
      reset << "5";  // the peak starts again here
    }
    const long before = StatusKb("VmRSS:");
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      hold = std::max(hold, double(clock.elapsed() - last));
      last = clock.elapsed();
    });
    tick.start(5);
    w.browser->CppWebBrowser1BeforeNavigate2(QUrl(QString::fromStdString(w.site.Root()) + path));
    w.browser->GetWebView()->grab();
    hold = std::max(hold, double(clock.elapsed() - last));
    tick.stop();
    growth = double(StatusKb("VmHWM:") - before) / 1024.0;
    shown = dLogDialog::Default().Log().empty() ? 1 : 0;
    if (!shown) state.SetLabel(dLogDialog::Default().Log().front().text.c_str());
    // Back to the small page, so the next starts from the same place.
    w.browser->CppWebBrowser1BeforeNavigate2(QUrl(QString::fromStdString(w.site.Root() + "/cat/")));
  }
  state.counters["hold_ms"] = hold;
  state.counters["growth_mb"] = growth;
  state.counters["shown"] = shown;
}

// One 15-byte sheet imported under 80 000 spellings (1.8 MB), and a sheet
// of 1000 rules under 3000.
void BM_ImportSpellings80k(benchmark::State& state) {
  OpenPage(state, "<style>" + Spellings("@import \"", "/../b\";\n", 80000) + "</style><p class=x>x</p>");
}
BENCHMARK(BM_ImportSpellings80k)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ImportSpellings3000(benchmark::State& state) {
  OpenPage(state, "<style>" + Spellings("@import \"", "/../rules.css\";\n", 3000) + "</style>" +
                      Repeat("<p class=c5>x</p>", 1000));
}
BENCHMARK(BM_ImportSpellings3000)->Unit(benchmark::kMillisecond)->Iterations(1);

// One rule of 200 000 selectors.
void BM_Selectors200k(benchmark::State& state) {
  OpenPage(state, "<style>" + Spellings("p.c", ",", 200000) + "p{color:red}</style>" + Repeat("<p>x</p>", 1000));
}
BENCHMARK(BM_Selectors200k)->Unit(benchmark::kMillisecond)->Iterations(1);

// A GIF of one pixel with a frame of 65535 x 65535.
void BM_GifBomb(benchmark::State& state) { OpenPage(state, "<p>x<img src=\"bomb.gif\"></p>"); }
BENCHMARK(BM_GifBomb)->Unit(benchmark::kMillisecond)->Iterations(1);

// One PNG under 200 spellings.
void BM_PictureSpellings200(benchmark::State& state) {
  OpenPage(state, "<p>x</p>" + Spellings("<img src=\"", "/../a.png\">", 200));
}
BENCHMARK(BM_PictureSpellings200)->Unit(benchmark::kMillisecond)->Iterations(1);

// Two pictures of 16 Mpixel each shown at their own size: the page's whole
// budget of pictures, decoded by the helper and made pixmaps here.
void BM_LargePictures(benchmark::State& state) { OpenPage(state, "<img src=\"big1.png\"><img src=\"big2.png\">"); }
BENCHMARK(BM_LargePictures)->Unit(benchmark::kMillisecond)->Iterations(1);

// 19 990 style sheet links without a type.
void BM_Links19990(benchmark::State& state) {
  OpenPage(state, Repeat("<link rel=stylesheet href=\"rules.css\"/>", 19990) + "<p class=c5>x</p>");
}
BENCHMARK(BM_Links19990)->Unit(benchmark::kMillisecond)->Iterations(1);

// 250 divisions, then 2 MB of end tags that close nothing.
void BM_UnmatchedEndTags(benchmark::State& state) {
  OpenPage(state, "<p>x</p>" + Repeat("<div>", 250) + Repeat("</x>", 500000));
}
BENCHMARK(BM_UnmatchedEndTags)->Unit(benchmark::kMillisecond)->Iterations(1);

// 75 000 imports of sheets that are not there.
void BM_RefusedImports75k(benchmark::State& state) {
  OpenPage(state, "<style>" + Spellings("@import \"missing", ".css\";", 75000) + "</style><p>x</p>");
}
BENCHMARK(BM_RefusedImports75k)->Unit(benchmark::kMillisecond)->Iterations(1);

// A million words in a narrow table: within every count of the markup.
void BM_NarrowTableOfWords(benchmark::State& state) {
  OpenPage(state, "<table width=1><tr><td>" + Repeat("x ", 1000000) + "</td></tr></table>");
}
BENCHMARK(BM_NarrowTableOfWords)->Unit(benchmark::kMillisecond)->Iterations(1);

// 2 MB of plain words in a paragraph: as long as a page may be.
void BM_LongestText(benchmark::State& state) { OpenPage(state, "<p>" + Repeat("xy ", 690000) + "</p>"); }
BENCHMARK(BM_LongestText)->Unit(benchmark::kMillisecond)->Iterations(1);

// Paragraphs of words, as long as the helper may still lay them out and
// longer: the dearest pages that are still shown.
void BM_Words(benchmark::State& state) { OpenPage(state, "<p>" + Repeat("xy ", int(state.range(0))) + "</p>"); }
BENCHMARK(BM_Words)->Arg(100000)->Arg(300000)->Arg(450000)->Arg(500000)->Arg(550000)->Arg(600000)->Unit(benchmark::kMillisecond)->Iterations(1);

void FreeWorld() { g_world.reset(); }

}  // namespace

int main(int argc, char** argv) {
  return zsbench::RunProgramBenchmarks(argc, argv, &rStartup::BeforeApplication, FreeWorld);
}
