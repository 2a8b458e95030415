// The SWT Spinner: a right-aligned number field with up and down arrow
// buttons. The host owns the value: an arrow press sends Selection (88) with
// ARROW_UP or ARROW_DOWN (button 1 at the press, 0 for the repeats after
// 500 ms, every 50 ms), typing is reported as Modify (65) under the host's
// key and modify gates, and Enter submits DefaultSelection (86). The value
// shows with the model's digits and the host's decimal separator.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "kestrel/src/controls/control_tessel.h"
#include "kestrel/src/controls/double_tap_detector.h"
#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/input/veto_gate.h"
#include "kestrel/src/live/live_widgets.h"
#include "toolkit/foundation/lifetime.h"
#include "toolkit/services/focus.h"
#include "toolkit/services/text_input.h"
#include "toolkit/widgets/caret.h"

namespace kestrel {

namespace spinner_number {
// value / 10^digits with exactly digits decimals, the separator for ".".
std::u16string format(int64_t value, int64_t digits, const std::u16string& separator);
// The text as a number scaled by 10^digits, rounded half away from zero
// from its own digits (no floating point for plain decimals), clamped to
// [minimum, maximum]; none for no number or one that is not finite. An
// empty text is no number here.
std::optional<int64_t> typedValue(const std::u16string& text, int64_t digits, const std::u16string& separator,
                                  int64_t minimum, int64_t maximum);
}  // namespace spinner_number

class SpinnerImpl : public ControlImplOf<SpinnerSwt, VSpinner>, public tk::TextInputClient {
 public:
  static constexpr int64_t kArrowUp = 0x1000001;
  static constexpr int64_t kArrowDown = 0x1000002;

  SpinnerImpl();
  void initState() override;
  tk::WidgetPtr build(tk::BuildContext& context) override;
  // Hover, press and animation repaint this control alone.
  bool drawsInOwnLayer() const override { return true; }
  void setValue(const VWidget& current) override;
  void dispose() override;
  tk::FocusNode* swtFocusNode() override { return fieldNode_.get(); }
  tk::WidgetPtr wrapWithGCOverlay(tk::WidgetPtr child) override { return wrapWithHeldGCOverlay(std::move(child)); }

  // What the field shows, and where its caret and selection are.
  const std::u16string& fieldText() const { return field_.text; }
  const tk::TextSelection& fieldSelection() const { return field_.selection; }
  // The user's edit of the field: the new text with its selection.
  void edit(const tk::TextEditingValue& next);
  void submit();

  // The field as a client of the toolkit's text input, while focused.
  tk::TextEditingValue currentTextEditingValue() const override;
  void updateEditingValue(const tk::TextEditingValue& value) override;
  void performAction(tk::TextInputAction action) override;
  void connectionClosed() override { input_.reset(); }

 private:
  int64_t value();
  std::u16string heldText();
  bool matchesNumeric(const std::u16string& text);
  void reportEdit(const std::u16string& before, const std::u16string& after);
  void textChanged(const std::u16string& after);
  void revertVetoedEdit(bool doit);
  tk::KeyEventResult onKey(const tk::KeyEvent& event);
  tk::KeyEventResult moveCaret(const tk::KeyEvent& event);
  // Shows the text with the caret collapsed at its end.
  void showText(std::u16string text);
  // The caret nearest a point of the field's text, when laid out.
  std::optional<int64_t> caretAt(tk::Offset global) const;
  void onFocus(bool has);
  void press(bool up);
  void step(bool up, bool first);
  void releaseButton();
  tk::WidgetPtr arrowButton(const SpinnerThemeExtension& theme, bool up, bool enabled, double height);

  VetoGate keyGate_;
  VetoGate modifyGate_;
  std::unique_ptr<tk::FocusNode> fieldNode_ = std::make_unique<tk::FocusNode>("Spinner");
  FocusReport focus_;
  bool focused_ = false;
  tk::TextEditingValue field_;
  std::optional<int64_t> pending_;
  std::optional<tk::TextEditingValue> heldEdit_;
  tk::GlobalKeyPtr textKey_ = std::make_shared<const tk::GlobalKey>();
  std::shared_ptr<tk::CaretBlink> blink_ = std::make_shared<tk::CaretBlink>();
  std::shared_ptr<FieldSelectionNotifier> wordField_ = std::make_shared<FieldSelectionNotifier>(FieldSelection{});
  std::optional<tk::ListenerId> wordListener_;
  std::optional<std::u16string> shownFor_;  // the held text the field last took from the model
  bool upHovered_ = false, downHovered_ = false, upPressed_ = false, downPressed_ = false;
  std::optional<bool> activeButton_;  // up or down, while a press repeats
  bool inside_ = false;
  tk::TimerHandle repeat_;
  std::shared_ptr<tk::TextInputConnection> input_;
  tk::Lifetime life_;
};

}  // namespace kestrel
