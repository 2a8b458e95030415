// TapRegion: a part of the screen that belongs to a group, told when a press
// lands outside every region of its group. A drop-down's list and the field
// that opened it share a group, so a press on the field is not outside the
// list, while a press anywhere else closes it.
//
//   make<TapRegion>(TapRegion::Options{.group = controller.get(),
//                                      .onTapOutside = [&](const PointerEvent&) { close(); }},
//                   list)
//
// A press is inside a region when it hits the region's box (the region is
// hit translucently: what lies below is hit as usual). After the press has
// gone along its hit path, every mounted region with an onTapOutside whose
// group the press did not hit is told, in mount order. A region without a
// group is a group of its own.
#pragma once

#include <functional>

#include "toolkit/gestures/pointer_event.h"
#include "toolkit/widgets/framework.h"

namespace tk {

struct TapRegionOptions {
  const void* group = nullptr;
  std::function<void(const PointerEvent& down)> onTapOutside;
  bool enabled = true;
};

class TapRegion final : public StatefulWidget {
 public:
  using Options = TapRegionOptions;
  TapRegion(Options options, WidgetPtr child, KeyPtr key = nullptr)
      : StatefulWidget(std::move(key)), options_(std::move(options)), child_(std::move(child)) {}
  const Options& options() const { return options_; }
  const WidgetPtr& child() const { return child_; }
  std::unique_ptr<State> createState() const override;

 private:
  Options options_;
  WidgetPtr child_;
};

}  // namespace tk
