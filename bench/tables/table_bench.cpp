// The Table's costs against the row count, over the loopback test host.
//
// FirstFrameVirtual1M / FirstFrameVirtual1K: the first frame of a VIRTUAL
// Table of 1,000,000 rows against one of 1,000 (the host has sent no row
// yet); wanted within 1.2: only the row window is built.
//
// ScrollFrameAt500K / ScrollFrameIn1K: one scroll step and its frame near
// row 500,000 of 1,000,000 rows whose items up to there were sent, against
// one near row 500 of a 1,000-row table; wanted within 1.1: a frame walks
// neither the rows nor the items.
//
// SetItemCount1M / SetItemCount1K: the host's new item count (from none)
// and the frame after it; wanted within 2.
//
// ShrinkWith100KSelected / SetItemCount1K: a table of 200,000 rows with
// 100,000 selected shrinks to 1,000 rows with its selection trimmed, and
// the frame after it; wanted within 2: the selection is indexed once per
// change, never searched per row.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/host_wire.h"
#include "bench/ratio_main.h"
#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/families/table/table_tessel.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/models/models.h"
#include "kestrel/src/registry/v_registry.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "tests/host/test_host.h"
#include "tests/kestrel/src/registry/wire_model_message.h"
#include "toolkit/assets/asset_bundle.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/text/font_collection.h"
#include "toolkit/views/headless_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"

namespace {

using kestrel::testing::RecordBytes;
using kestrel::testing::WireMessage;

constexpr int64_t kTableId = 2;
constexpr int64_t kColumns = 3;
constexpr int64_t kColumnBase = 100;
constexpr int64_t kItemBase = 10'000;

kestrel::ThemeData baselineTheme() {
  kestrel::ThemeData theme;
  theme.extensions = kestrel::buildThemeRecords(kestrel::ThemeInputs::baseline(false), false);
  return theme;
}

RecordBytes& ints(RecordBytes& r, int64_t tag, int64_t first, int64_t end) {
  r.field(tag).varint(static_cast<uint64_t>(end - first) + 1);
  for (int64_t v = first; v < end; ++v) r.zigzag(v);
  return r;
}

// Items [0, sent) inline; those from `textsFrom` on carry their texts, the
// others nothing but their ids. The list goes in after the field's key, so
// that the table's own tags go on from the key.
RecordBytes& items(RecordBytes& r, int64_t sent, int64_t textsFrom) {
  RecordBytes list;
  list.varint(static_cast<uint64_t>(sent) + 1);
  for (int64_t row = 0; row < sent; ++row) {
    const int64_t id = kItemBase + row;
    list.varint(((uint64_t(id) << 1) ^ uint64_t(id >> 63)) * 2 + 2).varint(0);
    RecordBytes fields;
    if (row >= textsFrom) {
      fields.field(5386).varint(kColumns + 1);
      for (int64_t c = 0; c < kColumns; ++c) fields.string("row " + std::to_string(row) + " col " + std::to_string(c));
    }
    fields.endNested();
    list.out.insert(list.out.end(), fields.out.begin(), fields.out.end());
  }
  r.field(5191);
  r.out.insert(r.out.end(), list.out.begin(), list.out.end());
  return r;
}

struct Setup {
  std::optional<int64_t> itemCount;
  int64_t itemsSent = 0;
  int64_t textsFrom = 0;
  int64_t selected = 0;
};

// The renderer's engine and the test host playing the Java host, which
// sends a Shell-sized composite holding one VIRTUAL Table of three columns.
class TableShell {
 public:
  explicit TableShell(const Setup& setup) : engine_({}, tk::ClockMode::fake), scope_(engine_), host_(engine_.loop()) {
    tk::WidgetsBinding::instance().setManualFrames(true);
    tk::registerManifestFonts(tk::AssetBundle::current(), tk::FontCollection::current());
    bench::wireToHost(host_.port());
    spin(bench::hostConnected);
    RecordBytes root;
    root.field(1025).varint(2).ref(kTableId);
    root.field(1154).byte(1).zigzag(0).zigzag(0).zigzag(800).zigzag(600);
    RecordBytes table;
    table.field(1154).byte(1).zigzag(0).zigzag(0).zigzag(800).zigzag(600);
    table.field(1160).byte(2);
    table.field(5185).varint(kColumns + 1);
    for (int64_t c = 0; c < kColumns; ++c) table.ref(kColumnBase + c);
    table.field(5189).byte(2);
    if (setup.itemCount) table.field(5190).zigzag(*setup.itemCount);
    if (setup.itemsSent > 0) items(table, setup.itemsSent, setup.textsFrom);
    table.field(5192).byte(2);
    if (setup.selected > 0) ints(table, 5194, 0, setup.selected);
    table.field(6208).zigzag(kestrel::swt::kVirtual | kestrel::swt::kCheck);
    WireMessage message;
    message.whole(kestrel::type::kComposite, 1, 1, root);
    for (int64_t c = 0; c < kColumns; ++c) {
      RecordBytes column;
      column.field(2881).string("Column " + std::to_string(c)).field(5251).zigzag(200);
      message.whole(kestrel::type::kTableColumn, kColumnBase + c, 1, column);
    }
    message.whole(kestrel::type::kTable, kTableId, 1, table);
    host_.send(kestrel::testhost::frameOn(kestrel::VRegistry::kWireChannel, message.bytes()));
    spin([&] { return model() != nullptr; });
    version_ = model()->version;
    view_ = std::make_unique<tk::HeadlessView>(tk::Size{800, 600});
  }

  ~TableShell() { engine_.context().clear(); }

  void show() {
    const auto composite = kestrel::VRegistry::instance().valueAt(kestrel::WidgetKey::of(kestrel::type::kComposite, 1));
    view_->setContent(tk::make<kestrel::Theme>(
        baselineTheme(), tk::make<tk::Align>(tk::Alignment::topLeft(), kestrel::mapWidgetFromValue(composite))));
    pump();
  }

  kestrel::TableImpl* table() {
    kestrel::TableImpl* found = nullptr;
    view_->rootElement().visitDescendants([&](tk::Element& e) {
      if (auto* se = dynamic_cast<tk::StatefulElement*>(&e)) found = dynamic_cast<kestrel::TableImpl*>(&se->state());
      return found == nullptr;
    });
    return found;
  }

  void scrollTo(double offset) {
    table()->verticalController()->jumpTo(offset);
    pump();
  }

  // A change of the table as the host sends it, applied, and the frame after it.
  void change(const RecordBytes& fields) {
    // Alone in its message, a record's version step is its version.
    WireMessage message;
    message.change(kestrel::type::kTable, kTableId, ++version_, 1, fields);
    host_.send(kestrel::testhost::frameOn(kestrel::VRegistry::kWireChannel, message.bytes()));
    spin([&] { return model()->version >= version_; });
    pump();
  }

 private:
  std::shared_ptr<kestrel::VTable> model() {
    return std::dynamic_pointer_cast<kestrel::VTable>(
        kestrel::VRegistry::instance().valueAt(kestrel::WidgetKey::of(kestrel::type::kTable, kTableId)));
  }
  template <class F>
  void spin(F done) {
    while (!done()) engine_.loop().runUntilIdle();
  }
  void pump() {
    tk::WidgetsBinding::instance().pump();
    engine_.loop().runUntilIdle();
  }

  tk::Engine engine_;
  tk::Engine::Scope scope_;
  kestrel::testhost::TestHost host_;
  std::unique_ptr<tk::HeadlessView> view_;
  int64_t version_ = 0;
};

void firstFrame(benchmark::State& state, int64_t rows) {
  for (auto _ : state) {
    state.PauseTiming();
    auto shell = std::make_unique<TableShell>(Setup{rows});
    state.ResumeTiming();
    shell->show();
    state.PauseTiming();
    shell.reset();
    state.ResumeTiming();
  }
}

void FirstFrameVirtual1M(benchmark::State& state) { firstFrame(state, 1'000'000); }
BENCHMARK(FirstFrameVirtual1M)->Unit(benchmark::kMillisecond);

void FirstFrameVirtual1K(benchmark::State& state) { firstFrame(state, 1'000); }
BENCHMARK(FirstFrameVirtual1K)->Unit(benchmark::kMillisecond);

// Steps back and forth by a few rows around row `around`.
void scrollFrames(benchmark::State& state, int64_t rows, int64_t around) {
  TableShell shell(Setup{rows, around + 200, around - 200});
  shell.show();
  kestrel::TableImpl* table = shell.table();
  if (table == nullptr || !table->rowHeight()) {
    state.SkipWithError("no table shown");
    return;
  }
  const double h = *table->rowHeight();
  shell.scrollTo(static_cast<double>(around) * h);
  int step = 0;
  for (auto _ : state) {
    shell.scrollTo(static_cast<double>(around + (++step % 2 == 0 ? 0 : 3)) * h);
  }
}

void ScrollFrameAt500K(benchmark::State& state) { scrollFrames(state, 1'000'000, 500'000); }
BENCHMARK(ScrollFrameAt500K)->Unit(benchmark::kMicrosecond);

void ScrollFrameIn1K(benchmark::State& state) { scrollFrames(state, 1'000, 500); }
BENCHMARK(ScrollFrameIn1K)->Unit(benchmark::kMicrosecond);

void setItemCount(benchmark::State& state, int64_t rows) {
  TableShell shell(Setup{});
  shell.show();
  for (auto _ : state) {
    state.PauseTiming();
    shell.change(RecordBytes().field(5190).zigzag(0));
    state.ResumeTiming();
    shell.change(RecordBytes().field(5190).zigzag(rows));
  }
}

void SetItemCount1M(benchmark::State& state) { setItemCount(state, 1'000'000); }
BENCHMARK(SetItemCount1M)->Unit(benchmark::kMicrosecond);

void SetItemCount1K(benchmark::State& state) { setItemCount(state, 1'000); }
BENCHMARK(SetItemCount1K)->Unit(benchmark::kMicrosecond);

void ShrinkWith100KSelected(benchmark::State& state) {
  TableShell shell(Setup{200'000, 0, 0, 100'000});
  shell.show();
  for (auto _ : state) {
    state.PauseTiming();
    RecordBytes grow;
    grow.field(5190).zigzag(200'000);
    ints(grow, 5194, 0, 100'000);
    shell.change(grow);
    state.ResumeTiming();
    RecordBytes shrink;
    shrink.field(5190).zigzag(1'000);
    ints(shrink, 5194, 0, 1'000);
    shell.change(shrink);
  }
}
BENCHMARK(ShrinkWith100KSelected)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv,
                              {{"FirstFrameVirtual1M", "FirstFrameVirtual1K"},
                               {"ScrollFrameAt500K", "ScrollFrameIn1K"},
                               {"SetItemCount1M", "SetItemCount1K"},
                               {"ShrinkWith100KSelected", "SetItemCount1K"}});
}
