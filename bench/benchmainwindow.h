#pragma once
// A program start for the benchmarks of tool windows that the main window
// owns: the program's folders in a temporary folder of their own, the
// start's preparation and a main window of the plain product (no tab
// panels). rStartup::BeforeApplication must have run before the application
// object was made (pass it to zsbench::RunProgramBenchmarks); make this
// while the application lives and free it before the application goes (the
// afterRun of RunProgramBenchmarks).
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "foundation/rstring.h"
#include "mainwindow/unitmain.h"
#include "startup/rparameterinfo.h"
#include "startup/rstartup.h"

namespace zsbench {

struct BenchMainWindow {
  explicit BenchMainWindow(const char* name) {
    namespace fs = std::filesystem;
    root = fs::temp_directory_path() / ("zs-bench-" + std::string(name) + "-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "bin");
    const rStartupFolders folders{rString((root / "bin" / "Zemostudio").string()), rString((root / "data").string()),
                                  rString((root / "config").string())};
    startup = std::make_unique<rStartup>(folders);
    startup->Prepare();
    window = std::make_unique<TFormMain>(nullptr, new rParameterInfo(nullptr, {"Zemostudio"}, folders.programPath));
  }
  ~BenchMainWindow() {
    window.reset();
    startup->Finish();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  BenchMainWindow(const BenchMainWindow&) = delete;
  BenchMainWindow& operator=(const BenchMainWindow&) = delete;

  std::filesystem::path root;
  std::unique_ptr<rStartup> startup;
  std::unique_ptr<TFormMain> window;
};

}  // namespace zsbench
