// What the CCombo builds: its frame, and inside it the painted rest form
// or the live drop-down menu with its entries.
#include <algorithm>

#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/controls/press_listener.h"
#include "kestrel/src/controls/widget_host_utils.h"
#include "kestrel/src/families/combo/ccombo_tessel.h"
#include "kestrel/src/images/cached_text.h"
#include "kestrel/src/images/quiet_animations.h"
#include "kestrel/src/images/text_utils.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "kestrel/src/theme/records/theme_record.h"
#include "kestrel/src/theme/settings/ccombo_theme_settings.h"
#include "kestrel/src/tooltips/tooltip_html.h"
#include "toolkit/foundation/loop.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/listenable_builder.h"
#include "toolkit/widgets/tap_region.h"

namespace kestrel {

namespace {

// Measures in the toolkit's logical units, all of them inside the frame except for the corner
// radius.
constexpr double kCornerRadius = 4;
constexpr double kArrowIconSize = 20;
constexpr double kMinWidthSlack = 16;
constexpr double kScrollPadding = 20;
// Together with kRestRightPadding this leaves 3 + 4 = 7 between the resting text and the arrow's
// box.
constexpr double kRestTextRightPadding = 3;
constexpr double kRestRightPadding = 4;
constexpr double kDisabledOpacity = 0.38;

// Compares the whole value, not single bits, so an absent alignment, 0 and every value other than
// exactly right or center give left.
tk::TextAlign alignOf(std::optional<std::int64_t> alignment) {
  const std::int64_t a = alignment.value_or(0);
  if (a == widget_utils::kSwtRight) return tk::TextAlign::right;
  if (a == widget_utils::kSwtCenter) return tk::TextAlign::center;
  return tk::TextAlign::left;
}

tk::Alignment boxAlignOf(tk::TextAlign align) {
  if (align == tk::TextAlign::right) return tk::Alignment::centerRight();
  if (align == tk::TextAlign::center) return tk::Alignment::center();
  return tk::Alignment::centerLeft();
}

// Entries and the resting text share this setup and differ only in overflow: entries clip
// themselves, the resting text overflows into a ClipRect of its own.
TextSetup oneLine(tk::TextAlign align, TextOverflow overflow) {
  TextSetup setup;
  setup.align = align;
  setup.softWrap = false;
  setup.overflow = overflow;
  setup.maxLines = 1;
  return setup;
}

// The menu asks for the background later than this call, possibly after the CCombo has gone. The
// watch is therefore tested before the callback runs, and an ended life or an empty callback gives
// transparent.
tk::DropdownEntryStyle entryStyleOf(const CComboEntryStyle& style, tk::Lifetime::Watch watch) {
  tk::DropdownEntryStyle entry;
  entry.height = style.maxHeight;
  entry.minWidth = style.minSize.width;
  entry.padding = style.padding;
  entry.background = [background = style.background, watch](bool) {
    return watch.alive() && background ? background() : tk::colors::transparent;
  };
  return entry;
}

}  // namespace

// Only an explicit false in the model gives the disabled colour; an absent enabled is treated as
// enabled, as in enabled(). The host's foreground is passed with the theme's contrast minimum and
// the theme's background.
tk::TextStyle CComboImpl::fieldTextStyle(tk::BuildContext& context, const CComboThemeExtension& theme) {
  const VCCombo& m = state();
  const tk::Color color = m.enabled == false
                              ? theme.ccomboDisabledTextColor
                              : widget_utils::getForegroundColor(context, theme.ccomboTextColor, m.foreground.get(),
                                                                 theme.minTextContrast, theme.ccomboBackgroundColor);
  return widget_utils::getTextStyle(theme.ccomboTextStyle, m.font.get(), color);
}

// Measures with cachedStyle_, so build() must have set it. keepsLayout() adds the same 2 to its
// widths; the two have to stay equal or its answer no longer matches the padding chosen in
// styledDropdown().
double CComboImpl::selectedTextWidth() { return singleLineTextWidth(state().text.value_or(u""), cachedStyle_) + 2; }

// Used when the host has given no bounds. The model's text is measured along with the items since
// it need not be one of them. With a widest text of 60 the result is 60 + 24 + 20 + 16 = 120.
double CComboImpl::calculateMinWidth() {
  const auto measure = singleLineTextSizes(cachedStyle_);
  double widest = measure(state().text.value_or(u"")).width;
  for (const std::u16string& item : items()) widest = std::max(widest, measure(item).width);
  return widest + 2 * kSidePadding + kArrowBox + kMinWidthSlack;
}

tk::WidgetPtr CComboImpl::arrowIcon(const CComboThemeExtension& theme, bool enabled) {
  return tk::make<CachedIcon>(IconGlyph{material_glyph::kArrowDropDown}, kArrowIconSize,
                              enabled ? theme.ccomboArrowColor : theme.ccomboArrowDisabledColor);
}

// Runs only when entries_ finds its inputs changed, so whatever may change in between has to reach
// the entries by another way: the label listens to shownSelection_, and the background asks
// isHighlighted() when it is called. Needs cachedStyle_ to be set.
std::vector<tk::DropdownMenuEntry> CComboImpl::buildEntries(const CComboThemeExtension& theme, double width) {
  const VCCombo& m = state();
  const tk::TextStyle& style = *cachedStyle_;
  const tk::TextAlign align = alignOf(m.alignment);
  const double extent = ccomboItemExtent(theme, style);
  tk::TextStyle selected = style;
  selected.color = theme_record::standingOff(style.color.value_or(theme.ccomboTextColor), theme.ccomboHighlightColor,
                                             theme.minTextContrast);
  const std::vector<std::u16string> all = items();
  std::vector<tk::DropdownMenuEntry> entries;
  entries.reserve(all.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    std::optional<std::u16string> tooltip;
    // The tooltip list may be shorter than the items; entries past its end get none.
    if (m.itemTooltips && i < m.itemTooltips->size()) tooltip = (*m.itemTooltips)[i];
    const auto index = static_cast<std::int64_t>(i);
    // The selected entry's text stays legible on the highlight.
    tk::WidgetPtr label = tk::make<tk::ListenableBuilder>(
        shownSelection_, [text = all[i], style, selected, align, index, shown = shownSelection_](tk::BuildContext&) {
          // Works on copies and on a shared hold of the notifier, never on the CCombo itself, so
          // no life check is needed here. A new selection repaints the labels while the entries
          // stay as they are.
          return tk::make<tk::Align>(boxAlignOf(align),
                                     tk::make<ColorCachedText>(text, shown->value() == index ? selected : style,
                                                               oneLine(align, TextOverflow::clip)));
        });
    tk::DropdownMenuEntry entry;
    // The value is the item's text, not its index, so a pick of either of two equal items reports
    // the same text and selectedIndex() then finds the first of them.
    entry.value = all[i];
    entry.label = all[i];
    entry.labelWidget = tk::make<HtmlTooltip>(std::move(label), std::move(tooltip));
    entry.style = entryStyleOf(
        getCComboEntryStyle(
            theme, style, [this, index, watch = life_.watch()] { return watch.alive() && isHighlighted(index); }, width,
            extent),
        life_.watch());
    entries.push_back(std::move(entry));
  }
  return entries;
}

// The menu covers the whole inner width. For an editable CCombo a transparent tap area is stacked
// over the text part, so that a tap there focuses the field instead of reaching the menu's own
// opening.
tk::WidgetPtr CComboImpl::liveDropdown(const CComboThemeExtension& theme, bool enabled, double width,
                                       std::optional<double> height, double sidePadding, double verticalPadding) {
  const VCCombo& m = state();
  const bool readOnly = isReadOnly();
  tk::InputDecoration decoration;
  decoration.enabled = enabled;
  decoration.dense = true;
  decoration.filled = false;
  decoration.contentPadding = {sidePadding, verticalPadding, sidePadding, verticalPadding};
  decoration.height = height;

  tk::DropdownMenu::Options o;
  o.controller = controller_;
  o.focusNode = fieldFocusNode_.get();
  o.arrowFocusNode = &arrowFocusNode();
  // An editable CCombo is entered through its field, a read-only one through its arrow.
  // focusInside() relies on this: for a read-only CCombo it takes the first node that traversal
  // offers.
  o.arrowSkipsTraversal = !readOnly;
  o.arrowKeyHandler = [](tk::FocusNode&, const tk::KeyEvent& event) {
    // Enter and Space never activate the arrow.
    return isFieldKey(event.logicalKey) ? tk::KeyEventResult::handled : tk::KeyEventResult::ignored;
  };
  o.menuController = list_;
  o.enabled = enabled;
  o.requestFocusOnTap = !readOnly;
  o.textStyle = *cachedStyle_;
  o.textAlign = alignOf(m.alignment);
  o.cursorColor = cachedStyle_->color.value_or(theme.ccomboTextColor);
  // This filter, set in the constructor, is how the user's edits reach onFieldEdited(); it passes
  // each edit on unchanged.
  o.inputFormatters = {fieldEdits_};
  // Built at every opening and closing: the list's state is reported from here.
  o.decorationBuilder = [this, watch = life_.watch(), decoration]() -> std::optional<tk::InputDecoration> {
    // The decoration is asked for during a build, where setState() and an event to the host would
    // be out of place, so the report waits for a microtask. The CCombo may be gone by then, hence
    // the watch.
    tk::Loop::current().scheduleMicrotask([this, watch] {
      if (watch.alive()) reportListVisible();
    });
    return decoration;
  };
  o.trailingIcon = arrowIcon(theme, enabled);
  o.trailingIconWidth = kArrowBox;
  o.trailingIconHeight = height.value_or(kArrowBox);
  // The theme is compared by its address, the other inputs by value. Capturing by reference is
  // enough for the builder, as of() either calls it before returning or drops it.
  o.entries = entries_.of(items(), m.itemTooltips.value_or(std::vector<std::u16string>{}), *cachedStyle_, m.alignment,
                          &theme, width, [&] { return buildEntries(theme, width); });
  if (enabled) o.onSelected = life_.guard([this](const std::u16string& entry) { onDropdownSelected(entry); });
  o.menuOffset = borderWidth();
  o.menuBackground = theme.ccomboBackgroundColor;
  o.scrollPadding = tk::EdgeInsets::all(kScrollPadding);
  tk::WidgetPtr menu = tk::make<tk::SizedBox>(width, std::nullopt, tk::make<tk::DropdownMenu>(std::move(o)));
  // Without a field to focus, taps on the text belong to the menu too.
  if (readOnly) return menu;
  // A tap on the text focuses the field and leaves the menu as it is; the
  // arrow zone stays the menu's.
  tk::WidgetPtr tapArea = tk::make<tk::GestureDetector>(
      tk::GestureDetector::Callbacks{.onTap = life_.guard([this] { fieldFocusNode_->requestFocus(); })},
      tk::SizedBox::expand(), tk::HitTestBehavior::translucent);
  // Part of the drop-down's tap group, whose key is its menu controller.
  const tk::DropdownMenuController* group = list_.get();
  tapArea = tk::make<tk::TapRegion>(tk::TapRegion::Options{.group = group}, std::move(tapArea));
  // Ends where the arrow zone begins: a width of 200 gives a tap area of 156, a width below 44
  // gives one of 0.
  tapArea = tk::make<tk::Positioned>(
      tk::Positioned::Edges{.left = 0.0, .top = 0.0, .bottom = 0.0, .width = std::max(0.0, width - kArrowZone)},
      std::move(tapArea));
  return tk::make<tk::Stack>(std::vector<tk::WidgetPtr>{std::move(menu), std::move(tapArea)});
}

// Paints the text and the arrow without a field or a menu. The paddings and the arrow box are
// those of the live form, so that the text keeps its place when the two are exchanged.
tk::WidgetPtr CComboImpl::atRest(tk::BuildContext& context, const CComboThemeExtension& theme, bool enabled,
                                 std::optional<double> height, double sidePadding, double verticalPadding,
                                 double width) {
  tk::TextStyle style = *cachedStyle_;
  if (!enabled) {
    // Replaces the disabled colour already in the cached style. Asking through the context also
    // makes the CCombo build again when the Theme changes; with no Theme above it the record's
    // disabled colour is used.
    const auto* shown = context.dependOnInheritedWidgetOfExactType<Theme>();
    style.color = shown != nullptr ? tk::colorWithOpacity(shown->data().scheme.onSurface(), kDisabledOpacity)
                                   : theme.ccomboDisabledTextColor;
  }
  const tk::TextAlign align = alignOf(state().alignment);
  // Listens to the controller because setValue() may apply a host text without a rebuild; the
  // resting text has to follow by itself.
  tk::WidgetPtr text = tk::make<tk::ListenableBuilder>(controller_, [this, style, align](tk::BuildContext&) {
    return tk::make<tk::Padding>(
        tk::EdgeInsets{0, 0, kRestTextRightPadding, 0},
        tk::make<ColorCachedText>(controller_->text(), style, oneLine(align, TextOverflow::visible)));
  });
  // With a height the box fills it and centres the text vertically. Without one the factor of 1
  // shrinks the box to the text, which would otherwise take all the height offered.
  text = tk::make<tk::Align>(boxAlignOf(align), std::move(text), std::nullopt,
                             height ? std::nullopt : std::optional<double>(1.0));
  // The clip is needed since the text is laid out with visible overflow and would run into the
  // arrow.
  text = tk::make<tk::Padding>(tk::EdgeInsets{sidePadding, verticalPadding, kRestRightPadding, verticalPadding},
                               tk::make<tk::ClipRect>(std::move(text)));
  tk::WidgetPtr arrow =
      tk::make<tk::SizedBox>(kArrowBox, height.value_or(kArrowBox), tk::make<tk::Center>(arrowIcon(theme, enabled)));
  tk::WidgetPtr row = tk::make<tk::Row>(std::vector<tk::WidgetPtr>{tk::make<tk::Expanded>(std::move(text)), arrow});
  row = tk::make<tk::SizedBox>(width, height, std::move(row));
  // A disabled CCombo gets no press listener, so a press cannot hand it over to the live form.
  if (!enabled) return row;
  const bool readOnly = isReadOnly();
  // On the arrow zone a press opens the list; on the text of an editable
  // CCombo it only focuses the field.
  return tk::make<OwnPressListener>(
      OwnPressListener::Callbacks{.onPointerDown = life_.guard([this, readOnly, width](const tk::PointerEvent& press) {
        // The zone is wider than the arrow's box of 20. At a width of 200 it starts at 156: a
        // press at 170 opens the list, one at 100 opens it only when read-only.
        tapAtRest(readOnly || press.localPosition().dx >= width - kArrowZone);
      })},
      std::move(row), tk::HitTestBehavior::opaque);
}

// Works out the inner measures once and gives them to whichever form is shown, so that both have
// the same size.
tk::WidgetPtr CComboImpl::styledDropdown(tk::BuildContext& context, const CComboThemeExtension& theme, bool enabled) {
  const VCCombo& m = state();
  const double border = borderWidth();
  const bool sized = m.bounds != nullptr;
  // The host's bounds include the frame: 150 wide with a border of 3 leaves 144. Bounds smaller
  // than the frame give 0, not a negative width.
  const double width = sized ? std::max(0.0, static_cast<double>(m.bounds->width) - 2 * border) : calculateMinWidth();
  std::optional<double> height;
  // A height of 0 or less counts as not given; the content then finds its own height with a
  // vertical padding of 4.
  if (sized && m.bounds->height > 0) height = std::max(0.0, static_cast<double>(m.bounds->height) - 2 * border);
  double sidePadding = kSidePadding;
  if (sized) {
    // A narrow CCombo gives up side padding before it cuts its text. With a width of 100 and a
    // text of 62 the space is 100 - 20 - 62 = 18, below 24, so each side gets 9; without any space
    // left it gets 0.
    const double space = width - kArrowBox - selectedTextWidth();
    if (space < 2 * kSidePadding) sidePadding = space > 0 ? space / 2 : 0;
  }
  const double verticalPadding = height ? 0 : 4;
  // Read once, so that the form built and the traversal setting below cannot disagree.
  const bool shownLive = live();
  tk::WidgetPtr content = shownLive ? liveDropdown(theme, enabled, width, height, sidePadding, verticalPadding)
                                    : atRest(context, theme, enabled, height, sidePadding, verticalPadding, width);
  tk::FocusOptions outer;
  outer.focusNode = &outerFocusNode_;
  outer.canRequestFocus = enabled;
  // At rest this node is the only stop for traversal, there being no field or arrow to focus yet.
  // Once live, the nodes inside take over and this one would be a second stop.
  outer.skipTraversal = shownLive;
  return tk::make<tk::Focus>(std::move(outer), std::move(content));
}

tk::WidgetPtr CComboImpl::build(tk::BuildContext& context) {
  const VCCombo& m = state();
  // Returns before the cached style and theme are set, so an invisible CCombo may leave them
  // empty; keepsLayout() checks for that.
  if (m.visible == false) return tk::make<tk::SizedBox>(0.0, 0.0);
  builtAtBounds();
  const auto& theme = themeRecordOf<CComboThemeExtension>(context);
  const bool on = enabled();
  // The host's background applies only while enabled.
  const tk::Color background =
      on ? widget_utils::getBackgroundColor(m.background.get(), theme.ccomboBackgroundColor, &context)
         : theme.ccomboDisabledBackgroundColor;
  const tk::Color frame = getCComboFrameColor(theme, on, focused_, handover_.hovered());
  // Has to come before styledDropdown(): the measuring and both forms dereference the cached
  // style. keepsLayout() later measures with the same style.
  cachedStyle_ = fieldTextStyle(context, theme);
  cachedTheme_ = &theme;
  const double border = borderWidth();

  QuietAnimatedContainer::Options box;
  box.child = styledDropdown(context, theme, on);
  tk::BoxDecoration decoration;
  decoration.color = background;
  decoration.border = tk::Border::all(frame, border);
  decoration.borderRadius = tk::BorderRadius::circular(kCornerRadius);
  // The container insets its child by the border.
  box.decoration = decoration;
  tk::WidgetPtr content =
      tk::make<QuietAnimatedContainer>(animationMicros(theme.fieldAnimationDuration), std::move(box));
  // The hover state goes to handover_, which live() asks, so that the field and menu are there
  // before the press.
  content = hoverRegion(life_.guard([this](bool hovered) {
    if (mounted()) handover_.setHovered(hovered);
  }),
                        std::move(content));
  tk::FocusOptions whole;
  whole.debugLabel = "CCombo focus";
  // Cannot take the focus itself; it only hears of focus entering or leaving anything below it.
  // Moves between the outer node, the field and the arrow stay inside and so cause no FocusIn or
  // FocusOut.
  whole.canRequestFocus = false;
  whole.skipTraversal = true;
  whole.onFocusChange = life_.guard([this](bool has) { handleFocusChange(has); });
  content = tk::make<tk::Focus>(std::move(whole), std::move(content));
  content = trackPointer(context, std::move(content));
  DoubleClickWordSelector::Options words;
  words.selection = wordField_;
  words.focusNode = fieldFocusNode_.get();
  // Only the model's selection is written here, start as x and end as y, and no event is sent. The
  // field's own selection follows through wordListener_.
  words.onWordSelected = life_.guard([this](std::int64_t start, std::int64_t end) {
    auto point = std::make_shared<VPoint>();
    point->x = start;
    point->y = end;
    localModel().selection = std::move(point);
  });
  content = tk::make<DoubleClickWordSelector>(std::move(words), std::move(content));
  // Holds the whole, frame included, to the host's bounds; without usable bounds the content keeps
  // the size it found.
  if (m.bounds && m.bounds->width >= 1 && m.bounds->height > 0)
    content = tk::make<tk::SizedBox>(static_cast<double>(m.bounds->width), static_cast<double>(m.bounds->height),
                                     std::move(content));
  return content;
}

}  // namespace kestrel
