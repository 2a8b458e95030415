// The SWT ExpandItem: the header row that every item draws
// (ExpandItemHeader: the item's image, its text ending in an ellipsis and a
// trailing widget, on a ground whose colour changes animate), and the item
// built alone outside a bar (ExpandItemImpl): always open, without a
// chevron and without interaction.
//
//   make<ExpandItemHeader>(item, theme, textStyle, ground, chevron, headerHeight)
#pragma once

#include <memory>
#include <optional>

#include "kestrel/src/live/live_widgets.h"
#include "kestrel/src/live/widget_swt.h"
#include "kestrel/src/theme/records/expanditem_theme_extension.h"
#include "toolkit/animation/animation_controller.h"
#include "toolkit/painting/color.h"
#include "toolkit/text/text_style.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

// The animation curve a theme record names.
tk::Curve curveOf(ThemeCurve curve);

// The record as shared by the theme that holds it.
inline std::shared_ptr<const ExpandItemThemeExtension> sharedRecord(const ExpandItemThemeExtension& theme) {
  return std::static_pointer_cast<const ExpandItemThemeExtension>(theme.shared_from_this());
}

class ExpandItemHeader final : public tk::StatelessWidget {
 public:
  // A header height makes the header exactly that high, without padding
  // above and below; without one it takes its natural height.
  ExpandItemHeader(std::shared_ptr<const VExpandItem> item, std::shared_ptr<const ExpandItemThemeExtension> theme,
                   tk::TextStyle textStyle, tk::Color background, tk::WidgetPtr trailing = nullptr,
                   std::optional<double> headerHeight = std::nullopt, tk::KeyPtr key = nullptr)
      : StatelessWidget(std::move(key)),
        item(std::move(item)),
        theme(std::move(theme)),
        textStyle(std::move(textStyle)),
        background(background),
        trailing(std::move(trailing)),
        headerHeight(headerHeight) {}
  tk::WidgetPtr build(tk::BuildContext& context) const override;

  const std::shared_ptr<const VExpandItem> item;
  const std::shared_ptr<const ExpandItemThemeExtension> theme;
  const tk::TextStyle textStyle;
  const tk::Color background;
  const tk::WidgetPtr trailing;
  const std::optional<double> headerHeight;

 private:
  // Only raster data and host renders show: an image given by name or as
  // SVG text alone draws nothing here.
  tk::WidgetPtr buildImage() const;
};

class ExpandItemImpl : public WidgetSwtStateOf<ExpandItemSwt, VExpandItem> {
 public:
  tk::WidgetPtr build(tk::BuildContext& context) override;
};

}  // namespace kestrel
