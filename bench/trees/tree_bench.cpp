// The Tree's costs against its size, over the loopback test host. Each tree
// holds N expanded nodes (groups of an item with nine children) and, in the
// middle of its top-level items, one collapsed item with ten children.
//
// ExpandByHost100K / ExpandByHost1K: the host expands that item and
// collapses it again (its `expanded`), each with the frame after it; wanted
// within 1.5: only the item's rows are spliced in and cut out.
//
// ExpandFromInput100K / ExpandFromInput1K: the same by the renderer's own
// expansion (expandFromInput, as a row or key does it); wanted within 1.5.
//
// HostSelection100K / HostSelection1K: the host selects one item, then
// another, each with its frame; wanted within 1.2: only the rows whose
// selection changed are looked up and rebuilt.
//
// ScrollFrameAt50K / ScrollFrameAt500: a scroll step and its frame near row
// 50,000 of 100,000 against one near row 500; wanted within 1.1: a frame
// walks neither the rows nor the items.
//
// KeyDown100K / KeyDown1K: Down, then Up, each with its frame, in 100,000
// visible rows against 1,000; wanted within 1.2.
//
// ThreeColumnsExpand100K / ThreeColumnsExpand1K: the host's expand and
// collapse in a tree of three columns whose widths follow the items' texts;
// wanted within 1.5: the widths follow the changed items only.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/host_wire.h"
#include "bench/ratio_main.h"
#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/controls/composite_tessel.h"
#include "kestrel/src/families/tree/tree_tessel.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/models/models.h"
#include "kestrel/src/registry/v_registry.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "tests/host/test_host.h"
#include "tests/kestrel/src/registry/wire_model_message.h"
#include "toolkit/assets/asset_bundle.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/services/hardware_keyboard.h"
#include "toolkit/text/font_collection.h"
#include "toolkit/views/headless_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"

namespace {

using kestrel::testing::RecordBytes;
using kestrel::testing::WireMessage;

constexpr int64_t kTreeId = 2;
constexpr int64_t kColumnBase = 100;
constexpr int64_t kTarget = 1000;  // the collapsed item with ten children
constexpr int64_t kTargetChildren = 1100;
constexpr int64_t kItemBase = 10'000;  // group g: kItemBase + 10 g, its children the nine after it

// Field numbers of the models.
constexpr int64_t kChildren = 1025, kBounds = 1154, kEnabled = 1160, kText = 2881, kStyle = 6208;
constexpr int64_t kTreeColumns = 5953, kHeaderVisible = 5957, kTreeItems = 5958, kSelection = 5961;
constexpr int64_t kExpanded = 6147, kItemItems = 6155, kTexts = 6157;

kestrel::ThemeData baselineTheme() {
  kestrel::ThemeData theme;
  theme.extensions = kestrel::buildThemeRecords(kestrel::ThemeInputs::baseline(false), false);
  return theme;
}

// Items by reference in an item list: the odd form, 2 x zigzag(id) + 1.
RecordBytes& itemRefs(RecordBytes& r, int64_t tag, const std::vector<int64_t>& ids) {
  r.field(tag).varint(ids.size() + 1);
  for (const int64_t id : ids) r.varint(4 * static_cast<uint64_t>(id) + 1);
  return r;
}

struct Setup {
  int64_t nodes = 1000;
  int64_t columns = 0;
};

// The renderer's engine and the test host playing the Java host, which
// sends a Shell-sized composite holding one Tree.
class TreeShell {
 public:
  explicit TreeShell(const Setup& setup) : engine_({}, tk::ClockMode::fake), scope_(engine_), host_(engine_.loop()) {
    tk::WidgetsBinding::instance().setManualFrames(true);
    tk::registerManifestFonts(tk::AssetBundle::current(), tk::FontCollection::current());
    bench::wireToHost(host_.port());
    spin(bench::hostConnected);

    const int64_t groups = setup.nodes / 10;
    std::vector<int64_t> top;
    for (int64_t g = 0; g < groups; ++g) {
      if (g == groups / 2) top.push_back(kTarget);
      top.push_back(kItemBase + 10 * g);
    }
    RecordBytes root;
    root.field(kChildren).varint(2).ref(kTreeId);
    root.field(kBounds).byte(1).zigzag(0).zigzag(0).zigzag(800).zigzag(600);
    RecordBytes tree;
    tree.field(kBounds).byte(1).zigzag(0).zigzag(0).zigzag(800).zigzag(600);
    tree.field(kEnabled).byte(2);
    if (setup.columns > 0) {
      tree.field(kTreeColumns).varint(static_cast<uint64_t>(setup.columns) + 1);
      for (int64_t c = 0; c < setup.columns; ++c) tree.ref(kColumnBase + c);
      tree.field(kHeaderVisible).byte(2);
    }
    itemRefs(tree, kTreeItems, top);
    tree.field(kStyle).zigzag(kestrel::swt::kVScroll | kestrel::swt::kHScroll);
    WireMessage message;
    message.whole(kestrel::type::kComposite, 1, 1, root);
    message.whole(kestrel::type::kTree, kTreeId, 0, tree);
    for (int64_t c = 0; c < setup.columns; ++c)
      message.whole(kestrel::type::kTreeColumn, kColumnBase + c, 0,
                    RecordBytes().field(kText).string("Column " + std::to_string(c)));
    const auto item = [&](int64_t id, bool expanded, const std::vector<int64_t>& children) {
      RecordBytes r;
      r.field(kText).string("item " + std::to_string(id));
      r.field(kExpanded).byte(expanded ? 1 : 0);
      if (!children.empty()) itemRefs(r, kItemItems, children);
      if (setup.columns > 0) {
        r.field(kTexts).varint(static_cast<uint64_t>(setup.columns) + 1);
        for (int64_t c = 0; c < setup.columns; ++c) r.string("cell " + std::to_string(id) + "." + std::to_string(c));
      }
      message.whole(kestrel::type::kTreeItem, id, 0, r);
      versions_[id] = 1;
    };
    for (int64_t g = 0; g < groups; ++g) {
      std::vector<int64_t> children;
      for (int64_t k = 1; k < 10; ++k) children.push_back(kItemBase + 10 * g + k);
      item(kItemBase + 10 * g, true, children);
      for (const int64_t c : children) item(c, true, {});
    }
    std::vector<int64_t> children;
    for (int64_t k = 0; k < 10; ++k) children.push_back(kTargetChildren + k);
    item(kTarget, false, children);
    for (const int64_t c : children) item(c, false, {});
    host_.send(kestrel::testhost::frameOn(kestrel::VRegistry::kWireChannel, message.bytes()));
    spin([&] { return model() != nullptr && model()->items; });
    versions_[-kTreeId] = model()->version;
    view_ = std::make_unique<tk::HeadlessView>(tk::Size{800, 600});
    const auto composite = kestrel::VRegistry::instance().valueAt(kestrel::WidgetKey::of(kestrel::type::kComposite, 1));
    view_->setContent(tk::make<kestrel::Theme>(
        baselineTheme(), tk::make<tk::Align>(tk::Alignment::topLeft(), kestrel::mapWidgetFromValue(composite))));
    pump();
  }

  ~TreeShell() { engine_.context().clear(); }

  kestrel::TreeImpl* tree() {
    if (tree_ != nullptr) return tree_;
    view_->rootElement().visitDescendants([&](tk::Element& e) {
      if (auto* se = dynamic_cast<tk::StatefulElement*>(&e)) tree_ = dynamic_cast<kestrel::TreeImpl*>(&se->state());
      return tree_ == nullptr;
    });
    return tree_;
  }

  // A change of one model as the host sends it, applied, and the frame after it.
  void changeItem(int64_t id, const RecordBytes& fields) { change(kestrel::type::kTreeItem, id, id, fields); }
  void changeTree(const RecordBytes& fields) { change(kestrel::type::kTree, kTreeId, -kTreeId, fields); }

  void scrollTo(double offset) {
    tree()->verticalScroll()->jumpTo(offset);
    pump();
  }

  void key(tk::LogicalKeyboardKey logical, tk::PhysicalKeyboardKey physical) {
    tk::KeyEvent e;
    e.logicalKey = logical;
    e.physicalKey = physical;
    e.timeStamp = engine_.loop().nowMicros();
    tk::HardwareKeyboard::instance().dispatchKeyEvent(e);
    e.type = tk::KeyEventType::up;
    tk::HardwareKeyboard::instance().dispatchKeyEvent(e);
    pump();
  }

  void pump() {
    tk::WidgetsBinding::instance().pump();
    engine_.loop().runUntilIdle();
  }

 private:
  void change(int64_t type, int64_t id, int64_t versionKey, const RecordBytes& fields) {
    // Alone in its message, a record's version step is its version.
    const int64_t version = ++versions_[versionKey];
    WireMessage message;
    message.change(type, id, static_cast<uint64_t>(version), 1, fields);
    host_.send(kestrel::testhost::frameOn(kestrel::VRegistry::kWireChannel, message.bytes()));
    const int64_t key = kestrel::WidgetKey::of(type, id);
    spin([&] { return kestrel::VRegistry::instance().valueAt(key)->version >= version; });
    pump();
  }
  std::shared_ptr<kestrel::VTree> model() {
    return std::dynamic_pointer_cast<kestrel::VTree>(
        kestrel::VRegistry::instance().valueAt(kestrel::WidgetKey::of(kestrel::type::kTree, kTreeId)));
  }
  template <class F>
  void spin(F done) {
    while (!done()) engine_.loop().runUntilIdle();
  }

  tk::Engine engine_;
  tk::Engine::Scope scope_;
  kestrel::testhost::TestHost host_;
  std::unique_ptr<tk::HeadlessView> view_;
  kestrel::TreeImpl* tree_ = nullptr;
  // Per item id (the tree under -its id): the version last sent.
  std::map<int64_t, int64_t> versions_;
};

bool shown(benchmark::State& state, TreeShell& shell) {
  if (shell.tree() != nullptr && shell.tree()->rowExtent() && shell.tree()->visibleRowCount() > 0) return true;
  state.SkipWithError("no tree shown");
  return false;
}

void expandByHost(benchmark::State& state, const Setup& setup) {
  TreeShell shell(setup);
  if (!shown(state, shell)) return;
  const int64_t rows = shell.tree()->visibleRowCount();
  shell.changeItem(kTarget, RecordBytes().field(kExpanded).byte(1));
  if (shell.tree()->visibleRowCount() != rows + 10) return state.SkipWithError("the expansion showed no rows");
  shell.changeItem(kTarget, RecordBytes().field(kExpanded).byte(0));
  for (auto _ : state) {
    shell.changeItem(kTarget, RecordBytes().field(kExpanded).byte(1));
    shell.changeItem(kTarget, RecordBytes().field(kExpanded).byte(0));
  }
}

void ExpandByHost100K(benchmark::State& state) { expandByHost(state, {100'000, 0}); }
BENCHMARK(ExpandByHost100K)->Unit(benchmark::kMicrosecond);
void ExpandByHost1K(benchmark::State& state) { expandByHost(state, {1'000, 0}); }
BENCHMARK(ExpandByHost1K)->Unit(benchmark::kMicrosecond);

void expandFromInput(benchmark::State& state, int64_t nodes) {
  TreeShell shell({nodes, 0});
  if (!shown(state, shell)) return;
  const auto item = shell.tree()->findTreeItemById(kTarget);
  const int64_t rows = shell.tree()->visibleRowCount();
  shell.tree()->requestExpand(item, true);
  shell.pump();
  if (shell.tree()->visibleRowCount() != rows + 10) return state.SkipWithError("the expansion showed no rows");
  shell.tree()->requestExpand(item, false);
  shell.pump();
  for (auto _ : state) {
    shell.tree()->requestExpand(item, true);
    shell.pump();
    shell.tree()->requestExpand(item, false);
    shell.pump();
  }
}

void ExpandFromInput100K(benchmark::State& state) { expandFromInput(state, 100'000); }
BENCHMARK(ExpandFromInput100K)->Unit(benchmark::kMicrosecond);
void ExpandFromInput1K(benchmark::State& state) { expandFromInput(state, 1'000); }
BENCHMARK(ExpandFromInput1K)->Unit(benchmark::kMicrosecond);

void hostSelection(benchmark::State& state, int64_t nodes) {
  TreeShell shell({nodes, 0});
  if (!shown(state, shell)) return;
  shell.changeTree(RecordBytes().field(kSelection).varint(2).ref(kItemBase + 1));
  if (!shell.tree()->selectedIds().contains(kItemBase + 1)) return state.SkipWithError("the selection did not apply");
  for (auto _ : state) {
    shell.changeTree(RecordBytes().field(kSelection).varint(2).ref(kItemBase + 1));
    shell.changeTree(RecordBytes().field(kSelection).varint(2).ref(kItemBase + 3));
  }
}

void HostSelection100K(benchmark::State& state) { hostSelection(state, 100'000); }
BENCHMARK(HostSelection100K)->Unit(benchmark::kMicrosecond);
void HostSelection1K(benchmark::State& state) { hostSelection(state, 1'000); }
BENCHMARK(HostSelection1K)->Unit(benchmark::kMicrosecond);

// Steps back and forth by a few rows around row `around` of 100,000.
void scrollFrames(benchmark::State& state, int64_t around) {
  TreeShell shell({100'000, 0});
  if (!shown(state, shell)) return;
  const double h = *shell.tree()->rowExtent();
  shell.scrollTo(static_cast<double>(around) * h);
  int step = 0;
  for (auto _ : state) shell.scrollTo(static_cast<double>(around + (++step % 2 == 0 ? 0 : 3)) * h);
}

void ScrollFrameAt50K(benchmark::State& state) { scrollFrames(state, 50'000); }
BENCHMARK(ScrollFrameAt50K)->Unit(benchmark::kMicrosecond);
void ScrollFrameAt500(benchmark::State& state) { scrollFrames(state, 500); }
BENCHMARK(ScrollFrameAt500)->Unit(benchmark::kMicrosecond);

// From an item in the middle of the rows.
void keyDown(benchmark::State& state, int64_t nodes) {
  TreeShell shell({nodes, 0});
  if (!shown(state, shell)) return;
  shell.changeTree(RecordBytes().field(kSelection).varint(2).ref(kItemBase + 10 * (nodes / 20) + 4));
  shell.tree()->focusNode().requestFocus();
  shell.pump();
  const int64_t from = shell.tree()->findItemIndex(kItemBase + 10 * (nodes / 20) + 4);
  shell.key(tk::LogicalKeyboardKey::arrowDown, tk::PhysicalKeyboardKey::arrowDown);
  if (!shell.tree()->isItemSelected(shell.tree()->getItemAtFlatIndex(from + 1)->id))
    return state.SkipWithError("Down moved nothing");
  shell.key(tk::LogicalKeyboardKey::arrowUp, tk::PhysicalKeyboardKey::arrowUp);
  for (auto _ : state) {
    shell.key(tk::LogicalKeyboardKey::arrowDown, tk::PhysicalKeyboardKey::arrowDown);
    shell.key(tk::LogicalKeyboardKey::arrowUp, tk::PhysicalKeyboardKey::arrowUp);
  }
}

void KeyDown100K(benchmark::State& state) { keyDown(state, 100'000); }
BENCHMARK(KeyDown100K)->Unit(benchmark::kMicrosecond);
void KeyDown1K(benchmark::State& state) { keyDown(state, 1'000); }
BENCHMARK(KeyDown1K)->Unit(benchmark::kMicrosecond);

void ThreeColumnsExpand100K(benchmark::State& state) { expandByHost(state, {100'000, 3}); }
BENCHMARK(ThreeColumnsExpand100K)->Unit(benchmark::kMicrosecond);
void ThreeColumnsExpand1K(benchmark::State& state) { expandByHost(state, {1'000, 3}); }
BENCHMARK(ThreeColumnsExpand1K)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv,
                              {{"ExpandByHost100K", "ExpandByHost1K"},
                               {"ExpandFromInput100K", "ExpandFromInput1K"},
                               {"HostSelection100K", "HostSelection1K"},
                               {"ScrollFrameAt50K", "ScrollFrameAt500"},
                               {"KeyDown100K", "KeyDown1K"},
                               {"ThreeColumnsExpand100K", "ThreeColumnsExpand1K"}});
}
