// The strip of a CTabFolder whose tabs scroll (the default): the tabs at
// their natural widths in a horizontal scroll view with a 2 px scroll bar
// that shows while the pointer is over an overflowing strip, at a press
// and at every scroll that is not a reveal, and hides 800 ms after the
// pointer leaves or the last such scroll. The wheel scrolls it through
// wheelStrip. After each layout it tells the bar whether it overflows
// (maximum extent above 0.5) and lets the reveal see its metrics; a scroll
// or a size change asks for a strip report.
//
// The subtree is built once per bar build (`generation`) and reused by
// every layout of that build.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "kestrel/src/scrolling/strip_scroll.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/scrolling/scroll_controller.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

class ScrollingTabStrip final : public tk::StatefulWidget {
 public:
  struct Config {
    tk::WidgetPtr content;  // the drag row's content
    std::uint64_t generation = 0;
    std::shared_ptr<tk::ScrollController> controller;
    // The bar's reveal of its selected tab; not revealing() scrolls show the bar.
    std::shared_ptr<StripReveal> reveal;
    bool overflowing = false;                          // the bar's flag, as the last check left it
    std::function<void(bool overflowing)> onOverflow;  // after the frame; the bar rebuilds on a change
    std::function<void()> onStripChanged;              // scrolled or resized: a strip report
  };
  explicit ScrollingTabStrip(Config config, tk::KeyPtr key = nullptr)
      : StatefulWidget(std::move(key)), config(std::move(config)) {}
  std::unique_ptr<tk::State> createState() const override;
  const Config config;
};

}  // namespace kestrel
