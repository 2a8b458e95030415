// What a tab folder costs per frame:
// - a tap that selects another tab, with the folder's rebuild and the
//   frame, in a folder of 500 tabs against one of 5 (Select500 / Select5,
//   wanted within 1.2: only the two tabs that changed rebuild and repaint);
// - the pointer moving from one tab to the next and back, a frame each, on
//   the same two folders (Hover500 / Hover5, wanted within 1.2);
// - the same selection change in a strip that compresses instead of
//   scrolling (SelectCompressed500 / SelectCompressed5, wanted within 1.2:
//   the row lays out again only the tabs whose width changed);
// - a wheel step over the strip and back, a frame each, in a strip of 500
//   tabs against one of 20 (Wheel500 / Wheel20, wanted within 1.2: a scroll
//   repaints the strip's viewport alone).
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>

#include "bench/headless_window.h"
#include "bench/ratio_main.h"
#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/factory/widget_ops.h"
#include "kestrel/src/live/live_widgets.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/registry/v_registry.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "toolkit/gestures/pointer_event.h"
#include "toolkit/widgets/basic.h"

namespace {

using kestrel::testing::RecordBytes;
using kestrel::testing::WireMessage;

constexpr int64_t kComposite = kestrel::type::kComposite, kFolder = kestrel::type::kCTabFolder,
                  kItem = kestrel::type::kCTabItem;
constexpr int64_t kRoot = 1, kFolderId = 2, kFirstItem = 10;
constexpr double kWidth = 800, kHeight = 300;

// The global rectangle of the tab content of an item, found in the tree.
std::optional<tk::Rect> tabRect(const tk::Element& parent, int64_t itemId) {
  std::optional<tk::Rect> found;
  parent.visitChildren([&](tk::Element& child) {
    if (found) return;
    if (const auto* tab = dynamic_cast<const kestrel::CTabItemSwt*>(&child.widget());
        tab != nullptr && tab->value().id == itemId) {
      if (auto* box = dynamic_cast<tk::RenderBox*>(child.renderObject()); box != nullptr && box->hasSize()) {
        const tk::Offset origin = box->getTransformTo(nullptr).mapPoint({0, 0});
        found = tk::Rect::fromLTWH(origin.dx, origin.dy, box->size().width, box->size().height);
      }
      return;
    }
    found = tabRect(child, itemId);
  });
  return found;
}

class FolderWindow : public bench::HeadlessWindow {
 public:
  // An enabled folder of `tabs` tabs of one width, the first selected; its
  // strip compresses instead of scrolling when asked.
  explicit FolderWindow(int tabs, bool compressing = false, double width = kWidth)
      : HeadlessWindow({kWidth, kHeight}, {kWidth - 5, kHeight - 5}) {
    kestrel::registerWidgetOps();
    kestrel::ConfigFlags flags;
    if (compressing) flags.ctabfolder_tab_scroll = false;
    kestrel::setConfigFlags(flags);
    WireMessage message;
    RecordBytes folder = bench::placed(0, 0, static_cast<int64_t>(width), kHeight);
    folder.field(516).varint(tabs + 1);
    for (int i = 0; i < tabs; ++i) folder.ref(kFirstItem + i);
    folder.field(523).zigzag(0);
    folder.field(1160).byte(2);
    for (int i = 0; i < tabs; ++i) {
      RecordBytes item;
      item.field(2881).string("Tab");
      message.whole(kItem, kFirstItem + i, 1, item);
    }
    message.whole(kFolder, kFolderId, 1, folder);
    message.whole(kComposite, kRoot, 1, bench::placed(0, 0, kWidth, kHeight, {kFolderId}));
    kestrel::VRegistry::instance().applyWire(message.bytes());
    const kestrel::ThemeData theme = kestrel::namedThemeFor(std::nullopt).build(std::nullopt, false);
    view_->setContent(tk::make<kestrel::Theme>(
        theme, tk::make<tk::Align>(tk::Alignment::topLeft(),
                                   kestrel::mapWidgetFromValue(kestrel::VRegistry::instance().valueAt(
                                       kestrel::WidgetKey::of(kComposite, kRoot))))));
    // The strip finds its overflow, shows the chevron and brings the
    // selected tab into view over the first frames.
    for (int i = 0; i < 4; ++i) pump();
    for (int i = 0; i < 2; ++i) {
      const auto rect = tabRect(view_->rootElement(), kFirstItem + i);
      centres_[i] = rect ? rect->center() : tk::Offset{-1, -1};
    }
  }

  bool laidOut() const { return centres_[0].dx >= 0 && centres_[1].dx > centres_[0].dx; }

  void wheel(double step) {
    if (at_ != centres_[0]) hover(centres_[0]);
    tk::PointerEventData d;
    d.type = tk::PointerEventType::scroll;
    d.position = centres_[0];
    d.scrollDelta = {0, step};
    view_->dispatchPointer(d);
    engine_.loop().runUntilIdle();
    pump();
  }

  // A tap on the tab that is not selected; false when the folder did not select it.
  [[gnu::noinline]] bool selectOther() {
    selected_ = 1 - selected_;
    pointer(tk::PointerEventType::down, centres_[selected_], tk::kPrimaryButton);
    pointer(tk::PointerEventType::up, centres_[selected_]);
    engine_.loop().advance(400'000);  // no double tap
    pump();
    const auto model = std::static_pointer_cast<kestrel::VCTabFolder>(
        kestrel::VRegistry::instance().valueAt(kestrel::WidgetKey::of(kFolder, kFolderId)));
    return model && model->selection == selected_;
  }

  // One wheel step along the strip and one back, a frame each.
  [[gnu::noinline]] void wheelBackAndForth() {
    for (const double step : {40.0, -40.0}) wheel(step);
  }

  // Whether a wheel step moves the first tab (and the next takes it back).
  bool wheelScrolls() {
    const auto before = tabRect(view_->rootElement(), kFirstItem);
    wheel(40);
    const auto after = tabRect(view_->rootElement(), kFirstItem);
    wheel(-40);
    return before && after && after->left < before->left;
  }

  [[gnu::noinline]] void hoverAcross() {
    for (const tk::Offset& at : centres_) {
      hover(at);
      pump();
    }
  }

 private:
  tk::Offset centres_[2];
  int64_t selected_ = 0;
};

void select(benchmark::State& state, int tabs, bool compressing = false) {
  FolderWindow window(tabs, compressing);
  if (!window.laidOut()) state.SkipWithError("the tabs were not laid out");
  for (auto _ : state) {
    if (!window.selectOther()) state.SkipWithError("the tap selected nothing");
  }
}
void Select500(benchmark::State& state) { select(state, 500); }
void Select5(benchmark::State& state) { select(state, 5); }
BENCHMARK(Select500);
BENCHMARK(Select5);

void selectCompressed(benchmark::State& state, int tabs) { select(state, tabs, true); }
void SelectCompressed500(benchmark::State& state) { selectCompressed(state, 500); }
void SelectCompressed5(benchmark::State& state) { selectCompressed(state, 5); }
BENCHMARK(SelectCompressed500);
BENCHMARK(SelectCompressed5);

void wheel(benchmark::State& state, int tabs) {
  // Narrow enough that 20 tabs overflow too.
  FolderWindow window(tabs, false, kWidth / 2);
  if (!window.laidOut()) state.SkipWithError("the tabs were not laid out");
  if (!window.wheelScrolls()) state.SkipWithError("the wheel did not scroll the strip");
  for (auto _ : state) window.wheelBackAndForth();
}
void Wheel500(benchmark::State& state) { wheel(state, 500); }
void Wheel20(benchmark::State& state) { wheel(state, 20); }
BENCHMARK(Wheel500);
BENCHMARK(Wheel20);

void hover(benchmark::State& state, int tabs) {
  FolderWindow window(tabs);
  if (!window.laidOut()) state.SkipWithError("the tabs were not laid out");
  for (auto _ : state) window.hoverAcross();
}
void Hover500(benchmark::State& state) { hover(state, 500); }
void Hover5(benchmark::State& state) { hover(state, 5); }
BENCHMARK(Hover500);
BENCHMARK(Hover5);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv,
                              {{"Select500", "Select5"},
                               {"Hover500", "Hover5"},
                               {"SelectCompressed500", "SelectCompressed5"},
                               {"Wheel500", "Wheel20"}});
}
