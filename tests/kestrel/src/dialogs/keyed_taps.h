// Finds a mounted element by its ValueKey<std::string> and taps it with the
// primary button through the view's pointer dispatch, for headless tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "toolkit/foundation/loop.h"
#include "toolkit/gestures/pointer_event.h"
#include "toolkit/rendering/render_object.h"
#include "toolkit/views/headless_view.h"

namespace kestrel::testing {

// The element's box in the view, or none when nothing has the key.
inline std::optional<tk::Rect> keyedRect(tk::View& view, const std::string& name) {
  std::optional<tk::Rect> at;
  view.rootElement().visitDescendants([&](tk::Element& e) {
    const auto* k = dynamic_cast<const tk::ValueKey<std::string>*>(e.widget().key().get());
    if (k == nullptr || k->value() != name) return true;
    if (auto* box = dynamic_cast<tk::RenderBox*>(e.renderObject())) {
      const tk::Offset o = box->getTransformTo(nullptr).mapPoint({0, 0});
      at = tk::Rect::fromLTWH(o.dx, o.dy, box->size().width, box->size().height);
    }
    return false;
  });
  return at;
}

inline std::optional<tk::Offset> keyedCentre(tk::View& view, const std::string& name) {
  const auto rect = keyedRect(view, name);
  if (!rect) return std::nullopt;
  return tk::Offset{(rect->left + rect->right) / 2, (rect->top + rect->bottom) / 2};
}

// A press and release at a point, as one new pointer.
inline void tapAt(tk::HeadlessView& view, tk::Offset at, int64_t pointer) {
  for (const bool down : {true, false}) {
    tk::PointerEventData d;
    d.type = down ? tk::PointerEventType::down : tk::PointerEventType::up;
    d.timeStamp = tk::Loop::current().nowMicros();
    d.position = at;
    d.buttons = down ? tk::kPrimaryButton : 0;
    d.down = down;
    d.pointer = pointer;
    view.dispatchPointer(d);
    tk::Loop::current().runUntilIdle();
  }
}

}  // namespace kestrel::testing
