// One scroll bar of a Canvas: a thin overlay bar for a host ScrollBar model.
// The host owns the scrolling; the bar reports the selection the user asks
// for as the ScrollBar's Selection (detail DRAG while the thumb moves, at
// most once per 50 ms, then 0 at the drag's end; PAGE_UP/PAGE_DOWN for a
// Shift-press on the track, DRAG for a plain one, then 0 on release) and
// shows that selection until the host's model catches up.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "kestrel/src/models/models.h"
#include "toolkit/foundation/loop.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

// The ScrollBar's Selection with the value and the detail (to the bar itself).
void sendCanvasBarSelection(const VScrollBar& bar, std::int64_t value, std::int64_t detail);

class CanvasScrollBar final : public tk::StatefulWidget {
 public:
  static constexpr tk::Micros kDragSendMicros = 50'000;
  using SelectionCallback = std::function<void(const VScrollBar& bar, std::int64_t value, std::int64_t detail)>;

  CanvasScrollBar(std::shared_ptr<VScrollBar> model, bool vertical, SelectionCallback onSelection,
                  std::function<void(bool dragging)> onDragState, std::function<void(double offset)> onShift)
      : model(std::move(model)),
        vertical(vertical),
        onSelection(std::move(onSelection)),
        onDragState(std::move(onDragState)),
        onShift(std::move(onShift)) {}
  std::unique_ptr<tk::State> createState() const override;

  const std::shared_ptr<VScrollBar> model;
  const bool vertical;
  const SelectionCallback onSelection;
  const std::function<void(bool)> onDragState;
  const std::function<void(double)> onShift;
};

}  // namespace kestrel
