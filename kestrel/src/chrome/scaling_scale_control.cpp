/*
 * Shows the application scale as a whole percent and writes the user's choice back. Button steps
 * and typed entries meet in applyPercent, which clamps the value, rewrites the field and publishes
 * the scale only if the percent changed. Changes made elsewhere arrive through the scale notifier
 * in onExternalScaleChange. Two fields tie these paths together: edited_ marks typing that is not
 * committed yet, and record_ is the theme record of the last build, without which steps and
 * commits do nothing.
 */
#include "kestrel/src/chrome/scaling_scale_control.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "kestrel/src/chrome/toolbar_controls.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/images/icon_map.h"
#include "kestrel/src/images/text_utils.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "kestrel/src/theme/records/scaling_scale_theme_extension.h"
#include "toolkit/foundation/utf.h"
#include "toolkit/rendering/editable.h"
#include "toolkit/services/focus.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/pointer_widgets.h"
#include "toolkit/widgets/text_field.h"

namespace kestrel {

namespace {

constexpr char32_t kRemove = 0xE15B, kAdd = 0xE145;

// Halves away from zero.
std::int64_t roundedPercent(double value) { return static_cast<std::int64_t>(std::round(value)); }
// Rounding matters here: 1.15 * 100 is slightly below 115 in doubles, and cutting it off would
// show 114.
std::int64_t toPercent(double scale) { return roundedPercent(scale * 100); }

std::u16string digits(std::int64_t value) { return tk::utf8ToUtf16(std::to_string(value)); }

// A decimal real number making up the whole text; none otherwise.
std::optional<double> parseReal(const std::u16string& text) {
  std::string ascii;
  for (const char16_t c : text) {
    // Refusing everything outside ASCII makes the narrowing below lossless; digits of other
    // scripts count as no number.
    if (c > 0x7F) return std::nullopt;
    ascii.push_back(static_cast<char>(c));
  }
  const char* first = ascii.data();
  const char* last = ascii.data() + ascii.size();
  // std::from_chars does not take a leading plus sign, so it is skipped by hand.
  if (first != last && *first == '+') ++first;
  if (first == last) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
  // The whole text must be used up: "12,5" stops at the comma and gives none, whatever the locale.
  // The words "inf" and "nan" do parse, so callers have to check for a finite value.
  if (error != std::errc() || end != last) return std::nullopt;
  return value;
}

std::u16string trimmedWithoutPercent(const std::u16string& text) {
  std::u16string out;
  // Percent signs go first, wherever they stand, so that blanks before one become trailing blanks:
  // " 110 % " ends as "110".
  for (const char16_t c : text)
    if (c != u'%') out.push_back(c);
  const auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == 0xA0; };
  while (!out.empty() && blank(out.back())) out.pop_back();
  std::size_t start = 0;
  while (start < out.size() && blank(out[start])) ++start;
  return out.substr(start);
}

// The user's chosen application scale, taken by the whole UI at once.
void setAppScaleOverride(double scale) {
  setUserAppScale(scale);
  refreshAppScale();
}

class ScalingScale final : public tk::StatefulWidget {
 public:
  std::unique_ptr<tk::State> createState() const override;
};

class ScalingScaleControlState final : public tk::StateOf<ScalingScale> {
 public:
  void initState() override {
    // Must come before the controller is made, since its first text is computed from scale_.
    scale_ = appScaleNotifier().value();
    controller_ = std::make_shared<tk::TextEditingController>(digits(percent()));
    scaleListener_ = appScaleNotifier().addListener([this] { onExternalScaleChange(); });
    focusListener_ = node_.addListener([this] { onFocusChange(); });
    // The field takes the width of its text.
    textListener_ = controller_->addListener([this] {
      // The controller also reports caret and selection moves; comparing with the text of the last
      // build limits the rebuilds to real text changes.
      if (mounted() && controller_->text() != measured_) setState();
    });
  }
  void dispose() override {
    // The notifier outlives this state and its listener holds this, so it must be removed here.
    appScaleNotifier().removeListener(scaleListener_);
    node_.removeListener(focusListener_);
    controller_->removeListener(textListener_);
  }

  tk::WidgetPtr build(tk::BuildContext& context) override {
    const std::optional<ThemeData> theme = Theme::maybeOf(context);
    const ScalingScaleThemeExtension* record = ext(theme);
    if (record == nullptr) return tk::SizedBox::shrink();
    const std::int64_t p = percent();
    // The limits are rounded to whole percents exactly as in applyPercent, so a button is disabled
    // just when the shown percent has reached the limit.
    const bool canDecrease = p > roundedPercent(record->minScale * 100);
    const bool canIncrease = p < roundedPercent(record->maxScale * 100);

    // A record was found, so theme has a value here: ext returns null without one.
    tk::TextStyle style = theme->textTheme.bodySmall;
    style.fontSize = record->fieldFontSize;
    style.color = record->scalingFieldTextColor;
    // Remembers the text this width is for; the controller's listener compares against it.
    measured_ = controller_->text();
    const double textWidth = singleLineTextWidth(measured_, style) + tk::RenderEditable::kCaretMargin;

    tk::TextField::Options field;
    field.controller = controller_;
    field.focusNode = &node_;
    field.style = style;
    field.keyboardType = tk::TextInputType::number;
    field.textInputAction = tk::TextInputAction::done;
    field.cursorColor = record->scalingFieldTextColor;
    // Keeps the border's red, green and blue and sets the alpha to 0x40, about a quarter opaque.
    field.selectionColor = (record->scalingFieldFocusedBorderColor & 0x00FFFFFFu) | 0x40000000u;
    field.onChanged = [this](const std::u16string&) { edited_ = true; };
    field.onSubmitted = [this](const std::u16string&) { commitField(); };
    tk::WidgetPtr content = tk::make<tk::Row>(
        std::vector<tk::WidgetPtr>{
            tk::make<tk::SizedBox>(textWidth, std::nullopt, tk::make<tk::TextField>(std::move(field))),
            tk::make<tk::Text>(u"%", style)},
        tk::RenderFlex::Config{.mainAxisAlignment = tk::MainAxisAlignment::center,
                               .mainAxisSize = tk::MainAxisSize::min});
    // Focus wins over hover; onFocusChange and setHovered call setState so that this choice is
    // made again.
    const tk::Color border = node_.hasFocus() ? record->scalingFieldFocusedBorderColor
                             : hovered_       ? record->scalingFieldHoverBorderColor
                                              : record->scalingFieldBorderColor;
    tk::BoxDecoration frame;
    frame.border = tk::Border::all(border, record->fieldBorderWidth);
    frame.borderRadius = tk::BorderRadius::circular(record->fieldCornerRadius);
    tk::WidgetPtr box = tk::make<tk::DecoratedBox>(
        frame, tk::make<tk::Padding>(record->fieldPadding, tk::make<tk::Center>(std::move(content))));
    tk::GestureDetector::Callbacks tap;
    // The text field is only as wide as its text, so a tap on the padding or the percent sign has
    // to pass the focus on.
    tap.onTap = [this] { node_.requestFocus(); };
    box = tk::make<tk::GestureDetector>(std::move(tap), std::move(box), tk::HitTestBehavior::opaque);
    box = tk::make<tk::MouseRegion>(
        tk::MouseRegion::Callbacks{.onEnter = [this](const tk::PointerEvent&) { setHovered(true); },
                                   .onExit = [this](const tk::PointerEvent&) { setHovered(false); }},
        std::move(box), std::nullopt, true);
    box = tk::make<tk::SizedBox>(record->fieldWidth, std::nullopt, std::move(box));

    tk::WidgetPtr row = tk::make<tk::Row>(
        std::vector<tk::WidgetPtr>{
            stepButton(*record, kRemove, canDecrease ? std::function<void()>([this] { step(-1); }) : nullptr,
                       record->decreaseTooltip),
            std::move(box),
            stepButton(*record, kAdd, canIncrease ? std::function<void()>([this] { step(1); }) : nullptr,
                       record->increaseTooltip),
            tk::make<tk::SizedBox>(record->trailingGap, std::nullopt)},
        tk::RenderFlex::Config{.mainAxisSize = tk::MainAxisSize::min});
    // The control keeps its size whatever text scale the platform asks for.
    std::optional<tk::MediaQueryData> media = tk::MediaQuery::maybeOf(context);
    if (!media) return row;
    media->textScaleFactor = 1.0;
    return tk::make<tk::MediaQuery>(*media, std::move(row));
  }

 private:
  // The returned pointer stays valid until the next build replaces record_, which shares ownership
  // of the record.
  const ScalingScaleThemeExtension* ext(const std::optional<ThemeData>& theme) {
    // Kept for the steps and commits between builds.
    record_ = theme ? theme->extensions.share<ScalingScaleThemeExtension>() : nullptr;
    return record_.get();
  }

  std::int64_t percent() const { return toPercent(scale_); }

  tk::WidgetPtr stepButton(const ScalingScaleThemeExtension& record, char32_t icon, std::function<void()> action,
                           const std::string& tooltip) {
    ToolbarIconButtonOptions options;
    options.icon = IconGlyph{icon, IconFont::material}.text();
    options.tooltip = tk::utf8ToUtf16(tooltip);
    options.iconColor = action ? record.scalingIconColor : record.scalingIconDisabledColor;
    options.onTap = std::move(action);
    options.iconSize = record.stepIconSize;
    options.padding = record.stepPadding;
    options.cornerRadius = record.stepCornerRadius;
    return ToolbarIconButton(std::move(options));
  }

  // To the next multiple of the step in the direction.
  void step(int direction) {
    if (!record_) return;
    const std::int64_t stepPercent = roundedPercent(record_->scaleStep * 100);
    // A scaleStep under half a percent rounds to 0 and would divide by zero below.
    if (stepPercent <= 0) return;
    const std::int64_t p = percent();
    // Adding the step before the second remainder keeps r between 0 and stepPercent - 1 for a
    // negative p too.
    const std::int64_t r = ((p % stepPercent) + stepPercent) % stepPercent;
    applyPercent(direction < 0 ? (r != 0 ? p - r : p - stepPercent) : p + stepPercent - r);
  }

  void applyPercent(std::int64_t wanted) {
    if (!record_) return;
    const std::int64_t low = roundedPercent(record_->minScale * 100);
    const std::int64_t high = roundedPercent(record_->maxScale * 100);
    // std::clamp requires that low is not above high, so the record's minScale must not exceed its
    // maxScale.
    const std::int64_t clamped = std::clamp(wanted, low, high);
    edited_ = false;
    // Rewritten even if the scale stays the same, so that an entry beyond the limit is replaced by
    // the limit itself.
    controller_->setText(digits(clamped));
    // Compared as whole percents: at a scale of 1.004, shown as 100, entering 100 leaves the scale
    // at 1.004.
    if (clamped == percent()) return;
    // scale_ is set before it is published, so when the notifier reports the same value back,
    // onExternalScaleChange returns at once.
    setState([&] { scale_ = static_cast<double>(clamped) / 100; });
    setAppScaleOverride(scale_);
  }

  // Runs on submit and on loss of focus. After a submit edited_ is false, so the loss of focus
  // that may follow only writes the current percent again. Text that is no finite number is
  // replaced in the same way.
  void commitField() {
    if (!record_) return;
    const std::optional<double> typed = parseReal(trimmedWithoutPercent(controller_->text()));
    // A NaN would pass through the clamp unchanged and has no integer value, hence the check for a
    // finite number.
    if (edited_ && typed && std::isfinite(*typed)) {
      // Clamped before rounding: a huge entry would not fit an integer.
      const double low = std::round(record_->minScale * 100), high = std::round(record_->maxScale * 100);
      applyPercent(roundedPercent(std::clamp(*typed, low, high)));
      return;
    }
    edited_ = false;
    controller_->setText(digits(percent()));
  }

  void onFocusChange() {
    if (!mounted()) return;
    // Rebuilds on gain and loss alike for the border colour; only a loss commits the typing.
    setState();
    if (!node_.hasFocus()) commitField();
  }

  void onExternalScaleChange() {
    const double value = appScaleNotifier().value();
    if (value == scale_) return;
    if (mounted())
      setState([&] { scale_ = value; });
    else
      scale_ = value;
    // The user's typing stays until it is committed.
    if (!edited_) controller_->setText(digits(percent()));
  }

  void setHovered(bool value) {
    if (value != hovered_ && mounted()) setState([&] { hovered_ = value; });
  }

  std::shared_ptr<tk::TextEditingController> controller_;
  tk::FocusNode node_{"ScalingScaleField"};
  double scale_ = 1.0;
  bool hovered_ = false;
  // True from the user's typing until a commit or a step; meanwhile an outside scale change
  // updates scale_ but not the text.
  bool edited_ = false;
  std::shared_ptr<const ScalingScaleThemeExtension> record_;
  std::u16string measured_;
  tk::ListenerId scaleListener_ = 0, textListener_ = 0;
  tk::FocusNode::ListenerId focusListener_ = 0;
};

std::unique_ptr<tk::State> ScalingScale::createState() const { return std::make_unique<ScalingScaleControlState>(); }

}  // namespace

tk::WidgetPtr ScalingScaleControl() { return tk::make<ScalingScale>(); }

}  // namespace kestrel
