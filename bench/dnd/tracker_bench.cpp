// What a Tracker adds to a pointer move: a pressed pointer moved to and fro
// by 50 logical pixels over a Shell of 100 Labels, each move dispatched,
// its events sent over the loopback test host and a frame drawn, with a
// Tracker open (every move goes to it as "Control/Move") against none
// (ratio MoveWhileTracking / MoveWithoutTracker, wanted within 1.1).
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/host_wire.h"
#include "bench/ratio_main.h"
#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/controls/tracker_session.h"
#include "kestrel/src/factory/widget_ops.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/registry/v_registry.h"
#include "tests/host/test_host.h"
#include "tests/kestrel/src/registry/wire_model_message.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/views/headless_view.h"
#include "toolkit/widgets/binding.h"

namespace {

using kestrel::testing::RecordBytes;
using kestrel::testing::WireMessage;

// Labels take the ids 10 to 109, which keeps them clear of the shell's 1 and the tracker's 900.
constexpr int64_t kShell = 1, kTracker = 900, kLabels = 100;

class TrackedShell {
 public:
  explicit TrackedShell(bool tracking) : engine_({}, tk::ClockMode::fake), scope_(engine_), host_(engine_.loop()) {
    tk::WidgetsBinding::instance().setManualFrames(true);
    bench::wireToHost(host_.port());
    kestrel::registerWidgetOps();
    spin(bench::hostConnected);
    RecordBytes shell;
    // The child count goes out plus one, so 100 labels are written as 101, and exactly that many
    // refs have to follow.
    shell.field(1025).varint(kLabels + 1);
    for (int64_t i = 0; i < kLabels; ++i) shell.ref(10 + i);
    shell.field(1154).byte(1).zigzag(0).zigzag(0).zigzag(1000).zigzag(600);
    WireMessage message;
    for (int64_t i = 0; i < kLabels; ++i) {
      RecordBytes label;
      // Ten labels a row in steps of 100 by 30: i = 37 lands in column 7, row 3, at (700, 90), 90
      // wide and 24 high.
      label.field(1154).byte(1).zigzag(100 * (i % 10)).zigzag(30 * (i / 10)).zigzag(90).zigzag(24);
      label.field(2945).string("Label");
      message.whole(kestrel::type::kLabel, 10 + i, 1, label);
    }
    message.whole(kestrel::type::kShell, kShell, 1, shell);
    host_.send(kestrel::testhost::frameOn(kestrel::VRegistry::kWireChannel, message.bytes()));
    // The model arrives through the host's connection, so the loop has to run until the registry
    // holds the shell; the view below is built from that value.
    spin([] {
      return kestrel::VRegistry::instance().valueAt(kestrel::WidgetKey::of(kestrel::type::kShell, kShell)) != nullptr;
    });
    view_ = std::make_unique<tk::HeadlessView>(tk::Size{1000, 600});
    view_->setContent(kestrel::mapWidgetFromValue(
        kestrel::VRegistry::instance().valueAt(kestrel::WidgetKey::of(kestrel::type::kShell, kShell))));
    pump();
    // Pressed on the label in column 1, row 3 (y 90 to 114) and held until the destructor, so
    // every timed move is one with the button down.
    pointer(tk::PointerEventType::down, {100, 100});
    if (tracking) {
      kestrel::TaggedMap body;
      body.set("itemId", kTracker);
      host_.send(kestrel::testhost::frameTo(kestrel::type::kShell, kShell, kestrel::channel::kTrackerOpen,
                                            kestrel::testhost::tagged(body)));
      // Opening is asynchronous too; without this wait the first moves could be timed before the
      // tracker is there.
      spin([] { return kestrel::TrackerSession::instance().activeTracker().has_value(); });
    }
  }
  // The release needs the view to dispatch it, so it comes before the view goes, and the engine's
  // context is cleared last.
  ~TrackedShell() {
    pointer(tk::PointerEventType::up, at_);
    view_.reset();
    engine_.context().clear();
  }

  bool tracking() const { return kestrel::TrackerSession::instance().activeTracker().has_value(); }

  // 50 px on, past the tracker's step, and a frame.
  void moveOn() {
    // The press was at x = 100 and flip_ starts false, so the first call goes to 150 and each
    // later one travels 50 pixels back or forth.
    flip_ = !flip_;
    pointer(tk::PointerEventType::move, {flip_ ? 150.0 : 100.0, 100});
    pump();
  }

 private:
  template <class F>
  void spin(F done) {
    while (!done()) engine_.loop().runUntilIdle();
  }
  void pointer(tk::PointerEventType type, tk::Offset at) {
    tk::PointerEventData d;
    d.type = type;
    // Taken before at_ is overwritten: from 100 to 150 it is (50, 0).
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

  // Declaration order matters: scope_ and host_ are built from engine_, and are destroyed before
  // it.
  tk::Engine engine_;
  tk::Engine::Scope scope_;
  kestrel::testhost::TestHost host_;
  std::unique_ptr<tk::HeadlessView> view_;
  tk::Offset at_;
  bool flip_ = false;
};

void moveLoop(benchmark::State& state, bool tracking) {
  TrackedShell shell(tracking);
  // Checked both ways, so a tracker still active from an earlier run also stops the untracked case
  // from being measured.
  if (shell.tracking() != tracking) state.SkipWithError("the tracker is not as asked");
  for (auto _ : state) shell.moveOn();
}

void MoveWhileTracking(benchmark::State& state) { moveLoop(state, true); }
BENCHMARK(MoveWhileTracking);

void MoveWithoutTracker(benchmark::State& state) { moveLoop(state, false); }
BENCHMARK(MoveWithoutTracker);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv, {{"MoveWhileTracking", "MoveWithoutTracker"}});
}
