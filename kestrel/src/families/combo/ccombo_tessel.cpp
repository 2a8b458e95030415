/*
 * Keeps the combo's field, list and focus in step with the host's model and tells the host what
 * the user did. Host changes arrive in setValue(), which applies them to the field directly or has
 * everything rebuilt; edits, picks and list openings go the other way, writing the model before
 * their event is sent. Both meet in controller_, the text shown, and shownSelection_, the index of
 * the item equal to the model's text. Work that cannot run at once waits for a microtask or the
 * next frame, and life_ cancels it after dispose().
 */
#include "kestrel/src/families/combo/ccombo_tessel.h"

#include <set>

#include "kestrel/src/controls/widget_host_utils.h"
#include "kestrel/src/families/combo/choice_letters.h"
#include "kestrel/src/images/text_utils.h"
#include "kestrel/src/input/key_edit_order.h"
#include "kestrel/src/input/key_mapping.h"
#include "toolkit/foundation/loop.h"

namespace kestrel {

namespace {

constexpr std::int64_t kSelectionTag = 388, kTextTag = 389, kItemsTag = 386, kTooltipsTag = 385;
constexpr tk::Micros kTypeAheadPause = 1'000'000;
// The room, 24, at which styledDropdown() still gives both sides their full padding.
constexpr double kMinSidePadding = 2 * CComboImpl::kSidePadding;

}  // namespace

// ---- the entries memo ----

namespace ccombo_detail {

// The first call always builds. The reference returned is to the memo's own list, whose contents
// are replaced by the next call with other inputs.
const std::vector<tk::DropdownMenuEntry>& DropdownEntries::of(
    const std::vector<std::u16string>& items, const std::vector<std::u16string>& tooltips, const tk::TextStyle& style,
    std::optional<std::int64_t> alignment, const CComboThemeExtension* theme, double width, const Builder& builder) {
  Inputs now{items, tooltips, style, alignment, theme, width};
  if (inputs_ && *inputs_ == now) return entries_;
  inputs_ = std::move(now);
  entries_ = builder();
  ++builds_;
  return entries_;
}

}  // namespace ccombo_detail

// ---- life ----

CComboImpl::CComboImpl() {
  // Runs before the controller has the proposed text, which is why onFieldEdited() puts its work
  // off. Changes of the caret or selection alone are not edits.
  fieldEdits_ = [this](const tk::TextEditingValue& before, const tk::TextEditingValue& proposed) {
    if (before.text != proposed.text) onFieldEdited();
    return proposed;
  };
}

CComboImpl::~CComboImpl() = default;

void CComboImpl::initState() {
  CompositeImplOf::initState();
  controller_ = std::make_shared<tk::TextEditingController>(state().text.value_or(u""));
  fieldFocusNode_ = std::make_unique<tk::FocusNode>("CCombo field");
  KeyEditOrder::instance().registerEditor(
      fieldFocusNode_.get(), [this, watch = life_.watch()] { return watch.alive() && mounted() && takesTyping(); });
  // The handler hears keys wherever the focus is, so handleListKey() itself checks that the list
  // is open.
  keyHandler_ = tk::HardwareKeyboard::instance().addHandler(
      [this, watch = life_.watch()](const tk::KeyEvent& event) { return watch.alive() && handleListKey(event); });
  // The listVisible present at the start counts as applied; only a later change makes
  // applyJavaListVisible() act.
  appliedListState_ = state().listVisible;
  syncSelection();
  // The word selector sees the field's text and selection, and its word
  // becomes the field's selection.
  selectionListener_ = controller_->addListener(life_.guard([this] {
    wordField_->setValue(FieldSelection{controller_->text(), controller_->selection().baseOffset,
                                        controller_->selection().extentOffset});
  }));
  wordListener_ = wordField_->addListener(life_.guard([this] {
    const FieldSelection& chosen = wordField_->value();
    // A word chosen in an older text has offsets that need not fit the present one.
    if (!mounted() || chosen.text != controller_->text()) return;
    const tk::TextSelection selection{chosen.base, chosen.extent};
    // The two listeners feed each other; setting only a selection that differs ends the round.
    if (selection != controller_->selection()) controller_->setSelection(selection);
  }));
  // Adding a listener does not call it, so the word selector gets its first value here.
  wordField_->setValue(
      FieldSelection{controller_->text(), controller_->selection().baseOffset, controller_->selection().extentOffset});
}

// Unregistering needs the field's node, which must therefore still exist. Ending life_ turns the
// guarded callbacks still waiting in microtasks or frames into no-ops.
void CComboImpl::dispose() {
  if (keyHandler_) tk::HardwareKeyboard::instance().removeHandler(*keyHandler_);
  keyHandler_.reset();
  KeyEditOrder::instance().unregisterEditor(fieldFocusNode_.get());
  controller_->removeListener(selectionListener_);
  wordField_->removeListener(wordListener_);
  life_.end();
  CompositeImplOf::dispose();
}

tk::FocusNode& CComboImpl::arrowFocusNode() {
  if (!arrowFocusNode_) arrowFocusNode_ = std::make_unique<tk::FocusNode>("CCombo arrow");
  return *arrowFocusNode_;
}

// ---- the model ----

bool CComboImpl::isReadOnly() { return (state().style & ccombo_style::kReadOnly) != 0 || state().editable == false; }

// An absent enabled counts as enabled for a CCombo.
bool CComboImpl::enabled() { return state().enabled.value_or(true); }

// Per side; the inner measures take it off twice.
double CComboImpl::borderWidth() { return (state().style & ccombo_style::kBorder) != 0 ? 3 : 1; }

std::vector<std::u16string> CComboImpl::items() { return state().items.value_or(std::vector<std::u16string>{}); }

// Exact comparison with the model's text, an absent text counting as empty. Gives the first of
// several equal items, and -1 when there are no items or none matches.
std::int64_t CComboImpl::selectedIndex() {
  const VCCombo& m = state();
  if (!m.items) return -1;
  const std::u16string text = m.text.value_or(u"");
  for (std::size_t i = 0; i < m.items->size(); ++i)
    if ((*m.items)[i] == text) return static_cast<std::int64_t>(i);
  return -1;
}

// A host's request to open makes the CCombo live at once, since the menu must be built before it
// can open. A request to close does not.
bool CComboImpl::live() { return focused_ || handover_.live() || list_->isOpen() || pendingListRequest_ == true; }

// ---- host state ----

void CComboImpl::setValue(const VWidget& current) {
  // A referenced model changed: nothing of the CCombo's own did.
  if (lastChange && lastChange->fromReference) return;
  // While live, changed items or tooltips need a rebuild for the menu's entries. At rest neither
  // is painted, and the next live build reads them from the model.
  static const std::set<std::int64_t> liveTags{kTextTag, kSelectionTag};
  static const std::set<std::int64_t> restTags{kTextTag, kSelectionTag, kItemsTag, kTooltipsTag};
  if (mounted() && lastChange && lastChange->isOnly(live() ? liveTags : restTags) && !list_->isOpen() &&
      keepsLayout(state().text.value_or(u""))) {
    extraSetState();
    return;
  }
  CompositeImplOf::setValue(current);
}

void CComboImpl::extraSetState() {
  // May be called before initState() has made the controller, which then starts with the model's
  // text anyway.
  if (!controller_) return;
  syncSelection();
  applyJavaListVisible();
  const std::u16string host = state().text.value_or(u"");
  // Suppose the user typed "a" and then "ab": the host's answer to "a" arrives late and must not
  // undo the "b".
  if (echoes_.isStaleTextEcho(host, controller_->text()) || controller_->text() == host) return;
  controller_->setText(host);
}

void CComboImpl::applyJavaListVisible() {
  const std::optional<bool> wanted = state().listVisible;
  if (wanted == appliedListState_) return;
  appliedListState_ = wanted;
  // An absent wish asks for closing. The request stays pending until reportListVisible() sees the
  // list in that state, and so marks the change as the host's.
  pendingListRequest_ = wanted == true;
  widget_utils::afterNextFrame(life_.guard([this] {
    // By the next frame the request may have been settled or the list may already be as wanted.
    if (!mounted() || !pendingListRequest_ || list_->isOpen() == *pendingListRequest_) return;
    *pendingListRequest_ ? list_->open() : list_->close();
  }));
}

void CComboImpl::reportListVisible() {
  if (!mounted()) return;
  const bool open = list_->isOpen();
  if (open != lastSeenOpen_) {
    lastSeenOpen_ = open;
    // Closed, it may go back to rest.
    if (!open) setState();
  }
  if (pendingListRequest_) {
    if (open != *pendingListRequest_) return;  // the host's request is still on its way
    pendingListRequest_.reset();
  }
  // After a host request appliedListState_ already equals the list's state, so only changes the
  // user caused go on to the event.
  if (open == appliedListState_.value_or(false)) return;
  appliedListState_ = open;
  localModel().listVisible = open;
  VEvent event;
  event.detail = open ? 1 : 0;
  WidgetSwt::sendEvent(state(), channel::kListVisible, &event);
}

// True when both the shown and the new text leave the full side padding, so that a rebuild would
// place nothing differently. At a width of 150 with a border of 1, inner is 150 - 2 - 20 = 128: a
// text of 102 leaves 24 and passes, one of 110 leaves 16 and does not.
bool CComboImpl::keepsLayout(const std::u16string& text) {
  const VCCombo& m = state();
  if (!m.bounds || m.bounds->width < 1 || m.bounds->height < 1 || (m.style & ccombo_style::kSimple) != 0 ||
      cachedTheme_ == nullptr || !cachedStyle_)
    return false;
  const double inner = static_cast<double>(m.bounds->width) - 2 * borderWidth() - kArrowBox;
  const auto room = [&](const std::u16string& t) { return inner - (singleLineTextWidth(t, cachedStyle_) + 2); };
  return room(controller_->text()) >= kMinSidePadding && room(text) >= kMinSidePadding;
}

// ---- edits ----

void CComboImpl::onFieldEdited() {
  // Typing does not open the menu.
  list_->suppressOpen = true;
  // By the microtask the controller has the new text and selection; until then the list refuses to
  // open.
  tk::Loop::current().scheduleMicrotask(life_.guard([this] {
    list_->suppressOpen = false;
    if (!mounted()) return;
    const std::u16string text = controller_->text();
    // The model comes first, as syncSelection() looks up its text. The echo is recorded before the
    // event goes out, so that the host's answer can be recognised.
    localModel().text = text;
    syncSelection();
    echoes_.append(text);
    VEvent event;
    event.text = text;
    event.start = controller_->selection().baseOffset;
    widget().sendModifyModify(state(), event);
    KeyEditOrder::instance().editApplied();
  }));
}

// With the list open, letters belong to typeAhead() instead.
bool CComboImpl::takesTyping() { return !isReadOnly() && enabled() && !list_->isOpen(); }

// ---- picks ----

void CComboImpl::onDropdownSelected(std::optional<std::u16string> entry) {
  // Keyboard navigation and Enter in the menu never pick.
  if (!entry || navigating_ || enterDown_) {
    // The menu may already have written the entry into the field, so the model's text is put back.
    restoreSelectedText();
    return;
  }
  onChanged(*entry);
}

// A click also moves the focus to the field; typeAhead() calls pick() directly and leaves the
// focus alone.
void CComboImpl::onChanged(const std::u16string& entry) {
  pick(entry);
  fieldFocusNode_->requestFocus();
}

// Sends the Selection event even when the entry is already the selected one; callers that do not
// want this compare first.
void CComboImpl::pick(const std::u16string& entry) {
  setState([&] {
    localModel().text = entry;
    controller_->setText(entry);
  });
  syncSelection();
  VEvent event;
  event.text = entry;
  widget().sendSelectionSelection(state(), event);
}

void CComboImpl::restoreSelectedText() {
  if (!mounted()) return;
  const std::u16string text = state().text.value_or(u"");
  if (controller_->text() == text) return;
  controller_->setValue({text, tk::TextSelection::collapsed(static_cast<std::int64_t>(text.size())), {}});
}

// ---- keys ----

bool CComboImpl::isTypedLetter(const tk::KeyEvent& event) {
  // Accepts a single UTF-16 unit above the space, so space, control characters and delete are no
  // letters here. Shift is allowed, the other modifiers are not.
  if (!event.character || event.character->size() != 1) return false;
  const char16_t c = (*event.character)[0];
  if (c <= 32 || c == 127) return false;
  const KeyModifiers held = KeyModifiers::of(event);
  return !held.alt && !held.control && !held.meta;
}

bool CComboImpl::isListNavigationKey(tk::LogicalKeyboardKey key) {
  using K = tk::LogicalKeyboardKey;
  return key == K::arrowDown || key == K::arrowUp || key == K::enter || key == K::numpadEnter;
}

bool CComboImpl::isFieldKey(tk::LogicalKeyboardKey key) {
  using K = tk::LogicalKeyboardKey;
  return key == K::enter || key == K::numpadEnter || key == K::space;
}

bool CComboImpl::handleListKey(const tk::KeyEvent& event) {
  using K = tk::LogicalKeyboardKey;
  if (!mounted()) return false;
  const bool up = event.type == tk::KeyEventType::up;
  // Kept up to date before the early return, so that releasing Enter clears it even when the list
  // is closed. onDropdownSelected() uses it to tell Enter from a click.
  if (event.logicalKey == K::enter || event.logicalKey == K::numpadEnter) enterDown_ = !up && focused_;
  if (up || !list_->isOpen()) return false;
  if (isTypedLetter(event)) {
    typeAhead(*event.character, event.timeStamp != 0 ? event.timeStamp : tk::Loop::current().nowMicros());
    // Consumed, so that the letter is not typed into the field as well.
    return true;
  }
  if (isListNavigationKey(event.logicalKey)) {
    // The menu moves its highlight and may write the entry into the field.
    navigating_ = true;
    // The flag lasts until the menu has dealt with this key, which returning false lets through to
    // it; then the model's text replaces what the menu wrote.
    tk::Loop::current().scheduleMicrotask(life_.guard([this] {
      navigating_ = false;
      restoreSelectedText();
    }));
  }
  return false;
}

void CComboImpl::typeAhead(const std::u16string& character, tk::Micros timeStamp) {
  const std::vector<std::u16string> all = items();
  const std::int64_t selected = selectedIndex();
  // The pause is counted from the previous letter, not from the first. With "berlin" and "bern",
  // typing b, e, r stays on "berlin" and a quick n moves to "bern"; after a longer pause n starts
  // a new prefix. A letter that matches nothing stays in the prefix until then.
  if (!typeAheadTime_ || timeStamp - *typeAheadTime_ > kTypeAheadPause) typeAheadBuffer_.clear();
  typeAheadTime_ = timeStamp;
  typeAheadBuffer_ += lowerInUserLocale(character);
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (!startsWithInUserLocale(all[i], typeAheadBuffer_)) continue;
    // The list stays open.
    if (static_cast<std::int64_t>(i) != selected) pick(all[i]);
    return;
  }
}

// ---- focus ----

void CComboImpl::handleFocusChange(bool hasFocus) {
  if (!mounted()) return;
  // live() depends on focused_, so the change needs a rebuild to exchange the forms.
  setState([&] { focused_ = hasFocus; });
  if (hasFocus && tk::FocusManager::instance().primaryFocus() == &outerFocusNode_) {
    // The host or traversal focused the CCombo at rest: on into its field or arrow.
    widget_utils::afterNextFrame(life_.guard([this] {
      // Checked again because the focus may have moved on during the frame, and must not be pulled
      // back.
      if (mounted() && tk::FocusManager::instance().primaryFocus() == &outerFocusNode_) focusInside();
    }));
  }
  if (hasFocus) {
    echoes_.seedTextEchoBaseline(controller_->text());
    WidgetSwt::sendEvent(state(), channel::kFocusFocusIn);
  } else {
    echoes_.clearSentTextEchoes();
    WidgetSwt::sendEvent(state(), channel::kFocusFocusOut);
  }
}

void CComboImpl::focusInside() {
  if (!isReadOnly()) {
    fieldFocusNode_->requestFocus();
    return;
  }
  // Empty while the arrow is not built, in which case the focus stays where it is.
  const std::vector<tk::FocusNode*> inside = outerFocusNode_.traversalDescendants();
  if (!inside.empty()) inside.front()->requestFocus();
}

void CComboImpl::takeFocusOnPress() {
  // The no-focus style is looked at only for a read-only CCombo; an editable one focuses its field
  // regardless.
  if (!isReadOnly()) {
    fieldFocusNode_->requestFocus();
    return;
  }
  // The composite's own surface is not part of a CCombo: its arrow takes the
  // focus (at rest the hand-over gives it once the arrow is there).
  if ((state().style & swt::kNoFocus) == 0 && !focused_) focusInside();
}

void CComboImpl::tapAtRest(bool openList) {
  handover_.handOver(life_.guard([this, openList] {
    if (!mounted()) return;
    // The focus comes before the end of the hand-over, so that focused_ can keep the CCombo live
    // once handover_ no longer does.
    focusInside();
    if (openList && !list_->isOpen()) list_->open();
    handover_.handedOver();
    setState();
  }));
}

}  // namespace kestrel
