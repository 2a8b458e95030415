// A headless engine with a fake clock and hand-pumped frames, for tests of
// widgets, rendering and views.
#pragma once

#include <memory>

#include "toolkit/embedder/engine.h"
#include "toolkit/views/headless_view.h"
#include "toolkit/widgets/binding.h"

namespace tk::testing {

class Harness {
 public:
  explicit Harness(Size size = {200, 100}, double ratio = 1.0) : engine_({}, ClockMode::fake), scope_(engine_) {
    binding().setManualFrames(true);
    view_ = std::make_unique<HeadlessView>(size, ratio);
  }
  ~Harness() {
    // Work still queued (a reply on its way) ends before the engine does.
    engine_.loop().runUntilIdle();
    view_.reset();
    engine_.context().clear();
  }
  WidgetsBinding& binding() { return WidgetsBinding::instance(); }
  HeadlessView& view() { return *view_; }
  Loop& loop() { return engine_.loop(); }
  void show(WidgetPtr widget) {
    view_->setContent(std::move(widget));
    pump();
  }
  void pump() { binding().pump(); }
  std::int64_t builds() const { return WidgetsBinding::instance().buildOwner().buildCount(); }

 private:
  Engine engine_;
  Engine::Scope scope_;
  std::unique_ptr<HeadlessView> view_;
};

}  // namespace tk::testing
