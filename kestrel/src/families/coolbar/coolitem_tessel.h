// The SWT CoolItem: the item's control (or its text, when it has none) at
// the item's width, under a tap detector that tells the host of every tap
// at once: Selection for a tap, DefaultSelection for the second tap of a
// double tap, both without an event body.
//
// The width is the control's host width, else the x of the item's size,
// which the bar copies from its itemSizes when the host sent none.
#pragma once

#include <optional>
#include <string>

#include "kestrel/src/live/live_widgets.h"
#include "kestrel/src/live/widget_swt.h"
#include "kestrel/src/theme/records/coolitem_theme_extension.h"
#include "toolkit/rendering/box_constraints.h"
#include "toolkit/text/text_style.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

class CoolItemImpl : public WidgetSwtStateOf<CoolItemSwt, VCoolItem> {
 public:
  tk::WidgetPtr build(tk::BuildContext& context) override;

 private:
  tk::WidgetPtr buildContent(tk::BuildContext& context, const CoolItemThemeExtension& theme,
                             const std::shared_ptr<VControl>& control, const std::optional<std::u16string>& text);
  static tk::TextStyle itemTextStyle(tk::BuildContext& context, const CoolItemThemeExtension& theme);
  std::optional<double> getWidth();
  static std::optional<tk::BoxConstraints> getConstraints(std::optional<double> width);
  void onPressed();
  void onDoubleClick();
};

}  // namespace kestrel
