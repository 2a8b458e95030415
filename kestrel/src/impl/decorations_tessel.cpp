/*
 * Builds the content below an optional menu strip and publishes the menu bar with its strip
 * settings through an inherited widget around both. HorizontalMenuBar reads them from there, while
 * the own strip takes them straight from the model; both draw through menuBarWidget. The config
 * flags decide side and direction, with hleft when they say nothing.
 */
#include "kestrel/src/impl/decorations_tessel.h"

#include "kestrel/src/impl/utils/family_look.h"
#include "kestrel/src/impl/widgets.h"
#include "kestrel/src/theme/theme_extensions/composite_theme_extension.h"
#include "kestrel/src/theme/theme_extensions/display_theme_extension.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {

namespace {

// These two tests split the alignment into side and direction: hright gives left false and
// horizontal true.
bool isLeft(DecorationsAlign a) { return a == DecorationsAlign::hleft || a == DecorationsAlign::vleft; }
bool isHorizontal(DecorationsAlign a) { return a == DecorationsAlign::hleft || a == DecorationsAlign::hright; }

}  // namespace

std::string toString(DecorationsAlign align) {
  switch (align) {
    case DecorationsAlign::hleft: return "DecorationsAlign.hleft";
    case DecorationsAlign::hright: return "DecorationsAlign.hright";
    case DecorationsAlign::vleft: return "DecorationsAlign.vleft";
    case DecorationsAlign::vright: return "DecorationsAlign.vright";
  }
  // Reached only by a value outside the four enumerators; the switch has no default, so a compiler
  // can warn when one is added.
  return "DecorationsAlign.hleft";
}

// Pointers are compared, not contents: items changed in place under the same menu pointer do not
// notify dependents by themselves.
bool DecorationsMenuData::updateShouldNotify(const tk::InheritedWidget& old) const {
  const auto& o = static_cast<const DecorationsMenuData&>(old);
  return o.menuBar != menuBar || o.left != left || o.horizontal != horizontal || o.stripHeight != stripHeight ||
         o.trailingControls != trailingControls || o.menuInStatusBar != menuInStatusBar;
}

// The lookup also registers the caller as a dependent, so it is rebuilt when updateShouldNotify
// returns true. The result is null when no such widget is above the context.
const DecorationsMenuData* DecorationsMenuData::of(tk::BuildContext& context) {
  return context.dependOnInheritedWidgetOfExactType<DecorationsMenuData>();
}

std::vector<std::shared_ptr<VMenuItem>> DecorationsMenuData::items() const {
  if (getConfigFlags()->system_menu_bar.value_or(false)) return {};
  // Application items come first: two of them and a bar of three entries, one null, give four
  // items.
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
  // The menu bar needs its own test, since items() can hold application items while menuBar is
  // null.
  if (data == nullptr || !data->horizontal || !data->hasItems() || !data->menuBar) {
    return tk::make<tk::SizedBox>(0.0, 0.0);
  }
  return menuBarWidget(context, data->menuBar, data->stripHeight);
}

tk::WidgetPtr menuBarWidget(tk::BuildContext& context, const std::shared_ptr<VMenu>& menuBar,
                            std::optional<int64_t> stripHeight) {
  // Callers have to handle this null: buildDecorations puts an empty box in its place, and
  // HorizontalMenuBar tests the menu beforehand.
  if (!menuBar) return nullptr;
  // The least bar: the items' titles in a strip, until the menu family's.
  const auto& look = themeRecordOf<DisplayThemeExtension>(context);
  std::vector<tk::WidgetPtr> titles;
  if (menuBar->items) {
    for (const auto& item : *menuBar->items) {
      if (!item) continue;
      titles.push_back(tk::make<tk::Padding>(tk::EdgeInsets::symmetric(8, 0),
                                             tk::make<tk::Text>(item->text.value_or(u""), look.compactTitleStyle)));
    }
  }
  const double height = stripHeight ? static_cast<double>(*stripHeight) : DecorationsImpl::kDefaultStripHeight;
  return tk::make<tk::SizedBox>(std::nullopt, height, tk::make<tk::Row>(std::move(titles), tk::RenderFlex::Config{}));
}

tk::Color DecorationsImpl::themeSurfaceColor() {
  return themeRecordOf<CompositeThemeExtension>(context()).backgroundColor;
}

tk::WidgetPtr DecorationsImpl::build(tk::BuildContext& context) { return buildDecorations(context); }

// Finds the content through its global key. The result is null before the first layout, so callers
// must test it.
tk::RenderBox* DecorationsImpl::contentBox() const {
  auto* box = dynamic_cast<tk::RenderBox*>(contentKey_->currentRenderObject());
  return box != nullptr && box->hasSize() ? box : nullptr;
}

tk::WidgetPtr DecorationsImpl::buildDecorations(tk::BuildContext& context) {
  const VDecorations& model = decorationsModel();
  const DecorationsAlign align = getConfigFlags()->decorations_align.value_or(DecorationsAlign::hleft);
  tk::WidgetPtr content = tk::make<tk::KeyedSubtree>(DecorationsCanvasBase::build(context), contentKey_);
  // One column with or without a strip, so that the content never moves
  // to another parent (its global key keeps its state either way).
  tk::WidgetPtr strip = model.ownMenuStrip.value_or(false) ? ownStrip(context, false) : nullptr;
  // The strip is null when the model wants none and also when ownStrip finds no menu. The
  // zero-height box keeps the content the column's second child in both cases.
  if (!strip) strip = tk::make<tk::SizedBox>(std::nullopt, 0.0);
  content = tk::make<tk::Column>(std::vector<tk::WidgetPtr>{strip, tk::make<tk::Expanded>(std::move(content))},
                                 tk::RenderFlex::Config{.crossAxisAlignment = tk::CrossAxisAlignment::stretch});
  tk::WidgetPtr trailing;  // no stand-alone tool-bar controls exist to offer
  // The inherited widget encloses the column, so this state's own context lies above it; that is
  // why ownStrip cannot look it up and reads the model.
  return tk::make<DecorationsMenuData>(model.menuBar, isLeft(align), isHorizontal(align), model.menuStripHeight,
                                       std::move(trailing), model.menuInStatusBar.value_or(false), std::move(content));
}

tk::WidgetPtr DecorationsImpl::ownStrip(tk::BuildContext& context, bool /*main*/) {
  const VDecorations& model = decorationsModel();
  return menuBarWidget(context, model.menuBar, model.menuStripHeight);
}

}  // namespace kestrel
