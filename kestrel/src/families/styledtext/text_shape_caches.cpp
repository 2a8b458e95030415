/*
 * Splits text into lines, finds line layouts and painters again by key, and passes measurements
 * from one TextShape to the next. fillLineCache reuses a held split or makes a LineStarts, and an
 * edit builds a new LineStarts from stretches of the old one. A shape makes layout keys from its
 * text, tokens and tab stops, and TextShapeCaches keeps the results for the current engine
 * context. Its drop() raises a generation number, which stops shapes from borrowing older
 * measurements. inheritMeasurementsFrom either shares the previous shape's lists or keeps that
 * shape as a donor whose lines are matched on first need.
 */
#include "kestrel/src/families/styledtext/text_shape_caches.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "kestrel/src/families/styledtext/line_tops.h"
#include "kestrel/src/families/styledtext/text_shape.h"
#include "kestrel/src/images/font_utils.h"
#include "toolkit/embedder/engine.h"

namespace kestrel::detail {

// Hashes the bit pattern, so values that compare equal must first be brought to one pattern.
uint64_t hashOf(double v) {
  if (v == 0) v = 0;  // -0 and 0 are equal
  return std::bit_cast<uint64_t>(v);
}

uint64_t hashOf(const std::u16string& text) { return std::hash<std::u16string>()(text); }

// No list gives 0, while a present list starts from 1 and its length, so a missing list and an
// empty one take different paths.
uint64_t hashOf(const std::optional<std::vector<int64_t>>& list) {
  if (!list) return 0;
  uint64_t h = mix(1, list->size());
  for (const int64_t v : *list) h = mix(h, static_cast<uint64_t>(v));
  return h;
}

}  // namespace kestrel::detail

// The line's index is no part of the hash: equal lines at different places in a text can share one
// layout. The runs enter through rangesToken.
std::size_t std::hash<kestrel::LineLayoutKey>::operator()(const kestrel::LineLayoutKey& k) const noexcept {
  using kestrel::detail::hashOf;
  using kestrel::detail::mix;
  uint64_t h = hashOf(k.text);
  h = mix(h, static_cast<uint64_t>(k.styleToken));
  h = mix(h, static_cast<uint64_t>(k.rangesToken));
  h = mix(h, static_cast<uint64_t>(k.align));
  h = mix(h, hashOf(k.maxWidth));
  h = mix(h, static_cast<uint64_t>(k.tabs));
  return mix(h, hashOf(k.tabStops));
}

// Builds on the layout key's hash, then adds what matters to painting alone: the styles'
// identities in paintToken, and the direction.
std::size_t std::hash<kestrel::PaintedLineKey>::operator()(const kestrel::PaintedLineKey& k) const noexcept {
  using kestrel::detail::mix;
  const uint64_t h = mix(std::hash<kestrel::LineLayoutKey>()(k.layoutKey), static_cast<uint64_t>(k.paintToken));
  return mix(h, static_cast<uint64_t>(k.direction));
}

namespace kestrel {

using detail::hashOf;
using detail::mix;

// ---- counters ----------------------------------------------------------------

StyledTextCounters& StyledTextCounters::current() { return tk::EngineContext::current().get<StyledTextCounters>(); }

// Assigning a fresh object clears the counters; the last paint's painter count is saved before and
// put back after, so it outlives the reset.
void StyledTextCounters::reset() {
  const int64_t lastPaint = paintersInLastPaint;
  *this = StyledTextCounters{};
  paintersInLastPaint = lastPaint;
}

// ---- line cache --------------------------------------------------------------

bool sameUnits(const std::u16string& a, const std::u16string& b) {
  // Shared texts are often the same object, which spares the comparison; the size test ahead of
  // memcmp keeps the read inside both strings.
  if (&a == &b) return true;
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
}

// A fresh split is one unshifted piece over the whole list, and all_ points to that same list, so
// lookups index it directly.
LineStarts::LineStarts(std::vector<int64_t> starts) {
  auto list = std::make_shared<const std::vector<int64_t>>(std::move(starts));
  pieces_.push_back({list, 0, list->size(), 0});
  all_ = std::move(list);
  index();
}

// Rebuilds the two search lists that run parallel to pieces_; it must run after pieces_ changes
// and before a lookup. Pieces of 3 and 2 lines give firstLines_ {0, 3} and count_ 5. A piece must
// not be empty, since its first entry is read here.
void LineStarts::index() {
  count_ = 0;
  firstLines_.clear();
  firstStarts_.clear();
  for (const Piece& p : pieces_) {
    firstLines_.push_back(count_);
    firstStarts_.push_back((*p.list)[p.begin] + p.shift);
    count_ += p.end - p.begin;
  }
}

int64_t LineStarts::operator[](std::size_t line) const {
  if (all_) return (*all_)[line];
  const auto p =
      static_cast<std::size_t>(std::upper_bound(firstLines_.begin(), firstLines_.end(), line) - firstLines_.begin()) -
      1;
  const Piece& piece = pieces_[p];
  return (*piece.list)[piece.begin + (line - firstLines_[p])] + piece.shift;
}

// Counts the starts at or before the offset, which relies on ascending starts: for {0, 3, 7},
// offset 3 gives 2 and offset 2 gives 1.
std::size_t LineStarts::countUpTo(int64_t offset) const {
  if (all_) return static_cast<std::size_t>(std::upper_bound(all_->begin(), all_->end(), offset) - all_->begin());
  const auto after = std::upper_bound(firstStarts_.begin(), firstStarts_.end(), offset);
  if (after == firstStarts_.begin()) return 0;
  const auto p = static_cast<std::size_t>(after - firstStarts_.begin()) - 1;
  const Piece& piece = pieces_[p];
  const auto begin = piece.list->begin() + static_cast<std::ptrdiff_t>(piece.begin);
  const auto end = piece.list->begin() + static_cast<std::ptrdiff_t>(piece.end);
  // The offset is moved back by the shift instead of moving the stored starts, so the shared list
  // can be searched as it is.
  return firstLines_[p] + static_cast<std::size_t>(std::upper_bound(begin, end, offset - piece.shift) - begin);
}

std::size_t LineStarts::lineAt(int64_t offset) const {
  const std::size_t count = countUpTo(offset);
  return count == 0 ? 0 : count - 1;
}

std::size_t LineStarts::firstFrom(int64_t offset) const { return countUpTo(offset - 1); }

// Flattens the pieces on first use and keeps the list, after which the lookups above take their
// direct path too. The reference lasts as long as this object.
const std::vector<int64_t>& LineStarts::all() const {
  if (!all_) {
    std::vector<int64_t> list;
    list.reserve(count_);
    for (const Piece& p : pieces_)
      for (std::size_t i = p.begin; i < p.end; ++i) list.push_back((*p.list)[i] + p.shift);
    all_ = std::make_shared<const std::vector<int64_t>>(std::move(list));
  }
  return *all_;
}

LineStartsPtr LineStarts::edited(std::size_t first, std::size_t last, std::vector<int64_t> inserted,
                                 int64_t shift) const {
  auto out = std::shared_ptr<LineStarts>(new LineStarts());
  const auto append = [&out](Piece piece) {
    // Empty pieces are left out because index() reads the first entry of a piece.
    if (piece.begin >= piece.end) return;
    if (!out->pieces_.empty()) {
      Piece& back = out->pieces_.back();
      // Joins a stretch that continues the previous one in the same list with the same shift, so
      // an edit that moves nothing does not split a piece for good.
      if (back.list == piece.list && back.end == piece.begin && back.shift == piece.shift) {
        back.end = piece.end;
        return;
      }
    }
    out->pieces_.push_back(std::move(piece));
  };
  // The stretches of this split, cut to [from, to) and moved.
  const auto keep = [&](std::size_t from, std::size_t to, int64_t by) {
    for (std::size_t p = 0; p < pieces_.size(); ++p) {
      const Piece& piece = pieces_[p];
      const std::size_t line = firstLines_[p], size = piece.end - piece.begin;
      const std::size_t a = std::max(from, line), b = std::min(to, line + size);
      // Shifts add up over successive edits, as the list itself still holds the starts it was made
      // with.
      if (a < b) append({piece.list, piece.begin + (a - line), piece.begin + (b - line), piece.shift + by});
    }
  };
  keep(0, first + 1, 0);
  if (!inserted.empty()) {
    auto list = std::make_shared<const std::vector<int64_t>>(std::move(inserted));
    append({list, 0, list->size(), 0});
  }
  keep(last + 1, count_, shift);
  // Too many pieces would slow the lookups and further edits, so the split is flattened into a new
  // one-piece one. index() comes first because all() reserves room from count_.
  if (out->pieces_.size() > kMaxPieces) {
    out->index();
    return std::make_shared<const LineStarts>(out->all());
  }
  out->index();
  return out;
}

// Copies of a LineTexts share one memo, so lines cut through one copy are there for the others.
// The memo holds the text and its starts, which keeps both alive until the lines are asked for.
LineTexts::LineTexts(SharedText text, LineStartsPtr starts)
    : memo_(std::make_shared<Memo>(Memo{std::move(text), std::move(starts), std::nullopt})) {}

// Without a memo the result is a shared empty list. Otherwise the first call copies the lines out
// of the text and later calls return the same list.
const std::vector<std::u16string>& LineTexts::operator*() const {
  static const std::vector<std::u16string> kNone;
  if (!memo_) return kNone;
  if (!memo_->lines) {
    const std::u16string& text = *memo_->text;
    const std::vector<int64_t>& starts = memo_->starts->all();
    std::vector<std::u16string> lines;
    lines.reserve(starts.size());
    for (std::size_t i = 0; i < starts.size(); ++i) {
      const auto from = static_cast<std::size_t>(starts[i]);
      // A line stops one unit before the next start, which leaves out its "\n"; the last runs to
      // the end of the text. "ab\ncd" with starts {0, 3} gives [0, 2) and [3, 5).
      const std::size_t to = i + 1 < starts.size() ? static_cast<std::size_t>(starts[i + 1]) - 1 : text.size();
      lines.push_back(text.substr(from, to - from));
    }
    memo_->lines = std::move(lines);
  }
  return *memo_->lines;
}

std::vector<int64_t> lineStartsIn(const std::u16string& text) {
  std::vector<int64_t> starts{0};
  // memchr scans many bytes at a time; a hit is a line break only in a unit
  // that is "\n" as a whole.
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size() * sizeof(char16_t);
  // from counts bytes, not units, and so does size.
  for (std::size_t from = 0; from < size;) {
    const void* hit = std::memchr(bytes + from, '\n', size - from);
    if (hit == nullptr) break;
    const auto unit = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - bytes) / sizeof(char16_t);
    // The byte found may be half of another character: U+010A contains the byte 0A but is no line
    // break. After such a hit the scan goes on at the next byte, while after a real break it skips
    // the whole unit.
    if (text[unit] == u'\n') {
      starts.push_back(static_cast<int64_t>(unit) + 1);
      from = (unit + 1) * sizeof(char16_t);
    } else {
      from = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - bytes) + 1;
    }
  }
  return starts;
}

// Pairs a text with its split and finds the longest line's length and how many lines reach it.
// Lengths 3, 5, 5, 2 give 5 and 2: a longer line restarts the count, and a tie adds to it.
LineCacheEntry lineEntryOf(SharedText text, LineStartsPtr starts) {
  LineCacheEntry entry{text, LineTexts(text, starts), starts};
  const std::vector<int64_t>& s = starts->all();
  const auto length = static_cast<int64_t>(text->size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const int64_t n = (i + 1 < s.size() ? s[i + 1] - 1 : length) - s[i];
    if (n > entry.longestLine) {
      entry.longestLine = n;
      entry.longestLines = 0;
    }
    if (n == entry.longestLine) ++entry.longestLines;
  }
  return entry;
}

TextShapeCaches& TextShapeCaches::current() { return tk::EngineContext::current().get<TextShapeCaches>(); }

// Matches the string object and not its contents, so a miss costs no text comparison. A hit moves
// to the front, which leaves the least recently used entry at the back.
std::optional<LineCacheEntry> TextShapeCaches::heldLines(const SharedText& text) {
  const auto it = std::find_if(lineCache_.begin(), lineCache_.end(),
                               [&text](const LineCacheEntry& e) { return e.text.get() == text.get(); });
  if (it == lineCache_.end()) return std::nullopt;
  // Copied before the erase, which would invalidate the iterator.
  LineCacheEntry entry = *it;
  if (it != lineCache_.begin()) {
    lineCache_.erase(it);
    lineCache_.push_front(entry);
  }
  return entry;
}

// The front is the newest; once the list exceeds kLineCacheEntries, the back entry goes.
void TextShapeCaches::holdLines(LineCacheEntry entry) {
  lineCache_.push_front(std::move(entry));
  if (lineCache_.size() > kLineCacheEntries) lineCache_.pop_back();
}

// Tries the cheapest answer first: the same string object, then a held text with equal units, then
// a real split. The text must not be null.
LineCacheEntry TextShapeCaches::fillLineCache(const SharedText& text) {
  if (std::optional<LineCacheEntry> held = heldLines(text)) return *held;
  const auto same = std::find_if(lineCache_.begin(), lineCache_.end(),
                                 [&text](const LineCacheEntry& e) { return sameUnits(*e.text, *text); });
  LineCacheEntry entry;
  if (same != lineCache_.end()) {
    entry = *same;
    // The split of an equal text is reused under the new string object, so the next lookup of this
    // text succeeds by identity.
    entry.text = text;
  } else {
    entry = lineEntryOf(text, std::make_shared<const LineStarts>(lineStartsIn(*text)));
  }
  holdLines(entry);
  return entry;
}

std::optional<LineCacheEntry> heldLines(const SharedText& text) { return TextShapeCaches::current().heldLines(text); }
void holdLines(LineCacheEntry entry) { TextShapeCaches::current().holdLines(std::move(entry)); }
LineCacheEntry fillLineCache(const SharedText& text) { return TextShapeCaches::current().fillLineCache(text); }

// ---- layout and painted-line caches --------------------------------------------

LineLayoutPtr TextShapeCaches::findLayout(const LineLayoutKey& key) const {
  const LineLayoutPtr* found = layouts_.find(key);
  return found ? *found : nullptr;
}

// Stores a layout as the newest entry and keeps totalCharged_ equal to what the held entries were
// charged. A null layout is ignored. An existing entry is taken out first, so its charge is given
// back before the new one is added.
void TextShapeCaches::cacheLineLayout(const LineLayoutKey& key, const LineLayoutPtr& layout) {
  if (!layout) return;
  watchSystemFonts();
  const std::optional<LineLayoutPtr> old = layouts_.take(key);
  if (old) {
    // Uses the recorded charge and not a fresh cost(), since the layout may have gained data after
    // it was charged.
    totalCharged_ -= (*old)->charged;
    // Caret positions measured earlier are carried over when the new layout lacks them; this comes
    // before the charge, so that cost() sees the layout as it will be held.
    if (!layout->caretXs && (*old)->caretXs) layout->caretXs = (*old)->caretXs;
  }
  layouts_.insertNewest(key, layout);
  // Storing the same layout object again only renews its age and is not logged as a change.
  if (!old || old->get() != layout.get()) noteLayoutCacheChange(key.text);
  // The key's own text is charged too, at a quarter of its length: 400 units add 100.
  layout->charged = layout->cost() + static_cast<int64_t>(key.text.size()) / 4;
  totalCharged_ += layout->charged;
  // The newest entry stays, however much it costs.
  while (totalCharged_ > kLayoutCostLimit && layouts_.size() > 1) {
    const auto oldest = layouts_.takeOldest();
    totalCharged_ -= oldest.second->charged;
    noteLayoutCacheChange(oldest.first.text);
  }
}

// Taking the entry and inserting it again makes it the newest, so lines still being painted are
// evicted last.
LinePainter TextShapeCaches::findPaintedLine(const PaintedLineKey& key) {
  std::optional<LinePainter> hit = paintedLines_.take(key);
  if (!hit) return nullptr;
  paintedLines_.insertNewest(key, *hit);
  return *hit;
}

// Limited by the number of entries and not by their cost, unlike the layouts.
void TextShapeCaches::cachePaintedLine(const PaintedLineKey& key, LinePainter painter) {
  watchSystemFonts();
  paintedLines_.insertNewest(key, std::move(painter));
  while (paintedLines_.size() > kPaintedLines) paintedLines_.takeOldest();
}

// ---- change log, font changes ----------------------------------------------------

void TextShapeCaches::noteLayoutCacheChange(const std::u16string& text) {
  // A log entry's lasting position is logBase_ plus its index. Trimming from the front raises
  // logBase_ by the number removed, so the remaining positions stay the same: with base 10, index
  // 5 is position 15; after 4 are removed it is index 1 on base 14, still 15.
  log_.push_back(text);
  if (log_.size() <= kLogLimit) return;
  const std::size_t removed = log_.size() - kLogKept;
  log_.erase(log_.begin(), log_.begin() + static_cast<std::ptrdiff_t>(removed));
  logBase_ += static_cast<int64_t>(removed);
}

// Called by both functions that fill a cache, so listening starts with the first thing that a font
// change could make stale. The callback looks up the current caches when it runs and captures
// nothing.
void TextShapeCaches::watchSystemFonts() {
  if (watching_) return;
  watching_ = FontUtils::listenToSystemFonts([] { dropLineCaches(); });
}

// Empties what was measured with the old fonts. Shapes hold layouts of their own that cannot be
// reached from here; the raised generation is how inheritMeasurementsFrom and donatedLine notice
// that those are out of date.
void TextShapeCaches::drop() {
  ++generation_;
  layouts_.clear();
  // The extra 1 puts the new base beyond the old end of the log, so a position noted before the
  // drop lies below logBase_ even if the log was empty.
  logBase_ += static_cast<int64_t>(log_.size()) + 1;
  log_.clear();
  totalCharged_ = 0;
  paintedLines_.clear();
  // Advances measured in the old fonts would misplace tabs.
  fixedPitchAdvances_.clear();
  VerticalMetrics::forgetAll();
}

void dropLineCaches() { TextShapeCaches::current().drop(); }

// ---- tokens and keys ---------------------------------------------------------------

namespace {

// A missing value gives 0 and a present one is mixed with 1, so an explicit 0 or false is treated
// differently from none.
uint64_t hashOpt(const std::optional<int64_t>& v) { return v ? mix(1, static_cast<uint64_t>(*v)) : 0; }
uint64_t hashOpt(const std::optional<double>& v) { return v ? mix(1, hashOf(*v)) : 0; }
uint64_t hashOpt(const std::optional<bool>& v) { return v ? mix(1, *v ? 2 : 1) : 0; }

// The units [from, from + n) of a and [at, at + n) of b are the same.
bool sameStretch(const std::u16string& a, std::size_t from, const std::u16string& b, std::size_t at, std::size_t n) {
  // Checks no bounds: both stretches must lie within their texts.
  return std::memcmp(a.data() + from, b.data() + at, n * sizeof(char16_t)) == 0;
}

// Line i of a shape's text: [start, end).
std::pair<int64_t, int64_t> lineSpan(const TextShape& shape, int64_t i) {
  // The end leaves out the "\n"; the last line ends with the text.
  return {shape.lineStart(i),
          i + 1 < shape.lineCount() ? shape.lineStart(i + 1) - 1 : static_cast<int64_t>(shape.text().size())};
}

bool sameLine(const TextShape& a, int64_t i, const TextShape& b, int64_t j) {
  const auto [s, e] = lineSpan(a, i);
  const auto [t, f] = lineSpan(b, j);
  // Lengths are compared first, which also keeps the comparison of units within both lines.
  return e - s == f - t && sameStretch(a.text(), static_cast<std::size_t>(s), b.text(), static_cast<std::size_t>(t),
                                       static_cast<std::size_t>(e - s));
}

// A run clipped to its line: [start, end) in line offsets.
std::pair<int64_t, int64_t> clipped(const StyleRange& run, int64_t lineStart, int64_t length) {
  // A run [5, 20) on a line that starts at 10 with length 6 gives [0, 6). A run that misses the
  // line gives start >= end, as [2, 8) gives {0, -2}, and the token functions skip those.
  return {std::max<int64_t>(run.start - lineStart, 0), std::min(run.end - lineStart, length)};
}

}  // namespace

// A memoised hash of the inputs that bear on the layout of lines in general, leaving out the text
// and the runs. An input that comes to affect line layout must be added here, or shapes would pass
// on measurements that no longer fit.
int64_t TextShape::frameSignature() const {
  if (frameSignature_) return *frameSignature_;
  const TextShapeConfig& c = config_;
  uint64_t h = mix(0, static_cast<uint64_t>(c.styleToken));
  // Width and left margin count only with word wrap; otherwise resizing the canvas leaves the
  // signature, and with it the measurements, as they were.
  h = mix(h, c.wordWrap ? mix(hashOf(c.size.width), hashOf(c.origin.dx)) : 0);
  h = mix(h, static_cast<uint64_t>(c.tabs));
  h = mix(h, hashOf(c.tabStops));
  h = mix(h, mix(mix(mix(hashOf(c.lineSpacing), hashOf(c.hostLineHeight)), static_cast<uint64_t>(c.textDirection)),
                 c.fixedLineHeight ? 1 : 0));
  h = mix(h, hashOf(c.lineSpacings));
  h = mix(h, hashOpt(c.lineProperties.indent));
  h = mix(h, hashOpt(c.lineProperties.wrapIndent));
  h = mix(h, hashOpt(c.lineProperties.alignment));
  h = mix(h, hashOpt(c.lineProperties.justify));
  frameSignature_ = static_cast<int64_t>(h);
  return *frameSignature_;
}

// Adds the editing state's layout signature, relative to the default style, to the frame's. The
// text is still not covered, so inheritMeasurementsFrom compares it separately.
int64_t TextShape::layoutSignature() const {
  if (!layoutSignature_)
    layoutSignature_ = static_cast<int64_t>(
        mix(static_cast<uint64_t>(frameSignature()),
            static_cast<uint64_t>(config_.editingState->layoutSignatureFor(config_.defaultStyle))));
  return *layoutSignature_;
}

// Sums up the runs that affect the line's layout, in line offsets, so a line that moves within the
// text keeps its token. The answer comes from the memo, then from the donor, and is computed last.
// The length must be that of the line, because the result is memoised by index alone.
int64_t TextShape::rangesTokenFor(int64_t line, int64_t length) const {
  if (line < 0) return 0;
  // An index past the last line gets an answer but no memo slot.
  const bool memoised = line < lineCount();
  if (memoised) {
    const auto& memo = memoHolding(rangesTokens_, static_cast<std::size_t>(line));
    if (const std::optional<int64_t> known = memo[static_cast<std::size_t>(line)]) return *known;
  }
  std::optional<int64_t> token = donatedRangesToken(line, length);
  if (!token) {
    const int64_t s = memoised ? lineStart(line) : 0;
    uint64_t h = 0;
    for (const StyleRangePtr& run : runsOnLine(line)) {
      const auto [start, end] = clipped(*run, s, length);
      if (start >= end) continue;
      const int64_t t = !run->style || run->style.get() == config_.defaultStyle.get() ? 0 : layoutTokenOf(run->style);
      // A run that changes nothing in the layout is left out, so a line with no other runs has
      // token 0, the same as a line without runs.
      if (t == 0 && !run->metricsWidth && run->rise == 0 && !run->borderStyle) continue;
      // The first counted run starts from 17, which keeps 0 as the starting value for no run.
      h = mix(h != 0 ? h : 17, static_cast<uint64_t>(start));
      h = mix(h, static_cast<uint64_t>(end));
      h = mix(h, static_cast<uint64_t>(t));
      h = mix(h, hashOpt(run->metricsWidth));
      h = mix(h, static_cast<uint64_t>(run->rise));
      h = mix(h, hashOpt(run->borderStyle));
    }
    token = static_cast<int64_t>(h);
  }
  if (memoised) memoHolding(rangesTokens_, static_cast<std::size_t>(line))[static_cast<std::size_t>(line)] = token;
  return *token;
}

// Like rangesTokenFor, but it counts all runs that cover part of the line, whether or not they
// affect layout. Metrics, rise and border are not mixed in here, since PaintedLineKey has them
// through its layout key.
int64_t TextShape::paintTokenFor(int64_t line, int64_t length) const {
  if (line < 0) return 0;
  const bool memoised = line < lineCount();
  if (memoised) {
    const auto& memo = memoHolding(paintTokens_, static_cast<std::size_t>(line));
    if (const std::optional<int64_t> known = memo[static_cast<std::size_t>(line)]) return *known;
  }
  const int64_t s = memoised ? lineStart(line) : 0;
  uint64_t h = 0;
  for (const StyleRangePtr& run : runsOnLine(line)) {
    const auto [start, end] = clipped(*run, s, length);
    if (start >= end) continue;
    h = mix(h != 0 ? h : 17, static_cast<uint64_t>(start));
    h = mix(h, static_cast<uint64_t>(end));
    // The style's address stands for the style, so two equal style objects give different tokens.
    h = mix(h, static_cast<uint64_t>(reinterpret_cast<std::uintptr_t>(run->style.get())));
  }
  const auto token = static_cast<int64_t>(h);
  if (memoised) memoHolding(paintTokens_, static_cast<std::size_t>(line))[static_cast<std::size_t>(line)] = token;
  return token;
}

// lineText must be the text of that line, as its length goes into the token memoised for the
// index. The caller chooses align and maxWidth; the rest comes from the shape.
LineLayoutKey TextShape::layoutKeyFor(int64_t line, const std::u16string& lineText, tk::TextAlign align,
                                      double maxWidth) const {
  return {
      lineText,     config_.styleToken, rangesTokenFor(line, static_cast<int64_t>(lineText.size())), align, maxWidth,
      config_.tabs, tabStopsFor(line)};
}

// ---- donors ----------------------------------------------------------------------

void TextShape::inheritMeasurementsFrom(const std::shared_ptr<TextShape>& previous) {
  // Ends in one of three ways: nothing is taken, the lists are shared because text and layout
  // inputs are equal, or the previous shape becomes the donor because the frame is equal but text
  // or runs differ.
  if (!previous || previous.get() == this) return;
  // Measurements from before a drop of the caches were made with other fonts and must not be
  // passed on.
  if (previous->cacheGeneration_ != TextShapeCaches::current().generation()) return;
  const bool sameFrame = frameSignature() == previous->frameSignature();
  if (sameFrame) tallestRow_ = std::max(tallestRow_, previous->tallestRow_);
  const bool sameText = config_.text == previous->config_.text || sameUnits(*config_.text, *previous->config_.text);
  if (sameText && layoutSignature() == previous->layoutSignature()) {
    // Line tops built on an assumed row height are of no use once a row has turned out taller, so
    // they are left behind, while the layouts below are still shared.
    if (!previous->rowsOutgrown_) {
      lineTopsCache_ = previous->lineTopsCache_;
      assumedRowHeight_ = previous->assumedRowHeight_;
    }
    // Shared list objects: what either shape measures, both know.
    if (!previous->lineLayouts_) previous->lineLayouts_ = std::make_shared<std::vector<LineLayoutPtr>>();
    // Missing lists are first created in the previous shape; sharing a null pointer would let the
    // two shapes make separate lists later.
    if (!previous->linePropsMemo_) previous->linePropsMemo_ = std::make_shared<std::vector<LinePropsPtr>>();
    if (!previous->rangesTokens_) previous->rangesTokens_ = std::make_shared<std::vector<std::optional<int64_t>>>();
    lineLayouts_ = previous->lineLayouts_;
    linePropsMemo_ = previous->linePropsMemo_;
    rangesTokens_ = previous->rangesTokens_;
    return;
  }
  if (sameFrame && previous->lineLayouts_) {
    donor_ = previous;
    // Makes donorLineFor match the lines anew, as an earlier match belonged to another donor.
    donorPrefix_ = -1;
    // Each shape keeps at most one donor: no chain of old shapes stays alive.
    previous->donor_.reset();
  }
}

// Keeps a weak reference, so the note does not hold the earlier text in memory. Negative counts
// become 0. The counts are taken at their word by unitsAlike, so they must be true for the two
// texts.
void TextShape::noteEditedFrom(const SharedText& earlier, int64_t prefix, int64_t suffix) {
  if (!earlier) return;
  editedFrom_ = EditedFrom{earlier, std::max<int64_t>(prefix, 0), std::max<int64_t>(suffix, 0)};
}

// Answers from the cheapest source: the same string, an edit noted by either shape against the
// other's text object, then a real comparison. Prefix and suffix may overlap, as "aa" and "aaa"
// give 2 and 2, so the caller has to bound their sum.
std::pair<int64_t, int64_t> TextShape::unitsAlike(const TextShape& other) const {
  const std::u16string& a = text();
  const std::u16string& b = other.text();
  const auto shorter = static_cast<int64_t>(std::min(a.size(), b.size()));
  if (&a == &b) return {shorter, shorter};
  if (editedFrom_ && !editedFrom_->text.expired() && editedFrom_->text.lock() == other.config_.text)
    return {std::min(editedFrom_->prefix, shorter), std::min(editedFrom_->suffix, shorter)};
  if (other.editedFrom_ && !other.editedFrom_->text.expired() && other.editedFrom_->text.lock() == config_.text)
    return {std::min(other.editedFrom_->prefix, shorter), std::min(other.editedFrom_->suffix, shorter)};
  return {commonPrefix(a, b), commonSuffix(a, b)};
}

// Compares blocks of 512 units, then single units from the first block that differs or does not
// fit. With the first difference at unit 700, one block passes and the second loop walks from 512
// to 700.
int64_t commonPrefix(const std::u16string& a, const std::u16string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  constexpr std::size_t kChunk = 512;
  std::size_t i = 0;
  while (i + kChunk <= n && sameStretch(a, i, b, i, kChunk)) i += kChunk;
  while (i < n && a[i] == b[i]) ++i;
  return static_cast<int64_t>(i);
}

// The mirror of commonPrefix: i counts back from each text's own end, so the texts may differ in
// length.
int64_t commonSuffix(const std::u16string& a, const std::u16string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  constexpr std::size_t kChunk = 512;
  std::size_t i = 0;
  while (i + kChunk <= n && sameStretch(a, a.size() - i - kChunk, b, b.size() - i - kChunk, kChunk)) i += kChunk;
  while (i < n && a[a.size() - 1 - i] == b[b.size() - 1 - i]) ++i;
  return static_cast<int64_t>(i);
}

std::pair<int64_t, int64_t> equalLines(const TextShape& a, const TextShape& b) {
  const LineStarts& starts = a.splitStarts();
  const auto na = static_cast<int64_t>(starts.size()), nb = b.lineCount();
  const int64_t shorter = std::min(na, nb);
  const auto length = static_cast<int64_t>(a.text().size());
  const auto [units, tail] = a.unitsAlike(b);
  // A line whose "\n" lies in the equal leading units is equal at the same
  // index; the first line beyond is compared.
  int64_t prefix = std::min<int64_t>(shorter, static_cast<int64_t>(starts.countUpTo(units)) - 1);
  while (prefix < shorter && sameLine(a, prefix, b, prefix)) ++prefix;
  // Likewise from the end: a line after a "\n" in the equal trailing units.
  const int64_t bound = shorter - prefix;
  const auto firstInTail = std::max<int64_t>(1, static_cast<int64_t>(starts.firstFrom(length - tail + 1)));
  int64_t suffix = std::min<int64_t>(bound, na - firstInTail);
  while (suffix < bound && sameLine(a, na - 1 - suffix, b, nb - 1 - suffix)) ++suffix;
  return {prefix, suffix};
}

// Done once per donor, on the first donorLineFor. The counts are stored with the match, so mapping
// a line afterwards is plain arithmetic.
void TextShape::matchDonorLines(const TextShape& donor) const {
  const auto [prefix, suffix] = equalLines(*this, donor);
  donorLineStarts_ = donor.lineStarts_;
  ownLineStarts_ = lineStarts_;
  donorPrefix_ = prefix;
  donorSuffix_ = suffix;
  donorLineCount_ = donor.lineCount();
  ownLineCount_ = lineCount();
}

std::optional<int64_t> TextShape::donorLineFor(int64_t line) const {
  if (!donor_) return std::nullopt;
  if (donorPrefix_ < 0) matchDonorLines(*donor_);
  if (line < 0 || line >= ownLineCount_) return std::nullopt;
  if (line < donorPrefix_) return line;
  if (line >= ownLineCount_ - donorSuffix_) return line + donorLineCount_ - ownLineCount_;
  return std::nullopt;
}

// Compares the runs pairwise in order, styles by identity and ranges in line offsets: [12, 15) on
// a line at 10 equals [22, 25) on a line at 20. The length holds for both lines, whose texts the
// caller has matched.
bool TextShape::sameRunsAs(const TextShape& donor, int64_t donorLine, const TextShape& own, int64_t ownLine,
                           int64_t length) {
  const std::span<const StyleRangePtr> a = donor.runsOnLine(donorLine), b = own.runsOnLine(ownLine);
  if (a.size() != b.size()) return false;
  const int64_t sa = donor.lineStart(donorLine);
  const int64_t sb = own.lineStart(ownLine);
  for (std::size_t i = 0; i < a.size(); ++i) {
    const StyleRange& x = *a[i];
    const StyleRange& y = *b[i];
    if (x.style.get() != y.style.get() || x.metricsWidth != y.metricsWidth || x.rise != y.rise ||
        x.borderStyle != y.borderStyle || clipped(x, sa, length) != clipped(y, sb, length))
      return false;
  }
  return true;
}

LineLayoutPtr TextShape::donatedLine(int64_t line, const std::u16string& lineText, bool wantCarets) const {
  // The generation is tested again here because fonts may change after the donor was taken.
  if (!donor_ || donor_->cacheGeneration_ != TextShapeCaches::current().generation()) return nullptr;
  const std::optional<int64_t> d = donorLineFor(line);
  // The donor's list can be shorter than its line count, as it need not have measured all its
  // lines.
  if (!d || !donor_->lineLayouts_ || *d >= static_cast<int64_t>(donor_->lineLayouts_->size())) return nullptr;
  LineLayoutPtr layout = (*donor_->lineLayouts_)[static_cast<std::size_t>(*d)];
  if (!layout || (wantCarets && !layout->caretXs)) return nullptr;
  const auto length = static_cast<int64_t>(lineText.size());
  // donorLineFor vouches for equal text alone; runs, line properties and tab stops can still
  // differ and are compared before the layout is lent.
  if (!sameRunsAs(*donor_, *d, *this, line, length)) return nullptr;
  if (!(*donor_->linePropsFor(*d) == *linePropsFor(line))) return nullptr;
  if (donor_->tabStopsFor(*d) != tabStopsFor(line)) return nullptr;
  // The token comes along with the layout, so a later layoutKeyFor need not hash the runs again.
  if (donor_->rangesTokens_ && *d < static_cast<int64_t>(donor_->rangesTokens_->size())) {
    if (const std::optional<int64_t> token = (*donor_->rangesTokens_)[static_cast<std::size_t>(*d)])
      memoHolding(rangesTokens_, static_cast<std::size_t>(line))[static_cast<std::size_t>(line)] = token;
  }
  return layout;
}

// The default style must be the same object, because rangesTokenFor counts a run in that style as
// 0 and the same runs could give another token under another default.
std::optional<int64_t> TextShape::donatedRangesToken(int64_t line, int64_t length) const {
  if (!donor_ || donor_->config_.defaultStyle.get() != config_.defaultStyle.get() || !donor_->rangesTokens_)
    return std::nullopt;
  const std::optional<int64_t> d = donorLineFor(line);
  if (!d || *d >= static_cast<int64_t>(donor_->rangesTokens_->size())) return std::nullopt;
  const std::optional<int64_t> token = (*donor_->rangesTokens_)[static_cast<std::size_t>(*d)];
  if (!token || !sameRunsAs(*donor_, *d, *this, line, length)) return std::nullopt;
  return token;
}

}  // namespace kestrel
