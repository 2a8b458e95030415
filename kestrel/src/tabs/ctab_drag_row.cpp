/*
 * Builds a folder's row of tabs so that they can be dragged and dropped on, shows where a drop
 * would land, and reports where the tabs were drawn. A build wraps the tabs as drag sources under
 * index keys, puts them in a row, lays the drop feedback around it and makes the result a drop
 * target. During a drag the pointer is turned into an insertion gap, held in a notifier in the
 * shared Impl, which drives the tint and the marker without a rebuild. A drop clears that gap,
 * then goes to the host's handler or becomes a reorder within the folder. Geometry is read from
 * the laid-out boxes, so the strip report waits for the end of the frame. Callbacks that may
 * outlive the state are tied to the Impl's lifetime.
 */
#include "kestrel/src/tabs/ctab_drag_row.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "kestrel/src/config/swt_round.h"
#include "kestrel/src/controls/dnd_utils.h"
#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/controls/tracker_session.h"
#include "kestrel/src/tabs/ctabitem_tessel.h"
#include "kestrel/src/tabs/tab_geometry.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "toolkit/animation/animation_controller.h"
#include "toolkit/rendering/painting_context.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {

namespace {

// 90 ms, used both for the tint's fade and for the marker's glide.
constexpr tk::Micros kFeedbackDuration = 90'000;
constexpr double kTintAlpha = 0.12;
// Also sets how far the marker is shifted left so that its middle sits on the gap: 11 / 2 = 5.5.
constexpr double kMarkerWidth = 11;
constexpr double kMarkerHalfBar = 1.5;
constexpr double kMarkerTipDepth = 4;
constexpr double kDragImageOpacity = 0.85;
// A raised surface of elevation 4.
const std::vector<tk::BoxShadow> kElevation4{
    {0x33000000, {0, 2}, 4, -1}, {0x24000000, {0, 4}, 5, 0}, {0x1F000000, {0, 1}, 10, 0}};

// ---- painting layers

// A leaf that paints with its painter, and again whenever `repaint`
// notifies, without a new layout. Its width is `width` when given, else the
// largest allowed; its height the largest allowed. The pointer passes it.
class RenderNotifiedPaint final : public tk::RenderBox {
 public:
  RenderNotifiedPaint(tk::CustomPainterPtr painter, std::shared_ptr<tk::Listenable> repaint,
                      std::optional<double> width)
      : painter_(std::move(painter)), width_(width) {
    listen(std::move(repaint));
  }
  // The notifier is shared and may outlive this box, so the listener has to come off here.
  ~RenderNotifiedPaint() override { listen(nullptr); }

  // Takes over a new widget's values, asking for the least work: a paint for a new painter or
  // notifier, a layout only for a new width.
  void set(tk::CustomPainterPtr painter, std::shared_ptr<tk::Listenable> repaint, std::optional<double> width) {
    const tk::CustomPainter* before = painter_.get();
    const tk::CustomPainter* after = painter.get();
    // Must be worked out before painter_ is replaced. The type test comes before shouldRepaint
    // because the painters there cast the old one to their own type unchecked.
    const bool differs =
        before == nullptr || after == nullptr || typeid(*before) != typeid(*after) || after->shouldRepaint(*before);
    painter_ = std::move(painter);
    // A new notifier repaints even when the painters compare equal, as its value may differ from
    // the old one's and no notification tells of that.
    if (repaint != repaint_) {
      listen(std::move(repaint));
      markNeedsPaint();
    } else if (differs) {
      markNeedsPaint();
    }
    // The width feeds the box's size, so a repaint alone would leave the old size in place.
    if (width != width_) {
      width_ = width;
      markNeedsLayout();
    }
  }

  bool hitTest(tk::HitTestResult&, tk::Offset) override { return false; }
  void paint(tk::PaintingContext& context, tk::Offset offset) override {
    if (!painter_) return;
    tk::Canvas& canvas = context.canvas();
    canvas.save();
    canvas.translate(offset.dx, offset.dy);
    painter_->paint(canvas, size());
    canvas.restore();
  }

 protected:
  void performLayout() override { setSize(computeDryLayout(constraints())); }
  // The infinities are cut down to the largest size allowed. With a width of 11 and a height fixed
  // at 40 the box is 11 by 40.
  tk::Size computeDryLayout(const tk::BoxConstraints& constraints) override {
    return constraints.constrain({width_.value_or(tk::kInfinity), tk::kInfinity});
  }

 private:
  // Moves the subscription from the held notifier to the given one; null only unsubscribes. The
  // old notifier must be left before repaint_ is overwritten, since listener_ is an id that
  // belongs to it.
  void listen(std::shared_ptr<tk::Listenable> repaint) {
    if (repaint_) repaint_->removeListener(listener_);
    repaint_ = std::move(repaint);
    listener_ = repaint_ ? repaint_->addListener(life_.guard([this] { markNeedsPaint(); })) : 0;
  }

  tk::CustomPainterPtr painter_;
  std::shared_ptr<tk::Listenable> repaint_;
  tk::ListenerId listener_ = 0;
  std::optional<double> width_;
  tk::Lifetime life_;
};

// The widget for RenderNotifiedPaint. The painter reads its changing values itself at paint time;
// `repaint` says when to read them again.
class NotifiedPaint final : public tk::LeafRenderObjectWidget {
 public:
  NotifiedPaint(tk::CustomPainterPtr painter, std::shared_ptr<tk::Listenable> repaint,
                std::optional<double> width = std::nullopt)
      : painter_(std::move(painter)), repaint_(std::move(repaint)), width_(width) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    return std::make_unique<RenderNotifiedPaint>(painter_, repaint_, width_);
  }
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const override {
    static_cast<RenderNotifiedPaint&>(renderObject).set(painter_, repaint_, width_);
  }

 private:
  tk::CustomPainterPtr painter_;
  std::shared_ptr<tk::Listenable> repaint_;
  std::optional<double> width_;
};

// The strip tinted in the colour, its alpha scaled by the progress.
class StripTintPainter final : public tk::CustomPainter {
 public:
  StripTintPainter(std::shared_ptr<tk::AnimationController> progress, tk::Color color)
      : progress_(std::move(progress)), color_(color) {}
  void paint(tk::Canvas& canvas, tk::Size size) override {
    const double t = progress_->value();
    if (t <= 0) return;
    // Progress above 1 is capped so the tint never gets stronger than its colour. An alpha of 30
    // at progress 0.5 gives 15.
    const auto alpha = static_cast<std::uint32_t>(std::lround(tk::colorAlpha(color_) * std::min(t, 1.0)));
    canvas.drawRect(tk::Rect::fromLTWH(0, 0, size.width, size.height),
                    tk::Paint::fill(tk::colorWithAlpha(color_, alpha)));
  }
  // The progress value is not compared, as its changes repaint through the notifier. The cast
  // relies on the type test in RenderNotifiedPaint::set.
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    const auto& o = static_cast<const StripTintPainter&>(old);
    return o.color_ != color_ || o.progress_ != progress_;
  }

 private:
  std::shared_ptr<tk::AnimationController> progress_;
  tk::Color color_;
};

// A 3 px bar over the whole height with a triangle pointing in at each end.
class CTabInsertionMarkerPainter final : public tk::CustomPainter {
 public:
  CTabInsertionMarkerPainter(tk::Color color, std::shared_ptr<tk::ValueNotifier<bool>> visible)
      : color_(color), visible_(std::move(visible)) {}
  void paint(tk::Canvas& canvas, tk::Size size) override {
    if (!visible_->value()) return;
    // At the marker's width of 11, m and half are both 5.5: the bar covers 4 to 7 and the
    // triangles span 0 to 11. In a height of 30 their tips reach down to 4 and up to 26.
    const double m = size.width / 2, h = size.height, half = kMarkerWidth / 2;
    const tk::Paint paint = tk::Paint::fill(color_);
    canvas.drawRect(tk::Rect::fromLTRB(m - kMarkerHalfBar, 0, m + kMarkerHalfBar, h), paint);
    tk::Path top;
    top.addPolygon({{m - half, 0}, {m + half, 0}, {m, kMarkerTipDepth}}, true);
    canvas.drawPath(top, paint);
    tk::Path bottom;
    bottom.addPolygon({{m - half, h}, {m + half, h}, {m, h - kMarkerTipDepth}}, true);
    canvas.drawPath(bottom, paint);
  }
  // visible_ is left out because insertionMarker passes the same notifier as the repaint source,
  // and a changed source repaints by itself.
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    return static_cast<const CTabInsertionMarkerPainter&>(old).color_ != color_;
  }

 private:
  tk::Color color_;
  std::shared_ptr<tk::ValueNotifier<bool>> visible_;
};

// One notifier does two jobs: the painter reads it to decide whether to draw, and the render box
// listens to it to know when to paint again. The painter takes its copy before the pointer is
// moved on.
tk::WidgetPtr insertionMarker(tk::Color color, std::shared_ptr<tk::ValueNotifier<bool>> visible) {
  auto painter = std::make_shared<CTabInsertionMarkerPainter>(color, visible);
  return tk::make<NotifiedPaint>(std::move(painter), std::move(visible), kMarkerWidth);
}

// Fills its place and draws its child at (left + shift, 0), the child as
// high as itself; a move of `left` repaints without a layout.
class RenderPaintedAt final : public tk::RenderBox {
 public:
  RenderPaintedAt(std::shared_ptr<tk::ValueNotifier<double>> left, double shift) : shift_(shift) {
    listen(std::move(left));
  }
  ~RenderPaintedAt() override { listen(nullptr); }

  // Calls moved() whatever changed: a new notifier may already hold another value, and it will not
  // notify for that. moved() does nothing when the place is the same.
  void set(std::shared_ptr<tk::ValueNotifier<double>> left, double shift) {
    if (left != left_) listen(std::move(left));
    if (shift != shift_) shift_ = shift;
    moved();
  }

  std::size_t maxChildren() const override { return 1; }
  void paint(tk::PaintingContext& context, tk::Offset offset) override {
    if (tk::RenderBox* c = child()) context.paintChild(*c, offset + c->offset());
  }

 protected:
  void performLayout() override {
    setSize(constraints().biggest());
    if (tk::RenderBox* c = child()) {
      // The child chooses its own width but must take the full height, which makes the marker as
      // tall as the strip.
      c->layout(tk::BoxConstraints{0, tk::kInfinity, size().height, size().height});
      c->parentDataAs<tk::BoxParentData>().offset = at();
    }
  }
  tk::Size computeDryLayout(const tk::BoxConstraints& constraints) override { return constraints.biggest(); }

 private:
  // For a gap at x = 100 and a shift of -5.5 the child starts at 94.5, so an 11 wide marker is
  // centred on 100.
  tk::Offset at() const { return {(left_ ? left_->value() : 0) + shift_, 0}; }
  // The child's place is its paint transform too, so hit tests follow it.
  void moved() {
    tk::RenderBox* c = child();
    // The notifier can fire before a child is attached. Nothing is lost then, as performLayout
    // reads the current value through at().
    if (c == nullptr || c->parentData() == nullptr) return;
    auto& data = c->parentDataAs<tk::BoxParentData>();
    if (data.offset == at()) return;
    data.offset = at();
    markNeedsPaint();
  }
  void listen(std::shared_ptr<tk::ValueNotifier<double>> left) {
    if (left_) left_->removeListener(listener_);
    left_ = std::move(left);
    listener_ = left_ ? left_->addListener(life_.guard([this] { moved(); })) : 0;
  }

  std::shared_ptr<tk::ValueNotifier<double>> left_;
  double shift_;
  tk::ListenerId listener_ = 0;
  tk::Lifetime life_;
};

class PaintedAt final : public tk::SingleChildRenderObjectWidget {
 public:
  PaintedAt(std::shared_ptr<tk::ValueNotifier<double>> left, double shift, tk::WidgetPtr child)
      : SingleChildRenderObjectWidget(std::move(child)), left_(std::move(left)), shift_(shift) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    return std::make_unique<RenderPaintedAt>(left_, shift_);
  }
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const override {
    static_cast<RenderPaintedAt&>(renderObject).set(left_, shift_);
  }

 private:
  std::shared_ptr<tk::ValueNotifier<double>> left_;
  double shift_;
};

// ---- the plain row

// A row whose layouts the strip report counts.
class TabRow final : public tk::Flex {
 public:
  // The horizontal config is kept here as well as passed to the base, because createRenderObject
  // builds a RenderTabRow of its own from it.
  TabRow(tk::RenderFlex::Config config, std::vector<tk::WidgetPtr> children, tk::KeyPtr key)
      : Flex(tk::Row::withAxis(config, tk::Axis::horizontal), std::move(children), std::move(key)),
        config_(tk::Row::withAxis(config, tk::Axis::horizontal)) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    return std::make_unique<RenderTabRow>(config_);
  }

 private:
  tk::RenderFlex::Config config_;
};

// ---- the drop feedback

using GapNotifier = tk::ValueNotifier<std::optional<std::int64_t>>;

// While a drag is over the strip: the strip tinted, and a marker at the
// insertion gap that shows in place on the first gap and glides to later ones.
class StripDropFeedback final : public tk::StatefulWidget {
 public:
  // In the initializers the name inside the parentheses is the parameter, not the member of the
  // same name.
  StripDropFeedback(std::shared_ptr<GapNotifier> gap, std::function<double(std::int64_t)> gapLeft, tk::WidgetPtr child)
      : gap(std::move(gap)), gapLeft(std::move(gapLeft)), child(std::move(child)) {}
  std::unique_ptr<tk::State> createState() const override;

  // The insertion gap under the drag, from 0 to the tab count, or none while no gap is shown.
  const std::shared_ptr<GapNotifier> gap;
  // Gives a gap's x within the row. It is asked at the moment the gap changes, so it sees the
  // current layout.
  const std::function<double(std::int64_t)> gapLeft;
  const tk::WidgetPtr child;
};

// Turns changes of the gap into two animations. The tint fades in and out with the gap's presence;
// the marker's x lives in markerLeft_, which slid() moves between slideFrom_ and slideTo_. None of
// this calls for a rebuild, since the painting layers listen to the notifiers directly.
class StripDropFeedbackState final : public tk::StateOf<StripDropFeedback> {
 public:
  void initState() override {
    slideListener_ = slide_->addListener(life_.guard([this] { slid(); }));
    listenTo(widget().gap);
  }
  // Moves the subscription only when the notifier is another one. A new gapLeft needs no handling,
  // as gapChanged reads it from the current widget.
  void didUpdateWidget(const tk::StatefulWidget& old) override {
    if (static_cast<const StripDropFeedback&>(old).gap != widget().gap) listenTo(widget().gap);
  }
  // The listeners come off and both animations stop before the lifetime ends and the base is
  // disposed, so no tick reaches a disposed state.
  void dispose() override {
    listenTo(nullptr);
    slide_->removeListener(slideListener_);
    tint_->stop();
    slide_->stop();
    life_.end();
    tk::State::dispose();
  }

  tk::WidgetPtr build(tk::BuildContext& context) override {
    const tk::Color color = themeRecordOf<CTabFolderThemeExtension>(context).tabHighlightColor;
    // The tint ignores the pointer and has its own repaint boundary, so a fade neither takes
    // presses from the tabs nor makes them paint again.
    const tk::WidgetPtr tint =
        tk::Positioned::fill(tk::make<tk::IgnorePointer>(tk::make<tk::RepaintBoundary>(tk::make<NotifiedPaint>(
            std::make_shared<StripTintPainter>(tint_, tk::colorWithOpacity(color, kTintAlpha)), tint_))));
    // The inner boundary keeps the marker's picture apart from its position: a glide moves it
    // without drawing the bar and triangles anew.
    const tk::WidgetPtr marker =
        tk::Positioned::fill(tk::make<tk::IgnorePointer>(tk::make<tk::RepaintBoundary>(tk::make<PaintedAt>(
            markerLeft_, -kMarkerWidth / 2, tk::make<tk::RepaintBoundary>(insertionMarker(color, markerShown_))))));
    // The order matters: tint below the tabs, marker above them. Clipping is off because at gap 0
    // the marker starts at -5.5 and would lose its left half.
    return tk::make<tk::Stack>(std::vector<tk::WidgetPtr>{tint, widget().child, marker}, tk::Alignment::topLeft(),
                               tk::StackFit::loose, tk::Clip::none);
  }

 private:
  void listenTo(std::shared_ptr<GapNotifier> gap) {
    if (gap_) gap_->removeListener(gapListener_);
    gap_ = std::move(gap);
    gapListener_ = gap_ ? gap_->addListener(life_.guard([this] { gapChanged(); })) : 0;
  }

  // With no gap the tint fades out while the marker goes at once. With a gap the marker either
  // appears in place or glides from where it is.
  void gapChanged() {
    const std::optional<std::int64_t> gap = gap_->value();
    if (!gap) {
      tint_->reverse();
      markerShown_->setValue(false);
      return;
    }
    tint_->forward();
    const double x = widget().gapLeft ? widget().gapLeft(*gap) : 0;
    if (!markerShown_->value()) {
      // Both ends get the same x, so a glide still running from before the marker was hidden can
      // only put it at x.
      slideFrom_ = slideTo_ = x;
      markerLeft_->setValue(x);
      markerShown_->setValue(true);
    } else if (x != slideTo_) {
      // Starts from where the marker is now. If a glide from 0 to 100 has reached 60 and the gap
      // moves to 200, the new one runs from 60 to 200 without a jump. Both ends are set before the
      // animation is reset, because slid() reads them on a tick.
      slideFrom_ = markerLeft_->value();
      slideTo_ = x;
      slide_->setValue(0);
      slide_->forward();
    }
  }

  // The eased progress picks a point between the ends: from 100 to 200, an eased value of 0.75
  // gives 175.
  void slid() { markerLeft_->setValue(slideFrom_ + (slideTo_ - slideFrom_) * tk::curves::easeOut(slide_->value())); }

  std::shared_ptr<tk::AnimationController> tint_ = std::make_shared<tk::AnimationController>(kFeedbackDuration);
  std::shared_ptr<tk::AnimationController> slide_ = std::make_shared<tk::AnimationController>(kFeedbackDuration);
  std::shared_ptr<tk::ValueNotifier<double>> markerLeft_ = std::make_shared<tk::ValueNotifier<double>>(0.0);
  std::shared_ptr<tk::ValueNotifier<bool>> markerShown_ = std::make_shared<tk::ValueNotifier<bool>>(false);
  double slideFrom_ = 0, slideTo_ = 0;
  std::shared_ptr<GapNotifier> gap_;
  tk::ListenerId gapListener_ = 0, slideListener_ = 0;
  tk::Lifetime life_;
};

std::unique_ptr<tk::State> StripDropFeedback::createState() const { return std::make_unique<StripDropFeedbackState>(); }

}  // namespace

// ---- the drag row

struct TabDragRowState::Impl {
  // Keeps requests made within one frame down to a single callback.
  bool reportScheduled = false;
  // Finds the row's render box for the hit tests and the strip report, so whichever row is built
  // has to carry it.
  const tk::GlobalKeyPtr rowKey = std::make_shared<const tk::GlobalKey>();
  // Key i names whatever tab is at index i; never removed.
  std::vector<tk::GlobalKeyPtr> itemKeys;
  // Each index's draggable tab as last built, and what it was built from:
  // a tab that did not change keeps its widget, so a build of many tabs
  // updates only those that did.
  struct Built {
    // The tab as the config gave it, compared by pointer to see whether the slot is still good.
    tk::WidgetPtr tab;
    std::optional<std::int64_t> itemId;
    // The finished marker scope around the draggable tab; null in a new slot, which makes build
    // fill it.
    tk::WidgetPtr widget;
  };
  std::vector<Built> built;
  // What every slot in `built` was made with besides its tab and item.
  struct Source {
    // 0 when there is no folder.
    std::int64_t folderId = 0;
    std::optional<bool> dragSource;
    std::optional<std::int64_t> dragSourceId;
    // The drag image captures this colour when its tab is built, so a theme change must rebuild
    // the slots.
    tk::Color surface = 0;
    bool operator==(const Source&) const = default;
  };
  Source source;
  // The gap a drop would insert at. Drag moves write it, and leaving or dropping clears it.
  HoverTracker<std::int64_t> gap;
  // Where the pointer last went down on the row, in global coordinates; read when a drag asks for
  // its starting point.
  std::optional<tk::Offset> lastDown;
  // The last report's tabs, the room kept for the next.
  std::vector<DrawnTab> drawn;
  tk::Lifetime life;
};

std::unique_ptr<tk::State> TabDragRow::createState() const { return std::make_unique<TabDragRowState>(); }

// Shared ownership lets build hand out a pointer to the gap notifier that keeps the whole Impl
// alive.
void TabDragRowState::initState() { impl_ = std::make_shared<Impl>(); }

// Ending the lifetime first turns callbacks still queued or held elsewhere into no-ops.
void TabDragRowState::dispose() {
  impl_->life.end();
  tk::State::dispose();
}

void TabDragRowState::scheduleStripReport() {
  if (!impl_ || impl_->reportScheduled) return;
  impl_->reportScheduled = true;
  tk::WidgetsBinding::instance().addPostFrameCallback(impl_->life.guard([this](tk::Micros) {
    // Cleared before the report runs, since reportStripLayout may need to schedule another try and
    // would be refused while the flag is set.
    impl_->reportScheduled = false;
    if (mounted()) reportStripLayout();
  }));
}

// Sends a report only when it is complete. If the row has another number of children than there
// are tabs, or a tab has no size yet, it returns without calling the handler.
void TabDragRowState::reportStripLayout() {
  const TabDragRow::Config& config = widget().config;
  // The row's children are the tabs' marker scopes, in folder order: read
  // in one pass rather than found by key.
  const tk::RenderBox* rowBox = row();
  const std::size_t n = config.tabs.size();
  if (rowBox == nullptr || rowBox->children().size() != n) return;
  std::vector<DrawnTab>& tabs = impl_->drawn;
  tabs.resize(n);
  DrawnTab* drawn = tabs.data();
  for (const tk::RenderObject* child : rowBox->children()) {
    // The unchecked cast holds because build wraps each tab in a TabMarkerScope before it goes
    // into the row.
    const auto& box = static_cast<const RenderTabMarkerScope&>(*child);
    // Waits for the next request rather than forcing one.
    if (!box.attached() || !box.hasSize()) return;
    // Most tabs have no markers: those without the call.
    *drawn++ = box.hasMarkers() ? markedIn(box) : DrawnTab{&box, nullptr, false};
  }
  // False from the handler means it could not take the report yet, so it is tried again after the
  // next frame.
  if (config.onStripLayout && !config.onStripLayout(tabs)) scheduleStripReport();
}

tk::RenderBox* TabDragRowState::row() const {
  return dynamic_cast<tk::RenderBox*>(impl_->rowKey->currentRenderObject());
}

tk::RenderBox* TabDragRowState::itemBox(std::size_t index) const {
  if (index >= impl_->itemKeys.size()) return nullptr;
  // The key sits on the tab's marker scope, a box.
  return static_cast<tk::RenderBox*>(impl_->itemKeys[index]->currentRenderObject());
}

// The left edge of a tab in the row's coordinates: its origin is mapped to global and back into
// the row, which accounts for whatever lies between the two boxes. None when the tab is not laid
// out.
std::optional<double> TabDragRowState::itemLeft(const tk::RenderBox& row, std::size_t index) const {
  const tk::RenderBox* box = itemBox(index);
  if (!laidOutBox(box)) return std::nullopt;
  const std::optional<tk::Offset> at = localOf(row, box->getTransformTo(nullptr).mapPoint({0, 0}));
  if (!at) return std::nullopt;
  return at->dx;
}

// The first tab whose middle lies right of the point gives the gap. With three tabs 100 wide, x =
// 149 gives 1, x = 150 gives 2 and x = 260 gives 3, the end. A row without layout also gives the
// end.
std::int64_t TabDragRowState::insertIndexAt(tk::Offset global) const {
  const std::size_t n = widget().config.tabs.size();
  const tk::RenderBox* rowBox = row();
  const std::optional<tk::Offset> at = laidOutBox(rowBox) ? localOf(*rowBox, global) : std::nullopt;
  if (!at) return static_cast<std::int64_t>(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::optional<double> left = itemLeft(*rowBox, i);
    if (!left) continue;
    if (at->dx < *left + itemBox(i)->size().width / 2) return static_cast<std::int64_t>(i);
  }
  return static_cast<std::int64_t>(n);
}

// Unlike insertIndexAt this needs the point within a tab. The left edge counts and the right one
// does not, so a shared edge belongs to the tab on its right. Past the last tab, or on a tab
// without an id, the result is none.
std::optional<std::int64_t> TabDragRowState::itemIdAt(tk::Offset global) const {
  const TabDragRow::Config& config = widget().config;
  const tk::RenderBox* rowBox = row();
  const std::optional<tk::Offset> at = laidOutBox(rowBox) ? localOf(*rowBox, global) : std::nullopt;
  if (!at) return std::nullopt;
  // The id list may be shorter than the tabs; tabs beyond it have no id to give.
  const std::size_t n = std::min(config.tabs.size(), config.itemIds.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::optional<double> left = itemLeft(*rowBox, i);
    if (!left) continue;
    if (*left <= at->dx && at->dx < *left + itemBox(i)->size().width && config.itemIds[i]) return config.itemIds[i];
  }
  return std::nullopt;
}

// The inverse of insertIndexAt, for the marker: a gap before a tab is that tab's left edge, and
// the gap at the end is the last tab's right edge. With three tabs 100 wide, gap 1 is at 100 and
// gap 3 at 300. Negative gaps count as 0, and missing layout gives 0.
double TabDragRowState::gapLeft(std::int64_t gap) const {
  const std::size_t n = widget().config.tabs.size();
  const tk::RenderBox* rowBox = row();
  if (!laidOutBox(rowBox) || n == 0) return 0;
  const auto g = static_cast<std::size_t>(std::max<std::int64_t>(gap, 0));
  if (g < n) return itemLeft(*rowBox, g).value_or(0);
  const std::optional<double> left = itemLeft(*rowBox, n - 1);
  return left ? *left + itemBox(n - 1)->size().width : 0;
}

std::optional<std::int64_t> TabDragRowState::gap() const { return impl_->gap.hovered.value(); }

void TabDragRowState::ensureItemKeys(std::size_t n) {
  while (impl_->itemKeys.size() < n) impl_->itemKeys.push_back(std::make_shared<const tk::GlobalKey>());
}

void TabDragRowState::handleDrop(const DndDragPayload& payload, std::optional<std::int64_t> index,
                                 std::optional<std::int64_t> itemId, tk::Offset point) {
  // Comes before the early returns below, so the marker and tint go away however the drop ends.
  impl_->gap.update(std::nullopt);
  if (TrackerSession::instance().tracking().value()) return;
  const TabDragRow::Config& config = widget().config;
  const auto n = static_cast<std::int64_t>(config.tabs.size());
  // A drop without an index goes to the end. The range includes n, as this is a gap and not a
  // tab's index.
  const std::int64_t target = std::clamp<std::int64_t>(index.value_or(n), 0, n);
  if (!config.folder) return;
  // A host with a drop target gets the drop and decides what to do; no reorder is made here. An
  // item id of 0 is what resolveItemId returns for no tab, so it is passed on as none.
  if (config.folder->dropTargetId) {
    if (config.onTabDrop) config.onTabDrop(target, itemId && *itemId != 0 ? itemId : std::nullopt, point);
    return;
  }
  // Without a host drop target only a tab of this folder moves. The
  // payload names the dragged tab by its item.
  if (payload.sourceId != config.folder->id || !payload.itemId) return;
  const auto dragged = std::find(config.itemIds.begin(), config.itemIds.end(), payload.itemId);
  const auto from = static_cast<std::int64_t>(dragged - config.itemIds.begin());
  // An id that is not found gives `from` the size of the id list, and a list longer than the tabs
  // could give an index past them; both stop here.
  if (dragged == config.itemIds.end() || from >= n) return;
  // Taking the tab out moves later gaps down by one. Tab 1 dropped at gap 3 ends at index 2; at
  // gap 1 or 2 it stays at 1 and nothing is raised. Tab 3 dropped at gap 1 ends at 1.
  const std::int64_t to = target > from ? target - 1 : target;
  if (to != from && config.onTabReorder) config.onTabReorder(from, to);
}

// Makes the tab at the index a drag source; without a folder it is returned as it is. build keeps
// the result over many builds, so the callbacks capture the index and read the config when they
// run.
tk::WidgetPtr TabDragRowState::draggableTab(std::size_t index, tk::Color surface) {
  const TabDragRow::Config& config = widget().config;
  const tk::WidgetPtr& tab = config.tabs[index];
  if (!config.folder) return tab;
  const std::optional<std::int64_t> itemId = index < config.itemIds.size() ? config.itemIds[index] : std::nullopt;
  const tk::Lifetime::Watch alive = impl_->life.watch();

  // Gives the host's drag detection a button 1 event at the press, in the folder's coordinates. If
  // the tab has no layout or no point can be found, the offset keeps its default.
  DragDetectPayload detect = [this, alive, index]() {
    VEvent event;
    event.button = 1;
    tk::Offset at;
    if (alive.alive()) {
      const TabDragRow::Config& now = widget().config;
      const tk::RenderBox* box = itemBox(index);
      if (laidOutBox(box) && now.dragPointFor) {
        if (const auto point = now.dragPointFor(globalRect(*box), impl_->lastDown)) at = *point;
      }
    }
    event.x = swtRound(at.dx);
    event.y = swtRound(at.dy);
    return event;
  };

  FeedbackBuilder image = [this, alive, index, surface](const tk::WidgetPtr& child) -> tk::WidgetPtr {
    const TabDragRow::Config& now = widget().config;
    const tk::RenderBox* box = alive.alive() ? itemBox(index) : nullptr;
    const bool sized = box != nullptr && box->hasSize();
    // The drag image copies the tab's size in the row. Before the tab has one, the row height
    // stands in and the width is left open.
    const double height = sized ? box->size().height : now.rowHeight;
    tk::WidgetPtr shown = tk::make<tk::SizedBox>(std::nullopt, height, tk::make<tk::Opacity>(kDragImageOpacity, child));
    if (now.clipToShownHeight) shown = now.clipToShownHeight(std::move(shown), height);
    shown =
        tk::make<tk::SizedBox>(sized ? std::optional(box->size().width) : std::nullopt, std::nullopt, std::move(shown));
    tk::BoxDecoration raised;
    raised.color = surface;
    raised.boxShadow = kElevation4;
    return tk::make<tk::DecoratedBox>(raised, std::move(shown));
  };

  DraggableOptions options;
  options.alwaysDraggable = true;
  // onDragBegin runs before onTabDragStarted, and both come from the config of the moment, which
  // may be newer than this tab's build.
  options.onDragStarted = impl_->life.guard([this, index] {
    const TabDragRow::Config& now = widget().config;
    if (now.onDragBegin) now.onDragBegin();
    if (now.onTabDragStarted) now.onTabDragStarted(static_cast<std::int64_t>(index));
  });
  // handleDrop recognises a tab of its own folder by this folder id and finds its index again by
  // the item id.
  return wrapDraggable(tab, DndDragPayload{config.folder->id, itemId}, std::move(detect), std::move(image),
                       config.folder, std::move(options));
}

tk::WidgetPtr TabDragRowState::build(tk::BuildContext& context) {
  const TabDragRow::Config& config = widget().config;
  const std::size_t n = config.tabs.size();
  ensureItemKeys(n);
  // Each build may move tabs, so each asks for a report; the flag merges repeated requests.
  scheduleStripReport();

  std::vector<tk::WidgetPtr> children;
  children.reserve(n);
  // Slots past the new count are dropped, and added ones start without a widget, so they get built
  // below.
  impl_->built.resize(n);
  const std::optional<ThemeData> theme = Theme::maybeOf(context);
  const tk::Color surface = theme ? theme->pageBackground() : tk::colors::transparent;
  const VControl* folder = config.folder.get();
  const Impl::Source source{folder ? folder->id : 0, folder ? folder->dragSource : std::nullopt,
                            folder ? folder->dragSourceId : std::nullopt, surface};
  // Another folder source rebuilds every slot.
  const bool sameSource = source == impl_->source;
  impl_->source = source;
  for (std::size_t i = 0; i < n; ++i) {
    Impl::Built& slot = impl_->built[i];
    const std::optional<std::int64_t> itemId = i < config.itemIds.size() ? config.itemIds[i] : std::nullopt;
    // Slots go by index. When two tabs swap places both slots differ from their new tab and are
    // rebuilt, which also gives their callbacks the right index; the tabs around them keep their
    // widgets.
    if (!sameSource || !slot.widget || slot.tab != config.tabs[i] || slot.itemId != itemId) {
      slot = Impl::Built{config.tabs[i], itemId, nullptr};
      slot.widget = tk::make<TabMarkerScope>(draggableTab(i, surface), impl_->itemKeys[i]);
    }
    children.push_back(slot.widget);
  }
  tk::WidgetPtr row;
  if (config.buildCompressedRow) {
    // The compressed row gets the same key and children as the plain one, since row() and the
    // strip report look for them in either.
    row = config.buildCompressedRow(impl_->rowKey, std::move(children));
  } else {
    tk::RenderFlex::Config plain;
    plain.mainAxisSize = tk::MainAxisSize::min;
    plain.crossAxisAlignment = tk::CrossAxisAlignment::center;
    row = tk::make<TabRow>(plain, std::move(children), impl_->rowKey);
  }

  tk::Listener::Callbacks presses;
  // Noted on the press because the drag is recognised later, when the pointer may have moved away
  // from where it started.
  presses.onPointerDown =
      impl_->life.guard([this](const tk::PointerEvent& event) { impl_->lastDown = event.original().position; });
  const tk::WidgetPtr listened = tk::make<tk::Listener>(std::move(presses), std::move(row));
  // Points at the notifier inside the Impl but shares the Impl's ownership. The address is the
  // same in each build, so the feedback state keeps its subscription.
  const std::shared_ptr<GapNotifier> gap(impl_, &impl_->gap.hovered);
  const tk::Lifetime::Watch alive = impl_->life.watch();
  const tk::WidgetPtr feedback = tk::make<StripDropFeedback>(
      gap, [this, alive](std::int64_t g) { return alive.alive() ? gapLeft(g) : 0.0; },
      tk::make<tk::RepaintBoundary>(listened));
  // The row height is a minimum here; the strip may grow taller.
  tk::WidgetPtr strip =
      tk::make<tk::ConstrainedBox>(tk::BoxConstraints{0, tk::kInfinity, config.rowHeight, tk::kInfinity}, feedback);
  if (config.buildStrip) strip = config.buildStrip(std::move(strip));
  // Without a folder there is nothing to drop on, so the strip goes out without a drop target.
  if (!config.folder) return strip;

  DropTargetOptions options;
  options.alwaysAccepts = true;
  options.alwaysResolves = true;
  // Also moves the marker: working out the index during a drag updates the gap when the config
  // shows one. The tracker drops repeats, so moving within the same gap notifies nobody.
  options.resolveIndex = [this, alive](const DragDetails& details) -> std::int64_t {
    if (!alive.alive()) return 0;
    const std::int64_t index = insertIndexAt(details.position);
    if (widget().config.showsGap) impl_->gap.update(index);
    return index;
  };
  // 0 stands for no tab under the pointer; handleDrop turns it back into none.
  options.resolveItemId = [this, alive](const DragDetails& details) -> std::int64_t {
    return alive.alive() ? itemIdAt(details.position).value_or(0) : 0;
  };
  options.resolvePosition = [this, alive](const DragDetails& details) -> std::optional<tk::Offset> {
    if (!alive.alive() || !widget().config.folderPointFor) return std::nullopt;
    return widget().config.folderPointFor(details.position);
  };
  // A drag that leaves without dropping never reaches handleDrop, so the gap is cleared here too.
  options.onLeave = impl_->life.guard([this] { impl_->gap.update(std::nullopt); });
  DropHandler onDrop = impl_->life.guard([this](const DndDragPayload& payload, std::optional<std::int64_t> index,
                                                std::optional<std::int64_t> itemId,
                                                tk::Offset point) { handleDrop(payload, index, itemId, point); });
  return wrapDropTarget(std::move(strip), std::move(onDrop), *config.folder, std::move(options));
}

}  // namespace kestrel
