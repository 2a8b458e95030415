/*
 * Shows an item as its control, else as one line of text, else as an empty box. build forces that
 * content to the width from getWidth when it is positive, then wraps it in a detector that sends
 * presses to the host as Selection and double taps as DefaultSelection. The width is read from the
 * model on each build, which is how a size the bar wrote into preferredSize takes effect.
 */
#include "kestrel/src/families/coolbar/coolitem_tessel.h"

#include <utility>

#include "kestrel/src/controls/double_tap_detector.h"
#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/images/cached_text.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/registry/v_registry.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {
namespace {

// The registry's current object for a model the item refers to.
std::shared_ptr<VControl> currentControl(const std::shared_ptr<VControl>& control) {
  if (!control) return nullptr;
  // The registered object may carry newer bounds than the item's own reference, and getWidth
  // depends on them.
  if (auto held = std::dynamic_pointer_cast<VControl>(VRegistry::instance().valueAt(VRegistry::keyOf(*control))))
    return held;
  return control;
}

}  // namespace

tk::WidgetPtr CoolItemImpl::build(tk::BuildContext& context) {
  const VCoolItem& model = state();
  const auto& theme = themeRecordOf<CoolItemThemeExtension>(context);
  tk::WidgetPtr content = buildContent(context, theme, model.control, model.text);
  // The width is applied inside the detector, so the detector is as wide as the item and not just
  // as its text.
  if (const auto constraints = getConstraints(getWidth()))
    content = tk::make<tk::ConstrainedBox>(*constraints, std::move(content));
  return tk::make<InstantDoubleTapDetector>([this] { onPressed(); }, [this] { onDoubleClick(); }, std::move(content));
}

tk::WidgetPtr CoolItemImpl::buildContent(tk::BuildContext& context, const CoolItemThemeExtension& theme,
                                         const std::shared_ptr<VControl>& control,
                                         const std::optional<std::u16string>& text) {
  // A control hides the item's text, even when both are set.
  if (control) return mapWidgetFromValue(control);
  if (!text || text->empty()) return tk::SizedBox::shrink();
  TextSetup setup;
  setup.softWrap = false;
  setup.maxLines = 1;
  return tk::make<tk::Padding>(theme.padding, tk::make<ColorCachedText>(*text, itemTextStyle(context, theme), setup));
}

// A record style without a colour takes the theme's text colour, as plain
// text on the theme's surface does.
tk::TextStyle CoolItemImpl::itemTextStyle(tk::BuildContext& context, const CoolItemThemeExtension& theme) {
  tk::TextStyle style = theme.textStyle;
  if (style.color) return style;
  // Looking the theme up this way also makes the item rebuild when the theme changes. Without a
  // theme above it, the dark mode flag picks a baseline scheme.
  const auto* shown = context.dependOnInheritedWidgetOfExactType<Theme>();
  const ColorScheme scheme = shown != nullptr                       ? shown->data().scheme
                             : ThemeCore::instance().darkModeActive ? ColorScheme::baselineDark()
                                                                    : ColorScheme::baselineLight();
  style.color = scheme.onSurface();
  return style;
}

std::optional<double> CoolItemImpl::getWidth() {
  const VCoolItem& model = state();
  // The control's bounds win over preferredSize: 120 against 80 gives 120. A control with zero
  // width still wins, and getConstraints then sets no width at all.
  if (const auto control = currentControl(model.control); control && control->bounds)
    return static_cast<double>(control->bounds->width);
  if (model.preferredSize) return static_cast<double>(model.preferredSize->x);
  return std::nullopt;
}

std::optional<tk::BoxConstraints> CoolItemImpl::getConstraints(std::optional<double> width) {
  if (!width || *width <= 0) return std::nullopt;
  // Equal minimum and maximum fix the width, while the height stays free.
  return tk::BoxConstraints{*width, *width, 0, tk::kInfinity};
}

void CoolItemImpl::onPressed() {
  // An event that arrives after the item has left the tree is dropped.
  if (mounted()) widget().sendSelectionSelection(state());
}

void CoolItemImpl::onDoubleClick() {
  if (mounted()) widget().sendSelectionDefaultSelection(state());
}

}  // namespace kestrel
