/*
 * Builds the push button, the card and the text trim that the in-app dialogs share. A button's
 * look follows from whether it has an action, whether it is primary, and the hover flag its state
 * keeps; the pointer callbacks flip that flag through setState, which rebuilds the face in the
 * other colour. The card stacks ready-made parts over a rounded background and keeps no state.
 */
#include "kestrel/src/dialogs/dialog_button.h"

#include "kestrel/src/images/quiet_animations.h"
#include "kestrel/src/theme/records/button_theme_extension.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {

namespace {

constexpr tk::Micros kHoverDuration = 150'000;

class DialogButtonState final : public tk::StateOf<DialogButton> {
 public:
  tk::WidgetPtr build(tk::BuildContext& context) override {
    const auto theme = dialogTheme<ButtonThemeExtension>(context, &buildButtonTheme);
    // An empty std::function converts to false, so the lack of an action is what disables the
    // button; there is no separate flag to keep in step.
    const bool enabled = static_cast<bool>(widget().action());
    tk::Color fill, border, text;
    if (!enabled) {
      fill = border = theme->pushButtonDisabledColor;
      text = theme->buttonDisabledTextColor;
    } else if (widget().primary()) {
      fill = hover_ ? theme->pushButtonHoverColor : theme->pushButtonColor;
      border = theme->pushButtonBorderColor;
      text = theme->pushButtonTextColor;
    } else {
      fill = hover_ ? theme->secondaryButtonHoverColor : theme->secondaryButtonColor;
      border = theme->secondaryButtonBorderColor;
      text = theme->secondaryButtonTextColor;
    }
    tk::TextStyle style = theme->pushButtonTextStyle;
    style.color = text;
    tk::BoxDecoration decoration;
    decoration.color = fill;
    decoration.border = tk::Border::all(border, 1);
    decoration.borderRadius = tk::BorderRadius::circular(4);
    // Hover colours blend over 150 ms, by repaint alone.
    QuietAnimatedContainer::Options box;
    box.decoration = decoration;
    box.child = tk::make<tk::Padding>(tk::EdgeInsets{8, 3, 8, 5}, tk::make<tk::Text>(widget().label(), style));
    tk::WidgetPtr face = tk::make<QuietAnimatedContainer>(kHoverDuration, std::move(box));
    // A disabled button gets neither tap nor hover handling, so it is the bare face.
    if (!enabled) return face;
    tk::GestureDetector::Callbacks taps;
    taps.onTap = [this] {
      // The action is read from the widget at tap time, so a rebuild that brings a new action
      // takes effect without new state.
      if (widget().action()) widget().action()();
    };
    tk::MouseRegion::Callbacks hover;
    hover.onEnter = [this](const tk::PointerEvent&) { setState([this] { hover_ = true; }); };
    hover.onExit = [this](const tk::PointerEvent&) { setState([this] { hover_ = false; }); };
    return tk::make<tk::MouseRegion>(hover, tk::make<tk::GestureDetector>(taps, face));
  }

 private:
  bool hover_ = false;
};

}  // namespace

tk::WidgetPtr dialogCard(tk::Color background, double radius, tk::EdgeInsets padding, std::vector<tk::WidgetPtr> parts,
                         tk::CrossAxisAlignment cross) {
  tk::RenderFlex::Config stacked;
  stacked.mainAxisSize = tk::MainAxisSize::min;
  stacked.crossAxisAlignment = cross;
  tk::BoxDecoration card;
  card.color = background;
  card.borderRadius = tk::BorderRadius::circular(radius);
  return tk::make<tk::DecoratedBox>(card,
                                    tk::make<tk::Padding>(padding, tk::make<tk::Column>(std::move(parts), stacked)));
}

std::u16string trimmedDialogText(std::u16string_view text) {
  // White space here is the space and U+0009 to U+000D, tab to carriage return; other Unicode
  // spaces, such as the no-break space, stay in the text.
  const auto isSpace = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
  std::size_t a = 0, b = text.size();
  while (a < b && isSpace(text[a])) ++a;
  while (b > a && isSpace(text[b - 1])) --b;
  // For " ab " a stops at 1 and b at 3, which leaves "ab"; text of white space alone ends with a
  // equal to b and gives an empty string.
  return std::u16string(text.substr(a, b - a));
}

std::unique_ptr<tk::State> DialogButton::createState() const { return std::make_unique<DialogButtonState>(); }

}  // namespace kestrel
