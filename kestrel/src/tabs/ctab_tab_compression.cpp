/*
 * Fits the tabs of a folder's bar into the width at hand: labels shrink first, then tabs are
 * hidden, with the selected one kept. A label measures its smallest and full widths up front and
 * hands them to the row as intrinsic widths; the row turns these into tab widths, and the label
 * then picks its text from the room it was given. After placing the tabs, the row publishes its
 * spare width, which the chevron box listens to and paints by, so the chevron follows the tabs
 * without a layout of its own. News of overflow waits until the frame is over, while moved tab
 * rectangles are told during layout.
 */
#include "kestrel/src/tabs/ctab_tab_compression.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/images/cached_text.h"
#include "kestrel/src/images/mnemonic_text.h"
#include "kestrel/src/images/text_utils.h"
#include "kestrel/src/tabs/ctabitem_tessel.h"
#include "toolkit/foundation/lifetime.h"
#include "toolkit/rendering/painting_context.h"
#include "toolkit/text/text_segments.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/layout_builder.h"

namespace kestrel {
namespace {

constexpr std::u16string_view kDots = u"...";
// How much wider than its room a label may be before it is shortened.
constexpr double kShortenSlack = 0.5;
// The chevron sits this far behind the last shown tab.
constexpr double kChevronGap = 3;
// A clip this large cuts nothing.
constexpr double kNoCut = 1e9;

// Overflow is plain clipping because the dots are added by ctabShortenText, which measures them as
// part of the label.
TextSetup oneCentredLine() {
  TextSetup setup;
  setup.align = tk::TextAlign::center;
  setup.softWrap = false;
  setup.maxLines = 1;
  setup.overflow = TextOverflow::clip;
  return setup;
}

}  // namespace

// ---- switches

bool ctabTabScroll() { return getConfigFlags()->ctabfolder_tab_scroll.value_or(true); }

// Scrolling wins: the chevron flag counts only once scrolling is switched off. With neither flag
// set this is false, as scrolling defaults to on.
bool ctabChevronAfterTabs() {
  return !ctabTabScroll() && getConfigFlags()->ctabfolder_chevron_after_tabs.value_or(false);
}

// ---- label helpers

tk::Size measureTabLabel(const std::u16string& text, const tk::TextStyle& style) {
  return singleLineTextSize(text, style);
}

// Fixes the width alone; the height is left to the child and its constraints.
tk::WidgetPtr reserveTabLabelWidth(tk::WidgetPtr child, double width) {
  return tk::make<tk::SizedBox>(width, std::nullopt, std::move(child));
}

std::optional<std::u16string> ctabMinimumLabel(const std::u16string& text, std::int64_t n) {
  // A negative count from the host keeps no label, as 0 does.
  if (n <= 0) return std::nullopt;
  // Counted in graphemes, not UTF-16 units, so that a surrogate pair or a combining sequence is
  // never split.
  if (tk::graphemeCount(text) <= n) return text;
  // The three dots count towards n once n is above 4. For "Settings", n = 6 gives "Set..." and n =
  // 3 gives "Set" without dots.
  const std::int64_t m = n >= 4 ? n - 3 : n;
  std::u16string label(tk::firstGraphemes(text, m));
  if (n > 4) label += kDots;
  return label;
}

// Finds the longest run of leading graphemes that fits together with the dots, dropping one
// grapheme per step from the end. If a letter and a dot each measure 10, "Editor" (60) in a width
// of 50 becomes "Ed...", as 20 + 30 is the first sum that fits.
std::u16string ctabShortenText(const std::u16string& text, const std::function<double(const std::u16string&)>& measure,
                               double width) {
  if (measure(text) <= width) return text;
  const std::vector<std::int64_t> bounds = tk::graphemeBoundaries(text);
  const std::size_t count = bounds.empty() ? 0 : bounds.size() - 1;
  // An empty text has no first grapheme to fall back on, so it has to leave before bounds[1] is
  // read at the end.
  if (count == 0) return text;
  const double dots = measure(std::u16string(kDots));
  // The index is unsigned, so the loop has to stop at 1. A text of a single grapheme skips it
  // altogether.
  for (std::size_t j = count - 1; j >= 1; --j) {
    std::u16string candidate = text.substr(0, static_cast<std::size_t>(bounds[j]));
    if (measure(candidate) + dots <= width) return candidate + std::u16string(kDots);
  }
  // Not even one grapheme fits beside the dots: the first one stands alone, and may be wider than
  // the room.
  return text.substr(0, static_cast<std::size_t>(bounds[1]));
}

// ---- label intrinsics

RenderLabelIntrinsics::RenderLabelIntrinsics(double minWidth, double maxWidth, double height)
    : minWidth_(minWidth), maxWidth_(maxWidth), height_(height) {}

// Marking for layout does more than lay out this box: the row reads a tab's cached smallest width
// again when that tab needs layout, so a silent change here would leave the old width in use.
// Equal values return early to keep unchanged tabs out of the layout.
void RenderLabelIntrinsics::setMinWidth(double value) {
  if (value == minWidth_) return;
  minWidth_ = value;
  markNeedsLayout();
}

void RenderLabelIntrinsics::setMaxWidth(double value) {
  if (value == maxWidth_) return;
  maxWidth_ = value;
  markNeedsLayout();
}

void RenderLabelIntrinsics::setHeight(double value) {
  if (value == height_) return;
  height_ = value;
  markNeedsLayout();
}

double RenderLabelIntrinsics::computeMinIntrinsicWidth(double) { return minWidth_; }
double RenderLabelIntrinsics::computeMaxIntrinsicWidth(double) { return maxWidth_; }
double RenderLabelIntrinsics::computeMinIntrinsicHeight(double) { return height_; }
double RenderLabelIntrinsics::computeMaxIntrinsicHeight(double) { return height_; }

// Asks for the full label width and lets the constraints cut it down; the smallest width plays a
// part only in the intrinsic queries.
tk::Size RenderLabelIntrinsics::computeDryLayout(const tk::BoxConstraints& constraints) {
  return constraints.constrain({maxWidth_, height_});
}

std::unique_ptr<tk::RenderObject> LabelIntrinsics::createRenderObject(tk::BuildContext&) const {
  return std::make_unique<RenderLabelIntrinsics>(minWidth, maxWidth, height);
}

void LabelIntrinsics::updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const {
  auto& box = static_cast<RenderLabelIntrinsics&>(renderObject);
  box.setMinWidth(minWidth);
  box.setMaxWidth(maxWidth);
  box.setHeight(height);
}

// ---- labels

tk::WidgetPtr shrinkableTabLabel(const std::u16string& text, const tk::TextStyle& drawing,
                                 const tk::TextStyle& measuring, std::int64_t minimumCharacters) {
  // Widths are taken from the text without its mnemonic marking, since the marking takes no room
  // of its own in the label.
  const std::u16string shown = parseMnemonic(text).text;
  const tk::Size full = measureTabLabel(shown, measuring);
  const std::optional<std::u16string> minimum = ctabMinimumLabel(shown, minimumCharacters);
  // Without a minimum label the text may vanish entirely, leaving the tab's smallest width to
  // whatever else it holds.
  const double minimumWidth = minimum ? measureTabLabel(*minimum, measuring).width : 0;

  // Runs during layout, once the room is known, and again when the constraints change. Everything
  // is captured by value because the function's arguments are gone by then.
  auto build = [text, shown, drawing, measuring, fullWidth = full.width](tk::BuildContext&,
                                                                         const tk::BoxConstraints& constraints) {
    const double room = constraints.maxWidth;
    // Within the slack the label stays whole: at a room of 80 a label of 80.3 is kept, one of 80.6
    // is shortened. An unbounded room keeps it whole too.
    if (!(fullWidth > room + kShortenSlack)) {
      return reserveTabLabelWidth(tk::make<MnemonicText>(text, drawing, oneCentredLine()), fullWidth);
    }
    const auto measure = singleLineTextSizes(measuring);
    const std::u16string shortened = ctabShortenText(
        shown, [&](const std::u16string& t) { return measure(t).width; }, room);
    // The shortened label is drawn from the stripped text, so it shows no mnemonic. The marker
    // around it lets others tell it from a full label.
    tk::WidgetPtr plain = tk::make<ColorCachedText>(shortened, drawing, oneCentredLine());
    return tk::WidgetPtr(tk::make<TabMarker>(kCtabShortenedLabelMarker, tk::HitTestBehavior::deferToChild,
                                             reserveTabLabelWidth(std::move(plain), measure(shortened).width)));
  };
  // The widths are answered from the measurements above, because the builder's content depends on
  // a room that is not yet settled when the row asks. They are rounded up so that a tab given its
  // natural width has room for the whole label: 57.2 is reported as 58.
  return tk::make<LabelIntrinsics>(std::ceil(minimumWidth), std::ceil(full.width), full.height,
                                   tk::make<tk::LayoutBuilder>(std::move(build)));
}

// The label that does not shrink: it reserves its full width, measured in `measuring` even though
// it is drawn in `drawing`, so a change of the drawing style alone leaves the width as it was.
tk::WidgetPtr tabLabel(const std::u16string& text, const tk::TextStyle& drawing, const tk::TextStyle& measuring) {
  const double width = measureTabLabel(parseMnemonic(text).text, measuring).width;
  return reserveTabLabelWidth(tk::make<MnemonicText>(text, drawing, oneCentredLine()), width);
}

// ---- the compressed row

namespace {

// Where a tab lies in the row, and whether it is painted and hit; and its
// smallest width at the height it was read for.
struct TabSlot : tk::BoxParentData {
  bool shown = true;
  double minWidth = 0;
  // NAN equals no height, so the first query after the slot is made does read the tab.
  double minWidthAt = NAN;
};

// The tab's smallest width, read again only for a tab to be laid out:
// whatever changes that width marks the tab, and so the row, for layout, and
// the row lays out before its tabs. A selection change reads none of the
// hidden tabs.
double minWidthOf(tk::RenderBox& tab, double height) {
  auto& slot = tab.parentDataAs<TabSlot>();
  if (tab.needsLayout() || !(slot.minWidthAt == height)) {
    slot.minWidth = tab.getMinIntrinsicWidth(height);
    slot.minWidthAt = height;
  }
  return slot.minWidth;
}

}  // namespace

struct RenderCompressedTabRow::Impl {
  std::int64_t selectedIndex;
  // Width the tabs may use beyond maxWidth as long as the row does not overflow; once it does,
  // they have maxWidth alone.
  double overflowReserve;
  Handlers handlers;
  // Empty until the first layout, so that the first result is reported even when it is "no
  // overflow".
  std::optional<bool> reportedOverflow;
  // Rectangles of the last layout, hidden tabs included, in the row's coordinates; kept only to
  // notice a move.
  std::vector<tk::Rect> lastRects;
  // Set by layout and read by paint: the shown tabs reach past the row's own size.
  bool clips = false;
  std::shared_ptr<tk::ClipRectLayer> clipLayer;
  tk::Rect clipLayerRect;
  // Ended in dispose, so that a post-frame callback still queued does not reach a row that is
  // gone.
  tk::Lifetime life;
};

namespace {

// The selected tab first, then the others in folder order: the tab at
// place `at` of that order.
class PriorityOrder {
 public:
  // A negative or too large index, such as that of a folder without a selection, falls back to the
  // first tab.
  PriorityOrder(std::int64_t selected, std::size_t n)
      : first_(selected >= 0 && static_cast<std::size_t>(selected) < n ? static_cast<std::size_t>(selected) : 0) {}
  std::size_t first() const { return first_; }
  // With tab 2 of four selected, places 0 to 3 give tabs 2, 0, 1, 3: places up to first_ are
  // shifted by one, later ones are their own index.
  std::size_t operator[](std::size_t at) const { return at == 0 ? first_ : at <= first_ ? at - 1 : at; }

 private:
  std::size_t first_;
};

// Widths between the minimums and the natural widths that fill up to (and
// stay short of) `width`, grown a pixel at a time for every tab that still
// wants more.
std::vector<double> shareOut(const std::vector<double>& mins, const std::vector<double>& maxes, double width) {
  const std::size_t n = mins.size();
  double minSum = 0;
  for (double m : mins) minSum += m;
  // Rounding down starts the loop at or below `width`, so extra only has to grow from here.
  double extra = std::floor((width - minSum) / static_cast<double>(n));
  const auto given = [&](std::size_t i) { return std::min(maxes[i], mins[i] + extra); };
  while (true) {
    double total = 0;
    std::size_t wanting = 0;
    for (std::size_t i = 0; i < n; ++i) {
      total += given(i);
      if (maxes[i] > mins[i] + extra) ++wanting;
    }
    if (total >= width) {
      // The step that fills the row exactly is taken back, but never below
      // the minimums: they fit, so every tab keeps at least its own.
      extra = std::max(0.0, extra - 1);
      break;
    }
    // Another pixel is given only if there is one for every tab still short of its natural width;
    // otherwise the remainder stays empty.
    if (wanting > 0 && width - total >= static_cast<double>(wanting)) {
      ++extra;
      continue;
    }
    break;
  }
  std::vector<double> widths(n);
  for (std::size_t i = 0; i < n; ++i) widths[i] = given(i);
  return widths;
}

}  // namespace

RenderCompressedTabRow::RenderCompressedTabRow(std::int64_t selectedIndex, double overflowReserve, Handlers handlers)
    : impl_(std::make_unique<Impl>()) {
  impl_->selectedIndex = selectedIndex;
  impl_->overflowReserve = overflowReserve;
  impl_->handlers = std::move(handlers);
}

RenderCompressedTabRow::~RenderCompressedTabRow() = default;

void RenderCompressedTabRow::setSelectedIndex(std::int64_t index) {
  if (index == impl_->selectedIndex) return;
  impl_->selectedIndex = index;
  markNeedsLayout();
}

void RenderCompressedTabRow::setOverflowReserve(double reserve) {
  if (reserve == impl_->overflowReserve) return;
  impl_->overflowReserve = reserve;
  markNeedsLayout();
}

// Asks for no layout: the handlers do not affect the tabs' sizes, and they are read afresh at the
// next layout or post-frame callback.
void RenderCompressedTabRow::setHandlers(Handlers handlers) { impl_->handlers = std::move(handlers); }

// Answers from the last layout; a tab not yet laid out counts as shown, an index past the end does
// not.
bool RenderCompressedTabRow::shown(std::size_t index) const {
  return index < childCount() && child(index)->parentDataAs<TabSlot>().shown;
}

std::vector<tk::RenderBox*> RenderCompressedTabRow::tabs() const {
  std::vector<tk::RenderBox*> all;
  all.reserve(childCount());
  for (std::size_t i = 0; i < childCount(); ++i) all.push_back(child(i));
  return all;
}

void RenderCompressedTabRow::setupParentData(tk::RenderObject& child) { ensureParentData<TabSlot>(child); }

// The lifetime is ended before the base class tears down, so callbacks guarded by it are cut off
// first.
void RenderCompressedTabRow::dispose() {
  impl_->clipLayer.reset();
  impl_->life.end();
  RenderBox::dispose();
}

// Decides which tabs are shown, sizes and places them, then reports. With a maxWidth of 100, no
// reserve, tab 2 selected and four tabs of at least 40, the sums in priority order are 40, 80,
// 120: the row overflows, tabs 2 and 0 are shown, and tab 3 is not even measured for that
// decision.
void RenderCompressedTabRow::performLayout() {
  const tk::BoxConstraints c = constraints();
  const double maxWidth = c.maxWidth, maxHeight = c.maxHeight;
  const std::size_t n = childCount();

  // Steps 1-4: measure in priority order until the minimums pass the width.
  double width = maxWidth + impl_->overflowReserve;
  const PriorityOrder order(impl_->selectedIndex, n);
  std::vector<double> mins(n, 0.0);
  double minSum = 0;
  for (std::size_t at = 0; at < n; ++at) {
    const std::size_t d = order[at];
    mins[d] = minWidthOf(*child(d), maxHeight);
    minSum += mins[d];
    // The remaining tabs cannot change the answer, so they are not read; their entries in mins
    // stay 0, which the choice of shown tabs relies on.
    if (minSum > width) break;
  }
  const bool overflow = n >= 1 && minSum > width;

  // Steps 5-6: who is shown, and how wide (an overflowing row's tabs at
  // their minimums).
  std::vector<double> widths;
  if (overflow) {
    width = maxWidth;
    const std::size_t k = order.first();
    // A selected tab wider than the whole row is cut to the row's width, since it is shown in any
    // case.
    if (mins[k] > width) mins[k] = std::max(0.0, width);
    double total = 0;
    for (std::size_t at = 0; at < n; ++at) {
      const std::size_t d = order[at];
      total += mins[d];
      // The test for a width above 0 keeps out tabs that were never measured. If a selected tab of
      // 500 is cut to a row of 300, the total is exactly 300, and unread tabs at 0 would otherwise
      // seem to fit. The total also counts tabs that did not fit, so a narrow tab cannot slip in
      // after a wider one was refused.
      child(d)->parentDataAs<TabSlot>().shown = at == 0 || (mins[d] > 0 && total <= width);
    }
    widths = std::move(mins);
  } else if (n > 0) {
    std::vector<double> maxes(n);
    double maxSum = 0;
    // Natural widths are read only when the row does not overflow; an overflowing row has no use
    // for them.
    for (std::size_t i = 0; i < n; ++i) maxSum += maxes[i] = child(i)->getMaxIntrinsicWidth(maxHeight);
    widths = maxSum <= width ? std::move(maxes) : shareOut(mins, maxes, width);
  }

  // Steps 7-9: shown tabs side by side, hidden ones past the width; all
  // centred on the tallest shown one.
  double x = 0, hiddenX = width, height = 0;
  for (std::size_t i = 0; i < n; ++i) {
    tk::RenderBox& tab = *child(i);
    auto& slot = tab.parentDataAs<TabSlot>();
    if (!overflow) slot.shown = true;
    // Hidden tabs are laid out as well, at their smallest width, so that they have a valid size
    // for the rectangles below.
    const double w = slot.shown ? widths[i] : minWidthOf(tab, maxHeight);
    const tk::BoxConstraints tight{w, w, 0, maxHeight};
    // A clean tab asked for the same constraints would return at once: most tabs, after a selection.
    if (tab.needsLayout() || !(tab.constraints() == tight)) tab.layout(tight, true);
    if (slot.shown) {
      slot.offset = {x, 0};
      x += tab.size().width;
      height = std::max(height, tab.size().height);
    } else {
      slot.offset = {hiddenX, 0};
      hiddenX += tab.size().width;
    }
  }

  // The tabs centred, their rectangles compared with the last for step 12.
  std::vector<tk::Rect>& last = impl_->lastRects;
  // A changed number of tabs counts as a move, even if the rectangles of the remaining ones are
  // equal.
  bool moved = last.size() != n;
  if (moved) last.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const tk::RenderBox& tab = *child(i);
    auto& slot = tab.parentDataAs<TabSlot>();
    // A second pass is needed because the tallest shown tab is known only after all of them are
    // laid out.
    slot.offset = {slot.offset.dx, (height - tab.size().height) / 2};
    const tk::Rect rect = tk::Rect::fromLTWH(slot.offset.dx, slot.offset.dy, tab.size().width, tab.size().height);
    if (rect != last[i]) {
      last[i] = rect;
      moved = true;
    }
  }

  // Steps 10-11: own size, clip, spare width.
  setSize(c.constrain({x, height}));
  // Possible when the reserve is used: with a maxWidth of 300 and a reserve of 24, tabs whose
  // minimums add up to 310 do not overflow, yet reach past the 300 the row may take.
  impl_->clips = x > size().width;
  if (impl_->handlers.spareWidth) {
    // An unbounded row measures against its own size, as infinity would give the chevron no usable
    // distance.
    const double room = std::isfinite(maxWidth) ? maxWidth : size().width;
    impl_->handlers.spareWidth->setValue(std::max(0.0, room - x));
  }

  // Step 12: the tab rectangles, told at once when they moved.
  if (moved) countLayout();
  // Called after the size, the offsets and the spare width are set, so the handler finds the
  // values of this layout. It still runs inside layout.
  if (moved && impl_->handlers.onTabRectsChanged) impl_->handlers.onTabRectsChanged();

  // Step 13: a changed overflow is told after the frame, so that the bar
  // never rebuilds during layout.
  if (impl_->reportedOverflow != overflow) {
    // Recorded now rather than in the callback, so that further layouts in the same frame do not
    // queue the same news again.
    impl_->reportedOverflow = overflow;
    tk::WidgetsBinding::instance().addPostFrameCallback(impl_->life.guard([this, overflow](tk::Micros) {
      // The handler is looked up when the callback runs, so one replaced in the meantime is not
      // called.
      if (attached() && impl_->handlers.onOverflow) impl_->handlers.onOverflow(overflow);
    }));
  }
}

void RenderCompressedTabRow::paintTabs(tk::PaintingContext& context, tk::Offset offset) {
  for (std::size_t i = 0; i < childCount(); ++i) {
    tk::RenderBox& tab = *child(i);
    if (tab.parentDataAs<TabSlot>().shown) context.paintChild(tab, offset + tab.offset());
  }
}

// Clips only when layout found the tabs too wide. Without compositing the clip is pushed on the
// canvas; with it, a clip layer of the row's own is used, and that layer is dropped as soon as
// another path is taken.
void RenderCompressedTabRow::paint(tk::PaintingContext& context, tk::Offset offset) {
  const auto painter = [this](tk::PaintingContext& inner, tk::Offset at) { paintTabs(inner, at); };
  if (!impl_->clips) {
    impl_->clipLayer.reset();
    paintTabs(context, offset);
    return;
  }
  const tk::Rect clip = paintBounds().shift(offset);
  if (!needsCompositing()) {
    impl_->clipLayer.reset();
    context.pushClipRect(false, offset, paintBounds(), painter);
    return;
  }
  // The clip layer is kept while the clip stays the same.
  if (impl_->clipLayer && impl_->clipLayerRect == clip) {
    // The kept layer still holds the children of the last paint; they have to go before the tabs
    // are painted into it again.
    impl_->clipLayer->removeAllChildren();
  } else {
    impl_->clipLayer = std::make_shared<tk::ClipRectLayer>(clip, tk::Clip::hardEdge);
    impl_->clipLayerRect = clip;
  }
  context.pushLayer(impl_->clipLayer, painter, offset);
}

// Hidden tabs keep a size and an offset past the width, so they have to be skipped by their flag.
// The order is the reverse of painting.
bool RenderCompressedTabRow::hitTestChildren(tk::HitTestResult& result, tk::Offset position) {
  for (std::size_t i = childCount(); i-- > 0;) {
    tk::RenderBox& tab = *child(i);
    if (tab.parentDataAs<TabSlot>().shown && hitTestChild(result, position, tab)) return true;
  }
  return false;
}

// The row can shrink to nothing because tabs that do not fit are hidden or cut.
double RenderCompressedTabRow::computeMinIntrinsicWidth(double) { return 0; }

double RenderCompressedTabRow::computeMaxIntrinsicWidth(double height) {
  double sum = 0;
  for (std::size_t i = 0; i < childCount(); ++i) sum += child(i)->getMaxIntrinsicWidth(height);
  return sum;
}

double RenderCompressedTabRow::computeMinIntrinsicHeight(double) {
  double most = 0;
  for (std::size_t i = 0; i < childCount(); ++i) most = std::max(most, child(i)->getMinIntrinsicHeight(tk::kInfinity));
  return most;
}

double RenderCompressedTabRow::computeMaxIntrinsicHeight(double) {
  double most = 0;
  for (std::size_t i = 0; i < childCount(); ++i) most = std::max(most, child(i)->getMaxIntrinsicHeight(tk::kInfinity));
  return most;
}

tk::Size RenderCompressedTabRow::computeDryLayout(const tk::BoxConstraints& constraints) {
  if (std::isfinite(constraints.maxWidth) && std::isfinite(constraints.maxHeight))
    return {constraints.maxWidth, constraints.maxHeight};
  return constraints.constrain({getMaxIntrinsicWidth(tk::kInfinity), 0});
}

CompressedTabRow::CompressedTabRow(std::vector<tk::WidgetPtr> children, std::int64_t selectedIndex,
                                   double overflowReserve, RenderCompressedTabRow::Handlers handlers, tk::KeyPtr key)
    : MultiChildRenderObjectWidget(std::move(children), std::move(key)),
      selectedIndex(selectedIndex),
      overflowReserve(overflowReserve),
      handlers(std::move(handlers)) {}

std::unique_ptr<tk::RenderObject> CompressedTabRow::createRenderObject(tk::BuildContext&) const {
  return std::make_unique<RenderCompressedTabRow>(selectedIndex, overflowReserve, handlers);
}

void CompressedTabRow::updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const {
  auto& row = static_cast<RenderCompressedTabRow&>(renderObject);
  row.setSelectedIndex(selectedIndex);
  row.setOverflowReserve(overflowReserve);
  row.setHandlers(handlers);
}

// ---- the chevron behind the tabs

namespace {

// Moves its child left to just behind the last tab. The row sets the spare width during its own
// layout; since the move is a matter of painting, the listener needs only a repaint, and this
// box's layout stays untouched.
class RenderChevronAfterTabs final : public tk::RenderProxyBox {
 public:
  explicit RenderChevronAfterTabs(std::shared_ptr<tk::ValueNotifier<double>> spare) { setSpareWidth(std::move(spare)); }
  ~RenderChevronAfterTabs() override { unlisten(); }

  void setSpareWidth(std::shared_ptr<tk::ValueNotifier<double>> spare) {
    if (spare == spare_) return;
    // Has to come before spare_ is replaced, because the listener is removed from the old
    // notifier.
    unlisten();
    spare_ = std::move(spare);
    if (spare_) listener_ = spare_->addListener([this] { markNeedsPaint(); });
    markNeedsPaint();
  }

  // The listener holds a bare `this` while the notifier is shared and may outlive this box, so it
  // is removed here and again in the destructor; a second unlisten finds the id at 0 and does
  // nothing.
  void dispose() override {
    unlisten();
    RenderProxyBox::dispose();
  }

  void paint(tk::PaintingContext& context, tk::Offset offset) override {
    if (tk::RenderBox* c = child()) context.paintChild(*c, offset + c->offset() - tk::Offset{shift(), 0});
  }
  // Must apply the same shift as paint, or positions worked out through the transform would miss
  // the chevron on screen.
  void applyPaintTransform(const tk::RenderObject& child, tk::Matrix& transform) const override {
    transform = transform.translated(-shift(), 0);
    RenderProxyBox::applyPaintTransform(child, transform);
  }
  // The chevron is painted left of this box, and taken there too.
  bool hitsOnlyInsideItsBox() const override { return false; }
  // Asks the child directly, with no test against this box's own bounds, since the shifted chevron
  // may lie outside them.
  bool hitTest(tk::HitTestResult& result, tk::Offset position) override {
    tk::RenderBox* c = child();
    if (c == nullptr || !hitTestChild(result, position, *c)) return false;
    result.add(*this);
    return true;
  }

 private:
  // With 40 pixels spare the chevron moves 37 to the left, leaving the gap of 3. With 3 or fewer,
  // or without a notifier, it stays where layout put it.
  double shift() const { return std::max(0.0, (spare_ ? spare_->value() : 0.0) - kChevronGap); }
  void unlisten() {
    if (spare_ && listener_) spare_->removeListener(listener_);
    listener_ = 0;
  }

  std::shared_ptr<tk::ValueNotifier<double>> spare_;
  tk::ListenerId listener_ = 0;
};

// Clips the left `cut` pixels of its child away, for paint and hits.
class RenderCutFromLeft final : public tk::RenderProxyBox {
 public:
  explicit RenderCutFromLeft(double cut) : cut_(cut) {}
  // A repaint is enough: the cut changes neither the size nor the child's place, and hit tests
  // read cut_ directly.
  void setCut(double cut) {
    if (cut == cut_) return;
    cut_ = cut;
    markNeedsPaint();
  }

  void paint(tk::PaintingContext& context, tk::Offset offset) override {
    tk::RenderBox* c = child();
    if (c == nullptr) return;
    if (!(cut_ > 0)) return context.paintChild(*c, offset + c->offset());
    context.pushClipRect(c->needsCompositing(), offset, clip(),
                         [c](tk::PaintingContext& inner, tk::Offset at) { inner.paintChild(*c, at + c->offset()); });
  }
  bool hitTest(tk::HitTestResult& result, tk::Offset position) override {
    // Refuses hits on the cut part, which would otherwise reach a child that is not visible there.
    if (!clip().contains(position)) return false;
    return RenderProxyBox::hitTest(result, position);
  }

 private:
  tk::Rect clip() const {
    if (!(cut_ > 0)) return tk::Rect::fromLTRB(-kNoCut, -kNoCut, kNoCut, kNoCut);
    // A cut of 12 on a box 100 wide leaves 12 to 100. A cut wider than the box is limited to its
    // width, which gives an empty rectangle instead of an inverted one.
    return tk::Rect::fromLTRB(std::min(cut_, size().width), 0, size().width, size().height);
  }
  double cut_;
};

}  // namespace

std::unique_ptr<tk::RenderObject> ChevronAfterTabs::createRenderObject(tk::BuildContext&) const {
  return std::make_unique<RenderChevronAfterTabs>(spareWidth);
}

void ChevronAfterTabs::updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const {
  static_cast<RenderChevronAfterTabs&>(renderObject).setSpareWidth(spareWidth);
}

std::unique_ptr<tk::RenderObject> CutFromLeft::createRenderObject(tk::BuildContext&) const {
  return std::make_unique<RenderCutFromLeft>(cut);
}

void CutFromLeft::updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const {
  static_cast<RenderCutFromLeft&>(renderObject).setCut(cut);
}

}  // namespace kestrel
