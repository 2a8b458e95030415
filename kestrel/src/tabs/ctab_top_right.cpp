/*
 * Builds the controls at the end of a tab bar from one TopRightArea value and works out when they
 * may be seen and used. buildTopRightControls returns an empty box when there is nothing to hold;
 * otherwise it listens to the hover flags and the Tracker and calls buildArea anew on each change,
 * so a hover need not rebuild the bar. controlsShown drives both the fade in HoverReveal and
 * whether the buttons react. Hover state lives in shared notifiers that the closures here write,
 * while composite widths are read from the registry at build time. For a composite on its own row,
 * wrappedTopRightBounds makes the decision and yields the kind of rectangle that
 * buildWrappedTopRightRow lays out.
 */
#include "kestrel/src/tabs/ctab_top_right.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "kestrel/src/chrome/view_rails.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/controls/control_tessel.h"
#include "kestrel/src/controls/tracker_session.h"
#include "kestrel/src/images/icon_map.h"
#include "kestrel/src/registry/v_registry.h"
#include "kestrel/src/registry/watched_keys.h"
#include "kestrel/src/tabs/ctab_tab.h"
#include "kestrel/src/tabs/ctab_tab_compression.h"
#include "kestrel/src/workbench/workbench_bars.h"
#include "toolkit/animation/animation_controller.h"
#include "toolkit/foundation/lifetime.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/layer_link.h"
#include "toolkit/widgets/listenable_builder.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {
namespace {

// SWT style values, each a single bit (4 is 1 << 2, 16777216 is 1 << 24). Fill and wrap are tested
// as bits of an alignment; center and bottom are compared with the whole value, so an extra bit
// beside them makes that comparison fail.
constexpr std::int64_t kSwtFill = 4, kSwtWrap = 64, kSwtBottom = 1024, kSwtCenter = 16777216;
// The place code of a folder docked on a right rail.
constexpr std::int64_t kRightRailPlace = 2;

// These code points lie in Unicode's private use area, so they turn into icons through the
// material font family that glyph() sets, not in a text font.
constexpr char32_t kMinimizeGlyph = 0xE931;        // minimize
constexpr char32_t kMaximizeGlyph = 0xE930;        // maximize
constexpr char32_t kFullscreenGlyph = 0xE5D0;      // fullscreen
constexpr char32_t kFullscreenExitGlyph = 0xE5D1;  // fullscreen_exit
constexpr char32_t kCloseGlyph = 0xE5CD;           // close
constexpr char32_t kExpandMoreGlyph = 0xE5CF;      // expand_more

constexpr double kButtonPadding = 2;
constexpr double kButtonRadius = 4;
constexpr double kHoverGroundOpacity = 0.1;
constexpr tk::Micros kRevealMicros = 250'000, kHideMicros = 500'000;

using Flag = std::shared_ptr<tk::ValueNotifier<bool>>;

// A TopRightArea may leave out any of its flags: a missing one reads as false here, and clear()
// passes over it.
bool isSet(const Flag& flag) { return flag && flag->value(); }
void clear(const Flag& flag) {
  if (flag) flag->setValue(false);
}

// One listenable over the flags there are and the Tracker's, keeping them alive.
std::shared_ptr<tk::Listenable> mergedFlags(const std::vector<Flag>& flags) {
  // Missing flags are skipped, since there is nothing to listen to. The Tracker's flag is added in
  // any case, so the merged list is never empty, even when an area brings no flags.
  std::vector<std::shared_ptr<tk::Listenable>> parts;
  for (const Flag& flag : flags)
    if (flag) parts.push_back(flag);
  // The session singleton owns this notifier, so it joins the shared flags as a borrowed pointer.
  parts.push_back(tk::borrowed(TrackerSession::instance().tracking()));
  return tk::mergeListenables(std::move(parts));
}

// Null stands for a missing control as well as for a control without bounds, so callers need a
// single check. The pointer is not owning: it points into the control and must not be kept beyond
// it.
const VRectangle* boundsOf(const VControl* control) { return control != nullptr ? control->bounds.get() : nullptr; }

// The composite as the registry holds it now (its bounds follow the host).
std::shared_ptr<VComposite> heldComposite(const std::shared_ptr<VComposite>& composite) {
  // The registry may hold nothing under this key, or something that is no composite; the cast then
  // gives null and the caller's own object is used, so the result is never null for a valid
  // argument.
  auto held = std::dynamic_pointer_cast<VComposite>(VRegistry::instance().valueAt(VRegistry::keyOf(*composite)));
  return held ? held : composite;
}

// The area's composite comes first. An area without one (a wrapped composite, for instance) falls
// back to the model's, so headerOverflow can still look at its bounds.
const VControl* topRightOf(const TopRightArea& area) {
  if (area.composite) return area.composite.get();
  return area.model ? area.model->topRight.get() : nullptr;
}

tk::WidgetPtr glyph(char32_t codePoint, double size, tk::Color color) {
  const IconGlyph icon{codePoint, IconFont::material};
  tk::TextStyle style;
  style.fontFamily = icon.family();
  style.fontSize = size;
  style.color = color;
  return tk::make<tk::Text>(icon.text(), style);
}

tk::BoxDecoration hoverGround(bool hovered, const CTabFolderThemeExtension& theme) {
  tk::BoxDecoration ground;
  ground.color =
      hovered ? tk::colorWithOpacity(theme.controlOverlayColor, kHoverGroundOpacity) : tk::colors::transparent;
  ground.borderRadius = tk::BorderRadius::circular(kButtonRadius);
  return ground;
}

// With cut height 0 the child goes back unwrapped. Otherwise it is padded at the edge that
// clippedEdge picks from the cut height and the bar's side.
tk::WidgetPtr inShownStrip(const TopRightArea& area, tk::WidgetPtr child) {
  if (area.cutHeight == 0) return child;
  return tk::make<tk::Padding>(clippedEdge(area.cutHeight, area.bottom), std::move(child));
}

// Down, move and up are the area's own: the folder makes no host mouse events of them.
tk::WidgetPtr ownToolbarPointer(tk::WidgetPtr child) {
  tk::Listener::Callbacks claims;
  claims.onPointerDown = claims.onPointerMove =
      claims.onPointerUp = [](const tk::PointerEvent& event) { pointerTakenBelow(event); };
  return tk::make<tk::Listener>(std::move(claims), std::move(child), tk::HitTestBehavior::translucent);
}

tk::KeyPtr buttonKey(const char* name) { return std::make_shared<const tk::ValueKey<std::string>>(name); }

// In a view stack the header's controls start to fade out as soon as one is used.
void afterControl(const TopRightArea& area, const std::function<void()>& action) {
  // All three flags must go, because controlsShown stays true while one of them is set. The tap
  // handler holds a copy of the area, but the flags are shared pointers, so clearing them reaches
  // the bar's own notifiers. They are cleared before the action runs, so the action already finds
  // them false.
  if (area.isViewStack) {
    clear(area.barHovered);
    clear(area.overlayHovered);
    clear(area.folderHovered);
  }
  if (action) action();
}

// One minimize, maximize or close button. The hover flag is written by the mouse region and read
// for the ground colour on the next build, which the flag's change triggers through the listenable
// in buildTopRightControls.
tk::WidgetPtr buildControlButton(const TopRightArea& area, const CTabFolderThemeExtension& theme, char32_t codePoint,
                                 const Flag& hovered, std::function<void()> action, const char* name) {
  const bool shown = controlsShown(area);
  // Infinite height means as tall as the parent allows. The width is left open: in the buttons'
  // row it comes from the icon plus the padding, so a 16 px icon makes a 20 px button.
  tk::WidgetPtr face = tk::make<tk::SizedBox>(
      std::nullopt, tk::kInfinity,
      tk::make<tk::DecoratedBox>(hoverGround(isSet(hovered), theme),
                                 tk::make<tk::Padding>(tk::EdgeInsets::symmetric(kButtonPadding, 0),
                                                       tk::make<tk::Center>(glyph(codePoint, theme.controlIconSize,
                                                                                  theme.controlIconColor)))));
  tk::GestureDetector::Callbacks tap;
  // The answer is fixed at build time. That holds because a change of any flag behind
  // controlsShown rebuilds the area, and the button with it.
  if (shown && action) {
    tap.onTap = [area, action = std::move(action)] { afterControl(area, action); };
  }
  // Opaque hit testing makes the whole face clickable, the transparent ground around the icon
  // included.
  face = tk::make<tk::GestureDetector>(std::move(tap), std::move(face), tk::HitTestBehavior::opaque);
  tk::MouseRegion::Callbacks region;
  region.onEnter = [hovered](const tk::PointerEvent&) {
    if (hovered) hovered->setValue(true);
  };
  region.onExit = [hovered](const tk::PointerEvent&) { clear(hovered); };
  return inShownStrip(area, tk::make<tk::MouseRegion>(std::move(region), std::move(face), tk::SystemMouseCursor::hand,
                                                      true, buttonKey(name)));
}

// Unlike the other buttons, the chevron has no notifier: it reports hovering through
// onChevronHover and reads the result from area.chevronHovered, so its ground changes when the bar
// builds it again with a new area.
tk::WidgetPtr buildChevronButton(const TopRightArea& area, const CTabFolderThemeExtension& theme) {
  // The tap handler runs long after this call returns, so it shares a copy of the theme instead of
  // keeping the reference.
  auto record = std::make_shared<const CTabFolderThemeExtension>(theme);
  // The width is fixed at kChevronWidth because overflowChevronWidth reserves the same number in
  // the compressed row; the two must stay equal.
  tk::WidgetPtr face = tk::make<tk::SizedBox>(
      kChevronWidth, tk::kInfinity,
      tk::make<tk::DecoratedBox>(
          hoverGround(area.chevronHovered, theme),
          tk::make<tk::Padding>(
              tk::EdgeInsets::symmetric(kButtonPadding, 0),
              tk::make<tk::Center>(glyph(kExpandMoreGlyph, theme.chevronIconSize, theme.controlIconColor)))));
  tk::MouseRegion::Callbacks region;
  region.onEnter = [onHover = area.onChevronHover](const tk::PointerEvent&) {
    if (onHover) onHover(true);
  };
  region.onExit = [onHover = area.onChevronHover](const tk::PointerEvent&) {
    if (onHover) onHover(false);
  };
  // The handler measures the button from its own context.
  return tk::make<tk::Builder>([region = std::move(region), face = std::move(face), record,
                                onShowList = area.onShowList](tk::BuildContext& context) -> tk::WidgetPtr {
    tk::GestureDetector::Callbacks tap;
    tap.onTap = [&context, record, onShowList] {
      if (onShowList) onShowList(context, *record);
    };
    return tk::make<tk::MouseRegion>(region,
                                     tk::make<tk::GestureDetector>(std::move(tap), face, tk::HitTestBehavior::opaque),
                                     tk::SystemMouseCursor::hand, true, buttonKey("ctab.chevron"));
  });
}

// The host's composite in a box as wide as the host lays it out, following
// the host's bounds changes.
class TopRightCompositeBox final : public tk::StatefulWidget {
 public:
  TopRightCompositeBox(std::shared_ptr<VComposite> composite, tk::WidgetPtr child)
      : composite(std::move(composite)), child(std::move(child)) {}
  std::unique_ptr<tk::State> createState() const override;
  const std::shared_ptr<VComposite> composite;
  const tk::WidgetPtr child;
};

// Watches the bounds under the composite's registry key and rebuilds on a change. build() asks the
// registry again each time, so it does not depend on the object the widget was made with.
class TopRightCompositeBoxState final : public tk::StateOf<TopRightCompositeBox> {
 public:
  void initState() override { listen(); }
  void didUpdateWidget(const tk::StatefulWidget& old) override {
    const auto& before = static_cast<const TopRightCompositeBox&>(old);
    // A new object under the same key needs no new watch, since the watch goes by key and build()
    // looks the object up. A different key does, or the box would follow the old composite.
    if (VRegistry::keyOf(*before.composite) != VRegistry::keyOf(*widget().composite)) listen();
  }
  void dispose() override { stopListening(); }
  tk::WidgetPtr build(tk::BuildContext&) override {
    const VRectangle* bounds = heldComposite(widget().composite)->bounds.get();
    // Until the host has given it at least 1 by 1 pixel, the composite takes no width: bounds of
    // 120 by 0 give a box 0 wide, not 120. The child is built all the same.
    const bool laidOut = bounds != nullptr && bounds->width >= 1 && bounds->height >= 1;
    return tk::make<tk::SizedBox>(laidOut ? static_cast<double>(bounds->width) : 0.0, std::nullopt, widget().child);
  }

 private:
  void listen() {
    bounds_.watch(VRegistry::keyOf(*widget().composite), life_.guard([this] {
      if (mounted()) setState();
    }));
  }
  void stopListening() { bounds_.stop(); }

  BoundsChanges bounds_;
  tk::Lifetime life_;
};

std::unique_ptr<tk::State> TopRightCompositeBox::createState() const {
  return std::make_unique<TopRightCompositeBoxState>();
}

// The id serves as key, so a different composite in the same place gets a new element instead of
// updating the old one's. Used for the composite in the bar and for the wrapped one.
tk::WidgetPtr buildTopRightComposite(const std::shared_ptr<VComposite>& composite, tk::Color ground) {
  tk::WidgetPtr bar = tk::make<ToolbarComposite>(
      composite, std::make_shared<const tk::ValueKey<std::int64_t>>(composite->id), false, ground);
  return tk::make<TopRightCompositeBox>(composite, std::move(bar));
}

// Lays out chevron, composite and button group from left to right. The model must not be null;
// buildTopRightControls checks that before it calls. An unset visibility in the model counts as
// hidden.
tk::WidgetPtr buildArea(const TopRightArea& area, const CTabFolderThemeExtension& theme, double trailingWidth) {
  const VCTabFolder& model = *area.model;
  const bool shown = controlsShown(area);
  const std::optional<std::int64_t> closeIndex = headerCloseIndex(area);

  std::vector<tk::WidgetPtr> buttons;
  if (model.minimizeVisible.value_or(false)) {
    // The button toggles: a minimized folder shows the maximize glyph, yet the action stays
    // onMinimize. The maximize button below works the same way with its exit glyph.
    const char32_t g = model.minimized.value_or(false) ? kMaximizeGlyph : kMinimizeGlyph;
    buttons.push_back(buildControlButton(area, theme, g, area.minimizeHovered, area.onMinimize, "ctab.minimize"));
  }
  if (model.maximizeVisible.value_or(false)) {
    const char32_t g = model.maximized.value_or(false) ? kFullscreenExitGlyph : kFullscreenGlyph;
    buttons.push_back(buildControlButton(area, theme, g, area.maximizeHovered, area.onMaximize, "ctab.maximize"));
  }
  if (closeIndex) {
    // headerCloseIndex has already checked the range and that the item exists. The closure keeps
    // the item itself, not its index, so a later reorder cannot make it close another tab.
    std::function<void()> close = [onTabClose = area.onTabClose,
                                   item = (*area.items)[static_cast<std::size_t>(*closeIndex)].item] {
      if (onTabClose) onTabClose(item);
    };
    buttons.push_back(buildControlButton(area, theme, kCloseGlyph, area.closeHovered, std::move(close), "ctab.close"));
  }
  tk::RenderFlex::Config groupRow;
  groupRow.mainAxisAlignment = tk::MainAxisAlignment::end;
  groupRow.mainAxisSize = tk::MainAxisSize::min;
  groupRow.crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  // The trailing width is a minimum, and the buttons sit at the end of it: 60 px with 40 px of
  // buttons leaves 20 px free on their left, which keeps the composite where the host put it. With
  // 0 the group is as wide as its buttons.
  tk::WidgetPtr group = ownToolbarPointer(
      tk::make<tk::ConstrainedBox>(tk::BoxConstraints{std::max(trailingWidth, 0.0), tk::kInfinity, 0, tk::kInfinity},
                                   tk::make<tk::Row>(std::move(buttons), groupRow)));

  std::vector<tk::WidgetPtr> parts;
  // When the chevron is set to follow the last tab it is left out here, so that it does not appear
  // twice.
  if (showsChevron(area) && !ctabChevronAfterTabs()) parts.push_back(buildChevron(area, theme));
  if (area.composite)
    parts.push_back(inShownStrip(area, buildTopRightComposite(area.composite, theme.tabBarBackgroundColor)));
  parts.push_back(std::move(group));
  tk::RenderFlex::Config row;
  row.mainAxisSize = tk::MainAxisSize::min;
  row.crossAxisAlignment = tk::CrossAxisAlignment::stretch;

  tk::BoxDecoration box;
  box.color = theme.tabBarBackgroundColor;
  box.boxShadow.push_back({tk::colorWithOpacity(theme.controlsShadowColor, theme.controlsShadowOpacity),
                           theme.controlsShadowOffset, theme.controlsShadowBlurRadius, 0});
  tk::WidgetPtr ground = tk::make<tk::SizedBox>(
      std::nullopt, tk::kInfinity, tk::make<tk::DecoratedBox>(box, tk::make<tk::Row>(std::move(parts), row)));
  // Pointers are ignored from the first frame of the fade-out, while the buttons can still be seen
  // for up to half a second.
  return tk::make<HoverReveal>(
      shown, tk::make<tk::Align>(tk::Alignment::topRight(), tk::make<tk::IgnorePointer>(std::move(ground), !shown)));
}

// ---- the fade

class HoverRevealState final : public tk::StateOf<HoverReveal> {
 public:
  // With both ends equal, opacity() gives that value whatever the controller says, so the first
  // build shows no fade.
  void initState() override { from_ = to_ = widget().shown ? 1 : 0; }
  void didUpdateWidget(const tk::StatefulWidget& old) override {
    // The area is rebuilt for every hover change, mostly with the same `shown`; without this check
    // each rebuild would start the fade again.
    if (static_cast<const HoverReveal&>(old).shown == widget().shown) return;
    // The current opacity must be read before to_ and the controller change, as it depends on
    // both. A fade turned round at 0.6 then goes on from 0.6 without a jump, over the full time of
    // the new direction.
    from_ = opacity();
    to_ = widget().shown ? 1 : 0;
    fade_->setDuration(widget().shown ? kRevealMicros : kHideMicros);
    fade_->setValue(0);
    fade_->forward();
  }
  void dispose() override { fade_->stop(); }
  tk::WidgetPtr build(tk::BuildContext&) override {
    return tk::make<tk::ListenableBuilder>(fade_, [this, child = widget().child](tk::BuildContext&) -> tk::WidgetPtr {
      return tk::make<tk::Opacity>(opacity(), child);
    });
  }

 private:
  // Eases from from_ to to_: going from 0.6 to 0, an eased progress of 0.5 gives 0.6 + (0 - 0.6) *
  // 0.5 = 0.3.
  double opacity() const { return from_ + (to_ - from_) * tk::curves::easeOut(fade_->rawValue()); }
  double from_ = 0, to_ = 0;
  // The duration 0 is a placeholder: didUpdateWidget sets the real one before each run.
  const std::shared_ptr<tk::AnimationController> fade_ = std::make_shared<tk::AnimationController>(0);
};

}  // namespace

// ---- visibility

bool topRightAutoHide() { return getConfigFlags()->ctabfolder_topright_auto_hide != false; }

// The exact opposite of topRightAutoHide. Comparing with false, instead of negating the flag, puts
// an unset flag on the auto-hide side.
bool reserveTopRightSpace() { return getConfigFlags()->ctabfolder_topright_auto_hide == false; }

bool controlsAlwaysVisible(const TopRightArea& area) {
  return getConfigFlags()->ctabfolder_visible_controls == true || !topRightAutoHide() || area.overflowing;
}

// Lasting reasons come first, then hovering, then a running Tracker, which does not count for view
// stacks. Hover and Tracker changes arrive through the listenable; configuration and overflow do
// not, so they take effect when the caller builds again.
bool controlsShown(const TopRightArea& area) {
  if (controlsAlwaysVisible(area)) return true;
  if (isSet(area.barHovered) || isSet(area.folderHovered) || isSet(area.overlayHovered)) return true;
  return TrackerSession::instance().tracking().value() && !area.isViewStack;
}

std::shared_ptr<tk::Listenable> controlsShownListenable(const TopRightArea& area) {
  return mergedFlags({area.barHovered, area.overlayHovered, area.folderHovered});
}

// ---- chevron

bool showsChevron(const TopRightArea& area) {
  if (area.isViewStack || !area.model) return false;
  // An explicit false from the host wins over both reasons below, even when tabs are hidden; an
  // unset value lets them decide.
  if (area.model->chevronVisible == false) return false;
  return area.model->showChevron == true || area.overflowing;
}

// Reserves 18 px when the chevron is there because of the overflow alone, and 0 when the host
// asked for it or none is shown. The model may be read here because showsChevron is false without
// one.
double overflowChevronWidth(const TopRightArea& area) {
  return showsChevron(area) && area.model->showChevron != true ? kChevronWidth : 0;
}

tk::WidgetPtr buildChevron(const TopRightArea& area, const CTabFolderThemeExtension& theme) {
  return ownToolbarPointer(inShownStrip(area, buildChevronButton(area, theme)));
}

// ---- the area

std::optional<std::int64_t> headerCloseIndex(const TopRightArea& area) {
  // The index is checked against the list before it is used, so a selection of -1 or one past the
  // end gives no close button.
  const std::int64_t s = area.selectedIndex;
  if (!area.isViewStack || !area.items || s < 0 || s >= static_cast<std::int64_t>(area.items->size()))
    return std::nullopt;
  const CTabItem& entry = (*area.items)[static_cast<std::size_t>(s)];
  if (!entry.close || !entry.item) return std::nullopt;
  return s;
}

// The room between the composite's right edge and the folder's: folder width 500, composite at 380
// and 80 wide, gives 40. A composite reaching past the folder gives 0, not a negative width.
// Filled and centered composites get 0 as well.
double javaTrailingWidth(const VCTabFolder& model, const VComposite* composite, std::int64_t alignment) {
  const VRectangle* folder = boundsOf(&model);
  const VRectangle* own = boundsOf(composite);
  if (folder == nullptr || own == nullptr || (alignment & kSwtFill) != 0 || alignment == kSwtCenter) return 0;
  return static_cast<double>(std::max<std::int64_t>(folder->width - own->x - own->width, 0));
}

// On a right rail a composite at x = -20 gives -1. Elsewhere x = 0 with width 80 gives 1, but x =
// -100 with width 80 ends at -20, wholly left of the folder, and gives 0. A folder with no place
// on a rail, or a composite without width, also gives 0.
int headerOverflow(const TopRightArea& area) {
  if (!area.isViewStack || !area.model) return 0;
  const VRectangle* folder = boundsOf(area.model.get());
  const VRectangle* own = boundsOf(topRightOf(area));
  if (folder == nullptr || own == nullptr || own->width <= 0) return 0;
  const auto& places = ViewRails::current().value().places;
  const auto place = places.find(area.model->id);
  if (place == places.end()) return 0;
  if ((place->second & kRightRailPlace) != 0) return own->x < 0 ? -1 : 0;
  return own->x <= 0 && own->x + own->width > 0 ? 1 : 0;
}

tk::WidgetPtr buildTopRightControls(const TopRightArea& area, const CTabFolderThemeExtension& theme,
                                    double trailingWidth) {
  if (!area.model) return tk::SizedBox::shrink();
  const VCTabFolder& model = *area.model;
  const bool chevronHere = showsChevron(area) && !ctabChevronAfterTabs();
  // These conditions mirror the parts that buildArea can add. A new part there needs its condition
  // here too, or it stays away whenever it is the only one.
  if (!area.composite && !model.minimizeVisible.value_or(false) && !model.maximizeVisible.value_or(false) &&
      !chevronHere && !headerCloseIndex(area)) {
    return tk::SizedBox::shrink();
  }
  // The chevron's hover is missing from this list because it is a plain value in the area, not a
  // notifier.
  std::shared_ptr<tk::Listenable> changes = mergedFlags({area.barHovered, area.minimizeHovered, area.maximizeHovered,
                                                         area.closeHovered, area.overlayHovered, area.folderHovered});
  // The builder runs again after this call has returned, so it holds its own copies of the theme
  // and the area.
  auto record = std::make_shared<const CTabFolderThemeExtension>(theme);
  return tk::make<tk::ListenableBuilder>(std::move(changes),
                                         [area, record, trailingWidth](tk::BuildContext&) -> tk::WidgetPtr {
                                           return buildArea(area, *record, trailingWidth);
                                         });
}

tk::WidgetPtr overflowingControls(tk::WidgetPtr area, bool anchoredLeft, double height,
                                  std::shared_ptr<tk::LayerLink> link,
                                  std::shared_ptr<tk::ValueNotifier<bool>> overlayHovered) {
  tk::MouseRegion::Callbacks region;
  // The overlay lies outside the bar, so entering it needs a flag of its own to keep the controls
  // shown once the bar's flag drops.
  region.onEnter = [overlayHovered](const tk::PointerEvent&) {
    if (overlayHovered) overlayHovered->setValue(true);
  };
  region.onExit = [overlayHovered](const tk::PointerEvent&) { clear(overlayHovered); };
  // A row of its natural width: the area as wide as its content, whatever the overlay's width.
  tk::RenderFlex::Config natural;
  natural.mainAxisSize = tk::MainAxisSize::min;
  // The area's parts ask for infinite height, so the fixed height here is what bounds them in the
  // overlay.
  tk::WidgetPtr sized = tk::make<tk::Row>(
      std::vector<tk::WidgetPtr>{tk::make<tk::SizedBox>(std::nullopt, height, std::move(area))}, natural);
  tk::CompositedTransformFollower::Config follow;
  // The same corner is used on both sides, so the controls' corner lies on the target's and they
  // grow away from it.
  follow.targetAnchor = follow.followerAnchor = anchoredLeft ? tk::Alignment::topLeft() : tk::Alignment::topRight();
  return tk::make<tk::CompositedTransformFollower>(
      std::move(link), tk::make<tk::MouseRegion>(std::move(region), std::move(sized), std::nullopt, false), follow);
}

// ---- wrapped composite

std::optional<tk::Rect> wrappedTopRightBounds(const VCTabFolder& model, const VComposite* composite,
                                              std::int64_t alignment, double shownHeight) {
  const VRectangle* own = boundsOf(composite);
  if (own == nullptr || (alignment & kSwtWrap) == 0) return std::nullopt;
  const tk::Rect rect = tk::Rect::fromLTWH(static_cast<double>(own->x), static_cast<double>(own->y),
                                           static_cast<double>(own->width), static_cast<double>(own->height));
  // Tabs on top (also when the position is unset): the composite has a row of its own if it starts
  // at or below the strip's end. With 24 px shown, y = 24 counts as wrapped and y = 2 does not.
  if (model.tabPosition.value_or(0) != kSwtBottom) {
    if (rect.top >= shownHeight) return rect;
    return std::nullopt;
  }
  const VRectangle* folder = boundsOf(&model);
  if (folder == nullptr) return std::nullopt;
  // Tabs at the bottom: the composite must end above the strip. With a folder 300 high and 24 px
  // shown the limit is 276, so y = 250 and height 26 just counts.
  if (rect.bottom <= static_cast<double>(folder->height) - shownHeight) return rect;
  return std::nullopt;
}

WrappedRow buildWrappedTopRightRow(const VCTabFolder& model, const std::shared_ptr<VComposite>& composite,
                                   tk::Rect bounds, bool bottom, tk::Color ground, double shownHeight) {
  double top = 0, height = 0;
  // With tabs on top, the host's gap between strip and composite stays above it: bounds.top 26, 24
  // px shown and height 22 give top 2 and a row 24 high.
  if (!bottom) {
    top = std::max(bounds.top - shownHeight, 0.0);
    height = bounds.height() + top;
  } else {
    const VRectangle* folder = boundsOf(&model);
    const double folderHeight = folder != nullptr ? static_cast<double>(folder->height) : 0;
    // With tabs at the bottom the gap goes below the composite: 300 - 24 - 250 = 26 for a
    // composite 22 high leaves 4 px under it. Without folder bounds the difference is not positive
    // for a top of 0 or more, and the composite's own height wins.
    height = std::max(bounds.height(), folderHeight - shownHeight - bounds.top);
  }
  // Without a composite the row still takes its height, so the layout around it stays the same.
  if (!composite) return {tk::make<tk::SizedBox>(std::nullopt, height), height};
  tk::Positioned::Edges at;
  at.left = bounds.left;
  // Relative to this row, not the folder; the left edge and the size are taken from the host's
  // bounds as they are.
  at.top = top;
  at.width = bounds.width();
  at.height = bounds.height();
  tk::WidgetPtr placed = tk::make<tk::Positioned>(at, buildTopRightComposite(composite, ground));
  tk::WidgetPtr row =
      tk::make<tk::SizedBox>(std::nullopt, height,
                             tk::make<tk::Stack>(std::vector<tk::WidgetPtr>{std::move(placed)},
                                                 tk::Alignment::topLeft(), tk::StackFit::loose, tk::Clip::hardEdge));
  return {std::move(row), height};
}

std::unique_ptr<tk::State> HoverReveal::createState() const { return std::make_unique<HoverRevealState>(); }

}  // namespace kestrel
