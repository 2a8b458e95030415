// A Display root end to end: the test host plays the Java host over a real
// socket, the renderer mounts the Display root of id 1 headless (or in a
// real SDL2 window) and the host reads what comes back. Time is the loop's
// fake clock. A record that failed to apply fails the test.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/live/widget_swt.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/registry/v_registry.h"
#include "tests/host/test_host.h"
#include "tests/kestrel/src/live/live_fixture.h"
#include "tests/kestrel/src/registry/socket_fixture.h"
#include "tests/kestrel/src/registry/wire_model_message.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/views/headless_view.h"
#include "toolkit/views/window_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"

namespace kestrel::testing {

class DisplayRootTest : public SocketTest {
 protected:
  static constexpr int64_t kDisplayId = 1;

  ~DisplayRootTest() override { view_.reset(); }

  void useView(tk::Size size) { view_ = std::make_unique<tk::HeadlessView>(size); }
  void useWindow(tk::Size size) {
    auto window = std::make_unique<tk::WindowView>("display", size);
    window_ = window.get();
    view_ = std::move(window);
  }
  // Shows the Display root (over `extra`, when given) and lets it mount.
  void showDisplay(std::vector<tk::WidgetPtr> extra = {}) {
    if (!view_) useView({400, 300});
    auto display = std::make_shared<VDisplay>();
    display->id = kDisplayId;
    extra.insert(extra.begin(), tk::make<DisplaySwt>(display, std::make_shared<const tk::ValueKey<int64_t>>(1)));
    view_->setContent(tk::make<tk::Stack>(std::move(extra)));
    pump();
  }

  // Polls the loop (the fake clock stands still) until done or 5 s passed.
  bool waitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (true) {
      if (window_ != nullptr) window_->pumpEvents();
      engine_.loop().runUntilIdle();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  void pump() {
    tk::WidgetsBinding::instance().pump();
    engine_.loop().runUntilIdle();
  }
  void advanceMs(int ms) { engine_.loop().advance(ms * 1000); }

  // A frame the renderer sends after everything before it has gone out.
  void barrier() {
    if (!host.connected()) return;
    VintraCommService::sendOn(1, TaggedMap{});
    const size_t n = frames({1}).size();
    waitFor([&] { return frames({1}).size() > n; });
  }
  std::vector<testhost::Frame> frames(const std::set<int64_t>& channels) {
    std::vector<testhost::Frame> out;
    for (const auto& f : testhost::framesOf(host)) {
      if (channels.count(f.channel)) out.push_back(f);
    }
    return out;
  }
  std::vector<testhost::Frame> awaitFrames(const std::set<int64_t>& channels, size_t n) {
    waitFor([&] { return frames(channels).size() >= n; });
    return frames(channels);
  }

  // The version delta of the first of `records` records of a message to
  // send, the others following by 1. A record's version is the running sum
  // of the deltas in its message, so this makes every record newer than
  // all those sent before: a record that is not newer is dropped as stale.
  uint64_t firstVersionDelta(size_t records) {
    const uint64_t first = versionsSent_ + 1;
    versionsSent_ += records;
    return first;
  }
  // The version of the last record sent.
  int64_t lastVersionSent() const { return int64_t(versionsSent_); }

  // Every mounted live state whose model has the id.
  template <class S = WidgetSwtState>
  std::vector<S*> statesOf(int64_t id) {
    return liveStatesUnder<S>(view_->rootElement(), id);
  }

  std::unique_ptr<tk::View> view_;
  tk::WindowView* window_ = nullptr;

 private:
  uint64_t versionsSent_ = 0;
};

}  // namespace kestrel::testing
