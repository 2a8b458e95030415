// Pointer input over a shell of 1,000 controls with one control nested 32
// deep: a press and release from the toolkit's pointer event to both SWT
// events queued for the host, next to the toolkit's bare hit test of the
// same tree (ratio PointerDownUp / BareHitTest, wanted within 2). A hover
// move that changes nothing on screen must repaint nothing: the counter
// "damagedPixels" of HoverMove stays 0.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/ratio_main.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/models/models.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/views/headless_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"

namespace {

constexpr int kDepth = 32;
constexpr int kControls = 1000;

std::shared_ptr<kestrel::VRectangle> rect(int64_t x, int64_t y, int64_t w, int64_t h) {
  auto r = std::make_shared<kestrel::VRectangle>();
  r->x = x;
  r->y = y;
  r->width = w;
  r->height = h;
  return r;
}

class Tree {
 public:
  Tree() : engine_({}, tk::ClockMode::fake), scope_(engine_) {
    tk::WidgetsBinding::instance().setManualFrames(true);
    view_ = std::make_unique<tk::HeadlessView>(tk::Size{800, 600});
    int64_t id = 1;
    auto root = composite(id++, rect(0, 0, 800, 600));
    std::vector<std::shared_ptr<kestrel::VControl>> rootChildren;
    // The chain: composites one pixel inside each other, a button innermost.
    auto outer = composite(id++, rect(0, 0, 200, 200));
    rootChildren.push_back(outer);
    auto at = outer;
    for (int d = 1; d < kDepth - 1; ++d) {
      auto inner = composite(id++, rect(1, 1, 200 - 2 * d, 200 - 2 * d));
      at->children = std::vector<std::shared_ptr<kestrel::VControl>>{inner};
      at = inner;
    }
    auto button = std::make_shared<kestrel::VButton>();
    button->id = id++;
    button->bounds = rect(1, 1, 40, 20);
    at->children = std::vector<std::shared_ptr<kestrel::VControl>>{button};
    // The rest of the shell: buttons beside the chain.
    for (int i = 0; id <= kControls; ++i) {
      auto b = std::make_shared<kestrel::VButton>();
      b->id = id++;
      b->bounds = rect(220 + (i % 20) * 28, (i / 20) * 12, 26, 10);
      rootChildren.push_back(b);
    }
    root->children = std::move(rootChildren);
    view_->setContent(tk::make<tk::Align>(tk::Alignment::topLeft(), kestrel::mapWidgetFromValue(root)));
    pump();
  }

  void pointer(tk::PointerEventType type, tk::Offset at, int64_t buttons, int64_t pointer) {
    tk::PointerEventData d;
    d.type = type;
    d.timeStamp = engine_.loop().nowMicros();
    d.position = at;
    d.buttons = buttons;
    d.down = buttons != 0;
    d.pointer = pointer;
    view_->dispatchPointer(d);
    engine_.loop().runUntilIdle();
  }
  void pump() {
    tk::WidgetsBinding::instance().pump();
    engine_.loop().runUntilIdle();
  }
  void advance(tk::Micros us) { engine_.loop().advance(us); }
  tk::HeadlessView& view() { return *view_; }

 private:
  static std::shared_ptr<kestrel::VComposite> composite(int64_t id, std::shared_ptr<kestrel::VRectangle> bounds) {
    auto c = std::make_shared<kestrel::VComposite>();
    c->id = id;
    c->bounds = std::move(bounds);
    return c;
  }

  tk::Engine engine_;
  tk::Engine::Scope scope_;
  std::unique_ptr<tk::HeadlessView> view_;
};

// Inside the innermost button.
constexpr tk::Offset kInner{kDepth + 5.0, kDepth + 5.0};

void PointerDownUp(benchmark::State& state) {
  Tree tree;
  int64_t pointer = 0;
  for (auto _ : state) {
    ++pointer;
    tree.pointer(tk::PointerEventType::down, kInner, tk::kPrimaryButton, pointer);
    tree.pointer(tk::PointerEventType::up, kInner, 0, pointer);
    tree.advance(400'000);  // no click chain
  }
}
BENCHMARK(PointerDownUp);

void BareHitTest(benchmark::State& state) {
  Tree tree;
  for (auto _ : state) {
    benchmark::DoNotOptimize(tree.view().hitTest(kInner));
    benchmark::DoNotOptimize(tree.view().hitTest(kInner));
  }
}
BENCHMARK(BareHitTest);

void HoverMove(benchmark::State& state) {
  Tree tree;
  tree.pointer(tk::PointerEventType::hover, kInner, 0, 0);
  tree.pump();
  double damaged = 0;
  double x = 0;
  for (auto _ : state) {
    x = x == 0 ? 1 : 0;
    tree.pointer(tk::PointerEventType::hover, tk::Offset{kInner.dx + x, kInner.dy}, 0, 0);
    tree.advance(20'000);
    tree.pump();
    const tk::PixelRect damage = tree.view().lastDamage();
    damaged += static_cast<double>(damage.width) * damage.height;
  }
  state.counters["damagedPixels"] = damaged;
}
BENCHMARK(HoverMove);

}  // namespace

int main(int argc, char** argv) { return bench::runWithRatios(argc, argv, {{"PointerDownUp", "BareHitTest"}}); }
