// A benchmark main that, after the usual table, prints the ratio of each
// measured benchmark to its baseline run in the same process:
//   ratio LoopPostedTasks / PlainAsioPost = 0.42
// Pairs are given as {measured, baseline} benchmark names.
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
    for (const Run& run : runs) cpuPerIteration[run.benchmark_name()] = run.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> cpuPerIteration;
};

inline int runWithRatios(int argc, char** argv, const std::vector<std::pair<std::string, std::string>>& pairs) {
  benchmark::Initialize(&argc, argv);
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const auto& [measured, baseline] : pairs) {
    const auto m = reporter.cpuPerIteration.find(measured);
    const auto b = reporter.cpuPerIteration.find(baseline);
    if (m == reporter.cpuPerIteration.end() || b == reporter.cpuPerIteration.end() || b->second <= 0) continue;
    std::printf("ratio %s / %s = %.2f\n", measured.c_str(), baseline.c_str(), m->second / b->second);
  }
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
