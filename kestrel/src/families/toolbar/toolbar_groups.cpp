/*
 * Draws two special looks for tool items, a two-segment switch over a pair of items and a button
 * split into a main part and an arrow, and raises toasts for tool items. Neither widget keeps a
 * copy of an item's state: builds and taps look the item up in the registry again through
 * currentOf. A tap only sends an event to the host. The switch shows the outcome when the changed
 * model reaches its registry listener, which picks the smallest refresh that covers the change.
 */
#include "kestrel/src/families/toolbar/toolbar_groups.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/controls/widget_host_utils.h"
#include "kestrel/src/dialogs/toast.h"
#include "kestrel/src/families/toolbar/toolbar_layout.h"
#include "kestrel/src/families/toolbar/toolbar_tessel.h"
#include "kestrel/src/families/toolbar/toolitem_tessel.h"
#include "kestrel/src/images/cached_text.h"
#include "kestrel/src/images/quiet_animations.h"
#include "kestrel/src/images/text_utils.h"
#include "kestrel/src/shells/enter_to_the_shell.h"
#include "kestrel/src/theme/records/toolbar_theme_extension.h"
#include "kestrel/src/theme/records/toolitem_theme_extension.h"
#include "kestrel/src/tooltips/tooltip_rich.h"
#include "kestrel/src/tooltips/u16_text.h"
#include "kestrel/src/workbench/toolbar_composite.h"
#include "toolkit/foundation/utf.h"
#include "toolkit/services/hardware_keyboard.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {
namespace {

// The field tags by which itemChanged sorts a change. One that carries some other tag is treated
// as able to alter the bar's grouping.
constexpr std::int64_t kSelectionTag = 5638;
constexpr std::int64_t kEnabledTag = 5635;
// Above and below the segments, inside the track.
constexpr double kTrackPadding = 4;

// The registry's object for the item, which follows the host's changes.
std::shared_ptr<VToolItem> currentOf(const std::shared_ptr<VToolItem>& item) {
  // The item passed in must not be null, as its key is read from it. When the registry holds
  // nothing under that key, or an object of another type, the caller's own object is used, so the
  // result is never null.
  auto held = std::dynamic_pointer_cast<VToolItem>(VRegistry::instance().valueAt(VRegistry::keyOf(*item)));
  return held ? held : item;
}

// Trims only the item's side and folds case for ASCII letters: " Debug " matches "debug". The word
// has to come without outer spaces. An item without text matches no word, not even an empty one.
bool textIs(const VToolItem& item, const std::string& word) {
  return item.text &&
         u16_text::lowerAscii(u16_text::trimmed(*item.text)) == u16_text::lowerAscii(tk::utf8ToUtf16(word));
}

tk::Micros millis(std::chrono::milliseconds duration) { return animationMicros(duration); }

// Rounds the outer side of the main part and leaves the side at the divider square, so that the
// parts of the split button meet in straight edges.
tk::BorderRadius leftCorners(double r) {
  return {tk::Radius::circular(r), tk::Radius::circular(0), tk::Radius::circular(0), tk::Radius::circular(r)};
}
tk::BorderRadius rightCorners(double r) {
  return {tk::Radius::circular(0), tk::Radius::circular(r), tk::Radius::circular(r), tk::Radius::circular(0)};
}

}  // namespace

// ---- the segment switch

std::unique_ptr<tk::State> SegmentControlWidget::createState() const {
  return std::make_unique<SegmentControlWidgetState>();
}

void SegmentControlWidgetState::initState() {
  // Has to come before watch(), which registers this listener. The guard ties it to life_, which
  // dispose() ends.
  listener_ = makeListener(life_.guard([this](const VChange& change) { itemChanged(change); }));
  watch();
}

// The new widget may name other items; watch() returns early when the keys are the same.
void SegmentControlWidgetState::didUpdateWidget(const tk::StatefulWidget&) { watch(); }

void SegmentControlWidgetState::dispose() {
  unwatch();
  life_.end();
}

void SegmentControlWidgetState::watch() {
  const std::vector<std::int64_t> keys{VRegistry::keyOf(*widget().keywordItem), VRegistry::keyOf(*widget().debugItem)};
  // The order counts: the same two items swapped are a new list and are registered again.
  if (keys == watched_) return;
  // unwatch() works from watched_, so it must run before watched_ takes the new keys, or the old
  // registrations would stay behind.
  unwatch();
  for (const std::int64_t key : keys) VRegistry::instance().watchAt(key, listener_);
  watched_ = keys;
}

void SegmentControlWidgetState::unwatch() {
  for (const std::int64_t key : watched_) VRegistry::instance().unwatchAt(key, listener_);
  // With the list empty a second call does nothing, and the next watch() sees a difference and
  // registers again.
  watched_.clear();
}

// Three levels of refresh. A change of selection alone rebuilds just the thumb and the label
// colours; one that involves the enabled state rebuilds the switch; anything else, such as
// selection together with text, goes to the enclosing bar, or to a plain rebuild when there is
// none.
void SegmentControlWidgetState::itemChanged(const VChange& change) {
  if (!mounted()) return;
  if (change.isOnly({kSelectionTag})) {
    // The number has no meaning of its own. It only has to differ from the last one, since a value
    // notifier stays silent when set to an equal value.
    selection_->setValue(selection_->value() + 1);
  } else if (change.isOnly({kSelectionTag, kEnabledTag})) {
    // A full build is needed because buildSegment decides there whether a segment gets a tap
    // handler.
    setState();
  } else if (ToolBarImpl* bar = context().findAncestorStateOfType<ToolBarImpl>()) {
    // Another text may end the pair: the bar groups its items again.
    bar->itemChanged();
  } else {
    setState();
  }
}

// The builder runs again on each bump of selection_, without a build of this state. It must
// therefore read the item through currentOf inside its body; a selection captured outside would
// stay as it was at the last full build.
tk::WidgetPtr SegmentControlWidgetState::followingSelection(tk::ListenableBuilder::Build builder) {
  return tk::make<tk::ListenableBuilder>(selection_, std::move(builder));
}

tk::WidgetPtr SegmentControlWidgetState::build(tk::BuildContext& context) {
  // Counts full builds only; a change of selection alone does not raise it.
  ++builds_;
  const auto& theme = themeRecordOf<ToolItemThemeExtension>(context);
  return tk::make<tk::RepaintBoundary>(
      buildContent(context, *currentOf(widget().keywordItem), *currentOf(widget().debugItem), theme));
}

tk::WidgetPtr SegmentControlWidgetState::buildContent(tk::BuildContext& context, const VToolItem& keywordItem,
                                                      const VToolItem& debugItem, const ToolItemThemeExtension& theme) {
  // The pair may come in either order, so the texts decide which item drives which segment. If
  // keywordItem carries the debug label and debugItem the keyword label, the two are swapped here,
  // and the keyword segment still stands first.
  const std::shared_ptr<VToolItem> selectionItem =
      textIs(keywordItem, theme.keywordSegmentLabel) ? widget().keywordItem : widget().debugItem;
  const std::shared_ptr<VToolItem> debugSegmentItem =
      textIs(debugItem, theme.debugSegmentLabel) ? widget().debugItem : widget().keywordItem;
  const std::u16string keywordLabel = tk::utf8ToUtf16(theme.keywordSegmentLabel);
  const std::u16string debugLabel = tk::utf8ToUtf16(theme.debugSegmentLabel);
  // Measured in the selected colour, but the widths hold for both states, as the segments' styles
  // differ in colour only.
  const tk::TextStyle measuring = widget_utils::getTextStyle(theme.textStyle, nullptr, theme.segmentSelectedTextColor);
  const double padding = theme.segmentPadding.horizontal();
  // Must match the width buildSegment gives the segment: a label 50 wide with 8 of padding on each
  // side makes 66.
  const double keywordWidth = textSize(keywordLabel, measuring).width + padding;
  const double debugWidth = textSize(debugLabel, measuring).width + padding;

  tk::BoxDecoration thumb;
  thumb.color = theme.segmentThumbColor;
  thumb.borderRadius = tk::BorderRadius::circular(theme.segmentCornerRadius);
  const tk::Micros duration = millis(theme.animationDuration);
  // The thumb's place follows the keyword segment's item alone; an unset selection counts as off.
  // With widths 66 and 54 the thumb starts at 0 and is 66 wide, or starts at 66 and is 54 wide.
  tk::WidgetPtr indicator = followingSelection([=](tk::BuildContext&) -> tk::WidgetPtr {
    const bool keyword = currentOf(selectionItem)->selection == true;
    return tk::make<SlidingBox>(keyword ? 0 : keywordWidth, keyword ? keywordWidth : debugWidth, thumb,
                                tk::curves::easeInOut, duration);
  });
  tk::RenderFlex::Config row;
  row.mainAxisSize = tk::MainAxisSize::min;
  // The keyword segment has to come first, because the thumb's offsets assume it.
  tk::WidgetPtr segments =
      tk::make<tk::Row>(std::vector<tk::WidgetPtr>{buildSegment(keywordLabel, selectionItem, theme),
                                                   buildSegment(debugLabel, debugSegmentItem, theme)},
                        row);
  // The segments give the stack its size and the filled indicator takes it over. The indicator is
  // listed first so that it is painted beneath the labels.
  tk::WidgetPtr stack =
      tk::make<tk::Stack>(std::vector<tk::WidgetPtr>{tk::Positioned::fill(std::move(indicator)), std::move(segments)},
                          tk::Alignment::topLeft(), tk::StackFit::loose, tk::Clip::hardEdge);
  tk::BoxDecoration track;
  track.color = theme.segmentTrackColor;
  track.borderRadius = tk::BorderRadius::circular(theme.segmentCornerRadius);
  tk::WidgetPtr sw = tk::make<tk::DecoratedBox>(
      std::move(track), tk::make<tk::Padding>(tk::EdgeInsets{0, kTrackPadding, 0, kTrackPadding}, std::move(stack)));
  // Shows the bar's colour in the corners that the rounded track leaves open.
  return tk::make<tk::ColoredBox>(themeRecordOf<ToolBarThemeExtension>(context).barBackgroundColor, std::move(sw));
}

tk::WidgetPtr SegmentControlWidgetState::buildSegment(const std::u16string& label,
                                                      const std::shared_ptr<VToolItem>& item,
                                                      const ToolItemThemeExtension& theme) {
  const tk::TextStyle base = theme.textStyle;
  const tk::Color selected = theme.segmentSelectedTextColor, normal = theme.segmentTextColor;
  const tk::Micros duration = millis(theme.animationDuration);
  tk::WidgetPtr text = followingSelection([=](tk::BuildContext&) -> tk::WidgetPtr {
    const bool on = currentOf(item)->selection == true;
    return tk::make<AnimatedStyledText>(label, widget_utils::getTextStyle(base, nullptr, on ? selected : normal),
                                        tk::curves::linear, duration);
  });
  tk::WidgetPtr segment = tk::make<tk::Align>(tk::Alignment::center(),
                                              tk::make<tk::Padding>(theme.segmentPadding, std::move(text)), 1.0, 1.0);
  tk::GestureDetector::Callbacks taps;
  // Only an explicit false disables; an unset value counts as enabled. A disabled segment gets no
  // tap callback.
  if (currentOf(item)->enabled != false) {
    // The host's next model moves the indicator; nothing changes here.
    taps.onTap = [item] { WidgetSwt::sendEvent(*currentOf(item), channel::kSelectionSelection); };
  }
  // Opaque, so that a tap on the padding around the label counts too.
  return tk::make<tk::GestureDetector>(std::move(taps), std::move(segment), tk::HitTestBehavior::opaque);
}

// ---- the split button

std::unique_ptr<tk::State> SpecialDropdownWidget::createState() const {
  return std::make_unique<SpecialDropdownWidgetState>();
}

// The nodes are members of this state and the press surfaces hold plain pointers to them, so they
// are detached before the state goes.
void SpecialDropdownWidgetState::dispose() {
  mainNode_.detach();
  arrowNode_.detach();
}

void SpecialDropdownWidgetState::openMenu() {
  // context() and widget() below need a mounted state.
  if (!mounted()) return;
  const std::shared_ptr<VToolItem> item = currentOf(widget().item);
  // Measured at the moment of opening, so it reflects the current layout. Without a geometry the
  // event still goes out, with no data attached.
  const std::optional<VEvent> geometry = toolItemGeometryEvent(context());
  WidgetSwt::sendEvent(*item, channel::kSelectionOpenMenu, geometry ? &*geometry : nullptr);
}

tk::WidgetPtr SpecialDropdownWidgetState::build(tk::BuildContext& context) {
  const auto& theme = themeRecordOf<ToolItemThemeExtension>(context);
  // Serves the enabled check of this build only; the tap handlers look the item up again when they
  // run.
  const std::shared_ptr<VToolItem> item = currentOf(widget().item);
  const bool enabled = item->enabled != false;
  const double radius = theme.cornerRadius;

  // The parts stand as high as the taller of them.
  const tk::TextStyle style = widget_utils::getTextStyle(theme.textStyle, nullptr, theme.dropdownTextColor);
  // The label comes from the theme, not from the item's text.
  const std::u16string text = tk::utf8ToUtf16(theme.testCaseLabel);
  // With text 16 high, an arrow of 20 and 8 of vertical padding in total, the parts and the
  // divider are 28 high.
  const double height =
      std::max(singleLineTextSize(text, style).height, theme.arrowSize) + theme.dropdownPadding.vertical();
  // Fixes the height and leaves the width to the content, so both parts line up with the divider.
  const auto part = [&](tk::WidgetPtr child, tk::BorderRadius corners) {
    tk::BoxDecoration box;
    box.color = theme.dropdownBackgroundColor;
    box.borderRadius = corners;
    return tk::make<tk::SizedBox>(
        std::nullopt, height,
        tk::make<tk::DecoratedBox>(std::move(box), tk::make<tk::Padding>(theme.dropdownPadding, std::move(child))));
  };

  tk::WidgetPtr label = tk::make<tk::Align>(
      tk::Alignment::center(), tk::make<tk::Padding>(theme.labelPadding, tk::make<ColorCachedText>(text, style)), 1.0);
  PressSurface::Options mainPress;
  mainPress.node = &mainNode_;
  mainPress.ink = theme.dropdownTextColor;
  mainPress.highlightOpacity = theme.highlightOpacity;
  mainPress.splashOpacity = theme.splashOpacity;
  mainPress.radius = leftCorners(radius);
  // Each part fills its own ground: the ink goes over it.
  mainPress.inkPosition = tk::DecorationPosition::foreground;
  if (enabled) {
    mainPress.onTap = [this] {
      if (mounted()) WidgetSwt::sendEvent(*currentOf(widget().item), channel::kSelectionSelection);
    };
  }
  tk::WidgetPtr main = tk::make<PressSurface>(std::move(mainPress), part(std::move(label), leftCorners(radius)));

  tk::WidgetPtr divider =
      tk::make<tk::ColoredBox>(theme.dropdownDividerColor, tk::make<tk::SizedBox>(theme.splitDividerWidth, height));

  PressSurface::Options arrowPress;
  arrowPress.node = &arrowNode_;
  arrowPress.ink = theme.dropdownTextColor;
  arrowPress.highlightOpacity = theme.highlightOpacity;
  arrowPress.splashOpacity = theme.splashOpacity;
  arrowPress.radius = rightCorners(radius);
  arrowPress.inkPosition = tk::DecorationPosition::foreground;
  arrowPress.cursor = enabled ? tk::SystemMouseCursor::hand : tk::SystemMouseCursor::arrow;
  if (enabled) arrowPress.onTap = [this] { openMenu(); };
  tk::WidgetPtr arrow = tk::make<PressSurface>(
      std::move(arrowPress), part(tk::make<tk::Center>(tk::make<CachedIcon>(IconGlyph{material_glyph::kArrowDropDown},
                                                                            theme.arrowSize, theme.dropdownArrowColor)),
                                  rightCorners(radius)));

  tk::RenderFlex::Config row;
  row.mainAxisSize = tk::MainAxisSize::min;
  tk::WidgetPtr button =
      tk::make<tk::Row>(std::vector<tk::WidgetPtr>{std::move(main), std::move(divider), std::move(arrow)}, row);
  // Both wrappers take the whole row, so they cover the main part and the arrow alike. This route
  // and the arrow's tap share openMenu(), so the host gets the same event from either.
  button = openMenuOnDown(std::move(button), enabled, [this] { openMenu(); });
  return leaveEnterToTheShell(std::move(button));
}

// ---- the main tool bar's toasts

namespace TesselNotification {

void maybeRaiseFor(tk::BuildContext& context, const VToolItem& item) {
  // Needs both the configuration flag and a place inside the main tool bar; otherwise no toast is
  // made.
  if (!notificationPopup() || !MainToolbarScope::isInside(context)) return;
  std::u16string title = u"ToolItem";
  // The title is chosen in order: the rich tooltip's title, then the item's own text if not empty,
  // then the fixed word above.
  const std::optional<RichToolTipData> data = RichToolTipData::of(item.text, item.toolTipText);
  if (data && data->title) {
    title = *data->title;
  } else if (item.text && !item.text->empty()) {
    title = *item.text;
  }
  ToastSeverity severity = ToastSeverity::info;
  // Masked first, so that other style bits do not disturb the match. A drop-down gives a warning,
  // a radio or check item a success, and any other kind keeps info.
  switch (item.style & toolitem_style::kKindBits) {
    case toolitem_style::kDropDown: severity = ToastSeverity::warning; break;
    case toolitem_style::kRadio:
    case toolitem_style::kCheck: severity = ToastSeverity::success; break;
    default: break;
  }
  ToastHost::instance().showNew(severity, std::move(title));
}

}  // namespace TesselNotification

}  // namespace kestrel
