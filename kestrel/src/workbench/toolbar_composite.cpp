/*
 * Turns a host composite into a bar widget, anew on each build. buildComposite collects the
 * children's current registry objects, drops the hidden ones and takes one of three ways: a single
 * chip, a main bar whose children stand at host coordinates, or a plain row for a top-right bar.
 * Both kinds of bar get their ends from windowFlags and barRow and pass through withFrameGC, which
 * settles whether the frame or the content paints the ground. Plain composites and canvases among
 * the children become further bars of the same kind. Main bars also rebuild when a watched child's
 * bounds change, and dispose takes back the listeners and the tracking made on the way.
 */
#include "kestrel/src/workbench/toolbar_composite.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <typeinfo>

#include "kestrel/src/chrome/csd_scaffold.h"
#include "kestrel/src/chrome/csd_state.h"
#include "kestrel/src/chrome/toolbar_controls.h"
#include "kestrel/src/chrome/window_controls.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/controls/toolbar_area_marker.h"
#include "kestrel/src/dialogs/toast.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/shells/decorations_tessel.h"
#include "kestrel/src/shells/vertical_menu_button.h"
#include "kestrel/src/theme/records/composite_theme_extension.h"
#include "kestrel/src/theme/records/toolbar_theme_extension.h"
#include "kestrel/src/workbench/workbench_bars.h"
#include "toolkit/animation/animation_controller.h"
#include "toolkit/rendering/stack.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/listenable_builder.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {

namespace {

// Used when the composite has no bounds or a height below 1.
constexpr double kDefaultBarHeight = 70;
constexpr int64_t kHandCursor = 21;

// A host rectangle in doubles, so that halving a gap loses nothing. right() and bottom() are the
// first coordinates past the box: x 10 with width 20 gives 30, and a neighbour at 30 touches it
// without a gap.
struct Box {
  double x = 0, y = 0, width = 0, height = 0;
  double right() const { return x + width; }
  double bottom() const { return y + height; }
};

// Missing bounds count as zeros.
Box boxOf(const VControl& model) {
  if (!model.bounds) return {};
  const VRectangle& b = *model.bounds;
  return {static_cast<double>(b.x), static_cast<double>(b.y), static_cast<double>(b.width),
          static_cast<double>(b.height)};
}

// The registry's object for a child: a child that changed alone may be
// newer than the one its parent's list holds.
std::shared_ptr<VControl> currentOf(const std::shared_ptr<VControl>& model) {
  // The cast gives null both for a missing entry and for one that is not a control; the object
  // from the parent's list then serves.
  if (auto live = std::dynamic_pointer_cast<VControl>(VRegistry::instance().valueAt(VRegistry::keyOf(*model)))) {
    return live;
  }
  return model;
}

// Compares the dynamic type itself, so a class derived from VToolBar does not count, as it would
// with a dynamic_cast.
bool isExactlyToolBar(const VWidget& model) { return typeid(model) == typeid(VToolBar); }

bool hasText(const std::optional<std::u16string>& text) { return text && !text->empty(); }

bool isChip(const VCLabel& label) {
  if (!label.cursor || label.cursor->cursorStyle != kHandCursor || !label.image) return false;
  if (hasText(label.toolTipText)) return true;
  return hasText(label.text) && *label.text != u"<none>";
}

// A child the middle region places, at the host's position.
struct Candidate {
  std::shared_ptr<VControl> model;
  Box box;
  // Index before sorting. It breaks ties between children at the same place, as std::sort is not
  // stable and could otherwise swap them from one build to the next.
  std::size_t order = 0;
};

// In the bar's host coordinates: top and height cover the whole row, before the delegate shortens
// the line.
struct Separator {
  double height = 0;
  double top = 0;
  double x = 0;
};

struct Rows {
  std::size_t count = 0;
  std::vector<Separator> separators;
};

// Rows open where a candidate starts at or below everything before it;
// a separator stands between neighbouring tool bars with a gap.
Rows rowsOf(const std::vector<Candidate>& sorted) {
  // The input must be sorted by y, as a row is closed for good once a later one opens. The
  // pointers refer into the caller's vector and do not leave this function; the result holds only
  // numbers.
  std::vector<std::vector<const Candidate*>> rows;
  double bottom = 0;
  for (const Candidate& c : sorted) {
    // Touching counts as below. Boxes at y 0 height 30, y 5 height 20 and y 30 height 30 give two
    // rows: 5 lies above the bottom of 30 and joins, while 30 <= 30 opens the second.
    if (rows.empty() || bottom <= c.box.y) {
      rows.push_back({&c});
      bottom = c.box.bottom();
    } else {
      rows.back().push_back(&c);
      // The maximum keeps a tall child's row open after a shorter one has joined it.
      bottom = std::max(bottom, c.box.bottom());
    }
  }
  Rows out{rows.size(), {}};
  for (auto& row : rows) {
    // The candidates came in order of y; neighbours for separators are found by x.
    std::sort(row.begin(), row.end(), [](const Candidate* a, const Candidate* b) {
      return a->box.x != b->box.x ? a->box.x < b->box.x : a->order < b->order;
    });
    // After the sort by x the front child need be neither the highest nor the lowest, so both
    // edges are searched over the whole row.
    double top = row.front()->box.y;
    double lowest = row.front()->box.bottom();
    for (const Candidate* c : row) {
      top = std::min(top, c->box.y);
      lowest = std::max(lowest, c->box.bottom());
    }
    for (std::size_t i = 0; i + 1 < row.size(); ++i) {
      const Candidate& left = *row[i];
      const Candidate& right = *row[i + 1];
      // Only the left neighbour has to be a tool bar; the right one may be any candidate. If the
      // left ends at 100 and the right starts at 108, the separator stands at 104. Touching or
      // overlapping neighbours get none.
      if (isExactlyToolBar(*left.model) && left.box.right() < right.box.x) {
        out.separators.push_back({lowest - top, top, (left.box.right() + right.box.x) / 2});
      }
    }
  }
  return out;
}

// Places the children at the host's positions, less the leading menu
// button's width and the height a horizontal menu bar takes above.
class MiddleRegionDelegate final : public tk::MultiChildLayoutDelegate {
 public:
  // The id has to equal the LayoutId of one element handed to the layout, since performLayout
  // addresses the children by it.
  struct Child {
    std::string id;
    Box box;
  };
  MiddleRegionDelegate(double barHeight, std::vector<Child> children, std::vector<Separator> separators,
                       tk::GlobalKeyPtr leadingButton)
      : barHeight_(barHeight),
        children_(std::move(children)),
        separators_(std::move(separators)),
        leadingButton_(std::move(leadingButton)) {}

  // Used by both the build and the layout, so the two agree on the ids. The prefix keeps them
  // apart from the "child " ids.
  static std::string separatorId(std::size_t i) { return "separator " + std::to_string(i); }

  tk::Size getSize(const tk::BoxConstraints& constraints) override {
    // A bounded height wins over the bar's own, so the region may be lower than barHeight_;
    // performLayout makes up the difference. An unbounded width falls back to 0, raised to
    // whatever minimum the constraints set.
    const double height = constraints.hasBoundedHeight() ? constraints.maxHeight : barHeight_;
    return constraints.constrain({constraints.hasBoundedWidth() ? constraints.maxWidth : 0, height});
  }

  void performLayout(tk::Size size) override {
    // The height taken from above the region. With a bar of 70 and a region of 50 the lift is 20,
    // and a child at host y 24 goes to 4.
    const double lift = barHeight_ - size.height;
    // Read during layout, so the button has to be laid out before this region for its current
    // width to count.
    const double lead = leadingOffset();
    for (const Child& child : children_) {
      const double top = child.box.y - lift;
      // A child without height reaches from its top to the region's bottom: top 10 in a region of
      // 50 gives 40. The maximum stops a child that starts below the bottom from getting a
      // negative height.
      const double height = child.box.height > 0 ? child.box.height : std::max(0.0, size.height - top);
      layoutChild(child.id, tk::BoxConstraints::tight({child.box.width, height}));
      positionChild(child.id, {child.box.x - lead, top});
    }
    for (std::size_t i = 0; i < separators_.size(); ++i) {
      const Separator& s = separators_[i];
      // The line ends 6 short of the row at top and bottom: a row 40 high gets a line of 28. Rows
      // of 12 or less get a line of height 0.
      layoutChild(separatorId(i), tk::BoxConstraints::tight({1, std::max(0.0, s.height - 12)}));
      positionChild(separatorId(i), {s.x - 0.5, s.top - lift + 6});
    }
  }

  // The button's width may change without new constraints here.
  bool shouldRelayout(const tk::MultiChildLayoutDelegate& oldDelegate) const override {
    const auto* old = dynamic_cast<const MiddleRegionDelegate*>(&oldDelegate);
    if (old == nullptr || leadingButton_ || old->barHeight_ != barHeight_) return true;
    // Equal lengths must be settled first, because the loops below index the old lists with
    // positions from the new ones.
    if (old->children_.size() != children_.size() || old->separators_.size() != separators_.size()) return true;
    for (std::size_t i = 0; i < children_.size(); ++i) {
      const Box& a = children_[i].box;
      const Box& b = old->children_[i].box;
      // Ids are compared as well as boxes, since another child may have taken over the same place.
      if (children_[i].id != old->children_[i].id || a.x != b.x || a.y != b.y || a.width != b.width ||
          a.height != b.height) {
        return true;
      }
    }
    for (std::size_t i = 0; i < separators_.size(); ++i) {
      const Separator& a = separators_[i];
      const Separator& b = old->separators_[i];
      if (a.x != b.x || a.top != b.top || a.height != b.height) return true;
    }
    return false;
  }

 private:
  double leadingOffset() const {
    if (!leadingButton_) return 0;
    // No render object, one that is not a box, or one not laid out yet gives an offset of 0.
    const auto* box = dynamic_cast<tk::RenderBox*>(leadingButton_->currentRenderObject());
    return box != nullptr && box->hasSize() ? box->size().width : 0;
  }

  double barHeight_;
  std::vector<Child> children_;
  std::vector<Separator> separators_;
  tk::GlobalKeyPtr leadingButton_;
};

// The host's GC drawing of a bar, shown while the pointer is over the bar.
class GripReveal final : public tk::StatefulWidget {
 public:
  using DecorateGC = std::function<tk::WidgetPtr(tk::WidgetPtr)>;
  using Builder = std::function<tk::WidgetPtr(bool hovered, const DecorateGC& decorateGC)>;
  GripReveal(Builder builder, double opacity, tk::Micros fadeIn, tk::Micros fadeOut)
      : builder(std::move(builder)), opacity(opacity), fadeIn(fadeIn), fadeOut(fadeOut) {}
  std::unique_ptr<tk::State> createState() const override;

  const Builder builder;
  const double opacity;
  const tk::Micros fadeIn;
  const tk::Micros fadeOut;
};

// Keeps the hover state and the fade. The drawing's opacity runs from from_ to to_ while the
// controller goes from 0 to 1; both start at 0, so the drawing is invisible until the pointer
// first enters.
class GripRevealState final : public tk::StateOf<GripReveal> {
 public:
  tk::WidgetPtr build(tk::BuildContext&) override {
    tk::MouseRegion::Callbacks callbacks;
    // Both callbacks hold a bare pointer to this state, so they go through life_, which dispose
    // ends.
    callbacks.onEnter = life_.guard([this](const tk::PointerEvent&) { setHovered(true); });
    callbacks.onExit = life_.guard([this](const tk::PointerEvent&) { setHovered(false); });
    const GripReveal::DecorateGC decorate = [this](tk::WidgetPtr gc) -> tk::WidgetPtr {
      // The GC layer comes positioned: it needs a stack of its own here.
      tk::WidgetPtr layer = tk::make<tk::Stack>(std::vector<tk::WidgetPtr>{std::move(gc)});
      // A tick of the fade rebuilds only the Opacity; the layer is built once and captured.
      return tk::make<tk::ListenableBuilder>(
          fade_, [this, layer](tk::BuildContext&) -> tk::WidgetPtr { return tk::make<tk::Opacity>(opacity(), layer); });
    };
    return tk::make<tk::MouseRegion>(std::move(callbacks), widget().builder(hovered_, decorate), std::nullopt, true);
  }
  void dispose() override {
    life_.end();
    // The ListenableBuilder shares ownership of the controller, so the end of this state need not
    // destroy it; a running fade is stopped explicitly.
    fade_->stop();
  }

 private:
  // Blends by the eased progress: from 0 to 0.8 at an eased value of 0.5 gives 0.4.
  double opacity() const { return from_ + (to_ - from_) * tk::curves::easeOut(fade_->rawValue()); }
  void setHovered(bool hovered) {
    // A repeated event for the same state must not restart the fade.
    if (hovered == hovered_) return;
    // Must come before to_ and the controller change, since opacity() reads all of them. If the
    // pointer leaves while the drawing stands at 0.3, the fade out starts at 0.3 and does not
    // jump.
    from_ = opacity();
    to_ = hovered ? widget().opacity : 0;
    fade_->setDuration(hovered ? widget().fadeIn : widget().fadeOut);
    fade_->setValue(0);
    fade_->forward();
    setState([&] { hovered_ = hovered; });
  }

  bool hovered_ = false;
  double from_ = 0, to_ = 0;
  const std::shared_ptr<tk::AnimationController> fade_ = std::make_shared<tk::AnimationController>(0);
  tk::Lifetime life_;
};

std::unique_ptr<tk::State> GripReveal::createState() const { return std::make_unique<GripRevealState>(); }

}  // namespace

// ---- MainToolbarScope ----

bool MainToolbarScope::of(tk::BuildContext& context) {
  return context.dependOnInheritedWidgetOfExactType<MainToolbarScope>() != nullptr;
}

bool MainToolbarScope::isInside(tk::BuildContext& context) {
  return context.getInheritedWidgetOfExactType<MainToolbarScope>() != nullptr;
}

// ---- the bar's state ----

std::unique_ptr<tk::State> ToolbarComposite::createState() const {
  return std::make_unique<MainToolbarCompositeImpl>();
}

// What the window decides for one build, worked out afresh by windowFlags. The menu pointer is not
// owned; it is null for a bar that is not the root and where no menu data is found.
struct MainToolbarCompositeImpl::Flags {
  bool root = false;
  bool moveArea = false;
  bool leadingControls = false;
  bool trailingControls = false;
  const DecorationsMenuData* menu = nullptr;
  bool horizontalMenu = false;
};

const ToolbarComposite& MainToolbarCompositeImpl::toolbar() const {
  return static_cast<const ToolbarComposite&>(widgetBase());
}

bool MainToolbarCompositeImpl::isRootToolbar() { return stateModel()->widgetName == "MainToolbar"; }

void MainToolbarCompositeImpl::initState() {
  CompositeImpl::initState();
  // One callback object for the state's whole life. removeListener is given the same pointer that
  // addListener got, so it must not be replaced while a source is attached.
  boundsListener_ = std::make_shared<const std::function<void()>>(lifetime_.guard([this] { onChildBounds(); }));
  // Only a root bar asks which shell is the main one, so the others need no listener.
  if (isRootToolbar()) {
    mainShellListener_ = csdMainShellId().addListener(lifetime_.guard([this] { onMainShellChanged(); }));
  }
}

void MainToolbarCompositeImpl::dispose() {
  // Read before the teardown, as the answer comes from the state's model.
  const bool root = isRootToolbar();
  if (mainShellListener_) csdMainShellId().removeListener(*mainShellListener_);
  mainShellListener_.reset();
  if (boundsSource_) boundsSource_->removeListener(boundsListener_);
  boundsSource_.reset();
  if (tracked_) {
    // Cleared before the call, so tracked() already answers false while trackMainToolbar runs.
    tracked_ = false;
    trackMainToolbar(this, false);
  }
  // Removing a nested or top-right bar leaves the toast host alone.
  if (root) ToastHost::instance().reset();
  lifetime_.end();
  CompositeImpl::dispose();
}

tk::WidgetPtr MainToolbarCompositeImpl::build(tk::BuildContext& context) {
  // Run on every build, because the model's visibility may have changed since the last one.
  syncTracking();
  tk::WidgetPtr content = buildComposite(context);
  if (!isRootToolbar()) return content;
  return tk::make<MainToolbarScope>(std::move(content));
}

void MainToolbarCompositeImpl::syncTracking() {
  // Only an explicit false hides the bar; an unset visibility counts as shown. buildComposite
  // tests its children the same way.
  const bool wanted = isRootToolbar() && compositeModel().visible != false;
  if (wanted == tracked_) return;
  tracked_ = wanted;
  trackMainToolbar(this, wanted);
}

void MainToolbarCompositeImpl::onMainShellChanged() {
  if (mounted()) setState();
}

void MainToolbarCompositeImpl::watchChildBounds(const std::vector<std::shared_ptr<VControl>>& children) {
  std::vector<int64_t> keys;
  keys.reserve(children.size());
  for (const auto& child : children) keys.push_back(VRegistry::keyOf(*child));
  // The same children in the same order keep the present subscription, so an ordinary rebuild does
  // not subscribe again. A mere change of order does.
  if (keys == watchedKeys_) return;
  // The old source has to be left before boundsSource_ is overwritten, or the listener would stay
  // on it.
  if (boundsSource_) boundsSource_->removeListener(boundsListener_);
  watchedKeys_ = std::move(keys);
  boundsSource_ = watchedKeys_.empty() ? nullptr : VRegistry::instance().boundsChangesAt(watchedKeys_);
  if (boundsSource_) boundsSource_->addListener(boundsListener_);
}

void MainToolbarCompositeImpl::onChildBounds() {
  if (mounted()) setState();
}

bool MainToolbarCompositeImpl::inWindowsMainShell(tk::BuildContext& context) {
  const std::optional<int64_t>& mainShell = csdMainShellId().value();
  // While no main shell is known, any window counts as the main one. After that the nearest
  // decorations above must carry its id, and a bar without such an ancestor does not count.
  if (!mainShell) return true;
  auto* decorations = context.findAncestorStateOfType<DecorationsImpl>();
  return decorations != nullptr && decorations->stateModel()->id == *mainShell;
}

tk::WidgetPtr MainToolbarCompositeImpl::withCsdMove(bool move, tk::WidgetPtr content) {
  if (!move) return content;
  // The drag view comes second in the stack, so it lies over the content and fills its area.
  return tk::make<tk::Stack>(std::vector<tk::WidgetPtr>{std::move(content), tk::Positioned::fill(CsdDragView())});
}

tk::WidgetPtr MainToolbarCompositeImpl::buildMapWidgetFromValue(const std::shared_ptr<VControl>& model) {
  const VWidget& shown = *model;
  const bool plainComposite = dynamic_cast<const VComposite*>(&shown) != nullptr && shown.widgetName == "Composite";
  // A CLabel passes the canvas test too, so it is excluded by name and goes to the factory.
  const bool canvas =
      dynamic_cast<const VCanvas*>(&shown) != nullptr && dynamic_cast<const VCLabel*>(&shown) == nullptr;
  if (!plainComposite && !canvas) return mapWidgetFromValue(model);
  const ToolbarComposite& bar = toolbar();
  // The key by id ties a nested bar's state to its model when siblings change places. The nested
  // bar takes over mainBar and the ground colour, so it lays out its children the way this one
  // does.
  return tk::make<ToolbarComposite>(std::static_pointer_cast<VComposite>(model),
                                    std::make_shared<const tk::ValueKey<int64_t>>(model->id), bar.mainBar,
                                    bar.groundColor);
}

MainToolbarCompositeImpl::Flags MainToolbarCompositeImpl::windowFlags(tk::BuildContext& context) {
  Flags flags;
  flags.root = isRootToolbar();
  const auto config = getConfigFlags();
  // An unset placement counts as "toolbar" and an unset system as "linux", so with neither set a
  // root bar in the main window gets a move area and trailing controls. Leading and trailing
  // controls are never both on.
  flags.moveArea =
      flags.root && config->csd_placement.value_or(u"toolbar") == u"toolbar" && inWindowsMainShell(context);
  const bool mac = config->csd_os.value_or(u"linux") == u"mac";
  flags.leadingControls = flags.moveArea && mac;
  flags.trailingControls = flags.moveArea && !mac;
  flags.menu = flags.root ? DecorationsMenuData::of(context) : nullptr;
  flags.horizontalMenu = flags.menu != nullptr && flags.menu->horizontal && flags.menu->hasItems();
  return flags;
}

// The order of the pushes is the order from left to right. A bar that is not the root has nothing
// but the expanded middle, as every other part depends on root.
std::vector<tk::WidgetPtr> MainToolbarCompositeImpl::barRow(const Flags& flags, tk::WidgetPtr middle, bool keyed) {
  std::vector<tk::WidgetPtr> row;
  if (flags.leadingControls) row.push_back(WindowControls());
  if (flags.root) {
    tk::WidgetPtr button = tk::make<VerticalMenuButton>(true, false);
    // The key lets the layout delegate measure this button. Only buildMainBar asks for it, since a
    // top-right bar has no such delegate.
    row.push_back(keyed ? tk::make<tk::KeyedSubtree>(std::move(button), menuButtonKey_) : std::move(button));
  }
  row.push_back(tk::make<tk::Expanded>(std::move(middle)));
  if (flags.root) {
    row.push_back(ToolbarOptionalControlsRow(toolbar().mainBar));
    row.push_back(tk::make<VerticalMenuButton>(false, false));
  }
  if (flags.trailingControls) row.push_back(WindowControls());
  return row;
}

// Null means that this is not a chip bar and the caller goes on. That is so if nothing is shown,
// if one shown child is not a CLabel, or if no label is a chip.
tk::WidgetPtr MainToolbarCompositeImpl::chipMode(const std::vector<std::shared_ptr<VControl>>& shown) {
  if (shown.empty()) return nullptr;
  std::vector<std::pair<double, std::size_t>> chips;
  auto images = std::make_shared<std::vector<std::shared_ptr<VImage>>>();
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const auto* label = dynamic_cast<const VCLabel*>(shown[i].get());
    if (label == nullptr) return nullptr;
    if (isChip(*label)) {
      chips.emplace_back(boxOf(*label).x, i);
    } else if (label->image) {
      // Only labels that are not chips add their image. With chips at x 40 and x 10 and one plain
      // image label, the chip at 10 is shown together with that one image.
      images->push_back(label->image);
    }
  }
  if (chips.empty()) return nullptr;
  // Pairs compare by x and then by index, so of chips at the same x the earliest child wins.
  const std::size_t first = std::min_element(chips.begin(), chips.end())->second;
  tk::WidgetPtr chip = mapWidgetFromValue(shown[first]);
  if (images->empty()) return chip;
  return tk::make<ChipAddonImages>(std::move(images), std::move(chip));
}

tk::WidgetPtr MainToolbarCompositeImpl::buildComposite(tk::BuildContext& context) {
  const VComposite& model = compositeModel();
  if (model.visible == false) return tk::SizedBox::shrink();
  std::vector<std::shared_ptr<VControl>> children;
  if (model.children) {
    for (const auto& entry : *model.children) {
      if (entry) children.push_back(currentOf(entry));
    }
  }
  const ToolbarComposite& bar = toolbar();
  // Hidden children are watched too. The call stands before the early return below, so a bar that
  // has lost its last child drops its subscription.
  if (bar.mainBar) watchChildBounds(children);
  const bool root = isRootToolbar();
  if (children.empty()) {
    const DecorationsMenuData* menu = root ? DecorationsMenuData::of(context) : nullptr;
    // Without children only a root bar with menu items goes on to build a bar. A nested main bar
    // fills the space it is given, the others shrink to nothing. Children that are all hidden do
    // not count as empty here.
    if (menu == nullptr || !menu->hasItems()) {
      const bool nested = bar.mainBar && !root;
      return wrap(context, nested ? tk::SizedBox::expand() : tk::SizedBox::shrink());
    }
  }
  std::vector<std::shared_ptr<VControl>> shown;
  for (const auto& child : children) {
    if (child->visible != false) shown.push_back(child);
  }
  // A chip bar ends here as the bare chip, without ground, frame, menu buttons or window controls.
  if (tk::WidgetPtr chips = chipMode(shown)) return chips;
  const tk::Color ground = bar.groundColor.value_or(themeRecordOf<ToolBarThemeExtension>(context).barBackgroundColor);
  return bar.mainBar ? buildMainBar(context, shown, ground) : buildTopRight(context, shown, ground);
}

tk::WidgetPtr MainToolbarCompositeImpl::buildMainBar(tk::BuildContext& context,
                                                     const std::vector<std::shared_ptr<VControl>>& shown,
                                                     tk::Color ground) {
  const VComposite& model = compositeModel();
  const double barHeight =
      model.bounds && model.bounds->height >= 1 ? static_cast<double>(model.bounds->height) : kDefaultBarHeight;
  std::vector<Candidate> candidates;
  for (const auto& child : shown) {
    if (dynamic_cast<const VLabel*>(child.get()) != nullptr) continue;
    const Box box = boxOf(*child);
    // One side of at least 1 is enough: 0 by 24 stays, 0 by 0 is dropped. The size is read before
    // the push, so the orders run 0, 1, 2.
    if (box.width >= 1 || box.height >= 1) candidates.push_back({child, box, candidates.size()});
  }
  // rowsOf relies on this order by y.
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    if (a.box.y != b.box.y) return a.box.y < b.box.y;
    if (a.box.x != b.box.x) return a.box.x < b.box.x;
    return a.order < b.order;
  });
  Rows rows = rowsOf(candidates);
  const bool singleRow = rows.count <= 1;

  const Flags flags = windowFlags(context);
  std::vector<MiddleRegionDelegate::Child> placed;
  std::vector<tk::WidgetPtr> elements;
  for (const Candidate& c : candidates) {
    tk::WidgetPtr element = buildMapWidgetFromValue(c.model);
    // A child without width counts for rows and separators but does not show.
    if (!(c.box.width > 0)) continue;
    std::string id = "child " + std::to_string(c.model->id);
    // The LayoutId takes its id before the next line moves the string into the delegate's list;
    // the two must be equal.
    elements.push_back(tk::make<tk::LayoutId>(id, std::move(element)));
    placed.push_back({std::move(id), c.box});
  }
  const tk::Color separatorColor = themeRecordOf<ToolBarThemeExtension>(context).separatorColor;
  // Has to run before the delegate is made, which takes rows.separators by move.
  for (std::size_t i = 0; i < rows.separators.size(); ++i) {
    elements.push_back(
        tk::make<tk::LayoutId>(MiddleRegionDelegate::separatorId(i), tk::make<tk::ColoredBox>(separatorColor)));
  }
  // A vertical menu's button at the left pushes the middle region to the right, while host
  // positions count from the bar's edge. With a button 28 wide, a child at x 40 goes to 12 within
  // the region and so stands at 40 in the bar again.
  const bool leadingOffset = flags.root && flags.menu != nullptr && !flags.menu->horizontal && flags.menu->left;
  auto delegate = std::make_shared<MiddleRegionDelegate>(barHeight, std::move(placed), std::move(rows.separators),
                                                         leadingOffset ? menuButtonKey_ : nullptr);
  // Clipping matters because host positions may reach outside the region, for instance below zero
  // once the button's width or the lift is taken off.
  tk::WidgetPtr middle = tk::make<tk::ClipRect>(tk::make<tk::CustomMultiChildLayout>(delegate, std::move(elements)));
  tk::WidgetPtr row = tk::make<tk::Row>(barRow(flags, std::move(middle), true),
                                        tk::RenderFlex::Config{.crossAxisAlignment = tk::CrossAxisAlignment::stretch});

  // withFrameGC runs this builder once, before it returns, so the references to locals hold.
  // Keeping the builder for later would leave them dangling.
  return withFrameGC(*this, context, ground, [&](bool groundPainted) -> tk::WidgetPtr {
    tk::WidgetPtr content;
    if (flags.horizontalMenu) {
      // The menu bar takes its height out of the fixed bar height and the row gets the rest; this
      // is the difference the delegate corrects as lift.
      content =
          tk::make<tk::Column>(std::vector<tk::WidgetPtr>{tk::make<HorizontalMenuBar>(), tk::make<tk::Expanded>(row)},
                               tk::RenderFlex::Config{.crossAxisAlignment = tk::CrossAxisAlignment::stretch});
      if (singleRow) content = centredOverPanelGap(context, std::move(content), GapDirection::down);
    } else {
      content = row;
      // The branch above needs no test for root, as horizontalMenu is set only on a root bar.
      if (flags.root && singleRow) content = centredOverPanelGap(context, std::move(content), GapDirection::down);
    }
    // Added after the shift, so the move area itself is not shifted.
    content = withCsdMove(flags.moveArea, std::move(content));
    content = tk::make<ToolbarAreaMarker>(ground, model.background, std::move(content));
    if (!groundPainted) content = tk::make<tk::ColoredBox>(ground, std::move(content));
    return tk::make<tk::SizedBox>(std::nullopt, barHeight, std::move(content));
  });
}

tk::WidgetPtr MainToolbarCompositeImpl::buildTopRight(tk::BuildContext& context,
                                                      const std::vector<std::shared_ptr<VControl>>& shown,
                                                      tk::Color ground) {
  const VComposite& model = compositeModel();
  const Flags flags = windowFlags(context);
  std::vector<tk::WidgetPtr> elements;
  // The children follow the host's list order here; their bounds are not used, and there are no
  // separators.
  for (const auto& child : shown) elements.push_back(buildMapWidgetFromValue(child));
  tk::WidgetPtr middle = tk::make<tk::ClipRect>(tk::make<tk::Row>(
      std::move(elements), tk::RenderFlex::Config{.crossAxisAlignment = tk::CrossAxisAlignment::center}));
  tk::WidgetPtr row = tk::make<tk::Row>(barRow(flags, std::move(middle), false),
                                        tk::RenderFlex::Config{.crossAxisAlignment = tk::CrossAxisAlignment::center});

  return withFrameGC(*this, context, ground, [&](bool groundPainted) -> tk::WidgetPtr {
    tk::WidgetPtr content = row;
    if (flags.horizontalMenu) {
      // Unlike in the main bar, the column is only as high as its parts, because no height is
      // fixed for this bar.
      content = tk::make<tk::Column>(std::vector<tk::WidgetPtr>{tk::make<HorizontalMenuBar>(), row},
                                     tk::RenderFlex::Config{.mainAxisSize = tk::MainAxisSize::min,
                                                            .crossAxisAlignment = tk::CrossAxisAlignment::stretch});
    }
    content = withCsdMove(flags.moveArea, std::move(content));
    content = tk::make<ToolbarAreaMarker>(ground, model.background, std::move(content));
    if (!groundPainted) content = tk::make<tk::ColoredBox>(ground, std::move(content));
    return content;
  });
}

// ---- shared helpers ----

tk::WidgetPtr withFrameGC(CompositeImpl& composite, tk::BuildContext& context, tk::Color ground,
                          const std::function<tk::WidgetPtr(bool groundPainted)>& builder) {
  // Only canvases go further. Other composites paint their own ground and come back without the
  // interaction chrome.
  if (dynamic_cast<const VCanvas*>(composite.stateModel().get()) == nullptr) return builder(false);
  // The colour is captured by value, because GripReveal keeps this painter and calls it after this
  // function has returned.
  const auto groundPainter = [ground](tk::WidgetPtr box) -> tk::WidgetPtr {
    return tk::make<tk::ColoredBox>(ground, std::move(box));
  };
  // True tells the content not to paint the ground, which would otherwise cover a drawing placed
  // beneath it.
  tk::WidgetPtr content = builder(true);
  tk::WidgetPtr frame;
  if (getConfigFlags()->trim_drag_handles.value_or(false)) {
    const ToolBarThemeExtension& look = themeRecordOf<ToolBarThemeExtension>(context);
    // This builder runs again at each hover change and reuses the content built above. It holds
    // the composite by reference, so the composite has to outlive the widget.
    frame = tk::make<GripReveal>(
        [&composite, groundPainter, content](bool, const GripReveal::DecorateGC& decorateGC) {
          return composite.stackGCUnderChildren(groundPainter, content, decorateGC);
        },
        look.gripOpacity, animationMicros(look.gripFadeInDuration), animationMicros(look.gripFadeOutDuration));
  } else {
    frame = groundPainter(std::move(content));
  }
  return wrapCompositeInteractionChrome(composite, context, std::move(frame));
}

tk::WidgetPtr centredOverPanelGap(tk::BuildContext& context, tk::WidgetPtr child, GapDirection direction,
                                  double slack) {
  const auto* theme = context.dependOnInheritedWidgetOfExactType<Theme>();
  // Without a Theme above, the baseline records decide whether there is a gap.
  const bool hasRecord =
      (theme == nullptr ? baselineRecords() : theme->data().extensions).get<CompositeThemeExtension>() != nullptr;
  const double gap = hasRecord ? 3.0 : 0.0;
  // A gap of 3 gives a shift of 1.5; a slack of 1 cuts it to 1. With a slack of zero or less, or
  // without a gap, the child comes back unwrapped.
  const double shift = std::min(gap / 2, slack);
  if (!(shift > 0)) return child;
  double dx = 0;
  double dy = 0;
  // y grows downwards, so up is the negative shift.
  switch (direction) {
    case GapDirection::up: dy = -shift; break;
    case GapDirection::right: dx = shift; break;
    case GapDirection::down: dy = shift; break;
    case GapDirection::left: dx = -shift; break;
  }
  return tk::make<tk::Transform>(tk::Matrix::translation(dx, dy), std::move(child));
}

}  // namespace kestrel
