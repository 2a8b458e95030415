// A benchmark main that, after the usual table, prints the ratio of each
// measured benchmark to its baseline run in the same process:
//   ratio LoopPostedTasks / PlainAsioPost = 0.42
// Pairs are given as {measured, baseline} benchmark names. A benchmark that
// measures both sides itself reports a counter named "ratio", printed alike:
//   ratio RoundTrips = 1.12
// By default every benchmark runs repetitions interleaved at random, so that
// the two sides of a ratio meet the same moments of a shared machine, and the
// ratio is that of the medians (or the counters' median). A side that is
// missing, failed or measured nothing is named as such, never printed as a
// figure. Sides with a "records" rate counter show it beside the ratio.
#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bench {

class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const std::string name = run.run_name.str();
      if (run.error_occurred) {
        failed[name] = run.error_message;
        continue;
      }
      const auto ratio = run.counters.find("ratio");
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name != "median") continue;
        medians[name] = run.GetAdjustedCPUTime();
        if (ratio != run.counters.end()) ratioMedians[name] = ratio->second.value;
        if (const auto r = run.counters.find("records"); r != run.counters.end()) recordRates[name] = r->second.value;
      } else {
        cpuPerIteration[name] = run.GetAdjustedCPUTime();
        if (ratio != run.counters.end()) ratios[name] = ratio->second.value;
        if (const auto r = run.counters.find("records"); r != run.counters.end() && !recordRates.count(name)) {
          recordRates[name] = r->second.value;
        }
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> cpuPerIteration;
  std::map<std::string, double> medians;
  std::map<std::string, double> ratios;
  std::map<std::string, double> ratioMedians;
  std::map<std::string, std::string> failed;  // benchmark name -> its error
  std::map<std::string, double> recordRates;  // a "records" rate counter, per second
};

// A figure that stands for a measurement: finite and above zero.
inline bool measured(double v) { return std::isfinite(v) && v > 0; }

// What is wrong with one side of a ratio, empty when it has a figure.
inline std::string sideFault(const RecordingReporter& r, const std::map<std::string, double>& figures,
                             const std::string& name) {
  if (const auto f = r.failed.find(name); f != r.failed.end()) return name + " failed: " + f->second;
  const auto it = figures.find(name);
  if (it == figures.end()) return name + " did not run";
  if (!measured(it->second)) return name + " measured nothing";
  return {};
}

// The flags every ratio benchmark runs with unless the command line names
// benchmark flags of its own.
inline const std::vector<std::string> kRatioFlags = {"--benchmark_repetitions=5",
                                                     "--benchmark_enable_random_interleaving=true",
                                                     "--benchmark_report_aggregates_only=true"};

// `defaults` add to or override kRatioFlags (a flag named in both takes the
// value from `defaults`). Returns 1 when a ratio could not be given.
inline int runWithRatios(int argc, char** argv, const std::vector<std::pair<std::string, std::string>>& pairs,
                         const std::vector<std::string>& defaults = {}) {
  std::vector<char*> args(argv, argv + argc);
  std::vector<std::string> owned;
  const auto flagName = [](std::string_view flag) { return flag.substr(0, flag.find('=')); };
  std::set<std::string_view> overridden;
  for (const std::string& flag : defaults) overridden.insert(flagName(flag));
  for (const std::string& flag : kRatioFlags) {
    if (!overridden.count(flagName(flag))) owned.push_back(flag);
  }
  owned.insert(owned.end(), defaults.begin(), defaults.end());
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
  int status = 0;
  const auto& times = reporter.medians.empty() ? reporter.cpuPerIteration : reporter.medians;
  for (const auto& [measuredName, baseline] : pairs) {
    std::string fault = sideFault(reporter, times, measuredName);
    if (const std::string b = sideFault(reporter, times, baseline); !b.empty()) {
      fault += (fault.empty() ? "" : "; ") + b;
    }
    if (!fault.empty()) {
      std::printf("ratio %s / %s: no figure (%s)\n", measuredName.c_str(), baseline.c_str(), fault.c_str());
      status = 1;
      continue;
    }
    std::printf("ratio %s / %s = %.2f", measuredName.c_str(), baseline.c_str(),
                times.at(measuredName) / times.at(baseline));
    const auto m = reporter.recordRates.find(measuredName);
    const auto b = reporter.recordRates.find(baseline);
    if (m != reporter.recordRates.end() && b != reporter.recordRates.end()) {
      std::printf(" (%.0f against %.0f records/s)", m->second, b->second);
    }
    std::printf("\n");
  }
  const auto& counters = reporter.medians.empty() ? reporter.ratios : reporter.ratioMedians;
  for (const auto& [name, ratio] : counters) {
    if (!measured(ratio)) {
      std::printf("ratio %s: no figure (a side measured nothing)\n", name.c_str());
      status = 1;
      continue;
    }
    std::printf("ratio %s = %.2f\n", name.c_str(), ratio);
  }
  std::set<std::string> paired;
  for (const auto& [m, b] : pairs) paired.insert({m, b});
  for (const auto& [name, error] : reporter.failed) {
    if (paired.count(name) || counters.count(name)) continue;
    std::printf("ratio %s: no figure (failed: %s)\n", name.c_str(), error.c_str());
    status = 1;
  }
  benchmark::Shutdown();
  return status;
}

}  // namespace bench
