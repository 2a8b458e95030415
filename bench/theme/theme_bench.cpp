// One frame of a theme change: every one of the 41 records interpolated
// towards its counterpart, against copying the same 41 records. The ratio
// should stay within 3.
//
// A whole theme change: a new seed, every record rebuilt, and the frames of
// the 200 ms animation of a screen of theme-coloured boxes, against the same
// frames of the same screen rebuilt without a theme change (ratio
// ThemeChangeFrames / SteadyFrames, wanted within 1.5).
#include <benchmark/benchmark.h>

#include "bench/ratio_main.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "kestrel/src/theme/records/theme_records.h"
#include "kestrel_ee/src/branding/seed_theme.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/views/headless_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"

namespace {

using namespace kestrel;

// Both lists have to hold the same record types in the same order, since the interpolation pairs
// light[i] with dark[i] by index alone.
struct Sets {
  std::vector<tk::ThemeExtensionPtr> light = buildThemeRecordList(ThemeInputs::baseline(false), false);
  std::vector<tk::ThemeExtensionPtr> dark = buildThemeRecordList(ThemeInputs::baseline(true), true);
};

// Built on the first call and kept for the whole run; both record benchmarks call it before their
// timed loop, so building the records is not measured.
const Sets& sets() {
  static const Sets s;
  return s;
}

// The comma fold runs left to right, so the first type in R takes records[0], the second
// records[1], and so on. The static_cast checks nothing: R has to name the concrete types in the
// order of the list, and the list needs at least as many entries as R.
template <class... R>
void copyAll(const std::vector<tk::ThemeExtensionPtr>& records, std::vector<tk::ThemeExtensionPtr>& out) {
  std::size_t i = 0;
  (out.push_back(std::make_shared<R>(static_cast<const R&>(*records[i++]))), ...);
}

void copyRecords(const std::vector<tk::ThemeExtensionPtr>& records, std::vector<tk::ThemeExtensionPtr>& out) {
  // This order has to follow that of buildThemeRecordList; a record added, removed or moved there
  // needs the same change here.
  copyAll<ColorSchemeExtension, ButtonThemeExtension, LabelThemeExtension, TextThemeExtension, TabFolderThemeExtension,
          TabItemThemeExtension, TreeThemeExtension, CTabFolderThemeExtension, CTabItemThemeExtension,
          ToolBarThemeExtension, ToolItemThemeExtension, TableThemeExtension, ComboThemeExtension, CComboThemeExtension,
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
    // Keeps the reserved capacity, so the vector does not grow while timed; the release of the
    // previous round's records is timed, here and in LerpAllRecords alike.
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
    // Cycles through 0.25, 0.375, 0.5, 0.625 and 0.75, then starts again, so t stays strictly
    // between the two ends.
    t = t < 0.75 ? t + 0.125 : 0.25;
  }
}
BENCHMARK(LerpAllRecords);

// A screen of boxes coloured from the shown theme's records, rebuilt on
// every frame of the run.
class Screen {
 public:
  Screen() : engine_({}, tk::ClockMode::fake), scope_(engine_) {
    tk::WidgetsBinding::instance().setManualFrames(true);
    view_ = std::make_unique<tk::HeadlessView>(tk::Size{800, 600});
    theme_ = createLightDefaultTheme(std::nullopt, seed_);
  }
  // The view goes first, while the engine and its scope still exist; as members they are destroyed
  // only after this body.
  ~Screen() {
    view_.reset();
    engine_.context().clear();
  }

  // Thirteen frames 16.7 ms apart, covering a 200 ms theme animation.
  void frames(bool changeTheme) {
    if (changeTheme) {
      // Alternates two seeds, so each change differs from the theme shown before; the first call
      // moves from the initial 0xFF22C55E to 0xFFEF4444.
      seed_ = seed_ == 0xFF22C55E ? 0xFFEF4444 : 0xFF22C55E;
      theme_ = createLightDefaultTheme(std::nullopt, seed_);
    }
    // The first frame is at offset 0 and the thirteenth at 12 * 16,667 = 200,004 microseconds,
    // just past the end of the animation.
    for (int i = 0; i < 13; ++i) {
      ++generation_;
      view_->setContent(tk::make<AnimatedTheme>(theme_, content()));
      tk::WidgetsBinding::instance().pump(now_);
      now_ += 16'667;
    }
    // Leaves a gap of over a second on the manual clock, so the next run starts well after this
    // animation's 200 ms.
    now_ += 1'000'000;
  }

 private:
  tk::WidgetPtr content() const {
    // Copied so that the builder keeps the number of its own frame. The parity of i + generation
    // swaps the two colours in every row from one frame to the next, so the steady run has changed
    // boxes to paint too.
    const int generation = generation_;
    return tk::make<tk::Builder>([generation](tk::BuildContext& context) -> tk::WidgetPtr {
      // Read through the context, so the builder has to sit below a theme; frames() puts it inside
      // AnimatedTheme.
      const std::optional<ThemeData> data = Theme::maybeOf(context);
      const auto* button = data->extensions.get<ButtonThemeExtension>();
      const auto* label = data->extensions.get<LabelThemeExtension>();
      std::vector<tk::WidgetPtr> rows;
      // 40 rows of 15 fill the 600 high view exactly.
      for (int i = 0; i < 40; ++i) {
        const tk::Color c = (i + generation) % 2 ? button->pushButtonColor : label->labelTextColor;
        rows.push_back(tk::make<tk::SizedBox>(800.0, 15.0, tk::make<tk::ColoredBox>(c, nullptr)));
      }
      return tk::make<tk::Column>(std::move(rows));
    });
  }

  tk::Engine engine_;
  tk::Engine::Scope scope_;
  std::unique_ptr<tk::HeadlessView> view_;
  ThemeData theme_;
  tk::Color seed_ = 0xFF22C55E;
  int generation_ = 0;
  tk::Micros now_ = 1'000'000;
};

void ThemeChangeFrames(benchmark::State& state) {
  Screen screen;
  // The timed part includes building the new theme from its seed as well as the thirteen frames.
  for (auto _ : state) screen.frames(true);
}
BENCHMARK(ThemeChangeFrames);

void SteadyFrames(benchmark::State& state) {
  Screen screen;
  for (auto _ : state) screen.frames(false);
}
BENCHMARK(SteadyFrames);

}  // namespace

int main(int argc, char** argv) {
  // Each pair names the measured benchmark first and its baseline second. Repetitions in random
  // order spread slow drifts of the machine over both sides of a ratio.
  return bench::runWithRatios(
      argc, argv, {{"LerpAllRecords", "CopyAllRecords"}, {"ThemeChangeFrames", "SteadyFrames"}},
      {"--benchmark_repetitions=9", "--benchmark_enable_random_interleaving=true", "--benchmark_min_time=0.1"});
}
