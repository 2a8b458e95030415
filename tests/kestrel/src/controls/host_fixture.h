// A headless engine on the loop's fake clock, connected to the test host
// over loopback: the host sends real wire frames, the view shows what the
// renderer builds, synthetic pointer events go through the toolkit's
// dispatcher and the host reads the SWT events that come back. A record
// that failed to apply fails the test (see SocketTest).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/registry/v_registry.h"
#include "tests/host/test_host.h"
#include "tests/kestrel/src/registry/socket_fixture.h"
#include "tests/kestrel/src/registry/wire_model_message.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/gestures/pointer_dispatcher.h"
#include "toolkit/views/headless_view.h"
#include "toolkit/widgets/binding.h"

namespace kestrel::testing {

inline RecordBytes& rect(RecordBytes& r, int64_t x, int64_t y, int64_t w, int64_t h) {
  return r.field(1154).byte(1).zigzag(x).zigzag(y).zigzag(w).zigzag(h);
}

class HostTest : public SocketTest {
 protected:
  explicit HostTest(tk::Size viewSize = {400, 300}) : view_(std::make_unique<tk::HeadlessView>(viewSize)) {}
  ~HostTest() override {
    view_.reset();
    // What the unmounted states still owe (their pages' failed calls) runs
    // out before the engine goes, so no suspended work is left behind.
    engine_.loop().runUntilIdle();
  }

  // Sends a wire message and waits until the model at (type, id) is held.
  void sendModels(const WireMessage& message, int64_t type, int64_t id) {
    host.send(testhost::frameOn(VRegistry::kWireChannel, message.bytes()));
    ASSERT_TRUE(waitFor([&] { return VRegistry::instance().valueAt(WidgetKey::of(type, id)) != nullptr; }));
  }
  std::shared_ptr<VWidget> modelAt(int64_t type, int64_t id) {
    return VRegistry::instance().valueAt(WidgetKey::of(type, id));
  }

  template <class S>
  S* stateOf(int64_t id) {
    S* found = nullptr;
    view_->rootElement().visitDescendants([&](tk::Element& e) {
      if (auto* se = dynamic_cast<tk::StatefulElement*>(&e)) {
        if (auto* s = dynamic_cast<S*>(&se->state()); s && s->stateModel()->id == id) found = s;
      }
      return found == nullptr;
    });
    return found;
  }

  // The view as made; tests that swap in a window don't call this.
  tk::HeadlessView& headless() { return static_cast<tk::HeadlessView&>(*view_); }

  void pump() {
    tk::WidgetsBinding::instance().pump();
    engine_.loop().runUntilIdle();
  }
  void advanceMs(int ms) { engine_.loop().advance(ms * 1000); }

  void pointer(tk::PointerEventType type, tk::Offset at, int64_t buttons = 0, double scrollDy = 0) {
    tk::PointerEventData d;
    d.delta = tk::Offset{at.dx - last_.dx, at.dy - last_.dy};
    last_ = at;
    d.type = type;
    d.timeStamp = engine_.loop().nowMicros();
    d.position = at;
    d.buttons = buttons;
    d.down = buttons != 0;
    d.scrollDelta = tk::Offset{0, scrollDy};
    if (type == tk::PointerEventType::down) ++pointerId_;
    d.pointer = type == tk::PointerEventType::hover || type == tk::PointerEventType::scroll ? 0 : pointerId_;
    static_cast<tk::HeadlessView&>(*view_).dispatchPointer(d);
    engine_.loop().runUntilIdle();
  }
  void click(tk::Offset at, int64_t buttons = tk::kPrimaryButton) {
    pointer(tk::PointerEventType::down, at, buttons);
    pointer(tk::PointerEventType::up, at, 0);
  }

  // A frame the renderer sends after everything before it.
  void barrier() {
    VintraCommService::sendOn(1, TaggedMap{});
    const size_t n = frames({1}).size();
    awaitFrames({1}, n + 1);
  }

  // Every frame the host received from its message `from` on, batches
  // taken apart, on the given channels.
  std::vector<testhost::Frame> frames(const std::set<int64_t>& channels, size_t from = 0) {
    std::vector<testhost::Frame> out;
    const auto messages = host.received();
    for (size_t i = from; i < messages.size(); ++i) {
      std::vector<testhost::Frame> entries;
      if (auto batch = testhost::parseBatch(messages[i])) {
        entries = *batch;
      } else if (auto frame = testhost::parseFrame(messages[i])) {
        entries.push_back(*frame);
      }
      for (auto& f : entries) {
        if (channels.count(f.channel)) out.push_back(f);
      }
    }
    return out;
  }
  // Forgets what the host heard so far (for heardSince).
  void markHeard() {
    barrier();
    heardMark_ = host.receivedCount();
  }
  // The frames on those channels the host heard since markHeard.
  std::vector<testhost::Frame> heardSince(const std::set<int64_t>& channels) {
    barrier();
    return frames(channels, heardMark_);
  }
  // Waits until the host holds n frames on those channels.
  std::vector<testhost::Frame> awaitFrames(const std::set<int64_t>& channels, size_t n) {
    waitFor([&] { return frames(channels).size() >= n; });
    return frames(channels);
  }

  static testhost::Message mouse(int64_t button, int64_t count, int64_t mask, int64_t x, int64_t y) {
    testhost::Record r;
    r.zigzag(1856, button).zigzag(1858, count).zigzag(1878, mask).zigzag(1885, x).zigzag(1887, y);
    return r.bytes();
  }
  static testhost::Message point(int64_t x, int64_t y, std::optional<int64_t> mask = 0) {
    testhost::Record r;
    if (mask) r.zigzag(1878, *mask);
    r.zigzag(1885, x).zigzag(1887, y);
    return r.bytes();
  }

  std::unique_ptr<tk::View> view_;
  int64_t pointerId_ = 0;
  tk::Offset last_;
  size_t heardMark_ = 0;
};

}  // namespace kestrel::testing
