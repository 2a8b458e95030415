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
#include "toolkit/widgets/text_field.h"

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

class SpinnerImpl : public ControlImplOf<SpinnerSwt, VSpinner> {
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
  const std::u16string& fieldText() const { return controller_->text(); }
  const tk::TextSelection& fieldSelection() const { return controller_->selection(); }
  void submit();

 private:
  int64_t value();
  std::u16string heldText();
  bool matchesNumeric(const std::u16string& text);
  void reportEdit(const std::u16string& before, const std::u16string& after);
  // The field's input filter: what a user edit leaves in the field now.
  tk::TextEditingValue filterEdit(const tk::TextEditingValue& before, const tk::TextEditingValue& proposed);
  void textChanged(const std::u16string& after);
  void revertVetoedEdit(bool doit);
  // Shows the text with the caret collapsed at its end.
  void showText(std::u16string text);
  // A press beside the field's text places the caret at the nearest boundary.
  void pressBesideText(const tk::PointerEvent& down);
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
  std::optional<tk::FocusNode::ListenerId> focusListener_;
  std::shared_ptr<tk::TextEditingController> controller_;
  std::optional<int64_t> pending_;
  std::optional<tk::TextEditingValue> heldEdit_;
  std::u16string previous_;  // the field's text before the edit being applied
  tk::GlobalKeyPtr editableKey_ = std::make_shared<const tk::GlobalKey>();
  // Only for the selector's context-menu presses: the field selects words itself.
  std::shared_ptr<FieldSelectionNotifier> wordField_ = std::make_shared<FieldSelectionNotifier>(FieldSelection{});
  std::optional<std::u16string> shownFor_;  // the held text the field last took from the model
  bool upHovered_ = false, downHovered_ = false, upPressed_ = false, downPressed_ = false;
  std::optional<bool> activeButton_;  // up or down, while a press repeats
  bool inside_ = false;
  tk::TimerHandle repeat_;
  tk::Lifetime life_;
};

}  // namespace kestrel
