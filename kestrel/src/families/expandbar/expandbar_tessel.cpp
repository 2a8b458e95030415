/*
 * Builds the expand bar and its items from the mirrored model. The bar turns each model item into
 * a keyed item widget, puts them in a scrolling list or a plain column, and adds background,
 * border, focus and semantics around it. A tap on a header flips the item's own state, starts its
 * animation and calls back to the bar, which writes the model and then reports the change with the
 * item's index. A change that comes in through the model takes the other way: the item compares it
 * with its own state on update and animates without reporting.
 */
#include "kestrel/src/families/expandbar/expandbar_tessel.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/controls/widget_host_utils.h"
#include "kestrel/src/families/expandbar/expand_layout.h"
#include "kestrel/src/families/expandbar/expanditem_header.h"
#include "kestrel/src/images/cached_text.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/scrolling/scroll_bar_painter.h"
#include "kestrel/src/test_channels/test_registries.h"
#include "kestrel/src/theme/records/expandbar_theme_extension.h"
#include "toolkit/foundation/utf.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {

namespace {

constexpr char32_t kExpandMoreGlyph = 0xE5CF;  // expand_more
// Between the children of a composite shown as an item's content.
constexpr double kChildGap = 8;
// Around a content of a fixed height: none above, one pixel elsewhere.
constexpr tk::EdgeInsets kFixedContentPadding{1, 0, 1, 1};

// Without bounds of at least one pixel both ways the bar takes its size from its content.
bool isSized(const VControl& model) { return model.bounds && model.bounds->width >= 1 && model.bounds->height >= 1; }

// Unset, zero and negative numbers all come out as no value, so the caller falls back to its own
// sizing; 24 comes out as 24.0.
std::optional<double> atLeastOne(const std::optional<std::int64_t>& value) {
  if (value.value_or(0) < 1) return std::nullopt;
  return static_cast<double>(*value);
}

}  // namespace

// ---- the bar

tk::WidgetPtr ExpandBarImpl::build(tk::BuildContext& context) {
  const VExpandBar& model = state();
  return out_of_sight::keepBrowserOutOfSight(model, model.visible == false, [&] { return buildShown(context); });
}

void ExpandBarImpl::dispose() {
  // Ended before the base is disposed, so the guarded expansion callbacks that item widgets still
  // hold are cut off first.
  life_.end();
  CompositeImplOf::dispose();
}

double ExpandBarImpl::spacing() { return static_cast<double>(state().spacing.value_or(0)); }

tk::WidgetPtr ExpandBarImpl::buildShown(tk::BuildContext& context) {
  builtAtBounds();
  const VExpandBar& model = state();
  const ExpandBarThemeExtension& barTheme = themeRecordOf<ExpandBarThemeExtension>(context);
  const ExpandItemThemeExtension& itemTheme = themeRecordOf<ExpandItemThemeExtension>(context);
  std::vector<tk::WidgetPtr> items = getExpandItems(itemTheme);
  // Read now, because the vector is moved into the list below and can't be asked afterwards.
  const bool hasItems = !items.empty();
  const bool sized = isSized(model);
  const tk::Color background =
      widget_utils::getBackgroundColor(model.background.get(), barTheme.backgroundColor, &context);
  const double s = spacing();

  tk::WidgetPtr list;
  // The lazy list needs the fixed box: it reports an intrinsic width of 0, which would leave
  // nothing to size an unsized bar by. The list and its scroll bar share one controller so that
  // they move together.
  if (sized && (model.style & swt::kVScroll) != 0) {
    list = tk::make<SteadyScrollbar>(tk::make<LazyItemList>(std::move(items), s, s, scroll_), scroll_);
  } else {
    tk::RenderFlex::Config config;
    config.mainAxisSize = tk::MainAxisSize::min;
    config.crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    config.spacing = s;
    // Padding and spacing both take the model's spacing, as in the lazy list, so items sit the
    // same in either form. Here all items are built at once.
    tk::WidgetPtr content =
        tk::make<tk::Padding>(tk::EdgeInsets::all(s), tk::make<tk::Column>(std::move(items), config));
    // The listener has no callbacks; being opaque, it makes the empty space between and below the
    // items count as part of the bar for the pointer.
    list = tk::make<tk::Listener>(tk::Listener::Callbacks{}, tk::make<tk::ScrollView>(tk::Axis::vertical, content),
                                  tk::HitTestBehavior::opaque);
  }

  const double radius = barTheme.cornerRadius;
  tk::BoxDecoration ground;
  ground.color = background;
  ground.borderRadius = tk::BorderRadius::circular(radius);
  tk::BoxDecoration border;
  border.border = tk::Border::all(barTheme.borderColor, barTheme.borderWidth);
  border.borderRadius = tk::BorderRadius::circular(radius);
  // The content is clipped to the inner edge of the border: a corner radius of 8 with a border of
  // 1 gives 7. A border wider than the radius gives square corners instead of a negative radius.
  tk::WidgetPtr box = tk::make<tk::ClipRRect>(tk::BorderRadius::circular(std::max(0.0, radius - barTheme.borderWidth)),
                                              std::move(list), tk::Clip::antiAlias);
  // Painted in front of the content, so that items can't cover the border; the ground goes behind
  // in the next step.
  box = tk::make<tk::DecoratedBox>(std::move(border), std::move(box), tk::DecorationPosition::foreground);
  box = tk::make<tk::DecoratedBox>(std::move(ground), std::move(box));
  if (const auto tight = widget_utils::getConstraintsFromBounds(model.bounds.get()); sized && tight) {
    box = tk::make<tk::ConstrainedBox>(*tight, std::move(box));
  } else {
    box = tk::make<IntrinsicSize>(std::move(box));
  }

  // A bar without items asks for no focus, even when the model makes it a tab stop.
  box = wrapSurfaceFocus(std::move(box), model.tabStop == true && hasItems);
  box = trackPointer(context, std::move(box));
  box = tagSemantics(model, std::move(box));
  return inOwnLayer(tk::make<SwtControlScope>(model.widgetName, std::move(box)));
}

// Null entries are skipped, so a widget's place can differ from its model index: in a list of A,
// null and B, B is the second widget but has index 2.
std::vector<tk::WidgetPtr> ExpandBarImpl::getExpandItems(const ExpandItemThemeExtension& theme) {
  std::vector<tk::WidgetPtr> widgets;
  const VExpandBar& model = state();
  if (!model.items) return widgets;
  widgets.reserve(model.items->size());
  for (const auto& item : *model.items) {
    if (item) widgets.push_back(getWidgetForExpandItem(item, theme));
  }
  return widgets;
}

// The key is the item's id, so an item keeps its open state and running animation when others are
// added, removed or moved around it. The callback holds a share of the item, which keeps the model
// object alive for as long as the widget may report.
tk::WidgetPtr ExpandBarImpl::getWidgetForExpandItem(const std::shared_ptr<VExpandItem>& item,
                                                    const ExpandItemThemeExtension& theme) {
  const VExpandBar& model = state();
  auto changed = life_.guard([this, item](bool expanded) { expansionChanged(item, expanded); });
  tk::WidgetPtr widget =
      tk::make<detail::ExpandItemWidget>(item, sharedRecord(theme), std::move(changed), model.foreground, model.font,
                                         tk::make<tk::ValueKey<std::int64_t>>(item->id));
  return tagSemantics(model, std::move(widget), u"ExpandItem/" + tk::utf8ToUtf16(std::to_string(item->id)));
}

// The model is written before the event goes out, so whatever the event sets off already finds the
// new value.
void ExpandBarImpl::expansionChanged(const std::shared_ptr<VExpandItem>& item, bool expanded) {
  item->expanded = expanded;
  const VExpandBar& model = state();
  VEvent event;
  event.index = -1;
  if (model.items) {
    const auto& items = *model.items;
    // Looks for the very same object, not for an equal one. The index stays -1 when the item has
    // left the model or the bar has no items.
    if (const auto it = std::find(items.begin(), items.end(), item); it != items.end())
      event.index = static_cast<std::int64_t>(it - items.begin());
  }
  if (expanded) {
    widget().sendExpandExpand(model, event);
  } else {
    widget().sendExpandCollapse(model, event);
  }
}

// ---- an item

namespace detail {

std::unique_ptr<tk::State> ExpandItemWidget::createState() const { return std::make_unique<ExpandItemWidgetState>(); }

void ExpandItemWidgetState::initState() {
  const ExpandItemThemeExtension& theme = *widget().theme;
  // An item whose model says nothing about it starts closed.
  expanded_ = widget().item->expanded.value_or(false);
  animation_ =
      std::make_shared<tk::AnimationController>(animationMicros(theme.expandDuration), curveOf(theme.expandCurve));
  // An item that starts open shows open at once.
  if (expanded_) animation_->setValue(1);
}

// Compares the model with the state's own flag and not with the old widget, since both widgets may
// share one item that was changed in place. After a tap the two already agree, so nothing is
// animated twice.
void ExpandItemWidgetState::didUpdateWidget(const tk::StatefulWidget&) {
  const bool expanded = widget().item->expanded.value_or(false);
  if (expanded == expanded_) return;
  expanded_ = expanded;
  animateTo(expanded_);
}

// The render objects of the reveal and the chevron share the controller and may hold it a little
// longer, so it is stopped and not just dropped.
void ExpandItemWidgetState::dispose() { animation_->stop(); }

void ExpandItemWidgetState::animateTo(bool expanded) {
  // Duration and curve are set at each run, as the theme may have changed since the state was
  // created.
  const ExpandItemThemeExtension& theme = *widget().theme;
  animation_->setDuration(animationMicros(theme.expandDuration));
  animation_->setCurve(curveOf(theme.expandCurve));
  if (expanded) {
    animation_->forward();
  } else {
    animation_->reverse();
  }
}

// The callback comes last: the flag and the animation are already settled when the bar writes the
// model and sends its event, so an update that follows finds nothing left to do.
void ExpandItemWidgetState::handleTap() {
  setState([this] { expanded_ = !expanded_; });
  animateTo(expanded_);
  if (widget().onExpansionChanged) widget().onExpansionChanged(expanded_);
}

// Returns null for an item without a control, which build() handles. A composite with no children
// is not unpacked but shown as a widget of its own.
tk::WidgetPtr ExpandItemWidgetState::buildContent() {
  const std::shared_ptr<VControl>& control = widget().item->control;
  if (!control) return nullptr;
  // A composite's children stand in for it, one above the other.
  if (const auto composite = std::dynamic_pointer_cast<VComposite>(control);
      composite && composite->children && !composite->children->empty()) {
    std::vector<tk::WidgetPtr> children;
    for (const auto& child : *composite->children) {
      if (child) children.push_back(mapWidgetFromValue(child));
    }
    tk::RenderFlex::Config config;
    config.mainAxisSize = tk::MainAxisSize::min;
    config.crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    config.spacing = kChildGap;
    return tk::make<tk::Column>(std::move(children), config);
  }
  return mapWidgetFromValue(control);
}

tk::WidgetPtr ExpandItemWidgetState::build(tk::BuildContext& context) {
  const VExpandItem& item = *widget().item;
  const ExpandItemThemeExtension& theme = *widget().theme;
  // Open wins over hovered, so an open header does not change under the pointer. The colour is
  // chosen first because the text colour is checked for contrast against it.
  const tk::Color headerGround = expanded_  ? theme.headerExpandedBackgroundColor
                                 : hovered_ ? theme.headerHoverBackgroundColor
                                            : theme.headerBackgroundColor;
  const tk::Color textColor =
      widget_utils::getForegroundColor(context, expanded_ ? theme.headerExpandedTextColor : theme.headerTextColor,
                                       widget().foreground.get(), theme.minTextContrast, headerGround);
  const tk::Color chevronColor = expanded_ ? theme.expanderExpandedColor : theme.expanderColor;
  const tk::TextStyle textStyle = widget_utils::getTextStyle(theme.headerTextStyle, widget().font.get(), textColor);

  tk::WidgetPtr content = buildContent();
  const std::optional<double> headerHeight = atLeastOne(item.headerHeight);
  const std::optional<double> height = atLeastOne(item.height);
  tk::WidgetPtr box;
  // Three cases: with neither height nor content the box is empty and opens to nothing; a set
  // height is kept whatever the content needs, even with none; otherwise the content's own height
  // and the theme's padding decide. A height of 120 leaves 119 for the content after the pixel
  // below it.
  if (!height && !content) {
    box = tk::make<tk::SizedBox>(0.0, 0.0);
  } else if (height) {
    // Lets the content keep its own size in the top left corner where the fixed box would
    // otherwise stretch it.
    if (content) content = tk::make<tk::Align>(tk::Alignment::topLeft(), std::move(content));
    box = tk::make<tk::SizedBox>(
        std::nullopt, *height,
        tk::make<tk::ColoredBox>(theme.contentBackgroundColor,
                                 tk::make<tk::Padding>(kFixedContentPadding, std::move(content))));
  } else {
    box = tk::make<tk::ColoredBox>(theme.contentBackgroundColor,
                                   tk::make<tk::Padding>(theme.contentPadding, std::move(content)));
  }

  // Runs on the same controller as the reveal below, so the chevron and the content move in step.
  tk::WidgetPtr chevron = tk::make<Turning>(
      animation_, kOpenTurns, tk::make<CachedIcon>(IconGlyph{kExpandMoreGlyph}, theme.expanderSize, chevronColor));
  tk::WidgetPtr header = tk::make<ExpandItemHeader>(widget().item, widget().theme, textStyle, headerGround,
                                                    std::move(chevron), headerHeight);
  tk::GestureDetector::Callbacks tap;
  tap.onTap = [this] {
    // A tap may still be delivered once the state has left the tree, when setState must not be
    // called.
    if (mounted()) handleTap();
  };
  // Only the header is wrapped, so a click in the content never toggles the item; being opaque,
  // the header also reacts where it shows nothing.
  header = tk::make<tk::GestureDetector>(std::move(tap), std::move(header), tk::HitTestBehavior::opaque);
  tk::MouseRegion::Callbacks hover;
  hover.onEnter = [this](const tk::PointerEvent&) {
    // Rebuilds only on a real change of the hover state.
    if (mounted() && !hovered_) setState([this] { hovered_ = true; });
  };
  hover.onExit = [this](const tk::PointerEvent&) {
    if (mounted() && hovered_) setState([this] { hovered_ = false; });
  };
  header = tk::make<tk::MouseRegion>(std::move(hover), std::move(header), std::nullopt, true);

  tk::RenderFlex::Config config;
  config.mainAxisSize = tk::MainAxisSize::min;
  config.crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  // The header keeps its full height and only the box under it is revealed, so a closed item is
  // just its header.
  tk::WidgetPtr shown = tk::make<tk::Column>(
      std::vector<tk::WidgetPtr>{std::move(header), tk::make<SizeReveal>(animation_, std::move(box))}, config);

  const tk::BorderRadius corners = tk::BorderRadius::circular(theme.cornerRadius);
  tk::BoxDecoration border;
  border.border = tk::Border::all(theme.borderColor, theme.borderWidth);
  border.borderRadius = corners;
  // The clip goes inside the border's box, so the rounded corners cut header and content while the
  // border is drawn whole on top.
  shown = tk::make<tk::ClipRRect>(corners, std::move(shown), tk::Clip::antiAlias);
  return tk::make<tk::DecoratedBox>(std::move(border), std::move(shown), tk::DecorationPosition::foreground);
}

}  // namespace detail
}  // namespace kestrel
