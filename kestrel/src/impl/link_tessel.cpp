/*
 * Shows link markup as a row of text runs and sends a selection event when one of its anchors is
 * clicked. An anchor is known by its index among the parts that have an href; build, hit testing
 * and select all count in that way, which ties a key in anchorKeys_ to its part. Presses are
 * caught on the whole row and matched to anchors by their boxes on screen. Hover and focus are
 * kept as state, as they change the look of the anchors.
 */
#include "kestrel/src/impl/link_tessel.h"

#include <algorithm>

#include "kestrel/src/impl/utils/family_look.h"
#include "kestrel/src/impl/utils/mnemonic_text.h"
#include "kestrel/src/impl/utils/press_listener.h"
#include "kestrel/src/theme/theme_settings/link_theme_settings.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {

void LinkImpl::dispose() {
  focusNode_.reset();
  ControlImplOf::dispose();
}

// Gives the box in global coordinates, to compare with pointer positions. There is none for an
// index out of range or an anchor not mounted and laid out.
std::optional<tk::Rect> LinkImpl::anchorBox(int64_t anchor) const {
  if (anchor < 0 || static_cast<size_t>(anchor) >= anchorKeys_.size()) return std::nullopt;
  tk::Element* e = anchorKeys_[static_cast<size_t>(anchor)]->currentElement();
  auto* box = e == nullptr ? nullptr : dynamic_cast<tk::RenderBox*>(e->renderObject());
  if (box == nullptr || !box->attached() || !box->hasSize()) return std::nullopt;
  const tk::Offset o = box->getTransformTo(nullptr).mapPoint({0, 0});
  return tk::Rect::fromLTWH(o.dx, o.dy, box->size().width, box->size().height);
}

std::optional<int64_t> LinkImpl::anchorAt(tk::Offset global) const {
  for (size_t i = 0; i < anchorKeys_.size(); ++i) {
    const auto box = anchorBox(static_cast<int64_t>(i));
    // Right and bottom edges are exclusive, so a point on the border of two adjoining anchors
    // belongs to just one: a box from 10 to 50 takes x = 10 but not x = 50.
    if (box && global.dx >= box->left && global.dy >= box->top && global.dx < box->right && global.dy < box->bottom)
      return static_cast<int64_t>(i);
  }
  return std::nullopt;
}

void LinkImpl::select(int64_t anchor) {
  int64_t seen = 0;
  for (const LinkPart& part : parts_) {
    if (!part.href) continue;
    // Only parts with an href advance the count. For text, anchor, text, anchor, select(1) passes
    // over the first anchor and sends the href of the second. An index beyond the last anchor
    // sends nothing.
    if (seen++ != anchor) continue;
    VEvent event;
    event.text = *part.href;
    event.index = anchor;
    widget().sendSelectionSelection(state(), event);
    return;
  }
}

tk::WidgetPtr LinkImpl::build(tk::BuildContext& context) {
  const VLink& model = state();
  const auto& theme = themeRecordOf<LinkThemeExtension>(context);
  // Unlike a Label, a Link whose enabled value was never sent counts as disabled.
  const bool enabled = enabledOf(model, AbsentEnabled::disabled);
  const std::u16string markup = model.text.value_or(u"");
  // Hover and focus changes rebuild too, so the markup is parsed again only when it differs.
  if (parsedText_ != markup) {
    parts_ = parseLinkMarkup(markup);
    parsedText_ = markup;
  }
  const tk::Color textColor =
      enabled ? foregroundColor(getLinkTextColor(theme, true), model.foreground, theme.minTextContrast)
              : getLinkTextColor(theme, false);
  const tk::TextStyle style = hostTextStyle(getLinkTextStyle(theme, enabled), model.font, textColor);
  // One flag serves the whole link: hovering anywhere over it highlights all its anchors.
  const bool highlighted = hovered_ || focused_;
  const bool anyAnchor =
      std::any_of(parts_.begin(), parts_.end(), [](const LinkPart& p) { return p.href.has_value(); });

  tk::WidgetPtr content;
  if (!anyAnchor) {
    TextSetup setup;
    setup.softWrap = false;
    content = tk::make<MnemonicText>(markup, style, setup);
  } else {
    tk::TextStyle anchorStyle = style;
    anchorStyle.color = enabled ? foregroundColor(getLinkAnchorColor(theme, true, highlighted), model.linkForeground,
                                                  theme.minTextContrast)
                                : getLinkAnchorColor(theme, false, false);
    anchorStyle.decoration = getLinkAnchorDecoration(theme, highlighted);
    std::vector<tk::WidgetPtr> runs;
    size_t anchor = 0;
    bool mnemonicShown = false;
    for (const LinkPart& part : parts_) {
      // Only the first part with a mnemonic shows its mark; later ones are passed -1.
      const bool first = part.mnemonic >= 0 && !mnemonicShown;
      mnemonicShown = mnemonicShown || part.mnemonic >= 0;
      const tk::TextStyle& s = part.href ? anchorStyle : style;
      tk::WidgetPtr text = tk::make<tk::Text>(
          tk::InlineSpan::textSpan(u"", s, mnemonicSpans(part.text, first ? part.mnemonic : -1, false, s)),
          tk::TextOptions{});
      if (part.href) {
        // Keys are reused from build to build, so an anchor keeps its element while its index
        // stays the same; a new key is made only when the anchors outnumber the keys.
        if (anchorKeys_.size() <= anchor) anchorKeys_.push_back(std::make_shared<const tk::GlobalKey>());
        text = tk::make<tk::KeyedSubtree>(text, anchorKeys_[anchor++]);
        if (enabled)
          text = tk::make<tk::MouseRegion>(tk::MouseRegion::Callbacks{}, text, tk::SystemMouseCursor::hand, false);
      }
      runs.push_back(std::move(text));
    }
    // Drops the keys of anchors that are gone, so that hit testing goes over the present ones
    // only.
    anchorKeys_.resize(anchor);
    tk::RenderFlex::Config row;
    row.mainAxisSize = tk::MainAxisSize::min;
    row.crossAxisAlignment = tk::CrossAxisAlignment::start;
    OwnPressListener::Callbacks press;
    press.onPointerDown = [this](const tk::PointerEvent& down) {
      // The comparison is exact: a press with a second button also held does not arm an anchor.
      pressedAnchor_ = down.buttons == tk::kPrimaryButton ? anchorAt(down.position) : std::nullopt;
    };
    press.onPointerUp = [this](const tk::PointerEvent& up) {
      // The armed anchor is cleared before select sends its event, so no release can use it twice.
      const std::optional<int64_t> pressed = pressedAnchor_;
      pressedAnchor_.reset();
      // The enabled state is read again here because it may have changed since the press.
      // Releasing on another anchor, or beside them, selects nothing.
      if (pressed && enabledOf(state(), AbsentEnabled::disabled) && anchorAt(up.position) == pressed) select(*pressed);
    };
    press.onPointerCancel = [this](const tk::PointerEvent&) { pressedAnchor_.reset(); };
    content = tk::make<OwnPressListener>(std::move(press), tk::make<tk::Row>(std::move(runs), row));
  }
  tk::Focus::Options focus;
  focus.debugLabel = "Link";
  focus.focusNode = focusNode_.get();
  // A tab stop that was never sent counts as false, which leaves the link out of Tab traversal.
  focus.skipTraversal = !model.tabStop.value_or(false);
  focus.onFocusChange = [this](bool has) {
    // The rebuild needs a mounted state and a real change, whereas the report below is made in
    // either case.
    if (mounted() && has != focused_) setState([&] { focused_ = has; });
    focus_.report(*stateModel(), has);
  };
  content = tk::make<tk::Focus>(std::move(focus), std::move(content));
  content = hoverRegion(
      [this](bool on) {
        if (mounted() && hovered_ != on) setState([&] { hovered_ = on; });
      },
      std::move(content));
  tk::WidgetPtr box = tk::make<tk::Padding>(theme.contentPadding, std::move(content));
  const std::optional<tk::Size> size = positiveSize(model);
  // Align lets the content keep its natural size inside the tight box, at the left and vertically
  // centred.
  if (size)
    box = tk::make<tk::SizedBox>(size->width, size->height, tk::make<tk::Align>(tk::Alignment::centerLeft(), box));
  // Applied outside the fixed size, so the ground fills the whole box and not just the text.
  if (const auto ground = backgroundColor(model.background, std::nullopt))
    box = tk::make<tk::ColoredBox>(*ground, std::move(box));
  return wrap(context, std::move(box), enabled ? 1.0 : theme.disabledOpacity);
}

}  // namespace kestrel
