// The SWT Combo: a text field with a list of items. A drop-down Combo is a
// bordered field with an arrow whose list opens in the pop-up layer, below
// or above the field (DropDownLayout); a SIMPLE one shows its list under the
// field all the time. The field is editable, or shows the value read-only
// with READ_ONLY.
//
// The host owns the model (VCombo); what the user does goes back as SWT
// events: Modify (65) for typed text, then the caret as Verify (107), then
// the keys held for that edit are released (KeyEditOrder). A pick sends
// Selection (88), Enter with the list closed DefaultSelection (86), the
// user's opening and closing List/Visible (58). The host refuses an edit
// afterwards on "modify/verdict" (192) and then sends its own text, before
// or after the verdict; host texts that echo an older Modify are ignored.
// While the list is open its keys (arrows, Enter, Escape, F4) stay with the
// Combo and the Display sends the host none of them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kestrel/src/controls/composite_tessel.h"
#include "kestrel/src/controls/double_tap_detector.h"
#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/editing/client_caret_report.h"
#include "kestrel/src/editing/pending_text_echoes.h"
#include "kestrel/src/input/key_forwarding.h"
#include "kestrel/src/input/veto_gate.h"
#include "kestrel/src/live/live_widgets.h"
#include "kestrel/src/theme/records/combo_theme_extension.h"
#include "toolkit/foundation/lifetime.h"
#include "toolkit/rendering/box_constraints.h"
#include "toolkit/services/focus.h"
#include "toolkit/services/hardware_keyboard.h"
#include "toolkit/text/text_style.h"
#include "toolkit/widgets/framework.h"
#include "toolkit/widgets/overlay.h"
#include "toolkit/widgets/text_field.h"

namespace kestrel {

namespace combo_style {
inline constexpr std::int64_t kReadOnly = 0x8;
inline constexpr std::int64_t kSimple = 0x40;
}  // namespace combo_style

// How a Combo lays itself out: its size, the insets of its text and the gap
// right of its arrow.
struct ComboLayout {
  double arrowInset = 8;
  // None: a SIMPLE Combo without bounds, as tall as its content.
  std::optional<double> height;
  tk::EdgeInsets textPadding;
  double width = 0;
  bool operator==(const ComboLayout&) const = default;
};

namespace combo_layout {
// 12 left and right, 1.5 top and bottom, halved slack where less is left.
tk::EdgeInsets fitTextPadding(std::optional<double> horizontalSlack, std::optional<double> verticalSlack);
tk::Size calculatePreferredSize(tk::Size textSize, bool simple);
// The layout of a Combo whose widest text measures `textSize` (2 added to
// each side) and whose own text is `selectedTextWidth` wide (2 added).
ComboLayout layoutFor(std::optional<tk::Size> bounds, bool simple, tk::Size textSize, double selectedTextWidth);
}  // namespace combo_layout

// The field's input filter for a text limit: none for no limit (absent, or
// SWT's 2147483647); else the field never holds more than `limit` UTF-16
// units, a surrogate pair never cut in two.
std::optional<tk::TextInputFilter> limitTo(std::optional<std::int64_t> limit);

// The index of the first item after `current` (wrapping around, the current
// one last; -1 starts at the first) whose text starts with the letter, both
// lower-cased in the user's locale.
std::optional<std::size_t> nextStartingWith(const std::vector<std::u16string>& items, std::int64_t current,
                                            const std::u16string& letter);

class ComboImpl : public CompositeImplOf<ComboSwt, VCombo> {
 public:
  ComboImpl();
  ~ComboImpl() override;

  void initState() override;
  void dispose() override;
  void setValue(const VWidget& current) override;
  void extraSetState() override;
  tk::WidgetPtr build(tk::BuildContext& context) override;
  tk::FocusNode* swtFocusNode() override { return focusNode_.get(); }
  // A wheel over it is its own, not its parent's.
  bool keepsWheel() const override { return true; }
  // The field and the arrow take the focus themselves.
  void takeFocusOnPress() override {}
  bool sizeIsLayoutOnly(const tk::Size&, double) override { return false; }

  // Read by tests.
  const tk::TextEditingController& controller() const { return *controller_; }
  bool listShowing() const { return overlay_->isShowing(); }
  std::int64_t highlightedIndex() const { return highlighted_; }
  const std::optional<ComboLayout>& builtLayout() const { return layout_; }

 private:
  struct TextMemo {
    std::u16string text;
    std::vector<std::u16string> items;
    tk::TextStyle style;
    std::int64_t epoch = 0;
    tk::Size size;
  };

  const VCombo& model() { return state(); }
  VCombo& localModel() { return const_cast<VCombo&>(state()); }
  std::u16string modelText() { return model().text.value_or(u""); }
  const std::vector<std::u16string>& items();
  bool readOnly() { return (model().style & combo_style::kReadOnly) != 0; }
  bool simple() { return (model().style & combo_style::kSimple) != 0; }
  bool takesTyping() { return !readOnly() && model().enabled.value_or(true); }
  std::int64_t indexOfText();

  // Sizing.
  tk::TextStyle textStyle(tk::BuildContext& context, const ComboThemeExtension& theme, bool enabled);
  ComboLayout layoutOf(const tk::TextStyle& style);
  tk::Size maxTextSize(const tk::TextStyle& style);

  // Host state and edits.
  void applyJavaState();
  void handleTextChanged(const std::u16string& text);
  void reportCaret();
  void restoreRefusedText(bool doit);
  void handleFocusChange();

  // Keys.
  tk::KeyEventResult handleKey(const tk::KeyEvent& event);
  tk::KeyEventResult handleOpenListKey(const tk::KeyEvent& event, bool alt);
  tk::KeyEventResult handleClosedListKey(const tk::KeyEvent& event, const std::vector<std::u16string>& items);
  void pressEnter();
  bool listClaimsKey(const tk::KeyEvent& event);
  void moveHighlight(std::int64_t by);
  void revealHighlight();

  // The list.
  void setListOpen(bool open);
  void showList(bool show);
  void toggleOverlay();
  void onItemSelected(const std::u16string& item);
  void selectKeepingListOpen(const std::u16string& item);
  void setHighlighted(std::int64_t index);

  // What the build puts together (combo_layouts.cpp).
  // Values only: the list's entry may build after the theme it came from went.
  struct Look {
    tk::TextStyle style;
    bool enabled = false;
    tk::Color textColor = 0;
    tk::Color background = 0;
    tk::Color border = 0;
    tk::Color arrow = 0;
    tk::Color outline = 0;
    tk::Color listBackground = 0;
    tk::Color rowHighlight = 0;
    tk::Color rowHover = 0;
    double minContrast = 4.5;
    tk::Color selection = 0;
  };
  tk::WidgetPtr dropDownLayout(const Look& look);
  tk::WidgetPtr simpleLayout(const Look& look);
  tk::WidgetPtr editableField(const Look& look, bool readOnlyField);
  tk::WidgetPtr overlayList(tk::BuildContext& overlayContext, const Look& look);
  tk::WidgetPtr listRows(const Look& look, bool dropDown);
  tk::WidgetPtr hitArea(std::function<void()> press, std::function<void()> tap, tk::WidgetPtr child);
  std::optional<tk::Rect> anchorInOverlay(tk::BuildContext& overlayContext) const;

  std::shared_ptr<tk::TextEditingController> controller_;
  std::unique_ptr<tk::FocusNode> focusNode_ = std::make_unique<tk::FocusNode>("Combo");
  std::shared_ptr<tk::OverlayPortalController> overlay_ = std::make_shared<tk::OverlayPortalController>();
  bool focused_ = false;
  std::optional<bool> appliedListVisible_;
  std::int64_t highlighted_ = -1;
  tk::GlobalKeyPtr highlightKey_ = std::make_shared<const tk::GlobalKey>();
  tk::GlobalKeyPtr anchorKey_ = std::make_shared<const tk::GlobalKey>();
  std::unique_ptr<VetoGate> gate_;
  PendingTextEchoes echoes_;
  ClientCaretReport caret_;
  FocusReport focusReport_;
  std::shared_ptr<FieldSelectionNotifier> wordField_ = std::make_shared<FieldSelectionNotifier>(FieldSelection{});
  tk::ListenerId controllerListener_ = 0, wordListener_ = 0;
  std::optional<tk::FocusNode::ListenerId> focusListener_;
  key_forwarding::TestHandle listKeyClaim_;
  // Keys whose key-down an open list kept from the host: their key-up stays too.
  std::set<tk::PhysicalKeyboardKey> claimedKeys_;
  std::optional<ComboLayout> layout_;
  std::optional<tk::TextStyle> builtStyle_;
  std::optional<TextMemo> textMemo_;
  tk::Lifetime life_;
};

}  // namespace kestrel
