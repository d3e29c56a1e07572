#pragma once
// What the benchmarks share: runs repeated and interleaved on a shared
// machine, a reporter that keeps each benchmark's rate for the summary a
// program prints after its runs, the plain run of a program that prints its
// own summary, and a scratch folder of the process.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace zsbench {

// Prints as usual and keeps the "items_per_second" of every benchmark, the
// median of its repetitions when there are several. Benchmarks are keyed by
// name, and by "name/args" when they take arguments ("BM_Hold/100").
class RateCollector : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      auto it = r.counters.find("items_per_second");
      if (it == r.counters.end()) continue;
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      std::string name = r.run_name.function_name;
      if (!r.run_name.args.empty()) name += "/" + r.run_name.args;
      if (median || (r.run_type == Run::RT_Iteration && !medians_.count(name))) rates_[name] = it->second.value;
      if (median) medians_[name] = true;
    }
  }
  // The rate of name, or 0 when it did not run.
  double Rate(const std::string& name) const {
    auto it = rates_.find(name);
    return it == rates_.end() ? 0.0 : it->second;
  }

private:
  std::map<std::string, double> rates_;
  std::map<std::string, bool> medians_;
};

// Runs the benchmarks with five interleaved repetitions and aggregates only
// by default (the machine may be shared); flags on the command line come
// later and win. False on an unknown flag.
inline bool RunRepeated(int argc, char** argv, benchmark::BenchmarkReporter& reporter) {
  std::vector<char*> args{argv[0]};
  static char repetitions[] = "--benchmark_repetitions=5";
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  static char aggregatesOnly[] = "--benchmark_report_aggregates_only=true";
  args.insert(args.end(), {repetitions, interleave, aggregatesOnly});
  args.insert(args.end(), argv + 1, argv + argc);
  int count = int(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return false;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  return true;
}

// Runs the benchmarks as the command line asks, with the usual console
// output. False on an unknown flag.
inline bool RunAll(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return true;
}

// Creates the folder "<prefix>-<process id>" in the temporary folder and
// answers its path; the program removes it when done.
inline std::string MakeScratchFolder(const std::string& prefix) {
  auto d = std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(::getpid()));
  std::filesystem::create_directories(d);
  return d.string();
}

}  // namespace zsbench
