// RawScrollbar: a thumb laid over the edge of a scroll view. It shows when
// the view scrolls and fades out a while after (or stays, with thumb
// visibility on), warms its colour while hovered, follows thumb drags and
// pages the view on a track press. Without a controller of its own it
// provides one as the PrimaryScrollController of the view below it.
//
//   make<RawScrollbar>(make<ScrollView>(Axis::vertical, content), nullptr, ScrollbarSettings{})
#pragma once

#include <memory>

#include "toolkit/foundation/loop.h"
#include "toolkit/painting/color.h"
#include "toolkit/rendering/stack.h"
#include "toolkit/scrolling/scroll_controller.h"
#include "toolkit/widgets/framework.h"

namespace tk {

struct ScrollbarSettings {
  Axis axis = Axis::vertical;
  bool thumbVisibility = false;
  double thickness = 8;
  double radius = 4;
  double crossAxisMargin = 2;
  double mainAxisMargin = 0;
  double minThumbLength = 16;
  Micros fadeDuration = 300'000;
  Micros timeToFade = 600'000;
  Micros hoverDuration = 200'000;
  // The thumb while idle, hovered (blended over the hover animation) and
  // dragged.
  Color idleColor = 0x1A000000;
  Color hoverColor = 0x80000000;
  Color dragColor = 0x99000000;
  // False: the bar lets every pointer event through to what lies under it.
  bool interactive = true;
  bool operator==(const ScrollbarSettings&) const = default;
};

// The thumb along a track: at least the minimum long unless the track is
// shorter, placed by the offset's share of the scroll extent.
struct ScrollbarThumb {
  double offset = 0, length = 0, travel = 0;
  static ScrollbarThumb of(double track, double viewport, double maxExtent, double pixels, double minLength);
};

class RawScrollbar final : public StatefulWidget {
 public:
  RawScrollbar(WidgetPtr child, std::shared_ptr<ScrollController> controller, ScrollbarSettings settings,
               KeyPtr key = nullptr)
      : StatefulWidget(std::move(key)),
        child(std::move(child)),
        controller(std::move(controller)),
        settings(settings) {}
  std::unique_ptr<State> createState() const override;
  const WidgetPtr child;
  const std::shared_ptr<ScrollController> controller;
  const ScrollbarSettings settings;
};

}  // namespace tk
