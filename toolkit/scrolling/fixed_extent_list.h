// FixedExtentList: a vertical scrolling list of `itemCount` rows that are
// all `itemExtent` high. The rows are built lazily: only those meeting the
// viewport (plus the cache extent above and below) exist, found by index from
// the offset (the first is floor(offset / extent)), so a layout costs the
// same for ten rows as for millions. The scroll extent is count × extent.
//
//   auto list = make<FixedExtentList>(1'000'000, 20.0,
//       [](BuildContext&, std::int64_t i) { return rowWidget(i); }, controller,
//       rowsKey);
//   rowsKey->currentStateAs<FixedExtentListState>()->rebuildRow(7);
//
// Rows are laid out with a tight width (the list's) and the fixed height.
// The builder is asked again for the shown rows only when the list gets a
// new configuration (a new count, extent or builder) or through
// rebuildRow(s); a row that merely stays in view keeps its widget. A row
// whose new widget is the very same pointer is not rebuilt, and rows are
// matched to their elements by the widgets' keys, so an owner that changes
// the count (rows inserted above, say) keeps the elements of rows that moved.
// Rows that leave the view are dropped: a row keyed like one that scrolled
// away gets a new element.
//
// Height: the incoming maximum when bounded; unbounded, count × extent (the
// list then does not scroll itself). Either way no more rows are built than
// a viewport of `maxBuildExtent` (by default the window's height) can show,
// so a list laid out millions of pixels high inside an outer box stays cheap.
// An extent that is not finite and above 0 builds nothing; a negative count
// counts as 0.
//
// A list given no controller adopts the PrimaryScrollController of its
// context and hides it from the rows.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "toolkit/scrolling/scroll_controller.h"
#include "toolkit/scrolling/scrollable.h"
#include "toolkit/widgets/framework.h"

namespace tk {

struct FixedExtentListSettings {
  // Rows within this distance above and below the viewport are built too.
  double cacheExtent = 0;
  // The tallest viewport whose rows are built; none: the window's height
  // (the height of the view the list is shown in), or the list's own height
  // when it is in no view.
  std::optional<double> maxBuildExtent;
  // False: only the program moves the list; the wheel and pans over it go
  // to whatever scrolls around it.
  bool userScrolls = true;
  bool operator==(const FixedExtentListSettings&) const = default;
};

class FixedExtentList final : public StatefulWidget {
 public:
  using ItemBuilder = std::function<WidgetPtr(BuildContext&, std::int64_t index)>;

  FixedExtentList(std::int64_t itemCount, double itemExtent, ItemBuilder itemBuilder,
                  std::shared_ptr<ScrollController> controller = nullptr, KeyPtr key = nullptr,
                  FixedExtentListSettings settings = {})
      : StatefulWidget(std::move(key)),
        itemCount(itemCount),
        itemExtent(itemExtent),
        itemBuilder(std::move(itemBuilder)),
        controller(std::move(controller)),
        settings(std::move(settings)) {}
  std::unique_ptr<State> createState() const override;

  const std::int64_t itemCount;
  const double itemExtent;
  const ItemBuilder itemBuilder;
  const std::shared_ptr<ScrollController> controller;
  const FixedExtentListSettings settings;
};

// The state of a mounted list, reached through the list's key.
class FixedExtentListState : public ScrollableStateOf<FixedExtentList> {
 public:
  Axis axis() const override { return Axis::vertical; }
  // Asks the builder again for the row at the next layout, when it is shown.
  virtual void rebuildRow(std::int64_t index) = 0;
  // Asks the builder again for every shown row at the next layout.
  virtual void rebuildRows() = 0;
  // The rows built at the last layout: [first, end).
  virtual std::pair<std::int64_t, std::int64_t> shownRows() const = 0;
  // The element of a shown row, or null.
  virtual Element* rowElement(std::int64_t index) const = 0;
};

}  // namespace tk
