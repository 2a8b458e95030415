// The SWT CCombo: a text field with an arrow and a drop-down list of
// entries. At rest it is painted cheaply (its text and its arrow, no
// field); while hovered, focused, open, asked open by the host or handed
// over by a press it is the toolkit's drop-down menu (tk::DropdownMenu)
// with a text field, a trailing arrow and one entry per item, each with
// its HTML tooltip.
//
// Events, addressed to the CCombo's model: Modify (65) for every edit of
// the field (text and the selection's base), Selection (88) for an entry
// picked by a click or typed ahead to while the list is open (letters
// within a second of each other make one prefix), List/Visible (58) once
// per change of the list's open state that the user caused (never for one
// the host asked for), FocusIn (38) and FocusOut (39) when the focus
// enters or leaves the CCombo as a whole. Keyboard navigation and Enter in
// the open menu pick nothing. Host texts that echo an older Modify of the
// user's are ignored; a host change of only the text and selection that
// keeps the layout is applied without a rebuild.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/src/controls/composite_tessel.h"
#include "kestrel/src/controls/double_tap_detector.h"
#include "kestrel/src/editing/pending_text_echoes.h"
#include "kestrel/src/live/live_widgets.h"
#include "kestrel/src/scrolling/at_rest_handover.h"
#include "kestrel/src/theme/records/ccombo_theme_extension.h"
#include "toolkit/foundation/lifetime.h"
#include "toolkit/services/focus.h"
#include "toolkit/services/hardware_keyboard.h"
#include "toolkit/text/text_style.h"
#include "toolkit/widgets/dropdown_menu.h"
#include "toolkit/widgets/framework.h"
#include "toolkit/widgets/text_field.h"

namespace kestrel {

// SWT style bits the CCombo reads.
namespace ccombo_style {
inline constexpr std::int64_t kReadOnly = 0x8;
inline constexpr std::int64_t kSimple = 0x40;
inline constexpr std::int64_t kBorder = 0x800;
}  // namespace ccombo_style

namespace ccombo_detail {

// Opens and closes the drop-down menu; refuses to open while the field is
// being typed into (the suppress-open flag).
class ListController final : public tk::DropdownMenuController {
 public:
  void open() override {
    if (!suppressOpen) DropdownMenuController::open();
  }
  bool suppressOpen = false;
};

// The menu's entries, built again only when what they show changed.
class DropdownEntries {
 public:
  using Builder = std::function<std::vector<tk::DropdownMenuEntry>()>;
  const std::vector<tk::DropdownMenuEntry>& of(const std::vector<std::u16string>& items,
                                               const std::vector<std::u16string>& tooltips, const tk::TextStyle& style,
                                               std::optional<std::int64_t> alignment, const CComboThemeExtension* theme,
                                               double width, const Builder& builder);
  // How often the entries were built (for tests).
  std::int64_t builds() const { return builds_; }

 private:
  struct Inputs {
    std::vector<std::u16string> items;
    std::vector<std::u16string> tooltips;
    tk::TextStyle style;
    std::optional<std::int64_t> alignment;
    const CComboThemeExtension* theme = nullptr;
    double width = 0;
    bool operator==(const Inputs&) const = default;
  };
  std::optional<Inputs> inputs_;
  std::vector<tk::DropdownMenuEntry> entries_;
  std::int64_t builds_ = 0;
};

}  // namespace ccombo_detail

class CComboImpl : public CompositeImplOf<CComboSwt, VCCombo> {
 public:
  // Fixed measures of the frame and the drop-down.
  static constexpr double kSidePadding = 12;
  static constexpr double kArrowBox = 20;
  static constexpr double kArrowZone = 44;

  CComboImpl();
  ~CComboImpl() override;

  void initState() override;
  void dispose() override;
  void setValue(const VWidget& current) override;
  void extraSetState() override;
  tk::WidgetPtr build(tk::BuildContext& context) override;
  void takeFocusOnPress() override;
  // Host focus requests go to the CCombo as a whole.
  tk::FocusNode* swtFocusNode() override { return &outerFocusNode_; }
  // A wheel over it is its own, not its parent's.
  bool keepsWheel() const override { return true; }

  // Read by tests.
  bool live();
  bool listOpen() const { return list_->isOpen(); }
  bool focused() const { return focused_; }
  const tk::TextEditingController& controller() const { return *controller_; }
  tk::FocusNode& fieldFocusNode() { return *fieldFocusNode_; }
  tk::FocusNode& arrowFocusNode();
  tk::FocusNode& outerFocusNode() { return outerFocusNode_; }
  const ccombo_detail::DropdownEntries& entries() const { return entries_; }

 private:
  VCCombo& localModel() { return const_cast<VCCombo&>(state()); }
  bool isReadOnly();
  bool enabled();
  double borderWidth();
  std::vector<std::u16string> items();
  std::int64_t selectedIndex();
  bool isHighlighted(std::int64_t index) { return index == selectedIndex(); }
  // The menu's labels follow the selected entry through this.
  void syncSelection() { shownSelection_->setValue(selectedIndex()); }

  // Host state.
  void applyJavaListVisible();
  void reportListVisible();
  bool keepsLayout(const std::u16string& text);

  // Edits, picks and keys.
  void onFieldEdited();
  bool takesTyping();
  bool handleListKey(const tk::KeyEvent& event);
  static bool isTypedLetter(const tk::KeyEvent& event);
  static bool isListNavigationKey(tk::LogicalKeyboardKey key);
  static bool isFieldKey(tk::LogicalKeyboardKey key);
  void typeAhead(const std::u16string& character, tk::Micros timeStamp);
  void restoreSelectedText();
  void onDropdownSelected(std::optional<std::u16string> entry);
  void onChanged(const std::u16string& entry);
  void pick(const std::u16string& entry);

  // Focus and the hand-over from rest.
  void handleFocusChange(bool hasFocus);
  void focusInside();
  void tapAtRest(bool openList);

  // What it builds (ccombo_build.cpp).
  tk::TextStyle fieldTextStyle(tk::BuildContext& context, const CComboThemeExtension& theme);
  tk::WidgetPtr styledDropdown(tk::BuildContext& context, const CComboThemeExtension& theme, bool enabled);
  tk::WidgetPtr liveDropdown(const CComboThemeExtension& theme, bool enabled, double width,
                             std::optional<double> height, double sidePadding, double verticalPadding);
  tk::WidgetPtr atRest(tk::BuildContext& context, const CComboThemeExtension& theme, bool enabled,
                       std::optional<double> height, double sidePadding, double verticalPadding, double width);
  std::vector<tk::DropdownMenuEntry> buildEntries(const CComboThemeExtension& theme, double width);
  tk::WidgetPtr arrowIcon(const CComboThemeExtension& theme, bool enabled);
  double calculateMinWidth();
  double selectedTextWidth();

  std::shared_ptr<tk::TextEditingController> controller_;
  std::unique_ptr<tk::FocusNode> fieldFocusNode_;
  std::unique_ptr<tk::FocusNode> arrowFocusNode_;
  tk::FocusNode outerFocusNode_{"CCombo"};
  std::shared_ptr<ccombo_detail::ListController> list_ = std::make_shared<ccombo_detail::ListController>();
  bool focused_ = false;
  std::optional<bool> appliedListState_;
  std::optional<bool> pendingListRequest_;
  bool lastSeenOpen_ = false;
  tk::TextInputFilter fieldEdits_;
  ccombo_detail::DropdownEntries entries_;
  std::shared_ptr<tk::ValueNotifier<std::int64_t>> shownSelection_ =
      std::make_shared<tk::ValueNotifier<std::int64_t>>(-1);
  const CComboThemeExtension* cachedTheme_ = nullptr;
  std::optional<tk::TextStyle> cachedStyle_;
  bool navigating_ = false;
  bool enterDown_ = false;
  std::u16string typeAheadBuffer_;
  std::optional<tk::Micros> typeAheadTime_;
  PendingTextEchoes echoes_;
  AtRestHandover handover_{*this};
  std::shared_ptr<FieldSelectionNotifier> wordField_ = std::make_shared<FieldSelectionNotifier>(FieldSelection{});
  tk::ListenerId wordListener_ = 0, selectionListener_ = 0;
  std::optional<tk::HardwareKeyboard::HandlerId> keyHandler_;
  tk::Lifetime life_;
};

}  // namespace kestrel
