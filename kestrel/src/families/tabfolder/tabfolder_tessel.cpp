/*
 * Shows a tab folder as a strip of tabs above or below a stack of pages, with the selected page in
 * sight. Each build takes tabs and pages from the model and reuses the last build's widgets where
 * their inputs are unchanged, so a selection rebuilds little. Presses, taps and activation keys
 * update selectedIndex_ and the model's selection before the host gets its event, while a
 * selection that comes from the host is shown without one. The strip's scroll controller calls
 * back once layout is known; those metrics decide whether scroll arrows appear, which takes
 * another build. Callbacks that may come late are guarded by life_, which dispose ends.
 */
#include "kestrel/src/families/tabfolder/tabfolder_tessel.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "kestrel/src/controls/press_listener.h"
#include "kestrel/src/controls/widget_host_utils.h"
#include "kestrel/src/images/cached_text.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/tabs/tab_item_context.h"
#include "kestrel/src/test_channels/test_registries.h"
#include "kestrel/src/theme/settings/tabfolder_theme_settings.h"
#include "toolkit/foundation/loop.h"
#include "toolkit/rendering/painting_context.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/scrolling/scrollable.h"
#include "toolkit/services/hardware_keyboard.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/listenable_builder.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {
namespace {

// How far the selected tab reaches past the strip towards the pages.
constexpr double kSelectedOverhang = 2;
// Below half a pixel a strip counts as not scrolling.
constexpr double kSlack = 0.5;
constexpr double kTapSlop = 5;
// Code points of the material icon font, so scrollArrow has to draw them with that font.
constexpr char32_t kChevronLeft = 0xe5cb, kChevronRight = 0xe5cc;

// A model without an item list counts as having no tabs, so loops over the items need no null
// check of their own.
std::size_t itemCount(const VTabFolder& model) { return model.items ? model.items->size() : 0; }

// A scroll position has extents and a viewport size only after layout has set them; ask here
// before reading either.
bool measured(const tk::ScrollPosition* p) {
  return p != nullptr && p->hasContentDimensions() && p->hasViewportDimension();
}

bool isActivationKey(const tk::KeyEvent& event) {
  return event.logicalKey == tk::LogicalKeyboardKey::enter || event.logicalKey == tk::LogicalKeyboardKey::numpadEnter ||
         event.logicalKey == tk::LogicalKeyboardKey::space;
}

// ---- the overhang

// Lays its child out up to `amount` taller than itself allows and takes
// the child's height less the amount, so that the child reaches that far
// past its edge: downwards, or upwards when the tabs are at the bottom.
class RenderOverhang final : public tk::RenderProxyBox {
 public:
  RenderOverhang(double amount, bool upwards) : amount_(amount), upwards_(upwards) {}
  // Called on every widget update, so an unchanged amount must return early: otherwise each
  // rebuild would lay the strip out again.
  void setAmount(double amount) {
    if (amount == amount_) return;
    amount_ = amount;
    markNeedsLayout();
  }
  void setUpwards(bool upwards) {
    if (upwards == upwards_) return;
    upwards_ = upwards;
    markNeedsLayout();
  }
  // With an amount set, part of the child lies outside this box, so hits cannot be ruled out by
  // the box alone.
  bool hitsOnlyInsideItsBox() const override { return amount_ == 0; }

 protected:
  void performLayout() override {
    const tk::BoxConstraints& c = constraints();
    tk::RenderBox* inner = child();
    if (inner == nullptr) {
      setSize(c.constrain({0, 0}));
      return;
    }
    // The second argument says that this box's size depends on the child's, so a child that
    // changes size lays this box out again. For a child 32 high and an amount of 2 the box is 30
    // high; the child spans 0 to 32, or -2 to 30 when it reaches upwards.
    inner->layout(childConstraints(c), true);
    inner->parentDataAs<tk::BoxParentData>().offset = tk::Offset{0, upwards_ ? -amount_ : 0};
    setSize(c.constrain({inner->size().width, inner->size().height - amount_}));
  }
  // Must give the size performLayout would give, with the same child constraints and the same
  // subtraction, since a parent may plan its layout by it.
  tk::Size computeDryLayout(const tk::BoxConstraints& c) override {
    tk::RenderBox* inner = child();
    if (inner == nullptr) return c.constrain({0, 0});
    const tk::Size size = inner->getDryLayout(childConstraints(c));
    return c.constrain({size.width, size.height - amount_});
  }

 private:
  // The maximum grows by the amount that is later taken off: a limit of 30 with an amount of 2
  // lets the child be 32 high, and the box still fits in 30. The minimum height is dropped, so the
  // child is not stretched to it.
  tk::BoxConstraints childConstraints(const tk::BoxConstraints& c) const {
    const double maxHeight = std::isfinite(c.maxHeight) ? c.maxHeight + amount_ : tk::kInfinity;
    return tk::BoxConstraints{c.minWidth, c.maxWidth, 0, maxHeight};
  }

  double amount_;
  bool upwards_;
};

class Overhang final : public tk::SingleChildRenderObjectWidget {
 public:
  Overhang(double amount, bool upwards, tk::WidgetPtr child)
      : SingleChildRenderObjectWidget(std::move(child)), amount_(amount), upwards_(upwards) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    return std::make_unique<RenderOverhang>(amount_, upwards_);
  }
  // The render object outlives its widget, so new values are handed to it here; its setters decide
  // whether they call for a layout.
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const override {
    auto& overhang = static_cast<RenderOverhang&>(renderObject);
    overhang.setAmount(amount_);
    overhang.setUpwards(upwards_);
  }

 private:
  double amount_;
  bool upwards_;
};

// Clips at the left and right edges only: a box of height h keeps what it
// paints from h above its top to h below its bottom.
class RenderSidewaysClip final : public tk::RenderProxyBox {
 public:
  void paint(tk::PaintingContext& context, tk::Offset offset) override {
    tk::RenderBox* inner = child();
    if (inner == nullptr) return;
    const tk::Size s = size();
    // A box 30 high clips from -30 to 60, which leaves room for the selected tab's overhang on
    // either side while tabs scrolled out sideways are cut off.
    context.pushClipRect(
        needsCompositing(), offset, tk::Rect::fromLTRB(0, -s.height, s.width, 2 * s.height),
        [inner](tk::PaintingContext& ctx, tk::Offset o) { ctx.paintChild(*inner, o + inner->offset()); });
  }
};

class SidewaysClip final : public tk::SingleChildRenderObjectWidget {
 public:
  explicit SidewaysClip(tk::WidgetPtr child) : SingleChildRenderObjectWidget(std::move(child)) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    return std::make_unique<RenderSidewaysClip>();
  }
};

// Takes its child's size rounded up to whole pixels, the child centred in
// it: a tab's edge lines then fall on pixel rows and columns.
class RenderWholePixels final : public tk::RenderProxyBox {
 protected:
  void performLayout() override {
    const tk::BoxConstraints& c = constraints();
    tk::RenderBox* inner = child();
    if (inner == nullptr) {
      setSize(c.constrain({0, 0}));
      return;
    }
    inner->layout(c, true);
    // A child of 61.3 by 17.6 gives a box of 62 by 18, with the child 0.35 from the left and 0.2
    // from the top. The constraints have the last word: under a maximum width of 61.5 the box
    // stays 61.5 wide.
    const tk::Size whole = c.constrain({std::ceil(inner->size().width), std::ceil(inner->size().height)});
    setSize(whole);
    inner->parentDataAs<tk::BoxParentData>().offset =
        tk::Offset{(whole.width - inner->size().width) / 2, (whole.height - inner->size().height) / 2};
  }
  // Rounds as performLayout does, so that a size asked for ahead of layout is the one the box then
  // takes.
  tk::Size computeDryLayout(const tk::BoxConstraints& c) override {
    tk::RenderBox* inner = child();
    if (inner == nullptr) return c.constrain({0, 0});
    const tk::Size size = inner->getDryLayout(c);
    return c.constrain({std::ceil(size.width), std::ceil(size.height)});
  }
};

class WholePixels final : public tk::SingleChildRenderObjectWidget {
 public:
  explicit WholePixels(tk::WidgetPtr child) : SingleChildRenderObjectWidget(std::move(child)) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    return std::make_unique<RenderWholePixels>();
  }
};

// ---- the arrows

tk::WidgetPtr scrollArrow(const TabFolderThemeExtension& theme, char32_t glyph, std::function<void()> onTap,
                          double side) {
  // Read before onTap is moved into the callbacks below; after the move the function could no
  // longer tell whether the arrow works.
  const bool tappable = static_cast<bool>(onTap);
  const tk::Color color = tappable ? theme.arrowColor : theme.arrowDisabledColor;
  tk::WidgetPtr button = tk::make<tk::SizedBox>(
      side, side,
      tk::make<tk::DecoratedBox>(getTabScrollArrowDecoration(theme),
                                 tk::make<tk::Center>(tk::make<CachedIcon>(IconGlyph{glyph, IconFont::material},
                                                                           side * theme.arrowGlyphScale, color))));
  tk::GestureDetector::Callbacks taps;
  taps.onTap = std::move(onTap);
  button = tk::make<tk::GestureDetector>(std::move(taps), std::move(button), tk::HitTestBehavior::opaque);
  return tk::make<tk::MouseRegion>(tk::MouseRegion::Callbacks{}, std::move(button),
                                   tappable ? tk::SystemMouseCursor::hand : tk::SystemMouseCursor::arrow, true);
}

// The nearest scroll viewport around a box, or null.
const tk::RenderBox* viewportAround(const tk::RenderBox& box) {
  // Starts at the parent, so a box that is itself a viewport is not its own answer.
  for (const tk::RenderObject* up = box.parent(); up != nullptr; up = up->parent()) {
    if (const auto* viewport = dynamic_cast<const tk::RenderScrollableBox*>(up)) return viewport;
  }
  return nullptr;
}

}  // namespace

bool TabFolderImpl::ShellKey::operator==(const ShellKey& other) const {
  // Two theme records with equal contents count as the same, so a theme that is merely created
  // anew does not rebuild the strip's shell.
  const bool sameTheme = theme == other.theme || (theme && other.theme && *theme == *other.theme);
  return sameTheme && stripHeight == other.stripHeight && enabled == other.enabled;
}

// ---- state

TabFolderImpl::TabFolderImpl()
    : tapDetector_(kTapSlop),
      stripController_(std::make_shared<tk::ScrollController>()),
      stripKey_(std::make_shared<tk::GlobalKey>()),
      rowKey_(std::make_shared<tk::GlobalKey>()),
      tabRowNotifier_(std::make_shared<tk::ValueNotifier<tk::WidgetPtr>>(tk::make<tk::SizedBox>(0.0, 0.0))) {}

TabFolderImpl::~TabFolderImpl() = default;

void TabFolderImpl::initState() {
  CompositeImplOf::initState();
  // Set before the reveal is scheduled, since the reveal looks up the tab at selectedIndex_.
  selectedIndex_ = getSelectedIndexFromState();
  stripListener_ = stripController_->addListener(life_.guard([this] { stripChanged(); }));
  reveal().schedule();
  // A folder that starts with a selected tab tells the host so once; with no selection the index
  // is -1 and nothing is sent.
  if (selectedIndex_ >= 0) {
    VEvent event;
    event.index = selectedIndex_;
    widget().sendSelectionSelection(state(), event);
  }
}

void TabFolderImpl::dispose() {
  // The nodes leave the focus tree and the listener leaves the controller before life_ ends and
  // the base class is disposed. The controller is shared with the strip's widgets and may outlive
  // this object, so the listener must not stay on it.
  for (const auto& node : tabNodes_) node->detach();
  stripController_->removeListener(stripListener_);
  reveal_.reset();
  life_.end();
  CompositeImplOf::dispose();
}

void TabFolderImpl::extraSetState() {
  const std::int64_t selected = getSelectedIndexFromState();
  // A model that names the tab already shown ends here, so it does not scroll the strip back to
  // that tab after the user has scrolled away.
  if (selected == selectedIndex_) return;
  // The host's own choice: shown, never reported back.
  selectedIndex_ = selected;
  reveal().schedule();
}

// Bounds below one pixel in either direction count as none: the folder then takes its size from
// its content, and its strip neither scrolls nor shows arrows.
bool TabFolderImpl::sized() {
  const std::shared_ptr<VRectangle>& bounds = state().bounds;
  return bounds && bounds->width >= 1 && bounds->height >= 1;
}

// Returns the position of the first selected item, or -1 when there is no selection or it is not
// among the items. Items are matched by id and not by pointer, so the selection may hold another
// object for the same item; with duplicate ids the first one wins.
std::int64_t TabFolderImpl::getSelectedIndexFromState() {
  const VTabFolder& model = state();
  if (!model.selection || model.selection->empty() || !model.selection->front()) return -1;
  const std::int64_t id = model.selection->front()->id;
  for (std::size_t i = 0; i < itemCount(model); ++i) {
    const auto& item = (*model.items)[i];
    if (item && item->id == id) return static_cast<std::int64_t>(i);
  }
  return -1;
}

// Created on first use. The tab's box is looked up when the reveal asks for it, so it follows
// selectedIndex_ at that moment. In the second function alive() has to come first, because
// mounted() already reads this object.
StripReveal& TabFolderImpl::reveal() {
  if (!reveal_) {
    reveal_ = std::make_unique<StripReveal>(
        stripController_, [this] { return tabBox(selectedIndex_); },
        [watch = life_.watch(), this] { return watch.alive() && mounted(); });
  }
  return *reveal_;
}

// Gives one entry per item, null items included, so that positions here match those of the pages
// and selectedIndex_. Labels are kept by position, and the final resize lets go of those of tabs
// that are gone.
std::vector<TabItem> TabFolderImpl::getTabItems() {
  std::vector<TabItem> tabs;
  const VTabFolder& model = state();
  tabs.reserve(itemCount(model));
  for (std::size_t i = 0; i < itemCount(model); ++i) {
    const auto& item = (*model.items)[i];
    tabs.push_back({item, item ? kept(keptLabels_, i, item) : getWidgetForTabItem(item)});
  }
  keptLabels_.resize(itemCount(model));
  return tabs;
}

tk::WidgetPtr TabFolderImpl::getWidgetForTabItem(const std::shared_ptr<VTabItem>& item) {
  if (!item) return tk::SizedBox::shrink();
  return mapWidgetFromValue(item);
}

std::vector<tk::WidgetPtr> TabFolderImpl::getTabBodies() {
  std::vector<tk::WidgetPtr> bodies;
  const VTabFolder& model = state();
  bodies.reserve(itemCount(model));
  for (std::size_t i = 0; i < itemCount(model); ++i) {
    const auto& item = (*model.items)[i];
    // A tab without a control still gets an empty page, which keeps later pages at their tabs'
    // positions.
    bodies.push_back(item && item->control ? kept(keptPages_, i, item->control) : tabBody(item));
  }
  keptPages_.resize(itemCount(model));
  return bodies;
}

tk::WidgetPtr TabFolderImpl::tabBody(const std::shared_ptr<VTabItem>& item) {
  if (!item || !item->control) return tk::SizedBox::shrink();
  return mapWidgetFromValue(item->control);
}

// The last build's widget at the position when it shows the same model,
// else a new one.
tk::WidgetPtr TabFolderImpl::kept(KeptWidgets& widgets, std::size_t position, const std::shared_ptr<VWidget>& model) {
  if (widgets.size() <= position) widgets.resize(position + 1);
  auto& [shown, widget] = widgets[position];
  // Compares the model by identity. Returning the same widget pointer is what lets keptTab and
  // buildTabContent see that nothing changed.
  if (shown == model && widget) return widget;
  tk::WidgetPtr made = mapWidgetFromValue(model);
  // Not the empty box of a model the registry still awaits.
  const bool live = dynamic_cast<const WidgetSwt*>(made.get()) != nullptr;
  // With both cleared, the next build asks the registry again instead of keeping a placeholder.
  shown = live ? model : nullptr;
  widget = live ? made : nullptr;
  return made;
}

// Makes nodes up to the position asked for, which must not be negative. Each node sits behind its
// own pointer, so the address given to a Focus widget stays valid while the vector grows. Nodes of
// removed tabs stay for reuse until the folder goes.
tk::FocusNode& TabFolderImpl::tabNode(std::int64_t position) {
  while (static_cast<std::int64_t>(tabNodes_.size()) < position + 1) {
    auto node = std::make_unique<tk::FocusNode>("TabFolderTab");
    node->setCanRequestFocus(true);
    node->setSkipTraversal(false);
    node->setDescendantsAreFocusable(true);
    tabNodes_.push_back(std::move(node));
  }
  return *tabNodes_[static_cast<std::size_t>(position)];
}

// Finds a tab's box as the row's child at the same position, as buildTabBar makes one child per
// tab. Null means the tab cannot be measured now: a position out of range, a folder not mounted, a
// row not yet built with that many tabs, or a tab not laid out. Callers have to expect it.
tk::RenderBox* TabFolderImpl::tabBox(std::int64_t position) const {
  if (position < 0 || position >= static_cast<std::int64_t>(tabNodes_.size())) return nullptr;
  if (!mounted()) return nullptr;
  auto* row = dynamic_cast<tk::RenderBox*>(rowKey_->currentRenderObject());
  if (row == nullptr || static_cast<std::size_t>(position) >= row->childCount()) return nullptr;
  tk::RenderBox* tab = row->child(static_cast<std::size_t>(position));
  return tab != nullptr && tab->attached() && tab->hasSize() ? tab : nullptr;
}

// ---- build

tk::WidgetPtr TabFolderImpl::build(tk::BuildContext& context) {
  // As the out-of-sight keeper has it: built unless hidden without a browser
  // inside, and a hidden one with a browser built out of sight. The shown
  // folder always stands in its OutOfSight, so that only a hidden one asks
  // whether it holds a browser: that walks every control of every page.
  const VTabFolder& model = state();
  const bool hidden = model.visible == false;
  if (hidden && !out_of_sight::holdsBrowser(model)) return tk::make<tk::SizedBox>(0.0, 0.0);
  return tk::make<OutOfSight>(hidden, buildShown(context));
}

tk::WidgetPtr TabFolderImpl::buildShown(tk::BuildContext& context) {
  builtAtBounds();
  const VTabFolder& model = state();
  const TabFolderThemeExtension& theme = themeRecordOf<TabFolderThemeExtension>(context);
  const std::vector<TabItem> tabs = getTabItems();
  std::vector<tk::WidgetPtr> pages = getTabBodies();
  const bool isSized = sized();
  const std::optional<tk::BoxConstraints> tight = widget_utils::getConstraintsFromBounds(model.bounds.get());

  // With no tabs there is neither strip nor page stack, but a sized folder still fills its bounds
  // and keeps its semantics and pointer tracking.
  if (tabs.empty()) {
    tk::WidgetPtr box = isSized ? tk::make<tk::SizedBox>(static_cast<double>(model.bounds->width),
                                                         static_cast<double>(model.bounds->height))
                                : tk::make<tk::SizedBox>(0.0, 0.0);
    return tk::make<SwtControlScope>(model.widgetName, tagSemantics(model, trackPointer(context, std::move(box))));
  }

  tk::WidgetPtr content = buildTabContent(std::move(pages));
  // The pages take the height the strip leaves. That needs a definite height, so an unsized folder
  // leaves them at their own height in a column that shrinks to fit.
  if (isSized) content = tk::make<tk::Expanded>(std::move(content));
  tk::WidgetPtr strip = buildTabBar(context, theme, tabs);
  tk::RenderFlex::Config column;
  column.direction = tk::Axis::vertical;
  column.mainAxisSize = isSized ? tk::MainAxisSize::max : tk::MainAxisSize::min;
  column.crossAxisAlignment = tk::CrossAxisAlignment::center;
  // The order in the column is all that puts the strip above or below; borders and overhang ask
  // tabsAtBottom() themselves.
  std::vector<tk::WidgetPtr> parts = tabsAtBottom() ? std::vector<tk::WidgetPtr>{std::move(content), std::move(strip)}
                                                    : std::vector<tk::WidgetPtr>{std::move(strip), std::move(content)};
  tk::WidgetPtr shown = tk::make<tk::Column>(std::move(parts), column);
  if (isSized && tight) shown = tk::make<tk::ConstrainedBox>(*tight, std::move(shown));
  shown = tk::make<ParentForegroundScope>(model.foreground, model.font, nullptr, std::move(shown));
  shown = tagSemantics(model, trackPointer(context, std::move(shown)));
  return inOwnLayer(tk::make<SwtControlScope>(model.widgetName, std::move(shown)));
}

tk::WidgetPtr TabFolderImpl::buildTabContent(std::vector<tk::WidgetPtr> pages) {
  const auto count = static_cast<std::int64_t>(pages.size());
  // Without a valid selection this is the page count, an index no page has, so every page is
  // hidden.
  const std::size_t shown =
      selectedIndex_ >= 0 && selectedIndex_ < count ? static_cast<std::size_t>(selectedIndex_) : pages.size();
  // The out-of-sight page stack, each page's wrapper kept while its page and
  // visibility are: a change of the shown page rebuilds the two pages it
  // swaps, not every page.
  keptPageWrappers_.resize(pages.size());
  std::vector<tk::WidgetPtr> stacked;
  stacked.reserve(pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    KeptPage& page = keptPageWrappers_[i];
    const bool hidden = i != shown;
    // Pages are compared by pointer, which works because getTabBodies returns the same widget for
    // an unchanged control. When the selection moves from tab 1 to tab 3, only those two change
    // their hidden flag and get new wrappers.
    if (!page.wrapped || page.page != pages[i] || page.hidden != hidden) {
      page.page = std::move(pages[i]);
      page.hidden = hidden;
      page.wrapped = tk::make<OutOfSight>(hidden, page.page);
    }
    stacked.push_back(page.wrapped);
  }
  return tk::make<tk::Stack>(std::move(stacked), tk::Alignment::topLeft(), tk::StackFit::loose, tk::Clip::hardEdge);
}

// The given side goes on the edge that faces the pages: the bottom for a strip above them, the top
// for one below. The bar and the tabs both take their border from here, so they agree on that
// edge.
tk::Border TabFolderImpl::edgeBorder(tk::BorderSide side, std::optional<tk::BorderSide> right) {
  tk::Border border;
  (tabsAtBottom() ? border.top : border.bottom) = side;
  if (right) border.right = *right;
  return border;
}

tk::WidgetPtr TabFolderImpl::buildTabBar(tk::BuildContext& context, const TabFolderThemeExtension& theme,
                                         const std::vector<TabItem>& tabs) {
  const VTabFolder& model = state();
  std::vector<tk::WidgetPtr> built;
  built.reserve(tabs.size());
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    const auto position = static_cast<std::int64_t>(i);
    built.push_back(keptTab(position, position == selectedIndex_, tabs[i], theme));
  }
  tk::RenderFlex::Config row;
  row.mainAxisSize = tk::MainAxisSize::min;
  row.crossAxisAlignment = tk::CrossAxisAlignment::center;
  // The row goes out through the notifier and not as a child of the strip, so the strip's shell
  // can stay the same widget while its tabs change. rowKey_ is how tabBox finds the row again.
  tabRowNotifier_->setValue(tk::make<tk::Row>(std::move(built), row, rowKey_));

  const bool isSized = sized();
  const tk::Border edge = edgeBorder(tk::BorderSide{theme.tabBarBorderColor, theme.tabBorderWidth});
  tk::BoxDecoration ground;
  ground.color = widget_utils::getBackgroundColor(model.background.get(), theme.tabBarBackgroundColor, &context);
  ground.border = edge;
  // The decoration paints its border without making room for it; this padding keeps the tabs off
  // the border.
  const tk::EdgeInsets inside{edge.left.paintedWidth(), edge.top.paintedWidth(), edge.right.paintedWidth(),
                              edge.bottom.paintedWidth()};
  // An unsized folder never scrolls its strip, so it never reports it.
  tk::WidgetPtr child = isSized ? scrollingStrip(theme) : tabRow();
  tk::WidgetPtr bar = tk::make<tk::DecoratedBox>(std::move(ground), tk::make<tk::Padding>(inside, std::move(child)));
  // An infinite width makes the bar as wide as its parent allows, even when the tabs need less.
  if (isSized) bar = tk::make<tk::SizedBox>(tk::kInfinity, std::nullopt, std::move(bar));
  return bar;
}

// A tab whose inputs did not change keeps its widget: a selection rebuilds
// the two tabs it moves between, whatever the number of tabs.
tk::WidgetPtr TabFolderImpl::keptTab(std::int64_t position, bool selected, const TabItem& tab,
                                     const TabFolderThemeExtension& theme) {
  // Whatever buildTab reads that can change has to be among these inputs, or a kept tab goes on
  // showing the old value. The label is compared as the widget getTabItems kept.
  TabInputs inputs;
  inputs.widget = tab.widget;
  inputs.theme = theme.shared_from_this();
  inputs.selected = selected;
  inputs.enabled = enabled();
  inputs.focused = focusedTab_ == position;
  inputs.bottom = tabsAtBottom();
  const auto index = static_cast<std::size_t>(position);
  if (builtTabs_.size() <= index) builtTabs_.resize(index + 1);
  BuiltTab& kept = builtTabs_[index];
  if (kept.widget && kept.inputs == inputs) return kept.widget;
  kept.inputs = inputs;
  // The key follows the item, so a tab's state stays with its item when positions shift. Tabs
  // without an item get distinct negative keys: position 0 gives -1 and position 2 gives -3.
  const std::int64_t id = tab.item ? tab.item->id : -1 - position;
  kept.widget =
      tk::make<tk::KeyedSubtree>(buildTab(position, selected, tab, theme), tk::make<tk::ValueKey<std::int64_t>>(id));
  return kept.widget;
}

tk::WidgetPtr TabFolderImpl::buildTab(std::int64_t position, bool selected, const TabItem& tab,
                                      const TabFolderThemeExtension& theme) {
  const bool on = enabled();
  // Disabled goes before selected here and in the borders below, so a disabled folder does not
  // mark its selected tab by colour or overhang.
  const tk::Color ground = !on        ? theme.tabDisabledBackgroundColor
                           : selected ? theme.tabSelectedBackgroundColor
                                      : theme.tabBackgroundColor;
  const tk::BorderSide pageSide = !on ? tk::BorderSide{theme.tabDisabledBorderColor, theme.tabBorderWidth}
                                  : selected
                                      ? tk::BorderSide{theme.tabSelectedBorderColor, theme.tabSelectedBorderWidth}
                                      : tk::BorderSide{theme.tabBorderColor, theme.tabBorderWidth};
  const tk::BorderSide rightSide{on ? theme.tabBorderColor : theme.tabDisabledBorderColor, theme.tabBorderWidth};
  const double overhang = on && selected ? kSelectedOverhang : 0;
  std::function<void()> onTap;
  // Left empty when the folder is disabled; the gesture detector and the key handler both go by
  // that.
  if (on) onTap = life_.guard([this, position] { handleTabTap(position); });

  TabItemContext facts;
  facts.selected = selected;
  facts.enabled = on;
  tk::WidgetPtr label =
      tk::make<WholePixels>(tk::make<tk::Center>(tk::make<TabItemContextProvider>(facts, tab.widget)));

  tk::BoxDecoration decoration;
  decoration.color = ground;
  decoration.border = edgeBorder(pageSide, rightSide);
  const tk::Border& sides = *decoration.border;
  // Border widths are added to the theme's padding: a padding of 12 and a right border of 1 give
  // 13 on the right, so a thicker border does not eat into the label's space.
  const tk::EdgeInsets padding{theme.tabHorizontalPadding + sides.left.paintedWidth(), sides.top.paintedWidth(),
                               theme.tabHorizontalPadding + sides.right.paintedWidth(), sides.bottom.paintedWidth()};
  tk::WidgetPtr box = tk::make<tk::DecoratedBox>(std::move(decoration), tk::make<tk::Padding>(padding, label));
  // Drawn in the foreground, the ring lies over the tab and takes no room, so gaining focus does
  // not shift the label.
  box = tk::make<tk::DecoratedBox>(getTabFocusRingDecoration(theme, on, focusedTab_ == position), std::move(box),
                                   tk::DecorationPosition::foreground);
  tk::GestureDetector::Callbacks taps;
  // Copied and not moved, since the key handler below captures the same function.
  taps.onTap = onTap;
  tk::WidgetPtr target = tk::make<tk::GestureDetector>(std::move(taps), std::move(box), tk::HitTestBehavior::opaque);
  tk::FocusOptions focus;
  focus.debugLabel = "TabFolderTab";
  focus.focusNode = &tabNode(position);
  focus.onFocusChange = life_.guard([this, position](bool focused) { onTabFocusChange(position, focused); });
  // The tab's activation keys tap it.
  focus.onKeyEvent = [onTap](tk::FocusNode&, const tk::KeyEvent& event) {
    if (!onTap || !isActivationKey(event)) return tk::KeyEventResult::ignored;
    // Only the key going down taps. Other events of these keys are still marked as handled, so
    // nothing further up reacts to them.
    if (event.type == tk::KeyEventType::down) onTap();
    return tk::KeyEventResult::handled;
  };
  target = tk::make<tk::Focus>(std::move(focus), std::move(target));

  OwnPressListener::Callbacks press;
  press.onPointerDown = life_.guard([this, position](const tk::PointerEvent& event) {
    // Only remembers the tab; takeFocusOnPress acts on it later. The comparison is exact, so a
    // press with another button, or with another one held as well, is not recorded.
    if (event.buttons == tk::kPrimaryButton) pressedTab_ = position;
  });
  target = tk::make<OwnPressListener>(std::move(press), std::move(target));
  target = tk::make<tk::MouseRegion>(tk::MouseRegion::Callbacks{}, std::move(target),
                                     on ? tk::SystemMouseCursor::hand : tk::SystemMouseCursor::arrow, true);
  // The tab's own layer holds what it paints past its box, so that a
  // selection repaints the two tabs it moves between and the strip only
  // places its tabs' layers again.
  return tk::make<Overhang>(overhang, tabsAtBottom(), tk::make<tk::RepaintBoundary>(std::move(target)));
}

tk::WidgetPtr TabFolderImpl::tabRow() {
  // The one widget that shows the row the last build made.
  if (!tabRow_) {
    const std::shared_ptr<tk::ValueNotifier<tk::WidgetPtr>> row = tabRowNotifier_;
    // The builder holds the notifier itself and not the folder, so it does not depend on this
    // object's lifetime.
    tabRow_ = tk::make<tk::ListenableBuilder>(row, [row](tk::BuildContext&) { return row->value(); });
  }
  return tabRow_;
}

tk::WidgetPtr TabFolderImpl::scrollingStrip(const TabFolderThemeExtension& theme) {
  // The arrows are squares as high as the strip, so they wait until its height has been measured.
  const bool arrows = stripOverflows_ && stripHeight_.has_value();
  ShellKey key;
  key.theme = std::static_pointer_cast<const TabFolderThemeExtension>(theme.shared_from_this());
  // Height and enabled state matter to the arrows alone. Left out of the key otherwise, they do
  // not rebuild a strip that shows none.
  if (arrows) {
    key.stripHeight = stripHeight_;
    key.enabled = state().enabled;
  }
  if (!stripShell_ || stripShellKey_ != key) {
    stripShellKey_ = key;
    stripShell_ = buildStripShell(theme, arrows);
  }
  return stripShell_;
}

tk::WidgetPtr TabFolderImpl::buildStripShell(const TabFolderThemeExtension& theme, bool arrowsShown) {
  const bool bottom = tabsAtBottom();
  // A scroll view paints nothing past its box: it reaches as far past the
  // strip's edge as the selected tab does, and the strip takes its height
  // without that band.
  const tk::EdgeInsets band =
      bottom ? tk::EdgeInsets{0, kSelectedOverhang, 0, 0} : tk::EdgeInsets{0, 0, 0, kSelectedOverhang};
  // The view leaves the wheel to its owner; the listener below moves the strip through wheelStrip
  // instead, so one turn is not applied twice.
  tk::WidgetPtr view = tk::make<tk::ScrollView>(tk::Axis::horizontal, tk::make<tk::Padding>(band, tabRow()),
                                                stripController_, nullptr, tk::ScrollView::Wheel::leftToOwner);
  // Takes the band off again: with tabs 30 high the view is 32 high, the strip reports 30, and the
  // 2 extra pixels show beyond its edge. The clip goes outside, as it lets those pixels through.
  view = tk::make<SidewaysClip>(tk::make<Overhang>(kSelectedOverhang, bottom, std::move(view)));
  tk::Listener::Callbacks wheel;
  wheel.onPointerSignal = [controller = stripController_](const tk::PointerEvent& event) {
    wheelStrip(controller, event);
  };
  tk::WidgetPtr strip =
      tk::make<tk::Listener>(std::move(wheel), std::move(view), tk::HitTestBehavior::deferToChild, stripKey_);
  if (!arrowsShown) return strip;
  tk::RenderFlex::Config row;
  row.crossAxisAlignment = tk::CrossAxisAlignment::start;
  // The strip gets the width the two arrows leave, so showing them narrows the viewport;
  // stripMetricsChanged allows for that.
  return tk::make<tk::Row>(
      std::vector<tk::WidgetPtr>{tk::make<tk::Expanded>(std::move(strip)), scrollArrows(theme, *stripHeight_)}, row);
}

tk::WidgetPtr TabFolderImpl::scrollArrows(const TabFolderThemeExtension& theme, double side) {
  const std::shared_ptr<tk::ScrollController> controller = stripController_;
  const bool on = enabled();
  auto step = [this](int direction) { return life_.guard([this, direction] { stepStrip(direction); }); };
  // Listening to the controller, the arrows follow each scroll without a build of the folder.
  return tk::make<tk::ListenableBuilder>(
      controller, [controller, on, theme = theme.shared_from_this(), side, step](tk::BuildContext&) {
        const auto& look = static_cast<const TabFolderThemeExtension&>(*theme);
        const tk::ScrollPosition* p = controller->position();
        const bool extents = p != nullptr && p->hasContentDimensions();
        // Before the first layout both arrows are off. With a range of 0 to 120, the left one is
        // off at 0.3 and the right one at 119.8, so a rounding remainder does not leave an arrow
        // that moves nothing.
        const bool left = on && extents && p->pixels() > p->minScrollExtent() + kSlack;
        const bool right = on && extents && p->pixels() < p->maxScrollExtent() - kSlack;
        tk::RenderFlex::Config pair;
        pair.mainAxisSize = tk::MainAxisSize::min;
        return tk::WidgetPtr(tk::make<tk::Row>(
            std::vector<tk::WidgetPtr>{
                scrollArrow(look, kChevronLeft, left ? std::function<void()>(step(-1)) : nullptr, side),
                scrollArrow(look, kChevronRight, right ? std::function<void()>(step(1)) : nullptr, side)},
            pair));
      });
}

// ---- strip

void TabFolderImpl::stepStrip(int direction) {
  // Moves the strip by whole tabs. With tabs starting at 0, 80 and 170 and the strip at 80, a step
  // right goes to 170 and a step left to 0; from 100, a step left goes to 80, the start of the tab
  // that is cut off.
  tk::ScrollPosition* p = stripController_->position();
  if (p == nullptr) return;
  const double current = p->pixels();
  std::optional<double> target;
  for (std::int64_t i = 0; i < static_cast<std::int64_t>(itemCount(state())); ++i) {
    const tk::RenderBox* tab = tabBox(i);
    const tk::RenderBox* viewport = tab != nullptr ? viewportAround(*tab) : nullptr;
    if (viewport == nullptr) continue;
    // The offset that puts the tab's start at the viewport's leading edge.
    const double start = current + tab->getTransformTo(viewport).mapPoint({0, 0}).dx;
    if (direction > 0 && start > current + kSlack) {
      target = start;
      break;
    }
    // No break here: starts grow with the position, so the last match is the nearest tab to the
    // left.
    if (direction < 0 && start < current - kSlack) target = start;
  }
  // With no tab start further on, the step goes to that end of the strip.
  const double to = target.value_or(direction < 0 ? p->minScrollExtent() : p->maxScrollExtent());
  // A start past the end is cut back: 170 with a maximum of 120 gives 120. The inner max keeps the
  // upper bound from falling below the lower one, for which std::clamp is undefined.
  p->jumpTo(std::clamp(to, p->minScrollExtent(), std::max(p->minScrollExtent(), p->maxScrollExtent())));
}

// The strip's metrics arrive after its layout; any other change is a scroll.
void TabFolderImpl::stripChanged() {
  const tk::ScrollPosition* p = stripController_->position();
  if (!measured(p)) {
    // Forgotten, so that the next measurement counts as new even if its numbers are the same as
    // before.
    seenMetrics_.reset();
    return;
  }
  const SeenMetrics now{p->viewportDimension(), p->maxScrollExtent()};
  if (seenMetrics_ == now) {
    reportStrip();
    return;
  }
  // Stored before the handler runs, so that a notification arriving during it is compared with the
  // new metrics.
  seenMetrics_ = now;
  stripMetricsChanged();
}

void TabFolderImpl::stripMetricsChanged() {
  const tk::ScrollPosition* p = stripController_->position();
  if (!mounted() || !measured(p)) return;
  std::optional<double> height;
  if (const auto* box = dynamic_cast<const tk::RenderBox*>(stripKey_->currentRenderObject());
      box != nullptr && box->hasSize())
    height = box->size().height;
  // With arrows shown the viewport lacks their width: would the tabs
  // overflow without them?
  const double threshold = stripOverflows_ && stripHeight_ ? 2 * *stripHeight_ : 0;
  const bool overflows = p->maxScrollExtent() > threshold + kSlack;
  // Rebuilding only on a change ends the circle in which a build leads to a layout, new metrics
  // and this method again.
  if (overflows != stripOverflows_ || height != stripHeight_) {
    rebuildWith([&] {
      stripOverflows_ = overflows;
      stripHeight_ = height;
    });
  }
  reveal().metricsChanged();
  reportStrip();
}

void TabFolderImpl::reportStrip() {
  const tk::ScrollPosition* p = stripController_->position();
  if (!mounted() || !measured(p)) return;
  // Stays unset while the tabs fit. Otherwise it holds the scroll offset and the viewport's width
  // in whole pixels: 44.6 and 240 give "45,240".
  std::optional<std::string> text;
  if (p->maxScrollExtent() > kSlack)
    text = std::to_string(std::llround(p->pixels())) + "," + std::to_string(std::llround(p->viewportDimension()));
  // Compared after rounding, so scrolling by a fraction of a pixel often sends nothing. A strip
  // that stops overflowing differs from its last report and sends one more event.
  if (text == lastStripReport_) return;
  lastStripReport_ = text;
  VEvent event;
  // Digits and a comma: ASCII.
  const std::string shown = text.value_or("");
  event.text = std::u16string(shown.begin(), shown.end());
  widget().sendTabFolderstripLaidOut(state(), event);
}

// ---- selection

void TabFolderImpl::takeFocusOnPress() {
  // Taking the value clears it, so one press is acted on once and a later call without a press on
  // a tab does nothing. The host hears of the focus before it hears of the selection.
  const std::optional<std::int64_t> pressed = std::exchange(pressedTab_, std::nullopt);
  if (!pressed || !enabled()) return;
  tabNode(*pressed).requestFocus();
  focusReport_.report(state(), true);
  selectPressedTab(*pressed);
}

void TabFolderImpl::selectPressedTab(std::int64_t position) {
  // Selects while the button is down. The tap that follows on release finds the tab already
  // selected, so handleTabTap sends no second selection event.
  if (position != selectedIndex_) handleTabSelection(position, moveStateMask(tk::kPrimaryButton));
}

void TabFolderImpl::handleTabTap(std::int64_t position) {
  // Registered even for the selected tab, since the press has usually selected it by now and the
  // tap still counts towards a double one.
  const int count = tapDetector_.registerTap(std::nullopt, position);
  if (count == 2) {
    handleDefaultSelection(position);
  } else if (position != selectedIndex_) {
    // Reached when no press selected the tab first, as with an activation key; no button is
    // involved, so the state mask is 0.
    handleTabSelection(position, 0);
  }
}

void TabFolderImpl::handleTabSelection(std::int64_t position, std::int64_t stateMask) {
  if (!mounted() || !enabled()) return;
  // Comes before the event, so that the state sent with it already holds the new selection.
  updateSelection(position);
  VEvent event;
  event.index = position;
  event.stateMask = stateMask;
  widget().sendSelectionSelection(state(), event);
}

// The answer to a double tap. It sends the event even when the tab was already selected, as the
// second tap finds it.
void TabFolderImpl::handleDefaultSelection(std::int64_t position) {
  if (!mounted() || !enabled()) return;
  updateSelection(position);
  VEvent event;
  event.index = position;
  widget().sendSelectionDefaultSelection(state(), event);
}

void TabFolderImpl::updateSelection(std::int64_t position) {
  rebuildWith([&] {
    selectedIndex_ = position;
    // The mirror holds the pick until the host's next model.
    auto& model = static_cast<VTabFolder&>(*stateModel());
    // Once written to the model, the pick is also what getSelectedIndexFromState returns, so a
    // refresh from the same model does not undo it. A position outside the items leaves the
    // model's selection as it was.
    if (position >= 0 && static_cast<std::size_t>(position) < itemCount(model))
      model.selection = std::vector<std::shared_ptr<VTabItem>>{(*model.items)[static_cast<std::size_t>(position)]};
  });
  reveal().schedule();
}

// ---- focus

bool TabFolderImpl::arrowKeyDown() {
  // The focus callback does not say what moved the focus, so the keys held at that moment are
  // asked instead.
  const tk::HardwareKeyboard& keyboard = tk::HardwareKeyboard::instance();
  for (const tk::LogicalKeyboardKey key : {tk::LogicalKeyboardKey::arrowLeft, tk::LogicalKeyboardKey::arrowRight,
                                           tk::LogicalKeyboardKey::arrowUp, tk::LogicalKeyboardKey::arrowDown}) {
    if (keyboard.isLogicalKeyPressed(key)) return true;
  }
  return false;
}

void TabFolderImpl::onTabFocusChange(std::int64_t position, bool focused) {
  if (!mounted()) return;
  // Applies only while the folder has not reported focus, that is, when an arrow key would bring
  // focus in from outside. It returns before focusedTab_ is set, so the refused tab shows no focus
  // ring and the host is told nothing.
  if (focused && !focusReport_.focused() && arrowKeyDown()) {
    // Arrow keys move focus between the tabs, never into the folder.
    if (tk::FocusNode* primary = tk::FocusManager::instance().primaryFocus())
      primary->unfocus(tk::UnfocusDisposition::previouslyFocusedChild);
    return;
  }
  rebuildWith([&] {
    if (focused) {
      // Changed inside rebuildWith because the focus ring and the kept tabs' inputs depend on it.
      focusedTab_ = position;
    } else if (focusedTab_ == position) {
      // Cleared only by the tab that still holds it: if the new tab's gain arrives before the old
      // tab's loss, the loss must not wipe out the new value.
      focusedTab_.reset();
    }
  });
  if (focused) {
    focusReport_.report(state(), true);
    return;
  }
  // A move to another tab gains focus in the same turn: nothing to report.
  tk::Loop::current().scheduleMicrotask(life_.guard([this] {
    if (mounted() && !focusedTab_) focusReport_.report(state(), false);
  }));
}

}  // namespace kestrel
