// What a StyledText's first frame costs: a 1280 x 720 StyledText of
// 100,000 lines against one of 100 (FirstFrame100000 / FirstFrame100,
// wanted within 1.5), from the applied model to the painted frame. The
// lines are printable ASCII of 20 to 60 units with one style run each, in
// uniform rows of the host's line height, so that the text is walked once
// for its delimiters, its lines and their metrics, and the tops and widths
// need no layout. The line caches are emptied before each frame: what is
// measured is a first frame, not a repaint.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "bench/headless_window.h"
#include "bench/ratio_main.h"
#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/factory/widget_ops.h"
#include "kestrel/src/families/styledtext/text_shape_caches.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/registry/v_registry.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "toolkit/widgets/basic.h"

namespace {

using kestrel::testing::RecordBytes;
using kestrel::testing::WireMessage;

constexpr int64_t kStyled = kestrel::type::kStyledText, kId = 2;
constexpr double kWidth = 1280, kHeight = 720;

// Line i: 20 to 60 printable units, the same for every run.
std::string lineOf(int i) {
  std::string line = "Line " + std::to_string(i) + ":";
  const std::size_t length = 20 + static_cast<std::size_t>((i * 7919) % 41);
  for (std::size_t k = line.size(); k < length; ++k) line += static_cast<char>('a' + (k * 31 + i) % 26);
  return line;
}

class StyledWindow : public bench::HeadlessWindow {
 public:
  explicit StyledWindow(int lines) : HeadlessWindow({kWidth, kHeight}, {kWidth - 5, kHeight - 5}) {
    kestrel::registerWidgetOps();
    std::string text;
    std::vector<std::pair<int64_t, int64_t>> runs;  // start, length
    for (int i = 0; i < lines; ++i) {
      if (i > 0) text += '\n';
      const std::string line = lineOf(i);
      runs.emplace_back(static_cast<int64_t>(text.size()), static_cast<int64_t>(line.size()) / 2);
      text += line;
    }
    RecordBytes r = bench::placed(0, 0, kWidth, kHeight);
    r.boolean(4873, true);  // fixedLineHeight
    RecordBytes metrics;    // the renderer record's fields start afresh
    metrics.field(4992).zigzag(13).field(4999).zigzag(4).endNested();
    r.field(4880).byte(1);
    r.out.insert(r.out.end(), metrics.out.begin(), metrics.out.end());
    // One bold palette entry, placed on the first half of every line.
    r.field(4886).varint(2 + 3 * runs.size()).zigzag(0).varint(0);
    int64_t end = 0;
    for (const auto& [start, length] : runs) {
      r.varint(start != end ? 1 : 0);
      if (start != end) r.zigzag(start - end);
      r.zigzag(length);
      end = start + length;
    }
    r.field(4887).varint(2).byte(1);
    RecordBytes bold;
    bold.field(4800).zigzag(1).endNested();
    r.out.insert(r.out.end(), bold.out.begin(), bold.out.end());
    r.field(4890).string(text);
    WireMessage message;
    message.whole(kStyled, kId, 1, r);
    kestrel::VRegistry::instance().applyWire(message.bytes());
    theme_ = kestrel::namedThemeFor(std::nullopt).build(std::nullopt, false);
  }

  bool applied() const {
    return kestrel::VRegistry::instance().valueAt(kestrel::WidgetKey::of(kStyled, kId)) != nullptr;
  }

  void unmount() {
    view_->setContent(tk::make<tk::SizedBox>(0.0, 0.0));
    pump();
    kestrel::dropLineCaches();
  }

  // A new StyledText of the applied model, to its first painted frame.
  [[gnu::noinline]] void firstFrame() {
    view_->setContent(tk::make<kestrel::Theme>(
        theme_, tk::make<tk::Align>(tk::Alignment::topLeft(),
                                    kestrel::mapWidgetFromValue(kestrel::VRegistry::instance().valueAt(
                                        kestrel::WidgetKey::of(kStyled, kId))))));
    pump();
  }

  int64_t paints() const { return kestrel::StyledTextCounters::current().paints; }

 private:
  kestrel::ThemeData theme_;
};

void firstFrame(benchmark::State& state, int lines) {
  StyledWindow window(lines);
  if (!window.applied()) {
    state.SkipWithError("the model did not apply");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    window.unmount();
    const int64_t before = window.paints();
    state.ResumeTiming();
    window.firstFrame();
    if (window.paints() == before) state.SkipWithError("the frame painted no text");
  }
}
void FirstFrame100000(benchmark::State& state) { firstFrame(state, 100'000); }
void FirstFrame100(benchmark::State& state) { firstFrame(state, 100); }
BENCHMARK(FirstFrame100000)->Unit(benchmark::kMillisecond);
BENCHMARK(FirstFrame100)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::runWithRatios(argc, argv, {{"FirstFrame100000", "FirstFrame100"}}); }
