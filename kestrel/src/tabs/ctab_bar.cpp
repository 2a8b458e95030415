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

using HoverFlag = std::shared_ptr<tk::ValueNotifier<bool>>;
using SharedLook = std::shared_ptr<const TabLook>;

// A tab's two looks switched by its own hover flag, so that the pointer
// moving between tabs rebuilds those two tabs and not the bar.
class HoverSwitch final : public tk::StatefulWidget {
 public:
  using Builder = std::function<tk::WidgetPtr(bool hovered)>;
  HoverSwitch(HoverFlag hovered, Builder builder, tk::KeyPtr key)
      : StatefulWidget(std::move(key)), hovered(std::move(hovered)), builder(std::move(builder)) {}
  std::unique_ptr<tk::State> createState() const override;
  const HoverFlag hovered;
  const Builder builder;
};

class HoverSwitchState final : public tk::StateOf<HoverSwitch> {
 public:
  void initState() override { listen(); }
  void didUpdateWidget(const tk::StatefulWidget& old) override {
    const auto& before = static_cast<const HoverSwitch&>(old);
    built_[0] = built_[1] = nullptr;
    if (before.hovered == widget().hovered) return;
    before.hovered->removeListener(listener_);
    listen();
  }
  void dispose() override { widget().hovered->removeListener(listener_); }
  tk::WidgetPtr build(tk::BuildContext&) override {
    const bool hovered = widget().hovered->value();
    tk::WidgetPtr& built = built_[hovered ? 1 : 0];
    if (!built) built = widget().builder(hovered);
    return built;
  }

 private:
  void listen() {
    listener_ = widget().hovered->addListener([this] {
      if (mounted()) setState({});
    });
  }
  tk::ListenerId listener_ = 0;
  tk::WidgetPtr built_[2];
};

std::unique_ptr<tk::State> HoverSwitch::createState() const { return std::make_unique<HoverSwitchState>(); }

// A tab as last built, kept while nothing it was built from changes.
struct BuiltTab {
  SharedLook plain, hovered;  // its looks without and with the pointer over it
  CTabItem entry;
  std::int64_t selectIndex = 0;
  tk::WidgetPtr widget;
  std::uint64_t generation = 0;  // the bar build that last showed it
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

  // The entries the bar shows, in their shown order; `storage` holds them
  // when they differ from the configuration's.
  const std::vector<CTabItem>& shownEntries(const VCTabFolder& model, std::vector<CTabItem>& storage) const {
    const CTabBar::Config& c = config();
    if (!model.single.value_or(false)) {
      if (!pending_) return c.items;
      storage = applyPendingReorder(c.items, pending_);
      return storage;
    }
    if (c.selectedIndex < 0 || c.selectedIndex >= static_cast<std::int64_t>(c.items.size())) return storage;
    storage = {c.items[static_cast<std::size_t>(c.selectedIndex)]};
    return storage;
  }

  // One look per distinct tab state and dirty mark in a build: the looks of
  // many tabs are one object, and a look equal to the last build's stays
  // that object, so an unchanged tab is found unchanged by pointer.
  struct LookKey {
    bool selected, closeAvailable, dirty;
    int index() const { return (selected ? 1 : 0) | (closeAvailable ? 2 : 0) | (dirty ? 4 : 0); }
  };
  struct BuildLooks {
    SharedLook looks[8][2];
  };
  SharedLook lookFor(tk::BuildContext& context, const CTabFolderThemeExtension& theme, const VCTabFolder& model,
                     const TabStrip& strip, LookKey key, bool hovered, BuildLooks& fresh) {
    SharedLook& shown = fresh.looks[key.index()][hovered ? 1 : 0];
    if (shown) return shown;
    TabLook look = tabLook(context, theme, model, strip, {hovered, key.selected, key.closeAvailable}, key.dirty);
    SharedLook& kept = looks_[key.index()][hovered ? 1 : 0];
    if (!kept || !(*kept == look)) kept = std::make_shared<const TabLook>(std::move(look));
    return shown = kept;
  }

  std::vector<tk::WidgetPtr> buildTabs(tk::BuildContext& context, const CTabFolderThemeExtension& theme,
                                       const VCTabFolder& model, const TabStrip& strip) {
    const CTabBar::Config& c = config();
    const bool single = model.single.value_or(false);
    std::vector<CTabItem> storage;
    const std::vector<CTabItem>& entries = shownEntries(model, storage);
    const std::int64_t selected = effectiveSelectedIndex(c.selectedIndex, pending_);
    const std::uint64_t generation = ++generation_;
    BuildLooks fresh;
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
      const LookKey key{isSelected, entry.close && !c.isViewStack, entry.dirty};
      BuiltTab& tab = built_[entry.item->id];
      SharedLook plain = lookFor(context, theme, model, strip, key, false, fresh);
      SharedLook hovered = lookFor(context, theme, model, strip, key, true, fresh);
      const std::int64_t selectIndex = single ? c.selectedIndex : i;
      // The widget built before from the same inputs: not built, laid out or painted again.
      if (!tab.widget || tab.plain != plain || tab.hovered != hovered || !sameEntry(tab.entry, entry) ||
          tab.selectIndex != selectIndex) {
        tab.plain = std::move(plain);
        tab.hovered = std::move(hovered);
        tab.entry = entry;
        tab.selectIndex = selectIndex;
        tab.widget = buildTab(tab);
      }
      tab.generation = generation;
      tabs.push_back(tab.widget);
    }
    if (built_.size() > tabs.size()) forgetTabsBefore(generation);
    return tabs;
  }

  // Tabs that left the bar, with their hover flags.
  void forgetTabsBefore(std::uint64_t generation) {
    for (auto it = built_.begin(); it != built_.end();) {
      if (it->second.generation == generation) {
        ++it;
        continue;
      }
      hoverFlags_.erase(it->first);
      if (hoveredId_ == it->first) hoveredId_.reset();
      it = built_.erase(it);
    }
  }

  const HoverFlag& hoverFlag(std::int64_t id) {
    HoverFlag& flag = hoverFlags_[id];
    if (!flag) flag = std::make_shared<tk::ValueNotifier<bool>>(hoveredId_ == id);
    return flag;
  }

  tk::WidgetPtr buildTab(const BuiltTab& tab) {
    const std::int64_t id = tab.entry.item->id, selectIndex = tab.selectIndex;
    TabActions actions;
    actions.onSelect = [this, selectIndex] {
      if (config().onTabSelected) config().onTabSelected(selectIndex, 0);
    };
    actions.onClose = [this, item = tab.entry.item] {
      if (config().onTabClose) config().onTabClose(item);
    };
    actions.onEnter = [this, id](const tk::PointerEvent& event) {
      if (pointerHeld()) return;
      hoverPoint_->setValue(event.position);
      hoverTab(id);
    };
    actions.onHover = [this, id](const tk::PointerEvent& event) {
      if (pointerHeld()) return;
      hoverPoint_->setValue(event.position);
      if (hoveredId_ != id) hoverTab(id);
    };
    actions.onExit = [this, id](const tk::PointerEvent&) { unhoverTab(id); };
    return tk::make<HoverSwitch>(
        hoverFlag(id),
        [plain = tab.plain, hovered = tab.hovered, entry = tab.entry, actions = std::move(actions), this](bool over) {
          // Every other tab's glow has no source (the rest point nothing sets),
          // so it does not glow and costs no listener.
          return buildAdvancedTab(over ? *hovered : *plain, entry, actions, over ? hoverPoint_ : nullptr,
                                  std::make_shared<const tk::ValueKey<std::int64_t>>(entry.item->id));
        },
        std::make_shared<const tk::ValueKey<std::int64_t>>(id));
  }

  // Hover moves between tabs by their flags: only the two tabs rebuild.
  void hoverTab(std::int64_t id) {
    if (!mounted() || hoveredId_ == id) return;
    if (hoveredId_) hoverFlag(*hoveredId_)->setValue(false);
    hoveredId_ = id;
    hoverFlag(id)->setValue(true);
  }

  void unhoverTab(std::int64_t id) {
    if (!mounted() || hoveredId_ != id) return;
    hoveredId_.reset();
    hoverFlag(id)->setValue(false);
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
  // The tab under the pointer, by item id.
  std::optional<std::int64_t> hoveredId_;
  std::unordered_map<std::int64_t, HoverFlag> hoverFlags_;
  // The pointer over the hovered tab; its glow follows it.
  const std::shared_ptr<GlobalPointNotifier> hoverPoint_ = std::make_shared<GlobalPointNotifier>(std::nullopt);
  std::optional<PendingReorder> pending_;
  std::unordered_map<std::int64_t, BuiltTab> built_;  // by item id
  SharedLook looks_[8][2];                            // the last build's, by LookKey and hover
  std::uint64_t generation_ = 0;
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
