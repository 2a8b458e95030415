/*
 * Draws a button as one of five kinds and turns pointer and key input into selection changes and
 * events. build() picks the face from the style bits and wraps it in a press listener; the faces
 * read the local model, which onPressed() edits in place before it sends the event. The indicator
 * of a check box or radio button listens to its own revision counter, so hovering repaints it
 * without rebuilding the label. A pointer press passes through armed_ and handled_, which
 * onPressed() shares with the Space key, so both paths end in the same place.
 */
#include "kestrel/src/families/buttons/button_tessel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/controls/press_listener.h"
#include "kestrel/src/images/mnemonic_text.h"
#include "kestrel/src/images/quiet_animations.h"
#include "kestrel/src/images/text_utils.h"
#include "kestrel/src/theme/settings/button_theme_settings.h"
#include "toolkit/foundation/loop.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/painting/path.h"
#include "toolkit/services/keyboard_key.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/listenable_builder.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {
namespace {

using namespace button_style;

// setValue() compares a host change with these two tags: a change made of nothing else can be
// shown by the indicator alone.
constexpr int64_t kSelectionTag = 324, kGrayedTag = 321;
// Between a check box's or radio button's focus ring and its indicator.
constexpr double kRingClearance = 2;

// The mark of a check box or radio button: the tick, the grayed square or
// the dot, over the box that blends its fill and border.
struct IndicatorLook {
  bool radio = false;
  bool selected = false;
  bool grayed = false;
  tk::Color fill = 0, border = 0, mark = 0;
  // Side of the square box, border included. The mark is scaled from this and not from the painted
  // size, which shrinks with the border.
  double side = 0;
  double borderWidth = 2;
  double cornerRadius = 2;
  // Both fractions are shares of side: checkFraction is the size of the tick's square, grayedInset
  // the gap left on each edge of the grayed square.
  double checkFraction = 0.7;
  double grayedInset = 0.17;
  double grayedRadius = 1;
  // Diameter of the radio dot; 0 draws none.
  double dotSize = 0;
  // shouldRepaint() depends on this comparison. Because it is defaulted, a field added later is
  // compared too, and a change to it repaints the mark.
  bool operator==(const IndicatorLook&) const = default;

  tk::BoxDecoration box() const {
    tk::BoxDecoration d;
    d.color = fill;
    d.border = tk::Border::all(border, borderWidth);
    if (radio)
      d.shape = tk::BoxShape::circle;
    else
      d.borderRadius = tk::BorderRadius::circular(cornerRadius);
    return d;
  }
};

// Paints around the centre of its box, which the animated border insets.
class IndicatorMarkPainter final : public tk::CustomPainter {
 public:
  explicit IndicatorMarkPainter(IndicatorLook look) : look_(look) {}
  void paint(tk::Canvas& canvas, tk::Size size) override {
    const tk::Offset centre{size.width / 2, size.height / 2};
    const double side = look_.side;
    if (look_.radio) {
      if (look_.selected && look_.dotSize > 0)
        canvas.drawCircle(centre, look_.dotSize / 2, tk::Paint::fill(look_.mark));
      return;
    }
    // Grayed is tested before selected because a grayed box is also selected; the other order
    // would draw the tick.
    if (look_.grayed) {
      // The inset is taken off both edges: side 16 with inset 0.17 gives 16 * 0.66 = 10.56.
      const double inner = side * (1 - 2 * look_.grayedInset);
      const tk::Rect square = tk::Rect::fromCenter(centre, inner, inner);
      canvas.drawRRect(tk::RRect::fromRectAndRadius(square, tk::Radius::circular(look_.grayedRadius)),
                       tk::Paint::fill(look_.mark));
    } else if (look_.selected) {
      // A check mark in a square of the mark fraction, centred in the box.
      const double m = side * look_.checkFraction;
      // With side 16 and fraction 0.7, m is 11.2; around a centre of (8, 8) the square starts at
      // (2.4, 2.4) and the tick at about (4.08, 8.22).
      const tk::Offset o{centre.dx - m / 2, centre.dy - m / 2};
      tk::Path tick;
      tick.moveTo(o.dx + m * 0.15, o.dy + m * 0.52);
      tick.lineTo(o.dx + m * 0.40, o.dy + m * 0.76);
      tick.lineTo(o.dx + m * 0.86, o.dy + m * 0.26);
      // The pen grows with the box but stays at least 1.5 wide: side 16 gives 2, and sides below
      // 12 use the minimum.
      tk::Paint pen = tk::Paint::stroke(look_.mark, std::max(1.5, side / 8));
      pen.strokeCap = tk::StrokeCap::round;
      pen.strokeJoin = tk::StrokeJoin::round;
      canvas.drawPath(tick, pen);
    }
  }
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    return static_cast<const IndicatorMarkPainter&>(old).look_ != look_;
  }

 private:
  IndicatorLook look_;
};

// A chevron pointing up, down, left or right.
class ChevronPainter final : public tk::CustomPainter {
 public:
  ChevronPainter(int64_t alignment, tk::Color color) : alignment_(alignment), color_(color) {}
  void paint(tk::Canvas& canvas, tk::Size size) override {
    const double s = std::min(size.width, size.height);
    const tk::Offset c{size.width / 2, size.height / 2};
    // The chevron spans 2a along its open side and 2b in depth. For a 16 by 16 area, a is 4 and b
    // is 2, so the upward one runs (4, 10), (8, 6), (12, 10).
    const double a = s * 0.25, b = s * 0.125;
    tk::Path p;
    switch (alignment_) {
      case kUp: p.moveTo(c.dx - a, c.dy + b), p.lineTo(c.dx, c.dy - b), p.lineTo(c.dx + a, c.dy + b); break;
      case kLeft: p.moveTo(c.dx + b, c.dy - a), p.lineTo(c.dx - b, c.dy), p.lineTo(c.dx + b, c.dy + a); break;
      case kRight: p.moveTo(c.dx - b, c.dy - a), p.lineTo(c.dx + b, c.dy), p.lineTo(c.dx - b, c.dy + a); break;
      // kDown has no case of its own: it lands here together with kCenter, the value buildArrow()
      // uses when the model has no alignment.
      default: p.moveTo(c.dx - a, c.dy - b), p.lineTo(c.dx, c.dy + b), p.lineTo(c.dx + a, c.dy - b);
    }
    tk::Paint pen = tk::Paint::stroke(color_, std::max(1.5, s / 10));
    pen.strokeCap = tk::StrokeCap::round;
    pen.strokeJoin = tk::StrokeJoin::round;
    canvas.drawPath(p, pen);
  }
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    const auto& o = static_cast<const ChevronPainter&>(old);
    return o.alignment_ != alignment_ || o.color_ != color_;
  }

 private:
  int64_t alignment_;
  tk::Color color_;
};

// An absent alignment equals neither constant and so centres the content. An image overrides the
// alignment and packs the content at the start.
tk::MainAxisAlignment mainAxisOf(const std::optional<int64_t>& alignment, bool hasImage) {
  if (hasImage) return tk::MainAxisAlignment::start;
  if (alignment == kLeft) return tk::MainAxisAlignment::start;
  if (alignment == kRight) return tk::MainAxisAlignment::end;
  return tk::MainAxisAlignment::center;
}

constexpr int64_t kFlat = 0x800000;

// The host's margin beside push and toggle buttons that are neither flat nor wrapping.
double bezelMargin(int64_t style) {
  // Check, radio and arrow styles leave here with 0. build() and buildPush() both call this
  // function, and must get the same answer, or the focus ring would be drawn twice or not at all.
  if ((style & (kPush | kToggle)) == 0 || (style & (kFlat | kWrap)) != 0) return 0;
  const auto flags = getConfigFlags();
  // Missing flags or a missing margin count as 0, and a negative margin is raised to 0, so callers
  // need only test for greater than 0.
  return flags ? static_cast<double>(std::max<int64_t>(0, flags->push_button_margin.value_or(0))) : 0;
}

// A null scope, meaning no composite around the button, answers false, so such radio buttons still
// behave as a group.
bool isNoRadioGroupScope(WidgetSwtState* scope) {
  return scope != nullptr && (scope->stateModel()->style & kNoRadioGroup) != 0;
}

// The state of an element, when it is a live widget's.
WidgetSwtState* liveStateOf(tk::Element& e) {
  auto* se = dynamic_cast<tk::StatefulElement*>(&e);
  return se == nullptr ? nullptr : dynamic_cast<WidgetSwtState*>(&se->state());
}

// The model decides, not the state's class: any live widget whose model derives from VComposite
// bounds a radio group. Null is allowed and gives false, so the result of liveStateOf() can be
// passed straight in.
bool isCompositeState(WidgetSwtState* s) {
  return s != nullptr && dynamic_cast<const VComposite*>(s->stateModel().get()) != nullptr;
}

}  // namespace

// The order of the tests settles styles with several kind bits: check wins over radio, then arrow,
// then toggle. 0x22 (check and toggle) is a check box, and a style with none of these bits is a
// push button.
ButtonImpl::Kind ButtonImpl::kindOf(int64_t style) {
  if ((style & kCheck) != 0) return Kind::check;
  if ((style & kRadio) != 0) return Kind::radio;
  if ((style & kArrow) != 0) return Kind::arrow;
  return (style & kToggle) != 0 ? Kind::toggle : Kind::push;
}

ButtonImpl::ButtonImpl() = default;

ButtonImpl::Kind ButtonImpl::kind() { return kindOf(state().style); }

bool ButtonImpl::enabled() { return enabledOf(state(), AbsentEnabled::disabled); }

// Gives write access to the model that state() returns as const, so a press shows before the host
// answers. Where the change must be visible at once, write through it inside setState().
VButton& ButtonImpl::localModel() { return const_cast<VButton&>(state()); }

// Made on first use and then kept, since the indicator's ListenableBuilder holds this same
// notifier; replacing it would leave a built indicator listening to the old one.
tk::ValueNotifier<int64_t>& ButtonImpl::revisions() {
  if (!revision_) revision_ = std::make_shared<tk::ValueNotifier<int64_t>>(0);
  return *revision_;
}

void ButtonImpl::dispose() {
  revision_.reset();
  focusNode_.reset();
  ControlImplOf::dispose();
}

void ButtonImpl::setValue(const VWidget& current) {
  const Kind k = kindOf(current.style);
  // The shortcut needs a mounted check box or radio button and a change known to hold only the two
  // tags. Anything else, including an absent lastChange, takes the full path below.
  if (mounted() && (k == Kind::check || k == Kind::radio) && lastChange &&
      lastChange->isOnly({kSelectionTag, kGrayedTag})) {
    // The value itself has no meaning; raising it notifies the indicator's builder, which then
    // reads the current model.
    revisions().setValue(revisions().value() + 1);
    return;
  }
  ControlImplOf::setValue(current);
}

tk::WidgetPtr ButtonImpl::build(tk::BuildContext& context) {
  const auto& theme = themeRecordOf<ButtonThemeExtension>(context);
  tk::WidgetPtr face;
  switch (kind()) {
    case Kind::check: face = buildCheckOrRadio(context, theme, false); break;
    case Kind::radio: face = buildCheckOrRadio(context, theme, true); break;
    case Kind::arrow: face = buildArrow(context, theme); break;
    case Kind::toggle: face = buildPush(context, theme, true); break;
    case Kind::push: face = buildPush(context, theme, false); break;
  }
  // The focus ring is drawn by the press listener over the face, unless a
  // bezel margin keeps the ring inside it.
  const bool pushFace = kind() == Kind::push || kind() == Kind::toggle;
  std::optional<tk::BoxDecoration> ring;
  // Without a ring here, a push or toggle face with a margin has already drawn its own in
  // buildPush(), inside the padding.
  if (!pushFace || bezelMargin(state().style) <= 0) ring = getButtonFocusRingDecoration(theme, focused_);
  return wrap(context, selectOnReleaseInside(std::move(face), std::move(ring)));
}

tk::WidgetPtr ButtonImpl::label(tk::TextStyle style, tk::Color color) {
  const VButton& model = state();
  // Null tells the callers to leave the label out; a check box or radio button then drops the gap
  // beside it as well. Text that stripAccelerators() reduces to nothing counts as empty.
  if (!model.text || stripAccelerators(model.text).empty()) return nullptr;
  TextSetup setup;
  const bool wraps = (model.style & kWrap) != 0;
  setup.softWrap = wraps;
  setup.overflow = wraps ? TextOverflow::visible : TextOverflow::ellipsis;
  if (!wraps) setup.maxLines = 1;
  return tk::make<tk::Flexible>(tk::make<MnemonicText>(*model.text, hostTextStyle(style, model.font, color), setup));
}

tk::WidgetPtr ButtonImpl::buildPush(tk::BuildContext& /*context*/, const ButtonThemeExtension& theme, bool toggle) {
  const VButton& model = state();
  const bool on = enabled();
  const bool primary = model.primary.value_or(false);
  const bool selected = model.selection.value_or(false);
  const bool toggledOn = toggle && selected;
  const tk::Color resting =
      on ? (primary ? theme.pushButtonColor : theme.secondaryButtonColor) : theme.pushButtonDisabledColor;
  const tk::Color hover = getPushButtonHoverBackgroundColor(theme, on, primary);
  // Despite the name, this colour shows only while the model is selected, as the choice of fill
  // below tests selection and not a held pointer.
  const tk::Color pressed = toggledOn && on
                                ? theme.toggleButtonOnColor
                                : (primary ? theme.pushButtonPressedColor : theme.secondaryButtonPressedColor);
  const tk::Color border = toggledOn ? getToggleButtonOnBorderColor(theme, on)
                                     : (on ? (primary ? theme.pushButtonBorderColor : theme.secondaryButtonBorderColor)
                                           : theme.pushButtonDisabledColor);
  // Precedence runs disabled, selected, hovered, resting: a selected toggle button keeps its on
  // colour while the pointer is over it.
  const tk::Color fill = on ? (selected ? pressed : hovered_ ? hover : resting) : theme.pushButtonDisabledColor;
  // One label colour serves every fill; each state holds it legible on its own.
  const tk::Color text =
      on ? getPushButtonLabelColor(theme, primary ? theme.pushButtonTextColor : theme.secondaryButtonTextColor, fill)
         : theme.buttonDisabledTextColor;

  std::optional<tk::Size> size = positiveSize(model);
  const double margin = bezelMargin(model.style);
  // The margin lies inside the model's bounds, so the face gives up its width on both sides: width
  // 100 with margin 4 leaves 92. The clamp covers bounds narrower than the two margins.
  if (size) size->width = std::max(0.0, size->width - 2 * margin);
  tk::EdgeInsets padding = theme.contentPadding;
  tk::TextStyle style = theme.pushButtonTextStyle;
  if (size) {
    const std::u16string plain = stripAccelerators(model.text);
    const double content = plain.empty() ? 0 : singleLineTextWidth(plain, hostTextStyle(style, model.font, text));
    // Narrow buttons give up padding before text. With width 60, text 50 wide and padding 12 on
    // each side, spare is 8, less than 24, so each side gets 4. When spare is zero or negative,
    // the padding becomes 0 and the label has to wrap or end in an ellipsis.
    const double spare = size->width - 2 - content;
    if (spare < padding.left + padding.right) padding.left = padding.right = spare > 0 ? spare / 2 : 0;
  }
  std::vector<tk::WidgetPtr> items;
  if (auto l = label(style, text)) items.push_back(std::move(l));
  tk::RenderFlex::Config row;
  row.mainAxisAlignment = mainAxisOf(model.alignment, false);
  // With a fixed size the row fills the width, which gives the alignment room to act; without one
  // the button shrinks to its content.
  row.mainAxisSize = size ? tk::MainAxisSize::max : tk::MainAxisSize::min;
  const tk::BorderRadius radius = tk::BorderRadius::circular(theme.pushButtonCornerRadius);
  // The shape fill follows hover and press at once; the border blends,
  // except when the button was just enabled or disabled.
  tk::BoxDecoration shape;
  shape.color = fill;
  shape.borderRadius = radius;
  tk::BoxDecoration frame;
  frame.border = tk::Border::all(border, theme.borderWidth);
  frame.borderRadius = radius;
  QuietAnimatedContainer::Options content;
  content.decoration = frame;
  content.underlay = shape;
  content.padding = padding;
  content.child = tk::make<tk::Row>(std::move(items), row);
  if (size) content.width = size->width, content.height = size->height;
  // Compare before storing the new value, or no change would ever be seen. The first build has no
  // earlier value and so does not count as a jump.
  const bool jumps = pushEnabled_ && *pushEnabled_ != on;
  pushEnabled_ = on;
  tk::WidgetPtr body =
      tk::make<QuietAnimatedContainer>(jumps ? 0 : animationMicros(theme.animationDuration), std::move(content));
  body = hoverRegion([this](bool on) { setHovered(on); }, std::move(body));
  body = withKeys(std::move(body), true);
  // The ring goes inside the padding so that it hugs the visible face and not the full bounds.
  if (margin > 0)
    body = tk::make<tk::Padding>(tk::EdgeInsets{margin, 0, margin, 0}, withFocusRing(theme, std::move(body)));
  return body;
}

tk::WidgetPtr ButtonImpl::buildArrow(tk::BuildContext& /*context*/, const ButtonThemeExtension& theme) {
  const VButton& model = state();
  const bool on = enabled();
  const int64_t alignment = model.alignment.value_or(kCenter);
  const bool horizontal = alignment == kLeft || alignment == kRight;
  const std::optional<tk::Size> bounds = boundsSize(model);
  const double radius = getArrowButtonRadius(bounds, theme);
  const double glyph = getArrowIconSize(bounds, theme, horizontal);
  const tk::Color color =
      on ? foregroundColor(theme.pushButtonTextColor, nullptr, theme.minTextContrast) : theme.buttonDisabledTextColor;
  tk::BoxDecoration decoration;
  decoration.color = on ? theme.pushButtonColor : theme.pushButtonDisabledColor;
  decoration.border = tk::Border::all(theme.pushButtonBorderColor, theme.borderWidth);
  decoration.borderRadius = tk::BorderRadius::circular(radius);
  tk::WidgetPtr chevron = tk::make<tk::CustomPaint>(std::make_shared<ChevronPainter>(alignment, color), nullptr,
                                                    nullptr, tk::Size{glyph, glyph});
  const std::optional<tk::Size> size = positiveSize(model);
  QuietAnimatedContainer::Options box;
  box.decoration = decoration;
  box.child = tk::make<tk::Center>(chevron);
  // With no positive size in the model, the box is the glyph plus 8 in each direction, so a glyph
  // of 10 gives an 18 by 18 button.
  box.width = size ? size->width : glyph + 8;
  box.height = size ? size->height : glyph + 8;
  tk::WidgetPtr body = tk::make<QuietAnimatedContainer>(animationMicros(theme.animationDuration), std::move(box));
  // Arrow buttons cannot request focus. They have no hover region either, but pointer presses
  // still reach them through the listener added in build().
  return withKeys(std::move(body), false);
}

tk::WidgetPtr ButtonImpl::indicator(const ButtonThemeExtension& theme, bool radio, double size) {
  // The builder runs again on later revisions, after this call has returned, so theme, radio and
  // size are captured by copy. Model, enabled state and hover are read inside, which is what keeps
  // a later rebuild current.
  auto build = [this, theme, radio, size](tk::BuildContext&) -> tk::WidgetPtr {
    const VButton& model = state();
    const bool on = enabled();
    const bool selected = model.selection.value_or(false);
    // setHovered() records hover on disabled buttons too; masking it here lets the hover look
    // appear once the button is enabled and the indicator is rebuilt.
    const bool hovered = on && indicatorHovered_;
    IndicatorLook look;
    look.radio = radio;
    look.selected = selected;
    look.side = size;
    if (radio) {
      look.fill = !on        ? theme.checkRadioDisabledColor
                  : selected ? theme.radioButtonSelectedColor
                             : theme.radioButtonColor;
      if (hovered) look.fill = selected ? theme.radioButtonSelectedHoverColor : theme.radioButtonHoverColor;
      look.border = !on        ? theme.buttonDisabledTextColor
                    : selected ? theme.radioButtonSelectedColor
                               : theme.radioButtonBorderColor;
      look.borderWidth = selected ? theme.radioSelectedBorderWidth : theme.radioBorderWidth;
      look.dotSize = selected ? theme.radioDotSize : 0;
      look.mark = on ? theme.radioButtonColor : theme.buttonDisabledTextColor;
    } else {
      look.fill = !on ? theme.checkRadioDisabledColor : selected ? theme.checkboxSelectedColor : theme.checkboxColor;
      // A selected check box has no hover fill, unlike a selected radio button above.
      if (hovered && !selected) look.fill = theme.checkboxHoverColor;
      look.border = !on        ? theme.buttonDisabledTextColor
                    : selected ? theme.checkboxSelectedColor
                               : theme.checkboxBorderColor;
      look.borderWidth = theme.checkboxBorderWidth;
      look.cornerRadius = theme.checkboxCornerRadius;
      look.mark = on ? theme.checkboxCheckmarkColor : theme.buttonDisabledTextColor;
      // Grayed counts only together with selection; an unselected box with the grayed flag stays
      // empty.
      look.grayed = selected && model.grayed.value_or(false);
      look.checkFraction = theme.checkmarkFraction;
      look.grayedInset = theme.grayedInsetFraction;
      look.grayedRadius = theme.grayedCornerRadius;
    }
    // Fill and border blend over the box's animation; the mark follows at once.
    QuietAnimatedContainer::Options box;
    box.decoration = look.box();
    box.width = box.height = size;
    box.child = tk::make<tk::CustomPaint>(std::make_shared<IndicatorMarkPainter>(look), nullptr, nullptr);
    return tk::make<QuietAnimatedContainer>(animationMicros(theme.animationDuration), std::move(box));
  };
  // The indicator rebuilds alone on every revision, from the model of the moment.
  revisions();
  // The repaint boundary keeps the indicator's animation from repainting the label beside it.
  tk::WidgetPtr box = tk::make<tk::RepaintBoundary>(tk::make<tk::ListenableBuilder>(revision_, std::move(build)));
  return hoverRegion([this](bool on) { setHovered(on); }, std::move(box));
}

tk::WidgetPtr ButtonImpl::buildCheckOrRadio(tk::BuildContext& /*context*/, const ButtonThemeExtension& theme,
                                            bool radio) {
  const VButton& model = state();
  const bool on = enabled();
  const std::optional<tk::Size> bounds = boundsSize(model);
  const double size = getCheckboxSize(bounds, theme);
  const tk::Color labelColor = on ? foregroundColor(radio ? theme.radioButtonTextColor : theme.checkboxTextColor,
                                                    model.foreground, theme.minTextContrast)
                                  : theme.buttonDisabledTextColor;
  std::vector<tk::WidgetPtr> items{indicator(theme, radio, size)};
  auto text = label(radio ? theme.radioButtonTextStyle : theme.checkboxTextStyle, labelColor);
  if (text) {
    items.push_back(tk::make<tk::SizedBox>(theme.indicatorLabelGap, size));
    items.push_back(std::move(text));
  }
  tk::RenderFlex::Config config;
  // The row must be no wider than its content, because isOverButton() uses its box as the press
  // area; a row that filled the bounds would accept presses in the blank space after the text.
  config.mainAxisSize = tk::MainAxisSize::min;
  // The key is made once and reused on later builds, so that isOverButton() can find the current
  // row and the row's element keeps its identity.
  if (!rowKey_) rowKey_ = std::make_shared<const tk::GlobalKey>();
  tk::WidgetPtr row = tk::make<tk::Row>(std::move(items), config, rowKey_);
  const std::optional<tk::Size> fixed = positiveSize(model);
  tk::WidgetPtr body = tk::make<tk::Align>(tk::Alignment::centerLeft(), std::move(row));
  // The focus ring runs along the bounds; the indicator keeps clear of it,
  // focused or not, so that focus never moves the row.
  if (tk::colorAlpha(theme.focusRingColor) > 0)
    body = tk::make<tk::Padding>(tk::EdgeInsets{theme.focusRingWidth + kRingClearance, 0, 0, 0}, std::move(body));
  if (fixed)
    body = tk::make<tk::SizedBox>(fixed->width, fixed->height, std::move(body));
  else
    body = tk::make<tk::Align>(tk::Alignment::centerLeft(), std::move(body), 1.0, 1.0);
  return withKeys(std::move(body), true);
}

tk::WidgetPtr ButtonImpl::withKeys(tk::WidgetPtr child, bool focusable) {
  tk::Focus::Options options;
  options.debugLabel = "Button";
  // Only a raw pointer is passed on: this object owns the node and releases it in dispose().
  options.focusNode = focusNode_.get();
  options.canRequestFocus = focusable;
  options.onFocusChange = [this](bool has) { onFocusChange(has); };
  options.onKeyEvent = [this](tk::FocusNode&, const tk::KeyEvent& event) {
    const auto key = event.logicalKey;
    // Enter never activates a button, and goes no further up the focus chain.
    if (key == tk::LogicalKeyboardKey::enter || key == tk::LogicalKeyboardKey::numpadEnter)
      return event.type == tk::KeyEventType::up ? tk::KeyEventResult::ignored : tk::KeyEventResult::handled;
    // Space acts on the down event alone, so its release does not press again. The key counts as
    // handled even on a disabled button, where onPressed() returns without effect.
    if (key == tk::LogicalKeyboardKey::space && event.type == tk::KeyEventType::down) {
      onPressed();
      return tk::KeyEventResult::handled;
    }
    return tk::KeyEventResult::ignored;
  };
  return tk::make<tk::Focus>(std::move(options), std::move(child));
}

tk::WidgetPtr ButtonImpl::withFocusRing(const ButtonThemeExtension& theme, tk::WidgetPtr child) {
  return tk::make<tk::DecoratedBox>(getButtonFocusRingDecoration(theme, focused_), std::move(child),
                                    tk::DecorationPosition::foreground);
}

tk::WidgetPtr ButtonImpl::selectOnReleaseInside(tk::WidgetPtr child, std::optional<tk::BoxDecoration> ring) {
  OwnPressListener::Callbacks callbacks;
  callbacks.onPointerDown = [this](const tk::PointerEvent& down) {
    // The comparison is exact: a press with a second mouse button held does not arm. For check
    // boxes and radio buttons the press must also start on the row.
    armed_ = down.buttons == tk::kPrimaryButton && enabled() && isOverButton(down);
    // Cleared at the start of each press. If onPressed() runs before the release is processed, for
    // instance through Space while the pointer is down, the flag is set again and the release does
    // nothing more.
    handled_ = false;
  };
  callbacks.onPointerUp = [this](const tk::PointerEvent& up) {
    if (!armed_) return;
    // Disarm before the position test, so that a release outside also ends the press.
    armed_ = false;
    if (!isOverButton(up)) return;
    // The press runs after the current event has been dispatched. Things may change in between, so
    // the task is tied to life_ and tests mounted, handled and enabled again.
    tk::Loop::current().scheduleMicrotask(life_.guard([this] {
      if (mounted() && !handled_ && enabled()) onPressed();
    }));
  };
  callbacks.onPointerCancel = [this](const tk::PointerEvent&) { armed_ = false; };
  return tk::make<OwnPressListener>(std::move(callbacks), std::move(child), tk::HitTestBehavior::deferToChild,
                                    std::move(ring));
}

bool ButtonImpl::isOverButton(const tk::PointerEvent& event) {
  const Kind k = kind();
  if (k != Kind::check && k != Kind::radio) return isOverSelf(event);
  // Only over the indicator row (indicator, gap, text), at any height of it.
  tk::Element* row = rowKey_ ? rowKey_->currentElement() : nullptr;
  auto* box = row == nullptr ? nullptr : dynamic_cast<tk::RenderBox*>(row->renderObject());
  // No laid-out row means there is nothing to hit, so the press is refused.
  if (box == nullptr || !box->attached() || !box->hasSize()) return false;
  const tk::Offset origin = box->getTransformTo(nullptr).mapPoint({0, 0});
  const tk::Offset local{event.position.dx - origin.dx, event.position.dy - origin.dy};
  // The left and top edges belong to the row, the right and bottom edges do not: in a row 80 wide,
  // 0 hits and 80 misses.
  return local.dx >= 0 && local.dx < box->size().width && local.dy >= 0 && local.dy < box->size().height;
}

void ButtonImpl::onPressed() {
  // Set before the enabled test, so that even a refused press stops a pending release from trying
  // again.
  handled_ = true;
  if (!enabled()) return;
  const Kind k = kind();
  VButton& model = localModel();
  if (k == Kind::radio) {
    WidgetSwtState* scope = nullptr;
    // The walk goes outwards and stops at the first composite, so only the nearest one decides
    // about grouping.
    context().visitAncestors([&](tk::Element& e) {
      WidgetSwtState* s = liveStateOf(e);
      if (isCompositeState(s)) scope = s;
      return scope == nullptr;
    });
    const bool grouped = !isNoRadioGroupScope(scope);
    if (grouped) {
      // Pressing a radio button that is already selected leaves it selected, yet the siblings are
      // still cleared and the event is still sent.
      if (!model.selection.value_or(false)) setState([&] { model.selection = true; });
      deselectSiblingRadios();
    } else {
      // Outside a group a radio button toggles like a check box and leaves its siblings alone.
      setState([&] { model.selection = !model.selection.value_or(false); });
    }
  } else if (k == Kind::check || k == Kind::toggle) {
    setState([&] { model.selection = !model.selection.value_or(false); });
  }
  // Runs last, so that state() already holds the new selection. Push and arrow buttons come
  // straight here with their model unchanged.
  widget().sendSelectionSelection(state());
}

// Clears the other selected radio buttons of the group in their local models. No Selection event
// is sent for them from here; only the pressed button reports.
void ButtonImpl::deselectSiblingRadios() {
  tk::Element* scope = nullptr;
  context().visitAncestors([&](tk::Element& e) {
    if (isCompositeState(liveStateOf(e))) scope = &e;
    return scope == nullptr;
  });
  if (scope == nullptr) {
    // With no composite around the button, the visitor never stops, so scope ends as the outermost
    // ancestor and the whole tree is searched.
    context().visitAncestors([&](tk::Element& e) {
      scope = &e;
      return true;
    });
  }
  if (scope == nullptr) return;
  scope->visitDescendants([&](tk::Element& e) {
    WidgetSwtState* s = liveStateOf(e);
    // Returning true goes on into the children, false skips them. Plain elements and live widgets
    // that are not buttons are searched further, while buttons and nested composites are not
    // entered.
    if (s == nullptr) return true;
    if (isCompositeState(s)) return false;  // a nested composite is a group of its own
    auto* other = dynamic_cast<ButtonImpl*>(s);
    if (other == nullptr) return true;
    if (other != this && other->mounted() && kindOf(other->state().style) == Kind::radio &&
        other->state().selection.value_or(false)) {
      // Each sibling changes through its own setState(), so that it redraws itself. Those already
      // unselected were filtered out above and are not rebuilt.
      other->setState([other] { other->localModel().selection = false; });
    }
    return false;
  });
}

void ButtonImpl::onFocusChange(bool has) {
  // Repeated reports of the same focus state end here, so the host gets one event for each real
  // change.
  if (has == focused_) return;
  // Focus can change while the button is not mounted; then the flag is stored without a rebuild,
  // and the event is still sent.
  if (mounted())
    setState([&] { focused_ = has; });
  else
    focused_ = has;
  WidgetSwt::sendEvent(state(), has ? channel::kFocusFocusIn : channel::kFocusFocusOut);
}

void ButtonImpl::setHovered(bool hovered) {
  const Kind k = kind();
  // These kinds keep a hover flag of their own and bump the revision, so hovering rebuilds the
  // indicator and not the whole button.
  if (k == Kind::check || k == Kind::radio) {
    if (indicatorHovered_ == hovered) return;
    indicatorHovered_ = hovered;
    revisions().setValue(revisions().value() + 1);
    return;
  }
  if (hovered_ == hovered || !mounted()) return;
  setState([&] { hovered_ = hovered; });
}

}  // namespace kestrel
