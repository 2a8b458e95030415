#include "kestrel/src/tabs/ctab_bar.h"

#include <unordered_map>
#include <utility>

#include "kestrel/src/chrome/translucent_chrome.h"
#include "kestrel/src/chrome/view_rails.h"
#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/controls/hover_arbiter.h"
#include "kestrel/src/controls/widget_host_utils.h"
#include "kestrel/src/tabs/ctab_tab.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {
namespace {

constexpr std::int64_t kSwtBottom = 1024;

// No hover look starts while a pointer button is held anywhere.
bool pointerHeld() { return HoverExclusivityArbiter::instance().pointerDown(); }

tk::Border onBodySide(tk::BorderSide side, bool bottom) {
  tk::Border border;
  (bottom ? border.top : border.bottom) = side;
  return border;
}

bool paintsNothing(const tk::Border& border) {
  return border.top.style == tk::BorderStyle::none && border.right.style == tk::BorderStyle::none &&
         border.bottom.style == tk::BorderStyle::none && border.left.style == tk::BorderStyle::none;
}

tk::CustomPainterPtr sidesPainter(const tk::Border& border, const tk::EdgeInsets& insets) {
  if (paintsNothing(border)) return nullptr;
  return std::make_shared<RectangularSides>(border, std::nullopt, insets);
}

bool sameEntry(const CTabItem& a, const CTabItem& b) {
  return a.widget == b.widget && a.item == b.item && a.close == b.close && a.dirty == b.dirty;
}

// A tab as last built, kept while nothing it was built from changes.
struct BuiltTab {
  TabLook look;
  CTabItem entry;
  std::int64_t index = 0;
  std::int64_t selectIndex = 0;
  tk::WidgetPtr widget;
};

class CTabBarState final : public tk::StateOf<CTabBar> {
 public:
  void didUpdateWidget(const tk::StatefulWidget&) override {
    // Kept across builds that only carry the selection the move changed.
    if (pending_ && !pending_->madeAgainst(config().items)) pending_.reset();
  }

  tk::WidgetPtr build(tk::BuildContext& context) override {
    if (!config().isViewStack) return buildBar(context);
    const std::optional<ThemeData> theme = Theme::maybeOf(context);
    if (!theme) return buildBar(context);
    return tk::make<Theme>(viewHeaderTheme(*theme),
                           tk::make<tk::Builder>([this](tk::BuildContext& inner) { return buildBar(inner); }));
  }

 private:
  const CTabBar::Config& config() const { return widget().config(); }

  tk::WidgetPtr buildBar(tk::BuildContext& context) {
    const CTabBar::Config& c = config();
    if (!c.model) return tk::make<tk::SizedBox>(std::nullopt, c.tabHeight - c.cutHeight);
    const VCTabFolder& model = *c.model;
    const auto& theme = themeRecordOf<CTabFolderThemeExtension>(context);
    const TabStrip strip = stripOf(context, model);
    const tk::WidgetPtr row = tk::make<tk::Row>(
        std::vector<tk::WidgetPtr>{tk::make<tk::Expanded>(this->strip(buildTabs(context, theme, model, strip)))});
    const tk::WidgetPtr container = buildTabBarContainer(context, theme, model, strip, row);
    return clipToShownHeight(barRegion(container), strip.cutHeight, strip.bottom, strip.tabHeight);
  }

  TabStrip stripOf(tk::BuildContext& context, const VCTabFolder& model) const {
    const CTabBar::Config& c = config();
    TabStrip strip;
    strip.tabHeight = c.tabHeight;
    strip.cutHeight = c.cutHeight;
    strip.bottom = model.tabPosition.value_or(0) == kSwtBottom;
    strip.outlineSide = c.outlineSide;
    strip.rowBackground = rowBackground(model);
    strip.selectionImage = buildSelectionBgImage(model);
    const std::optional<ThemeData> theme = Theme::maybeOf(context);
    strip.scheme = theme ? theme->scheme : ColorScheme::baselineLight();
    return strip;
  }

  // The host colours the bar only while it shows no minimize or maximize.
  static std::shared_ptr<VColor> rowBackground(const VCTabFolder& model) {
    if (model.minimizeVisible.value_or(false) || model.maximizeVisible.value_or(false)) return nullptr;
    return model.background;
  }

  std::vector<CTabItem> shownEntries(const VCTabFolder& model) const {
    const CTabBar::Config& c = config();
    if (!model.single.value_or(false)) return c.items;
    if (c.selectedIndex < 0 || c.selectedIndex >= static_cast<std::int64_t>(c.items.size())) return {};
    return {c.items[static_cast<std::size_t>(c.selectedIndex)]};
  }

  std::vector<tk::WidgetPtr> buildTabs(tk::BuildContext& context, const CTabFolderThemeExtension& theme,
                                       const VCTabFolder& model, const TabStrip& strip) {
    const CTabBar::Config& c = config();
    const bool single = model.single.value_or(false);
    const std::vector<CTabItem> entries = applyPendingReorder(shownEntries(model), pending_);
    const std::int64_t selected = effectiveSelectedIndex(c.selectedIndex, pending_);
    std::unordered_map<std::int64_t, BuiltTab> kept;
    std::vector<tk::WidgetPtr> tabs;
    tabs.reserve(entries.size());
    for (std::size_t n = 0; n < entries.size(); ++n) {
      const auto i = static_cast<std::int64_t>(n);
      const CTabItem& entry = entries[n];
      const bool isSelected = single || i == selected;
      if (!entry.item || (c.isViewStack && !isSelected)) {
        tabs.push_back(tk::SizedBox::shrink());
        continue;
      }
      const TabState state{hoveredIndex_ == i, isSelected, entry.close && !c.isViewStack};
      BuiltTab tab{tabLook(context, theme, model, strip, state, entry.dirty), entry, i, single ? c.selectedIndex : i,
                   nullptr};
      tab.widget = reuse(tab);
      if (!tab.widget) tab.widget = buildTab(tab);
      tabs.push_back(tab.widget);
      kept.emplace(entry.item->id, std::move(tab));
    }
    built_ = std::move(kept);
    return tabs;
  }

  // The widget built before from the same inputs: not built, laid out or painted again.
  tk::WidgetPtr reuse(const BuiltTab& tab) const {
    const auto found = built_.find(tab.entry.item->id);
    if (found == built_.end()) return nullptr;
    const BuiltTab& old = found->second;
    const bool same = old.look == tab.look && sameEntry(old.entry, tab.entry) && old.index == tab.index &&
                      old.selectIndex == tab.selectIndex;
    return same ? old.widget : nullptr;
  }

  tk::WidgetPtr buildTab(const BuiltTab& tab) {
    const std::int64_t i = tab.index, selectIndex = tab.selectIndex;
    TabActions actions;
    actions.onSelect = [this, selectIndex] {
      if (config().onTabSelected) config().onTabSelected(selectIndex, 0);
    };
    actions.onClose = [this, item = tab.entry.item] {
      if (config().onTabClose) config().onTabClose(item);
    };
    actions.onEnter = [this, i](const tk::PointerEvent& event) {
      if (pointerHeld()) return;
      hoverPoint_->setValue(event.position);
      hoverTab(i);
    };
    actions.onHover = [this, i](const tk::PointerEvent& event) {
      if (pointerHeld()) return;
      hoverPoint_->setValue(event.position);
      if (hoveredIndex_ != i) hoverTab(i);
    };
    actions.onExit = [this, i](const tk::PointerEvent&) { unhoverTab(i); };
    return buildAdvancedTab(tab.look, tab.entry, std::move(actions), tab.look.hovered ? hoverPoint_ : restPoint_,
                            std::make_shared<const tk::ValueKey<std::int64_t>>(tab.entry.item->id));
  }

  void hoverTab(std::int64_t index) {
    if (!mounted() || hoveredIndex_ == index) return;
    setState([&] { hoveredIndex_ = index; });
  }

  void unhoverTab(std::int64_t index) {
    if (!mounted() || hoveredIndex_ != index) return;
    setState([&] { hoveredIndex_.reset(); });
  }

  // The drag row's move: shown at once, then told to the folder.
  [[maybe_unused]] void reorderTab(std::int64_t from, std::int64_t to) {
    setState([&] { pending_ = PendingReorder::of(from, to, config().items); });
    if (config().onTabReorder) config().onTabReorder(from, to);
  }

  // The tabs in a row of their natural widths, cut where the bar ends.
  tk::WidgetPtr strip(std::vector<tk::WidgetPtr> tabs) const {
    tk::RenderFlex::Config row;
    row.mainAxisSize = tk::MainAxisSize::min;
    const tk::RenderConstrainedOverflowBox::Limits limits{0.0, tk::kInfinity, std::nullopt, std::nullopt};
    return tk::make<tk::ClipRect>(tk::make<tk::OverflowBox>(
        limits, tk::make<tk::Row>(std::move(tabs), row, dragRowKey_), tk::Alignment::centerLeft()));
  }

  tk::WidgetPtr buildTabBarContainer(tk::BuildContext& context, const CTabFolderThemeExtension& theme,
                                     const VCTabFolder& model, const TabStrip& strip, tk::WidgetPtr content) const {
    const tk::Color ground =
        TranslucentChrome::of(context)
            ? tk::colors::transparent
            : widget_utils::getBackgroundColor(strip.rowBackground.get(), theme.tabBarBackgroundColor, &context);
    const bool pills = pillTabs();
    tk::Border under;
    if (strip.outlineSide) {
      under = onBodySide(*strip.outlineSide, strip.bottom);
    } else if (model.borderVisible.value_or(true) && !pills) {
      under = onBodySide({theme.tabBarBorderColor, 0}, strip.bottom);
    }
    tk::Border over;
    if (pills && !strip.outlineSide) over = onBodySide({theme.tabBarBorderColor, 1}, strip.bottom);
    // Body-side lines stay in the part of a cut strip that shows.
    const tk::EdgeInsets insets = clippedEdge(strip.cutHeight, strip.bottom);
    tk::BoxDecoration decoration;
    decoration.color = ground;
    return tk::make<tk::SizedBox>(
        std::nullopt, strip.tabHeight,
        tk::make<tk::DecoratedBox>(
            decoration,
            tk::make<tk::CustomPaint>(sidesPainter(under, insets), std::move(content), sidesPainter(over, insets))));
  }

  tk::WidgetPtr barRegion(tk::WidgetPtr container) {
    tk::MouseRegion::Callbacks region;
    region.onEnter = region.onHover = [this](const tk::PointerEvent&) {
      if (!pointerHeld()) barHovered_->setValue(true);
    };
    region.onExit = [this](const tk::PointerEvent&) { barHovered_->setValue(false); };
    return tk::make<tk::MouseRegion>(std::move(region), std::move(container), std::nullopt, true);
  }

  const tk::GlobalKeyPtr dragRowKey_ = std::make_shared<const tk::GlobalKey>();
  const std::shared_ptr<tk::ValueNotifier<bool>> barHovered_ = std::make_shared<tk::ValueNotifier<bool>>(false);
  std::optional<std::int64_t> hoveredIndex_;
  // The pointer over the hovered tab; its glow follows it.
  const std::shared_ptr<GlobalPointNotifier> hoverPoint_ = std::make_shared<GlobalPointNotifier>(std::nullopt);
  // The glow source of every other tab: never set, so they do not glow.
  const std::shared_ptr<GlobalPointNotifier> restPoint_ = std::make_shared<GlobalPointNotifier>(std::nullopt);
  std::optional<PendingReorder> pending_;
  std::unordered_map<std::int64_t, BuiltTab> built_;  // by item id
};

}  // namespace

PendingReorder PendingReorder::of(std::int64_t from, std::int64_t to, const std::vector<CTabItem>& items) {
  PendingReorder move{from, to, {}};
  move.itemIds.reserve(items.size());
  for (const CTabItem& item : items) move.itemIds.push_back(item.item ? item.item->id : -1);
  return move;
}

bool PendingReorder::madeAgainst(const std::vector<CTabItem>& items) const {
  if (items.size() != itemIds.size()) return false;
  for (std::size_t i = 0; i < items.size(); ++i)
    if ((items[i].item ? items[i].item->id : -1) != itemIds[i]) return false;
  return true;
}

std::vector<CTabItem> applyPendingReorder(std::vector<CTabItem> entries, const std::optional<PendingReorder>& move) {
  const auto count = static_cast<std::int64_t>(entries.size());
  if (!move || move->from < 0 || move->to < 0 || move->from >= count || move->to >= count) return entries;
  CTabItem moved = std::move(entries[static_cast<std::size_t>(move->from)]);
  entries.erase(entries.begin() + move->from);
  entries.insert(entries.begin() + move->to, std::move(moved));
  return entries;
}

std::int64_t effectiveSelectedIndex(std::int64_t selected, const std::optional<PendingReorder>& move) {
  if (!move) return selected;
  const std::int64_t f = move->from, t = move->to, s = selected;
  if (s == f) return t;
  if (f < t && f < s && s <= t) return s - 1;
  if (t < f && t <= s && s < f) return s + 1;
  return s;
}

CTabBar::CTabBar(Config config, tk::KeyPtr key) : StatefulWidget(std::move(key)), config_(std::move(config)) {}

std::unique_ptr<tk::State> CTabBar::createState() const { return std::make_unique<CTabBarState>(); }

}  // namespace kestrel
