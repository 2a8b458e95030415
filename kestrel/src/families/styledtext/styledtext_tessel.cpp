/*
 * Keeps one StyledText control in step with its host and turns its model into widgets. A host
 * message either edits the model's text in place or asks for the whole text again, and a new model
 * version drops the local caret, selection and style index edits. Both mark the shape stale; build
 * makes the shape afresh from model, styles and local edits, then lays out the text slab, carets,
 * margin strips and focus target. Focus, keys, wheel turns and composed input go back to the host,
 * which owns text and scroll position. Text offsets from the host count its own text and are
 * converted wherever the shown text has other line delimiters.
 */
#include "kestrel/src/families/styledtext/styledtext_tessel.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <iostream>
#include <span>
#include <string>
#include <utility>

#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/widget_wire.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/config/window_drag.h"
#include "kestrel/src/controls/composite_tessel.h"
#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/controls/widget_host_utils.h"
#include "kestrel/src/families/styledtext/block_selection_shape.h"
#include "kestrel/src/families/styledtext/caret_painter.h"
#include "kestrel/src/families/styledtext/styledtext_diagnostics.h"
#include "kestrel/src/families/styledtext/text_shape_caches.h"
#include "kestrel/src/gc/gc_shapes.h"
#include "kestrel/src/input/key_forwarding.h"
#include "kestrel/src/input/key_mapping.h"
#include "kestrel/src/marks/perf_marks.h"
#include "kestrel/src/models/caret.h"
#include "kestrel/src/models/scrollbar.h"
#include "kestrel/src/models/styledtextrenderer.h"
#include "kestrel/src/registry/delivery_gate.h"
#include "kestrel/src/registry/style_index_change.h"
#include "kestrel/src/registry/v_registry.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "kestrel/src/theme/records/styledtext_theme_extension.h"
#include "kestrel/src/theme/settings/styledtext_theme_settings.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/media_query.h"

namespace kestrel {
namespace {

// Bits of the model's style word, tested with a mask because one word carries several of them.
constexpr int64_t kHScroll = 0x100, kVScroll = 0x200, kFullSelection = 0x10000, kRightToLeft = 0x4000000;
// Field tags for lastChange->touches: setValue uses them to bump only the revisions whose inputs
// an update really wrote.
constexpr int64_t kStyleIndexTag = 4886, kStylesTag = 4887, kRendererTag = 4880, kTextTag = 4890;

// A bar is shown when the style asks for it and its model does not hide it.
bool barShown(int64_t style, int64_t bit, const std::shared_ptr<VScrollBar>& bar) {
  // A missing bar model counts as visible, so the style bit alone decides until the host sends
  // one.
  return (style & bit) != 0 && (!bar || bar->visible != false);
}

// 0 stands for no height from the host; computeContentSize then estimates one from the font size.
// An ascent of 11 and a descent of 3 give 14.
double hostLineHeightOf(const VStyledText& model) {
  if (!model.renderer) return 0;
  return static_cast<double>(model.renderer->ascent.value_or(0) + model.renderer->descent.value_or(0));
}

// Modifier bits of a wheel turn that the wheel gesture paces.
constexpr int64_t kPacedWheelModifiers = 0x478000;

// Moves the focus to the next (or previous) node that Tab can reach in the
// whole tree, past the scope of the control that holds the node.
void moveFocusFrom(tk::FocusNode& node, bool forward) {
  // The node itself is taken in even when Tab skips it, since its place in the order is what next
  // and previous are counted from.
  std::vector<tk::FocusNode*> order;
  for (tk::FocusNode* n : tk::FocusManager::instance().rootScope().traversalDescendants())
    if (n == &node || (!n->isScope() && n->canRequestFocus() && !n->skipTraversal())) order.push_back(n);
  const auto it = std::find(order.begin(), order.end(), &node);
  // With no other candidate, or when the node is not in the tree, the focus stays where it is.
  if (order.size() < 2 || it == order.end()) return;
  const auto n = static_cast<std::ptrdiff_t>(order.size());
  // Going back adds n - 1 instead of subtracting 1, so the remainder never turns negative: of 4
  // nodes, back from index 0 is (0 + 3) % 4 = 3, the last one.
  const std::ptrdiff_t index = ((it - order.begin()) + (forward ? 1 : n - 1)) % n;
  order[static_cast<std::size_t>(index)]->requestFocus();
}

// Every TextChange body is read into this one record, cleared first.
VEvent& editRecord() {
  // The local type gives this record its own entry in the engine context. The next edit overwrites
  // it, so no reference into it may be kept past the handling of one message.
  struct Edit {
    VEvent event;
  };
  return tk::EngineContext::current().get<Edit>().event;
}

}  // namespace

// ---- edits ----

std::vector<int64_t> spliceRangePairs(const std::vector<int64_t>& pairs, int64_t at, int64_t replaced,
                                      int64_t inserted) {
  // The values come as start and length in turn. Each full pair stays in the result even when the
  // edit swallows its range, so positions in the list keep their meaning; it then has length 0. A
  // last value without a partner is dropped.
  std::vector<int64_t> out;
  out.reserve(pairs.size());
  for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
    const int64_t start = movedStart(pairs[i], at, replaced, inserted);
    // An empty range takes its moved start as its end as well. Moving the two separately could
    // open it up when text is inserted exactly there.
    const int64_t end = pairs[i + 1] == 0 ? start : movedEnd(pairs[i] + pairs[i + 1], at, replaced, inserted);
    out.push_back(start);
    out.push_back(std::max<int64_t>(end - start, 0));
  }
  return out;
}

// The copying form, for callers that must keep the index they pass in.
std::vector<int64_t> spliceStyleIndex(const std::vector<int64_t>& index, int64_t at, int64_t replaced,
                                      int64_t inserted) {
  std::vector<int64_t> out = index;
  spliceStyleIndexInPlace(out, at, replaced, inserted);
  return out;
}

// The index holds one leading value, left alone, and then triples of style, start and length.
// Example: a run at 10 of length 5, with 2 units at 4 replaced by 5, has end = 6 and shift = 3 and
// becomes a run at 13 of length 5.
void spliceStyleIndexInPlace(std::vector<int64_t>& index, int64_t at, int64_t replaced, int64_t inserted) {
  // Fewer than 4 values cannot hold a single run, so there is nothing to move.
  if (index.size() < 4) return;
  const int64_t end = at + replaced, shift = inserted - replaced;
  // The write position never passes the read position i, because each triple read writes one
  // triple or none. That is what allows the compaction in the same vector.
  std::size_t out = 1;
  for (std::size_t i = 1; i + 2 < index.size(); i += 3) {
    const int64_t start = index[i + 1];
    // Most runs lie wholly after the edit: they only move.
    if (start >= end && index[i + 2] > 0) {
      index[out] = index[i];
      index[out + 1] = start + shift;
      index[out + 2] = index[i + 2];
      out += 3;
      continue;
    }
    // Runs that begin before the end of the edit, and empty ones, have both ends moved separately,
    // so they can grow, shrink or vanish. Both results are needed before the first write, which
    // may hit the very triple being read.
    const int64_t movedTo = movedStart(start, at, replaced, inserted);
    const int64_t movedEndTo = movedEnd(start + index[i + 2], at, replaced, inserted);
    // A run with nothing left is dropped here, and later runs close the gap.
    if (movedTo >= movedEndTo) continue;
    index[out] = index[i];
    index[out + 1] = movedTo;
    index[out + 2] = movedEndTo - movedTo;
    out += 3;
  }
  // Cuts off the places freed by dropped runs, and also an incomplete triple at the end.
  index.resize(out);
}

// Derives the line split of the new text from the held split of the old one, so a keystroke in a
// long text does not cost a walk over all of it. It gives up without holding anything when the old
// split is not held or the numbers do not fit the two texts; the split must then be made in the
// ordinary way.
void noteTextEdit(const SharedText& oldText, const SharedText& newText, int64_t at, int64_t replaced,
                  const std::u16string& insertedText) {
  if (!oldText || !newText) return;
  const std::optional<LineCacheEntry> held = heldLines(oldText);
  const auto oldLength = static_cast<int64_t>(oldText->size());
  const auto insertedLength = static_cast<int64_t>(insertedText.size());
  if (!held || !held->starts || at < 0 || replaced < 0 || at + replaced > oldLength) return;
  // The lengths must add up, or the moved line starts would point into the wrong places of the new
  // text.
  if (static_cast<int64_t>(newText->size()) != oldLength - replaced + insertedLength) return;
  const LineStarts& starts = *held->starts;
  if (starts.size() == 0) return;
  const std::size_t first = starts.lineAt(at), last = starts.lineAt(at + replaced);
  // Length of a line without its line break: one less than the distance to the next start, while
  // the last line runs to the end of the text. For "ab\ncde" the starts are 0 and 3, which gives 2
  // and 3.
  const auto lengthIn = [](const LineStarts& s, int64_t textLength, std::size_t i) {
    return (i + 1 < s.size() ? s[i + 1] - 1 : textLength) - s[i];
  };

  // Lines first to last become the start of line first up to the edit, the
  // inserted text and the rest of line last: their only line breaks are the
  // inserted text's. The starts after them move as they are.
  std::vector<int64_t> breaks;
  // What is recorded is the start of the line after each break: "x\ny" inserted at 10 has its
  // break at 11 and records 12.
  for (std::size_t j = 0; j < insertedText.size(); ++j)
    if (insertedText[j] == u'\n') breaks.push_back(at + static_cast<int64_t>(j) + 1);
  const std::size_t piecesEnd = first + 1 + breaks.size();
  const LineStartsPtr newStarts = starts.edited(first, last, std::move(breaks), insertedLength - replaced);

  // The longest line: the lines left keep theirs unless every line that long
  // was replaced by shorter ones.
  const auto newLength = static_cast<int64_t>(newText->size());
  // Counts how many of the lines about to go had the longest length; the entry stores how many
  // lines share it, so the rest can be told by subtraction.
  int64_t replacedAtLongest = 0;
  for (std::size_t i = first; i <= last; ++i)
    if (lengthIn(starts, oldLength, i) == held->longestLine) ++replacedAtLongest;
  int64_t longestPiece = -1, piecesAtLongest = 0;
  for (std::size_t k = first; k < piecesEnd; ++k) {
    const int64_t n = lengthIn(*newStarts, newLength, k);
    if (n > longestPiece) {
      longestPiece = n;
      piecesAtLongest = 0;
    }
    // Runs after the reset above, so the line that sets a new maximum is itself counted as the
    // first of that length.
    if (n == longestPiece) ++piecesAtLongest;
  }
  // Lines of the old longest length outside the edit. With 2 lines of 80 units and one of them
  // replaced, kept is 1 and the longest stays at least 80.
  const int64_t kept = held->longestLines - replacedAtLongest;
  // The last longest line is gone and no new one reaches its length, so the longest now lies
  // somewhere among untouched lines whose lengths were not looked at. Only here is the entry
  // worked out from the new text and its starts.
  if (kept <= 0 && longestPiece < held->longestLine) {
    holdLines(lineEntryOf(newText, newStarts));
    return;
  }
  LineCacheEntry entry{newText, LineTexts(newText, newStarts), newStarts, 0, 0};
  entry.longestLine = std::max(kept > 0 ? held->longestLine : int64_t{-1}, longestPiece);
  // Both groups count when they tie: one kept line of 80 and one new line of 80 give a longest of
  // 80 shared by 2 lines. A group shorter than the new maximum adds nothing.
  entry.longestLines = (kept > 0 && held->longestLine == entry.longestLine ? kept : 0) +
                       (longestPiece == entry.longestLine ? piecesAtLongest : 0);
  holdLines(std::move(entry));
}

// Chooses the band of content that is painted. Its top moves in steps of a quarter of the view, so
// small scrolls keep the same band. Example: content 10000, view 400, scroll 1050: (1050 - 100) /
// 100 rounds down to 9, so the band starts at 900, is 600 high, and covers the visible 1050 to
// 1450.
StyledTextImpl::Slab StyledTextImpl::paintedSlab(double contentHeight, double viewHeight, double scrollY) {
  // Content of up to one and a half views is painted whole. The negated comparisons also send a
  // NaN or a zero view height this way, before anything is divided by it.
  if (!(viewHeight > 0) || !(contentHeight > 1.5 * viewHeight)) return {0, contentHeight};
  const double quarter = viewHeight / 4;
  // Rounding down leaves between one and two quarters above the view, and the six quarters of
  // height then always reach past its lower edge. Near the start the top is held at 0.
  const double top = std::max(0.0, std::floor((scrollY - quarter) / quarter) * quarter);
  return {top, std::min(contentHeight - top, 1.5 * viewHeight)};
}

// The shown text starts as an empty string rather than null, because computeContentSize reads
// through it without a test. The host text stays null, which makes the first rebuild take the
// model's text.
StyledTextImpl::StyledTextImpl() : shownText_(std::make_shared<const std::u16string>()) {}
StyledTextImpl::~StyledTextImpl() = default;

// The writable model. Local edits and taken style index deltas are written through it, while the
// rest of the code reads the model as const.
VStyledText& StyledTextImpl::mirror() { return static_cast<VStyledText&>(*stateModel()); }

void StyledTextImpl::registerOps() {
  VintraCommService::onWidgetOp(type::kStyledText, channel::kTextChange, &StyledTextImpl::textChangeOp);
  VintraCommService::onWidgetOp(type::kStyledText, channel::kResendGeometry, &StyledTextImpl::resendGeometryOp);
  registerStyledTextDiagnostics();
}

// Returns false without sending when no control with this id is live or its geometry sender does
// not exist yet.
OpResult StyledTextImpl::resendGeometryOp(int64_t id, Bytes, std::size_t, std::size_t) {
  const LiveMap& live = liveMapOf<StyledTextImpl>();
  const auto it = live.find(id);
  if (it == live.end()) return false;
  auto* state = static_cast<StyledTextImpl*>(it->second);
  if (!state->geometry_) return false;
  state->geometry_->resend();
  return true;
}

// Returns false only when no control with this id is live. A message that comes while the control
// is unmounted, or that cannot be read, is answered by asking the host for its whole text, and
// counts as handled.
OpResult StyledTextImpl::textChangeOp(int64_t id, Bytes bytes, std::size_t start, std::size_t /*end*/) {
  const LiveMap& live = liveMapOf<StyledTextImpl>();
  const auto it = live.find(id);
  if (it == live.end()) return false;
  auto* state = static_cast<StyledTextImpl*>(it->second);
  // An edit that reaches a text no longer shown cannot be applied later:
  // the host sends the whole text again instead of it being lost.
  if (!state->mounted()) {
    VintraCommService::sendTo(type::kStyledText, id, channel::kResendText);
    return true;
  }
  VEvent& edit = editRecord();
  // Without this reset, a field missing from this message would still hold the value of the
  // message before, and onTextChange decides by the presence of fields.
  edit = VEvent{};
  try {
    WidgetWireReader(bytes, start).fields(edit);
  } catch (const std::exception& e) {
    // The edit is lost either way; the whole text replaces it.
    std::cout << "[delivery] unreadable TextChange for StyledText/" << id << ": " << e.what() << std::endl;
    state->requestText();
    return true;
  }
  state->onTextChange(edit);
  return true;
}

void StyledTextImpl::requestText() {
  VintraCommService::sendTo(type::kStyledText, stateModel()->id, channel::kResendText);
}

// Applies one host edit to the model's text and moves everything that hangs on offsets: style
// runs, carets and selections. Offsets count the host's text before the edit.
void StyledTextImpl::onTextChange(const VEvent& edit) {
  if (!mounted() || !edit.start || !edit.end || !edit.text) return;
  VStyledText& model = mirror();
  static const std::u16string kNone;
  const std::u16string& current = model.text ? *model.text : kNone;
  const int64_t start = *edit.start, end = *edit.end;
  const auto length = static_cast<int64_t>(current.size());
  const std::u16string& inserted = *edit.text;
  // A range outside the text means that host and mirror have drifted apart; applying it would
  // spread the difference, so the whole text is asked for.
  if (start < 0 || end < start || end > length) {
    requestText();
    return;
  }
  const int64_t replaced = end - start, insertedLength = static_cast<int64_t>(inserted.size());
  // The count, when sent, must equal the length after the edit. For a text of 10 units with 3 to 5
  // replaced by 3 units it must be 10 - 2 + 3 = 11; another number shows that the two texts
  // differed already.
  if (edit.count && *edit.count != length - replaced + insertedLength) {
    requestText();
    return;
  }

  // Without a "\r" the shown text is the host's: the new text object and
  // its line split are made here, so the rebuild splits nothing again. The
  // new text is the one copy; the mirror is edited in place.
  const bool plain =
      hostText_ && hostText_ == shownText_ && hostTextHoldsModelText() && !Delimiters::hasCarriageReturn(inserted);
  if (plain) {
    auto next = std::make_shared<std::u16string>();
    // Reserves the final length, so the three appends below fill one allocation.
    next->reserve(static_cast<std::size_t>(length - replaced + insertedLength));
    next->append(current, 0, static_cast<std::size_t>(start))
        .append(inserted)
        .append(current, static_cast<std::size_t>(end));
    SharedText shared = std::move(next);
    // Must come while shownText_ still is the old text, since the held line split is looked up by
    // it.
    noteTextEdit(shownText_, shared, start, replaced, inserted);
    hostText_ = shownText_ = std::move(shared);
    // alike_ holds how many units at the start and at the end are unchanged since the last shape.
    // From 100 units, replacing 40 to 45 by 2 gives 40 and 55; inserting at 60 in the resulting 97
    // gives 40 and min(55, 37) = 37.
    if (alike_) alike_ = {std::min(alike_->first, start), std::min(alike_->second, length - end)};
  } else {
    // With a "\r" in play, host offsets and shown offsets can differ, so this edit cannot describe
    // the change of the shown text or of its runs. Both records are given up and the next rebuild
    // works without them.
    alike_.reset();
    runEditsKnown_ = false;
  }
  if (!model.text) model.text.emplace();
  // From here on current shows the edited text when the model had one, so length and the appended
  // parts had to be taken above.
  model.text->replace(static_cast<std::size_t>(start), static_cast<std::size_t>(replaced), inserted);
  // After a plain edit hostText_ already equals the mirror and the rebuild can skip comparing
  // them; otherwise the rebuild compares and takes the model's text anew.
  hostTextSynced_ = plain;

  const StyleIndexEdit indexEdit{StyleIndexEdit::Kind::text, start, replaced, insertedLength};
  // The edit is only queued, because a splice walks the whole style index. The limit below keeps
  // the queue from growing when nobody asks for the index.
  unappliedIndexEdits_.push_back(indexEdit);
  if (unappliedIndexEdits_.size() > kMaxUnappliedIndexEdits) editedStyleIndexNow();
  if (runEditsKnown_) runEdits_.push_back(indexEdit);
  // The first edit starts from the model's caret, later ones from the caret already moved. The
  // model keeps its own value; the moved one wins until setValue clears it.
  editedCaret_ = movedStart(editedCaret_.value_or(model.caretOffset.value_or(0)), start, replaced, insertedLength);
  if (editedCarets_ || model.caretOffsets) {
    std::vector<int64_t> carets = editedCarets_ ? *editedCarets_ : *model.caretOffsets;
    for (int64_t& caret : carets) caret = movedStart(caret, start, replaced, insertedLength);
    editedCarets_ = std::move(carets);
  }
  static const std::vector<int64_t> kNoRanges;
  const std::vector<int64_t>& ranges =
      editedSelectionRanges_ ? *editedSelectionRanges_ : (model.selectionRanges ? *model.selectionRanges : kNoRanges);
  // Set even without ranges in the model: the empty list then simply yields no selection from
  // ranges.
  editedSelectionRanges_ = spliceRangePairs(ranges, start, replaced, insertedLength);
  // The style index revision rises too: the runs have moved although the model's own list has not
  // been written.
  rebuildWith([this] {
    ++textRevision_;
    ++styleIndexRevision_;
    shapeStale_ = true;
  });
}

// Applies the queued edits and returns the index as the local edits left it; empty when there were
// none. A model without an index starts from an empty list, which the splice leaves alone.
const std::optional<std::vector<int64_t>>& StyledTextImpl::editedStyleIndexNow() {
  if (!unappliedIndexEdits_.empty()) {
    if (!editedStyleIndex_) {
      const VStyledText& model = state();
      editedStyleIndex_ = model.styleIndex ? *model.styleIndex : std::vector<int64_t>{};
    }
    // The order matters: each edit's offsets count the text as the edits before it left it.
    for (const StyleIndexEdit& e : unappliedIndexEdits_)
      spliceStyleIndexInPlace(*editedStyleIndex_, e.at, e.removed, e.added);
    unappliedIndexEdits_.clear();
  }
  return editedStyleIndex_;
}

// Tells whether hostText_ still equals the model's text, so that a rebuild can keep the delimiters
// and the shown text it has.
bool StyledTextImpl::hostTextHoldsModelText() {
  static const std::u16string kNone;
  const std::shared_ptr<VWidget>& model = stateModel();
  const VStyledText& styled = static_cast<const VStyledText&>(*model);
  const std::u16string& text = styled.text ? *styled.text : kNone;
  if (!hostText_) return false;
  // The quick way: the texts were found equal before, the model is the same object and the lengths
  // agree, so no units are compared. The model is held weakly, so this memory does not keep it
  // alive.
  if (hostTextSynced_ && syncedModel_.lock() == model && hostText_->size() == text.size()) return true;
  if (!sameUnits(*hostText_, text)) return false;
  hostTextSynced_ = true;
  syncedModel_ = model;
  return true;
}

// ---- lifecycle ----

void StyledTextImpl::initState() {
  CanvasImplOf::initState();
  focusListener_ = focusNode_.addListener(life_.guard([this] { onFocusChange(); }));
  dragListener_ = windowDraggedNotifier().addListener(life_.guard([this] { onWindowDragged(); }));
  // Makes the first index the base that later deltas are applied to; without it the first delta
  // would have nothing to fit.
  takeStyleIndex();
  // The sender asks for the view through this callback when it needs one, so it sees the current
  // shape and scroll position rather than those of this moment.
  geometry_ = std::make_unique<GeometrySender>(type::kStyledText, stateModel()->id, [this] {
    return GeometrySender::View{shape_, scrollOffset().dy, delimiters_, mounted()};
  });
  // A state made again for the same model continues the table the host holds.
  geometry_->adopt(stateModel());
}

void StyledTextImpl::didChangeDependencies() {
  CanvasImplOf::didChangeDependencies();
  // Colours come from inherited widgets such as the theme and are baked into the shape, so a
  // change there makes the shape out of date.
  shapeStale_ = true;
}

void StyledTextImpl::didUpdateWidget(const tk::StatefulWidget& oldWidget) {
  CanvasImplOf::didUpdateWidget(oldWidget);
  if (widgetBase().key() != oldWidget.key()) {
    shapeStale_ = true;
    // Another model's runs are not made by these edits.
    runEditsKnown_ = false;
  }
}

void StyledTextImpl::setValue(const VWidget& current) {
  const VStyledText& model = static_cast<const VStyledText&>(current);
  // Only a new version takes the index and clears the local edits; the same version arriving again
  // leaves them in force.
  if (model.version != seenVersion_) {
    seenVersion_ = model.version;
    // No change record, or one with a negative count, names no fields, so every field is treated
    // as written.
    const bool whole = !lastChange || lastChange->count < 0;
    if (whole || lastChange->touches(kStyleIndexTag)) {
      // A delta against the index in force continues the edits since the
      // last editing state; a whole list starts afresh.
      const std::optional<StyleIndexEdit> delta = takeStyleIndex();
      // No delta comes back for a whole list and also for a delta that did not fit; in both cases
      // the collected edits no longer lead from the old runs to the new ones.
      if (whole || !delta) {
        runEditsKnown_ = false;
      } else if (runEditsKnown_) {
        runEdits_.push_back(*delta);
      }
      // Cleared only after takeStyleIndex, which needs the locally edited index as the base of a
      // delta.
      editedStyleIndex_.reset();
      unappliedIndexEdits_.clear();
      ++styleIndexRevision_;
    }
    // The host's version answers the edits it sent.
    editedCaret_.reset();
    editedCarets_.reset();
    editedSelectionRanges_.reset();
    if (whole || lastChange->touches(kStylesTag)) ++stylesRevision_;
    if (whole || lastChange->touches(kRendererTag)) ++rendererRevision_;
    // A text from the host replaces the one that the collected run edits were counted in.
    if (whole || lastChange->touches(kTextTag)) {
      ++textRevision_;
      runEditsKnown_ = false;
    }
  }
  // A text written by the registry is compared again at the next rebuild.
  if (!lastChange || lastChange->count < 0 || lastChange->touches(kTextTag)) {
    hostTextSynced_ = false;
    alike_.reset();
  }
  // Set for a repeated version too, so the next build reads the model again in any case.
  shapeStale_ = true;
  CanvasImplOf::setValue(current);
}

void StyledTextImpl::beforePaintRequest() {
  // The other half of the debt that build notes: the geometry is sent here, once the new shape
  // exists.
  if (geometry_) geometry_->pushOwed();
}

void StyledTextImpl::dispose() {
  // The sender is given the model, where initState of a later state lets its own sender take over.
  if (geometry_) geometry_->dispose(stateModel());
  if (dragListener_) windowDraggedNotifier().removeListener(*dragListener_);
  // The listener goes before the node is detached further down, so a loss of focus caused by the
  // detaching no longer reaches onFocusChange.
  if (focusListener_) focusNode_.removeListener(*focusListener_);
  focusListener_.reset();
  if (blinkTimer_) blinkTimer_->cancel();
  if (composedInput_) composedInput_->detach();
  life_.end();
  focusNode_.detach();
  CanvasImplOf::dispose();
}

// A style-index delta applies to the index taken last, as local edits
// spliced it; one that does not fit puts the taken index back and asks the
// host for the whole widget.
std::optional<StyleIndexEdit> StyledTextImpl::takeStyleIndex() {
  VStyledText& model = mirror();
  // A list that does not begin with the delta marker is a whole index and becomes the new base.
  // Its checksum is not known yet.
  if (!model.styleIndex || model.styleIndex->empty() || model.styleIndex->front() != kStyleIndexDeltaMarker) {
    acceptedStyleIndex_ = model.styleIndex.toOptional();
    acceptedChecksum_.reset();
    return std::nullopt;
  }
  // The delta is applied in place of the base, which is ours: the result is
  // copied once, into the model.
  const std::vector<int64_t> delta = std::move(*model.styleIndex);
  bool fits = false;
  // The base must be the index that the host also has: the spliced one after local text edits,
  // otherwise the one accepted last.
  if (styleIndexEdited()) {
    if (editedStyleIndexNow()) {
      // Starts empty, because the stored checksum belongs to the index before the splices.
      std::optional<int64_t> checksum;
      fits = applyStyleIndexChangeInPlace(*editedStyleIndex_, checksum, delta);
      if (fits) {
        acceptedStyleIndex_ = std::move(editedStyleIndex_);
        acceptedChecksum_ = checksum;
        editedStyleIndex_.reset();
      }
    }
  } else if (acceptedStyleIndex_) {
    fits = applyStyleIndexChangeInPlace(*acceptedStyleIndex_, acceptedChecksum_, delta);
  }
  if (!fits) {
    // The model's list was moved out above, so it gets the last accepted index back and the
    // control can still be drawn until the refresh arrives.
    model.styleIndex = acceptedStyleIndex_;
    DeliveryGate::current().noteRecovery();
    std::cout << "[delivery] style index change does not fit StyledText/" << model.id << ": asking for it again"
              << std::endl;
    VRegistry::sendRefreshRequest(model.id);
    return std::nullopt;
  }
  model.styleIndex = *acceptedStyleIndex_;
  // Six leading values come before the added ones. A delta of 12 values with 7 and 3 at places 4
  // and 5 reports 3 values replaced at 7 by 6. These count places in the index, not text offsets,
  // hence the other kind.
  return StyleIndexEdit{StyleIndexEdit::Kind::index, delta[4], delta[5], static_cast<int64_t>(delta.size()) - 6};
}

// ---- the shape ----

TextShapePtr StyledTextImpl::currentTextShape() {
  // Builds on demand, so a caller between two frames gets a shape that fits the model. Once
  // unmounted, the last shape is returned as it is.
  if (shapeStale_ && mounted()) rebuildShape();
  return shape_;
}

void StyledTextImpl::rebuildShape() {
  perfMark("StyledText.rebuildShape", [this] { rebuildShapeNow(); });
}

void StyledTextImpl::rebuildShapeNow() {
  const auto started = std::chrono::steady_clock::now();
  // Cleared before the work, so a mark set while it runs still leads to another rebuild.
  shapeStale_ = false;
  const VStyledText& model = state();

  static const std::u16string kNone;
  const std::u16string& text = model.text ? *model.text : kNone;
  // Only when the model's text is not the one held are delimiters and shown text worked out again.
  // Without a "\r" the delimiters stay at their default.
  if (!hostTextHoldsModelText()) {
    const bool carriageReturn = Delimiters::hasCarriageReturn(text);
    delimiters_ = carriageReturn ? Delimiters::of(text) : Delimiters();
    hostText_ = std::make_shared<const std::u16string>(text);
    // Without a "\r" the shown text is the host's, one copy for both.
    shownText_ = !carriageReturn ? hostText_ : std::make_shared<const std::u16string>(Delimiters::normalize(text));
    hostTextSynced_ = true;
    syncedModel_ = stateModel();
    alike_.reset();
  }

  const int64_t caretOffset = delimiters_.toShown(editedCaret_.value_or(model.caretOffset.value_or(0)));
  // A moved caret starts a new blink period and is seen at once; a rebuild for another reason
  // leaves the rhythm alone.
  if (caretOffset != shownCaret_) {
    shownCaret_ = caretOffset;
    restartCaretBlink();
  }
  const tk::Color ink = textColor();
  CaretInfo caret;
  caret.offset = caretOffset;
  if (const std::shared_ptr<VCaret> modelCaret = currentOf(model.caret); modelCaret && modelCaret->bounds) {
    // A width or height below 1 is passed over, so the caret keeps its own default for that side.
    if (modelCaret->bounds->width >= 1) caret.width = static_cast<double>(modelCaret->bounds->width);
    if (modelCaret->bounds->height >= 1) caret.height = static_cast<double>(modelCaret->bounds->height);
  }
  caret.color = ink;
  caret.widgetId = model.id;

  const tk::Color selectionColor = StyledTextStyles::selectionColor(model);
  const std::optional<tk::Color> selectionForeground = StyledTextStyles::selectionForeground(model);
  std::vector<SelectionInfo> selections;
  if (editedSelectionRanges_ || model.selectionRanges) {
    const std::vector<int64_t>& ranges = editedSelectionRanges_ ? *editedSelectionRanges_ : *model.selectionRanges;
    const auto shown = [this](int64_t host) { return host - delimiters_.before(host); };
    for (std::size_t i = 0; i + 1 < ranges.size(); i += 2) {
      // Empty ranges have nothing to highlight and must not become the primary selection below.
      if (ranges[i + 1] == 0) continue;
      // Start and end are converted separately: units dropped from the shown text inside the range
      // make it shorter. With 2 units dropped before 10 and 3 before 20, the range 10 to 20 is
      // shown as 8 to 17.
      SelectionInfo info = SelectionInfo::fromRange(shown(ranges[i]), shown(ranges[i] + ranges[i + 1]));
      info.background = selectionColor;
      info.foreground = selectionForeground.value_or(SelectionInfo::kDefaultForeground);
      selections.push_back(info);
    }
  }
  std::optional<SelectionInfo> primary;
  // The first non-empty range is the primary selection. The model's single selection, whose x and
  // y are its two ends, counts only when there is no such range.
  if (!selections.empty()) {
    primary = selections.front();
  } else if (model.selection && model.selection->x != model.selection->y) {
    primary = SelectionInfo::fromRange(delimiters_.toShown(model.selection->x), delimiters_.toShown(model.selection->y))
                  .copyWith(selectionColor, selectionForeground);
  }

  std::vector<int64_t> carets;
  if (editedCarets_ || model.caretOffsets)
    for (const int64_t offset : editedCarets_ ? *editedCarets_ : *model.caretOffsets)
      carets.push_back(delimiters_.toShown(offset));

  LineProperties lineProperties;
  lineProperties.alignment = model.alignment;
  lineProperties.indent = model.indent;
  lineProperties.justify = model.justify;
  lineProperties.wrapIndent = model.wrapIndent;

  const TextStylePtr defaultStyle = styles_.stableDefaultStyle(model, ink);
  // The index is passed in one of three ways: the model's list without local edits, the spliced
  // list when no edit is queued, otherwise null together with a function that splices on request.
  // The cost of splicing thus falls due only if the runs cannot be had from the edits.
  const TextEditingStatePtr editing = styles_.editingStateFor({
      .model = model,
      .styleIndex = !styleIndexEdited()            ? (model.styleIndex ? &*model.styleIndex : nullptr)
                    : unappliedIndexEdits_.empty() ? &*editedStyleIndex_
                                                   : nullptr,
      .stylesRevision = stylesRevision_,
      .styleIndexRevision = styleIndexRevision_,
      .rendererRevision = rendererRevision_,
      .textRevision = textRevision_,
      .delimiters = delimiters_,
      .shownText = *shownText_,
      .defaultStyle = defaultStyle,
      .textColor = ink,
      .edits = runEditsKnown_ ? std::span<const StyleIndexEdit>(runEdits_) : std::span<const StyleIndexEdit>(),
      .styleIndexOnDemand = unappliedIndexEdits_.empty() ? std::function<const std::vector<int64_t>*()>()
                                                         : [this] { return &*editedStyleIndexNow(); },
  });
  // The editing state now includes these edits. Collecting starts anew from it, and the next edits
  // can be told as steps from this state.
  runEdits_.clear();
  runEditsKnown_ = true;

  std::optional<std::vector<int64_t>> lineSpacings;
  if (model.renderer && model.renderer->lineSpacings) lineSpacings = model.renderer->lineSpacings.toOptional();
  TextShapeConfig config{
      .text = shownText_,
      .origin = {static_cast<double>(model.leftMargin.value_or(0)), static_cast<double>(model.topMargin.value_or(0))},
      .defaultStyle = defaultStyle,
      .caret = caret,
      .wordWrap = model.wordWrap.value_or(false),
      .size = canvasSize(shape_.get()),
      .editable = model.editable.value_or(false),
      .widgetId = model.id,
      .editingState = editing,
      .selection = primary,
      .hostLineHeight = hostLineHeightOf(model),
      .tabs = model.tabs.value_or(4),
      .tabStops = model.tabStops.toOptional(),
      .lineProperties = lineProperties,
      .lineSpacing = static_cast<double>(model.lineSpacing.value_or(0)),
      .lineSpacings = std::move(lineSpacings),
      .textDirection = (model.style & kRightToLeft) != 0 ? tk::TextDirection::rtl : tk::TextDirection::ltr,
      .fullSelection = (model.style & kFullSelection) != 0,
      .carets = std::move(carets),
      .selections = std::move(selections),
      .styleToken = styles_.styleToken(),
      .fixedLineHeight = model.fixedLineHeight.value_or(false),
  };
  // The old shape is still in shape_ here; it gives the frozen wrap width above and the
  // measurements below.
  auto shape = std::make_shared<TextShape>(std::move(config));
  if (shape_) {
    // The edits since the last shape say where the texts differ.
    if (alike_ && alikeFrom_ == shape_->config().text) shape->noteEditedFrom(alikeFrom_, alike_->first, alike_->second);
    // Takes over what the previous shape has measured instead of starting from nothing.
    shape->inheritMeasurementsFrom(shape_);
    inheritGeometryFrom(shape, shape_);
  }
  alikeFrom_ = shownText_;
  // The full length on both sides says that nothing differs yet; each plain edit lowers the two
  // numbers by taking the minimum.
  alike_ = {static_cast<int64_t>(shownText_->size()), static_cast<int64_t>(shownText_->size())};
  shape->setOnRowsOutgrown(life_.guard([this] {
    // The rebuild waits until the frame is over, so the shape is not replaced while that frame is
    // still using it.
    tk::WidgetsBinding::instance().addPostFrameCallback(life_.guard([this](tk::Micros) { refitRows(); }));
  }));
  shape_ = std::move(shape);

  StyledTextCounters& counters = StyledTextCounters::current();
  counters.rebuildCalls += 1;
  counters.rebuildMicros +=
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
}

void StyledTextImpl::refitRows() {
  // Checked again because a rebuild may have replaced the shape between the request and the end of
  // the frame.
  if (!mounted() || !shape_ || !shape_->rowsOutgrown()) return;
  rebuildWith([this] { shapeStale_ = true; });
}

// Read from the model each time. The control never scrolls by itself: a wheel turn goes to the
// host, whose answer changes these values.
tk::Offset StyledTextImpl::scrollOffset() {
  const VStyledText& model = state();
  return {static_cast<double>(model.horizontalPixel.value_or(0)), static_cast<double>(model.topPixel.value_or(0))};
}

// While a window is dragged by its edge, wrapped text keeps the width it had.
tk::Size StyledTextImpl::canvasSize(const TextShape* previous) {
  const tk::Size bounds = getBounds();
  if (state().wordWrap == true && windowDragged()) {
    // The first rebuild during a drag takes the width of the last shape, and later ones reuse it,
    // so lines are not wrapped anew at each step. The height still follows the bounds.
    if (!frozenWrapWidth_) frozenWrapWidth_ = previous ? previous->config().size.width : bounds.width;
    return {*frozenWrapWidth_, bounds.height};
  }
  frozenWrapWidth_.reset();
  return bounds;
}

// The line count and the longest line come from the shape's split of the
// text, so the text is not walked for them again.
void StyledTextImpl::ensureTextMetrics() {
  // The same text object means the same numbers, so comparing the pointers is enough.
  if (!shape_ || metricsText_ == shape_->config().text) return;
  metricsText_ = shape_->config().text;
  lineCount_ = std::max<int64_t>(1, shape_->lineCount());
  longestLine_ = shape_->longestLine();
}

// Size of the scrollable content, never smaller than the bounds. The height comes from the shape
// when there is one.
tk::Size StyledTextImpl::computeContentSize() {
  const tk::Size bounds = getBounds();
  const VStyledText& model = state();
  if (shownText_->empty()) return bounds;
  const double fontSize =
      shape_ && shape_->config().defaultStyle ? shape_->config().defaultStyle->fontSize.value_or(12) : 12;
  const double host = hostLineHeightOf(model);
  // Without a usable host height, a font size of 12 gives lines of 16.8.
  const double lineHeight = host >= 1 ? host : 1.4 * fontSize;
  ensureTextMetrics();
  double height = static_cast<double>(lineCount_) * lineHeight;
  if (shape_) {
    height = static_cast<double>(model.topMargin.value_or(0)) + shape_->textHeight() +
             static_cast<double>(model.bottomMargin.value_or(0));
  }
  height = std::max(height, bounds.height);
  // Wrapped text is never wider than the view. Otherwise the width is estimated from the longest
  // line: 200 units at font size 10 give 10 * 0.6 * 200 + 20 = 1220.
  const double width = model.wordWrap == true
                           ? bounds.width
                           : std::max(bounds.width, fontSize * 0.6 * static_cast<double>(longestLine_) + 20);
  return {width, height};
}

// ---- colours ----

tk::Color StyledTextImpl::bg() {
  tk::BuildContext& context = this->context();
  // A background handed down by a parent wins over the model and the theme.
  if (const std::optional<tk::Color> parent = ParentBackgroundScope::backgroundOf(context)) return *parent;
  const VStyledText& model = state();
  ColorPlace place;
  place.controlClass = SwtControlScope::nameOf(context);
  if (const auto* theme = context.getInheritedWidgetOfExactType<Theme>())
    place.surface = theme->data().scheme.surface();
  return getStyledTextBackgroundColor(place, model, themeRecordOf<StyledTextThemeExtension>(context),
                                      model.editable == true, std::nullopt);
}

tk::Color StyledTextImpl::textColor() {
  tk::BuildContext& context = this->context();
  ColorPlace place;
  place.controlClass = SwtControlScope::nameOf(context);
  return getStyledTextColor(place, state(), themeRecordOf<StyledTextThemeExtension>(context), bg());
}

// ---- focus and blink ----

void StyledTextImpl::onFocusChange() {
  if (!mounted()) return;
  const bool focused = focusNode_.hasFocus();
  // The listener may be called without a change; the host must get one event per real change.
  if (focused == focused_) return;
  focused_ = focused;
  if (focused) {
    WidgetSwt::sendEvent(*stateModel(), channel::kFocusFocusIn);
    if (state().editable == true) composedInput().attach();
    restartCaretBlink();
  } else {
    if (composedInput_) composedInput_->detach();
    if (blinkTimer_) blinkTimer_->cancel();
    WidgetSwt::sendEvent(*stateModel(), channel::kFocusFocusOut);
  }
  // No state is changed here, but the caret painter must be given the new focused_.
  rebuildWith({});
}

// Shows the caret at once and lets a full period pass before it first goes dark. The period is
// kept in milliseconds, the timer takes microseconds.
void StyledTextImpl::restartCaretBlink() {
  if (blinkTimer_) blinkTimer_->cancel();
  blinkTimer_.reset();
  caretOn_ = true;
  if (!focusNode_.hasFocus()) return;
  blinkTimer_ = tk::Loop::current().startPeriodic(CaretInfo::kBlinkPeriodMs * 1000, life_.guard([this] {
    // The shape is not marked stale, so a blink reuses it and only flips the caret.
    if (mounted()) rebuildWith([this] { caretOn_ = !caretOn_; });
  }));
}

void StyledTextImpl::onWindowDragged() {
  // Acts at the end of a drag, and only if a wrap width was frozen; the rebuild then wraps to the
  // real width.
  if (windowDragged() || !frozenWrapWidth_ || !mounted()) return;
  rebuildWith([this] { shapeStale_ = true; });
}

bool StyledTextImpl::forwardsWheelFromWrap() const {
  // With either scroll bit set, build adds the wheel handler along with the scrollbars; without
  // them the wrap has to pass the wheel on.
  return (liveWidget().widgetValue()->style & (kHScroll | kVScroll)) == 0;
}

void StyledTextImpl::takeFocusOnPress() { focusNode_.requestFocus(); }

// ---- keys, wheel and composed input ----

tk::KeyEventResult StyledTextImpl::onKeyEvent(const tk::KeyEvent& event) {
  if (!mounted()) return tk::KeyEventResult::ignored;
  const std::u16string character = event.character.value_or(u"");
  // With a Display root mounted, the Display sends the keys.
  if (mountedDisplayRoots() == 0) {
    // A key that belongs to a running composition must not reach the host as a key press too.
    // Releases are let through.
    if (event.type != tk::KeyEventType::up && compositionOwnsKey(character)) return tk::KeyEventResult::handled;
    const auto send = [this, watch = life_.watch()](int64_t channel) {
      return [this, channel, watch](const VEvent& key) {
        // The sender may be called after this control has gone, so the watch is asked before any
        // member is touched.
        if (watch.alive() && mounted()) WidgetSwt::sendEvent(*stateModel(), channel, &key);
      };
    };
    key_forwarding::forwardControlKey(event, send(channel::kKeyKeyDown), send(channel::kKeyKeyUp));
  }
  const KeyModifiers modifiers = KeyModifiers::of(event);
  if (event.logicalKey != tk::LogicalKeyboardKey::tab) {
    // Skipping the remaining handlers leaves the shortcut to the platform's text input.
    if (platform_shortcuts::isPlatformTextInputShortcut(event)) return tk::KeyEventResult::skipRemainingHandlers;
    if (event.type == tk::KeyEventType::up) return tk::KeyEventResult::handled;
    composedInput().keyTyped(character, modifiers.control || modifiers.meta);
    return tk::KeyEventResult::handled;
  }
  // Tab with Control, Alt or Meta leaves the control, backwards with Shift. Tab alone or with only
  // Shift is ignored here, so handlers further out may use it.
  if (event.type == tk::KeyEventType::down && (modifiers.control || modifiers.alt || modifiers.meta)) {
    moveFocusFrom(focusNode_, !modifiers.shift);
    return tk::KeyEventResult::handled;
  }
  return tk::KeyEventResult::ignored;
}

void StyledTextImpl::onWheel(const tk::PointerEvent& event) {
  // Among nested controls the innermost keeps the turn; the mark set next tells the outer ones to
  // leave it.
  if (wheelKeptBelow(event)) return;
  markWheelKept(event);
  const int64_t mask = moveStateMask(0);
  for (VEvent& wheel :
       wheel_input::wheelEvents(event, (mask & kPacedWheelModifiers) != 0 ? &wheelGesture_ : nullptr, mask)) {
    if (wheel.type == kMouseVerticalWheel && mask == 0) {
      // Whole pixels to the host; the rest carries to the next turn.
      const double sum = wheelFraction_ + event.scrollDelta.dy;
      // Small turns add up: two of 0.4 give first 0 with 0.4 left over, then 0.8, which sends 1
      // and leaves -0.2. Dropping the rest would make slow scrolling stand still.
      const double pixels = std::round(sum);
      wheelFraction_ = sum - pixels;
      if (pixels == 0) continue;
      wheel.detail = static_cast<int64_t>(pixels);
    }
    WidgetSwt::sendEvent(*stateModel(), channel::kMouseWheelMouseWheel, &wheel);
  }
}

ComposedTextInput& StyledTextImpl::composedInput() {
  // Made at first use, by focus or by a key, so a control nobody types in has none.
  if (!composedInput_) {
    composedInput_ = std::make_unique<ComposedTextInput>(
        life_.guard([this](const std::u16string& text, int64_t replaced) {
          // Committed text puts the caret at its end; the other callback brings its own caret for
          // text still being composed.
          sendComposition(text, static_cast<int64_t>(text.size()), replaced, true);
        }),
        life_.guard([this](const std::u16string& text, int64_t caret, int64_t replaced) {
          sendComposition(text, caret, replaced, false);
        }));
  }
  return *composedInput_;
}

void StyledTextImpl::sendComposition(const std::u16string& text, int64_t caret, int64_t replaced, bool committed) {
  if (!mounted()) return;
  WidgetWireWriter& writer =
      WidgetWireWriter::shared().startTo(stateModel()->wireType(), stateModel()->id, channel::kImeComposition);
  // The host reads by position, so text, caret, committed flag and replaced length must keep this
  // order.
  writer.string(text);
  writer.zigzag(caret);
  writer.u8(committed ? 1 : 0);
  writer.zigzag(replaced);
  VintraCommService::sendWritten(writer);
}

// ---- build ----

tk::WidgetPtr StyledTextImpl::marginStrips(double rightInset, double bottomInset) {
  const VStyledText& model = state();
  // Null tells build to leave the layer out; the same happens below when no margin is above 0.
  if (!model.marginColor) return nullptr;
  const tk::Color color = widget_utils::getBackgroundColor(model.marginColor.get(), tk::colors::transparent);
  const double left = static_cast<double>(model.leftMargin.value_or(0));
  const double top = static_cast<double>(model.topMargin.value_or(0));
  const double right = static_cast<double>(model.rightMargin.value_or(0));
  const double bottom = static_cast<double>(model.bottomMargin.value_or(0));
  std::vector<tk::WidgetPtr> strips;
  const auto strip = [&](tk::Positioned::Edges edges) {
    strips.push_back(tk::make<tk::Positioned>(edges, tk::make<tk::ColoredBox>(color)));
  };
  // The edges stand for left, top, right, bottom, width and height. The insets end the strips
  // before the scrollbars.
  if (left > 0) strip({0.0, 0.0, std::nullopt, bottomInset, left, std::nullopt});
  if (top > 0) strip({0.0, 0.0, rightInset, std::nullopt, std::nullopt, top});
  if (right > 0) strip({std::nullopt, 0.0, rightInset, bottomInset, right, std::nullopt});
  if (bottom > 0) strip({0.0, std::nullopt, rightInset, bottomInset, std::nullopt, bottom});
  if (strips.empty()) return nullptr;
  // Lies over the text, so it must let pointer events through to the layers beneath.
  return tk::Positioned::fill(tk::make<tk::IgnorePointer>(tk::make<tk::Stack>(std::move(strips))));
}

tk::WidgetPtr StyledTextImpl::build(tk::BuildContext& context) {
  // Comes first, because content size, painters and geometry below all read the shape.
  if (shapeStale_) rebuildShape();
  // Every build owes the host a look at the geometry before the next frame.
  if (geometry_) geometry_->owe();
  const VStyledText& model = state();
  // A hidden control still has its shape rebuilt and its geometry owed before it shrinks to
  // nothing.
  if (model.visible == false) return tk::make<tk::SizedBox>(0.0, 0.0);
  builtAtBounds();
  const tk::Size bounds = getBounds();
  const bool hBar = barShown(model.style, kHScroll, currentOf(model.horizontalBar));
  const bool vBar = barShown(model.style, kVScroll, currentOf(model.verticalBar));
  const tk::Size content = computeContentSize();
  const tk::Offset scroll = scrollOffset();
  slab_ = paintedSlab(content.height, bounds.height, scroll.dy);
  // Kept apart from shape_, which a later currentTextShape may replace before the next build; the
  // diagnostics report both.
  paintedShape_ = shape_;

  auto shapes = std::make_shared<ShapeList>();
  // The order in the list is the painting order: the block selection comes after the text.
  if (shape_) shapes->push_back(shape_);
  if (model.blockSelection == true && model.blockSelectionBounds && model.blockSelectionBounds->width != 0) {
    const VRectangle& r = *model.blockSelectionBounds;
    shapes->push_back(std::make_shared<BlockSelectionShape>(
        tk::Rect::fromLTRB(static_cast<double>(r.x), static_cast<double>(r.y), static_cast<double>(r.x + r.width),
                           static_cast<double>(r.y + r.height)),
        StyledTextStyles::selectionColor(model)));
  }
  const std::optional<tk::MediaQueryData> media = tk::MediaQuery::maybeOf(context);
  const double ratio = media ? media->devicePixelRatio : 1.0;

  // Text and carets are separate layers, and the boundary keeps a blinking caret from repainting
  // the text.
  tk::WidgetPtr text = tk::make<tk::RepaintBoundary>(
      tk::make<tk::CustomPaint>(std::make_shared<ScenePainter>(bg(), std::move(shapes), ratio, slab_.top), nullptr,
                                nullptr, tk::Size{content.width, slab_.height}));
  // The slab is placed relative to the view: a top of 900 at scroll 1050 lies 150 above it. The
  // painter gets the same top, so its drawing matches this shift.
  text = tk::make<tk::Positioned>(
      tk::Positioned::Edges{-scroll.dx, slab_.top - scroll.dy, std::nullopt, std::nullopt, content.width, slab_.height},
      std::move(text));
  // This layer spans the whole content and not the slab, so caret positions need no shift by the
  // slab's top.
  tk::WidgetPtr carets = tk::make<tk::Positioned>(
      tk::Positioned::Edges{-scroll.dx, -scroll.dy, std::nullopt, std::nullopt, content.width, content.height},
      tk::make<tk::CustomPaint>(nullptr, nullptr, std::make_shared<CaretPainter>(shape_, focused_ && caretOn_),
                                content));
  tk::WidgetPtr layers =
      tk::make<tk::Stack>(std::vector<tk::WidgetPtr>{tk::make<tk::SizedBox>(bounds.width, bounds.height),
                                                     std::move(text), std::move(carets)},
                          tk::Alignment::topLeft(), tk::StackFit::expand, tk::Clip::hardEdge);
  if ((model.style & (kHScroll | kVScroll)) != 0)
    layers = wrapWithScrollbars(std::move(layers), life_.guard([this](const tk::PointerEvent& e) { onWheel(e); }));

  const double rightInset = vBar ? kBarInset : 0, bottomInset = hBar ? kBarInset : 0;
  tk::FocusOptions options;
  options.debugLabel = "StyledText";
  options.focusNode = &focusNode_;
  // Takes the control out of the Tab order only; a press can still give it the focus.
  options.skipTraversal = model.tabStop == false;
  options.onKeyEvent = [watch = life_.watch(), this](tk::FocusNode&, const tk::KeyEvent& event) {
    return watch.alive() ? onKeyEvent(event) : tk::KeyEventResult::ignored;
  };
  tk::WidgetPtr focusTarget = tk::make<tk::Focus>(
      std::move(options), tk::make<tk::Padding>(tk::EdgeInsets{0, 0, rightInset, bottomInset}, tk::SizedBox::expand()));

  // Later entries lie on top: the margin strips cover text scrolled beneath them, and the focus
  // target lies over both.
  std::vector<tk::WidgetPtr> stack{tk::Positioned::fill(std::move(layers))};
  if (tk::WidgetPtr strips = marginStrips(rightInset, bottomInset)) stack.push_back(std::move(strips));
  stack.push_back(tk::Positioned::fill(std::move(focusTarget)));
  tk::WidgetPtr body = tk::make<tk::SizedBox>(
      bounds.width, bounds.height,
      tk::make<tk::Stack>(std::move(stack), tk::Alignment::topLeft(), tk::StackFit::expand, tk::Clip::hardEdge));
  if (model.dropTargetId) body = wrapControlDropTarget(std::move(body));
  return tk::make<tk::RepaintBoundary>(wrap(context, std::move(body), 1.0, false));
}

// ---- diagnostics ----

TaggedMap StyledTextImpl::debugRenderFacts() {
  const VStyledText& model = state();
  StyledTextFactsInput input{
      .focused = focusNode_.hasFocus(),
      .rightToLeft = (model.style & kRightToLeft) != 0,
      .backgroundImage = model.backgroundImage() != nullptr,
      .scroll = scrollOffset(),
      .shape = currentTextShape(),
      .painted = paintedShape_,
  };
  // Left unset when the host gave no caret bounds, which keeps that case apart from a caret of
  // size 0.
  if (const std::shared_ptr<VCaret> caret = currentOf(model.caret); caret && caret->bounds)
    input.widgetCaret = tk::Size{static_cast<double>(caret->bounds->width), static_cast<double>(caret->bounds->height)};
  if (const std::shared_ptr<VRectangle>& r = model.blockSelectionBounds;
      model.blockSelection == true && r && r->width != 0 && r->height != 0)
    input.blockSelection = tk::Rect::fromLTWH(static_cast<double>(r->x), static_cast<double>(r->y),
                                              static_cast<double>(r->width), static_cast<double>(r->height));
  return styledTextRenderFacts(input);
}

tk::WidgetPtr StyledTextImpl::wrapWithGCOverlay(tk::WidgetPtr child) { return wrapWithHeldGCOverlay(std::move(child)); }

}  // namespace kestrel
