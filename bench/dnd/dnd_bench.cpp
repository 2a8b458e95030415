// What one move of a shown drag costs: a Shell of 1,000 Labels that are all
// drop targets next to one of 10, the drag moved from one target to the
// next (hit test, leave and enter, cursor, frame) (ratio DragMoveIn1000 /
// DragMoveIn10, wanted within 1.2: a move costs what it crosses, not what
// exists).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bench/ratio_main.h"
#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/controls/dnd_utils.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/registry/v_registry.h"
#include "kestrel/src/tooltips/control_tooltip.h"
#include "tests/kestrel/src/registry/wire_model_message.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/views/headless_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"

namespace {

using kestrel::testing::RecordBytes;
using kestrel::testing::WireMessage;

constexpr int64_t kComposite = kestrel::type::kComposite, kLabel = kestrel::type::kLabel;
constexpr int64_t kRoot = 1, kSource = 2;

class DragShell {
 public:
  // `targets` Labels in a grid of 10 a row, 20 x 10 each, the source above.
  explicit DragShell(int targets) : engine_({}, tk::ClockMode::fake), scope_(engine_) {
    tk::WidgetsBinding::instance().setManualFrames(true);
    view_ = std::make_unique<tk::HeadlessView>(tk::Size{1000, 800});
    WireMessage message;
    RecordBytes root;
    root.field(1025).varint(static_cast<uint64_t>(targets) + 2).ref(kSource);
    for (int i = 0; i < targets; ++i) root.ref(10 + i);
    root.field(1154).byte(1).zigzag(0).zigzag(0).zigzag(1000).zigzag(800);
    RecordBytes source;
    source.field(1154).byte(1).zigzag(0).zigzag(0).zigzag(40).zigzag(20);
    source.field(1157).byte(1);
    message.whole(kLabel, kSource, 1, source);
    for (int i = 0; i < targets; ++i) {
      RecordBytes target;
      target.field(1154).byte(1).zigzag(20 * (i % 10)).zigzag(40 + 10 * (i / 10)).zigzag(20).zigzag(10);
      target.field(1159).byte(1).zigzag(1000 + i);
      message.whole(kLabel, 10 + i, 1, target);
    }
    message.whole(kComposite, kRoot, 1, root);
    kestrel::VRegistry::instance().applyWire(message.bytes());
    view_->setContent(tk::make<kestrel::ControlOverlay>(tk::make<tk::Align>(
        tk::Alignment::topLeft(), kestrel::mapWidgetFromValue(kestrel::VRegistry::instance().valueAt(
                                      kestrel::WidgetKey::of(kComposite, kRoot))))));
    pump();
    pointer(tk::PointerEventType::down, {5, 5});
    pointer(tk::PointerEventType::move, {10, 5});
    engine_.loop().advance(400'000);  // no verdict: shown
    pump();
  }
  ~DragShell() {
    pointer(tk::PointerEventType::up, at_);
    view_.reset();
  }

  bool shown() const { return kestrel::DragSession::instance().shown().has_value(); }

  // Onto the next of the first two targets and a frame.
  void moveOn() {
    flip_ = !flip_;
    pointer(tk::PointerEventType::move, {flip_ ? 25.0 : 5.0, 45});
    pump();
  }

 private:
  void pointer(tk::PointerEventType type, tk::Offset at) {
    tk::PointerEventData d;
    d.type = type;
    d.delta = {at.dx - at_.dx, at.dy - at_.dy};
    at_ = at;
    d.position = at;
    d.buttons = type == tk::PointerEventType::up ? 0 : tk::kPrimaryButton;
    d.down = d.buttons != 0;
    d.pointer = 1;
    d.timeStamp = engine_.loop().nowMicros();
    view_->dispatchPointer(d);
    engine_.loop().runUntilIdle();
  }
  void pump() {
    tk::WidgetsBinding::instance().pump();
    engine_.loop().runUntilIdle();
  }

  tk::Engine engine_;
  tk::Engine::Scope scope_;
  std::unique_ptr<tk::HeadlessView> view_;
  tk::Offset at_;
  bool flip_ = false;
};

void dragLoop(benchmark::State& state, int targets) {
  DragShell shell(targets);
  if (!shell.shown()) state.SkipWithError("the drag did not show");
  for (auto _ : state) shell.moveOn();
}

void DragMoveIn1000(benchmark::State& state) { dragLoop(state, 1000); }
BENCHMARK(DragMoveIn1000);

void DragMoveIn10(benchmark::State& state) { dragLoop(state, 10); }
BENCHMARK(DragMoveIn10);

}  // namespace

int main(int argc, char** argv) { return bench::runWithRatios(argc, argv, {{"DragMoveIn1000", "DragMoveIn10"}}); }
