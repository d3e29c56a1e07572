#pragma once
// The main of the program's benchmarks: they run on the offscreen platform
// inside a QApplication, which some of them need set up before it is made.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>

namespace zsbench {

// beforeApplication (may be null) runs after the platform is chosen and
// before the QApplication is made; afterRun (may be null) after the
// benchmarks, while the QApplication still lives (to free their windows).
inline int RunProgramBenchmarks(int argc, char** argv, void (*beforeApplication)() = nullptr,
                                void (*afterRun)() = nullptr) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (beforeApplication) beforeApplication();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  if (afterRun) afterRun();
  benchmark::Shutdown();
  return 0;
}

}  // namespace zsbench
