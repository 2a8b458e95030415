// What one frame of dragging a shell by its title bar costs: a small
// floating shell dragged a pixel at a time over a main shell of 1,000
// controls (ten composites of ten composites of ten buttons) against the
// same drag over an empty main shell (ratio DragOver1000 / DragOverEmpty,
// wanted within 1.3: the main shell keeps its layer and is recomposited,
// not repainted).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/headless_window.h"
#include "bench/ratio_main.h"
#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/display/display_tessel.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/registry/v_registry.h"
#include "kestrel/src/shells/shell_tessel.h"
#include "tests/kestrel/src/registry/wire_model_message.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/gestures/pointer_event.h"
#include "toolkit/views/headless_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"

namespace {

using kestrel::testing::RecordBytes;
using kestrel::testing::WireMessage;

constexpr int64_t kShell = kestrel::type::kShell, kComposite = kestrel::type::kComposite,
                  kButton = kestrel::type::kButton, kDisplay = kestrel::type::kDisplay;
constexpr int64_t kMain = 1'000'000, kDragged = 1'000'001;

class Desktop : public bench::HeadlessWindow {
 public:
  // A main shell with fanOut^levels buttons (none for levels 0) and a
  // small titled shell over it.
  Desktop(int fanOut, int levels) : HeadlessWindow({1280, 800}, {150, 115}) {
    auto display = std::make_shared<kestrel::VDisplay>();
    display->id = 1;
    view_->setContent(tk::make<kestrel::DisplaySwt>(display, nullptr));
    pump();
    WireMessage message;
    int64_t next = 1;
    const std::vector<int64_t> children =
        levels > 0 ? bench::nestedButtons(message, next, fanOut, levels, 1280, 800) : std::vector<int64_t>{};
    message.whole(kShell, kMain, 1, bench::placed(0, 0, 1280, 800, children));
    message.whole(kShell, kDragged, 1, bench::placed(100, 100, 200, 120, {}, kestrel::ShellStyle::kTitle));
    RecordBytes holder;
    holder.field(1797).varint(3).ref(kMain).ref(kDragged);
    message.holder(kDisplay, 1, 1, holder);
    const std::vector<uint8_t> bytes = message.bytes();
    kestrel::VRegistry::instance().applyWire(bytes);
    pump();
    pump();
    pointer(tk::PointerEventType::down, {150, 115}, tk::kPrimaryButton);
    pointer(tk::PointerEventType::move, {155, 115}, tk::kPrimaryButton);
    pump();
  }

  // One pixel to the right, then back, each with its frame; false when the
  // shell did not follow the pointer.
  bool dragOnce() {
    flip_ = !flip_;
    pointer(tk::PointerEventType::move, {at_.dx + (flip_ ? 1 : -1), at_.dy}, tk::kPrimaryButton);
    pump();
    if (shell_ == nullptr || !shell_->mounted()) shell_ = findShell();
    return shell_ != nullptr && shell_->geometry() && shell_->geometry()->position.dx == (flip_ ? 106 : 105);
  }

 private:
  kestrel::ShellImpl* findShell() {
    kestrel::ShellImpl* found = nullptr;
    view_->rootElement().visitDescendants([&](tk::Element& e) {
      if (auto* se = dynamic_cast<tk::StatefulElement*>(&e)) {
        if (auto* s = dynamic_cast<kestrel::ShellImpl*>(&se->state()); s && s->stateModel()->id == kDragged) found = s;
      }
      return found == nullptr;
    });
    return found;
  }
  bool flip_ = false;
  kestrel::ShellImpl* shell_ = nullptr;
};

void DragOver1000(benchmark::State& state) {
  Desktop desktop(10, 3);
  for (auto _ : state) {
    if (!desktop.dragOnce()) state.SkipWithError("the shell did not follow the drag");
  }
}
BENCHMARK(DragOver1000);

void DragOverEmpty(benchmark::State& state) {
  Desktop desktop(10, 0);
  for (auto _ : state) {
    if (!desktop.dragOnce()) state.SkipWithError("the shell did not follow the drag");
  }
}
BENCHMARK(DragOverEmpty);

}  // namespace

int main(int argc, char** argv) { return bench::runWithRatios(argc, argv, {{"DragOver1000", "DragOverEmpty"}}); }
