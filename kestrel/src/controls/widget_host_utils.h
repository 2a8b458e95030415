// Host values in the toolkit's terms: whether and how the host's SWT colours
// are painted (the colour scopes, legible foregrounds, cell colours), host
// fonts as text styles, host bounds as constraints and SWT style bits as
// alignment and wrapping. The colour arithmetic they use lives in
// widget_utils.h, below the theme records.
//
//   const tk::Color ink = widget_utils::getForegroundColor(context, theme.textColor, model.foreground, 4.5,
//                                                          ground, model.background);
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kestrel/src/models/models.h"
#include "toolkit/painting/color.h"
#include "toolkit/painting/decoration.h"
#include "toolkit/rendering/box_constraints.h"
#include "toolkit/text/paragraph.h"
#include "toolkit/text/text_style.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

// The foreground, font and selection foreground a parent (tab folder, tool
// bar, tree) publishes to its items.
class ParentForegroundScope final : public tk::InheritedWidget {
 public:
  ParentForegroundScope(std::shared_ptr<VColor> foreground, std::shared_ptr<VFont> font,
                        std::shared_ptr<VColor> selectionForeground, tk::WidgetPtr child)
      : InheritedWidget(std::move(child)),
        foreground(std::move(foreground)),
        font(std::move(font)),
        selectionForeground(std::move(selectionForeground)) {}
  bool updateShouldNotify(const tk::InheritedWidget& old) const override {
    const auto& b = static_cast<const ParentForegroundScope&>(old);
    return b.foreground != foreground || b.font != font || b.selectionForeground != selectionForeground;
  }
  static std::shared_ptr<VColor> of(tk::BuildContext& context);
  static std::shared_ptr<VFont> fontOf(tk::BuildContext& context);
  static std::shared_ptr<VColor> selectionForegroundOf(tk::BuildContext& context);

  const std::shared_ptr<VColor> foreground;
  const std::shared_ptr<VFont> font;
  const std::shared_ptr<VColor> selectionForeground;
};

// A subtree inside which the host's own colours are painted; its record is
// the ground of the Canvas that made it.
class SwtColorScope final : public tk::InheritedWidget {
 public:
  SwtColorScope(std::shared_ptr<VColor> ground, tk::WidgetPtr child)
      : InheritedWidget(std::move(child)), ground(std::move(ground)) {}
  bool updateShouldNotify(const tk::InheritedWidget& old) const override;
  static bool isActive(tk::BuildContext& context);
  // The nearest scope's ground equals the record: the background is already there.
  static bool leavesToTheme(tk::BuildContext& context, const VColor* record);

  const std::shared_ptr<VColor> ground;
};

namespace widget_utils {

// A host colour record as a colour (no remap is in force yet).
tk::Color colorOf(const VColor& record);

bool appPaintsColors(tk::BuildContext* context);
bool paintsAppBackground(tk::BuildContext* context, const VColor* background);
tk::Color getBackgroundColor(const VColor* background, tk::Color fallback, tk::BuildContext* context = nullptr);
// The host's foreground where the host paints its own ground, else the
// host's foreground made legible on the background (the theme's surface
// when none); the default where the control's class takes no host colours.
tk::Color getForegroundColor(tk::BuildContext& context, tk::Color fallback, const VColor* foreground, double minRatio,
                             std::optional<tk::Color> background = std::nullopt, const VColor* ground = nullptr);
std::optional<tk::Color> cellDataBackground(const VColor* cellBackground, bool selected);
tk::Color cellTextColor(tk::BuildContext& context, const VColor* cellBackground, tk::Color fallback,
                        const VColor* foreground, tk::Color rowBackground, bool selected, double minRatio);
tk::BorderSide focusAwareBorderSide(tk::Color color, bool focused, tk::Color focusColor);

// ---- layout and style helpers ----

inline constexpr std::int64_t kSwtWrap = 0x40;
inline constexpr std::int64_t kSwtLeft = 0x4000;
inline constexpr std::int64_t kSwtRight = 0x20000;
inline constexpr std::int64_t kSwtCenter = 0x1000000;

tk::TextStyle getTextStyle(const tk::TextStyle& base, const VFont* font, std::optional<tk::Color> color);
std::optional<tk::BoxConstraints> getConstraintsFromBounds(const VRectangle* bounds);
tk::TextAlign getTextAlignFromStyle(std::int64_t style, tk::TextAlign fallback);
inline bool hasStyle(std::int64_t style, std::int64_t bit) { return (style & bit) != 0; }
inline bool shouldWrapText(std::int64_t style) { return hasStyle(style, kSwtWrap); }
tk::EdgeInsets adjustPaddingForAlignment(std::optional<std::int64_t> alignment, tk::EdgeInsets padding);
tk::EdgeInsets fitCellPadding(tk::EdgeInsets padding, double cellWidth, double contentWidth);
// Runs the callback once after the next frame, and asks for that frame.
void afterNextFrame(std::function<void()> callback);
bool hasLineDelimiter(const std::u16string& text);

}  // namespace widget_utils
}  // namespace kestrel
