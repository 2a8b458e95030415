// The window of the frame benchmarks: a headless view on an engine with a
// fake clock and manual frames, fed pointer events like a window's, and
// the record of a placed control with its children.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kestrel/src/comm/wire_numbers.h"
#include "tests/kestrel/src/models/record_bytes.h"
#include "tests/kestrel/src/registry/wire_model_message.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/gestures/pointer_event.h"
#include "toolkit/views/headless_view.h"
#include "toolkit/widgets/binding.h"

namespace bench {

class HeadlessWindow {
 public:
  HeadlessWindow(tk::Size size, tk::Offset pointerAt)
      : engine_({}, tk::ClockMode::fake), scope_(engine_), at_(pointerAt) {
    tk::WidgetsBinding::instance().setManualFrames(true);
    view_ = std::make_unique<tk::HeadlessView>(size);
  }

  // One frame (build, layout, paint), then the loop's queued work.
  void pump() {
    tk::WidgetsBinding::instance().pump();
    view_->flushPaint();
    engine_.loop().runUntilIdle();
  }

  // The pointer from where it was to `position`, with `buttons` held.
  void pointer(tk::PointerEventType type, tk::Offset position, int64_t buttons = 0) {
    tk::PointerEventData d;
    d.type = type;
    d.position = position;
    d.delta = {position.dx - at_.dx, position.dy - at_.dy};
    at_ = position;
    d.pointer = 1;
    d.buttons = buttons;
    d.down = buttons != 0;
    view_->dispatchPointer(d);
    engine_.loop().runUntilIdle();
  }
  void hover(tk::Offset position) { pointer(tk::PointerEventType::hover, position); }

 protected:
  tk::Engine engine_;
  tk::Engine::Scope scope_;
  std::unique_ptr<tk::HeadlessView> view_;
  tk::Offset at_;
};

// A control's bounds, with its children and style when given.
inline kestrel::testing::RecordBytes placed(int64_t x, int64_t y, int64_t w, int64_t h,
                                            const std::vector<int64_t>& children = {}, int64_t style = 0) {
  kestrel::testing::RecordBytes r;
  if (!children.empty()) {
    r.field(1025).varint(children.size() + 1);
    for (int64_t id : children) r.ref(id);
  }
  r.field(1154).byte(1).zigzag(x).zigzag(y).zigzag(w).zigzag(h);
  if (style != 0) r.field(6208).zigzag(style);
  return r;
}

// fanOut^levels buttons in composites nested `levels` deep over w x h (the
// buttons of one composite stacked in rows), their ids from `next`;
// answers the top ones' ids.
inline std::vector<int64_t> nestedButtons(kestrel::testing::WireMessage& message, int64_t& next, int fanOut, int levels,
                                          int64_t w, int64_t h) {
  std::vector<int64_t> ids;
  const int64_t cw = w / fanOut;
  for (int i = 0; i < fanOut; ++i) {
    const int64_t id = next++;
    ids.push_back(id);
    if (levels == 1) {
      message.whole(kestrel::type::kButton, id, 1, placed(0, (h / fanOut) * i, cw - 2, h / fanOut - 2));
    } else {
      const std::vector<int64_t> inner = nestedButtons(message, next, fanOut, levels - 1, cw, h);
      message.whole(kestrel::type::kComposite, id, 1, placed(cw * i, 0, cw, h, inner));
    }
  }
  return ids;
}

}  // namespace bench
