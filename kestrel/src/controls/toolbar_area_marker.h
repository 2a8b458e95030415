// Scopes a workbench bar publishes to the controls inside it.
//
// ToolbarAreaMarker marks a bar area (the main tool bar, a tab folder's top
// right, the status bar, the side bar) with the area's ground colour and the
// bar model's own background: a control whose host background equals the
// bar's lets the bar's ground show through it. ChipAddonImages carries the
// images that a tool-bar chip shows after its own.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "kestrel/src/models/models.h"
#include "toolkit/painting/color.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

class ToolbarAreaMarker final : public tk::InheritedWidget {
 public:
  ToolbarAreaMarker(std::optional<tk::Color> ground, std::shared_ptr<VColor> barBackground, tk::WidgetPtr child)
      : InheritedWidget(std::move(child)), ground(ground), barBackground(std::move(barBackground)) {}
  bool updateShouldNotify(const tk::InheritedWidget& old) const override;

  // Inside a bar area.
  static bool of(tk::BuildContext& context);
  // The area's ground colour; none outside an area.
  static std::optional<tk::Color> backgroundOf(tk::BuildContext& context);
  // The background and the area's bar background are both present and
  // equal in every component.
  static bool showsBarGround(tk::BuildContext& context, const std::shared_ptr<VColor>& background);
  // None where the bar's ground shows through, else the background.
  static std::shared_ptr<VColor> controlBackground(tk::BuildContext& context,
                                                   const std::shared_ptr<VColor>& background);

  const std::optional<tk::Color> ground;
  const std::shared_ptr<VColor> barBackground;
};

class ChipAddonImages final : public tk::InheritedWidget {
 public:
  using Images = std::shared_ptr<const std::vector<std::shared_ptr<VImage>>>;
  ChipAddonImages(Images images, tk::WidgetPtr child) : InheritedWidget(std::move(child)), images(std::move(images)) {}
  bool updateShouldNotify(const tk::InheritedWidget& old) const override {
    return static_cast<const ChipAddonImages&>(old).images != images;
  }
  // The published images; none outside a chip bar.
  static Images of(tk::BuildContext& context);

  const Images images;
};

}  // namespace kestrel
