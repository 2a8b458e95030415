/*
 * Turns an item model and its theme record into widgets. ExpandItemHeader lays image, text and
 * trailing widget in a row inside an animated container; ExpandItemImpl puts that same header over
 * the item's control and draws a rounded frame round both. Neither keeps state here: each build
 * reads the model afresh, so a changed text, image or height shows at the next build.
 */
#include "kestrel/src/families/expandbar/expanditem_header.h"

#include <utility>
#include <vector>

#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/controls/widget_host_utils.h"
#include "kestrel/src/families/expandbar/expand_layout.h"
#include "kestrel/src/images/cached_text.h"
#include "kestrel/src/images/image_utils.h"
#include "kestrel/src/images/quiet_animations.h"
#include "kestrel/src/live/widgets.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {

namespace {

// The side of a header image whose size is unknown.
constexpr double kDefaultImageSize = 24;

}  // namespace

// Any value other than easeInOut runs linear.
tk::Curve curveOf(ThemeCurve curve) {
  return curve == ThemeCurve::easeInOut ? tk::Curve(tk::curves::easeInOut) : tk::Curve(tk::curves::linear);
}

// A null result tells build to leave out the gap as well, so a header without an image starts with
// its text.
tk::WidgetPtr ExpandItemHeader::buildImage() const {
  const std::shared_ptr<VImage>& image = item->image;
  if (!image || (!image->imageData && !image->remoteRef)) return nullptr;
  const tk::Size size = ImageUtils::logicalSize(image.get()).value_or(tk::Size{kDefaultImageSize, kDefaultImageSize});
  ImageRequest request;
  request.width = size.width;
  request.height = size.height;
  return tk::make<tk::SizedBox>(size.width, size.height, ImageUtils::buildVImage(image, request));
}

tk::WidgetPtr ExpandItemHeader::build(tk::BuildContext&) const {
  std::vector<tk::WidgetPtr> row;
  if (tk::WidgetPtr image = buildImage()) {
    row.push_back(std::move(image));
    row.push_back(tk::make<tk::SizedBox>(theme->imageGap, 0.0));
  }
  TextSetup setup;
  setup.softWrap = false;
  setup.maxLines = 1;
  setup.overflow = TextOverflow::ellipsis;
  // Expanded gives the text all the width left over, which pushes the trailing widget to the far
  // end and makes a long text end in an ellipsis instead of overflowing the row.
  row.push_back(tk::make<tk::Expanded>(tk::make<ColorCachedText>(item->text.value_or(u""), textStyle, setup)));
  if (trailing) row.push_back(trailing);

  QuietAnimatedContainer::Options box;
  box.color = background;
  box.height = headerHeight;
  tk::EdgeInsets padding = theme->headerPadding;
  // A fixed height already settles the vertical room, so only the left and right padding stay.
  if (headerHeight) padding.top = padding.bottom = 0;
  box.padding = padding;
  box.curve = curveOf(theme->expandCurve);
  box.child = tk::make<tk::Row>(std::move(row));
  return tk::make<QuietAnimatedContainer>(animationMicros(theme->expandDuration), std::move(box));
}

tk::WidgetPtr ExpandItemImpl::build(tk::BuildContext& context) {
  const std::shared_ptr<VExpandItem> item = stateShared();
  const ExpandItemThemeExtension& theme = themeRecordOf<ExpandItemThemeExtension>(context);
  const tk::TextStyle style = widget_utils::getTextStyle(theme.headerTextStyle, nullptr, theme.headerTextColor);

  tk::RenderFlex::Config column;
  column.mainAxisSize = tk::MainAxisSize::min;
  column.crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  std::vector<tk::WidgetPtr> rows{
      tk::make<ExpandItemHeader>(item, sharedRecord(theme), style, theme.headerBackgroundColor)};
  if (item->control) {
    // A height that is absent or below 1 leaves the content at its natural height; 120 becomes
    // 120.0.
    const std::optional<double> height =
        item->height.value_or(0) >= 1 ? std::optional(static_cast<double>(*item->height)) : std::nullopt;
    tk::WidgetPtr content = tk::make<tk::Align>(tk::Alignment::topLeft(), mapWidgetFromValue(item->control));
    // The padding lies inside the fixed height: 120 with 8 above and below leaves 104 for the
    // control.
    content = tk::make<tk::SizedBox>(std::nullopt, height, tk::make<tk::Padding>(theme.contentPadding, content));
    rows.push_back(tk::make<tk::Flexible>(tk::make<tk::ColoredBox>(theme.contentBackgroundColor, std::move(content))));
  }

  tk::BoxDecoration frame;
  frame.color = theme.backgroundColor;
  frame.border = tk::Border::all(theme.borderColor, theme.borderWidth);
  frame.borderRadius = tk::BorderRadius::circular(theme.cornerRadius);
  // The inset by the border width keeps the filled header and content from painting over the
  // border.
  tk::WidgetPtr framed = tk::make<tk::DecoratedBox>(
      frame,
      tk::make<tk::Padding>(tk::EdgeInsets::all(theme.borderWidth),
                            tk::make<IntrinsicSize>(tk::make<tk::Column>(std::move(rows), column), false, true)));
  // Clips with the frame's own radius, or the square corners of header and content would stick out
  // past the rounded ones.
  return tk::make<tk::ClipRRect>(tk::BorderRadius::circular(theme.cornerRadius), std::move(framed),
                                 tk::Clip::antiAlias);
}

}  // namespace kestrel
