// The List's costs against its item count, over the loopback test host. A
// V_SCROLL List fills an 800 x 600 composite.
//
// FirstFrame100K / FirstFrame1K: from the applied model (the items already
// decoded) to the painted first frame of a List of 100,000 items against
// one of 1,000; wanted within 1.2: only the rows in view are built.
//
// Selection100K / Selection1K: a click on a row, its Selection (88) sent
// and the frame painted, in 100,000 items against 1,000; wanted within 1.2:
// a selection change rebuilds the rows in view and nothing else.
//
// A List with H_SCROLL measures every item once per items list for its
// content width; that cost grows with the items and is left out here.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/headless_window.h"
#include "bench/host_wire.h"
#include "bench/ratio_main.h"
#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/families/list/list_tessel.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/models/models.h"
#include "kestrel/src/registry/v_registry.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "tests/host/test_host.h"
#include "tests/kestrel/src/registry/wire_model_message.h"
#include "toolkit/assets/asset_bundle.h"
#include "toolkit/text/font_collection.h"
#include "toolkit/widgets/basic.h"

namespace {

using kestrel::testing::RecordBytes;
using kestrel::testing::WireMessage;

constexpr int64_t kListId = 2;
constexpr int64_t kEnabled = 1160, kItems = 3200;

kestrel::ThemeData baselineTheme() {
  kestrel::ThemeData theme;
  theme.extensions = kestrel::buildThemeRecords(kestrel::ThemeInputs::baseline(false), false);
  return theme;
}

// The renderer's engine and the test host playing the Java host, which has
// sent a Shell-sized composite holding one List of `items` rows.
class ListShell : public bench::HeadlessWindow {
 public:
  explicit ListShell(int64_t items) : HeadlessWindow({800, 600}, {0, 0}), host_(engine_.loop()) {
    tk::registerManifestFonts(tk::AssetBundle::current(), tk::FontCollection::current());
    bench::wireToHost(host_.port());
    spin(bench::hostConnected);
    RecordBytes list = bench::placed(0, 0, 800, 600);
    list.field(kEnabled).byte(2);
    list.field(kItems).varint(static_cast<uint64_t>(items) + 1);
    for (int64_t i = 0; i < items; ++i) list.string("item " + std::to_string(i));
    list.field(6208).zigzag(kestrel::swt::kVScroll);
    WireMessage message;
    message.whole(kestrel::type::kComposite, 1, 1, bench::placed(0, 0, 800, 600, {kListId}));
    message.whole(kestrel::type::kList, kListId, 1, list);
    host_.send(kestrel::testhost::frameOn(kestrel::VRegistry::kWireChannel, message.bytes()));
    spin([&] {
      const auto model = std::dynamic_pointer_cast<kestrel::VList>(
          kestrel::VRegistry::instance().valueAt(kestrel::WidgetKey::of(kestrel::type::kList, kListId)));
      return model && model->items && static_cast<int64_t>(model->items->size()) == items;
    });
  }

  ~ListShell() { engine_.context().clear(); }

  // The first frame: built, laid out and painted. Out of line, as is
  // clickRow, so that callgrind can count it alone (--toggle-collect).
  [[gnu::noinline]] void show() {
    const auto composite = kestrel::VRegistry::instance().valueAt(kestrel::WidgetKey::of(kestrel::type::kComposite, 1));
    view_->setContent(tk::make<kestrel::Theme>(
        baselineTheme(), tk::make<tk::Align>(tk::Alignment::topLeft(), kestrel::mapWidgetFromValue(composite))));
    pump();
  }

  kestrel::ListImpl* list() {
    if (list_ != nullptr) return list_;
    view_->rootElement().visitDescendants([&](tk::Element& e) {
      if (auto* se = dynamic_cast<tk::StatefulElement*>(&e)) list_ = dynamic_cast<kestrel::ListImpl*>(&se->state());
      return list_ == nullptr;
    });
    return list_;
  }

  // A click in the middle of a row; the press answer sends Selection, the
  // pump paints the frame after it.
  [[gnu::noinline]] void clickRow(int64_t row) {
    const tk::Offset at{100, 1 + (static_cast<double>(row) + 0.5) * list()->rowHeight().value_or(24)};
    hover(at);
    pointer(tk::PointerEventType::down, at, tk::kPrimaryButton);
    pointer(tk::PointerEventType::up, at);
    pump();
  }

  bool selected(int64_t row) {
    const auto& selection = list()->state().selection;
    return selection && *selection == std::vector<int64_t>{row};
  }

 private:
  template <class F>
  void spin(F done) {
    while (!done()) engine_.loop().runUntilIdle();
  }

  kestrel::testhost::TestHost host_;
  kestrel::ListImpl* list_ = nullptr;
};

void firstFrame(benchmark::State& state, int64_t items) {
  for (auto _ : state) {
    state.PauseTiming();
    auto shell = std::make_unique<ListShell>(items);
    state.ResumeTiming();
    shell->show();
    state.PauseTiming();
    if (shell->list() == nullptr || shell->list()->shownRows().second == 0) {
      state.SkipWithError("no rows shown");
      return;
    }
    shell.reset();
    state.ResumeTiming();
  }
}

void FirstFrame100K(benchmark::State& state) { firstFrame(state, 100'000); }
BENCHMARK(FirstFrame100K)->Unit(benchmark::kMillisecond);
void FirstFrame1K(benchmark::State& state) { firstFrame(state, 1'000); }
BENCHMARK(FirstFrame1K)->Unit(benchmark::kMillisecond);

void selection(benchmark::State& state, int64_t items) {
  ListShell shell(items);
  shell.show();
  shell.clickRow(3);
  if (!shell.selected(3)) return state.SkipWithError("the click selected nothing");
  // Rows far apart: no two clicks make a double click.
  for (auto _ : state) {
    shell.clickRow(2);
    shell.clickRow(5);
  }
  if (!shell.selected(5)) state.SkipWithError("the clicks selected nothing");
}

void Selection100K(benchmark::State& state) { selection(state, 100'000); }
BENCHMARK(Selection100K)->Unit(benchmark::kMicrosecond);
void Selection1K(benchmark::State& state) { selection(state, 1'000); }
BENCHMARK(Selection1K)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // A fixed threshold: the big items message freed before a first frame
  // would otherwise raise glibc's, and the frame's surfaces would come from
  // the heap, cleared by hand, on the 100,000 side alone.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  return bench::runWithRatios(argc, argv, {{"FirstFrame100K", "FirstFrame1K"}, {"Selection100K", "Selection1K"}});
}
