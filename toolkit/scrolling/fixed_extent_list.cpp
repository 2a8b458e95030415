/*
 * Turns a scroll offset into a range of row indexes, has those rows built in the middle of layout,
 * and places each one by multiplication. The state builds a viewport widget that configures both
 * the render box and its element; the box's performLayout then asks for a range, and the request
 * comes back through the element to the list's item builder. The state and the viewport element
 * share a RowsLink, which the element fills on mount and clears on unmount. The state's row
 * methods go through that link, so without a mounted element they do nothing or answer with an
 * empty result.
 */
#include "toolkit/scrolling/fixed_extent_list.h"

#include <algorithm>
#include <cmath>

#include "toolkit/scrolling/lazy_viewport.h"

namespace tk {

namespace {

// NaN, infinite, zero and negative extents all fail here; rowCount then answers 0, which keeps
// them out of the divisions in performLayout.
bool usableExtent(double extent) { return std::isfinite(extent) && extent > 0; }

// The shown rows, each placed at its index times the extent less the offset.
class RenderFixedExtentList final : public RenderLazyViewport {
 public:
  void set(std::int64_t count, double extent, const FixedExtentListSettings& settings,
           std::shared_ptr<ScrollPosition> position) {
    if (count != count_ || extent != extent_ || settings != settings_) {
      count_ = count;
      extent_ = extent;
      settings_ = settings;
      markNeedsLayout();
    }
    setPosition(std::move(position));
  }

 protected:
  void performLayout() override {
    const BoxConstraints& c = constraints();
    const std::int64_t count = rowCount();
    // An unusable extent already makes the count 0, but 0 times NaN or infinity is NaN, so the
    // extent is replaced by 0 as well.
    const double content = static_cast<double>(count) * (count > 0 ? extent_ : 0);
    const double height = std::isfinite(c.maxHeight) ? c.maxHeight : c.constrainHeight(content);
    const double maxExtent = std::max(0.0, content - height);
    // Only a local copy is clamped; the position itself is told by reportMetrics at the end. With
    // 100 rows of 20 in a height of 300, maxExtent is 1700, and an offset of 1900 is laid out as
    // 1700.
    const double pixels = position() ? std::clamp(position()->pixels(), 0.0, maxExtent) : 0;
    setLaidOutPixels(pixels);

    std::int64_t first = 0, end = 0;
    // Limits which rows are built, not how high the box is: a box taller than the limit still
    // takes its full height.
    const double view = std::min(height, buildLimit(settings_.maxBuildExtent));
    if (count > 0 && view > 0) {
      const double cache = std::isfinite(settings_.cacheExtent) ? std::max(0.0, settings_.cacheExtent) : 0;
      const double n = static_cast<double>(count);
      // With an extent of 20, an offset of 50, a view of 100 and no cache, first is floor(2.5) = 2
      // and end is ceil(7.5) = 8, so rows 2 to 7 are built. The clamp comes before the cast
      // because converting a double outside the integer's range is undefined.
      first = static_cast<std::int64_t>(std::clamp(std::floor((pixels - cache) / extent_), 0.0, n));
      end = static_cast<std::int64_t>(std::clamp(std::ceil((pixels + view + cache) / extent_), 0.0, n));
      end = std::max(first, end);
    }
    // Has to run before the loop below, since it replaces the children the loop walks. An empty
    // range is passed on too, so that rows shown earlier leave.
    buildRange(first, end);

    // A bounded width is forced on every row. Without one the rows choose their own width, and the
    // widest of those built sets the box's.
    const bool boundedWidth = std::isfinite(c.maxWidth);
    const BoxConstraints row = boundedWidth ? BoxConstraints{c.maxWidth, c.maxWidth, extent_, extent_}
                                            : BoxConstraints{0, kInfinity, extent_, extent_};
    double widest = 0;
    for (RenderObject* object : children()) {
      auto& child = static_cast<RenderBox&>(*object);
      child.layout(row, !boundedWidth);
      // At an extent of 20 and an offset of 50, row 2 lands at 40 - 50 = -10: its upper half lies
      // above the box and is cut by the clip in paint.
      child.parentDataAs<LazyChildParentData>().offset =
          Offset{0, static_cast<double>(indexOf(child)) * extent_ - pixels};
      widest = std::max(widest, child.size().width);
    }
    setSize({boundedWidth ? c.maxWidth : c.constrainWidth(widest), height});
    reportMetrics(height, maxExtent);
  }

  // Must not build rows, so with an unbounded width it answers from a width of 0 where
  // performLayout uses the widest row.
  Size computeDryLayout(const BoxConstraints& c) override {
    const std::int64_t count = rowCount();
    const double content = static_cast<double>(count) * (count > 0 ? extent_ : 0);
    return {std::isfinite(c.maxWidth) ? c.maxWidth : c.constrainWidth(0),
            std::isfinite(c.maxHeight) ? c.maxHeight : c.constrainHeight(content)};
  }
  double computeMinIntrinsicHeight(double) override { return contentHeight(); }
  double computeMaxIntrinsicHeight(double) override { return contentHeight(); }
  double computeMinIntrinsicWidth(double) override { return 0; }
  double computeMaxIntrinsicWidth(double) override { return 0; }

 private:
  std::int64_t rowCount() const { return usableExtent(extent_) ? std::max<std::int64_t>(0, count_) : 0; }
  double contentHeight() const { return static_cast<double>(rowCount()) * (rowCount() > 0 ? extent_ : 0); }

  std::int64_t count_ = 0;
  double extent_ = 0;
  FixedExtentListSettings settings_;
};

class FixedExtentViewportElement;

// What the list's state reaches its rows through.
struct RowsLink {
  // Not owned; null while no element is mounted.
  FixedExtentViewportElement* element = nullptr;
};

class FixedExtentViewport final : public RenderObjectWidget {
 public:
  FixedExtentViewport(const FixedExtentList& list, std::shared_ptr<ScrollPosition> position,
                      std::shared_ptr<RowsLink> link)
      : count(list.itemCount),
        extent(list.itemExtent),
        builder(list.itemBuilder),
        settings(list.settings),
        position(std::move(position)),
        link(std::move(link)) {}
  std::unique_ptr<Element> createElement() const override;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override {
    auto box = std::make_unique<RenderFixedExtentList>();
    box->set(count, extent, settings, position);
    return box;
  }
  // A changed builder alone makes no difference to set; its rows are renewed by the element's
  // update, which asks for every shown row again.
  void updateRenderObject(BuildContext&, RenderObject& renderObject) const override {
    static_cast<RenderFixedExtentList&>(renderObject).set(count, extent, settings, position);
  }

  const std::int64_t count;
  const double extent;
  const FixedExtentList::ItemBuilder builder;
  const FixedExtentListSettings settings;
  const std::shared_ptr<ScrollPosition> position;
  const std::shared_ptr<RowsLink> link;
};

// The rows by index, each asked of the list's builder; the list's state
// reaches it through the link.
class FixedExtentViewportElement final : public LazyViewportElement {
 public:
  void mount(Element* parent) override {
    LazyViewportElement::mount(parent);
    link_ = config().link;
    if (link_) link_->element = this;
  }
  void update(WidgetPtr newWidget) override {
    LazyViewportElement::update(std::move(newWidget));
    if (link_ != config().link) {
      // Cleared only while it still names this element, so that another element which has taken
      // the link over stays reachable. The same holds in unmount.
      if (link_ && link_->element == this) link_->element = nullptr;
      link_ = config().link;
      if (link_) link_->element = this;
    }
  }
  void unmount() override {
    if (link_ && link_->element == this) link_->element = nullptr;
    LazyViewportElement::unmount();
  }

 protected:
  WidgetPtr childWidget(std::int64_t index) override {
    const auto& builder = config().builder;
    // Calling an empty std::function would throw, so a list without a builder shows no widget at
    // its indexes.
    return builder ? builder(*this, index) : nullptr;
  }

 private:
  const FixedExtentViewport& config() const { return static_cast<const FixedExtentViewport&>(widget()); }

  std::shared_ptr<RowsLink> link_;
};

// Defined down here because the element's class is still incomplete where the widget is declared.
std::unique_ptr<Element> FixedExtentViewport::createElement() const {
  return std::make_unique<FixedExtentViewportElement>();
}

class FixedExtentListStateImpl final : public FixedExtentListState {
 public:
  WidgetPtr build(BuildContext&) override {
    WidgetPtr viewport = make<FixedExtentViewport>(widget(), position_, link_);
    // Without user scrolling the viewport skips scrollable(), so a null controller is put above it
    // directly to keep the rows from adopting an outer one.
    if (!widget().settings.userScrolls) return make<PrimaryScrollController>(nullptr, std::move(viewport));
    return scrollable(std::move(viewport));
  }

  void rebuildRow(std::int64_t index) override {
    if (link_->element != nullptr) link_->element->rebuildChild(index);
  }
  void rebuildRows() override {
    if (link_->element != nullptr) link_->element->rebuildChildren();
  }
  std::pair<std::int64_t, std::int64_t> shownRows() const override {
    return link_->element != nullptr ? link_->element->shownRange() : std::pair<std::int64_t, std::int64_t>{0, 0};
  }
  // The pointer is borrowed: the viewport element owns the row and may drop it in a later layout.
  Element* rowElement(std::int64_t index) const override {
    return link_->element != nullptr ? link_->element->childElement(index) : nullptr;
  }

 protected:
  std::shared_ptr<ScrollController> widgetController() const override { return widget().controller; }

 private:
  // One link serves the state's whole life, so each viewport built carries the same one and the
  // element stays reachable across rebuilds.
  const std::shared_ptr<RowsLink> link_ = std::make_shared<RowsLink>();
};

}  // namespace

std::unique_ptr<State> FixedExtentList::createState() const { return std::make_unique<FixedExtentListStateImpl>(); }

}  // namespace tk
