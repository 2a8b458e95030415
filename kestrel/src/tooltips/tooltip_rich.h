// Rich tooltips: with the host's custom_tooltip flag on, a tooltip text
// shows as a card of a title, a description and a key chip for a trailing
// shortcut in parentheses ("Save (Ctrl+S)"). RichToolTipData parses the
// text; RichToolTipCard draws it; maybeCard is what the control tooltip
// asks for before it falls back to its plain box.
#pragma once

#include <optional>
#include <string>

#include "toolkit/widgets/framework.h"

namespace kestrel {

struct RichToolTipData {
  std::optional<std::u16string> title;
  std::u16string description;
  std::optional<std::u16string> shortcut;
  bool operator==(const RichToolTipData&) const = default;

  // label: an item's own text (none for controls); none when nothing is left.
  static std::optional<RichToolTipData> of(const std::optional<std::u16string>& label,
                                           const std::optional<std::u16string>& tooltip);
};

class RichToolTipCard final : public tk::StatelessWidget {
 public:
  RichToolTipCard(RichToolTipData data, tk::WidgetPtr artwork = nullptr)
      : data(std::move(data)), artwork(std::move(artwork)) {}
  tk::WidgetPtr build(tk::BuildContext& context) const override;
  const RichToolTipData data;
  const tk::WidgetPtr artwork;
};

namespace tessel_tooltip {
// A card for the text when custom tooltips are on, else none.
tk::WidgetPtr maybeCard(const std::optional<std::u16string>& tooltip);
}  // namespace tessel_tooltip

}  // namespace kestrel
