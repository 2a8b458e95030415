/*
 * Builds one column's header cell and turns taps and drags on it into events for the column. build
 * reads the theme and the scope values around the cell, has buildColumnContent lay out image, text
 * and sort arrow, and wraps the result in gesture handlers. It also stores the theme, which tapped
 * needs for the event's position and size, so a tap before the first build does nothing. The drag
 * handlers share dragging_, which changes the background, and dragPosition_, which is turned into
 * a display index when the drag ends.
 */
#include "kestrel/src/families/tree/tree_column.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/controls/widget_host_utils.h"
#include "kestrel/src/families/table/async_image.h"
#include "kestrel/src/families/table/column_tooltip.h"
#include "kestrel/src/images/text_utils.h"
#include "kestrel/src/models/color.h"
#include "toolkit/painting/path.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/layout_builder.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {
namespace {

constexpr std::int64_t kSortUp = 128, kSortDown = 1024;
// buildHeaderImage lays these out and buildColumnContent adds them to the minimum width, so both
// places have to agree on what an image takes: 20 + 4 = 24.
constexpr double kImageBox = 20, kImageGap = 4;
constexpr double kArrowFallbackFontSize = 12;

std::u16string upperCase(const std::u16string& text) {
  icu::UnicodeString s(text.data(), static_cast<int32_t>(text.size()));
  // The root locale keeps the result independent of the user's language, so "i" becomes a plain
  // "I" even under Turkish settings. The text may grow: "ß" becomes "SS".
  s.toUpper(icu::Locale::getRoot());
  return std::u16string(s.getBuffer(), static_cast<std::size_t>(s.length()));
}

// Unpacks 8 bits per channel with alpha on top: 0xFF336699 gives alpha 255, red 51, green 102,
// blue 153.
VColor hostColor(tk::Color color) {
  VColor c;
  c.alpha = (color >> 24) & 0xFF;
  c.red = (color >> 16) & 0xFF;
  c.green = (color >> 8) & 0xFF;
  c.blue = color & 0xFF;
  return c;
}

// A small filled triangle pointing up or down.
class SortTrianglePainter final : public tk::CustomPainter {
 public:
  SortTrianglePainter(bool up, tk::Color color) : up_(up), color_(color) {}
  void paint(tk::Canvas& canvas, tk::Size size) override {
    const double side = std::min(size.width, size.height);
    const double half = side * 0.3, rise = side * 0.18;
    const tk::Offset c{size.width / 2, size.height / 2};
    // The base lies at c.dy - tip and the point at c.dy + tip, with y growing downwards. In a 14
    // by 14 box pointing up, tip is -2.52, so the base is at y = 9.52 and the point at 4.48;
    // pointing down swaps the two.
    const double tip = up_ ? -rise : rise;
    tk::Path p;
    p.moveTo(c.dx - half, c.dy - tip);
    p.lineTo(c.dx + half, c.dy - tip);
    p.lineTo(c.dx, c.dy + tip);
    p.close();
    canvas.drawPath(p, tk::Paint::fill(color_));
  }
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    // The cast is unchecked, so `old` has to be a SortTrianglePainter too.
    const auto& o = static_cast<const SortTrianglePainter&>(old);
    return o.up_ != up_ || o.color_ != color_;
  }

 private:
  bool up_;
  tk::Color color_;
};

tk::Alignment contentAlignment(tk::TextAlign align) {
  switch (align) {
    case tk::TextAlign::right: return tk::Alignment::centerRight();
    case tk::TextAlign::center: return tk::Alignment::center();
    default: return tk::Alignment::centerLeft();
  }
}

}  // namespace

tk::WidgetPtr TreeColumnImpl::buildHeaderImage(const std::shared_ptr<VImage>& image) {
  ImageRequest request;
  request.enabled = true;
  request.renderAsIcon = true;
  request.size = kImageBox;
  tk::RenderFlex::Config row;
  row.mainAxisSize = tk::MainAxisSize::min;
  row.crossAxisAlignment = tk::CrossAxisAlignment::center;
  return tk::make<tk::Row>(
      std::vector<tk::WidgetPtr>{
          tk::make<tk::SizedBox>(kImageBox, std::nullopt,
                                 tk::make<tk::Center>(tk::make<AsyncImage>(image, request, nullptr))),
          tk::make<tk::SizedBox>(kImageGap, 0.0)},
      row);
}

VEvent TreeColumnImpl::createEvent(const TreeThemeExtension& theme, std::int64_t width) {
  VEvent event;
  event.x = theme.defaultEventX;
  event.y = theme.defaultEventY;
  event.width = width;
  event.height = static_cast<std::int64_t>(std::llround(theme.defaultEventHeight));
  return event;
}

tk::WidgetPtr TreeColumnImpl::build(tk::BuildContext& context) {
  const auto& theme = themeRecordOf<TreeThemeExtension>(context);
  const bool multiColumn = TreeHasMultiColumnProvider::of(context);
  const bool isLast = TreeColumnIsLastProvider::of(context);
  const VTreeColumn& column = state();
  // Shared ownership keeps the theme alive for taps that arrive after this build has returned.
  theme_ = std::static_pointer_cast<const TreeThemeExtension>(theme.shared_from_this());
  const tk::Color baseColor = multiColumn ? theme.columnHeaderTextColorWithCols : theme.columnHeaderTextColor;
  const tk::Color background = dragging_ ? theme.columnHeaderDragColor : tk::Color{0};
  tk::EdgeInsets padding = widget_utils::adjustPaddingForAlignment(column.alignment, theme.columnHeaderPadding);
  // Every column but the last leaves room at its right end. preferredTreeColumnWidths adds the
  // same cellEndGap to those columns, so the text loses no space to it.
  if (!isLast) padding.right += theme.cellEndGap;
  tk::WidgetPtr content = buildColumnContent(context, theme, multiColumn, baseColor, background, padding);

  const bool moveable = column.moveable.value_or(false);
  tk::GestureDetector::Callbacks gestures;
  gestures.onTap = [this] { tapped(); };
  if (moveable) {
    gestures.horizontalDrag.onStart = [this](const tk::DragStartDetails& d) { handleDragStart(d.globalPosition); };
    gestures.horizontalDrag.onUpdate = [this](const tk::DragUpdateDetails& d) { handleDragUpdate(d.globalPosition); };
    gestures.horizontalDrag.onEnd = [this](const tk::DragEndDetails&) {
      // The provider is looked up when the drag ends, not captured by the build, so the drop is
      // resolved against the header as it is then. Without a provider handleDragEnd still runs,
      // with an empty function, and clears the drag state.
      const TreeHeaderCellProvider* provider =
          mounted() ? this->context().getInheritedWidgetOfExactType<TreeHeaderCellProvider>() : nullptr;
      handleDragEnd(provider != nullptr ? provider->dropIndexAt : nullptr);
    };
    gestures.horizontalDrag.onCancel = [this] { handleDragCancel(); };
  }
  tk::WidgetPtr cell = tk::make<tk::Stack>(std::vector<tk::WidgetPtr>{std::move(content)}, tk::Alignment::topLeft(),
                                           tk::StackFit::expand, tk::Clip::hardEdge);
  // Opaque, so that empty parts of the cell beside the text take taps and drags as well.
  cell = tk::make<tk::GestureDetector>(std::move(gestures), std::move(cell), tk::HitTestBehavior::opaque);
  return tk::make<tk::MouseRegion>(tk::MouseRegion::Callbacks{}, std::move(cell),
                                   moveable ? tk::SystemMouseCursor::move : tk::SystemMouseCursor::hand, true);
}

tk::WidgetPtr TreeColumnImpl::buildColumnContent(tk::BuildContext& context, const TreeThemeExtension& theme,
                                                 bool multiColumn, tk::Color baseColor, tk::Color background,
                                                 tk::EdgeInsets padding) {
  const VTreeColumn& column = state();
  const TreeHeaderCellProvider* provider = TreeHeaderCellProvider::of(context);
  tk::TextStyle style = multiColumn ? theme.headerTextStyleWithCols : theme.headerTextStyle;
  // A single-column tree takes its text colour from baseColor; a multi-column one keeps the colour
  // of its style and falls back to baseColor when the style has none.
  if (!multiColumn) style.color = baseColor;
  const std::optional<VColor> host = provider != nullptr && provider->headerForeground
                                         ? std::optional<VColor>(hostColor(*provider->headerForeground))
                                         : std::nullopt;
  // Legible on the cell, which over a transparent ground is the header's.
  style.color = widget_utils::getForegroundColor(
      context, style.color.value_or(baseColor), host ? &*host : nullptr, theme.minTextContrast,
      tk::colorAlpha(background) == 0 ? std::nullopt : std::optional<tk::Color>(background));
  // Stripped and upper-cased before measuring, so that `minimum` is the width of the text really
  // drawn.
  std::u16string text = stripAccelerators(column.text);
  if (multiColumn) text = upperCase(text);

  const std::int64_t direction = provider != nullptr ? provider->sortDirection : 0;
  const bool arrow = direction == kSortUp || direction == kSortDown;
  const double arrowSize = style.fontSize.value_or(kArrowFallbackFontSize) + 2;
  // The width the content needs without padding. A text 60 wide with an image and an arrow at font
  // size 12 needs 60 + 24 + 14 = 98.
  const double minimum = (text.empty() ? 0 : singleLineTextWidth(text, style)) +
                         (column.image ? kImageBox + kImageGap : 0) + (arrow ? arrowSize : 0);

  std::vector<tk::WidgetPtr> parts;
  if (column.image) parts.push_back(buildHeaderImage(column.image));
  tk::TextOptions oneLine;
  oneLine.maxLines = 1;
  oneLine.softWrap = false;
  oneLine.ellipsis = u"\u2026";
  // The text is the one flexible part: in a narrow cell it is cut with an ellipsis while image and
  // arrow keep their size.
  parts.push_back(tk::make<tk::Flexible>(tk::make<tk::Text>(text, style, oneLine)));
  if (arrow)
    parts.push_back(tk::make<tk::CustomPaint>(
        std::make_shared<SortTrianglePainter>(direction == kSortUp, style.color.value_or(baseColor)), nullptr, nullptr,
        tk::Size{arrowSize, arrowSize}));
  tk::RenderFlex::Config rowConfig;
  rowConfig.mainAxisSize = tk::MainAxisSize::min;
  rowConfig.crossAxisAlignment = tk::CrossAxisAlignment::center;
  const tk::WidgetPtr row = tk::make<tk::Row>(std::move(parts), rowConfig);
  const tk::Alignment alignment = contentAlignment(
      widget_utils::getTextAlignFromStyle(column.alignment.value_or(widget_utils::kSwtLeft), tk::TextAlign::left));

  tk::WidgetPtr box = tk::make<tk::LayoutBuilder>(
      [row, alignment, padding, minimum, background](tk::BuildContext&, const tk::BoxConstraints& constraints) {
        // Padding is fitted at layout time because the cell's width is known only there; an
        // unbounded width gives nothing to fit to. The row is built once and shared by later
        // layouts.
        const tk::EdgeInsets fitted = std::isfinite(constraints.maxWidth)
                                          ? widget_utils::fitCellPadding(padding, constraints.maxWidth, minimum)
                                          : padding;
        return tk::make<tk::ColoredBox>(background, tk::make<tk::Padding>(fitted, tk::make<tk::Align>(alignment, row)));
      });
  return column_tooltip::withColumnToolTip(column.toolTipText, std::move(box));
}

void TreeColumnImpl::tapped() {
  if (!theme_) return;
  // The width as it is now: a resize changes it without building the cell.
  const VTreeColumn& column = state();
  const std::int64_t width =
      column.width ? *column.width : static_cast<std::int64_t>(std::llround(theme_->defaultColumnWidth));
  const VEvent event = createEvent(*theme_, width);
  // A quick double tap sends Selection for its first tap and DefaultSelection for its second. Any
  // count other than 2 is reported as Selection.
  const int count = headerTaps_.registerTap();
  WidgetSwt::sendEvent(column, count == 2 ? channel::kSelectionDefaultSelection : channel::kSelectionSelection, &event);
}

void TreeColumnImpl::handleDragStart(tk::Offset global) {
  setState([&] {
    dragging_ = true;
    dragPosition_ = global;
  });
}

// No setState here: build reads dragging_ but not the position, so a move needs no rebuild.
void TreeColumnImpl::handleDragUpdate(tk::Offset global) {
  // Nothing moves while dragging: the host sends the new order at the end.
  dragPosition_ = global;
}

void TreeColumnImpl::handleDragEnd(const TreeHeaderCellProvider::DropIndexAt& dropIndexAt) {
  // Copied first, since the reset below clears it. The drag state is cleared even when no event
  // follows for want of a position or a drop function.
  const std::optional<tk::Offset> at = dragPosition_;
  setState([&] {
    dragging_ = false;
    dragPosition_.reset();
  });
  if (!at || !dropIndexAt) return;
  VEvent move;
  move.index = dropIndexAt(*at);
  WidgetSwt::sendEvent(state(), channel::kControlMove, &move);
}

// Clears the same state as handleDragEnd but sends nothing, so a cancelled drag leaves the column
// order alone.
void TreeColumnImpl::handleDragCancel() {
  setState([&] {
    dragging_ = false;
    dragPosition_.reset();
  });
}

}  // namespace kestrel
