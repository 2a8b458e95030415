// What one frame of the window chrome costs in a window of 1,000 controls
// (ten composites of ten composites of ten buttons in the main shell)
// against the same frame over an empty main shell, in the "overlay"
// placement: the pointer entering and leaving the close button, and the
// window's title changing (ratios Hover1000 / HoverEmpty and
// Title1000 / TitleEmpty, wanted within 1.2: the strip repaints alone).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/headless_window.h"
#include "bench/ratio_main.h"
#include "bench/themed_display.h"
#include "kestrel/src/chrome/csd_scaffold.h"
#include "kestrel/src/chrome/csd_state.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/registry/v_registry.h"
#include "tests/kestrel/src/registry/wire_model_message.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/gestures/pointer_event.h"
#include "toolkit/views/headless_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"

namespace {

using kestrel::testing::RecordBytes;
using kestrel::testing::WireMessage;

constexpr int64_t kShell = kestrel::type::kShell, kComposite = kestrel::type::kComposite,
                  kButton = kestrel::type::kButton, kDisplay = kestrel::type::kDisplay;
constexpr int64_t kMain = 1'000'000;
constexpr double kWidth = 1280, kHeight = 800;

class DecoratedWindow : public bench::HeadlessWindow {
 public:
  // A main shell with fanOut^levels buttons (none for levels 0) under the
  // overlay strip.
  DecoratedWindow(int fanOut, int levels) : HeadlessWindow({kWidth, kHeight}, {kWidth / 2, 16}) {
    kestrel::ConfigFlags flags;
    flags.csd_placement = u"overlay";
    flags.csd_os = u"linux";
    kestrel::setConfigFlags(flags);
    bench::showThemedDisplay(*view_);
    pump();
    WireMessage message;
    int64_t next = 1;
    const int64_t contentHeight = static_cast<int64_t>(kHeight - kestrel::csdContentInsetTop());
    const std::vector<int64_t> children =
        levels > 0 ? bench::nestedButtons(message, next, fanOut, levels, kWidth, contentHeight)
                   : std::vector<int64_t>{};
    message.whole(kShell, kMain, 1, bench::placed(0, 0, kWidth, contentHeight, children));
    RecordBytes holder;
    holder.field(1797).varint(2).ref(kMain);
    message.holder(kDisplay, 1, 1, holder);
    kestrel::VRegistry::instance().applyWire(message.bytes());
    pump();
    pump();
  }

  // The pointer onto the close button at the strip's right end and back to
  // the strip's drag area, a frame each; false when nothing showed the
  // hover.
  bool hoverOnce() {
    const tk::Color before = view_->pixel(kWidth - 20, 8);
    hover({kWidth - 20, 16});
    pump();
    const tk::Color hovered = view_->pixel(kWidth - 20, 8);
    hover({kWidth / 2, 16});
    pump();
    return hovered != before;
  }

  // A new title, and its frame.
  void retitle() {
    flip_ = !flip_;
    kestrel::CsdWindow::primary().title.setValue(flip_ ? u"Quarterly report" : u"Quarterly report (edited)");
    pump();
  }

 private:
  bool flip_ = false;
};

void hover(benchmark::State& state, int levels) {
  DecoratedWindow window(10, levels);
  for (auto _ : state) {
    if (!window.hoverOnce()) state.SkipWithError("the close button showed no hover");
  }
}
void Hover1000(benchmark::State& state) { hover(state, 3); }
void HoverEmpty(benchmark::State& state) { hover(state, 0); }
BENCHMARK(Hover1000);
BENCHMARK(HoverEmpty);

void title(benchmark::State& state, int levels) {
  DecoratedWindow window(10, levels);
  for (auto _ : state) window.retitle();
}
void Title1000(benchmark::State& state) { title(state, 3); }
void TitleEmpty(benchmark::State& state) { title(state, 0); }
BENCHMARK(Title1000);
BENCHMARK(TitleEmpty);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv, {{"Hover1000", "HoverEmpty"}, {"Title1000", "TitleEmpty"}});
}
