/*
 * Keeps a UTF-16 text with a table of its line starts, and edits by building a successor instead
 * of changing the document. The table is cut into chunks whose starts are relative to the chunk,
 * so an edit rescans the changed range, rebuilds the chunks around it and shares the others'
 * starts. Edits of a value, which pairs a document with a selection and a composing range, come
 * down to one replaced range; the successor records the affected lines against its predecessor's
 * token. The closing functions translate between mixed line breaks and the plain "\n" form for the
 * platform.
 */
#include "kestrel/src/editing/line_document.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kestrel/src/comm/recurring_capacity.h"
#include "toolkit/foundation/errors.h"

namespace kestrel {

namespace {

// Lines per chunk of the starts table: a replacement rebuilds about this
// many entries plus one small record per chunk.
constexpr std::size_t kChunkLines = 512;

// A token counts by its address, not its content, so each allocation is a new identity. A
// successor holds its predecessor's token, which keeps that address from being handed out again
// meanwhile.
DocumentToken freshToken() { return std::make_shared<const char>('\0'); }

// Line starts and offsets are stored in 32 bits; checking lengths here first is what makes the
// narrowing casts lossless.
void checkLength(std::int64_t length) {
  if (length > LineDocument::kMaxLength)
    throw tk::ArgumentError("a line document holds at most 2147483647 UTF-16 code units, not " +
                            std::to_string(length));
}

// Whether a break ends at j: a "\n", or a "\r" that no "\n" follows.
bool breakEndsAt(std::u16string_view text, std::size_t j) {
  // The follower is looked up in the whole text, not just in a scanned range. In "\r\n" only the
  // "\n" ends the break, so the pair gives one new line and not two.
  const char16_t c = text[j];
  return c == u'\n' || (c == u'\r' && (j + 1 == text.size() || text[j + 1] != u'\n'));
}

// The first index in [from, m) where the two differ, m if none: a block at
// a time while the blocks agree.
std::size_t firstDifference(const char16_t* a, const char16_t* b, std::size_t from, std::size_t m) {
  // memcmp only tells that a block differs, so the loop over units finds the place. With the first
  // difference at 700 and from 0, two blocks take i to 512 and the loop walks the other 188 units.
  constexpr std::size_t kBlock = 256;
  std::size_t i = from;
  while (i + kBlock <= m && std::memcmp(a + i, b + i, kBlock * sizeof(char16_t)) == 0) i += kBlock;
  while (i < m && a[i] == b[i]) ++i;
  return i;
}

// The number of equal units at the ends of a and b, at most m.
std::size_t commonTail(const char16_t* aEnd, const char16_t* bEnd, std::size_t m) {
  constexpr std::size_t kBlock = 256;
  std::size_t n = 0;
  // The bound is tested before the pointers step back, so neither block reaches in front of the m
  // units allowed.
  while (n + kBlock <= m && std::memcmp(aEnd - n - kBlock, bEnd - n - kBlock, kBlock * sizeof(char16_t)) == 0)
    n += kBlock;
  while (n < m && aEnd[-1 - static_cast<std::ptrdiff_t>(n)] == bEnd[-1 - static_cast<std::ptrdiff_t>(n)]) ++n;
  return n;
}

}  // namespace

// The first entry is base itself, whether or not a line begins there; each later one is the place
// after a break that ends inside [from, to), moved so that from becomes base. "a\r\nb" as a whole
// with base 0 gives 0 and 3. The unit at to is still read as the follower of a last "\r", so a
// "\r\n" cut by the window's end adds no start.
std::vector<std::int32_t> startsOf(std::u16string_view text, std::int64_t from, std::int64_t to, std::int32_t base) {
  const auto length = static_cast<std::int64_t>(text.size());
  if (from < 0 || from > to || to > length)
    throw tk::ArgumentError("line starts asked for [" + std::to_string(from) + ", " + std::to_string(to) +
                            ") of a text of " + std::to_string(length));
  // No start can exceed base + (to - from), so this one check covers the casts below.
  checkLength(static_cast<std::int64_t>(base) + (to - from));
  // One pass, sixteen units at a time where the machine can: the line feeds
  // and the carriage returns that no line feed follows are found together,
  // so each line costs one step.
  std::vector<std::int32_t> starts;
  // Room for a line every 32 units; denser text merely makes the vector grow.
  starts.reserve(1 + static_cast<std::size_t>(to - from) / 32);
  starts.push_back(base);
  const char16_t* p = text.data();
  const auto end = static_cast<std::size_t>(to);
  const auto look = [&](std::size_t j) {
    if (breakEndsAt(text, j))
      starts.push_back(static_cast<std::int32_t>(base + (static_cast<std::int64_t>(j) - from + 1)));
  };
  auto j = static_cast<std::size_t>(from);
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi16(static_cast<short>(u'\n'));
  const __m128i cr = _mm_set1_epi16(static_cast<short>(u'\r'));
  const std::int64_t shift = base - from + 1;
  for (; j + 16 <= end; j += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j + 8));
    // Each comparison leaves 0 or -1 per 16-bit unit, and packing keeps these values as bytes. The
    // mask therefore has one bit per unit, bit 0 being the unit at j.
    const auto feeds =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(a, lf), _mm_cmpeq_epi16(b, lf))));
    const auto returns =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(a, cr), _mm_cmpeq_epi16(b, cr))));
    if ((feeds | returns) == 0) continue;
    // Whether each unit is followed by a line feed, the last one's follower
    // being the next block's first unit (or beyond the window).
    unsigned followed = feeds >> 1;
    if ((returns & 0x8000U) != 0 && j + 16 < text.size() && p[j + 16] == u'\n') followed |= 0x8000U;
    // Clearing the lowest set bit each round yields the starts in ascending order. With "\r\n" at
    // units 3 and 4, feeds has bit 4 and returns and followed have bit 3, so only bit 4 remains
    // and the line starts at j + 5 (before moving to base).
    for (unsigned ends = feeds | (returns & ~followed); ends != 0; ends &= ends - 1)
      starts.push_back(static_cast<std::int32_t>(static_cast<std::int64_t>(j + std::countr_zero(ends)) + shift));
  }
#endif
  // Takes what is left of the window, or all of it without SSE2. Both break units are at most
  // "\r", so one comparison dismisses ordinary letters.
  for (; j < end; ++j)
    if (p[j] <= u'\r') look(j);
  return starts;
}

// An empty text still has one line, starting at 0. The table therefore has at least one chunk,
// which the lookups rely on.
LineDocument::LineDocument(std::u16string text) : text_(std::move(text)) {
  checkLength(length());
  const std::vector<std::int32_t> starts = startsOf(text_, 0, length(), 0);
  appendChunks(chunks_, starts, 0, starts.size(), 0);
  lineCount_ = static_cast<std::int32_t>(starts.size());
  token_ = freshToken();
}

// Takes finished parts and scans nothing, so the chunks must already describe the text. The
// document gets a token of its own; base names the document against which the changed lines and
// offsets are counted.
LineDocument::LineDocument(Successor, std::u16string text, std::vector<Chunk> chunks, std::int32_t lineCount,
                           DocumentToken base, std::int32_t firstLine, std::int32_t removedLines,
                           std::int32_t insertedLines, std::int32_t changeStart, std::int32_t changeEnd,
                           std::int32_t insertedLength)
    : text_(std::move(text)),
      chunks_(std::move(chunks)),
      lineCount_(lineCount),
      token_(freshToken()),
      base_(std::move(base)),
      firstLine_(firstLine),
      removedLines_(removedLines),
      insertedLines_(insertedLines),
      changeStart_(changeStart),
      changeEnd_(changeEnd),
      insertedLength_(insertedLength) {}

// Cuts starts[from, to) into nearly equal pieces of at most kChunkLines instead of leaving a small
// rest: 513 starts become 256 and 257. Each piece stores its starts less its first one, so its
// lines can later be moved by changing the record alone. firstLine is the line number of
// starts[from].
void LineDocument::appendChunks(std::vector<Chunk>& chunks, const std::vector<std::int32_t>& starts, std::size_t from,
                                std::size_t to, std::int32_t firstLine) {
  const std::size_t count = to - from;
  const std::size_t pieces = (count + kChunkLines - 1) / kChunkLines;
  for (std::size_t piece = 0; piece < pieces; ++piece) {
    const std::size_t a = from + count * piece / pieces;
    const std::size_t b = from + count * (piece + 1) / pieces;
    auto relative = std::make_shared<std::vector<std::int32_t>>();
    relative->reserve(b - a);
    const std::int32_t offset = starts[a];
    for (std::size_t i = a; i < b; ++i) relative->push_back(starts[i] - offset);
    chunks.push_back({firstLine + static_cast<std::int32_t>(a - from), offset, std::move(relative)});
  }
}

// Finds the first chunk beginning after the line and steps back one. This needs the chunks in
// ascending order of firstLine, without gaps.
std::size_t LineDocument::chunkOfLine(std::int32_t line) const {
  const auto after = std::upper_bound(chunks_.begin(), chunks_.end(), line,
                                      [](std::int32_t l, const Chunk& chunk) { return l < chunk.firstLine; });
  return after == chunks_.begin() ? 0 : static_cast<std::size_t>(after - chunks_.begin() - 1);
}

// The same search by text offset: a negative offset falls to the first chunk, one past the text to
// the last.
std::size_t LineDocument::chunkOfOffset(std::int64_t offset) const {
  const auto after = std::upper_bound(chunks_.begin(), chunks_.end(), offset,
                                      [](std::int64_t o, const Chunk& chunk) { return o < chunk.offset; });
  return after == chunks_.begin() ? 0 : static_cast<std::size_t>(after - chunks_.begin() - 1);
}

std::int32_t LineDocument::lineStart(std::int32_t index) const {
  if (index < 0 || index >= lineCount_)
    throw tk::ArgumentError("line " + std::to_string(index) + " of a document of " + std::to_string(lineCount_) +
                            " lines");
  const Chunk& chunk = chunks_[chunkOfLine(index)];
  return chunk.offset + (*chunk.starts)[static_cast<std::size_t>(index - chunk.firstLine)];
}

std::vector<std::int32_t> LineDocument::starts() const {
  std::vector<std::int32_t> all;
  all.reserve(static_cast<std::size_t>(lineCount_));
  for (const Chunk& chunk : chunks_)
    for (const std::int32_t start : *chunk.starts) all.push_back(chunk.offset + start);
  return all;
}

std::int32_t LineDocument::lineAt(std::int64_t offset) const {
  const Chunk& chunk = chunks_[chunkOfOffset(offset)];
  const std::int64_t relative = offset - chunk.offset;
  const auto after = std::upper_bound(chunk.starts->begin(), chunk.starts->end(), relative,
                                      [](std::int64_t o, std::int32_t start) { return o < start; });
  if (after == chunk.starts->begin()) return 0;
  return chunk.firstLine + static_cast<std::int32_t>(after - chunk.starts->begin() - 1);
}

std::u16string LineDocument::line(std::int32_t index) const {
  const auto from = static_cast<std::size_t>(lineStart(index));
  const std::size_t to = index + 1 < lineCount() ? static_cast<std::size_t>(lineStart(index + 1)) - 1 : text_.size();
  return text_.substr(from, to - from);
}

// Builds the new text beside the old one, which stays untouched, so the replacement may even be a
// view into this document. The length is checked before the buffer is reserved; the line table is
// left to replacedBy.
LineDocument LineDocument::replaced(std::int64_t start, std::int64_t end, std::u16string_view replacement) const {
  if (start < 0 || start > end || end > length())
    throw tk::ArgumentError("replaced range [" + std::to_string(start) + ", " + std::to_string(end) +
                            ") lies outside a text of " + std::to_string(length()));
  const std::int64_t newLength = length() - (end - start) + static_cast<std::int64_t>(replacement.size());
  checkLength(newLength);
  std::u16string next;
  next.reserve(recurringCapacity(static_cast<std::size_t>(newLength)));
  next.append(text_, 0, static_cast<std::size_t>(start));
  next.append(replacement);
  next.append(text_, static_cast<std::size_t>(end));
  return replacedBy(std::move(next), start, end, start + static_cast<std::int64_t>(replacement.size()));
}

// Derives the successor's line table from this one. The caller must ensure that newText equals
// this text before start, and from newEnd on equals it from oldEnd on; only the lengths are
// checked here. Lines h to k are the old lines the change reaches: line h keeps its start, while
// those of h + 1 to k give way to the rescanned ones.
LineDocument LineDocument::replacedBy(std::u16string newText, std::int64_t start, std::int64_t oldEnd,
                                      std::int64_t newEnd) const {
  const auto newLength = static_cast<std::int64_t>(newText.size());
  checkLength(newLength);
  if (start < 0 || start > oldEnd || oldEnd > length() || start > newEnd || newEnd > newLength ||
      length() - oldEnd != newLength - newEnd)
    throw tk::ArgumentError("replacement [" + std::to_string(start) + ", " + std::to_string(oldEnd) + ") -> [" +
                            std::to_string(start) + ", " + std::to_string(newEnd) + ") does not fit texts of " +
                            std::to_string(length()) + " and " + std::to_string(newLength));
  // A change right after a "\r" can join it with a "\n" or split a "\r\n".
  const std::int64_t d = start >= 1 && text_[static_cast<std::size_t>(start - 1)] == u'\r' ? start - 1 : start;
  const std::int32_t n = lineCount();
  // Inserting "\n" at 2 in "a\rb" moves d back to 1, so h is 0 and k is 1. Rescanning [1, 3) of
  // "a\r\nb" gives 1 and 3: the start at 2 goes, 3 takes its place, and there are still two lines.
  const std::int32_t h = lineAt(d);
  const std::int32_t k = lineAt(oldEnd);
  const std::vector<std::int32_t> inserted = startsOf(newText, d, newEnd, static_cast<std::int32_t>(d));
  const auto shift = static_cast<std::int32_t>(newEnd - oldEnd);
  // Lines gained less lines lost. The first entry of inserted is d and no line of its own, hence
  // the - 1: three entries within a single old line (h equals k) mean two more lines.
  const std::int32_t lineShift = static_cast<std::int32_t>(inserted.size()) - 1 - (k - h);

  // The touched chunks' lines spliced into one run, re-chunked; the chunks
  // before are shared as they are, those after with their lines moved.
  std::size_t first = chunkOfLine(h);
  std::size_t after = chunkOfLine(k) + 1;
  std::vector<std::int32_t> run;
  {
    const Chunk& head = chunks_[first];
    const Chunk& tail = chunks_[after - 1];
    run.reserve(static_cast<std::size_t>(h - head.firstLine + 1) + inserted.size() - 1 +
                static_cast<std::size_t>(tail.firstLine + tail.count() - k - 1));
    for (std::int32_t line = head.firstLine; line <= h; ++line)
      run.push_back(head.offset + (*head.starts)[static_cast<std::size_t>(line - head.firstLine)]);
    // Leaves out d, because the loop above has already copied the start of line h.
    run.insert(run.end(), inserted.begin() + 1, inserted.end());
    // The rest of the last touched chunk lies behind the change and moves by the difference in
    // length; the starts up to line h lie before it and stay.
    for (std::int32_t line = k + 1; line < tail.firstLine + tail.count(); ++line)
      run.push_back(tail.offset + (*tail.starts)[static_cast<std::size_t>(line - tail.firstLine)] + shift);
  }
  // A dwindling run takes in a neighbour, so deletions leave no crumbs.
  if (run.size() < kChunkLines / 4) {
    // The following chunk lies behind the change, so its starts are shifted as well, and advancing
    // after keeps it from being added again below.
    if (after < chunks_.size()) {
      const Chunk& next = chunks_[after++];
      for (const std::int32_t s : *next.starts) run.push_back(next.offset + s + shift);
    } else if (first > 0) {
      // The previous chunk lies before the change and goes in front, unshifted. Stepping first
      // back also gives the rebuilt run that chunk's firstLine.
      const Chunk& previous = chunks_[--first];
      std::vector<std::int32_t> joined;
      joined.reserve(previous.starts->size() + run.size());
      for (const std::int32_t s : *previous.starts) joined.push_back(previous.offset + s);
      joined.insert(joined.end(), run.begin(), run.end());
      run = std::move(joined);
    }
  }
  std::vector<Chunk> chunks;
  chunks.reserve(chunks_.size() + run.size() / kChunkLines + 1);
  chunks.insert(chunks.end(), chunks_.begin(), chunks_.begin() + static_cast<std::ptrdiff_t>(first));
  appendChunks(chunks, run, 0, run.size(), chunks_[first].firstLine);
  // Copying a record shares its vector of starts. As these are relative, two additions move up to
  // 512 lines at once.
  for (std::size_t c = after; c < chunks_.size(); ++c) {
    Chunk moved = chunks_[c];
    moved.firstLine += lineShift;
    moved.offset += shift;
    chunks.push_back(std::move(moved));
  }

  // Lines at the edges of the range that came out the same (text and
  // break) are not touched: a break typed at a line's end leaves that line.
  const auto removed = k - h + 1;
  const auto added = static_cast<std::int32_t>(inserted.size());
  // Spans run to the start of the next line and so include the break: lines with equal text but
  // different breaks count as changed. Where k is the last line, the span ends with the text.
  const std::int64_t oldRunEnd = k + 1 < n ? lineStart(k + 1) : length();
  const std::int64_t newRunEnd = k + 1 < n ? lineStart(k + 1) + shift : newLength;
  const auto oldSpan = [&](std::int32_t i) {
    return std::pair<std::int64_t, std::int64_t>(lineStart(h + i), h + i < k ? lineStart(h + i + 1) : oldRunEnd);
  };
  const auto newSpan = [&](std::int32_t j) {
    // The first entry of inserted may lie in the middle of line h, so the first new line is taken
    // from the start of h, which the change leaves in place.
    const std::int64_t from = j == 0 ? lineStart(h) : inserted[static_cast<std::size_t>(j)];
    return std::pair<std::int64_t, std::int64_t>(from,
                                                 j + 1 < added ? inserted[static_cast<std::size_t>(j) + 1] : newRunEnd);
  };
  const auto same = [&](std::int32_t i, std::int32_t j) {
    const auto [a, b] = oldSpan(i);
    const auto [x, y] = newSpan(j);
    if (b - a != y - x) return false;
    return std::u16string_view(text_).substr(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a)) ==
           std::u16string_view(newText).substr(static_cast<std::size_t>(x), static_cast<std::size_t>(y - x));
  };
  std::int32_t lead = 0;
  std::int32_t trail = 0;
  while (trail < removed && trail < added && same(removed - 1 - trail, added - 1 - trail)) ++trail;
  while (lead + trail < removed && lead + trail < added && same(lead, lead)) ++lead;

  // Only the line range is trimmed; the change offsets are the caller's, without the step back to
  // d.
  return LineDocument(Successor{}, std::move(newText), std::move(chunks), n + lineShift, token_, h + lead,
                      removed - lead - trail, added - lead - trail, static_cast<std::int32_t>(start),
                      static_cast<std::int32_t>(oldEnd), static_cast<std::int32_t>(newEnd - start));
}

LineEditValue::LineEditValue(std::shared_ptr<const LineDocument> document, LineSelection selection,
                             tk::TextRange composing)
    : document_(std::move(document)), selection_(selection), composing_(composing) {
  // The other methods dereference the document without asking, so null is refused here.
  if (!document_) throw tk::ArgumentError("a line edit value needs a document");
}

LineEditValue LineEditValue::text(std::u16string text) {
  return LineEditValue(std::make_shared<const LineDocument>(std::move(text)));
}

// Without a selection the caret goes behind the replacement: "xy" in place of [2, 5) leaves it at
// 4. A given selection is used as it stands. A range outside the text makes the document throw.
LineEditValue LineEditValue::replaced(tk::TextRange range, std::u16string_view replacement,
                                      std::optional<LineSelection> selection) const {
  auto next = std::make_shared<const LineDocument>(document_->replaced(range.start, range.end, replacement));
  const LineSelection shown =
      selection
          ? *selection
          : LineSelection(tk::TextSelection::collapsed(range.start + static_cast<std::int64_t>(replacement.size())));
  return LineEditValue(std::move(next), shown);
}

// Serves a new text that arrives whole, and recovers the edit from the ends both texts share. From
// "abcd" to "abXYd" the prefix is 2 and the suffix 1, so [2, 3) is replaced by the new [2, 4).
LineEditValue LineEditValue::editedTo(std::u16string newText, LineSelection selection) const {
  const CommonEnds ends = commonEnds(document_->text(), newText);
  // Has to be read before newText is moved into the document.
  const auto newLength = static_cast<std::int64_t>(newText.size());
  auto next = std::make_shared<const LineDocument>(document_->replacedBy(
      std::move(newText), ends.prefix, document_->length() - ends.suffix, newLength - ends.suffix));
  // Clamping also lifts negative offsets to 0, so a selection that stood for none becomes a caret
  // at the start.
  selection.baseOffset = std::clamp<std::int64_t>(selection.baseOffset, 0, newLength);
  selection.extentOffset = std::clamp<std::int64_t>(selection.extentOffset, 0, newLength);
  return LineEditValue(std::move(next), selection);
}

// The document is shared, so its token and thus its identity stay. A missing composing range keeps
// the present one; it does not clear it.
LineEditValue LineEditValue::copyWith(LineSelection selection, std::optional<tk::TextRange> composing) const {
  return LineEditValue(document_, selection, composing.value_or(composing_));
}

// Passes the breaks on as they are; asInputValue is the variant that converts them.
tk::TextEditingValue LineEditValue::editingValue() const { return {document_->text(), selection_, composing_}; }

// Documents are compared by token, at a cost independent of the text's length. Two values built
// separately from the same text are therefore unequal.
bool LineEditValue::operator==(const LineEditValue& other) const {
  return document_->token() == other.document_->token() && selection_ == other.selection_ &&
         composing_ == other.composing_;
}

// The document enters by its token's address, so no text is read.
std::size_t LineEditValue::hash() const {
  std::size_t h = std::hash<const void*>()(document_->token().get());
  const auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  mix(std::hash<std::int64_t>()(selection_.baseOffset));
  mix(std::hash<std::int64_t>()(selection_.extentOffset));
  mix(static_cast<std::size_t>(selection_.affinity));
  mix(static_cast<std::size_t>(selection_.isDirectional));
  mix(std::hash<std::int64_t>()(composing_.start));
  mix(std::hash<std::int64_t>()(composing_.end));
  return h;
}

// The suffix may use only what the prefix left of the shorter text, so the two cannot overlap.
// From "aa" to "aaa" the prefix is 2 and the suffix 0, which reads as one "a" inserted at 2.
CommonEnds commonEnds(std::u16string_view a, std::u16string_view b) {
  const std::size_t m = std::min(a.size(), b.size());
  const std::size_t prefix = firstDifference(a.data(), b.data(), 0, m);
  const std::size_t suffix = commonTail(a.data() + a.size(), b.data() + b.size(), m - prefix);
  return {static_cast<std::int64_t>(prefix), static_cast<std::int64_t>(suffix)};
}

// An empty view may hold a null pointer, which memcmp must not be given even for zero bytes.
bool sameUnits(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0);
}

tk::TextEditingValue asInputValue(const LineEditValue& value) {
  return asInputValue(value.document()->text(), value.selection(), value.composing());
}

// Turns each "\r\n" and each lone "\r" into one "\n" in a single pass and moves the offsets along.
// In "a\r\nb" the offset 3 becomes 2, its place before "b" in "a\nb".
tk::TextEditingValue asInputValue(std::u16string_view text, const tk::TextSelection& selection,
                                  const tk::TextRange& composing) {
  tk::TextEditingValue out;
  out.selection = selection;
  out.composing = composing;
  std::size_t cr = text.find(u'\r');
  if (cr == std::u16string_view::npos) {
    out.text.assign(text);
    return out;
  }
  // The few offsets to move, in text order. An offset o becomes o less the
  // "\r\n" breaks whose "\n" lies before it; offsets past the text are taken
  // as its end, negative ones stay.
  std::int64_t* offsets[4] = {&out.selection.baseOffset, &out.selection.extentOffset, nullptr, nullptr};
  std::size_t count = 2;
  // A composing range with a negative end stands for none and is left as it came.
  if (out.composing.start >= 0 && out.composing.end >= 0) {
    offsets[count++] = &out.composing.start;
    offsets[count++] = &out.composing.end;
  }
  const auto n = static_cast<std::int64_t>(text.size());
  std::int64_t* pending[4];
  std::size_t left = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (*offsets[i] < 0) continue;
    *offsets[i] = std::min(*offsets[i], n);
    pending[left++] = offsets[i];
  }
  // Largest first, so that the next one due is at the back (an insertion
  // sort: std::sort on four draws a false -Warray-bounds from GCC 12).
  for (std::size_t i = 1; i < left; ++i)
    for (std::size_t j = i; j > 0 && *pending[j - 1] < *pending[j]; --j) std::swap(pending[j - 1], pending[j]);
  // Moves every pending offset up to `last` by the breaks joined so far.
  std::int64_t joined = 0;
  // The smallest offset is at the back and the calls come in text order, so each offset is moved
  // once, by the number of joined breaks that lie before it.
  const auto settle = [&](std::int64_t last) {
    while (left > 0 && *pending[left - 1] <= last) *pending[--left] -= joined;
  };

  out.text.reserve(text.size());
  std::size_t i = 0;
  while (true) {
    out.text.append(text.substr(i, cr - i));
    // Must come before joined grows: an offset right in front of this break is moved only by the
    // earlier ones.
    settle(static_cast<std::int64_t>(cr));
    if (cr == text.size()) break;
    out.text.push_back(u'\n');
    i = cr + 1;
    if (i < text.size() && text[i] == u'\n') {
      // An offset between "\r" and "\n" lands after the converted "\n".
      settle(static_cast<std::int64_t>(i));
      ++joined;
      ++i;
    }
    cr = text.find(u'\r', i);
    // Taking the end of the text as the next stop lets one last round copy the rest, settle what
    // is pending and leave the loop.
    if (cr == std::u16string_view::npos) cr = text.size();
  }
  settle(n);
  return out;
}

// Brings the window's own breaks back into what the platform returns: the ends that agree with the
// converted window are copied from the window, and the changed middle keeps the platform's "\n".
// With a "\r" in the value or none in the window, the value is returned unchanged.
tk::TextEditingValue keepLineBreaks(std::u16string_view window, const tk::TextEditingValue& value) {
  const std::u16string& t = value.text;
  if (t.find(u'\r') != std::u16string::npos || window.find(u'\r') == std::u16string_view::npos) return value;

  // n: what the platform was given; m[j]: the window offset of n's unit j.
  std::u16string n;
  std::vector<std::int64_t> m;
  n.reserve(window.size());
  m.reserve(window.size() + 1);
  for (std::size_t i = 0; i < window.size(); ++i) {
    // A "\r\n" gets a single entry, at its "\r": "a\r\nb" gives 0, 1, 3 and the closing 4, which
    // lets an offset at the very end be mapped too.
    m.push_back(static_cast<std::int64_t>(i));
    if (window[i] == u'\r') {
      n.push_back(u'\n');
      if (i + 1 < window.size() && window[i + 1] == u'\n') ++i;
    } else {
      n.push_back(window[i]);
    }
  }
  m.push_back(static_cast<std::int64_t>(window.size()));

  const auto tLength = static_cast<std::int64_t>(t.size());
  const auto nLength = static_cast<std::int64_t>(n.size());
  const auto wLength = static_cast<std::int64_t>(window.size());
  tk::TextEditingValue out;
  std::function<std::int64_t(std::int64_t)> map;
  if (t == n) {
    out.text = std::u16string(window);
    map = [&m](std::int64_t x) { return m[static_cast<std::size_t>(x)]; };
  } else {
    // For the window "a\r\nb" and the platform's "a\nxb", n is "a\nb", the prefix 2 and the suffix
    // 1. The tail starts at m[2] = 3, and the result is "a\r\n" + "x" + "b".
    const CommonEnds ends = commonEnds(n, t);
    std::int64_t p = ends.prefix;
    const std::int64_t q = ends.suffix;
    const std::int64_t tail = m[static_cast<std::size_t>(nLength - q)];
    // A kept lone "\r" right before a "\n" would join it into one "\r\n"
    // break and lose a line: such a "\r" goes to the platform's middle.
    const auto nextIsLineFeed = [&] {
      // With an empty middle, the unit after the prefix is the first one of the kept tail.
      if (p < tLength - q) return t[static_cast<std::size_t>(p)] == u'\n';
      return tail < wLength && window[static_cast<std::size_t>(tail)] == u'\n';
    };
    // Only a lone "\r" can stand right before m[p], as a pair ends in "\n". Deleting "b" from
    // "a\rb\n" gives "a\n\n" with p = 2; keeping the "\r" would yield "a\r\n", so p drops to 1 and
    // the result is "a\n\n".
    while (p > 0 && window[static_cast<std::size_t>(m[static_cast<std::size_t>(p)] - 1)] == u'\r' && nextIsLineFeed())
      --p;
    out.text.reserve(static_cast<std::size_t>(m[static_cast<std::size_t>(p)] + (tLength - q - p) + (wLength - tail)));
    out.text.append(window.substr(0, static_cast<std::size_t>(m[static_cast<std::size_t>(p)])));
    out.text.append(t, static_cast<std::size_t>(p), static_cast<std::size_t>(tLength - q - p));
    out.text.append(window.substr(static_cast<std::size_t>(tail)));
    const auto grown = static_cast<std::int64_t>(out.text.size()) - wLength;
    // Offsets in the prefix go through m, those in the middle count on from its start, and those
    // in the tail are found by their distance from the end, then moved by the growth of the
    // window.
    map = [&m, p, q, tLength, nLength, grown](std::int64_t x) {
      if (x <= p) return m[static_cast<std::size_t>(x)];
      if (x < tLength - q) return m[static_cast<std::size_t>(p)] + (x - p);
      return grown + m[static_cast<std::size_t>(nLength - (tLength - x))];
    };
  }
  // The map indexes m, so an offset outside the text, such as -1 for no selection, must not reach
  // it.
  const auto inText = [tLength](std::int64_t x) { return x >= 0 && x <= tLength; };
  out.selection = value.selection;
  if (inText(out.selection.baseOffset)) out.selection.baseOffset = map(out.selection.baseOffset);
  if (inText(out.selection.extentOffset)) out.selection.extentOffset = map(out.selection.extentOffset);
  out.composing = value.composing;
  // A composing range reaching past the text is kept as it came.
  if (inText(out.composing.start) && inText(out.composing.end))
    out.composing = {map(out.composing.start), map(out.composing.end)};
  return out;
}

}  // namespace kestrel
