// Reading a component record ("component.dat") whose file list holds 1 000,
// 10 000 and 100 000 FILE entries, in name order and shuffled. The list is
// a sorted map: reading must grow about linearly (n log n at most), so the
// cost per entry stays nearly flat from 1 000 to 100 000.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "foundation/rstream.h"
#include "service/rcomponentdata.h"

namespace {

std::string Record(int files, bool shuffled) {
  std::string text = "<COMPONENT_DATA NWID=\"bench\" REVISION=\"1\">\n"
                     "<ITEM NAME=\"n\" DESCRIPTION=\"\" ICON=\"\" RESOURCE=\"layout.rsc\"/>\n<VERSIONS>";
  // A multiplier prime to the count visits every index once, out of order.
  for (int i = 0; i < files; ++i) {
    int k = shuffled ? int((long long)i * 7919 % files) : i;
    char name[32];
    std::snprintf(name, sizeof name, "geo/part%07d.stl", k);
    text += "<FILE NAME=\"";
    text += name;
    text += "\" REVISION=\"" + std::to_string(i % 9) + "\"/>";
  }
  text += "</VERSIONS>\n</COMPONENT_DATA>\n";
  return text;
}

void BM_ReadComponentData(benchmark::State& state) {
  const int files = int(state.range(0));
  const std::string text = Record(files, state.range(1) != 0);
  for (auto _ : state) {
    rMemoryStream s(text);
    rComponentData data;
    data.Read(&s);
    if (data.GetVersionMap().Count() != files) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(data);
  }
  state.counters["s/entry"] =
      benchmark::Counter(double(files), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetLabel(state.range(1) ? "shuffled" : "in order");
}

BENCHMARK(BM_ReadComponentData)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
