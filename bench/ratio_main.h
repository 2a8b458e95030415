// A benchmark main that, after the usual table, prints the ratio of each
// measured benchmark to its baseline run in the same process:
//   ratio LoopPostedTasks / PlainAsioPost = 0.42
// Pairs are given as {measured, baseline} benchmark names. With repetitions
// the ratio is that of the medians.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench {

class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name == "median") medians[run.run_name.str()] = run.GetAdjustedCPUTime();
      } else {
        cpuPerIteration[run.benchmark_name()] = run.GetAdjustedCPUTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> cpuPerIteration;
  std::map<std::string, double> medians;
};

inline int runWithRatios(int argc, char** argv, const std::vector<std::pair<std::string, std::string>>& pairs) {
  benchmark::Initialize(&argc, argv);
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto& times = reporter.medians.empty() ? reporter.cpuPerIteration : reporter.medians;
  for (const auto& [measured, baseline] : pairs) {
    const auto m = times.find(measured);
    const auto b = times.find(baseline);
    if (m == times.end() || b == times.end() || b->second <= 0) continue;
    std::printf("ratio %s / %s = %.2f\n", measured.c_str(), baseline.c_str(), m->second / b->second);
  }
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
