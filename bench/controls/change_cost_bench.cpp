// What one control's new bounds cost: a shell of 1,000 placed controls in
// nested composites (ten composites of ten composites of ten buttons) next
// to a shell of 10 controls, the same change applied through the registry
// as the host sends it and the frame that follows (ratio
// BoundsChangeIn1000 / BoundsChangeIn10, wanted within 1.5: a change costs
// what it touches, not what exists).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/ratio_main.h"
#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/registry/v_registry.h"
#include "tests/kestrel/src/registry/wire_model_message.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/views/headless_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"

namespace {

using kestrel::testing::RecordBytes;
using kestrel::testing::WireMessage;

constexpr int64_t kComposite = kestrel::type::kComposite, kButton = kestrel::type::kButton;

RecordBytes placed(int64_t x, int64_t y, int64_t w, int64_t h, const std::vector<int64_t>& children = {}) {
  RecordBytes r;
  if (!children.empty()) {
    r.field(1025).varint(children.size() + 1);
    for (int64_t id : children) r.ref(id);
  }
  r.field(1154).byte(1).zigzag(x).zigzag(y).zigzag(w).zigzag(h);
  return r;
}

class Shell {
 public:
  // fanOut^levels buttons under levels - 1 layers of composites.
  Shell(int fanOut, int levels) : engine_({}, tk::ClockMode::fake), scope_(engine_) {
    tk::WidgetsBinding::instance().setManualFrames(true);
    view_ = std::make_unique<tk::HeadlessView>(tk::Size{1000, 800});
    WireMessage message;
    int64_t next = 1;
    const int64_t root = next++;
    const std::vector<int64_t> children = build(message, next, fanOut, levels, 1000, 800);
    message.whole(kComposite, root, 1, placed(0, 0, 1000, 800, children));
    apply(message);
    view_->setContent(tk::make<tk::Align>(
        tk::Alignment::topLeft(),
        kestrel::mapWidgetFromValue(kestrel::VRegistry::instance().valueAt(kestrel::WidgetKey::of(kComposite, root)))));
    pump();
  }

  // One button moves and grows by a pixel, back and forth; false when the
  // registry did not take the change.
  bool changeOne() {
    flip_ = !flip_;
    WireMessage change;
    // Versions count from 0 in each message; the change builds on the last.
    change.change(kButton, moved_, static_cast<uint64_t>(++movedVersion_), 1,
                  placed(flip_ ? 1 : 0, 0, flip_ ? 9 : 8, 6));
    apply(change);
    pump();
    const auto button = std::dynamic_pointer_cast<kestrel::VControl>(
        kestrel::VRegistry::instance().valueAt(kestrel::WidgetKey::of(kButton, moved_)));
    return button && button->bounds && button->bounds->x == (flip_ ? 1 : 0);
  }

 private:
  // The children of one composite; fills the message with their records.
  std::vector<int64_t> build(WireMessage& message, int64_t& next, int fanOut, int levels, int64_t w, int64_t h) {
    std::vector<int64_t> ids;
    const int64_t cw = w / fanOut;
    for (int i = 0; i < fanOut; ++i) {
      const int64_t id = next++;
      ids.push_back(id);
      if (levels == 1) {
        message.whole(kButton, id, 1, placed(0, (h / fanOut) * i, 8, 6));
        moved_ = id;
        movedVersion_ = ++records_;
      } else {
        const std::vector<int64_t> inner = build(message, next, fanOut, levels - 1, cw, h);
        message.whole(kComposite, id, 1, placed(cw * i, 0, cw, h, inner));
        ++records_;
      }
    }
    return ids;
  }
  static void apply(const WireMessage& message) {
    const std::vector<uint8_t> bytes = message.bytes();
    kestrel::VRegistry::instance().applyWire(bytes);
  }
  void pump() {
    tk::WidgetsBinding::instance().pump();
    engine_.loop().runUntilIdle();
  }

  tk::Engine engine_;
  tk::Engine::Scope scope_;
  std::unique_ptr<tk::HeadlessView> view_;
  int64_t moved_ = 0;
  int64_t movedVersion_ = 0;
  int64_t records_ = 0;
  bool flip_ = false;
};

void BoundsChangeIn1000(benchmark::State& state) {
  Shell shell(10, 3);
  for (auto _ : state) {
    if (!shell.changeOne()) state.SkipWithError("the change was not applied");
  }
}
BENCHMARK(BoundsChangeIn1000);

void BoundsChangeIn10(benchmark::State& state) {
  Shell shell(10, 1);
  for (auto _ : state) {
    if (!shell.changeOne()) state.SkipWithError("the change was not applied");
  }
}
BENCHMARK(BoundsChangeIn10);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv, {{"BoundsChangeIn1000", "BoundsChangeIn10"}});
}
