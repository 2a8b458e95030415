/*
 * Draws a Link as one paragraph whose anchors can be clicked, or as plain mnemonic text when the
 * markup has no anchor. build keeps the parsed markup in parts_ and lays the parts out as one
 * text; the pointer handlers later ask anchorAt, which measures those same parts in the laid-out
 * paragraph, and a press and release on one anchor ends in select, which sends the event. Anchors
 * are numbered by their order among the parts that have an href.
 */
#include "kestrel/src/families/labels/link_tessel.h"

#include <algorithm>

#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/controls/press_listener.h"
#include "kestrel/src/families/labels/line_fit.h"
#include "kestrel/src/images/mnemonic_text.h"
#include "kestrel/src/theme/settings/link_theme_settings.h"
#include "toolkit/rendering/paragraph.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {

void LinkImpl::dispose() {
  focusNode_.reset();
  ControlImplOf::dispose();
}

// When the paragraph is not laid out or its transform has no inverse, the answer is empty and
// toLocal stays as it was passed in.
std::vector<std::vector<tk::Rect>> LinkImpl::anchorBoxes(tk::Matrix& toLocal) const {
  tk::RenderParagraph* paragraph = laidOutParagraph(*paragraphKey_);
  if (paragraph == nullptr) return {};
  const std::optional<tk::Matrix> inverse = paragraph->getTransformTo(nullptr).invert();
  if (!inverse) return {};
  toLocal = *inverse;
  std::vector<std::vector<tk::Rect>> out;
  int64_t offset = 0;
  for (const LinkPart& part : parts_) {
    // Offsets count UTF-16 units over the plain parts too: after "see " an anchor "docs" covers 4
    // to 8. This holds only while build shows exactly the text of each part, in the same order.
    const auto length = static_cast<int64_t>(part.text.size());
    if (part.href) {
      std::vector<tk::Rect> boxes;
      for (const tk::TextBox& box : paragraph->textPainter().getBoxesForSelection({offset, offset + length}))
        boxes.push_back(box.toRect());
      // Pushed even without boxes, so that an index in the result stays the anchor's number.
      out.push_back(std::move(boxes));
    }
    offset += length;
  }
  return out;
}

std::optional<tk::Rect> LinkImpl::anchorBox(int64_t anchor) const {
  tk::Matrix toLocal;
  const auto all = anchorBoxes(toLocal);
  if (anchor < 0 || static_cast<size_t>(anchor) >= all.size() || all[static_cast<size_t>(anchor)].empty())
    return std::nullopt;
  const std::optional<tk::Matrix> toGlobal = toLocal.invert();
  if (!toGlobal) return std::nullopt;
  // An anchor broken over several lines has several boxes; the first one stands for it.
  const tk::Rect box = all[static_cast<size_t>(anchor)].front();
  const tk::Offset o = toGlobal->mapPoint({box.left, box.top});
  return tk::Rect::fromLTWH(o.dx, o.dy, box.width(), box.height());
}

std::optional<int64_t> LinkImpl::anchorAt(tk::Offset global) const {
  tk::Matrix toLocal;
  const auto all = anchorBoxes(toLocal);
  const tk::Offset local = toLocal.mapPoint(global);
  for (size_t i = 0; i < all.size(); ++i)
    for (const tk::Rect& box : all[i])
      if (box.contains(local)) return static_cast<int64_t>(i);
  return std::nullopt;
}

void LinkImpl::select(int64_t anchor) {
  int64_t seen = 0;
  for (const LinkPart& part : parts_) {
    if (!part.href) continue;
    // seen counts anchors only: with "see " before a linked "docs", anchor 0 is the second part. A
    // number past the last anchor sends nothing.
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
  const bool enabled = enabledOf(model, AbsentEnabled::disabled);
  const std::u16string markup = model.text.value_or(u"");
  // Hover and focus changes build again too, so the markup is parsed only when its text differs
  // from the last one.
  if (parsedText_ != markup) {
    parts_ = parseLinkMarkup(markup);
    parsedText_ = markup;
  }
  const tk::Color textColor =
      enabled ? foregroundColor(getLinkTextColor(theme, true), model.foreground, theme.minTextContrast)
              : getLinkTextColor(theme, false);
  const tk::TextStyle style = hostTextStyle(getLinkTextStyle(theme, enabled), model.font, textColor);
  // Both flags belong to the whole Link, so its anchors light up together, wherever over the
  // content the pointer is.
  const bool highlighted = hovered_ || focused_;
  const bool anyAnchor =
      std::any_of(parts_.begin(), parts_.end(), [](const LinkPart& p) { return p.href.has_value(); });

  tk::WidgetPtr content;
  if (!anyAnchor) {
    TextSetup setup;
    setup.softWrap = false;
    // This shows the markup itself and not parts_, so a tag that forms no complete anchor stays
    // visible.
    content = tk::make<MnemonicText>(markup, style, setup);
  } else {
    tk::TextStyle anchorStyle = style;
    anchorStyle.color = enabled ? foregroundColor(getLinkAnchorColor(theme, true, highlighted), model.linkForeground,
                                                  theme.minTextContrast)
                                : getLinkAnchorColor(theme, false, false);
    anchorStyle.decoration = getLinkAnchorDecoration(theme, highlighted);
    // One paragraph: the parts flow as one text, line breaks included.
    std::vector<tk::InlineSpan> spans;
    bool mnemonicShown = false;
    for (const LinkPart& part : parts_) {
      // The paragraph marks one mnemonic at most: when a plain part and a later anchor both have
      // one, the anchor is passed -1.
      const bool first = part.mnemonic >= 0 && !mnemonicShown;
      mnemonicShown = mnemonicShown || part.mnemonic >= 0;
      const tk::TextStyle& s = part.href ? anchorStyle : style;
      spans.push_back(tk::InlineSpan::textSpan(u"", s, mnemonicSpans(part.text, first ? part.mnemonic : -1, false, s)));
    }
    tk::WidgetPtr paragraph = tk::make<tk::Text>(tk::InlineSpan::textSpan(u"", style, std::move(spans)),
                                                 tk::TextOptions{.softWrap = false}, paragraphKey_);
    // Anchors show the click cursor while the Link is enabled; the region
    // stays either way, so that the text keeps its place in the tree.
    tk::MouseRegion::Callbacks pointing;
    pointing.onHover = [this](const tk::PointerEvent& hover) {
      // The enabled state is read when the event comes, as it may have changed since the build.
      // The flag is compared before setState, or each move of the pointer would build again.
      const bool over = enabledOf(state(), AbsentEnabled::disabled) && anchorAt(hover.position).has_value();
      if (mounted() && over != overAnchor_) setState([&] { overAnchor_ = over; });
    };
    pointing.onExit = [this](const tk::PointerEvent&) {
      if (mounted() && overAnchor_) setState([&] { overAnchor_ = false; });
    };
    const bool hand = enabled && overAnchor_;
    paragraph = tk::make<tk::MouseRegion>(std::move(pointing), std::move(paragraph),
                                          hand ? std::optional(tk::SystemMouseCursor::hand) : std::nullopt, false);
    OwnPressListener::Callbacks press;
    press.onPointerDown = [this](const tk::PointerEvent& down) {
      // The buttons must equal the primary one alone; a press with another button held clears the
      // anchor.
      pressedAnchor_ = down.buttons == tk::kPrimaryButton ? anchorAt(down.position) : std::nullopt;
    };
    press.onPointerUp = [this](const tk::PointerEvent& up) {
      // Copied and cleared before select, so the press is over by the time the event goes out. A
      // release counts only on the anchor that was pressed: down on 0 and up on 1 sends nothing.
      const std::optional<int64_t> pressed = pressedAnchor_;
      pressedAnchor_.reset();
      if (pressed && enabledOf(state(), AbsentEnabled::disabled) && anchorAt(up.position) == pressed) select(*pressed);
    };
    press.onPointerCancel = [this](const tk::PointerEvent&) { pressedAnchor_.reset(); };
    content = tk::make<OwnPressListener>(std::move(press), std::move(paragraph));
  }
  tk::Focus::Options focus;
  focus.debugLabel = "Link";
  focus.focusNode = focusNode_.get();
  // Traversal passes the Link by unless the host has sent tabStop as true.
  focus.skipTraversal = !model.tabStop.value_or(false);
  focus.onFocusChange = [this](bool has) {
    // Only a real change of the flag builds again, while the report below is made on each call.
    if (mounted() && has != focused_) setState([&] { focused_ = has; });
    focus_.report(*stateModel(), has);
  };
  content = tk::make<tk::Focus>(std::move(focus), std::move(content));
  content = hoverRegion(
      [this](bool on) {
        if (mounted() && hovered_ != on) setState([&] { hovered_ = on; });
      },
      std::move(content));
  const std::optional<tk::Size> size = positiveSize(model);
  const bool oneLine = markup.find(u'\n') == std::u16string::npos && markup.find(u'\r') == std::u16string::npos;
  tk::WidgetPtr box;
  if (size && oneLine) {
    // Fitted as a Label's line is, so that descenders and the underline show.
    box = tk::make<tk::SizedBox>(size->width, size->height,
                                 tk::make<LineFit>(LineFitOptions{theme.contentPadding, -1, 0}, std::move(content)));
  } else {
    box = tk::make<tk::Padding>(theme.contentPadding, std::move(content));
    // Text with line breaks is not scaled to fit; it is padded and placed at the middle of the
    // left edge.
    if (size)
      box = tk::make<tk::SizedBox>(size->width, size->height, tk::make<tk::Align>(tk::Alignment::centerLeft(), box));
  }
  // The ground goes around padding and size, so it fills the whole box and not just the text.
  if (const auto ground = backgroundColor(model.background, std::nullopt))
    box = tk::make<tk::ColoredBox>(*ground, std::move(box));
  return wrap(context, std::move(box), enabled ? 1.0 : theme.disabledOpacity);
}

}  // namespace kestrel
