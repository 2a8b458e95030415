// One frame of a theme change: every one of the 40 records interpolated
// towards its counterpart, against copying the same 40 records. The ratio
// should stay within 3.
#include <benchmark/benchmark.h>

#include "bench/ratio_main.h"
#include "kestrel/src/theme/theme_extensions/theme_records.h"

namespace {

using namespace kestrel;

struct Sets {
  std::vector<tk::ThemeExtensionPtr> light = buildThemeRecordList(ThemeInputs::baseline(false), false);
  std::vector<tk::ThemeExtensionPtr> dark = buildThemeRecordList(ThemeInputs::baseline(true), true);
};

const Sets& sets() {
  static const Sets s;
  return s;
}

template <class... R>
void copyAll(const std::vector<tk::ThemeExtensionPtr>& records, std::vector<tk::ThemeExtensionPtr>& out) {
  std::size_t i = 0;
  (out.push_back(std::make_shared<R>(static_cast<const R&>(*records[i++]))), ...);
}

void copyRecords(const std::vector<tk::ThemeExtensionPtr>& records, std::vector<tk::ThemeExtensionPtr>& out) {
  copyAll<ButtonThemeExtension, LabelThemeExtension, TextThemeExtension, TabFolderThemeExtension, TabItemThemeExtension,
          TreeThemeExtension, CTabFolderThemeExtension, CTabItemThemeExtension, ToolBarThemeExtension,
          ToolItemThemeExtension, TableThemeExtension, ComboThemeExtension, CComboThemeExtension,
          ProgressBarThemeExtension, ListThemeExtension, CLabelThemeExtension, LinkThemeExtension, GroupThemeExtension,
          ExpandBarThemeExtension, ExpandItemThemeExtension, SliderThemeExtension, SpinnerThemeExtension,
          ScrolledCompositeThemeExtension, CompositeThemeExtension, ScaleThemeExtension, MenuThemeExtension,
          MenuItemThemeExtension, CoolBarThemeExtension, CoolItemThemeExtension, TooltipThemeExtension,
          ToastThemeExtension, SashThemeExtension, ViewRailsThemeExtension, CanvasThemeExtension,
          StyledTextThemeExtension, DisplayThemeExtension, ScalingScaleThemeExtension, MessageBoxThemeExtension,
          ColorDialogThemeExtension, FileDialogThemeExtension>(records, out);
}

void CopyAllRecords(benchmark::State& state) {
  const Sets& s = sets();
  std::vector<tk::ThemeExtensionPtr> out;
  out.reserve(s.light.size());
  for (auto _ : state) {
    out.clear();
    copyRecords(s.light, out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(CopyAllRecords);

void LerpAllRecords(benchmark::State& state) {
  const Sets& s = sets();
  std::vector<tk::ThemeExtensionPtr> out;
  out.reserve(s.light.size());
  double t = 0.25;
  for (auto _ : state) {
    out.clear();
    for (std::size_t i = 0; i < s.light.size(); ++i) out.push_back(s.light[i]->lerpExtension(s.dark[i].get(), t));
    benchmark::DoNotOptimize(out.data());
    t = t < 0.75 ? t + 0.125 : 0.25;
  }
}
BENCHMARK(LerpAllRecords);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithRatios(
      argc, argv, {{"LerpAllRecords", "CopyAllRecords"}},
      {"--benchmark_repetitions=9", "--benchmark_enable_random_interleaving=true", "--benchmark_min_time=0.1"});
}
