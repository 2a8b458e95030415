/*
 * Wraps a floating shell's content in one of three looks: notification card, tooltip card or plain
 * frame. The choice rests on the shell's style bits and presentation number, the modernDialogs
 * flag and the theme's toast record. decorate tests the looks in that order and the first match
 * wins. frameSize repeats the notification test, so the size it gives matches the widget that
 * decorate builds. Nothing is kept between calls, so both need the same shell, flag and geometry.
 */
#include "kestrel/src/shells/shell_frame.h"

#include "kestrel/src/controls/composite_tessel.h"
#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/dialogs/toast.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "kestrel/src/theme/records/display_theme_extension.h"
#include "kestrel/src/theme/settings/toast_theme_settings.h"
#include "toolkit/widgets/basic.h"

namespace kestrel::shell_frame {

namespace {

tk::KeyPtr textKey(std::string text) { return std::make_shared<const tk::ValueKey<std::string>>(std::move(text)); }

bool isPageShell(const VShell& shell, bool modernDialogs) {
  // An absent presentation counts as 0 and so never as a page. A kind-3 shell without a pageHost
  // keeps its rounded corners, line and shadow.
  return modernDialogs && shell.presentation.value_or(0) == 3 && shell.pageHost;
}

// A shell with ON_TOP and TOOL stands on the raised ground.
bool onRaisedGround(const VShell& shell, bool modernDialogs) {
  const ShellStyle style{shell.style};
  // Kind 5 is left out even when the theme has no toast record, so such a shell falls back to the
  // plain frame on the window background.
  const bool card = modernDialogs && shell.presentation.value_or(0) == 5;
  return style.isOnTop() && style.isTool() && !card;
}

const ToastThemeExtension* toastRecordOf(tk::BuildContext& context) {
  const auto* theme = context.dependOnInheritedWidgetOfExactType<Theme>();
  // Without a Theme above the context the baseline records are searched instead. The result may be
  // null, so callers test it before they dereference it.
  return (theme == nullptr ? baselineRecords() : theme->data().extensions).get<ToastThemeExtension>();
}

// An ON_TOP tool shell without a title bar or region wears the tooltip card.
bool tooltipCardLook(tk::BuildContext& context, const VShell& shell, bool modernDialogs) {
  const ShellStyle style{shell.style};
  // Style 0x4004 (ON_TOP and TOOL) qualifies; adding the close bit 0x40 brings a title bar and
  // with it the plain frame.
  return modernDialogs && onRaisedGround(shell, modernDialogs) && !style.noTrim() && !style.showTitleBar() &&
         shell.region == nullptr && toastRecordOf(context) != nullptr;
}

// A card's padding (8 by 6) and its 1 px line.
constexpr double kCardPadX = 9, kCardPadY = 7;

}  // namespace

bool isNotificationCard(tk::BuildContext& context, const VShell& shell, bool modernDialogs) {
  // The null test on the record belongs to the answer, since decorate dereferences the record once
  // this returns true.
  return modernDialogs && shell.presentation.value_or(0) == 5 && toastRecordOf(context) != nullptr;
}

tk::Size frameSize(tk::BuildContext& context, const VShell& shell, bool modernDialogs, const ShellGeometry& g) {
  // K is not added here because the card padding already counts the line: content of 200 x 60
  // gives 218 x 74.
  if (isNotificationCard(context, shell, modernDialogs)) return {g.P + 2 * kCardPadX, g.S + 2 * kCardPadY};
  return {g.P + g.K, g.S + g.K};
}

double frameRadius(const VShell& shell, bool modernDialogs) {
  // showBorder is also true for a shell with a title bar, so a title bar alone is enough to round
  // the corners.
  if (!ShellStyle{shell.style}.showBorder() || isPageShell(shell, modernDialogs)) return 0;
  return modernDialogs ? 12 : 6;
}

tk::BoxDecoration frameDecoration(tk::BuildContext& context, const VShell& shell, bool modernDialogs) {
  const auto& look = themeRecordOf<DisplayThemeExtension>(context);
  const ShellStyle style{shell.style};
  const bool region = shell.region != nullptr;
  const bool page = isPageShell(shell, modernDialogs);
  tk::BoxDecoration d;
  d.color = onRaisedGround(shell, modernDialogs) ? look.tooltipBackgroundColor : look.windowBackgroundColor;
  // A region shell gets square corners here although frameRadius may return 12 or 6 for it.
  d.borderRadius = tk::BorderRadius::circular(region ? 0 : frameRadius(shell, modernDialogs));
  if (!style.noTrim() && !region && !page) d.border = tk::Border::all(look.windowBorderColor, 1);
  if (!style.noTrim() && !region && !page) {
    if (modernDialogs) {
      // Modern dialogs take only the shadow's colour from the theme: one wide, faint layer 16 px
      // down and one tight layer 2 px down. The other branch takes offset, blur and spread from
      // the theme too.
      d.boxShadow = {tk::BoxShadow{tk::colorWithOpacity(look.windowShadowColor, 0.28), {0, 16}, 40, 0},
                     tk::BoxShadow{tk::colorWithOpacity(look.windowShadowColor, 0.14), {0, 2}, 6, 0}};
    } else {
      d.boxShadow = {tk::BoxShadow{look.windowShadowColor,
                                   {look.windowShadowOffsetX, look.windowShadowOffsetY},
                                   look.windowShadowBlurRadius,
                                   look.windowShadowSpread}};
    }
  }
  return d;
}

// Each branch fixes the content at P x S first and pads it afterwards, so the padding grows the
// frame and never squeezes the content.
tk::WidgetPtr decorate(tk::BuildContext& context, const VShell& shell, bool modernDialogs, const ShellGeometry& g,
                       tk::WidgetPtr content) {
  if (isNotificationCard(context, shell, modernDialogs)) {
    const auto& look = themeRecordOf<DisplayThemeExtension>(context);
    // The dereference relies on isNotificationCard having found the record. Both card branches
    // also dereference the decoration's borderRadius, so toastCardDecoration has to supply one.
    const tk::BoxDecoration card = toastCardDecoration(*toastRecordOf(context), look.windowBackgroundColor);
    content = tk::make<tk::SizedBox>(g.P, g.S, std::move(content));
    return tk::make<NotificationCardScope>(tk::make<tk::DecoratedBox>(
        card,
        tk::make<tk::ClipRRect>(
            *card.borderRadius,
            tk::make<tk::Padding>(tk::EdgeInsets{kCardPadX, kCardPadY, kCardPadX, kCardPadY}, std::move(content))),
        tk::DecorationPosition::background, textKey("notificationCard." + std::to_string(shell.id))));
  }
  if (tooltipCardLook(context, shell, modernDialogs)) {
    const auto& look = themeRecordOf<DisplayThemeExtension>(context);
    const tk::BoxDecoration card = toastCardDecoration(*toastRecordOf(context), look.tooltipBackgroundColor, 1.0);
    // The scope carries the same colour the card is painted with; the two have to change together.
    content = tk::make<ParentBackgroundScope>(look.tooltipBackgroundColor, nullptr,
                                              tk::make<tk::SizedBox>(g.P, g.S, std::move(content)));
    return tk::make<tk::DecoratedBox>(
        card,
        tk::make<tk::ClipRRect>(*card.borderRadius,
                                tk::make<tk::Padding>(tk::EdgeInsets::all(g.K / 2), std::move(content))),
        tk::DecorationPosition::background, textKey("tooltipCard." + std::to_string(shell.id)));
  }
  const tk::BoxDecoration decoration = frameDecoration(context, shell, modernDialogs);
  // The clip follows the inner side of the 1 px line: an outer radius of 12 gives 11, 6 gives 5,
  // and 0 stays 0, which skips the clip.
  const double inner = std::max(0.0, frameRadius(shell, modernDialogs) - 1);
  content = tk::make<tk::SizedBox>(g.P, g.S, std::move(content));
  if (inner > 0 && shell.region == nullptr) {
    content = tk::make<tk::ClipRRect>(tk::BorderRadius::circular(inner), std::move(content));
  }
  if (onRaisedGround(shell, modernDialogs)) {
    // Reuses the colour frameDecoration picked, so the scope and the painted ground cannot differ.
    content = tk::make<ParentBackgroundScope>(decoration.color, nullptr, std::move(content));
  }
  // Half of K on each side leaves room for the line: K = 2 pads by 1 and gives the P + K by S + K
  // of frameSize.
  return tk::make<tk::DecoratedBox>(decoration,
                                    tk::make<tk::Padding>(tk::EdgeInsets::all(g.K / 2), std::move(content)));
}

}  // namespace kestrel::shell_frame
