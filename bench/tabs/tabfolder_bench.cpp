// What switching tabs costs in a classic TabFolder: a click on the other of
// two tabs, with the folder's rebuild and the frame, in a folder of 50 tabs
// whose pages hold 200 labels each against the same in a folder of 2 such
// tabs (Switch50 / Switch2, wanted within 1.3: every page stays built, and
// the hidden ones cost nothing per frame).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/headless_window.h"
#include "bench/ratio_main.h"
#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/factory/widget_ops.h"
#include "kestrel/src/families/tabfolder/tabfolder_tessel.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/registry/v_registry.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "toolkit/widgets/basic.h"

namespace {

using kestrel::testing::RecordBytes;
using kestrel::testing::WireMessage;

constexpr int64_t kRoot = 1, kFolderId = 2, kFirstItem = 10, kFirstPage = 1000, kFirstLabel = 100'000;
constexpr double kWidth = 800, kHeight = 340;
constexpr int kLabels = 200, kColumns = 20;

// "L" and the number (GCC 12 warns falsely on a concatenated literal).
std::string labelText(int n) {
  std::string text = std::to_string(n);
  text.insert(text.begin(), 'L');
  return text;
}

class FolderWindow : public bench::HeadlessWindow {
 public:
  // An enabled folder of `tabs` tabs, the first selected, each page a
  // composite of 200 labels.
  explicit FolderWindow(int tabs) : HeadlessWindow({kWidth, kHeight}, {kWidth - 5, kHeight - 5}) {
    kestrel::registerWidgetOps();
    WireMessage message;
    std::vector<int64_t> pages;
    int64_t label = kFirstLabel;
    for (int t = 0; t < tabs; ++t) {
      std::vector<int64_t> labels;
      for (int i = 0; i < kLabels; ++i) {
        RecordBytes fields = bench::placed(4 + 38 * (i % kColumns), 4 + 26 * (i / kColumns), 36, 22);
        fields.field(2945).string(labelText(i));
        message.whole(kestrel::type::kLabel, label, 1, fields);
        labels.push_back(label++);
      }
      pages.push_back(kFirstPage + t);
      message.whole(kestrel::type::kComposite, pages.back(), 1, bench::placed(0, 0, kWidth, 280, labels));
      RecordBytes item;
      item.field(2881).string(labelText(t)).field(5120).ref(pages.back());
      message.whole(kestrel::type::kTabItem, kFirstItem + t, 1, item);
    }
    RecordBytes folder = bench::placed(0, 0, kWidth, kHeight - 20, pages);
    folder.field(1160).byte(2);
    folder.field(5056).varint(tabs + 1);
    for (int t = 0; t < tabs; ++t) folder.ref(kFirstItem + t);
    folder.field(5057).varint(2).ref(kFirstItem);
    message.whole(kestrel::type::kTabFolder, kFolderId, 1, folder);
    message.whole(kestrel::type::kComposite, kRoot, 1, bench::placed(0, 0, kWidth, kHeight, {kFolderId}));
    kestrel::VRegistry::instance().applyWire(message.bytes());
    const kestrel::ThemeData theme = kestrel::namedThemeFor(std::nullopt).build(std::nullopt, false);
    view_->setContent(tk::make<kestrel::Theme>(
        theme, tk::make<tk::Align>(tk::Alignment::topLeft(),
                                   kestrel::mapWidgetFromValue(kestrel::VRegistry::instance().valueAt(
                                       kestrel::WidgetKey::of(kestrel::type::kComposite, kRoot))))));
    for (int i = 0; i < 4; ++i) pump();
    folder_ = findFolder();
    for (int i = 0; i < 2; ++i) {
      const tk::RenderBox* box = folder_ != nullptr ? folder_->tabBox(i) : nullptr;
      centres_[i] =
          box != nullptr ? box->getTransformTo(nullptr).mapRect(box->paintBounds()).center() : tk::Offset{-1, -1};
    }
  }

  bool laidOut() const { return folder_ != nullptr && centres_[0].dx >= 0 && centres_[1].dx > centres_[0].dx; }

  // The mounted labels: every page's, shown or not.
  int mountedLabels() {
    int count = 0;
    view_->rootElement().visitDescendants([&](tk::Element& e) {
      if (const auto* label = dynamic_cast<const kestrel::LabelSwt*>(&e.widget()); label != nullptr) ++count;
      return true;
    });
    return count;
  }

  // A click on the tab that is not selected; false when the folder did not select it.
  [[gnu::noinline]] bool switchTabs() {
    selected_ = 1 - selected_;
    pointer(tk::PointerEventType::down, centres_[selected_], tk::kPrimaryButton);
    pointer(tk::PointerEventType::up, centres_[selected_]);
    engine_.loop().advance(1'000'000);  // no double click
    pump();
    return folder_->selectedIndex() == selected_;
  }

 private:
  kestrel::TabFolderImpl* findFolder() {
    kestrel::TabFolderImpl* found = nullptr;
    view_->rootElement().visitDescendants([&](tk::Element& e) {
      if (auto* se = dynamic_cast<tk::StatefulElement*>(&e))
        found = dynamic_cast<kestrel::TabFolderImpl*>(&se->state());
      return found == nullptr;
    });
    return found;
  }

  kestrel::TabFolderImpl* folder_ = nullptr;
  tk::Offset centres_[2];
  int64_t selected_ = 0;
};

void switchTabs(benchmark::State& state, int tabs) {
  FolderWindow window(tabs);
  if (!window.laidOut()) state.SkipWithError("the tabs were not laid out");
  if (window.mountedLabels() != tabs * kLabels) state.SkipWithError("not every page is built");
  for (auto _ : state) {
    if (!window.switchTabs()) state.SkipWithError("the click selected nothing");
  }
  if (window.mountedLabels() != tabs * kLabels) state.SkipWithError("a switch dropped a page");
}
void Switch50(benchmark::State& state) { switchTabs(state, 50); }
void Switch2(benchmark::State& state) { switchTabs(state, 2); }
BENCHMARK(Switch50);
BENCHMARK(Switch2);

}  // namespace

int main(int argc, char** argv) { return bench::runWithRatios(argc, argv, {{"Switch50", "Switch2"}}); }
