// The live widgets of the workbench bars, made by SWT class name: the main
// tool bar ("MainToolbar", and the composites nested in it or shown in a
// tab folder's top right), the status bar ("StatusBar"), the main composite
// ("MainComposite") and the side bar ("SideBar").
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "kestrel/src/live/live_widgets.h"
#include "toolkit/painting/color.h"

namespace kestrel {

// Its state is MainToolbarCompositeImpl (toolbar_composite).
class ToolbarComposite final : public CompositeSwt {
 public:
  // mainBar: the host's main tool bar and composites nested in it; false
  // for a tab folder's top right, drawn on groundColor.
  ToolbarComposite(std::shared_ptr<VComposite> value, tk::KeyPtr key, bool mainBar,
                   std::optional<tk::Color> groundColor = std::nullopt)
      : CompositeSwt(std::move(value), std::move(key)), mainBar(mainBar), groundColor(groundColor) {}
  std::unique_ptr<tk::State> createState() const override;

  const bool mainBar;
  const std::optional<tk::Color> groundColor;
};

// Its state is SideBarCompositeImpl (side_bar).
class SideBarComposite final : public CompositeSwt {
 public:
  using CompositeSwt::CompositeSwt;
  std::unique_ptr<tk::State> createState() const override;
};

// Its state is StatusBarCompositeImpl (status_bar).
class StatusBarComposite final : public CompositeSwt {
 public:
  using CompositeSwt::CompositeSwt;
  std::unique_ptr<tk::State> createState() const override;
};

// Its state is MainCompositeImpl (main_composite).
class MainComposite final : public CompositeSwt {
 public:
  using CompositeSwt::CompositeSwt;
  std::unique_ptr<tk::State> createState() const override;
};

// The bar of a workbench name, keyed by the id, for the given model or a
// new VComposite of that name and id; null for any other name.
tk::WidgetPtr workbenchBarWidget(const std::string& name, int64_t id, std::shared_ptr<VComposite> model);

}  // namespace kestrel
