// SWT's Decorations: the level between Canvas and Shell that carries a
// title and a menu bar. DecorationsImpl builds the content of every shell:
// the canvas content under a global key (so that it keeps its state when a
// strip is added around it), the menu-bar data published to everything
// inside, and, when the host asks for it, the shell's own menu strip above
// the content.
//
//   DecorationsMenuData::of(context)   // the nearest shell's menu bar data
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/families/canvas/canvas_tessel.h"
#include "kestrel/src/live/live_widgets.h"
#include "toolkit/painting/color.h"
#include "toolkit/rendering/render_object.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

// The text form of an alignment: "DecorationsAlign." and its name.
std::string toString(DecorationsAlign align);

class DecorationsMenuData final : public tk::InheritedWidget {
 public:
  DecorationsMenuData(std::shared_ptr<VMenu> menuBar, bool left, bool horizontal, std::optional<int64_t> stripHeight,
                      tk::WidgetPtr trailingControls, bool menuInStatusBar, tk::WidgetPtr child)
      : InheritedWidget(std::move(child)),
        menuBar(std::move(menuBar)),
        left(left),
        horizontal(horizontal),
        stripHeight(stripHeight),
        trailingControls(std::move(trailingControls)),
        menuInStatusBar(menuInStatusBar) {}
  bool updateShouldNotify(const tk::InheritedWidget& old) const override;
  static const DecorationsMenuData* of(tk::BuildContext& context);

  // The application menu's items and then the menu bar's; none with the
  // system menu bar.
  std::vector<std::shared_ptr<VMenuItem>> items() const;
  bool hasItems() const { return !items().empty(); }

  const std::shared_ptr<VMenu> menuBar;
  const bool left;
  const bool horizontal;
  const std::optional<int64_t> stripHeight;
  const tk::WidgetPtr trailingControls;
  const bool menuInStatusBar;
};

// The menu bar as a horizontal bar: nothing without horizontal data above
// it or without items.
class HorizontalMenuBar final : public tk::StatelessWidget {
 public:
  tk::WidgetPtr build(tk::BuildContext& context) const override;
};

// The menu bar's own widget placed for the menu family's bar (its strip
// height, right alignment and trailing controls), or none without a bar.
tk::WidgetPtr menuBarWidget(const std::shared_ptr<VMenu>& menuBar, std::optional<int64_t> stripHeight,
                            tk::WidgetPtr trailingControls);

using DecorationsCanvasBase = CanvasImpl;

class DecorationsImpl : public DecorationsCanvasBase {
 public:
  static constexpr double kDefaultStripHeight = 28;

  const VDecorations& decorationsModel() { return static_cast<const VDecorations&>(*stateModel()); }
  tk::WidgetPtr build(tk::BuildContext& context) override;
  // The content of the shell: the menu data with the canvas content (and
  // the own strip) inside.
  tk::WidgetPtr buildDecorations(tk::BuildContext& context);
  // The composite theme's ground: a Decorations' ground without a
  // background of its own.
  tk::Color themeSurfaceColor() override;
  // The box of the canvas content, once laid out; null before.
  tk::RenderBox* contentBox() const;
  bool usesColorScope() const override { return false; }

 protected:
  bool acceptsModel(const VWidget& model) const override {
    return dynamic_cast<const VDecorations*>(&model) != nullptr;
  }

 private:
  tk::WidgetPtr ownStrip(tk::BuildContext& context, bool main);
  const tk::GlobalKeyPtr contentKey_ = std::make_shared<const tk::GlobalKey>();
  // One configuration for every build, so that the menu data stays the same.
  tk::WidgetPtr standaloneControls_;
};

}  // namespace kestrel
