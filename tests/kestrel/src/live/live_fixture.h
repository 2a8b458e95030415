// A headless engine with a fake clock, hand-pumped frames and one view, for
// tests that mount live widgets and feed the registry. A refresh request
// that the test did not take fails it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "kestrel/src/live/widget_swt.h"
#include "kestrel/src/registry/v_registry.h"
#include "tests/kestrel/src/comm/refresh_guard.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/views/headless_view.h"
#include "toolkit/widgets/binding.h"

namespace kestrel::testing {

// Every mounted live state below the element whose model has the id, in tree order.
template <class S = WidgetSwtState>
std::vector<S*> liveStatesUnder(tk::Element& root, int64_t id) {
  std::vector<S*> found;
  root.visitDescendants([&](tk::Element& e) {
    if (auto* se = dynamic_cast<tk::StatefulElement*>(&e)) {
      if (auto* s = dynamic_cast<S*>(&se->state()); s && s->liveWidget().widgetValue()->id == id) found.push_back(s);
    }
    return true;
  });
  return found;
}

class LiveTest : public ::testing::Test {
 protected:
  LiveTest() : engine_({}, tk::ClockMode::fake), scope_(engine_) {
    tk::WidgetsBinding::instance().setManualFrames(true);
    view_ = std::make_unique<tk::HeadlessView>(tk::Size{400, 300});
  }
  ~LiveTest() override {
    view_.reset();
    // What the unmounted states still owe (their pages' failed calls) runs
    // out before the engine goes, so no suspended work is left behind.
    engine_.loop().runUntilIdle();
    engine_.context().clear();
  }
  void TearDown() override { refreshes_.expectNoneLeft(); }
  // The refresh requests so far, for a test that expects some.
  std::vector<int64_t> takeRefreshes() { return refreshes_.take(); }

  tk::Loop& loop() { return engine_.loop(); }
  VRegistry& registry() { return VRegistry::instance(); }
  tk::HeadlessView& view() { return *view_; }
  // Unmounts the view now: fixtures whose members the tree refers to (focus
  // nodes) call it before those members go.
  void dropView() { view_.reset(); }
  void show(tk::WidgetPtr widget) {
    view_->setContent(std::move(widget));
    pump();
  }
  void pump() { tk::WidgetsBinding::instance().pump(); }

  // Every mounted live state whose model has the id, in tree order.
  template <class S = WidgetSwtState>
  std::vector<S*> statesOf(int64_t id) {
    return liveStatesUnder<S>(view_->rootElement(), id);
  }
  template <class S = WidgetSwtState>
  S* stateOf(int64_t id) {
    auto all = statesOf<S>(id);
    return all.empty() ? nullptr : all.front();
  }

 private:
  tk::Engine engine_;
  tk::Engine::Scope scope_;
  RefreshGuard refreshes_;
  std::unique_ptr<tk::HeadlessView> view_;
};

template <class M>
std::shared_ptr<M> model(int64_t id) {
  auto m = std::make_shared<M>();
  m->id = id;
  return m;
}

}  // namespace kestrel::testing
