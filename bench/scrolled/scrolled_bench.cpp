// What one wheel step of a ScrolledComposite and its frame cost against the
// size of its content: a vertical ScrolledComposite of 400 x 300 in the
// shipped theme whose content composite holds 2,000 labels against one that
// holds 20 (ratio Wheel2000Labels / Wheel20Labels, wanted within 1.2). The
// content keeps its layer: a scroll moves and recomposites it, composites
// only the layers in view and paints nothing of it again.
//
// Each step wheels 40 pixels down or up around the middle of the content;
// the user's scrolling also sends the vertical bar's Selection. Under
// callgrind, `--toggle-collect=*wheelStep*` counts the steps alone.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/headless_window.h"
#include "bench/ratio_main.h"
#include "bench/themed_display.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/controls/composite_tessel.h"
#include "kestrel/src/families/scrolled/scrolledcomposite_tessel.h"
#include "kestrel/src/registry/v_registry.h"
#include "tests/kestrel/src/registry/wire_model_message.h"
#include "toolkit/assets/asset_bundle.h"
#include "toolkit/gestures/pointer_event.h"
#include "toolkit/text/font_collection.h"
#include "toolkit/widgets/binding.h"

namespace {

using kestrel::testing::RecordBytes;
using kestrel::testing::WireMessage;

constexpr int64_t kShell = kestrel::type::kShell, kDisplay = kestrel::type::kDisplay;
constexpr int64_t kMain = 1'000'000, kScrolled = 2, kContent = 3, kBar = 4, kFirstLabel = 100;
constexpr int64_t kViewWidth = 400, kViewHeight = 300, kRow = 24;
constexpr double kStep = 40;

class ScrolledWindow : public bench::HeadlessWindow {
 public:
  explicit ScrolledWindow(int labels) : HeadlessWindow({640, 480}, {0, 0}) {
    tk::registerManifestFonts(tk::AssetBundle::current(), tk::FontCollection::current());
    bench::showThemedDisplay(*view_);
    pump();
    WireMessage message;
    RecordBytes content = bench::placed(0, 0, kViewWidth - 20, kRow * labels, ids(labels));
    message.whole(kestrel::type::kComposite, kContent, 1, content);
    for (int i = 0; i < labels; ++i) {
      RecordBytes label = bench::placed(8, kRow * i + 2, kViewWidth - 40, kRow - 4);
      label.field(2945).string("Label " + std::to_string(i) + " of the scrolled content");
      message.whole(kestrel::type::kLabel, kFirstLabel + i, 1, label);
    }
    RecordBytes bar;
    bar.field(4418).zigzag(kRow * labels).field(4420).zigzag(0);
    message.whole(kestrel::type::kScrollBar, kBar, 1, bar);
    RecordBytes scrolled = bench::placed(20, 20, kViewWidth, kViewHeight, {kContent});
    scrolled.field(4481).ref(kBar).field(4545).ref(kContent).field(6208).zigzag(kestrel::swt::kVScroll);
    message.whole(kestrel::type::kScrolledComposite, kScrolled, 1, scrolled);
    message.whole(kShell, kMain, 1, bench::placed(0, 0, 640, 480, {kScrolled}));
    RecordBytes holder;
    holder.field(1797).varint(2).ref(kMain);
    message.holder(kDisplay, 1, 1, holder);
    kestrel::VRegistry::instance().applyWire(message.bytes());
    pump();
    pump();
    scrolled_ = find();
    if (scrolled_ == nullptr) return;
    const auto* box = dynamic_cast<const tk::RenderBox*>(scrolled_->context().renderObject());
    wheelAt_ = box->getTransformTo(nullptr).mapPoint({kViewWidth / 2.0, kViewHeight / 2.0});
    // From the middle of the content, where a step either way stays inside.
    middle_ = static_cast<double>(kRow * labels - kViewHeight) / 2;
    scrolled_->verticalController()->jumpTo(middle_);
    pump();
    pump();
    // What a first step does once (the hit test's grid of the labels, the
    // bar's first show) stays out of the measured steps.
    ready_ = step() && step();
  }

  bool shown() const { return ready_; }

  // The measured step, by a name callgrind can collect under.
  __attribute__((noinline)) bool wheelStep() { return step(); }

 private:
  // One wheel step down or up and its frame; false when the view did not move.
  bool step() {
    down_ = !down_;
    tk::PointerEventData d;
    d.type = tk::PointerEventType::scroll;
    d.position = wheelAt_;
    d.scrollDelta = {0, down_ ? kStep : -kStep};
    view_->dispatchPointer(d);
    engine_.loop().runUntilIdle();
    pump();
    return scrolled_->verticalController()->offset() == middle_ + (down_ ? kStep : 0);
  }

  static std::vector<int64_t> ids(int labels) {
    std::vector<int64_t> out;
    for (int i = 0; i < labels; ++i) out.push_back(kFirstLabel + i);
    return out;
  }
  kestrel::ScrolledCompositeImpl* find() {
    kestrel::ScrolledCompositeImpl* found = nullptr;
    view_->rootElement().visitDescendants([&](tk::Element& e) {
      if (auto* se = dynamic_cast<tk::StatefulElement*>(&e); se != nullptr && found == nullptr)
        found = dynamic_cast<kestrel::ScrolledCompositeImpl*>(&se->state());
      return found == nullptr;
    });
    return found;
  }

  kestrel::ScrolledCompositeImpl* scrolled_ = nullptr;
  tk::Offset wheelAt_;
  double middle_ = 0;
  bool down_ = false;
  bool ready_ = false;
};

void wheel(benchmark::State& state, int labels) {
  ScrolledWindow window(labels);
  if (!window.shown()) {
    state.SkipWithError("no ScrolledComposite shown");
    return;
  }
  for (auto _ : state) {
    if (!window.wheelStep()) {
      state.SkipWithError("the wheel did not scroll the view");
      return;
    }
  }
}

void Wheel2000Labels(benchmark::State& state) { wheel(state, 2000); }
BENCHMARK(Wheel2000Labels)->Unit(benchmark::kMicrosecond);

void Wheel20Labels(benchmark::State& state) { wheel(state, 20); }
BENCHMARK(Wheel20Labels)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return bench::runWithRatios(argc, argv, {{"Wheel2000Labels", "Wheel20Labels"}}); }
