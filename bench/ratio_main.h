// A benchmark main that, after the usual table, prints the ratio of each
// measured benchmark to its baseline run in the same process:
//   ratio LoopPostedTasks / PlainAsioPost = 0.42
// Pairs are given as {measured, baseline} benchmark names. A benchmark that
// measures both sides itself reports a counter named "ratio", printed alike:
//   ratio RoundTrips = 1.12
// With repetitions the ratio is that of the medians, or the counters' median.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bench {

class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const auto ratio = run.counters.find("ratio");
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name != "median") continue;
        medians[run.run_name.str()] = run.GetAdjustedCPUTime();
        if (ratio != run.counters.end()) ratioMedians[run.run_name.str()] = ratio->second.value;
      } else {
        cpuPerIteration[run.benchmark_name()] = run.GetAdjustedCPUTime();
        if (ratio != run.counters.end()) ratios[run.benchmark_name()] = ratio->second.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> cpuPerIteration;
  std::map<std::string, double> medians;
  std::map<std::string, double> ratios;
  std::map<std::string, double> ratioMedians;
};

// `defaults` are flags used unless the command line names benchmark flags of
// its own (for example repetitions interleaved at random, so that the
// benchmarks of a ratio meet the same moments of a shared machine).
inline int runWithRatios(int argc, char** argv, const std::vector<std::pair<std::string, std::string>>& pairs,
                         const std::vector<std::string>& defaults = {}) {
  std::vector<char*> args(argv, argv + argc);
  std::vector<std::string> owned = defaults;
  bool ownFlags = false;
  for (int i = 1; i < argc; ++i) ownFlags = ownFlags || std::string_view(argv[i]).starts_with("--benchmark_");
  if (!ownFlags) {
    for (std::string& flag : owned) args.push_back(flag.data());
  }
  args.push_back(nullptr);
  int count = static_cast<int>(args.size()) - 1;
  benchmark::Initialize(&count, args.data());
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto& times = reporter.medians.empty() ? reporter.cpuPerIteration : reporter.medians;
  for (const auto& [measured, baseline] : pairs) {
    const auto m = times.find(measured);
    const auto b = times.find(baseline);
    if (m == times.end() || b == times.end() || b->second <= 0) continue;
    std::printf("ratio %s / %s = %.2f\n", measured.c_str(), baseline.c_str(), m->second / b->second);
  }
  for (const auto& [name, ratio] : reporter.medians.empty() ? reporter.ratios : reporter.ratioMedians) {
    std::printf("ratio %s = %.2f\n", name.c_str(), ratio);
  }
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
