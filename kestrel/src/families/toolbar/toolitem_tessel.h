// The SWT ToolItem: a flat tool button of its kind (push, check, radio,
// drop-down with its own arrow part, separator), its image chosen by state
// (disabled, hot, normal), its text beside or under the image as the bar
// says, a radial glow under the pointer with the image zoomed, and a
// tooltip below it.
//
// A press sends Selection (88) with an empty body; a check or radio item
// first writes its new selection into its own model, so it is drawn so at
// once, before the host's echo. The drop-down arrow, or Arrow Down on the
// focused item, sends OpenMenu (87) with the item's box in its bar's
// coordinates. Each send is preceded by the main tool bar's notification.
//
// Outside a tool bar an item puts its text beside its image, a radio item
// always selects itself, and OpenMenu goes without geometry.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "kestrel/src/families/toolbar/toolbar_config.h"
#include "kestrel/src/live/live_widgets.h"
#include "kestrel/src/live/widget_swt.h"
#include "toolkit/painting/color.h"
#include "toolkit/painting/decoration.h"
#include "toolkit/painting/shader.h"
#include "toolkit/rendering/box_constraints.h"
#include "toolkit/text/text_style.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

class ToolItemThemeExtension;

// The SWT style bits of a tool item's kind.
namespace toolitem_style {
inline constexpr std::int64_t kSeparator = 0x2;
inline constexpr std::int64_t kDropDown = 0x4;
inline constexpr std::int64_t kPush = 0x8;
inline constexpr std::int64_t kRadio = 0x10;
inline constexpr std::int64_t kCheck = 0x20;
inline constexpr std::int64_t kKindBits = 0x3E;
}  // namespace toolitem_style

class ToolItemImpl : public WidgetSwtStateOf<ToolItemSwt, VToolItem> {
 public:
  // The kind bits compared exactly: no bit or several show as a push item.
  enum class Kind { push, check, radio, dropDown, separator };
  static Kind kindOf(std::int64_t style);

  ToolItemImpl() = default;
  tk::WidgetPtr build(tk::BuildContext& context) override;
  void dispose() override;

  // The notification, then Selection.
  void onPressed();
  // The notification, then OpenMenu with the item's geometry (none without).
  void openMenu();

  // Read by tests.
  bool hovering() const { return hovering_; }
  ToolItemFocusNode& mainNode() { return mainNode_; }
  ToolItemFocusNode& arrowNode() { return arrowNode_; }
  std::int64_t buildCount() const { return buildCounter_; }

 private:
  struct Look;
  // The key of a laid-out button: whether the width is bounded, and the
  // drop-down arrow's size.
  struct LayoutKey {
    bool hasWidth = false;
    double arrowSize = 0;
    bool operator==(const LayoutKey&) const = default;
  };
  struct ButtonOptions {
    std::optional<tk::Color> backgroundColor;
    bool isDropdown = false;
    std::function<void()> onTap;
    bool selected = false;
    std::optional<std::u16string> tooltip;
  };

  Look lookOf(tk::BuildContext& context);
  tk::WidgetPtr buildKind(tk::BuildContext& context, const Look& look);
  tk::WidgetPtr buildPush(tk::BuildContext& context, const Look& look, bool isDropdown);
  tk::WidgetPtr buildCheckOrRadio(tk::BuildContext& context, const Look& look, bool radio);
  tk::WidgetPtr buildDivider(const Look& look) const;

  // The icon size for constraints: the size, or the largest the image fits
  // at inside them (never below 10).
  static double calculateIconSize(const std::optional<tk::BoxConstraints>& constraints, const VImage* image,
                                  double size);
  std::shared_ptr<VImage> getImageForState(bool enabled);
  bool isReplaced(const VImage* image) const;
  void warmReplacements();
  static std::optional<double> imageSize(const VImage* image);

  tk::WidgetPtr buildChildContent(const Look& look, const std::shared_ptr<VImage>& image);
  tk::WidgetPtr buildImageWidget(const std::shared_ptr<VImage>& image, const Look& look);
  tk::WidgetPtr buildImage(const std::shared_ptr<VImage>& image, bool enabled,
                           const std::optional<tk::BoxConstraints>& constraints, tk::Color color,
                           const ToolItemThemeExtension& theme, double size);
  std::optional<tk::Size> imageBox(const VImage& image, double size) const;
  tk::WidgetPtr applyHoverZoom(tk::WidgetPtr widget, const Look& look) const;
  tk::WidgetPtr label(const std::u16string& text, const Look& look) const;

  tk::WidgetPtr buildToolbarButton(tk::BuildContext& context, tk::WidgetPtr content, const Look& look,
                                   ButtonOptions options);
  // `largest`: the arrow's size without a bounded width, and its most.
  static LayoutKey widthShape(const tk::BoxConstraints& constraints, bool isDropdown, double largest);
  tk::WidgetPtr buildHoverable(const tk::WidgetPtr& content, const Look& look, const ButtonOptions& options,
                               const LayoutKey& key);
  tk::WidgetPtr buildClickableButton(const tk::WidgetPtr& content, const Look& look, const ButtonOptions& options,
                                     const LayoutKey& key);
  tk::WidgetPtr buildDropdownButton(const tk::WidgetPtr& content, const Look& look, const ButtonOptions& options,
                                    const LayoutKey& key);
  tk::WidgetPtr pressSurface(tk::WidgetPtr child, ToolItemFocusNode& node, std::function<void()> onTap,
                             const Look& look, tk::BorderRadius radius) const;
  tk::WidgetPtr hoverRegion(tk::WidgetPtr child);
  tk::WidgetPtr withTooltip(tk::BuildContext& context, tk::WidgetPtr child, const std::u16string& text,
                            const Look& look);
  tk::WidgetPtr itemArtwork(const ToolItemThemeExtension& theme);

  void setHovering(bool hovering);
  VToolItem& localModel() { return const_cast<VToolItem&>(state()); }

  bool hovering_ = false;
  std::int64_t buildCounter_ = 0;
  std::int64_t lastLayoutBuild_ = -1;
  std::optional<LayoutKey> lastLayoutKey_;
  tk::WidgetPtr lastButton_;
  ToolItemFocusNode mainNode_{false};
  ToolItemFocusNode arrowNode_{true};
  const tk::GlobalKeyPtr mainSurfaceKey_ = std::make_shared<const tk::GlobalKey>();
  const tk::GlobalKeyPtr arrowSurfaceKey_ = std::make_shared<const tk::GlobalKey>();
  // Names whose replacement lookup this item started and waits for (or saw fail).
  std::set<std::u16string> lookingUp_;
};

// The child in a focus region (never focused itself, skipped by traversal)
// that runs `open` on a key-down (not a repeat) of Arrow Down that the
// focused part below left unhandled, when enabled.
tk::WidgetPtr openMenuOnDown(tk::WidgetPtr child, bool enabled, std::function<void()> open);

// The item's box in the nearest tool bar's coordinates (x, y, width and
// height rounded, halves away from zero); none until both are laid out.
std::optional<VEvent> toolItemGeometryEvent(tk::BuildContext& context);

// The glow under the pointer: a radial gradient of the colour, full to a
// fifth of the way out, half at three fifths, clear at the edge, stretched
// into the ellipse that fills the box it paints.
struct HoverGradient {
  tk::BoxGradient gradient;
  // The gradient's shader for a box, stretched to it.
  tk::Shader createShader(const tk::Rect& rect) const;
  bool operator==(const HoverGradient&) const = default;
};
HoverGradient hoverGradient(tk::Color color);

}  // namespace kestrel
