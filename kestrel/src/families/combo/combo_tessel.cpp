/*
 * Keeps a Combo's model, text controller and list in step with the host. Typing goes through
 * handleTextChanged() into the local model and out as a modify event; a chosen item goes through
 * selectKeepingListOpen() and out as a selection event. Host changes arrive in setValue() and are
 * put in place by applyJavaState(), which touches the field and the list where they differ. The
 * list opens and closes by two routes: setListOpen() for the user, which informs the host, and
 * showList(), which does not. What initState() registers, dispose() takes back.
 */
#include "kestrel/src/families/combo/combo_tessel.h"

#include <algorithm>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/families/combo/choice_letters.h"
#include "kestrel/src/images/text_utils.h"
#include "kestrel/src/input/key_edit_order.h"
#include "kestrel/src/input/key_mapping.h"
#include "kestrel/src/theme/settings/combo_theme_settings.h"
#include "toolkit/rendering/render_object.h"
#include "toolkit/scrolling/scrollable.h"
#include "toolkit/widgets/binding.h"

namespace kestrel {

namespace {

using K = tk::LogicalKeyboardKey;

constexpr std::int64_t kItemsTag = 961, kTextTag = 963;
// SWT's "no limit".
constexpr std::int64_t kNoLimitAbove = 2147483646;

bool isEnter(const tk::KeyEvent& e) { return e.logicalKey == K::enter || e.logicalKey == K::numpadEnter; }
bool isVertical(const tk::KeyEvent& e) { return e.logicalKey == K::arrowUp || e.logicalKey == K::arrowDown; }

// The keys an open list keeps to itself.
bool isListKey(const tk::KeyEvent& e) {
  return isVertical(e) || isEnter(e) || e.logicalKey == K::escape || e.logicalKey == K::f4;
}

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

}  // namespace

// ---- sizing ----

namespace combo_layout {

// h and v are the free space for both sides together. With room enough the padding is 12 at the
// sides and 1.5 above and below; h = 10 gives 5 and 5, v = 2 gives 1 and 1, and zero or less gives
// 0, so it cannot turn negative. An absent value keeps the full padding.
tk::EdgeInsets fitTextPadding(std::optional<double> h, std::optional<double> v) {
  tk::EdgeInsets padding{12, 1.5, 12, 1.5};
  if (v && *v < 3) padding.top = padding.bottom = *v > 0 ? *v / 2 : 0;
  if (h && *h < 24) padding.left = padding.right = *h > 0 ? *h / 2 : 0;
  return padding;
}

// 24 is the full side padding, 2 the border, and 28 the arrow's 20 with its inset of 8. Text of
// 100 by 16 asks for 154 by 19 as a drop-down and 126 by 19 as SIMPLE.
tk::Size calculatePreferredSize(tk::Size textSize, bool simple) {
  return {textSize.width + 24 + 2 + (simple ? 0 : 28), textSize.height + 3};
}

// Spare width goes to the arrow's inset first, up to 8, then to the text's padding. A drop-down
// 100 wide with text of 60 has 100 - 2 - 20 - 60 = 18 to spare: 8 for the inset and 10 for the
// padding, 5 on each side. At 85 wide, the 3 left over all go to the inset. Without bounds a
// SIMPLE Combo's height stays unset, as its list adds to it.
ComboLayout layoutFor(std::optional<tk::Size> bounds, bool simple, tk::Size textSize, double selectedTextWidth) {
  const tk::Size preferred = calculatePreferredSize(textSize, simple);
  ComboLayout layout;
  layout.width = bounds ? bounds->width : preferred.width;
  if (bounds) {
    layout.height = bounds->height;
  } else if (!simple) {
    layout.height = preferred.height;
  }
  std::optional<double> space;
  if (bounds) space = layout.width - 2 - (simple ? 0 : 20) - selectedTextWidth;
  layout.arrowInset = space ? std::clamp(*space, 0.0, 8.0) : 8;
  std::optional<double> vertical, horizontal;
  if (layout.height) vertical = *layout.height - 2 - textSize.height;
  if (space) horizontal = *space - layout.arrowInset;
  layout.textPadding = fitTextPadding(horizontal, vertical);
  return layout;
}

}  // namespace combo_layout

// Gives no filter for an absent limit or for 2147483647 and above; a negative limit counts as 0.
// Lengths are UTF-16 units: with a limit of 5, "abc" growing to "abcdefg" becomes "abcde".
std::optional<tk::TextInputFilter> limitTo(std::optional<std::int64_t> limit) {
  if (!limit || *limit > kNoLimitAbove) return std::nullopt;
  const auto max = static_cast<std::size_t>(std::max<std::int64_t>(0, *limit));
  return [max](const tk::TextEditingValue& before, const tk::TextEditingValue& proposed) {
    if (proposed.text.size() <= max) return proposed;
    // A field already at (or past) its limit takes nothing more.
    if (before.text.size() >= max) return before;
    std::size_t cut = max;
    // A cut between the halves of a surrogate pair would leave half a character, so the whole pair
    // goes and the text ends one unit short of the limit.
    if (cut > 0 && isHighSurrogate(proposed.text[cut - 1])) --cut;
    tk::TextEditingValue next;
    next.text = proposed.text.substr(0, cut);
    const auto length = static_cast<std::int64_t>(cut);
    next.selection = {std::min(proposed.selection.baseOffset, length),
                      std::min(proposed.selection.extentOffset, length), proposed.selection.affinity};
    return next;
  };
}

// Starts at the item after current, wraps round and tries current itself last. In Red, Blue, Rose
// with current 0, "r" finds 2; from 2 it wraps to 0. With current -1 the search starts at 0.
std::optional<std::size_t> nextStartingWith(const std::vector<std::u16string>& items, std::int64_t current,
                                            const std::u16string& letter) {
  const auto n = static_cast<std::int64_t>(items.size());
  if (n == 0) return std::nullopt;
  const std::u16string lower = lowerInUserLocale(letter);
  for (std::int64_t i = 1; i <= n; ++i) {
    const auto at = static_cast<std::size_t>(((current + i) % n + n) % n);
    if (startsWithInUserLocale(items[at], lower)) return at;
  }
  return std::nullopt;
}

// ---- the state ----

ComboImpl::ComboImpl()
    : gate_(VetoGate::optimistic(channel::kModifyVerdict)),
      caret_({.reportedCaret = [this] { return model().caretPosition; },
              .setReportedCaret = [this](std::int64_t c) { localModel().caretPosition = c; },
              .sendCaretReport = [this](const VEvent& e) { widget().sendVerifyVerify(state(), e); },
              .mounted = [this] { return mounted(); }}) {}

ComboImpl::~ComboImpl() = default;

void ComboImpl::initState() {
  CompositeImplOf::initState();
  controller_ = std::make_shared<tk::TextEditingController>(modelText());
  controllerListener_ = controller_->addListener(life_.guard([this] { reportCaret(); }));
  // A double click's word becomes the field's selection.
  wordListener_ = wordField_->addListener(life_.guard([this] {
    const FieldSelection& chosen = wordField_->value();
    // reportCaret() writes wordField_, which can call back here; comparing with the controller's
    // selection ends that round trip. A word picked in a text that has since changed is dropped,
    // as its offsets may no longer fit.
    if (!mounted() || chosen.text != controller_->text()) return;
    const tk::TextSelection selection{chosen.base, chosen.extent};
    if (selection != controller_->selection()) controller_->setSelection(selection);
  }));
  focusListener_ = focusNode_->addListener(life_.guard([this] { handleFocusChange(); }));
  KeyEditOrder::instance().registerEditor(focusNode_.get(),
                                          [this, watch = life_.watch()] { return watch.alive() && takesTyping(); });
  listKeyClaim_ = key_forwarding::addOpenListKeyClaim(
      [this, watch = life_.watch()](const tk::KeyEvent& e) { return watch.alive() && listClaimsKey(e); });
  appliedListVisible_ = model().listVisible;
  gate_->onLateVerdict = life_.guard([this](bool doit) { restoreRefusedText(doit); });
  gate_->attach(type::kCombo, stateModel()->id);
}

// The registrations with KeyEditOrder and the key claims are held outside this state, so they are
// removed before the focus node is detached. life_.end() then turns off callbacks still waiting
// elsewhere, such as the one moveHighlight() leaves for the end of a frame.
void ComboImpl::dispose() {
  gate_->detach();
  key_forwarding::removeOpenListKeyClaim(listKeyClaim_);
  controller_->removeListener(controllerListener_);
  wordField_->removeListener(wordListener_);
  KeyEditOrder::instance().unregisterEditor(focusNode_.get());
  if (focusListener_) focusNode_->removeListener(*focusListener_);
  focusListener_.reset();
  life_.end();
  focusNode_->detach();
  CompositeImplOf::dispose();
}

// Returns a reference into the model, or to a shared empty list when items is absent; it must not
// be kept across a change of the model.
const std::vector<std::u16string>& ComboImpl::items() {
  static const std::vector<std::u16string> kNone;
  const VCombo& m = model();
  return m.items ? *m.items : kNone;
}

// The first of equal items, or -1 when the text is no item, as with free text in an editable
// Combo.
std::int64_t ComboImpl::indexOfText() {
  const std::vector<std::u16string>& all = items();
  const auto at = std::find(all.begin(), all.end(), modelText());
  return at == all.end() ? -1 : static_cast<std::int64_t>(at - all.begin());
}

// ---- sizing ----

tk::TextStyle ComboImpl::textStyle(tk::BuildContext& context, const ComboThemeExtension& theme, bool enabled) {
  ColorPlace place;
  place.controlClass = SwtControlScope::nameOf(context);
  const VCombo& m = model();
  return getTextStyle(theme.comboTextStyle, m.font.get(), getComboTextColor(place, m, theme, enabled));
}

// build() and setValue() both need this size, so the last result is reused while the text, items,
// style and measuring epoch are unchanged.
tk::Size ComboImpl::maxTextSize(const tk::TextStyle& style) {
  const std::u16string text = modelText();
  const std::vector<std::u16string>& all = items();
  const std::int64_t epoch = measureEpoch();
  if (textMemo_ && textMemo_->text == text && textMemo_->items == all && textMemo_->style == style &&
      textMemo_->epoch == epoch)
    return textMemo_->size;
  const auto measure = singleLineTextSizes(style);
  tk::Size widest;
  const auto take = [&](const std::u16string& t) {
    const tk::Size s = measure(t);
    if (s.width > widest.width) widest.width = s.width + 2;
    if (s.height > widest.height) widest.height = s.height + 2;
  };
  take(text);
  for (const std::u16string& item : all) take(item);
  textMemo_ = TextMemo{text, all, style, epoch, widest};
  return widest;
}

ComboLayout ComboImpl::layoutOf(const tk::TextStyle& style) {
  return combo_layout::layoutFor(positiveSize(model()), simple(), maxTextSize(style),
                                 singleLineTextWidth(modelText(), style) + 2);
}

// ---- host state ----

void ComboImpl::setValue(const VWidget& current) {
  // New text or items alone skip the rebuild if the closed drop-down keeps its layout: the value
  // is drawn from the controller, which extraSetState() brings up to date. An open list or a
  // SIMPLE one shows the items themselves and has to be rebuilt.
  if (mounted() && lastChange && lastChange->isOnly({kItemsTag, kTextTag}) && !listShowing() && !simple() && layout_ &&
      builtStyle_ && *layout_ == layoutOf(*builtStyle_)) {
    extraSetState();
    return;
  }
  CompositeImplOf::setValue(current);
}

void ComboImpl::extraSetState() {
  if (!controller_) return;
  caret_.fromJava([this] { applyJavaState(); });
}

void ComboImpl::applyJavaState() {
  const std::u16string host = modelText();
  // A late echo must not undo newer typing: with "a" and "ab" sent, a host text of "a" that
  // arrives while the field shows "ab" is to be passed over. Equal text is not set again, since
  // that would throw the caret to the end.
  if (!echoes_.isStaleTextEcho(host, controller_->text()) && host != controller_->text())
    controller_->setValue({host, tk::TextSelection::collapsed(static_cast<std::int64_t>(host.size())), {}});
  const std::optional<bool> listVisible = model().listVisible;
  // Compared with the last state applied, by host or user, so a repeated value has no effect. A
  // change to absent closes the list.
  if (listVisible != appliedListVisible_) {
    appliedListVisible_ = listVisible;
    showList(listVisible.value_or(false));
  }
}

// ---- edits ----

void ComboImpl::handleTextChanged(const std::u16string& text) {
  if (!mounted()) return;
  // Stored before reportCaret() runs, which compares the field's text with the model's.
  localModel().text = text;
  echoes_.append(text);
  VEvent modify;
  modify.text = text;
  widget().sendModifyModify(state(), modify);
  reportCaret();
  KeyEditOrder::instance().editApplied();
}

void ComboImpl::reportCaret() {
  if (!controller_) return;
  const tk::TextEditingValue& value = controller_->value();
  wordField_->setValue(FieldSelection{value.text, value.selection.baseOffset, value.selection.extentOffset});
  caret_.reportCaret(value, value.text != modelText());
}

// After a refusal the field goes back to modelText(), with the caret at the end. The record of
// sent texts is dropped first, as it belongs to the refused edits.
void ComboImpl::restoreRefusedText(bool doit) {
  if (doit) return;
  echoes_.clearSentTextEchoes();
  const std::u16string host = modelText();
  if (!mounted() || controller_->text() == host) return;
  controller_->setValue({host, tk::TextSelection::collapsed(static_cast<std::int64_t>(host.size())), {}});
}

void ComboImpl::handleFocusChange() {
  const bool has = focusNode_->hasFocus();
  if (!mounted() || has == focused_) return;
  setState([&] { focused_ = has; });
  if (has) {
    echoes_.seedTextEchoBaseline(controller_->text());
  } else {
    echoes_.clearSentTextEchoes();
  }
  focusReport_.report(*stateModel(), has);
}

// ---- keys ----

bool ComboImpl::listClaimsKey(const tk::KeyEvent& event) {
  // A key-up goes where its key-down went, so the host never sees half a key.
  if (event.type == tk::KeyEventType::up) return claimedKeys_.erase(event.physicalKey) != 0;
  if (!mounted() || !listShowing() || !isListKey(event)) return false;
  // The key-down may close the list, as Escape does, so the release is matched against this set
  // and not against listShowing(). The physical key is stored because a modifier can change the
  // logical one in between. The action itself is left to handleOpenListKey().
  claimedKeys_.insert(event.physicalKey);
  return true;
}

tk::KeyEventResult ComboImpl::handleKey(const tk::KeyEvent& event) {
  if (event.type == tk::KeyEventType::up || simple() || !mounted()) return tk::KeyEventResult::ignored;
  const bool alt = KeyModifiers::of(event).alt;
  if (listShowing()) return handleOpenListKey(event, alt);
  if (event.logicalKey == K::f4 || (alt && event.logicalKey == K::arrowDown)) {
    toggleOverlay();
    return tk::KeyEventResult::handled;
  }
  return handleClosedListKey(event, items());
}

tk::KeyEventResult ComboImpl::handleOpenListKey(const tk::KeyEvent& event, bool alt) {
  const auto n = static_cast<std::int64_t>(items().size());
  if (isVertical(event) && !alt) {
    // An empty list keeps the arrow key but moves nothing: moveHighlight() clamps between 0 and
    // the last index, which needs at least one item.
    if (n > 0) moveHighlight(event.logicalKey == K::arrowUp ? -1 : 1);
    return tk::KeyEventResult::handled;
  }
  if (isEnter(event)) {
    pressEnter();
    return tk::KeyEventResult::handled;
  }
  if (event.logicalKey == K::escape || event.logicalKey == K::f4 || (alt && isVertical(event))) {
    toggleOverlay();
    return tk::KeyEventResult::handled;
  }
  // Letters go to the field: an open list does not pick by letter.
  return tk::KeyEventResult::ignored;
}

tk::KeyEventResult ComboImpl::handleClosedListKey(const tk::KeyEvent& event, const std::vector<std::u16string>& all) {
  if (isEnter(event)) {
    pressEnter();
    return tk::KeyEventResult::handled;
  }
  const KeyModifiers held = KeyModifiers::of(event);
  if (held.alt || held.control || held.meta) return tk::KeyEventResult::ignored;
  const std::int64_t current = indexOfText();
  const auto last = static_cast<std::int64_t>(all.size()) - 1;
  const bool ro = readOnly();
  const K key = event.logicalKey;
  std::int64_t target = 0;
  if (key == K::arrowDown) {
    target = current + 1;
  } else if (key == K::arrowUp) {
    target = current == -1 ? 0 : current - 1;
  } else if (key == K::pageDown) {
    target = current + 4;
  } else if (key == K::pageUp) {
    target = current == -1 ? 0 : current - 4;
  } else if (key == K::home || key == K::end) {
    // An editable field moves its caret with these.
    if (!ro) return tk::KeyEventResult::ignored;
    target = key == K::home ? 0 : last;
  } else {
    // Letters pick an item in a read-only Combo; in an editable one they belong to the field.
    // Codes below 32 are control characters.
    if (!ro || !event.character || event.character->size() != 1 || (*event.character)[0] < 32)
      return tk::KeyEventResult::ignored;
    const std::optional<std::size_t> found = nextStartingWith(all, current, *event.character);
    if (!found) return tk::KeyEventResult::handled;
    target = static_cast<std::int64_t>(*found);
  }
  // Must come before the clamp, whose upper bound would be -1 for an empty list.
  if (all.empty()) return tk::KeyEventResult::handled;
  // Steps past either end stop there: of 10 items with 8 current, Page Down aims at 12 and lands
  // on 9. With no current item, Down, Up and Page Up give 0 and Page Down gives 3.
  target = std::clamp<std::int64_t>(target, 0, last);
  if (target != current) onItemSelected(all[static_cast<std::size_t>(target)]);
  return tk::KeyEventResult::handled;
}

void ComboImpl::pressEnter() {
  if (!mounted() || simple()) return;
  if (!listShowing()) {
    VEvent event;
    event.text = modelText();
    widget().sendSelectionDefaultSelection(state(), event);
    return;
  }
  const std::vector<std::u16string>& all = items();
  // highlighted_ is -1 when the text was no item, and the items may have shrunk since it was set;
  // in both cases Enter just closes the list.
  if (highlighted_ >= 0 && highlighted_ < static_cast<std::int64_t>(all.size())) {
    onItemSelected(all[static_cast<std::size_t>(highlighted_)]);
  } else {
    toggleOverlay();
  }
}

void ComboImpl::moveHighlight(std::int64_t by) {
  const auto last = static_cast<std::int64_t>(items().size()) - 1;
  setHighlighted(std::clamp<std::int64_t>(highlighted_ + by, 0, last));
  tk::WidgetsBinding& binding = tk::WidgetsBinding::instance();
  // highlightKey_ reaches the newly highlighted row with the next build, so scrolling waits until
  // that frame is done. The frame is asked for explicitly, because at either end of the list
  // setHighlighted() changes nothing and would not cause one.
  binding.addPostFrameCallback(life_.guard([this](tk::Micros) { revealHighlight(); }));
  binding.scheduleFrame();
}

// Scrolls the list so that the highlighted row shows whole.
void ComboImpl::revealHighlight() {
  tk::BuildContext* row = highlightKey_->currentContext();
  auto* box = dynamic_cast<tk::RenderBox*>(highlightKey_->currentRenderObject());
  if (!mounted() || row == nullptr || box == nullptr || !box->attached() || !box->hasSize()) return;
  tk::ScrollableState* list = tk::ScrollableState::of(*row);
  tk::RenderBox* viewport = list != nullptr ? list->viewportBox() : nullptr;
  if (viewport == nullptr || !viewport->hasSize()) return;
  const tk::Rect shown = box->getTransformTo(viewport).mapRect(box->paintBounds());
  const double height = viewport->size().height;
  // The scroll needed to show the row: in a viewport 200 high, a row from 190 to 226 needs 26. The
  // min with shown.top matters for a row taller than the viewport, where it stops once the row's
  // top is at the upper edge.
  double by = 0;
  if (shown.top < 0) {
    by = shown.top;
  } else if (shown.bottom > height) {
    by = std::min(shown.bottom - height, shown.top);
  }
  if (by != 0) list->position()->jumpTo(list->position()->pixels() + by);
}

// ---- the list ----

void ComboImpl::setListOpen(bool open) {
  if (open == listShowing()) return;
  setState([&] {
    localModel().listVisible = open;
    // The host's next listVisible is measured against what the user did.
    appliedListVisible_ = open;
    showList(open);
  });
  VEvent event;
  event.detail = open ? 1 : 0;
  WidgetSwt::sendEvent(state(), channel::kListVisible, &event);
}

void ComboImpl::showList(bool show) {
  if (show == listShowing()) return;
  if (show) {
    // Set before show(), so that the list's first build marks the item equal to the text, or no
    // row for -1.
    highlighted_ = indexOfText();
    overlay_->show();
  } else {
    overlay_->hide();
  }
}

void ComboImpl::toggleOverlay() {
  const bool open = !listShowing();
  // The focus comes first, so that arrows, Enter and Escape reach handleKey() while the list is
  // open.
  if (open) focusNode_->requestFocus();
  setListOpen(open);
}

void ComboImpl::onItemSelected(const std::u16string& item) {
  // The host hears that the list closed before it hears of the selection. If the list is not
  // showing, no list event goes out.
  setListOpen(false);
  selectKeepingListOpen(item);
}

void ComboImpl::selectKeepingListOpen(const std::u16string& item) {
  if (!mounted()) return;
  setState([&] {
    // The model gets the text before the controller does: setText() can run the controller's
    // listener, and reportCaret() would then find the field's text differing from the model's.
    localModel().text = item;
    controller_->setText(item);
  });
  VEvent event;
  event.text = item;
  widget().sendSelectionSelection(state(), event);
}

void ComboImpl::setHighlighted(std::int64_t index) {
  if (!mounted() || index == highlighted_) return;
  setState([&] { highlighted_ = index; });
}

}  // namespace kestrel
