// The SWT Button: push, toggle, check, radio and arrow buttons in one state.
//
// The kind comes from the style bits. A completed press of the primary
// button (released over the button) changes the selection of check, toggle
// and radio buttons in the local model at once, deselects the radio
// button's siblings in its composite, and sends Selection (88) with an
// empty body. Space on a focused button acts as a press; Enter never does.
// Host echoes that change only the selection or grayed mark of a check box
// or radio button rebuild the indicator alone.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "kestrel/src/controls/control_tessel.h"
#include "kestrel/src/live/live_widgets.h"
#include "toolkit/foundation/lifetime.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/services/focus.h"

namespace kestrel {

class ButtonThemeExtension;

namespace button_style {
inline constexpr int64_t kArrow = 0x4;
inline constexpr int64_t kToggle = 0x2;
inline constexpr int64_t kPush = 0x8;
inline constexpr int64_t kRadio = 0x10;
inline constexpr int64_t kCheck = 0x20;
inline constexpr int64_t kWrap = 0x40;
inline constexpr int64_t kUp = 0x80;
inline constexpr int64_t kDown = 0x400;
inline constexpr int64_t kLeft = 0x4000;
inline constexpr int64_t kRight = 0x20000;
inline constexpr int64_t kCenter = 0x1000000;
inline constexpr int64_t kNoRadioGroup = 0x400000;
}  // namespace button_style

class ButtonImpl : public ControlImplOf<ButtonSwt, VButton> {
 public:
  enum class Kind { push, toggle, check, radio, arrow };
  static Kind kindOf(int64_t style);

  ButtonImpl();
  tk::WidgetPtr build(tk::BuildContext& context) override;
  void setValue(const VWidget& current) override;
  void dispose() override;
  tk::FocusNode* swtFocusNode() override { return focusNode_.get(); }

  // A completed press, or Space on the focused button.
  void onPressed();
  // Grows on every indicator-only rebuild (read by tests).
  int64_t revision() const { return revision_ ? revision_->value() : 0; }
  bool focused() const { return focused_; }

 private:
  Kind kind();
  bool enabled();
  tk::WidgetPtr buildPush(tk::BuildContext& context, const ButtonThemeExtension& theme, bool toggle);
  tk::WidgetPtr buildArrow(tk::BuildContext& context, const ButtonThemeExtension& theme);
  tk::WidgetPtr buildCheckOrRadio(tk::BuildContext& context, const ButtonThemeExtension& theme, bool radio);
  tk::WidgetPtr indicator(const ButtonThemeExtension& theme, bool radio, double size);
  // The model text as a one-line label (wrapped with WRAP); none when empty.
  tk::WidgetPtr label(tk::TextStyle style, tk::Color color);
  tk::WidgetPtr withKeys(tk::WidgetPtr child, bool focusable);
  tk::WidgetPtr withFocusRing(const ButtonThemeExtension& theme, tk::WidgetPtr child);
  tk::WidgetPtr selectOnReleaseInside(tk::WidgetPtr child, std::optional<tk::BoxDecoration> ring);
  bool isOverButton(const tk::PointerEvent& event);
  void onFocusChange(bool focused);
  void setHovered(bool hovered);
  void deselectSiblingRadios();
  VButton& localModel();
  // The indicator's revision notifier, made by the first check box or radio button face.
  tk::ValueNotifier<int64_t>& revisions();

  std::unique_ptr<tk::FocusNode> focusNode_ = std::make_unique<tk::FocusNode>("Button");
  // Only check boxes and radio buttons use these; push buttons never make them.
  std::shared_ptr<tk::ValueNotifier<int64_t>> revision_;
  tk::GlobalKeyPtr rowKey_;
  bool focused_ = false;
  bool hovered_ = false;
  bool indicatorHovered_ = false;
  // Whether the last push face was enabled: enabling and disabling jump.
  std::optional<bool> pushEnabled_;
  bool armed_ = false;
  bool handled_ = false;
  tk::Lifetime life_;
};

}  // namespace kestrel
