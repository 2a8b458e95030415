/*
 * Builds a tab folder's bar: the row of tabs, the controls at its right end, and the ground and
 * lines around them. Each build reads the config, works out the shown entries and selection, hands
 * the tabs to a drag row, and then places the controls beside the strip, over it or in the
 * overlay. Tab widgets and their looks are cached between builds and compared by pointer, while
 * tab hover runs through notifiers, so most changes rebuild few tabs. A dragged tab's move is
 * shown at once as a PendingReorder, which is dropped when the folder's items no longer match
 * those it was made against.
 */
#include "kestrel/src/tabs/ctab_bar.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "kestrel/src/chrome/translucent_chrome.h"
#include "kestrel/src/chrome/view_rails.h"
#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/controls/hover_arbiter.h"
#include "kestrel/src/controls/widget_host_utils.h"
#include "kestrel/src/tabs/ctab_drag_row.h"
#include "kestrel/src/tabs/ctab_scrolling_strip.h"
#include "kestrel/src/tabs/ctab_tab.h"
#include "kestrel/src/tabs/ctab_tab_compression.h"
#include "kestrel/src/tabs/ctab_top_right.h"
#include "kestrel/src/tabs/tab_geometry.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/layer_link.h"
#include "toolkit/widgets/listenable_builder.h"
#include "toolkit/widgets/overlay.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {
namespace {

// Compared with the model's tabPosition; the two constants below are compared with
// topRightAlignment, which counts as right when it isn't set.
constexpr std::int64_t kSwtBottom = 1024;
constexpr std::int64_t kSwtRight = 131072;
constexpr std::int64_t kSwtCenter = 16777216;
// The tabs fade out over this many pixels before the floating controls.
constexpr double kFadeWidth = 24;

// No hover look starts while a pointer button is held anywhere.
bool pointerHeld() { return HoverExclusivityArbiter::instance().pointerDown(); }

// The body lies above a bottom bar and below a top one, so the line goes on the top or the bottom
// edge.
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
  // A null painter leaves CustomPaint with nothing to do for this layer, instead of a painter that
  // draws no lines.
  if (paintsNothing(border)) return nullptr;
  return std::make_shared<RectangularSides>(border, std::nullopt, insets);
}

// Decides whether tabAt() may reuse a built tab. Whatever a tab draws or captures from its entry
// has to be compared here, or the tab would go on showing the old value.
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

// Keeps the widgets of both hover sides once they are built, so moving the pointer in and out
// again returns the same two objects.
class HoverSwitchState final : public tk::StateOf<HoverSwitch> {
 public:
  void initState() override { listen(); }
  void didUpdateWidget(const tk::StatefulWidget& old) override {
    const auto& before = static_cast<const HoverSwitch&>(old);
    // The new widget brings a new builder, so what the old one built is dropped, even when the
    // flag is the same.
    built_[0] = built_[1] = nullptr;
    if (before.hovered == widget().hovered) return;
    // The listener sits on the old widget's flag, while widget() already gives the new one, so it
    // has to be removed through `before`.
    before.hovered->removeListener(listener_);
    listen();
  }
  void dispose() override { widget().hovered->removeListener(listener_); }
  tk::WidgetPtr build(tk::BuildContext&) override {
    const bool hovered = widget().hovered->value();
    tk::WidgetPtr& built = built_[hovered ? 1 : 0];
    // Built on first need: a tab the pointer has not been over doesn't build its hovered side.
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
  // Compared by pointer in tabAt(), which works because keptLook() hands out the same object for
  // an equal look.
  SharedLook plain, hovered;  // its looks without and with the pointer over it
  CTabItem entry;
  // The index that selecting the tab reports. The tab's action captures it, so a tab that moved to
  // another place must be built again.
  std::int64_t selectIndex = 0;
  tk::WidgetPtr widget;
  std::uint64_t generation = 0;  // the bar build that last showed it
};

// Holds what outlasts a build: the caches of tabs and looks, the hover state, the pending move and
// the keys by which boxes are measured after layout.
class CTabBarState final : public tk::StateOf<CTabBar> {
 public:
  void initState() override {
    // The target is passed as a callback and looked up when the reveal runs, since the row has no
    // boxes at this point.
    reveal_ = std::make_shared<StripReveal>(
        controller_, [this] { return revealTarget(); }, [this] { return mounted(); });
    reveal_->schedule();
    listenToReportRequests();
    controlsShown_ = controlsShownListenable(areaNotifiers());
    // The portal is switched on for good; assembleRow() decides, by building an OverlayPortal or
    // not, whether anything hangs in the overlay.
    controlsPortal_->show();
  }

  void didUpdateWidget(const tk::StatefulWidget& old) override {
    const auto& before = static_cast<const CTabBar&>(old).config();
    if (before.stripReportRequests != config().stripReportRequests) {
      // Taken off the old notifier before listening to the new one, because reportListener_ holds
      // the id of one registration at a time.
      if (before.stripReportRequests) before.stripReportRequests->removeListener(reportListener_);
      listenToReportRequests();
    }
    // Kept across builds that only carry the selection the move changed.
    if (pending_ && !pending_->madeAgainst(*config().items)) pending_.reset();
    // A changed selection or tab count may leave the selected tab out of view. Other updates, such
    // as a new title, leave the scroll position alone.
    if (before.selectedIndex != config().selectedIndex || before.items->size() != config().items->size())
      reveal_->schedule();
  }

  void dispose() override {
    // The notifier comes from the config and may outlive this state, so its callback to this
    // object must go.
    if (config().stripReportRequests) config().stripReportRequests->removeListener(reportListener_);
  }

  tk::WidgetPtr build(tk::BuildContext& context) override {
    if (!config().isViewStack) return buildBar(context);
    const std::optional<ThemeData> theme = Theme::maybeOf(context);
    if (!theme) return buildBar(context);
    // The Builder gives buildBar() a context below the new Theme. With the outer context, theme
    // lookups would still find the theme above it.
    return tk::make<Theme>(viewHeaderTheme(*theme),
                           tk::make<tk::Builder>([this](tk::BuildContext& inner) { return buildBar(inner); }));
  }

 private:
  // The callbacks call this when they run instead of capturing a config, so a tab kept from an
  // earlier build still reaches the current handlers.
  const CTabBar::Config& config() const { return widget().config(); }

  void listenToReportRequests() {
    if (!config().stripReportRequests) return;
    reportListener_ = config().stripReportRequests->addListener([this] { reportStrip(); });
  }

  TabDragRowState* dragRow() const { return dragRowKey_->currentStateAs<TabDragRowState>(); }

  // Does nothing while no drag row is mounted.
  void reportStrip() {
    if (TabDragRowState* row = dragRow()) row->scheduleStripReport();
  }

  tk::RenderBox* revealTarget() const {
    TabDragRowState* row = dragRow();
    if (row == nullptr || !config().model) return nullptr;
    const bool single = config().model->single.value_or(false);
    // A single-tab folder shows one entry, at row index 0. Otherwise the index is the shown one,
    // with the pending move applied, because the row's boxes are in shown order.
    const std::int64_t index = single ? 0 : effectiveSelectedIndex(config().selectedIndex, pending_);
    return index < 0 ? nullptr : row->itemBox(static_cast<std::size_t>(index));
  }

  void setOverflow(bool overflowing) {
    // A report that changes nothing is dropped. Reports come from the strip, and a rebuild for
    // each would bring a new layout and a new report.
    if (!mounted() || overflowing == overflowing_) return;
    setState([&] { overflowing_ = overflowing; });
  }

  // The area's hover sources, for the merged listenable.
  TopRightArea areaNotifiers() const {
    TopRightArea area;
    area.barHovered = barHovered_;
    area.folderHovered = config().folderHovered;
    area.overlayHovered = overlayHovered_;
    area.minimizeHovered = minimizeHovered_;
    area.maximizeHovered = maximizeHovered_;
    area.closeHovered = closeHovered_;
    area.overflowing = overflowing_;
    area.isViewStack = config().isViewStack;
    return area;
  }

  TopRightArea topRightArea(const std::vector<CTabItem>& entries, std::int64_t selected, bool bottom,
                            std::shared_ptr<VComposite> composite) {
    const CTabBar::Config& c = config();
    TopRightArea area = areaNotifiers();
    area.model = c.model;
    area.composite = std::move(composite);
    // The composite is null when it has been wrapped onto a row of its own, so the area must not
    // count on having one.
    area.alignment = c.model->topRightAlignment.value_or(kSwtRight);
    area.isViewStack = c.isViewStack;
    area.overflowing = overflowing_;
    // Only a view stack's header reads them (its close button).
    if (c.isViewStack) area.items = std::make_shared<const std::vector<CTabItem>>(entries);
    area.selectedIndex = selected;
    area.cutHeight = c.cutHeight;
    area.bottom = bottom;
    area.chevronHovered = chevronHovered_;
    // The chevron's hover is a plain bool kept by this state, so a change rebuilds the bar; the
    // area's other hover flags are notifiers.
    area.onChevronHover = [this](bool hovered) {
      if (mounted() && hovered != chevronHovered_) setState([&] { chevronHovered_ = hovered; });
    };
    area.onMinimize = c.onMinimize;
    area.onMaximize = c.onMaximize;
    area.onTabClose = c.onTabClose;
    area.onShowList = c.onShowList;
    return area;
  }

  tk::WidgetPtr buildBar(tk::BuildContext& context) {
    const CTabBar::Config& c = config();
    // Without a model the bar still takes its shown height: a tab height of 30 with 4 cut off
    // leaves an empty box of 26.
    if (!c.model) return tk::make<tk::SizedBox>(std::nullopt, c.tabHeight - c.cutHeight);
    const VCTabFolder& model = *c.model;
    const auto& theme = themeRecordOf<CTabFolderThemeExtension>(context);
    const TabStrip strip = stripOf(context, model);
    // Declared before `entries`, which may refer to it, and both must last until the tabs are
    // built.
    std::vector<CTabItem> storage;
    const std::vector<CTabItem>& entries = shownEntries(model, storage);
    const std::int64_t selected = effectiveSelectedIndex(c.selectedIndex, pending_);
    const bool scrolls = ctabTabScroll();
    const double shownHeight = strip.tabHeight - strip.cutHeight;
    const std::int64_t alignment = model.topRightAlignment.value_or(kSwtRight);
    // Set when the top-right composite needs a row of its own. The area is then made without it,
    // and the composite goes to buildWrappedTopRightRow() below.
    const std::optional<tk::Rect> wrapped = wrappedTopRightBounds(model, c.topRight.get(), alignment, shownHeight);
    const TopRightArea area = topRightArea(entries, selected, strip.bottom, wrapped ? nullptr : c.topRight);

    tk::WidgetPtr tabs = tk::make<tk::Expanded>(
        afterTabsChevron(area, theme, dragRow(context, theme, model, strip, entries, selected, area, scrolls)));
    const int overflow = headerOverflow(area);
    // Controls that overflow the header leave the row, so they get no trailing width.
    const double trailing = overflow != 0 ? 0 : javaTrailingWidth(model, area.composite.get(), alignment);
    // Its own layer: the area's blurred shadow is not painted again with the strip.
    tk::WidgetPtr controls = tk::make<tk::RepaintBoundary>(buildTopRightControls(area, theme, trailing));
    // Centred controls expand too, so they share the row's width with the tabs instead of taking
    // just their own.
    if (alignment == kSwtCenter) controls = tk::make<tk::Expanded>(tk::make<tk::Center>(std::move(controls)));
    tk::WidgetPtr row = assembleRow(context, std::move(tabs), std::move(controls), overflow, scrolls);

    if (wrapped) {
      const tk::Color ground =
          widget_utils::getBackgroundColor(strip.rowBackground.get(), theme.tabBarBackgroundColor, &context);
      WrappedRow extra = buildWrappedTopRightRow(model, c.topRight, *wrapped, strip.bottom, ground, shownHeight);
      // Only the tab row is cut here; the extra row keeps its full height, so the clip can't go
      // around the whole column.
      tk::WidgetPtr tabRow = clipToShownHeight(tk::make<tk::SizedBox>(std::nullopt, strip.tabHeight, std::move(row)),
                                               strip.cutHeight, strip.bottom, strip.tabHeight);
      tk::RenderFlex::Config column;
      column.mainAxisSize = tk::MainAxisSize::max;
      // The extra row goes on the body side: below the tabs in a top bar and above them in a
      // bottom bar.
      std::vector<tk::WidgetPtr> parts = strip.bottom
                                             ? std::vector<tk::WidgetPtr>{std::move(extra.row), std::move(tabRow)}
                                             : std::vector<tk::WidgetPtr>{std::move(tabRow), std::move(extra.row)};
      // The height adds what shows of the tabs to the extra row: 30 high with 4 cut and an extra
      // row of 22 gives 48. The tab row is already clipped, so the lines need no insets.
      const tk::WidgetPtr container =
          buildTabBarContainer(context, theme, model, strip, tk::make<tk::Column>(std::move(parts), column),
                               shownHeight + extra.height, tk::EdgeInsets{});
      return barRegion(container);
    }
    // Laid out at the full tab height, with insets that hold the lines inside the visible part,
    // and clipped afterwards.
    const tk::WidgetPtr container = buildTabBarContainer(context, theme, model, strip, std::move(row), strip.tabHeight,
                                                         clippedEdge(strip.cutHeight, strip.bottom));
    return clipToShownHeight(barRegion(container), strip.cutHeight, strip.bottom, strip.tabHeight);
  }

  tk::WidgetPtr dragRow(tk::BuildContext& context, const CTabFolderThemeExtension& theme, const VCTabFolder& model,
                        const TabStrip& strip, const std::vector<CTabItem>& entries, std::int64_t selected,
                        const TopRightArea& area, bool scrolls) {
    const CTabBar::Config& c = config();
    TabDragRow::Config row;
    row.tabs = buildTabs(context, theme, model, strip, entries, selected);
    // The ids are read again unless these entries are the folder's own list and the ids came from
    // that same list object.
    if (&entries != c.items.get() || idsOf_ != c.items) {
      itemIds_.clear();
      itemIds_.reserve(entries.size());
      for (const CTabItem& entry : entries)
        itemIds_.push_back(entry.item ? std::optional(entry.item->id) : std::nullopt);
      // Null for a reordered or single-tab list, so the next build doesn't take those ids for the
      // folder's.
      idsOf_ = &entries == c.items.get() ? c.items : nullptr;
    }
    row.itemIds = itemIds_;
    row.folder = c.model;
    row.folderWidget = c.folderWidget;
    row.rowHeight = strip.tabHeight;
    // The cut and the side are captured by value, because `strip` is a local of buildBar() and the
    // row calls this later.
    row.clipToShownHeight = [cut = strip.cutHeight, bottom = strip.bottom](tk::WidgetPtr child, double height) {
      return clipToShownHeight(std::move(child), cut, bottom, height);
    };
    if (scrolls) {
      row.buildStrip = [this](tk::WidgetPtr content) { return scrollingStrip(std::move(content)); };
    } else {
      row.buildStrip = [](tk::WidgetPtr content) {
        // The infinite width makes the strip fill the space it is given, and the clip hides
        // whatever of the tabs runs past it.
        return tk::make<tk::ClipRect>(tk::make<tk::SizedBox>(tk::kInfinity, std::nullopt, std::move(content)));
      };
      RenderCompressedTabRow::Handlers handlers;
      handlers.onOverflow = [this](bool overflowing) { setOverflow(overflowing); };
      // A compressed row doesn't scroll, so moved tab boxes are what calls for a new strip report;
      // the scrolling strip reports through onStripChanged.
      handlers.onTabRectsChanged = [this] { reportStrip(); };
      // The spare width is measured only when the chevron sits right behind the tabs, where
      // ChevronAfterTabs reads it.
      if (ctabChevronAfterTabs()) handlers.spareWidth = spareWidth_;
      // The selection and the chevron's reserved width are fixed in this closure, so a change in
      // either needs a new build of the bar.
      row.buildCompressedRow = [selected, reserve = overflowChevronWidth(area), handlers](
                                   tk::KeyPtr key, std::vector<tk::WidgetPtr> children) {
        return tk::make<CompressedTabRow>(std::move(children), selected, reserve, handlers, std::move(key));
      };
    }
    row.onTabReorder = [this](std::int64_t from, std::int64_t to) { reorderTab(from, to); };
    row.onTabDrop = c.onTabDrop;
    row.onTabDragStarted = c.onTabDragStarted;
    // The hover look ends when a drag begins, since tabs ignore enter and move events while a
    // button is held.
    row.onDragBegin = [this] {
      if (hoveredId_) unhoverTab(*hoveredId_);
    };
    row.onStripLayout = c.onStripLayout;
    row.dragPointFor = c.dragPointFor;
    row.folderPointFor = c.folderPointFor;
    row.showsGap = !c.isViewStack;
    return tk::make<TabDragRow>(std::move(row), dragRowKey_);
  }

  tk::WidgetPtr scrollingStrip(tk::WidgetPtr content) {
    ScrollingTabStrip::Config strip;
    strip.content = std::move(content);
    // Each content gets a number higher than the last one's.
    strip.generation = ++stripGeneration_;
    strip.controller = controller_;
    strip.reveal = reveal_;
    strip.overflowing = overflowing_;
    strip.onOverflow = [this](bool overflowing) { setOverflow(overflowing); };
    strip.onStripChanged = [this] { reportStrip(); };
    return tk::make<ScrollingTabStrip>(std::move(strip));
  }

  // With the chevron right behind the tabs, the strip gives it its 18 px.
  tk::WidgetPtr afterTabsChevron(const TopRightArea& area, const CTabFolderThemeExtension& theme,
                                 tk::WidgetPtr strip) const {
    // Without the chevron the strip is returned unwrapped and keeps the full width.
    if (!ctabChevronAfterTabs() || !showsChevron(area)) return strip;
    std::vector<tk::WidgetPtr> layers{
        tk::make<tk::Padding>(tk::EdgeInsets{0, 0, kChevronWidth, 0}, std::move(strip)),
        tk::make<tk::Positioned>(tk::Positioned::Edges{std::nullopt, 0.0, 0.0, 0.0, std::nullopt, std::nullopt},
                                 tk::make<ChevronAfterTabs>(spareWidth_, buildChevron(area, theme)))};
    return tk::make<tk::Stack>(std::move(layers), tk::Alignment::topLeft(), tk::StackFit::passthrough);
  }

  // Where the top-right area goes: hung in the overlay for a narrow view
  // stack, beside the strip, or floating over the strip's right end.
  tk::WidgetPtr assembleRow(tk::BuildContext& context, tk::WidgetPtr tabs, tk::WidgetPtr controls, int overflow,
                            bool scrolls) {
    tk::RenderFlex::Config centred;
    centred.crossAxisAlignment = tk::CrossAxisAlignment::center;
    // Hanging the controls needs an Overlay above the bar. Without one, an overflowing header
    // falls through to the layouts below.
    if (overflow != 0 && tk::Overlay::of(context) != nullptr) {
      const double height = config().tabHeight;
      // Built once and captured by the portal's builder; the shared link ties it to the row that
      // is its target here.
      tk::WidgetPtr hung =
          overflowingControls(std::move(controls), overflow > 0, height, controlsLink_, overlayHovered_);
      return tk::make<tk::OverlayPortal>(
          controlsPortal_, [hung](tk::BuildContext&) { return hung; },
          tk::make<tk::CompositedTransformTarget>(
              controlsLink_, tk::make<tk::Row>(std::vector<tk::WidgetPtr>{std::move(tabs)}, centred)));
    }
    // The controls float only over a scrolling strip whose tabs fit and when no space is reserved
    // for them. In the other cases they take their own width beside the tabs.
    if (reserveTopRightSpace() || overflowing_ || !scrolls)
      return tk::make<tk::Row>(std::vector<tk::WidgetPtr>{std::move(tabs), std::move(controls)}, centred);
    std::vector<tk::WidgetPtr> layers{
        fadingUnderControls(tk::make<tk::Row>(std::vector<tk::WidgetPtr>{std::move(tabs)})),
        tk::make<tk::Positioned>(tk::Positioned::Edges{std::nullopt, 0.0, 0.0, 0.0, std::nullopt, std::nullopt},
                                 yieldingToHoveredTab(std::move(controls)))};
    // Clipped hard, so nothing in either layer paints outside the bar's row.
    return tk::make<tk::Stack>(std::move(layers), tk::Alignment::topLeft(), tk::StackFit::loose, tk::Clip::hardEdge);
  }

  // ---- the floating controls and the tabs under them

  static double globalLeft(const tk::RenderBox& box) { return globalRect(box).left; }
  static double globalRight(const tk::RenderBox& box) { return globalRect(box).right; }
  // Null until the drag row has been mounted and laid out; the callers then treat the tabs as not
  // covered.
  const tk::RenderBox* tabRowBox() const {
    TabDragRowState* row = dragRow();
    return row != nullptr ? laidOutBox(row->row()) : nullptr;
  }
  // How far the tabs reach under the shown controls, from the faded row's left; none when they don't.
  std::optional<double> coveredTabsEnd() const {
    // While a tab is hovered the tabs don't fade; the controls give way instead, through
    // hoveredTabOverlap().
    if (hoveredId_ || !controlsShown(areaNotifiers())) return std::nullopt;
    const tk::RenderBox* faded = laidOutBox(fadedRowKey_->currentRenderObject());
    const tk::RenderBox* tabs = tabRowBox();
    const tk::RenderBox* controls = laidOutBox(controlsKey_->currentRenderObject());
    if (faded == nullptr || tabs == nullptr || controls == nullptr) return std::nullopt;
    const double cx = globalLeft(*controls), re = globalRight(*tabs);
    // With the faded row's left at 100, the controls' left at 400 and the tabs' right at 450, the
    // tabs are covered and this gives 300. Had the tabs ended at 380, there would be no value.
    if (cx < re || std::isnan(cx) || std::isnan(re)) return cx - globalLeft(*faded);
    return std::nullopt;
  }
  // How far the tabs reach under the controls while a tab is hovered.
  double hoveredTabOverlap() const {
    if (!hoveredId_) return 0;
    const tk::RenderBox* tabs = tabRowBox();
    const tk::RenderBox* controls = laidOutBox(controlsKey_->currentRenderObject());
    if (tabs == nullptr || controls == nullptr) return 0;
    // Positive when the tabs reach under the controls: tabs ending at 450 and controls from 400
    // give 50. Tabs ending at 380 give -20, which yieldingToHoveredTab() takes as no overlap.
    return globalRight(*tabs) - globalLeft(*controls);
  }

  // The stops are fractions of the width of the bounds and must not decrease, which is why both
  // callers pass the larger of two values as the third one.
  static tk::Shader horizontalMask(tk::Rect bounds, std::vector<tk::Color> colors, std::vector<double> stops) {
    tk::LinearGradient gradient;
    gradient.from = {bounds.left, 0};
    gradient.to = {bounds.right, 0};
    gradient.colors = std::move(colors);
    gradient.stops = std::move(stops);
    return tk::Shader::linear(std::move(gradient));
  }

  tk::WidgetPtr fadingUnderControls(tk::WidgetPtr row) {
    // The builder measures the boxes whenever a fade source notifies, so the fade follows hover
    // without a rebuild of the bar. The row is captured and used again as it is.
    return tk::make<tk::ListenableBuilder>(fadeSources(), [this, row](tk::BuildContext&) -> tk::WidgetPtr {
      const std::optional<double> end = coveredTabsEnd();
      // The key is on the outer subtree with or without the mask, so coveredTabsEnd() finds the
      // same place to measure in both cases.
      if (!end) return tk::make<tk::KeyedSubtree>(row, fadedRowKey_);
      const double v = *end;
      return tk::make<tk::KeyedSubtree>(
          tk::make<tk::ShaderMask>(
              [v](tk::Rect bounds) {
                // At least 1, so an empty row doesn't divide by zero.
                const double w = std::max(bounds.width(), 1.0);
                // With v at 300 and a width of 400, the tabs are solid up to 276/400 = 0.69 and
                // gone from 300/400 = 0.75. When v is below the fade width, the clamp starts the
                // fade at the left edge.
                const double solid = std::clamp((v - kFadeWidth) / w, 0.0, 1.0);
                const double clear = std::clamp(v / w, 0.0, 1.0);
                // The clear colour is white with no alpha, so just the alpha changes along the
                // fade, and dstIn keeps the row's pixels in proportion to it.
                return horizontalMask(bounds, {tk::colors::white, tk::colors::white, 0x00FFFFFF, 0x00FFFFFF},
                                      {0.0, solid, std::max(clear, solid), 1.0});
              },
              tk::BlendMode::dstIn, row),
          fadedRowKey_);
    });
  }

  tk::WidgetPtr yieldingToHoveredTab(tk::WidgetPtr controls) {
    // A global key lets the controls move in and out of the ShaderMask below without losing their
    // state, such as a running hover.
    tk::WidgetPtr kept = tk::make<tk::KeyedSubtree>(std::move(controls), controlsSubtreeKey_);
    return tk::make<tk::ListenableBuilder>(fadeSources(), [this, kept](tk::BuildContext&) -> tk::WidgetPtr {
      const double o = hoveredTabOverlap();
      tk::WidgetPtr shown = kept;
      if (o > 0 || std::isnan(o)) {
        shown = tk::make<tk::ShaderMask>(
            [o](tk::Rect bounds) {
              const double w = std::max(bounds.width(), 1.0);
              // The mirror image of the tabs' fade: an overlap of 50 on controls 100 wide clears
              // the left half and turns solid at 74/100. An overlap that is not a number puts both
              // stops at 1, which hides the controls.
              const double clear = std::isnan(o) ? 1.0 : std::clamp(o / w, 0.0, 1.0);
              const double solid = std::isnan(o) ? 1.0 : std::clamp((o + kFadeWidth) / w, 0.0, 1.0);
              return horizontalMask(bounds, {0x00FFFFFF, 0x00FFFFFF, tk::colors::white, tk::colors::white},
                                    {0.0, clear, std::max(solid, clear), 1.0});
            },
            tk::BlendMode::dstIn, kept);
      }
      // Carries controlsKey_ with or without the mask, so both overlap measurements find the
      // controls' box.
      return tk::make<CutFromLeft>(std::isnan(o) ? 0 : o, std::move(shown), controlsKey_);
    });
  }

  // Both follow whether the controls show and which tab is hovered.
  std::shared_ptr<tk::Listenable> fadeSources() {
    // Made once and kept, so each ListenableBuilder gets the same listenable in every build.
    if (fadeSources_) return fadeSources_;
    // These are raw pointers into this state, so hoverChanges_ and controlsShown_ must live as
    // long as the merged listenable.
    std::vector<tk::Listenable*> parts{&hoverChanges_};
    if (controlsShown_) parts.push_back(controlsShown_.get());
    fadeSources_ = tk::mergeListenables(std::move(parts));
    return fadeSources_;
  }

  // ---- tabs
  TabStrip stripOf(tk::BuildContext& context, const VCTabFolder& model) const {
    const CTabBar::Config& c = config();
    TabStrip strip;
    strip.tabHeight = c.tabHeight;
    strip.cutHeight = c.cutHeight;
    // A model without a tab position counts as a top bar.
    strip.bottom = model.tabPosition.value_or(0) == kSwtBottom;
    strip.outlineSide = c.outlineSide;
    strip.rowBackground = rowBackground(model);
    strip.selectionImage = buildSelectionBgImage(model);
    const std::optional<ThemeData> theme = Theme::maybeOf(context);
    // Without a theme above the bar, the baseline light scheme stands in, so the tab looks have
    // colours to work from.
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
      // Returned by reference and not copied: dragRow() and buildTabs() tell the folder's own list
      // by its address, and a copy would turn off their reuse.
      if (!pending_) return *c.items;
      storage = applyPendingReorder(*c.items, pending_);
      return storage;
    }
    // A single-tab folder with no valid selection shows no tab, as the caller passes the storage
    // in empty.
    if (c.selectedIndex < 0 || c.selectedIndex >= static_cast<std::int64_t>(c.items->size())) return storage;
    storage = {(*c.items)[static_cast<std::size_t>(c.selectedIndex)]};
    return storage;
  }

  // One look per distinct tab state and dirty mark in a build: the looks of
  // many tabs are one object, and a look equal to the last build's stays
  // that object, so an unchanged tab is found unchanged by pointer.
  struct LookKey {
    bool selected, closeAvailable, dirty;
    // One bit for each flag: a selected, dirty tab without a close button has index 1 + 4 = 5.
    // sameLooks() takes the index apart by the same bits, so the two must change together.
    int index() const { return (selected ? 1 : 0) | (closeAvailable ? 2 : 0) | (dirty ? 4 : 0); }
  };
  struct BuildLooks {
    // First by LookKey index, then by hover, with 1 for the hovered look; looks_ has the same
    // layout.
    SharedLook looks[8][2];
  };
  const SharedLook& lookFor(tk::BuildContext& context, const CTabFolderThemeExtension& theme, const VCTabFolder& model,
                            const TabStrip& strip, LookKey key, bool hovered, BuildLooks& fresh) {
    SharedLook& shown = fresh.looks[key.index()][hovered ? 1 : 0];
    // Made once a build, then met for every other tab of that state.
    return shown ? shown : shown = keptLook(context, theme, model, strip, key, hovered);
  }
  [[gnu::noinline]] const SharedLook& keptLook(tk::BuildContext& context, const CTabFolderThemeExtension& theme,
                                               const VCTabFolder& model, const TabStrip& strip, LookKey key,
                                               bool hovered) {
    // The look is worked out in full and then compared by value with the kept one. Handing back
    // the old object when they are equal is what lets the callers compare pointers.
    TabLook look = tabLook(context, theme, model, strip, {hovered, key.selected, key.closeAvailable}, key.dirty);
    SharedLook& kept = looks_[key.index()][hovered ? 1 : 0];
    if (!kept || !(*kept == look)) kept = std::make_shared<const TabLook>(std::move(look));
    return kept;
  }

  std::vector<tk::WidgetPtr> buildTabs(tk::BuildContext& context, const CTabFolderThemeExtension& theme,
                                       const VCTabFolder& model, const TabStrip& strip,
                                       const std::vector<CTabItem>& entries, std::int64_t selected) {
    const CTabBar::Config& c = config();
    const bool single = model.single.value_or(false);
    // A new number for each build. Tabs stamped with it are in the row, and a full build may
    // forget the others.
    const std::uint64_t generation = ++generation_;
    BuildLooks fresh;
    // The folder's own list again, only the selection moved and every look
    // as it was: the tabs but the two selected are the last build's.
    const bool keptList = !single && !pending_ && &entries == c.items.get();
    // The look check comes last because it is the costly one, and it fills `fresh` for the tabs
    // made below. Any failed condition leads to a full build.
    if (keptList && c.items == lastItems_ && c.isViewStack == lastViewStack_ && lastTabs_.size() == entries.size() &&
        sameLooks(context, theme, model, strip, fresh)) {
      // When the selection moves from 2 to 5, only those two tabs are made again. The first
      // build's -1, or a selection outside the list, is skipped.
      for (const std::int64_t i : {lastSelected_, selected}) {
        if (i < 0 || i >= static_cast<std::int64_t>(lastTabs_.size())) continue;
        const auto n = static_cast<std::size_t>(i);
        lastTabs_[n] = tabAt(context, theme, model, strip, entries, n, selected, generation, fresh);
      }
      keepBuild(fresh, selected);
      return lastTabs_;
    }
    lastTabs_.clear();
    lastTabs_.reserve(entries.size());
    // Cleared so that tabAt() collects just the states this row meets; left-over bits would make
    // sameLooks() compare looks no tab uses.
    usedLooks_ = 0;
    for (std::size_t n = 0; n < entries.size(); ++n)
      lastTabs_.push_back(tabAt(context, theme, model, strip, entries, n, selected, generation, fresh));
    // More kept tabs than places in the row means that some have left, so the walk over the map is
    // skipped otherwise.
    if (built_.size() > lastTabs_.size()) forgetTabsBefore(generation);
    // Null after a pending move or for a single tab, which forces a full build the next time.
    lastItems_ = keptList ? c.items : nullptr;
    lastViewStack_ = c.isViewStack;
    keepBuild(fresh, selected);
    return lastTabs_;
  }

  // The tab at the index, its widget the one built before from the same inputs.
  tk::WidgetPtr tabAt(tk::BuildContext& context, const CTabFolderThemeExtension& theme, const VCTabFolder& model,
                      const TabStrip& strip, const std::vector<CTabItem>& entries, std::size_t n, std::int64_t selected,
                      std::uint64_t generation, BuildLooks& fresh) {
    const CTabBar::Config& c = config();
    const bool single = model.single.value_or(false);
    const auto i = static_cast<std::int64_t>(n);
    const CTabItem& entry = entries[n];
    // The one tab of a single-tab folder is the selected one, though its row index is 0 and the
    // folder's index may be another.
    const bool isSelected = single || i == selected;
    // An empty box keeps the place of an entry that isn't drawn, so the row's indices still match
    // those of the entries.
    if (!entry.item || (c.isViewStack && !isSelected)) return tk::SizedBox::shrink();
    const LookKey key{isSelected, entry.close && !c.isViewStack, entry.dirty};
    usedLooks_ |= 1u << key.index();
    // A tab met for the first time gets a blank record here; its null widget makes the check below
    // build it.
    BuiltTab& tab = built_[entry.item->id];
    const SharedLook& plain = lookFor(context, theme, model, strip, key, false, fresh);
    const SharedLook& hovered = lookFor(context, theme, model, strip, key, true, fresh);
    // In a single-tab folder with selectedIndex 3, the tab stands at row index 0 but reports 3
    // when it is selected.
    const std::int64_t selectIndex = single ? c.selectedIndex : i;
    // Not built, laid out or painted again.
    if (!tab.widget || tab.plain != plain || tab.hovered != hovered || !sameEntry(tab.entry, entry) ||
        tab.selectIndex != selectIndex) {
      // The record is filled before buildTab() is called, because that reads the looks, the entry
      // and the index from it.
      tab.plain = plain;
      tab.hovered = hovered;
      tab.entry = entry;
      tab.selectIndex = selectIndex;
      tab.widget = buildTab(tab);
    }
    // Stamped for a reused tab as well, or forgetTabsBefore() would drop a tab that is still in
    // the row.
    tab.generation = generation;
    return tab.widget;
  }

  // Every look the last build used is the same object now.
  bool sameLooks(tk::BuildContext& context, const CTabFolderThemeExtension& theme, const VCTabFolder& model,
                 const TabStrip& strip, BuildLooks& fresh) {
    // Goes through the states the row's tabs are in and compares each look with the last build's
    // by pointer. The looks worked out here stay in `fresh`, so tabAt() doesn't make them again.
    for (int k = 0; k < 8; ++k) {
      if ((usedLooks_ & (1u << k)) == 0) continue;
      // The reverse of LookKey::index(): 5 gives selected and dirty, with no close button.
      const LookKey key{(k & 1) != 0, (k & 2) != 0, (k & 4) != 0};
      for (const bool hovered : {false, true}) {
        if (lookFor(context, theme, model, strip, key, hovered, fresh) != lastLooks_.looks[k][hovered ? 1 : 0])
          return false;
      }
    }
    return true;
  }

  void keepBuild(const BuildLooks& fresh, std::int64_t selected) {
    lastLooks_ = fresh;
    lastSelected_ = selected;
  }

  // Tabs that left the bar, with their hover flags.
  void forgetTabsBefore(std::uint64_t generation) {
    for (auto it = built_.begin(); it != built_.end();) {
      if (it->second.generation == generation) {
        ++it;
        continue;
      }
      // The flag goes along with the tab, so the same id coming back later starts with a new one.
      hoverFlags_.erase(it->first);
      // This runs during a build, so the hovered id is just cleared and no listener is told.
      if (hoveredId_ == it->first) hoveredId_.reset();
      it = built_.erase(it);
    }
  }

  const HoverFlag& hoverFlag(std::int64_t id) {
    HoverFlag& flag = hoverFlags_[id];
    // A new flag starts out true if its tab is already the hovered one, so the tab is built with
    // the right look.
    if (!flag) flag = std::make_shared<tk::ValueNotifier<bool>>(hoveredId_ == id);
    return flag;
  }

  tk::WidgetPtr buildTab(const BuiltTab& tab) {
    // Both are captured by value, since the actions run long after this call and must not read the
    // record, which may have changed or gone.
    const std::int64_t id = tab.entry.item->id, selectIndex = tab.selectIndex;
    TabActions actions;
    actions.onSelect = [this, selectIndex] {
      if (config().onTabSelected) config().onTabSelected(selectIndex, 0);
    };
    // Captures the item itself and not its index, so the close request names the right tab after
    // others have moved.
    actions.onClose = [this, item = tab.entry.item] {
      if (config().onTabClose) config().onTabClose(item);
    };
    actions.onEnter = [this, id](const tk::PointerEvent& event) {
      if (pointerHeld()) return;
      // The point is set before the flag changes, so the hovered look has a position for its glow
      // when it is first built.
      hoverPoint_->setValue(event.position);
      hoverTab(id);
    };
    actions.onHover = [this, id](const tk::PointerEvent& event) {
      if (pointerHeld()) return;
      hoverPoint_->setValue(event.position);
      // Takes up a tab whose enter event was ignored because a button was held: the first move
      // after the release makes it the hovered one.
      if (hoveredId_ != id) hoverTab(id);
    };
    // Not held back by a pressed button, so a tab loses its hover look even when the pointer
    // leaves it during a drag.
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
    // The old tab's flag is cleared before hoveredId_ changes, as the id is the only record of
    // which tab that was.
    if (hoveredId_) hoverFlag(*hoveredId_)->setValue(false);
    hoveredId_ = id;
    hoverFlag(id)->setValue(true);
    hoverChanges_.notifyListeners();
  }

  void unhoverTab(std::int64_t id) {
    // An exit counts only for the tab that is still hovered. If the pointer's enter on B comes
    // before its exit from A, B is already the hovered one and A's exit is ignored.
    if (!mounted() || hoveredId_ != id) return;
    hoveredId_.reset();
    hoverFlag(id)->setValue(false);
    hoverChanges_.notifyListeners();
  }

  // The drag row's move: shown at once, then told to the folder.
  void reorderTab(std::int64_t from, std::int64_t to) {
    // Recorded before the folder is told, with the items as they stand, so didUpdateWidget() can
    // tell when the folder sends a different order.
    setState([&] { pending_ = PendingReorder::of(from, to, *config().items); });
    if (config().onTabReorder) config().onTabReorder(from, to);
  }

  tk::WidgetPtr buildTabBarContainer(tk::BuildContext& context, const CTabFolderThemeExtension& theme,
                                     const VCTabFolder& model, const TabStrip& strip, tk::WidgetPtr content,
                                     double height, const tk::EdgeInsets& insets) const {
    // Over translucent chrome the bar paints no colour of its own, and what lies behind shows
    // through.
    const tk::Color ground =
        TranslucentChrome::of(context)
            ? tk::colors::transparent
            : widget_utils::getBackgroundColor(strip.rowBackground.get(), theme.tabBarBackgroundColor, &context);
    const bool pills = pillTabs();
    tk::Border under;
    // An outline side given by the config replaces both of the bar's own lines, the one under the
    // tabs and the one over them.
    if (strip.outlineSide) {
      under = onBodySide(*strip.outlineSide, strip.bottom);
    } else if (model.borderVisible.value_or(true) && !pills) {
      under = onBodySide({theme.tabBarBorderColor, 0}, strip.bottom);
    }
    tk::Border over;
    // With pill tabs the line is painted over the content, and without them under it, where a tab
    // can cover it.
    if (pills && !strip.outlineSide) over = onBodySide({theme.tabBarBorderColor, 1}, strip.bottom);
    // Body-side lines stay in the part of a cut strip that shows.
    tk::BoxDecoration decoration;
    decoration.color = ground;
    return tk::make<tk::SizedBox>(
        std::nullopt, height,
        tk::make<tk::DecoratedBox>(
            decoration,
            tk::make<tk::CustomPaint>(sidesPainter(under, insets), std::move(content), sidesPainter(over, insets))));
  }

  tk::WidgetPtr barRegion(tk::WidgetPtr container) {
    tk::MouseRegion::Callbacks region;
    // Move events count as well as enter, so a bar entered with a button held becomes hovered at
    // the first move after the release.
    region.onEnter = region.onHover = [this](const tk::PointerEvent&) {
      if (!pointerHeld()) barHovered_->setValue(true);
    };
    region.onExit = [this](const tk::PointerEvent&) { barHovered_->setValue(false); };
    return tk::make<tk::MouseRegion>(std::move(region), std::move(container), std::nullopt, true);
  }

  using Flag = std::shared_ptr<tk::ValueNotifier<bool>>;
  static Flag flag() { return std::make_shared<tk::ValueNotifier<bool>>(false); }

  // Gives access to the drag row's state from outside the build, for strip reports, the reveal
  // target and measuring the tabs. A global key also lets the row keep that state when the layout
  // around it changes.
  const tk::GlobalKeyPtr dragRowKey_ = std::make_shared<const tk::GlobalKey>();
  const tk::GlobalKeyPtr controlsKey_ = std::make_shared<const tk::GlobalKey>();
  const tk::GlobalKeyPtr fadedRowKey_ = std::make_shared<const tk::GlobalKey>();
  const tk::GlobalKeyPtr controlsSubtreeKey_ = std::make_shared<const tk::GlobalKey>();
  const Flag barHovered_ = flag(), minimizeHovered_ = flag(), maximizeHovered_ = flag(), closeHovered_ = flag(),
             overlayHovered_ = flag();
  // Shared by the scrolling strip and the reveal, which scrolls the selected tab into view through
  // it.
  const std::shared_ptr<tk::ScrollController> controller_ = std::make_shared<tk::ScrollController>();
  std::shared_ptr<StripReveal> reveal_;
  std::uint64_t stripGeneration_ = 0;
  // Set from the strip's reports and read by the next build, so the controls' place follows the
  // layout that came before.
  bool overflowing_ = false;
  bool chevronHovered_ = false;
  // Written by the compressed row and read by ChevronAfterTabs, so the chevron can follow the tabs
  // without a rebuild of the bar.
  const std::shared_ptr<tk::ValueNotifier<double>> spareWidth_ = std::make_shared<tk::ValueNotifier<double>>(0.0);
  const tk::LayerLinkPtr controlsLink_ = std::make_shared<tk::LayerLink>();
  const std::shared_ptr<tk::OverlayPortalController> controlsPortal_ = std::make_shared<tk::OverlayPortalController>();
  std::shared_ptr<tk::Listenable> controlsShown_;
  // Told when the hovered tab changes: the fade and the controls' yielding follow it.
  tk::ChangeNotifier hoverChanges_;
  // Declared after the two objects it points to, so it is destroyed before them.
  std::shared_ptr<tk::Listenable> fadeSources_;
  tk::ListenerId reportListener_ = 0;
  // The tab under the pointer, by item id.
  std::optional<std::int64_t> hoveredId_;
  // Kept apart from the built tabs, so a tab that is built again goes on with the same flag.
  std::unordered_map<std::int64_t, HoverFlag> hoverFlags_;
  // The pointer over the hovered tab; its glow follows it.
  const std::shared_ptr<GlobalPointNotifier> hoverPoint_ = std::make_shared<GlobalPointNotifier>(std::nullopt);
  std::optional<PendingReorder> pending_;
  std::unordered_map<std::int64_t, BuiltTab> built_;  // by item id
  SharedLook looks_[8][2];                            // the last build's, by LookKey and hover
  std::uint64_t generation_ = 0;
  // The last build's tabs and what they were made from; lastItems_ is null
  // when they were not made from the folder's list as it stands.
  std::vector<tk::WidgetPtr> lastTabs_;
  // Holding the list keeps its memory in use, so a new list can't turn up at the same address and
  // pass for this one.
  std::shared_ptr<const std::vector<CTabItem>> lastItems_;
  bool lastViewStack_ = false;
  std::int64_t lastSelected_ = -1;
  BuildLooks lastLooks_;
  unsigned usedLooks_ = 0;  // the LookKey indices the tabs of the last full build met
  // The drag row's item ids, of idsOf_ when that is the folder's list.
  std::vector<std::optional<std::int64_t>> itemIds_;
  std::shared_ptr<const std::vector<CTabItem>> idsOf_;
};

}  // namespace

PendingReorder PendingReorder::of(std::int64_t from, std::int64_t to, const std::vector<CTabItem>& items) {
  PendingReorder move{from, to, {}};
  move.itemIds.reserve(items.size());
  // An entry without an item is recorded as -1, as in madeAgainst(), so that positions still line
  // up.
  for (const CTabItem& item : items) move.itemIds.push_back(item.item ? item.item->id : -1);
  return move;
}

// The order counts, not just the set of ids. After A in A, B, C is moved to the end, a folder that
// carries out the move sends B, C, A; this returns false, the pending move is dropped, and it
// isn't applied a second time.
bool PendingReorder::madeAgainst(const std::vector<CTabItem>& items) const {
  if (items.size() != itemIds.size()) return false;
  for (std::size_t i = 0; i < items.size(); ++i)
    if ((items[i].item ? items[i].item->id : -1) != itemIds[i]) return false;
  return true;
}

std::vector<CTabItem> applyPendingReorder(std::vector<CTabItem> entries, const std::optional<PendingReorder>& move) {
  const auto count = static_cast<std::int64_t>(entries.size());
  // A move that doesn't fit the list leaves the entries as they are.
  if (!move || move->from < 0 || move->to < 0 || move->from >= count || move->to >= count) return entries;
  CTabItem moved = std::move(entries[static_cast<std::size_t>(move->from)]);
  entries.erase(entries.begin() + move->from);
  // The target index is counted after the removal: moving 0 to 2 in A, B, C, D first leaves B, C,
  // D and then gives B, C, A, D.
  entries.insert(entries.begin() + move->to, std::move(moved));
  return entries;
}

// Follows the selected tab through the move. Moving 0 to 2 turns a selection of 0 into 2 and of 1
// into 0, and leaves 3 alone; moving 3 to 1 turns 1 into 2. With valid move indices, a selection
// of -1 stays -1.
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
