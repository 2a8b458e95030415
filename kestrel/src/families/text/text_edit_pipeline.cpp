/*
 * Takes each proposed change of a text field to the host and to undo, either at once or after the
 * host has answered. gateTextField and gateLines receive the old and the proposed value, have
 * undoRecorder prepare the undo step, and return the new value when the gate is not armed. When it
 * is armed they return the old value and pass the change to holdEdit: one proposal stands in
 * pending_, later ones queue in held_, and proposeHeld works them off after the answer.
 * TextEditKindDispatcher supplies the kind of an edit for undo, so keyDown must run before the
 * edit that the key causes. Undo's own changes enter through applyUndo and pass the same gates.
 */
#include "kestrel/src/families/text/text_edit_pipeline.h"

#include <algorithm>

#include "kestrel/src/comm/recurring_capacity.h"
#include "kestrel/src/controls/composite_tessel.h"
#include "kestrel/src/editing/line_editor.h"
#include "kestrel/src/families/text/text_tessel.h"
#include "kestrel/src/input/key_edit_order.h"
#include "toolkit/text/text_segments.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/text_editing_intents.h"

namespace kestrel {
namespace {

// The offset must not be negative: the cast would turn it into a huge index.
std::size_t at(std::int64_t offset) { return static_cast<std::size_t>(offset); }
std::int64_t lengthOf(const std::u16string& text) { return static_cast<std::int64_t>(text.size()); }

// An editing action of the editor, reached through the dispatcher: the
// action that the editor installs above its node does the work.
class DispatchedAction final : public tk::Action {
 public:
  // Dispatcher and node are held by reference, so both must outlive the action, which the node's
  // own action table shares.
  DispatchedAction(TextEditKindDispatcher& kinds, tk::FocusNode& node) : kinds_(kinds), node_(node) {}
  bool isEnabled(const tk::Intent& intent) const override {
    const std::shared_ptr<tk::Action> inner = innerFor(intent);
    return inner && inner->isEnabled(intent);
  }
  bool consumesKey(const tk::Intent& intent) const override {
    const std::shared_ptr<tk::Action> inner = innerFor(intent);
    // Without an inner action this is true although isEnabled is false; otherwise the inner action
    // decides both.
    return !inner || inner->consumesKey(intent);
  }
  std::any invoke(const tk::Intent& intent) override {
    const std::shared_ptr<tk::Action> inner = innerFor(intent);
    return inner ? kinds_.invokeAction(*inner, intent) : std::any{};
  }

 private:
  std::shared_ptr<tk::Action> innerFor(const tk::Intent& intent) const {
    // Looked up anew on each call and from the parent upward, which passes over the actions that
    // route put on the node itself. A node without a parent has no inner action, and invoke then
    // returns an empty result.
    return node_.parent() == nullptr ? nullptr : tk::Actions::find(node_.parent(), intent);
  }
  TextEditKindDispatcher& kinds_;
  tk::FocusNode& node_;
};

}  // namespace

// Finds the one replaced range by stripping the common prefix and suffix. The selections bound
// both, because equal neighbours make the text alone ambiguous: "aa" with the caret at 1 becoming
// "aaa" with the caret at 2 gives an insertion at 1, while the bare comparison would run on and
// report it at 2.
TextEdit editBetween(const std::u16string& oldText, const tk::TextSelection& oldSelection,
                     const std::u16string& newText, const tk::TextSelection& newSelection) {
  const std::int64_t oldLength = lengthOf(oldText), newLength = lengthOf(newText);
  const std::int64_t n = std::min(oldLength, newLength);
  std::int64_t prefixLimit = n, suffixLimit = n;
  if (oldSelection.isValid() && newSelection.isValid()) {
    // The common prefix may not reach past the start of either selection, nor the common suffix
    // back over the end of either one. With an invalid selection on either side only the shorter
    // length limits them.
    prefixLimit = std::min({n, oldSelection.start(), newSelection.start()});
    suffixLimit = std::min({n, oldLength - oldSelection.end(), newLength - newSelection.end()});
  }
  prefixLimit = std::max<std::int64_t>(prefixLimit, 0);
  std::int64_t p = 0;
  while (p < prefixLimit && oldText[at(p)] == newText[at(p)]) ++p;
  // The suffix gets only what the prefix left of the shorter text, so the two cannot overlap. "aa"
  // becoming "a" without selections has p = 1 and a suffix limit of 0, so one "a" is removed at 1.
  const std::int64_t qLimit = std::max<std::int64_t>(std::min(suffixLimit, n - p), 0);
  std::int64_t q = 0;
  while (q < qLimit && oldText[at(oldLength - 1 - q)] == newText[at(newLength - 1 - q)]) ++q;
  return {p, oldText.substr(at(p), at(oldLength - q - p)), newText.substr(at(p), at(newLength - q - p))};
}

// Stores the edit as distances from the selection, not as offsets, so that it can be replayed on a
// text that has changed meanwhile. Backspace in "abc" at caret 3 removes one unit before the
// selection, none after it, and puts the new caret at the start of the replaced range.
EditAtSelection EditAtSelection::between(const std::u16string& oldText, tk::TextSelection const& oldSelection,
                                         const std::u16string& newText, const tk::TextSelection& newSelection) {
  TextEdit e = editBetween(oldText, oldSelection, newText, newSelection);
  const std::int64_t removedEnd = e.start + lengthOf(e.removed);
  // Without a valid old selection the edit counts as made with a caret at the end of what it
  // removed.
  const tk::TextSelection was = oldSelection.isValid() ? oldSelection : tk::TextSelection::collapsed(removedEnd);
  const tk::TextSelection now =
      newSelection.isValid() ? newSelection : tk::TextSelection::collapsed(e.start + lengthOf(e.inserted));
  return {was.start() - e.start, removedEnd - was.end(), std::move(e.inserted), now.baseOffset - e.start,
          now.extentOffset - e.start};
}

// Replays the edit at the given selection, or at the end of the text if that is invalid. The
// backspace with one unit before the caret, on "xyzw" with the caret at 2, replaces the range 1 to
// 2 and gives "xzw" with the caret at 1. All offsets are clamped, so a text too short for the edit
// loses less instead of failing.
std::pair<std::u16string, tk::TextSelection> EditAtSelection::on(const std::u16string& text,
                                                                 tk::TextSelection selection) const {
  const std::int64_t length = lengthOf(text);
  if (!selection.isValid()) selection = tk::TextSelection::collapsed(length);
  const std::int64_t from = std::clamp<std::int64_t>(selection.start() - before, 0, length);
  const std::int64_t to = std::clamp<std::int64_t>(selection.end() + after, from, length);
  std::u16string next = text.substr(0, at(from)) + inserted + text.substr(at(to));
  const std::int64_t nextLength = lengthOf(next);
  const std::int64_t b = std::clamp<std::int64_t>(from + base, 0, nextLength);
  const std::int64_t x = std::clamp<std::int64_t>(from + extent, 0, nextLength);
  // The selection comes back in ascending order, so a backward one loses its direction here.
  return {std::move(next), {std::min(b, x), std::max(b, x)}};
}

// ---- edit kinds ----

void TextEditKindDispatcher::keyDown(const tk::KeyEvent& event, const tk::HardwareKeyboard& keyboard) {
  // A key's release leaves the hint of its press in place, for an edit that arrives after the
  // release.
  if (event.type == tk::KeyEventType::up) return;
  using K = tk::LogicalKeyboardKey;
  pastePending_ = false;
  const bool command = keyboard.isControlPressed() || keyboard.isMetaPressed();
  // Each press or repeat replaces the hint of the one before, also with none, so that a key that
  // caused no edit does not colour a later one.
  hint_.reset();
  if (event.logicalKey == K::keyX && command) {
    hint_ = TextEditKind::cut;
  } else if (event.logicalKey == K::keyV && command) {
    hint_ = TextEditKind::other;
  } else if (event.logicalKey == K::backspace) {
    // With Control, Meta or Alt, Backspace is not classed as a plain one.
    hint_ = command || keyboard.isAltPressed() ? TextEditKind::other : TextEditKind::backspace;
  } else if (event.logicalKey == K::delete_) {
    hint_ = TextEditKind::other;
  }
}

// Runs the action with its kind forced on the edits made inside the call. A nested call keeps the
// kind of the outermost one that had any.
std::any TextEditKindDispatcher::invokeAction(tk::Action& action, const tk::Intent& intent) {
  const std::optional<TextEditKind> was = forced_;
  if (!forced_) forced_ = kindOf(intent);
  // Outlives the call, unlike the forced kind: an edit of the paste that arrives after invoke has
  // returned is still classed as other. The next key press or the edit that uses it clears it.
  if (dynamic_cast<const tk::PasteTextIntent*>(&intent) != nullptr) pastePending_ = true;
  // Restored by a destructor, so an exception from the action does not leave its kind forced on
  // later edits.
  struct Restore {
    std::optional<TextEditKind>& forced;
    std::optional<TextEditKind> was;
    ~Restore() { forced = was; }
  } restore{forced_, was};
  return action.invoke(intent);
}

// Only a deletion backward by one character is a backspace; by word or forward it is other.
// Intents not listed, such as select all and copy, force nothing and leave the choice to
// kindOfEdit.
std::optional<TextEditKind> TextEditKindDispatcher::kindOf(const tk::Intent& intent) {
  if (const auto* d = dynamic_cast<const tk::DeleteTextIntent*>(&intent))
    return d->movement == tk::CaretMovement::character && !d->forward ? TextEditKind::backspace : TextEditKind::other;
  if (dynamic_cast<const tk::CutSelectionTextIntent*>(&intent) != nullptr) return TextEditKind::cut;
  if (dynamic_cast<const tk::MoveCaretIntent*>(&intent) != nullptr ||
      dynamic_cast<const LinePageMoveIntent*>(&intent) != nullptr ||
      dynamic_cast<const TransposeCharactersIntent*>(&intent) != nullptr ||
      dynamic_cast<const tk::PasteTextIntent*>(&intent) != nullptr)
    return TextEditKind::other;
  return std::nullopt;
}

// Classes an edit by the first source that knows: the running action, a pending paste, the key's
// hint, then the shape of the edit. It uses up the hint and possibly the pending paste, so it must
// be called once for an edit.
TextEditKind TextEditKindDispatcher::kindOfEdit(const std::u16string& removed, const std::u16string& inserted,
                                                bool composed, bool atSelectionEnd, bool collapsed) {
  const std::optional<TextEditKind> hint = hint_;
  hint_.reset();
  if (forced_) return *forced_;
  if (pastePending_) {
    pastePending_ = false;
    return TextEditKind::other;
  }
  // A composed edit comes from the input method, so the key's hint does not apply to it and it
  // counts as typing.
  if (hint && !composed) return *hint;
  if (composed) return TextEditKind::typing;
  // One grapheme cluster is typing even when it is several code units long or replaces a
  // selection; more at once is other.
  if (!inserted.empty()) return tk::graphemeCount(inserted) == 1 ? TextEditKind::typing : TextEditKind::other;
  // A removal that does not end where the selection ended was not made backward from the caret.
  if (!atSelectionEnd) return TextEditKind::other;
  if (!collapsed) return TextEditKind::backspace;
  return tk::graphemeCount(removed) == 1 ? TextEditKind::backspace : TextEditKind::other;
}

// One action serves all these intents; each call finds the inner action by the intent it is given.
void TextEditKindDispatcher::route(tk::FocusNode& node) {
  const auto routed = std::make_shared<DispatchedAction>(*this, node);
  node.actions.set<tk::MoveCaretIntent>(routed);
  node.actions.set<tk::DeleteTextIntent>(routed);
  node.actions.set<tk::SelectAllTextIntent>(routed);
  node.actions.set<tk::CopySelectionTextIntent>(routed);
  node.actions.set<tk::CutSelectionTextIntent>(routed);
  node.actions.set<tk::PasteTextIntent>(routed);
  node.actions.set<LinePageMoveIntent>(routed);
  node.actions.set<TransposeCharactersIntent>(routed);
}

// ---- the pipeline of TextImpl ----

namespace {

// The value cut so that the text holds at most `most` grapheme clusters:
// of what it inserts, as much as fits. A change that does not grow passes.
tk::TextEditingValue limited(const tk::TextEditingValue& before, const tk::TextEditingValue& proposed,
                             std::int64_t most) {
  // The length is compared in UTF-16 units and the limit in grapheme clusters. A text already over
  // the limit can thus still be shortened or have its characters replaced.
  if (proposed.text.size() <= before.text.size() || tk::graphemeCount(proposed.text) <= most) return proposed;
  const CommonEnds ends = commonEnds(before.text, proposed.text);
  const std::u16string& b = proposed.text;
  std::int64_t prefix = ends.prefix, suffix = ends.suffix;
  // Never between the halves of a pair.
  if (prefix > 0 && b[at(prefix - 1)] >= 0xD800 && b[at(prefix - 1)] <= 0xDBFF) --prefix;
  // A suffix that opens with the second half of a surrogate pair gives that half to the inserted
  // part, so the pair is kept or cut as a whole.
  if (suffix > 0 && b[b.size() - at(suffix)] >= 0xDC00 && b[b.size() - at(suffix)] <= 0xDFFF) --suffix;
  const std::u16string head = b.substr(0, at(prefix)), tail = b.substr(b.size() - at(suffix));
  const std::u16string inserted = b.substr(at(prefix), b.size() - at(prefix) - at(suffix));
  // With a limit of 3, "ab" becoming "aXYb" has "a" and "b" as its ends, which leaves room for 1,
  // so the result is "aXb" with the caret at 2. Ends that already fill the limit leave no room,
  // and nothing is inserted.
  const std::int64_t room = std::max<std::int64_t>(most - tk::graphemeCount(head + tail), 0);
  const std::u16string fitted(tk::firstGraphemes(inserted, room));
  tk::TextEditingValue cut;
  cut.text = head + fitted + tail;
  cut.selection = tk::TextSelection::collapsed(lengthOf(head) + lengthOf(fitted));
  return cut.text == before.text ? before : cut;
}

bool hasBreak(const std::u16string& text) { return text.find_first_of(u"\r\n") != std::u16string::npos; }

}  // namespace

// Returns the value the field is to show: the proposal, a trimmed form of it, or the value before
// when the change is submitted as Enter or held by the gate. Breaks go first, then the limit, then
// the gate.
tk::TextEditingValue TextImpl::gateTextField(const tk::TextEditingValue& before, const tk::TextEditingValue& input) {
  tk::TextEditingValue proposed = input;
  if ((!multi() || password()) && hasBreak(proposed.text)) {
    // A lone break typed at the caret is Enter; any other break that
    // reaches one line is dropped and the rest is an ordinary edit.
    const CommonEnds ends = commonEnds(before.text, proposed.text);
    const std::int64_t insertedEnd = lengthOf(proposed.text) - ends.suffix;
    const std::u16string inserted = proposed.text.substr(at(ends.prefix), at(insertedEnd - ends.prefix));
    // The break must have replaced exactly the old selection, in a text without breaks; a pasted
    // "a\n" or a break elsewhere is therefore filtered and not submitted.
    const bool lone = (inserted == u"\n" || inserted == u"\r\n" || inserted == u"\r") && !hasBreak(before.text) &&
                      ends.prefix == before.selection.start() &&
                      lengthOf(before.text) - ends.suffix == before.selection.end();
    if (lone) {
      // Submitting waits for a microtask, so it runs after this filter has returned; the guard and
      // the check for mounted cover a Text that goes away before that.
      tk::Loop::current().scheduleMicrotask(life_.guard([this] {
        if (mounted()) handleSubmitted();
      }));
      return before;
    }
    tk::TextEditingValue kept;
    std::int64_t caret = proposed.selection.extentOffset;
    for (std::size_t i = 0; i < proposed.text.size(); ++i) {
      const char16_t c = proposed.text[i];
      if (c == u'\n' || c == u'\r') {
        // Each break dropped before the caret moves it back by one unit: "ab\ncd" with the caret
        // at 5 becomes "abcd" with the caret at 4. A "\r\n" counts as two.
        if (static_cast<std::int64_t>(i) < proposed.selection.extentOffset) --caret;
        continue;
      }
      kept.text.push_back(c);
    }
    kept.selection = tk::TextSelection::collapsed(std::clamp<std::int64_t>(caret, 0, lengthOf(kept.text)));
    proposed = std::move(kept);
  }
  // The limit is taken here, so that what the host is asked about is what would show.
  if (const auto& limit = model().textLimit; limit && *limit > 0) proposed = limited(before, proposed, *limit);
  // A change of selection or composing range alone needs no consent from the host.
  if (proposed.text == before.text) return proposed;
  const tk::TextEditingValue old = controller_->javaValue();
  return gateEdit(old, controller_->hostValueOf(proposed)) ? proposed : before;
}

// True means the caller may show the new text now. False means the old text stays and the change
// arrives later through the closure given to holdEdit, if the host agrees.
bool TextImpl::gateEdit(const tk::TextEditingValue& old, const tk::TextEditingValue& next) {
  if (old.text == next.text) return true;
  // A single-line change with a break is gated like any other: the field's
  // filter has taken the breaks out before, and applyUndo puts back only
  // what the field once held.
  std::function<void()> undo = undoRecorder(old.text, old.selection, next.text, next.selection, next.composing);
  // The undo step is prepared before this branch because its kind depends on the key hint of this
  // moment, but it is recorded only once the edit takes effect.
  if (gate_->armed()) {
    holdEdit(old.text, old.selection, next.text, next.selection, life_.guard([this, next] {
      // The field may have switched to the line editor while the answer was awaited; this value
      // then no longer belongs to it.
      if (usesLines()) return;
      controller_->setJavaValue(next);
    }),
             std::move(undo));
    return false;
  }
  if (undo) undo();
  return true;
}

// The counterpart of gateEdit for the line editor: returns next to let it through, or old to keep
// the field as it is while the host is asked.
LineEditValue TextImpl::gateLines(const LineEditValue& old, const LineEditValue& next) {
  if (old.document() == next.document()) return next;
  std::optional<KnownEdit> known;
  const LineDocument& document = *next.document();
  const std::u16string& was = old.document()->text();
  if (document.isSuccessorOf(*old.document())) {
    // A direct successor knows its own changed range, which spares undoRecorder the search for it
    // in a long text.
    known = KnownEdit{document.changeStart(), document.changeEnd(), document.insertedLength()};
    // Only the replaced range can differ: a long text is not compared whole.
    const std::int64_t removed = known->end - known->start;
    // Replacing "abc" by "abc" makes a new document with the same text; nothing is gated or
    // recorded then.
    if (removed == known->insertedLength &&
        std::u16string_view(was).substr(at(known->start), at(removed)) ==
            std::u16string_view(document.text()).substr(at(known->start), at(removed)))
      return next;
  } else if (was == document.text()) {
    return next;
  }
  std::function<void()> undo =
      undoRecorder(was, old.selection(), document.text(), next.selection(), next.composing(), known);
  if (gate_->armed()) {
    holdEdit(old.document()->text(), old.selection(), document.text(), next.selection(), life_.guard([this, next] {
      // The composing range is emptied, as the composition it belonged to may be over when the
      // answer comes.
      if (lines_) lines_->setValue(next.copyWith(next.selection(), tk::TextRange::empty()));
    }),
             std::move(undo));
    return old;
  }
  if (undo) undo();
  return next;
}

// Brings the model up to the editor's text and then reports it; sendLinesModify borrows the
// model's buffer that was just filled.
void TextImpl::handleLinesChanged(const std::u16string& text) {
  if (!mounted() || !lines_) return;
  // Into the model's own buffer: a long text's echo left one of about its size.
  std::optional<std::u16string>& shown = localModel().text;
  if (!shown) shown.emplace();
  const TextEcho echo = assignWithEcho(*shown, text);
  sendLinesModify(*shown, echo, lines_->selection().baseOffset);
}

void TextImpl::holdEdit(const std::u16string& oldText, const tk::TextSelection& oldSelection,
                        const std::u16string& newText, const tk::TextSelection& newSelection,
                        std::function<void()> apply, std::function<void()> undo) {
  // Only one edit is before the host at a time. A later one is kept relative to its selection,
  // since the answer to the first decides which text it will meet; its apply and undo closures are
  // dropped here and built anew in proposeHeld.
  if (!pending_) {
    proposeModify(std::make_shared<ProposedEdit>(
        ProposedEdit{newText, newSelection.baseOffset, std::move(apply), std::move(undo)}));
    return;
  }
  held_.push_back(EditAtSelection::between(oldText, oldSelection, newText, newSelection));
}

void TextImpl::proposeModify(std::shared_ptr<ProposedEdit> edit) {
  pending_ = edit;
  // Shared with the answer's closure, which may run after this function has returned or while
  // sendModify is still running.
  struct Flags {
    bool sent = false;
    bool settled = false;
  };
  const auto flags = std::make_shared<Flags>();
  // The callback is registered before the Modify goes out, so that an answer given during the
  // sending finds it.
  gate_->propose(life_.guard([this, edit, flags](bool doit) {
    // An answer for an edit that dropHeldEdits has discarded, or that is no longer the pending
    // one, is ignored.
    if (pending_ != edit) return;
    pending_.reset();
    if (!doit) {
      // Refused: the field still shows the old text, so only the memory of the sent text has to
      // go.
      echoes_.clearSentTextEchoes();
    } else if (mounted()) {
      // The field changes first, then the model, and undo is recorded last, for an edit that has
      // really taken effect.
      edit->apply();
      localModel().text = edit->text;
      if (edit->undo) edit->undo();
    }
    flags->settled = true;
    // An answer that comes before the sending is finished only sets settled; the next edit is then
    // proposed below, after sendModify has returned, so two sends do not nest.
    if (flags->sent) proposeHeld();
  }));
  sendModify(edit->text, edit->caret);
  flags->sent = true;
  if (flags->settled) proposeHeld();
}

// Replays the queue in order on the text as it now stands, until an edit must wait for the host
// again. The pending check stops the loop while a proposal is open.
void TextImpl::proposeHeld() {
  while (!held_.empty() && !pending_ && mounted()) {
    const EditAtSelection edit = std::move(held_.front());
    held_.erase(held_.begin());
    const bool lines = usesLines();
    const std::u16string current = lines ? ensureLines().text() : controller_->hostText();
    const tk::TextSelection selection = lines ? tk::TextSelection(lines_->selection()) : controller_->javaSelection();
    auto [text, next] = edit.on(current, selection);
    // An edit may have lost its effect, such as a backspace whose caret now stands at the start of
    // the text.
    if (text == current) continue;
    std::function<void()> undo = undoRecorder(current, selection, text, next, tk::TextRange::empty());
    std::function<void()> apply = life_.guard([this, lines, text, next] {
      if (lines) {
        if (lines_) lines_->setValue(lines_->value().editedTo(text, LineSelection(next)));
      } else {
        controller_->setJavaValue({text, next, {}});
      }
    });
    if (gate_->armed()) {
      proposeModify(std::make_shared<ProposedEdit>(ProposedEdit{text, next.baseOffset, apply, std::move(undo)}));
      return;
    }
    // The gate has been disarmed since the edit was queued: it takes effect without asking, is
    // reported, and the loop goes on with the next one.
    apply();
    localModel().text = text;
    if (undo) undo();
    sendModify(text, next.baseOffset);
  }
}

void TextImpl::sendModify(const std::u16string& text, std::int64_t caret) {
  modifyEcho_ = echoes_.append(text);
  // Only sendLinesModify has a document to remember; one from an earlier line edit must not stand
  // for this text.
  modifyDocument_.reset();
  // The event is kept between Modifies: a long text's next one finds its
  // buffer allocated (the event is written out at once).
  VEvent& event = modifyEvent_;
  if (!event.text) event.text.emplace();
  event.text->assign(text);
  event.start = caret;
  widget().sendModifyModify(state(), event);
  KeyEditOrder::instance().editApplied();
}

// Lends the model's text to the event by swapping buffers, so a long text is not copied. During
// the sending the lent string holds the event's former content, so it must not be read as the
// model's text until giveBack has swapped it back.
void TextImpl::sendLinesModify(std::u16string& lent, const TextEcho& echo, std::int64_t caret) {
  modifyEcho_ = echoes_.append(echo);
  modifyDocument_ = lines_->value().document();
  VEvent& event = modifyEvent_;
  if (!event.text) event.text.emplace();
  // The event is written out at once, so the buffer goes back right after.
  event.text->swap(lent);
  event.start = caret;
  struct Return {
    std::u16string& from;
    std::u16string& to;
    ~Return() { from.swap(to); }
  } giveBack{*event.text, lent};
  widget().sendModifyModify(state(), event);
  KeyEditOrder::instance().editApplied();
}

// After a refusal, puts the model's text back into a field that already shows the edit. The caret
// goes to the end, but only when the text differs; otherwise the field and its caret are left
// alone.
void TextImpl::revertOptimisticEdit(bool doit) {
  if (doit) return;
  echoes_.clearSentTextEchoes();
  if (!mounted()) return;
  const std::u16string text = model().text.value_or(u"");
  const tk::TextSelection end = tk::TextSelection::collapsed(lengthOf(text));
  caret_.fromJava([&] {
    if (usesLines()) {
      if (lines_ && lines_->text() != text) lines_->setValue(lines_->value().editedTo(text, LineSelection(end)));
    } else if (controller_->hostText() != text) {
      controller_->setJavaValue({text, end, {}});
    }
  });
}

void TextImpl::dropHeldEdits() {
  gate_->setArmed(false);
  // With no pending edit, the answer still to come finds no match in proposeModify and does
  // nothing.
  pending_.reset();
  held_.clear();
  baseline_.reset();
}

// Returns a closure that records the change, or an empty one when there is nothing to record. The
// range and the kind are settled now, while the key hint is fresh; the caller runs the closure
// when the edit takes effect.
std::function<void()> TextImpl::undoRecorder(const std::u16string& oldText, const tk::TextSelection& oldSelection,
                                             const std::u16string& newText, const tk::TextSelection& newSelection,
                                             const tk::TextRange& composing, std::optional<KnownEdit> known) {
  // A change made by undo itself must not become a new undo step.
  if (undoInProgress_) return {};
  if (composing.isValid() && !composing.isCollapsed()) {
    // While a composition runs, only the state before its first change is kept. From an empty
    // text, "n", then "ni", then a committed "X" give one step that inserts "X".
    if (!baseline_) baseline_ = Baseline{oldText, oldSelection};
    return {};
  }
  // The baseline of a composition, else the text before this change (not copied: it may be long).
  const bool composed = baseline_.has_value();
  const std::optional<Baseline> remembered = std::move(baseline_);
  // Needed after the move: a moved-from optional still counts as holding a value.
  baseline_.reset();
  const std::u16string& baseText = composed ? remembered->text : oldText;
  const tk::TextSelection& baseSelection = composed ? remembered->selection : oldSelection;
  TextEdit edit;
  // The known range describes only the last change, so after a composition the edit is worked out
  // against the baseline instead.
  if (composed || !known) {
    if (baseText == newText) return {};
    edit = editBetween(baseText, baseSelection, newText, newSelection);
  } else {
    edit.start = known->start;
    edit.removed = baseText.substr(at(known->start), at(known->end - known->start));
    edit.inserted = newText.substr(at(known->start), at(known->insertedLength));
    if (edit.removed == edit.inserted) return {};
  }
  const bool collapsed = !baseSelection.isValid() || baseSelection.isCollapsed();
  // Tells a backward removal from a forward one. In "abc" with the caret at 2, Backspace removes 1
  // to 2 and ends at the caret, while a forward delete removes 2 to 3 and does not.
  const bool atSelectionEnd = baseSelection.isValid() && edit.start + lengthOf(edit.removed) == baseSelection.end();
  const TextEditKind kind = kinds_.kindOfEdit(edit.removed, edit.inserted, composed, atSelectionEnd, collapsed);
  lastKind_ = kind;
  return life_.guard([this, edit = std::move(edit), kind, collapsed] {
    if (mounted()) undoModel().edited(*this, edit.start, edit.removed, edit.inserted, kind, collapsed);
  });
}

// ---- the host's API edits ----

std::int64_t TextImpl::largestApiEdit() {
  // The edits are a flat list of threes that begin with the edit's number. An incomplete last
  // group is ignored: 7 entries give two edits. Without edits the result is 0.
  std::int64_t largest = 0;
  if (const auto& edits = model().edits)
    for (std::size_t j = 0; 3 * j + 2 < edits->size(); ++j) largest = std::max(largest, (*edits)[3 * j]);
  return largest;
}

void TextImpl::applyApiEdits() {
  const VText& m = model();
  if (!m.edits) return;
  const std::vector<std::int64_t>& edits = *m.edits;
  const auto textAt = [&m](std::size_t i) -> std::u16string {
    return m.editTexts && i < m.editTexts->size() ? (*m.editTexts)[i] : std::u16string();
  };
  for (std::size_t j = 0; 3 * j + 2 < edits.size(); ++j) {
    const std::int64_t number = edits[3 * j];
    // Edits already applied may still stand in the model. With 5 applied last, the numbers 4, 5
    // and 6 lead to the third edit alone, which takes texts 4 and 5 of the list.
    if (number <= lastApiEdit_) continue;
    // Raised before the edit is carried out and also for an unknown code, so neither is taken up
    // again.
    lastApiEdit_ = number;
    // An unknown code is skipped; its two texts are still its own.
    const std::optional<TextApiEdit> kind = textApiEditOf(edits[3 * j + 1]);
    if (!kind) continue;
    undoModel().api(*this, *kind, edits[3 * j + 2], textAt(2 * j), textAt(2 * j + 1));
  }
}

// ---- undo ----

TextUndo& TextImpl::undoModel() {
  // Searched when first needed: a Text at rest never asks.
  if (mounted()) findShell(context());
  return TextUndo::of(*this, shellKey_, currentTextUndoFlavor());
}

// Reads whichever editor exists and creates none; before there is a controller the text is empty.
std::u16string TextImpl::undoText() const {
  if (lines_ && usesLines_.value_or(false)) return lines_->text();
  return controller_ ? controller_->hostText() : std::u16string();
}

bool TextImpl::undoReadOnly() const { return const_cast<TextImpl*>(this)->readOnly(); }
bool TextImpl::undoSingleLine() const { return !const_cast<TextImpl*>(this)->multi(); }
bool TextImpl::undoFocused() const { return liveNode_->hasFocus(); }
// The lifetime is checked first, so mounted is not asked once it has ended.
bool TextImpl::undoMounted() const { return life_.alive() && const_cast<TextImpl*>(this)->mounted(); }
tk::Lifetime::Watch TextImpl::undoLifetime() const { return life_.watch(); }

// Replaces the range from start to end, in UTF-16 units of the current text. In the plain field
// neither offset may lie beyond the text, or substr throws.
void TextImpl::applyUndo(std::int64_t start, std::int64_t end, std::u16string_view text, tk::TextSelection selection) {
  if (!mounted()) return;
  undoInProgress_ = true;
  struct Flag {
    bool& on;
    ~Flag() { on = false; }
  } flag{undoInProgress_};
  if (usesLines()) {
    const LineEditValue current = ensureLines().value();
    const LineEditValue next = current.replaced({start, end}, text, LineSelection(selection));
    // Another value coming back means the host is being asked; the change and its report then come
    // with the answer, not from here.
    if (gateLines(current, next) == next) {
      lines_->setValue(next);
      handleLinesChanged(lines_->text());
    }
    return;
  }
  const tk::TextEditingValue old = controller_->javaValue();
  tk::TextEditingValue next = old;
  next.text = old.text.substr(0, at(start)) + std::u16string(text) + old.text.substr(at(end));
  next.selection = selection;
  next.composing = {};
  if (!gateEdit(old, next)) return;
  controller_->setJavaValue(next);
  handleTextChanged(controller_->hostText());
}

tk::KeyEventResult TextImpl::undoKeys(const tk::KeyEvent& event) {
  switch (textUndoIntentFor(currentTextUndoFlavor(), event, tk::HardwareKeyboard::instance())) {
    case TextUndoIntent::none: return tk::KeyEventResult::ignored;
    // The key is still reported as handled, so it goes no further although nothing is undone.
    case TextUndoIntent::noUndo: break;
    case TextUndoIntent::undo:
      if (mounted()) undoModel().undo(*this);
      break;
    case TextUndoIntent::redo:
      if (mounted()) undoModel().redo(*this);
      break;
  }
  return tk::KeyEventResult::handled;
}

tk::FocusNode::KeyHandler TextImpl::undoKeyHandler() {
  // The watch is asked before this is touched, since the handler can outlive the Text.
  return [this, watch = life_.watch()](tk::FocusNode&, const tk::KeyEvent& e) {
    return watch.alive() ? undoKeys(e) : tk::KeyEventResult::ignored;
  };
}

tk::WidgetPtr TextImpl::withUndo(tk::WidgetPtr editor) {
  return tk::make<tk::Focus>(
      tk::FocusOptions{
          .debugLabel = "Text undo", .canRequestFocus = false, .skipTraversal = true, .onKeyEvent = undoKeyHandler()},
      std::move(editor));
}

void TextImpl::findShell(tk::BuildContext& context) {
  // The ancestors change only when the Text moves (activate) or its Shell goes.
  if (shellSearched_ && (!shellKey_ || shellKey_->life.alive())) return;
  shellSearched_ = true;
  shellKey_.reset();
  context.visitAncestors([this](tk::Element& e) {
    auto* element = dynamic_cast<tk::StatefulElement*>(&e);
    auto* composite = element == nullptr ? nullptr : dynamic_cast<CompositeImpl*>(&element->state());
    if (composite == nullptr || composite->stateModel() == nullptr ||
        composite->stateModel()->wireType() != type::kShell)
      return true;
    shellKey_ = TextUndoKey{composite, composite->lifeWatch()};
    // Stops at the nearest Shell, so with nested ones the innermost gives the undo key.
    return false;
  });
}

void TextImpl::activate() {
  ControlImplOf::activate();
  // The Text may now have other ancestors. The old key stays until findShell next runs and
  // replaces it.
  shellSearched_ = false;
}

}  // namespace kestrel
