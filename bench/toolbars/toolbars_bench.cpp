// What one item of a tool bar costs against the bar's item count, over the
// loopback test host, in the shipped theme: a FLAT tool bar of 200 push
// items with named icons (one of them a check item) against one of 2.
//
// Hover200 / Hover2: the pointer enters the second item (its hover state
// and radial glow), its image zooms in over 120 ms, the pointer leaves and
// the image zooms out again; 24 frames of 16.7 ms each, so the ratio is
// that of one frame. Wanted within 1.2: the hover and the zoom touch the
// hovered item and the overlay, not the other items.
//
// Selection200 / Selection2: the host changes the check item's selection
// (a change record of one field) and the frame is painted. Wanted within
// 1.2: the change rebuilds that item alone; the "builds" counter is the
// number of widgets built per change.
//
// Under callgrind, `--toggle-collect=*hoverRound*` or
// `--toggle-collect=*selectionRound*` counts the measured rounds alone.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/headless_window.h"
#include "bench/host_wire.h"
#include "bench/ratio_main.h"
#include "bench/themed_display.h"
#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/families/toolbar/toolbar_layout.h"
#include "kestrel/src/families/toolbar/toolitem_tessel.h"
#include "kestrel/src/models/models.h"
#include "kestrel/src/registry/v_registry.h"
#include "tests/host/test_host.h"
#include "tests/kestrel/src/registry/wire_model_message.h"
#include "toolkit/assets/asset_bundle.h"
#include "toolkit/text/font_collection.h"
#include "toolkit/widgets/binding.h"

namespace {

using kestrel::testing::RecordBytes;
using kestrel::testing::WireMessage;

constexpr int64_t kMain = 1'000'000, kBar = 2, kFirstItem = 100, kFirstIcon = 50;
constexpr int64_t kWindowWidth = 800, kWindowHeight = 160;
constexpr int64_t kItemPitch = 40, kBarHeight = 40;
constexpr int64_t kHoveredIndex = 1, kCheckIndex = 0;
constexpr int kFramesEachWay = 12;
constexpr tk::Micros kFrame = 16'667;
constexpr int64_t kFlat = 0x800000, kPush = 0x8, kCheck = 0x20;
constexpr int64_t kSelection = 5638;

const char* const kIconNames[] = {"save_edit.png", "copy_edit.png", "cut_edit.png",   "paste_edit.png",
                                  "undo_edit.png", "redo_edit.png", "print_edit.png", "search_src.png"};

RecordBytes namedIcon(const char* name) {
  RecordBytes r;
  r.field(2752).string(name).field(2753).zigzag(16).field(2757).zigzag(16);
  return r;
}

// The renderer's engine and the test host playing the Java host, which has
// sent a Shell holding one tool bar of `items` items.
class ToolbarWindow : public bench::HeadlessWindow {
 public:
  explicit ToolbarWindow(int items)
      : HeadlessWindow({kWindowWidth, kWindowHeight}, {kWindowWidth / 2.0, kWindowHeight - 10.0}),
        host_(engine_.loop()),
        items_(items) {
    tk::registerManifestFonts(tk::AssetBundle::current(), tk::FontCollection::current());
    bench::wireToHost(host_.port());
    spin(bench::hostConnected);
    bench::showThemedDisplay(*view_);
    pump();
    send(scene());
    spin([&] { return itemModel(items_ - 1) != nullptr && shellModel() != nullptr; });
    pump();
    pump();
    hovered_ = itemState(kHoveredIndex);
    checkItem_ = itemState(kCheckIndex);
    if (hovered_ == nullptr || checkItem_ == nullptr) return;
    const auto* box = dynamic_cast<const tk::RenderBox*>(hovered_->context().renderObject());
    if (box == nullptr || !box->hasSize()) return;
    const tk::Size size = box->size();
    hoverAt_ = box->getTransformTo(nullptr).mapPoint({size.width / 2, size.height / 2});
    // The first round makes what rounds keep (the overlay's entry, glyphs).
    ready_ = hoverRound() && selectionRound();
  }

  ~ToolbarWindow() { engine_.context().clear(); }

  bool ready() const { return ready_; }

  // Enter, zoom in, leave, zoom out; true when the zoom showed and ended.
  [[gnu::noinline]] bool hoverRound() {
    hover(hoverAt_);
    bool zoomed = false;
    for (int i = 0; i < kFramesEachWay; ++i) {
      frame();
      zoomed = zoomed || (hovered_->hovering() && zoomShowing());
    }
    hover({hoverAt_.dx, kWindowHeight - 10.0});
    for (int i = 0; i < kFramesEachWay; ++i) frame();
    return zoomed && !hovered_->hovering() && !zoomShowing();
  }

  // The host's change of the check item's selection and its frame; true
  // when the item shows the new value.
  [[gnu::noinline]] bool selectionRound() {
    checked_ = !checked_;
    RecordBytes fields;
    fields.boolean(kSelection, checked_);
    ++checkVersion_;
    send(WireMessage().change(kestrel::type::kToolItem, checkId(), checkVersion_, 1, fields));
    spin([&] {
      const auto model = itemModel(kCheckIndex);
      return model && model->version >= static_cast<int64_t>(checkVersion_);
    });
    pump();
    return itemModel(kCheckIndex)->selection == checked_;
  }

  // The widgets built so far, and how many items were built.
  std::int64_t widgetBuilds() const { return tk::WidgetsBinding::instance().buildOwner().buildCount(); }
  std::int64_t itemBuilds() {
    std::int64_t sum = 0;
    forEachItem([&](kestrel::ToolItemImpl& item) { sum += item.buildCount(); });
    return sum;
  }

 private:
  int64_t checkId() const { return kFirstItem + kCheckIndex; }

  WireMessage scene() {
    WireMessage message;
    for (std::size_t i = 0; i < std::size(kIconNames); ++i)
      message.image(kFirstIcon + static_cast<int64_t>(i), namedIcon(kIconNames[i]));
    std::vector<int64_t> ids;
    for (int i = 0; i < items_; ++i) {
      const int64_t id = kFirstItem + i;
      ids.push_back(id);
      RecordBytes item;
      item.field(2880).ref(kFirstIcon + i % static_cast<int>(std::size(kIconNames)));
      item.boolean(5635, true);
      if (i == kCheckIndex) item.boolean(kSelection, checked_);
      item.field(5639).string("Item " + std::to_string(i));
      item.field(6208).zigzag(i == kCheckIndex ? kCheck : kPush);
      message.whole(kestrel::type::kToolItem, id, 1, item);
      if (i == kCheckIndex) checkVersion_ = message.version();
    }
    RecordBytes bar = bench::placed(0, 0, kItemPitch * items_, kBarHeight);
    bar.field(1160).byte(2);
    bar.field(5568).varint(ids.size() + 1);
    for (const int64_t id : ids) bar.ref(id);
    bar.field(6208).zigzag(kFlat);
    message.whole(kestrel::type::kToolBar, kBar, 1, bar);
    message.whole(kestrel::type::kShell, kMain, 1, bench::placed(0, 0, kWindowWidth, kWindowHeight, {kBar}));
    RecordBytes holder;
    holder.field(1797).varint(2).ref(kMain);
    message.holder(kestrel::type::kDisplay, 1, 1, holder);
    return message;
  }

  void send(const WireMessage& message) {
    host_.send(kestrel::testhost::frameOn(kestrel::VRegistry::kWireChannel, message.bytes()));
  }
  void frame() {
    engine_.loop().advance(kFrame);
    pump();
  }
  template <class F>
  void spin(F done) {
    while (!done()) engine_.loop().runUntilIdle();
  }

  std::shared_ptr<kestrel::VToolItem> itemModel(int index) const {
    return std::dynamic_pointer_cast<kestrel::VToolItem>(
        kestrel::VRegistry::instance().valueAt(kestrel::WidgetKey::of(kestrel::type::kToolItem, kFirstItem + index)));
  }
  std::shared_ptr<kestrel::VWidget> shellModel() const {
    return kestrel::VRegistry::instance().valueAt(kestrel::WidgetKey::of(kestrel::type::kShell, kMain));
  }
  template <class F>
  void forEachItem(F each) {
    view_->rootElement().visitDescendants([&](tk::Element& e) {
      if (auto* se = dynamic_cast<tk::StatefulElement*>(&e)) {
        if (auto* item = dynamic_cast<kestrel::ToolItemImpl*>(&se->state())) each(*item);
      }
      return true;
    });
  }
  kestrel::ToolItemImpl* itemState(int index) {
    kestrel::ToolItemImpl* found = nullptr;
    forEachItem([&](kestrel::ToolItemImpl& item) {
      if (item.stateModel()->id == kFirstItem + index) found = &item;
    });
    return found;
  }
  bool zoomShowing() {
    bool showing = false;
    hovered_->context().visitDescendants([&](tk::Element& e) {
      if (auto* se = dynamic_cast<tk::StatefulElement*>(&e)) {
        if (auto* zoom = dynamic_cast<kestrel::HoverZoomState*>(&se->state())) showing = showing || zoom->showing();
      }
      return !showing;
    });
    return showing;
  }

  kestrel::testhost::TestHost host_;
  int items_;
  kestrel::ToolItemImpl* hovered_ = nullptr;
  kestrel::ToolItemImpl* checkItem_ = nullptr;
  tk::Offset hoverAt_;
  bool checked_ = false;
  uint64_t checkVersion_ = 0;
  bool ready_ = false;
};

void hover(benchmark::State& state, int items) {
  ToolbarWindow window(items);
  if (!window.ready()) return state.SkipWithError("the bar did not show or the zoom did not run");
  for (auto _ : state) {
    if (!window.hoverRound()) return state.SkipWithError("the zoom did not run");
  }
}

void Hover200(benchmark::State& state) { hover(state, 200); }
BENCHMARK(Hover200)->Unit(benchmark::kMillisecond);
void Hover2(benchmark::State& state) { hover(state, 2); }
BENCHMARK(Hover2)->Unit(benchmark::kMillisecond);

void selection(benchmark::State& state, int items) {
  ToolbarWindow window(items);
  if (!window.ready()) return state.SkipWithError("the bar did not show or the selection did not apply");
  const std::int64_t widgetsBefore = window.widgetBuilds();
  const std::int64_t itemsBefore = window.itemBuilds();
  std::int64_t rounds = 0;
  for (auto _ : state) {
    if (!window.selectionRound()) return state.SkipWithError("the selection did not apply");
    ++rounds;
  }
  state.counters["builds"] = static_cast<double>(window.widgetBuilds() - widgetsBefore) / static_cast<double>(rounds);
  state.counters["items"] = static_cast<double>(window.itemBuilds() - itemsBefore) / static_cast<double>(rounds);
}

void Selection200(benchmark::State& state) { selection(state, 200); }
BENCHMARK(Selection200)->Unit(benchmark::kMicrosecond);
void Selection2(benchmark::State& state) { selection(state, 2); }
BENCHMARK(Selection2)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv, {{"Hover200", "Hover2"}, {"Selection200", "Selection2"}});
}
