/*
 * Runs the number field and the two arrow buttons of a spinner whose value the host owns. A user
 * edit passes through filterEdit, which lets it in or withholds it until a verdict comes;
 * textChanged then keeps the parsed number in pending_, and submit writes the field's number into
 * the model and reports it. An arrow press sends events without touching the number, and a new one
 * comes in through setValue, which leaves the field alone while pending_ is set. The
 * spinner_number functions translate between the model's scaled integer and its text, such as 125
 * and "1.25" at two digits. initState has to run first, since it creates the controller that the
 * other methods use.
 */
#include "kestrel/src/families/values/spinner_tessel.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/families/labels/line_fit.h"
#include "kestrel/src/images/mnemonic_text.h"
#include "kestrel/src/images/quiet_animations.h"
#include "kestrel/src/theme/settings/spinner_theme_settings.h"
#include "toolkit/foundation/utf.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/painting/path.h"
#include "toolkit/rendering/editable.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {

namespace spinner_number {
namespace {

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The separator counts only with decimals.
std::u16string separatorFor(int64_t digits, const std::u16string& separator) {
  return digits > 0 ? separator : std::u16string();
}

// Compares before it casts, because converting a floating value outside the int64 range is
// undefined. The value must not be NaN, which would pass both comparisons; the caller that can
// produce one tests isfinite first.
int64_t clampedInt(long double v, int64_t minimum, int64_t maximum) {
  if (v <= static_cast<long double>(minimum)) return minimum;
  if (v >= static_cast<long double>(maximum)) return maximum;
  return static_cast<int64_t>(v);
}

}  // namespace

std::u16string format(int64_t value, int64_t digits, const std::u16string& separator) {
  // Without decimals the separator is not used at all, so 125 stays "125".
  if (digits <= 0) return tk::utf8ToUtf16(std::to_string(value));
  // Whole and fraction digits from the integer itself.
  const bool negative = value < 0;
  // Negating in unsigned arithmetic gives the right magnitude even for the smallest int64, whose
  // positive counterpart does not fit in an int64.
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  std::string digitsText = std::to_string(magnitude);
  const auto width = static_cast<size_t>(std::min<int64_t>(digits, 30));
  // Pads so that at least one whole digit is left before the fraction. With two digits, -5 has the
  // magnitude "5", becomes "005", splits into "0" and "05" and shows as "-0.05".
  if (digitsText.size() <= width) digitsText.insert(0, width + 1 - digitsText.size(), '0');
  const std::string whole = digitsText.substr(0, digitsText.size() - width);
  const std::string fraction = digitsText.substr(digitsText.size() - width);
  return tk::utf8ToUtf16((negative ? "-" : "") + whole) + separator + tk::utf8ToUtf16(fraction);
}

std::optional<int64_t> typedValue(const std::u16string& text, int64_t digits, const std::u16string& separator,
                                  int64_t minimum, int64_t maximum) {
  // Ten to the 18th is the largest power of ten that an int64 holds, so further places are not
  // scaled.
  const int64_t places = std::clamp<int64_t>(digits, 0, 18);
  // With no decimals in the model a typed "." is still understood, so "1.5" at zero digits parses
  // and rounds to 2.
  const std::u16string sep = separatorFor(digits, separator).empty() ? u"." : separator;
  // A plain decimal: [-]digits[sep digits], read digit by digit.
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == u'-';
  if (negative) ++i;
  const size_t wholeStart = i;
  while (i < text.size() && isDigit(text[i])) ++i;
  const size_t wholeEnd = i;
  size_t fracStart = i, fracEnd = i;
  if (i < text.size() && text.compare(i, sep.size(), sep) == 0) {
    fracStart = fracEnd = i + sep.size();
    while (fracEnd < text.size() && isDigit(text[fracEnd])) ++fracEnd;
    i = fracEnd;
  }
  // One side of the separator may be empty, as in ".5" or "5.", but not both: "-" and "." fail
  // here and find no number in the strtod path either.
  const bool plain = i == text.size() && (wholeEnd > wholeStart || fracEnd > fracStart);
  if (plain) {
    // Magnitude in units of 10^-places; beyond any int64 it clamps.
    long double units = 0;
    bool huge = false;
    unsigned __int128 exact = 0;
    // Checked before each multiplication, this limit keeps the next product far inside 128 bits. A
    // value that has passed it is already beyond int64, so more digits could not change the
    // clamped result.
    const unsigned __int128 limit = static_cast<unsigned __int128>(std::numeric_limits<int64_t>::max()) * 10;
    auto push = [&](char16_t d) {
      if (exact > limit) return void(huge = true);
      exact = exact * 10 + static_cast<unsigned>(d - u'0');
    };
    for (size_t k = wholeStart; k < wholeEnd; ++k) push(text[k]);
    // Missing decimals are filled with zeros, so that the integer is scaled by exactly 10^places:
    // "1.2" at two digits pushes 1, 2 and 0 and gives 120.
    for (int64_t k = 0; k < places; ++k) {
      const size_t at = fracStart + static_cast<size_t>(k);
      push(at < fracEnd ? text[at] : u'0');
    }
    const size_t next = fracStart + static_cast<size_t>(places);
    // The first digit past the kept places decides alone. "1.255" at two digits collects 125, sees
    // the 5 and becomes 126; the sign is applied afterwards, so "-1.255" gives -126.
    if (next < fracEnd && text[next] >= u'5') ++exact;  // half away from zero
    if (huge) return negative ? minimum : maximum;
    units = static_cast<long double>(exact);
    return clampedInt(negative ? -units : units, minimum, maximum);
  }
  // Other number forms (an exponent, say) go through floating point; what
  // cannot become an integer is no number.
  std::string ascii;
  for (size_t k = 0; k < text.size(); ++k) {
    // Only the first separator turns into the "." put in for strtod. A second one stops the parse
    // early or is not ASCII, and both end in no number.
    if (text.compare(k, sep.size(), sep) == 0 && ascii.find('.') == std::string::npos) {
      ascii += '.';
      k += sep.size() - 1;
    } else if (text[k] < 0x80) {
      ascii += static_cast<char>(text[k]);
    } else {
      return std::nullopt;
    }
  }
  if (ascii.empty()) return std::nullopt;
  char* end = nullptr;
  const double number = std::strtod(ascii.c_str(), &end);
  // The whole text has to be consumed; "12abc" stops at the "a" and is no number, while "1e3"
  // passes and gives 100000 at two digits.
  if (end != ascii.c_str() + ascii.size()) return std::nullopt;
  const long double scaled = std::round(static_cast<long double>(number) * std::pow(10.0L, places));
  // strtod also reads "inf" and "nan", and a large exponent can overflow; none of these may reach
  // the cast in clampedInt.
  if (!std::isfinite(scaled)) return std::nullopt;
  return clampedInt(scaled, minimum, maximum);
}

}  // namespace spinner_number

namespace {

// Tested against the model's style in build. It stops typing in the field, while the arrow
// handlers look at the enabled state alone.
constexpr int64_t kReadOnly = 0x8;
constexpr tk::Micros kFirstRepeat = 500'000, kRepeat = 50'000;

// Draws a filled triangle around the middle of its area, scaled to the shorter side. In a 10 by 10
// area the base is 6 wide at y 5.75 and the upward tip sits at y 3.5.
class ArrowPainter final : public tk::CustomPainter {
 public:
  ArrowPainter(bool up, tk::Color color) : up_(up), color_(color) {}
  void paint(tk::Canvas& canvas, tk::Size size) override {
    const tk::Offset c{size.width / 2, size.height / 2};
    const double w = std::min(size.width, size.height) * 0.3, h = w / 2;
    tk::Path p;
    if (up_)
      p.moveTo(c.dx - w, c.dy + h / 2), p.lineTo(c.dx + w, c.dy + h / 2), p.lineTo(c.dx, c.dy - h);
    else
      p.moveTo(c.dx - w, c.dy - h / 2), p.lineTo(c.dx + w, c.dy - h / 2), p.lineTo(c.dx, c.dy + h);
    p.close();
    canvas.drawPath(p, tk::Paint::fill(color_));
  }
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    // The cast is unchecked, so the old painter must be an ArrowPainter too, as it is when the
    // toolkit compares painters of the same button.
    const auto& o = static_cast<const ArrowPainter&>(old);
    return o.up_ != up_ || o.color_ != color_;
  }

 private:
  bool up_;
  tk::Color color_;
};

}  // namespace

SpinnerImpl::SpinnerImpl()
    : keyGate_(channel::kKeyVetoable, channel::kKeyVerdict),
      modifyGate_(channel::kModifyVetoable, channel::kModifyVerdict) {}

void SpinnerImpl::initState() {
  ControlImplOf::initState();
  const VWidget& model = *stateModel();
  keyGate_.attach(model.wireType(), model.id);
  modifyGate_.attach(model.wireType(), model.id);
  modifyGate_.onLateVerdict = life_.guard([this](bool doit) { revertVetoedEdit(doit); });
  controller_ = std::make_shared<tk::TextEditingController>(heldText());
  // Recording the text the field starts with keeps the first setValue from rewriting it, and so
  // from moving the caret, when the model still holds the same text.
  shownFor_ = controller_->text();
  focusListener_ = fieldNode_->addListener(life_.guard([this] {
    // A focus node can notify for other reasons than gaining or losing focus; comparing with
    // focused_ lets through real changes alone.
    if (fieldNode_ && fieldNode_->hasFocus() != focused_) onFocus(fieldNode_->hasFocus());
  }));
}

void SpinnerImpl::showText(std::u16string text) { controller_->setText(std::move(text)); }

// Takes things down in dependency order: the timer first, as its callback steps this control, and
// the listener before the node it is registered on is destroyed.
void SpinnerImpl::dispose() {
  if (repeat_) repeat_->cancel();
  keyGate_.detach();
  modifyGate_.detach();
  if (focusListener_) fieldNode_->removeListener(*focusListener_);
  fieldNode_.reset();
  ControlImplOf::dispose();
}

int64_t SpinnerImpl::value() {
  const VSpinner& m = state();
  const int64_t minimum = m.minimum.value_or(0), maximum = m.maximum.value_or(100);
  // std::clamp needs its lower bound not above the upper one. If the model has a minimum of 5 and
  // a maximum of 3, the range shrinks to 5 and the minimum wins.
  return std::clamp(m.selection.value_or(0), minimum, std::max(minimum, maximum));
}

std::u16string SpinnerImpl::heldText() {
  const VSpinner& m = state();
  // Text kept in the model is shown as it stands and takes precedence over the formatted number.
  if (m.keptText) return *m.keptText;
  return spinner_number::format(value(), m.digits.value_or(0), decimalSeparator());
}

// Tests the shape of the text, not whether it is a number yet: an empty text, "-" and "-." pass at
// two digits with "." as separator. Someone typing "-1.5" goes through such states, and rejecting
// them would withhold the first keystroke.
bool SpinnerImpl::matchesNumeric(const std::u16string& text) {
  const int64_t digits = state().digits.value_or(0);
  const std::u16string sep = digits > 0 ? decimalSeparator() : std::u16string();
  size_t i = text.empty() || text[0] != u'-' ? 0 : 1;
  while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') ++i;
  if (!sep.empty() && text.compare(i, sep.size(), sep) == 0) i += sep.size();
  while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') ++i;
  return i == text.size();
}

void SpinnerImpl::setValue(const VWidget& current) {
  ControlImplOf::setValue(current);
  if (!enabledOf(state(), AbsentEnabled::disabled)) upPressed_ = downPressed_ = false;
  const std::u16string held = heldText();
  // While a typed number is pending, a model update does not overwrite what the user is typing.
  // shownFor_ moves on regardless, so the skipped text is not brought in later by an update that
  // holds the same text.
  if (held != shownFor_ && !pending_) showText(held);
  shownFor_ = held;
}

// Finds the one changed range by stripping the common start and end. From "120" to "1250" the
// prefix is 2 and the suffix 1, so the event says start 2, end 2 and count 1: one character
// inserted.
void SpinnerImpl::reportEdit(const std::u16string& before, const std::u16string& after) {
  const size_t shorter = std::min(before.size(), after.size());
  size_t prefix = 0;
  while (prefix < shorter && before[prefix] == after[prefix]) ++prefix;
  size_t suffix = 0;
  while (suffix < shorter - prefix && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) ++suffix;
  VEvent event;
  event.text = after;
  event.start = static_cast<int64_t>(prefix);
  event.end = static_cast<int64_t>(before.size() - suffix);
  event.count = static_cast<int64_t>(after.size() - suffix - prefix);
  widget().sendModifyModify(state(), event);
}

// Whatever is returned becomes the field's content, so returning the old value withholds the edit.
// A withheld edit enters later through the controller: from revertVetoedEdit for text that is no
// number, or from the key gate's callback below.
tk::TextEditingValue SpinnerImpl::filterEdit(const tk::TextEditingValue& before, const tk::TextEditingValue& proposed) {
  tk::TextEditingValue next = proposed;
  next.composing = {};
  // A caret move or a selection: nothing to report.
  if (next.text == before.text) return next;
  // Text that is no number waits for the host's verdict on the modify gate.
  if (!matchesNumeric(next.text)) {
    // Stored before the report goes out, so that the edit is in place for revertVetoedEdit when
    // the verdict arrives.
    heldEdit_ = next;
    reportEdit(before.text, next.text);
    return before;
  }
  // A newer numeric edit replaces a withheld one; otherwise a late verdict would put the older
  // text over it.
  heldEdit_.reset();
  // The field's onChanged passes just the new text, so the old one is kept here for reportEdit.
  previous_ = before.text;
  if (!keyGate_.armed()) return next;
  // The callback carries its own copies of both texts, because previous_ may belong to a later
  // edit by the time the verdict comes. A refusal leaves the field as it is.
  keyGate_.propose(life_.guard([this, next, old = before.text](bool doit) {
    if (!doit || !mounted()) return;
    // Set from outside, the field reports no change: reported here.
    controller_->setValue(next);
    textChanged(next.text);
    reportEdit(old, next.text);
  }));
  return before;
}

void SpinnerImpl::textChanged(const std::u16string& after) {
  const VSpinner& m = state();
  // An empty field leaves pending_ unchanged, and so does text that does not parse. What an empty
  // field stands for is decided in submit.
  if (after.empty()) return;
  const auto typed = spinner_number::typedValue(after, m.digits.value_or(0), decimalSeparator(), m.minimum.value_or(0),
                                                std::max(m.minimum.value_or(0), m.maximum.value_or(100)));
  if (typed) pending_ = typed;
}

void SpinnerImpl::revertVetoedEdit(bool doit) {
  const std::optional<tk::TextEditingValue> held = std::move(heldEdit_);
  // Moving out of an optional leaves it engaged with a moved-from value, so it needs the explicit
  // reset to count as empty.
  heldEdit_.reset();
  if (!mounted()) return;
  // On a veto the typed number is dropped and the model's text returns. On approval there is
  // something to do only for a withheld edit; others are already in the field.
  if (!doit) {
    pending_.reset();
    showText(heldText());
  } else if (held) {
    controller_->setValue(*held);
  }
}

// Reads the field's text and not pending_, so it works on exactly what is shown. An empty field
// counts as zero moved into the range, which gives 5 for a minimum of 5.
void SpinnerImpl::submit() {
  const VSpinner& m = state();
  const int64_t minimum = m.minimum.value_or(0), maximum = std::max(minimum, m.maximum.value_or(100));
  const std::optional<int64_t> typed =
      fieldText().empty()
          ? std::optional<int64_t>(std::clamp<int64_t>(0, minimum, maximum))
          : spinner_number::typedValue(fieldText(), m.digits.value_or(0), decimalSeparator(), minimum, maximum);
  pending_.reset();
  if (!typed) {
    // Text without a number is replaced by the model's text, and no event is sent.
    showText(heldText());
    return;
  }
  auto& model = const_cast<VSpinner&>(m);
  // The model is updated here ahead of the host's answer, so that value and heldText agree with
  // the field at once. The event then carries the same scaled integer: "1.25" at two digits is
  // sent as 125.
  model.selection = *typed;
  showText(spinner_number::format(*typed, m.digits.value_or(0), decimalSeparator()));
  shownFor_ = heldText();
  VEvent event;
  event.index = *typed;
  widget().sendSelectionDefaultSelection(state(), event);
}

void SpinnerImpl::pressBesideText(const tk::PointerEvent& down) {
  if (!fieldNode_ || !enabledOf(state(), AbsentEnabled::disabled) || down.buttons != tk::kPrimaryButton) return;
  // Presses on the text are the field's own.
  const auto* box = dynamic_cast<const tk::RenderBox*>(editableKey_->currentRenderObject());
  if (box == nullptr || !box->attached() || !box->hasSize()) return;
  // Maps the global pointer position into the editable's own coordinates. A transform without an
  // inverse, such as a scale of zero, gives no position to test, and the press is left alone.
  const std::optional<tk::Matrix> toLocal = box->getTransformTo(nullptr).invert();
  if (!toLocal ||
      tk::Rect::fromLTWH(0, 0, box->size().width, box->size().height).contains(toLocal->mapPoint(down.position)))
    return;
  fieldNode_->requestFocus();
  if (const tk::RenderEditableQueries* field = tk::editableQueries(*editableKey_))
    controller_->setSelection(tk::TextSelection::collapsed(field->positionAtGlobal(down.position).offset));
}

void SpinnerImpl::onFocus(bool has) {
  if (mounted() && has != focused_) setState([&] { focused_ = has; });
  // Losing focus does not submit: the typed text and pending_ stay until Enter or a veto.
  if (!has) {
    // A withheld edit is never applied once the field has let go.
    keyGate_.setArmed(false);
    modifyGate_.setArmed(false);
  }
  focus_.report(*stateModel(), has);
}

// Sends the direction and changes no value here, so the number in the field moves once the model
// does.
void SpinnerImpl::step(bool up, bool first) {
  VEvent event;
  event.button = first ? 1 : 0;
  event.detail = up ? kArrowUp : kArrowDown;
  widget().sendSelectionSelection(state(), event);
}

void SpinnerImpl::press(bool up) {
  // One button at a time: a second pointer on either arrow is ignored, as there is one timer and
  // one inside_ flag for both.
  if (activeButton_) return;
  activeButton_ = up;
  inside_ = true;
  setState([&] { (up ? upPressed_ : downPressed_) = true; });
  step(up, true);
  // The one-shot timer puts the periodic one in its own place in repeat_, so cancelling repeat_
  // stops the press in either phase.
  repeat_ = tk::Loop::current().startTimer(kFirstRepeat, life_.guard([this, up] {
    repeat_ = tk::Loop::current().startPeriodic(kRepeat, life_.guard([this, up] {
      if (inside_ && enabledOf(state(), AbsentEnabled::disabled)) step(up, false);
    }));
  }));
}

// May be called more than once for a press: after the first call activeButton_ is empty and the
// rest is skipped.
void SpinnerImpl::releaseButton() {
  if (repeat_) repeat_->cancel();
  repeat_.reset();
  if (!activeButton_) return;
  const bool up = *activeButton_;
  activeButton_.reset();
  if (mounted()) setState([&] { (up ? upPressed_ : downPressed_) = false; });
}

tk::WidgetPtr SpinnerImpl::arrowButton(const SpinnerThemeExtension& theme, bool up, bool enabled, double height) {
  const bool hovered = up ? upHovered_ : downHovered_;
  const bool pressed = up ? upPressed_ : downPressed_;
  tk::BoxDecoration look;
  look.color = getSpinnerButtonColor(theme, hovered, pressed);
  // Only the upper button draws a line at its bottom, which makes a single divider between the
  // two.
  if (up) {
    tk::Border border;
    border.bottom = tk::BorderSide{getSpinnerBorderColor(theme, enabled, focused_), 0.5};
    look.border = border;
  }
  tk::WidgetPtr glyph =
      tk::make<tk::CustomPaint>(std::make_shared<ArrowPainter>(up, getSpinnerArrowColor(theme, enabled, hovered)),
                                nullptr, nullptr, tk::Size{theme.arrowSize, theme.arrowSize});
  QuietAnimatedContainer::Options box;
  box.decoration = look;
  box.child = tk::make<tk::Center>(glyph);
  // One less than the column, whose left border takes that width.
  box.width = theme.buttonColumnWidth - 1;
  box.height = height;
  tk::WidgetPtr button =
      tk::make<QuietAnimatedContainer>(animationMicros(theme.buttonAnimationDuration), std::move(box));
  tk::Listener::Callbacks input;
  input.onPointerDown = [this, up](const tk::PointerEvent& down) {
    if (down.buttons != tk::kPrimaryButton || !enabledOf(state(), AbsentEnabled::disabled)) return;
    press(up);
  };
  input.onPointerMove = [this, height](const tk::PointerEvent& move) {
    if (!activeButton_) return;
    const tk::Offset p = move.localPosition();
    // Leaving the button pauses the repeats without ending the press: the timer keeps running, and
    // steps go on when the pointer returns.
    inside_ = p.dx >= 0 && p.dy >= 0 && p.dx < 20 && p.dy < height;
  };
  input.onPointerUp = [this](const tk::PointerEvent&) { releaseButton(); };
  input.onPointerCancel = [this](const tk::PointerEvent&) { releaseButton(); };
  button = tk::make<tk::Listener>(std::move(input), std::move(button), tk::HitTestBehavior::opaque);
  return hoverRegion(
      [this, up](bool on) {
        if (mounted() && (up ? upHovered_ : downHovered_) != on)
          setState([&] { (up ? upHovered_ : downHovered_) = on; });
      },
      std::move(button));
}

tk::WidgetPtr SpinnerImpl::build(tk::BuildContext& context) {
  const VSpinner& model = state();
  const auto& theme = themeRecordOf<SpinnerThemeExtension>(context);
  const bool enabled = enabledOf(model, AbsentEnabled::disabled);
  // A control disabled in mid-press stops repeating now and does not wait for the pointer to be
  // lifted.
  if (!enabled && activeButton_) releaseButton();
  const tk::Size size = getSpinnerSize(boundsSize(model), theme);
  const tk::Color ground = enabled ? backgroundColor(model.background, theme.spinnerBackgroundColor).value_or(0)
                                   : theme.spinnerDisabledBackgroundColor;
  const tk::Color textColor = enabled ? foregroundColor(theme.spinnerTextColor, model.foreground, theme.minTextContrast)
                                      : theme.spinnerDisabledTextColor;
  const tk::Color border = getSpinnerBorderColor(theme, enabled, focused_);
  const tk::TextStyle style = hostTextStyle(theme.spinnerTextStyle, model.font, textColor);
  // The height left between the frame's top and bottom borders, which the two buttons share: 24
  // with a frame of 1 leaves 22, or 11 each. It stops at zero for a control smaller than its
  // frame.
  const double inner = std::max(0.0, size.height - 2 * theme.frameWidth);

  const bool readOnly = (model.style & kReadOnly) != 0;
  tk::TextField::Options edit;
  edit.controller = controller_;
  edit.focusNode = fieldNode_.get();
  edit.style = style;
  edit.textAlign = tk::TextAlign::right;
  edit.keyboardType = tk::TextInputType::number;
  edit.textInputAction = tk::TextInputAction::done;
  edit.readOnly = readOnly;
  edit.enabled = enabled;
  edit.cursorColor = textColor;
  // Keeps the focused border's colour and replaces its alpha with 0x55, a third of full opacity,
  // so that selected digits stay readable.
  edit.selectionColor = (getSpinnerBorderColor(theme, true, true) & 0x00FFFFFFu) | 0x55000000u;
  // Runs for edits that filterEdit let through at once. Those applied later by the key gate report
  // themselves, so an edit is not reported twice.
  edit.onChanged = [this](const std::u16string& after) {
    reportEdit(previous_, after);
    textChanged(after);
  };
  edit.onSubmitted = [this](const std::u16string&) { submit(); };
  edit.inputFilter = [this](const tk::TextEditingValue& before, const tk::TextEditingValue& proposed) {
    return filterEdit(before, proposed);
  };
  edit.editableKey = editableKey_;
  // The editable keeps room for the caret right of the last digit: the
  // padding gives it back, so the digits end where the padding does.
  tk::EdgeInsets padding = theme.textPadding;
  padding.right = std::max(0.0, padding.right - tk::RenderEditable::kCaretMargin);
  // The padding gives way where the line would not fit inside it.
  tk::WidgetPtr field = tk::make<LineFit>(LineFitOptions{padding, 1, 0}, tk::make<tk::TextField>(std::move(edit)));
  tk::Listener::Callbacks beside;
  beside.onPointerDown = [this](const tk::PointerEvent& down) { pressBesideText(down); };
  // Opaque hit testing makes the padding around the digits react as well; without it
  // pressBesideText would miss presses on empty ground.
  field = tk::make<tk::Listener>(std::move(beside), std::move(field), tk::HitTestBehavior::opaque);
  // The selector's claim takes the context-menu presses.
  DoubleClickWordSelector::Options words;
  words.selection = wordField_;
  words.focusNode = fieldNode_.get();
  field = tk::make<DoubleClickWordSelector>(std::move(words), std::move(field));

  tk::BoxDecoration column;
  tk::Border left;
  left.left = tk::BorderSide{border, 1};
  column.border = left;
  // The border insets the column's buttons by its width.
  QuietAnimatedContainer::Options buttons;
  buttons.decoration = column;
  buttons.child = tk::make<tk::Column>(std::vector<tk::WidgetPtr>{arrowButton(theme, true, enabled, inner / 2),
                                                                  arrowButton(theme, false, enabled, inner / 2)});
  buttons.width = theme.buttonColumnWidth;
  buttons.height = inner;
  tk::WidgetPtr row = tk::make<tk::Row>(std::vector<tk::WidgetPtr>{
      tk::make<tk::Expanded>(field),
      tk::make<QuietAnimatedContainer>(animationMicros(theme.buttonAnimationDuration), std::move(buttons))});
  tk::BoxDecoration frame;
  frame.color = ground;
  frame.border = tk::Border::all(border, theme.frameWidth);
  frame.borderRadius = tk::BorderRadius::circular(theme.cornerRadius);
  // The frame's border insets the row by its width.
  QuietAnimatedContainer::Options box;
  box.decoration = frame;
  // Clips the square corners of the field and the buttons to the rounded frame around them.
  box.child = tk::make<tk::ClipRRect>(tk::BorderRadius::circular(theme.cornerRadius - 1), row);
  box.width = size.width;
  box.height = size.height;
  return wrap(context,
              tk::make<QuietAnimatedContainer>(animationMicros(theme.buttonAnimationDuration), std::move(box)));
}

}  // namespace kestrel
