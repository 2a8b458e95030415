/*
 * Splits a tooltip text into a title, a description and a shortcut, and draws them as a themed
 * card. The flow starts at maybeCard, which checks the flag, lets RichToolTipData::of parse the
 * text and wraps the result in a RichToolTipCard; build() then reads styles and sizes from the
 * tooltip record of the theme around it. maybeCard answers null when the flag is off or the text
 * leaves nothing to show.
 */
#include "kestrel/src/tooltips/tooltip_rich.h"

#include <regex>

#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/images/text_utils.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "kestrel/src/theme/records/tooltip_theme_extension.h"
#include "kestrel/src/tooltips/u16_text.h"
#include "toolkit/foundation/utf.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {

namespace {

using u16_text::isSpace;
using u16_text::lowerAscii;
using u16_text::trimmed;

}  // namespace

std::optional<RichToolTipData> RichToolTipData::of(const std::optional<std::u16string>& label,
                                                   const std::optional<std::u16string>& tooltip) {
  std::u16string t = trimmed(stripAccelerators(tooltip));
  std::optional<std::u16string> shortcut;
  // Matched on UTF-8: the key words and the parentheses are ASCII.
  static const std::regex trailing(
      R"re(\s*\(((?:Ctrl|Control|Alt|Shift|Cmd|Command|Meta|Option|Fn|F\d)[^()]{0,40})\)\s*$)re", std::regex::icase);
  const std::string text = tk::utf16ToUtf8(t);
  std::smatch m;
  // The match ends at the text's end and takes in the space before the parenthesis: "Save
  // (Ctrl+S)" gives the shortcut "Ctrl+S" and, cut at position 4, the remaining text "Save". The
  // position counts UTF-8 bytes, so the cut is made on the UTF-8 copy and not on t, where a letter
  // outside ASCII would shift it.
  if (std::regex_search(text, m, trailing)) {
    shortcut = trimmed(tk::utf8ToUtf16(m[1].str()));
    t = trimmed(tk::utf8ToUtf16(text.substr(0, static_cast<std::size_t>(m.position(0)))));
  }
  const std::u16string l = trimmed(stripAccelerators(label));
  std::u16string title, description;
  // A label takes the title, and the tooltip becomes the description unless it merely repeats the
  // label, ASCII case aside. Without a label, "Save\nWrites the file" splits at its first line
  // break.
  if (!l.empty()) {
    title = l;
    description = lowerAscii(t) == lowerAscii(l) ? u"" : t;
  } else if (const std::size_t nl = t.find(u'\n'); nl != std::u16string::npos) {
    title = trimmed(t.substr(0, nl));
    description = trimmed(t.substr(nl + 1));
  } else {
    title = t;
  }
  // A shortcut alone is enough for a card: "(Ctrl+S)" leaves the title unset and still gives data.
  if (title.empty() && description.empty() && (!shortcut || shortcut->empty())) return std::nullopt;
  RichToolTipData data;
  if (!title.empty()) data.title = title;
  data.description = description.empty() ? u"Example description." : description;
  data.shortcut = shortcut;
  return data;
}

tk::WidgetPtr RichToolTipCard::build(tk::BuildContext& context) const {
  const auto theme = Theme::maybeOf(context);
  const auto* record = theme ? theme->extensions.get<TooltipThemeExtension>() : nullptr;
  // Without a tooltip record there are no styles to draw with, so the card takes no space.
  if (record == nullptr) return tk::make<tk::SizedBox>(0.0, 0.0);
  std::vector<tk::WidgetPtr> column;
  // Called before a later section, it adds space only when something stands above, so a card
  // without a title has no gap at its top.
  const auto gap = [&] {
    if (!column.empty()) column.push_back(tk::make<tk::SizedBox>(std::nullopt, record->richSectionGap));
  };
  if (data.title && !data.title->empty()) {
    tk::TextOptions two;
    two.maxLines = 2;
    two.ellipsis = u"\u2026";
    column.push_back(tk::make<tk::Text>(*data.title, record->richTitleStyle, two));
  }
  if (!data.description.empty()) {
    gap();
    tk::TextOptions ten;
    ten.maxLines = 10;
    ten.ellipsis = u"\u2026";
    column.push_back(tk::make<tk::Text>(data.description, record->richDescriptionStyle, ten));
  }
  if (data.shortcut && !data.shortcut->empty()) {
    gap();
    tk::BoxDecoration chip;
    chip.color = record->shortcutBackgroundColor;
    chip.border = tk::Border::all(record->shortcutBorderColor, 1);
    chip.borderRadius = tk::BorderRadius::circular(record->shortcutCornerRadius);
    tk::RenderFlex::Config row;
    row.mainAxisSize = tk::MainAxisSize::min;
    column.push_back(tk::make<tk::Row>(
        std::vector<tk::WidgetPtr>{tk::make<tk::DecoratedBox>(
            chip,
            tk::make<tk::Padding>(record->shortcutPadding, tk::make<tk::Text>(*data.shortcut, record->shortcutStyle)))},
        row));
  }
  tk::RenderFlex::Config col;
  col.mainAxisSize = tk::MainAxisSize::min;
  col.crossAxisAlignment = tk::CrossAxisAlignment::start;
  tk::WidgetPtr content = tk::make<tk::Column>(std::move(column), col);
  if (artwork) {
    tk::RenderFlex::Config row;
    row.crossAxisAlignment = tk::CrossAxisAlignment::start;
    row.mainAxisSize = tk::MainAxisSize::min;
    // Flexible gives the text the width left beside the artwork, so long lines wrap there rather
    // than run past the card.
    content = tk::make<tk::Row>(
        std::vector<tk::WidgetPtr>{tk::make<tk::SizedBox>(record->richArtworkSize, record->richArtworkSize, artwork),
                                   tk::make<tk::SizedBox>(12.0, std::nullopt), tk::make<tk::Flexible>(content)},
        row);
  }
  tk::BoxDecoration box;
  box.color = record->richBackgroundColor;
  box.border = tk::Border::all(record->borderColor, 1);
  box.borderRadius = tk::BorderRadius::circular(record->richCornerRadius);
  box.boxShadow = {tk::BoxShadow{record->shadowColor, {0, record->shadowOffsetY}, record->shadowBlurRadius, 0}};
  return tk::make<tk::ConstrainedBox>(
      tk::BoxConstraints{0, record->richMaxWidth, 0, tk::kInfinity},
      tk::make<tk::DecoratedBox>(box, tk::make<tk::Padding>(record->richPadding, content)));
}

namespace tessel_tooltip {

tk::WidgetPtr maybeCard(const std::optional<std::u16string>& tooltip) {
  if (!customToolTip()) return nullptr;
  const std::optional<RichToolTipData> data = RichToolTipData::of(std::nullopt, tooltip);
  return data ? tk::make<RichToolTipCard>(*data) : nullptr;
}

}  // namespace tessel_tooltip

}  // namespace kestrel
