/*
 * Lays out, reveals and turns the parts of the expand bar. The scrolling list walks its items from
 * the top, with measured heights where it has them and an estimate elsewhere, to decide which to
 * build; it then measures those, repeats while the range changes, and places them. The two moving
 * pieces share a base that listens to an animation controller and turns each step into a new
 * layout (the reveal) or a repaint (the turn). The widget classes only carry settings: creating
 * makes a render object from them, and updating pushes them into the existing one through its
 * setters.
 */
#include "kestrel/src/families/expandbar/expand_layout.h"

#include <algorithm>
#include <numbers>
#include <optional>

#include "toolkit/painting/matrix.h"
#include "toolkit/rendering/child_sized_box.h"
#include "toolkit/rendering/painting_context.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/rendering/render_object.h"
#include "toolkit/scrolling/lazy_viewport.h"

namespace kestrel {

namespace {

// ---- the lazy list

// What an item counts as while no item has been laid out: about one
// closed expand item.
constexpr double kUnmeasuredExtent = 40;
// Layouts in one frame that may build more items once the built ones are
// measured and the estimates replaced.
constexpr int kMeasurePasses = 4;

// The shown items, each at the top that the heights above it add up to,
// less the offset.
class RenderLazyItemList final : public tk::RenderLazyViewport {
 public:
  // The layout is marked dirty only when a number changed, while the position is handed on at
  // every call. A negative count becomes 0, because the cast for the resize would make it huge.
  void set(std::int64_t count, double padding, double gap, std::shared_ptr<tk::ScrollPosition> position) {
    count = std::max<std::int64_t>(0, count);
    if (count != count_ || padding != padding_ || gap != gap_) {
      count_ = count;
      padding_ = padding;
      gap_ = gap;
      // Heights are kept by index: shrinking drops the tail and growing adds unknown entries. A
      // height measured for another widget at the same index serves until that item is laid out
      // again.
      extents_.resize(static_cast<std::size_t>(count_));
      markNeedsLayout();
    }
    setPosition(std::move(position));
  }

 protected:
  // Builds by estimate, measures, and asks again. With padding 4, gap 4, height 200 and nothing
  // measured, items count as 40 and start at 4, 48, 92, 136 and 180, so five are built. If they
  // measure 30, the tops become 4, 38, 72 and so on to 174, so the second pass builds a sixth; the
  // third finds the same range and stops.
  void performLayout() override {
    const tk::BoxConstraints& c = constraints();
    const bool boundedWidth = c.hasBoundedWidth(), boundedHeight = c.hasBoundedHeight();
    const double innerWidth = boundedWidth ? std::max(0.0, c.maxWidth - 2 * padding_) : tk::kInfinity;
    const tk::BoxConstraints itemConstraints = boundedWidth
                                                   ? tk::BoxConstraints{innerWidth, innerWidth, 0, tk::kInfinity}
                                                   : tk::BoxConstraints{0, tk::kInfinity, 0, tk::kInfinity};
    const double limit = buildLimit();
    // Evaluated again in each pass, since under an unbounded height the list's own height follows
    // the content, which changes as estimates give way to measured heights.
    const auto heightNow = [&] { return boundedHeight ? c.maxHeight : c.constrainHeight(contentExtent()); };

    // Measuring the built items may show that others meet the view too.
    std::optional<std::pair<std::int64_t, std::int64_t>> range;
    for (int pass = 0; pass < kMeasurePasses; ++pass) {
      const double height = heightNow();
      const double pixels = clampedPixels(height);
      // The limit caps the span that is filled, so a list as high as its content need not build
      // all its items.
      const auto meeting = itemsMeeting(pixels, pixels + std::min(height, limit));
      // The first pass never stops here, because the range is still unset; so even an empty range
      // reaches buildRange and replaces the items of an earlier layout.
      if (meeting == range) break;
      range = meeting;
      buildRange(meeting.first, meeting.second);
      for (tk::RenderObject* object : children()) {
        auto& child = static_cast<tk::RenderBox&>(*object);
        child.layout(itemConstraints, true);
        const auto index = static_cast<std::size_t>(indexOf(child));
        if (index < extents_.size()) extents_[index] = child.size().height;
      }
    }

    // Taken again after the loop, since the last pass may have measured new heights. From here on
    // one height, offset and estimate serve all placements.
    const double height = heightNow();
    const double pixels = clampedPixels(height);
    const double estimate = estimatedExtent();
    const tk::RenderChildren& shown = children();
    std::size_t next = 0;
    double top = padding_, widest = 0;
    // Walks indexes and built children in step, which relies on the children being in ascending
    // index order. Items that are not built still add their height and gap to the top, and the
    // walk ends with the last built child. With padding 4, gap 4 and heights of 30, item 3 has its
    // top at 106 and, scrolled by 50, is placed at 56.
    for (std::int64_t i = 0; i < count_ && next < shown.size(); ++i) {
      if (indexOf(*shown[next]) == i) {
        auto& child = static_cast<tk::RenderBox&>(*shown[next]);
        child.parentDataAs<tk::LazyChildParentData>().offset = tk::Offset{padding_, top - pixels};
        widest = std::max(widest, child.size().width);
        ++next;
      }
      top += extentOf(i, estimate) + gap_;
    }
    setLaidOutPixels(pixels);
    setSize({boundedWidth ? c.maxWidth : c.constrainWidth(widest + 2 * padding_), height});
    // The second figure is how far the list can scroll: ten items of 30 with padding 4 and gap 4
    // make 344, which leaves 144 under a height of 200.
    reportMetrics(height, std::max(0.0, contentExtent() - height));
  }

  // No child is laid out here, so the height rests on the heights known so far, and an unbounded
  // width gives the smallest one allowed.
  tk::Size computeDryLayout(const tk::BoxConstraints& c) override {
    return {c.hasBoundedWidth() ? c.maxWidth : c.constrainWidth(0),
            c.hasBoundedHeight() ? c.maxHeight : c.constrainHeight(contentExtent())};
  }
  double computeMinIntrinsicHeight(double) override { return contentExtent(); }
  double computeMaxIntrinsicHeight(double) override { return contentExtent(); }
  // No width is offered, so a parent that sizes itself by intrinsic width gets nothing to go by
  // from this list.
  double computeMinIntrinsicWidth(double) override { return 0; }
  double computeMaxIntrinsicWidth(double) override { return 0; }

 private:
  // The mean of the measured heights: 30 and 90 make every unmeasured item count as 60. It shifts
  // with each new measurement, so callers take it once per walk.
  double estimatedExtent() const {
    double sum = 0;
    std::int64_t known = 0;
    for (const auto& extent : extents_) {
      if (!extent) continue;
      sum += *extent;
      ++known;
    }
    return known > 0 ? sum / static_cast<double>(known) : kUnmeasuredExtent;
  }
  double extentOf(std::int64_t index, double estimate) const {
    return extents_[static_cast<std::size_t>(index)].value_or(estimate);
  }
  // Padding counts above and below, gaps only between neighbours, so an empty list is still twice
  // the padding high.
  double contentExtent() const {
    const double estimate = estimatedExtent();
    double content = 2 * padding_;
    for (std::int64_t i = 0; i < count_; ++i) content += extentOf(i, estimate) + (i > 0 ? gap_ : 0);
    return content;
  }
  // Pulls an offset past the end back, as after items have closed. The inner maximum keeps the
  // upper bound from falling below 0 when the content is shorter than the view.
  double clampedPixels(double height) const {
    if (!position()) return 0;
    return std::clamp(position()->pixels(), 0.0, std::max(0.0, contentExtent() - height));
  }

  // The items whose boxes meet [top, bottom): [first, end), empty for none.
  std::pair<std::int64_t, std::int64_t> itemsMeeting(double top, double bottom) const {
    const double estimate = estimatedExtent();
    std::int64_t first = -1, end = -1;
    double y = padding_;
    for (std::int64_t i = 0; i < count_ && y < bottom; ++i) {
      const double h = extentOf(i, estimate);
      // An item that ends exactly at the top edge is out. One of height 0 could never reach past
      // its own top, so it counts when it starts at or below the edge.
      if (y + h > top || (h == 0 && y >= top)) {
        if (first < 0) first = i;
        end = i + 1;
      }
      y += h + gap_;
    }
    return first < 0 ? std::pair<std::int64_t, std::int64_t>{0, 0} : std::pair{first, end};
  }

  std::int64_t count_ = 0;
  double padding_ = 0, gap_ = 0;
  // One entry per item, so its size must equal count_. An entry is empty until its item is first
  // laid out and then stays when the item scrolls out of view.
  std::vector<std::optional<double>> extents_;
};

// Keeps its own copy of the widget list for the element to read by index; the render object learns
// only how many there are.
class LazyListViewport final : public tk::RenderObjectWidget {
 public:
  LazyListViewport(const LazyItemList& list, std::shared_ptr<tk::ScrollPosition> position)
      : items(list.items), padding(list.padding), gap(list.gap), position(std::move(position)) {}
  std::unique_ptr<tk::Element> createElement() const override;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    auto box = std::make_unique<RenderLazyItemList>();
    box->set(static_cast<std::int64_t>(items.size()), padding, gap, position);
    return box;
  }
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const override {
    static_cast<RenderLazyItemList&>(renderObject).set(static_cast<std::int64_t>(items.size()), padding, gap, position);
  }

  const std::vector<tk::WidgetPtr> items;
  const double padding, gap;
  const std::shared_ptr<tk::ScrollPosition> position;
};

// The items by index, each the widget at its place in the list; a new list
// of widgets updates every shown item.
class LazyListElement final : public tk::LazyViewportElement {
 protected:
  // The index is not checked; it must lie below the count passed to set(), which is the size of
  // this same list.
  tk::WidgetPtr childWidget(std::int64_t index) override {
    return static_cast<const LazyListViewport&>(widget()).items[static_cast<std::size_t>(index)];
  }
};

std::unique_ptr<tk::Element> LazyListViewport::createElement() const { return std::make_unique<LazyListElement>(); }

class LazyItemListState final : public tk::ScrollableStateOf<LazyItemList> {
 public:
  tk::Axis axis() const override { return tk::Axis::vertical; }
  tk::WidgetPtr build(tk::BuildContext&) override {
    return scrollable(tk::make<LazyListViewport>(widget(), position_));
  }

 protected:
  std::shared_ptr<tk::ScrollController> widgetController() const override { return widget().controller; }
};

// ---- the intrinsic box

class RenderIntrinsicSize final : public tk::RenderChildSizedBox {
 public:
  RenderIntrinsicSize(bool width, bool height) : width_(width), height_(height) {}
  void set(bool width, bool height) {
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    markNeedsLayout();
  }

 protected:
  // The width is settled first, because the height is asked for at that width and may depend on
  // it, as with wrapped text. An axis that is already tight is left alone. There must be a child.
  tk::BoxConstraints childConstraints(const tk::BoxConstraints& constraints) override {
    tk::BoxConstraints c = constraints;
    tk::RenderBox& ch = *child();
    if (width_ && !c.hasTightWidth()) c = c.tighten(ch.getMaxIntrinsicWidth(c.maxHeight), std::nullopt);
    if (height_ && !c.hasTightHeight()) c = c.tighten(std::nullopt, ch.getMaxIntrinsicHeight(c.maxWidth));
    return c;
  }

 private:
  bool width_, height_;
};

// ---- the animated pieces

// A proxy that follows an animation controller while it lives.
class RenderFollowing : public tk::RenderProxyBox {
 public:
  explicit RenderFollowing(std::shared_ptr<tk::AnimationController> animation) { follow(std::move(animation)); }
  // The listener captures this object and the controller is shared, so it must be removed before
  // the object goes.
  ~RenderFollowing() override { animation_->removeListener(listener_); }
  void setAnimation(std::shared_ptr<tk::AnimationController> animation) {
    // Rebuilds usually bring the same controller back; returning here spares them a layout or
    // repaint.
    if (animation == animation_) return;
    animation_->removeListener(listener_);
    follow(std::move(animation));
    // The new controller may stand at another value, so the box is brought up to date without
    // waiting for its next step.
    stepped();
  }

 protected:
  // Outside 0 to 1 the reveal would get a negative height or one beyond its child's.
  double value() const { return std::clamp(animation_->value(), 0.0, 1.0); }
  virtual void stepped() = 0;

 private:
  // Must not call stepped() directly: the constructor runs this before the derived part exists,
  // when the pure virtual function has no body to run.
  void follow(std::shared_ptr<tk::AnimationController> animation) {
    animation_ = std::move(animation);
    listener_ = animation_->addListener([this] { stepped(); });
  }

  std::shared_ptr<tk::AnimationController> animation_;
  tk::ListenerId listener_ = 0;
};

class RenderSizeReveal final : public RenderFollowing {
 public:
  using RenderFollowing::RenderFollowing;

  void paint(tk::PaintingContext& context, tk::Offset offset) override {
    tk::RenderBox* c = child();
    if (c == nullptr || size().height <= 0) return;
    // Fully open, nothing sticks out, so the clip is left out.
    if (size().height >= c->size().height) {
      context.paintChild(*c, offset + c->offset());
      return;
    }
    context.pushClipRect(needsCompositing(), offset, paintBounds(),
                         [c](tk::PaintingContext& ctx, tk::Offset o) { ctx.paintChild(*c, o + c->offset()); });
  }

 protected:
  void stepped() override { markNeedsLayout(); }
  void performLayout() override {
    const tk::BoxConstraints& c = constraints();
    tk::RenderBox* ch = child();
    if (ch == nullptr) {
      setSize(c.smallest());
      return;
    }
    ch->layout(c.widthConstraints(), true);
    // The child keeps its full layout and only the box shrinks: a child 120 high at value 0.25
    // gives a box of 30.
    setSize(c.constrain({ch->size().width, ch->size().height * value()}));
  }
  tk::Size computeDryLayout(const tk::BoxConstraints& c) override {
    tk::RenderBox* ch = child();
    if (ch == nullptr) return c.smallest();
    const tk::Size natural = ch->getDryLayout(c.widthConstraints());
    return c.constrain({natural.width, natural.height * value()});
  }
  // Scaled like the layout, so a parent that sizes itself by intrinsic height, as IntrinsicSize
  // does, sees the height shown now and not the full one.
  double computeMinIntrinsicHeight(double width) override {
    return child() != nullptr ? child()->getMinIntrinsicHeight(width) * value() : 0;
  }
  double computeMaxIntrinsicHeight(double width) override {
    return child() != nullptr ? child()->getMaxIntrinsicHeight(width) * value() : 0;
  }
};

class RenderTurning final : public RenderFollowing {
 public:
  RenderTurning(std::shared_ptr<tk::AnimationController> animation, double turns)
      : RenderFollowing(std::move(animation)), turns_(turns) {}
  void setTurns(double turns) {
    if (turns == turns_) return;
    turns_ = turns;
    markNeedsPaint();
  }

  void paint(tk::PaintingContext& context, tk::Offset offset) override {
    tk::RenderBox* c = child();
    if (c == nullptr) return;
    if (angle() == 0) {
      context.paintChild(*c, offset + c->offset());
      return;
    }
    context.pushTransform(needsCompositing(), offset, turn(),
                          [c](tk::PaintingContext& ctx, tk::Offset o) { ctx.paintChild(*c, o + c->offset()); });
  }
  // Has to apply the same turn as paint(), ahead of the child's offset, or positions mapped
  // through it would not match what is drawn.
  void applyPaintTransform(const tk::RenderObject& child, tk::Matrix& transform) const override {
    transform = transform * turn();
    RenderBox::applyPaintTransform(child, transform);
  }

 protected:
  void stepped() override { markNeedsPaint(); }

 private:
  // In radians: half a turn at value 0.5 is a quarter of a circle, pi / 2.
  double angle() const { return turns_ * value() * 2 * std::numbers::pi; }
  // Moves the centre to the origin, rotates, and moves it back; the rotation alone would swing the
  // child about its top left corner.
  tk::Matrix turn() const {
    const double cx = size().width / 2, cy = size().height / 2;
    return tk::Matrix::translation(cx, cy) * tk::Matrix::rotation(angle()) * tk::Matrix::translation(-cx, -cy);
  }

  double turns_;
};

}  // namespace

std::unique_ptr<tk::State> LazyItemList::createState() const { return std::make_unique<LazyItemListState>(); }

std::unique_ptr<tk::RenderObject> IntrinsicSize::createRenderObject(tk::BuildContext&) const {
  return std::make_unique<RenderIntrinsicSize>(width_, height_);
}
// The casts in these update methods rely on each widget being given the render object that its own
// create method made.
void IntrinsicSize::updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const {
  static_cast<RenderIntrinsicSize&>(renderObject).set(width_, height_);
}

std::unique_ptr<tk::RenderObject> SizeReveal::createRenderObject(tk::BuildContext&) const {
  return std::make_unique<RenderSizeReveal>(animation_);
}
void SizeReveal::updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const {
  static_cast<RenderSizeReveal&>(renderObject).setAnimation(animation_);
}

std::unique_ptr<tk::RenderObject> Turning::createRenderObject(tk::BuildContext&) const {
  return std::make_unique<RenderTurning>(animation_, turns_);
}
void Turning::updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const {
  auto& turning = static_cast<RenderTurning&>(renderObject);
  turning.setAnimation(animation_);
  turning.setTurns(turns_);
}

}  // namespace kestrel
