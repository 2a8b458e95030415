/*
 * Builds what surrounds a shell's canvas content and publishes the shell's menu data to it.
 * buildDecorations stacks a top strip, the expanded content and a status row in one column, and
 * wraps that column in DecorationsMenuData. The menu widgets and ownStrip read the data back
 * through the build context, so they must be built below it. Configuration flags are read anew on
 * each build and decide alignment, placement and whether the system menu bar takes over.
 */
#include "kestrel/src/shells/decorations_tessel.h"

#include <algorithm>
#include <string_view>

#include "kestrel/src/chrome/csd_scaffold.h"
#include "kestrel/src/chrome/csd_state.h"
#include "kestrel/src/chrome/toolbar_controls.h"
#include "kestrel/src/chrome/window_controls.h"
#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/menus/menubar_tessel.h"
#include "kestrel/src/shells/vertical_menu_button.h"
#include "kestrel/src/theme/records/composite_theme_extension.h"
#include "kestrel/src/theme/records/toolbar_theme_extension.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/listenable_builder.h"

namespace kestrel {

namespace {

bool isLeft(DecorationsAlign a) { return a == DecorationsAlign::hleft || a == DecorationsAlign::vleft; }
bool isHorizontal(DecorationsAlign a) { return a == DecorationsAlign::hleft || a == DecorationsAlign::hright; }

// Whether one of the shell's children is the host's workbench bar of that
// class name, which then holds the shell's menus itself.
bool holdsWorkbenchBar(const VDecorations& model, std::string_view name) {
  // Absent children count as no bar, and null entries are skipped.
  return model.children && std::any_of(model.children->begin(), model.children->end(),
                                       [name](const auto& c) { return c && c->widgetName == name; });
}

}  // namespace

std::string toString(DecorationsAlign align) {
  switch (align) {
    case DecorationsAlign::hleft: return "DecorationsAlign.hleft";
    case DecorationsAlign::hright: return "DecorationsAlign.hright";
    case DecorationsAlign::vleft: return "DecorationsAlign.vleft";
    case DecorationsAlign::vright: return "DecorationsAlign.vright";
  }
  // Reached only by a value outside the enumerators.
  return "DecorationsAlign.hleft";
}

bool DecorationsMenuData::updateShouldNotify(const tk::InheritedWidget& old) const {
  const auto& o = static_cast<const DecorationsMenuData&>(old);
  // The menu bar and trailing controls are compared by pointer: a new but equal object still
  // notifies, while a change inside the same VMenu does not.
  return o.menuBar != menuBar || o.left != left || o.horizontal != horizontal || o.stripHeight != stripHeight ||
         o.trailingControls != trailingControls || o.menuInStatusBar != menuInStatusBar;
}

const DecorationsMenuData* DecorationsMenuData::of(tk::BuildContext& context) {
  // Registers the caller as a dependent, so it is rebuilt when updateShouldNotify says so.
  return context.dependOnInheritedWidgetOfExactType<DecorationsMenuData>();
}

std::vector<std::shared_ptr<VMenuItem>> DecorationsMenuData::items() const {
  if (getConfigFlags()->system_menu_bar.value_or(false)) return {};
  // These come first and need no menu bar, so the list can hold items while menuBar is null.
  std::vector<std::shared_ptr<VMenuItem>> out = applicationMenuItems();
  if (menuBar && menuBar->items) {
    for (const auto& item : *menuBar->items) {
      if (item) out.push_back(item);
    }
  }
  return out;
}

tk::WidgetPtr HorizontalMenuBar::build(tk::BuildContext& context) const {
  const DecorationsMenuData* data = DecorationsMenuData::of(context);
  // The bar is tested apart from the items, since application items alone make hasItems true.
  if (data == nullptr || !data->horizontal || !data->hasItems() || !data->menuBar) {
    return tk::make<tk::SizedBox>(0.0, 0.0);
  }
  return menuBarWidget(data->menuBar, data->stripHeight, data->trailingControls);
}

tk::WidgetPtr menuBarWidget(const std::shared_ptr<VMenu>& menuBar, std::optional<int64_t> stripHeight,
                            tk::WidgetPtr trailingControls) {
  // Callers must expect null: the builder in buildDecorations puts an empty box in its place, and
  // ownStrip falls back to the drag area.
  if (!menuBar) return nullptr;
  // Only hright counts here; vright gives false like the left alignments.
  const bool right = getConfigFlags()->decorations_align.value_or(DecorationsAlign::hleft) == DecorationsAlign::hright;
  std::optional<double> height;
  if (stripHeight) height = static_cast<double>(*stripHeight);
  return tk::make<MenuBarPlacement>(height, right, std::move(trailingControls), mapWidgetFromValue(menuBar));
}

tk::Color DecorationsImpl::themeSurfaceColor() {
  return themeRecordOf<CompositeThemeExtension>(context()).backgroundColor;
}

tk::WidgetPtr DecorationsImpl::build(tk::BuildContext& context) { return buildDecorations(context); }

tk::RenderBox* DecorationsImpl::contentBox() const {
  auto* box = dynamic_cast<tk::RenderBox*>(contentKey_->currentRenderObject());
  // The cast also turns a missing render object into null, so one test covers unmounted and not
  // yet laid out.
  return box != nullptr && box->hasSize() ? box : nullptr;
}

tk::WidgetPtr DecorationsImpl::buildDecorations(tk::BuildContext& context) {
  const VDecorations& model = decorationsModel();
  const DecorationsAlign align = getConfigFlags()->decorations_align.value_or(DecorationsAlign::hleft);
  tk::WidgetPtr content = tk::make<tk::KeyedSubtree>(DecorationsCanvasBase::build(context), contentKey_);
  // One column with or without strips, so that the content never moves
  // to another parent (its global key keeps its state either way).
  tk::WidgetPtr top = tk::make<tk::SizedBox>(std::nullopt, 0.0);
  if (model.ownMenuStrip.value_or(false)) {
    // The strip changes with the window's main shell.
    const int64_t id = model.id;
    // Shares the notifier's address without owning it: the engine context owns it, so dropping
    // this pointer must not delete it.
    const std::shared_ptr<tk::Listenable> mainShell(std::shared_ptr<void>{}, &csdMainShellId());
    // The strip is built with the inner context, which lies below this shell's
    // DecorationsMenuData. The outer context lies above it and would find an enclosing shell's
    // data or none.
    top = tk::make<tk::ListenableBuilder>(mainShell, [this, id](tk::BuildContext& inner) -> tk::WidgetPtr {
      const CsdWindowScope* window = inner.dependOnInheritedWidgetOfExactType<CsdWindowScope>();
      // Either sign is enough: the published main shell id or the widget id of the enclosing
      // window. An empty id equals no shell.
      const bool main = csdMainShellId().value() == id ||
                        (window != nullptr && window->window() && window->window()->widgetId() == id);
      tk::WidgetPtr strip = ownStrip(inner, main);
      return strip ? strip : tk::make<tk::SizedBox>(std::nullopt, 0.0);
    });
  } else if (!getConfigFlags()->system_menu_bar.value_or(false) && (model.menuBar || !applicationMenuItems().empty()) &&
             !holdsWorkbenchBar(model, "MainToolbar")) {
    // No host main tool bar holds the menus here: the shell's client area
    // lies between a top bar (the horizontal bar or a menu button at its
    // side) and, while the menu bar is put there, a status bar's menu button.
    tk::RenderFlex::Config row;
    row.crossAxisAlignment = tk::CrossAxisAlignment::center;
    // The bar takes the width left between the two buttons, and shrinks to nothing itself when the
    // data is not horizontal or has no items.
    top = tk::make<tk::Row>(std::vector<tk::WidgetPtr>{tk::make<VerticalMenuButton>(true, false),
                                                       tk::make<tk::Expanded>(tk::make<HorizontalMenuBar>()),
                                                       tk::make<VerticalMenuButton>(false, false)},
                            row);
  }
  // A host status bar among the children holds the status-bar button itself.
  tk::WidgetPtr status = tk::make<tk::SizedBox>(std::nullopt, 0.0);
  if (!holdsWorkbenchBar(model, "StatusBar"))
    status = tk::make<tk::Align>(tk::Alignment::centerLeft(), tk::make<VerticalMenuButton>(false, true));
  content = tk::make<tk::Column>(
      std::vector<tk::WidgetPtr>{std::move(top), tk::make<tk::Expanded>(std::move(content)), std::move(status)},
      tk::RenderFlex::Config{.crossAxisAlignment = tk::CrossAxisAlignment::stretch});
  // A shell with its own strip offers the optional tool-bar controls at the
  // menu bar's end, unless the window's title strip holds them.
  tk::WidgetPtr trailing;
  // An absent placement counts as "toolbar", so the controls are offered by default.
  if (model.ownMenuStrip.value_or(false) && getConfigFlags()->csd_placement.value_or(u"toolbar") != u"overlay") {
    // Made once and kept: updateShouldNotify compares the pointer, so a fresh widget on each build
    // would notify every dependent each time.
    if (!standaloneControls_) standaloneControls_ = StandaloneToolbarControls();
    trailing = standaloneControls_;
  }
  // Outermost, so that the top strip, the content and the status row all find the same data.
  return tk::make<DecorationsMenuData>(model.menuBar, isLeft(align), isHorizontal(align), model.menuStripHeight,
                                       std::move(trailing), model.menuInStatusBar.value_or(false), std::move(content));
}

tk::WidgetPtr DecorationsImpl::ownStrip(tk::BuildContext& context, bool main) {
  const VDecorations& model = decorationsModel();
  const DecorationsMenuData* data = DecorationsMenuData::of(context);
  tk::WidgetPtr bar = menuBarWidget(model.menuBar, model.menuStripHeight, data ? data->trailingControls : nullptr);
  const std::optional<std::u16string>& placement = getConfigFlags()->csd_placement;
  // A shell that is not the main one, or a placement other than "toolbar", gets the plain menu
  // bar, which is null without a menu. An absent placement passes as "toolbar".
  if (!main || (placement && *placement != u"toolbar")) return bar;
  // The main window's strip: the menu bar, or else the drag area and the
  // stand-alone controls, beside the window controls.
  const bool withBar = data != nullptr && data->hasItems() && !data->menuInStatusBar && bar;
  const bool mac = getConfigFlags()->csd_os.value_or(u"linux") == u"mac";
  // Without a height from the host the strip is 28 high.
  const double height =
      model.menuStripHeight ? static_cast<double>(*model.menuStripHeight) : DecorationsImpl::kDefaultStripHeight;
  std::vector<tk::WidgetPtr> row;
  // The window controls lead the row on mac and end it elsewhere; an absent csd_os counts as
  // linux.
  if (mac) row.push_back(WindowControls());
  if (withBar) {
    // The bar already carries the trailing controls from the menu data, so they are added
    // separately only in the other branch.
    row.push_back(tk::make<tk::Expanded>(bar));
  } else {
    row.push_back(tk::make<tk::Expanded>(CsdDragView()));
    row.push_back(StandaloneToolbarControls());
  }
  if (!mac) row.push_back(WindowControls());
  // Only the height is fixed; the expanded child takes up the width that the controls leave.
  return tk::make<tk::SizedBox>(
      std::nullopt, height,
      tk::make<tk::ColoredBox>(
          themeRecordOf<ToolBarThemeExtension>(context).barBackgroundColor,
          tk::make<tk::Row>(std::move(row),
                            tk::RenderFlex::Config{.crossAxisAlignment = tk::CrossAxisAlignment::center})));
}

}  // namespace kestrel
