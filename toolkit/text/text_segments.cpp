/*
 * Finds cluster and word boundaries by running an ICU break iterator over the whole text on each
 * call and collecting the results in a sorted list. The public functions then search that list for
 * the boundary or segment next to an offset. Nothing is cached between calls, so each one costs
 * time in proportion to the text's length.
 */
#include "toolkit/text/text_segments.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/ubrk.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

#include "toolkit/foundation/errors.h"

namespace tk {

namespace {

// For a text of 5 units, -3 becomes 0 and 9 becomes 5. The size is cast to a signed type so that a
// negative offset compares as negative.
std::int64_t clampTo(std::u16string_view text, std::int64_t offset) {
  return std::clamp<std::int64_t>(offset, 0, static_cast<std::int64_t>(text.size()));
}

// An iterator over its own copy of the text (ICU keeps a reference to it).
struct Segmenter {
  Segmenter(std::u16string_view text, bool words) : text(text.data(), static_cast<int32_t>(text.size())) {
    UErrorCode status = U_ZERO_ERROR;
    // The root locale makes the boundaries the same whatever the user's locale is.
    it.reset(words ? icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status)
                   : icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !it) throw StateError("ICU break iterators are unavailable");
    // this->text is the member; plain text would name the constructor's view parameter, which the
    // iterator cannot refer to.
    it->setText(this->text);
  }
  icu::BreakIterator* operator->() const { return it.get(); }
  // Declared before the iterator so that it is destroyed after it, as the iterator refers to this
  // string until its own end.
  icu::UnicodeString text;
  std::unique_ptr<icu::BreakIterator> it;
};

// Segments touch and cover the whole text: "hi, you" gives 0-2 (word), 2-3 and 3-4 (not words),
// and 4-7 (word).
struct WordSegment {
  std::int64_t start, end;
  bool isWord;  // letters, digits or ideographs; not spaces or punctuation
};

std::vector<WordSegment> wordSegments(std::u16string_view text) {
  std::vector<WordSegment> segments;
  if (text.empty()) return segments;
  const Segmenter it(text, true);
  std::int64_t start = it->first();
  for (std::int32_t end = it->next(); end != icu::BreakIterator::DONE; end = it->next()) {
    // The rule status describes the segment ending at the boundary just returned, so it must be
    // read before the next call to next().
    segments.push_back({start, end, it->getRuleStatus() != UBRK_WORD_NONE});
    start = end;
  }
  return segments;
}

}  // namespace

std::vector<std::int64_t> graphemeBoundaries(std::u16string_view text) {
  // The 0 is put in by hand because the loop starts with next(), which skips the first boundary.
  // The list is thus never empty, and callers rely on that for back() and size() - 1.
  std::vector<std::int64_t> boundaries{0};
  if (text.empty()) return boundaries;
  const Segmenter it(text, false);
  for (std::int32_t b = it->next(); b != icu::BreakIterator::DONE; b = it->next()) boundaries.push_back(b);
  return boundaries;
}

std::int64_t graphemeCount(std::u16string_view text) {
  // There is one boundary more than there are clusters: an empty text has the single boundary 0
  // and counts 0.
  return static_cast<std::int64_t>(graphemeBoundaries(text).size()) - 1;
}

std::int64_t nextGraphemeBoundary(std::u16string_view text, std::int64_t offset) {
  const std::vector<std::int64_t> b = graphemeBoundaries(text);
  // upper_bound finds the first boundary strictly after the offset. With the boundaries 0, 1, 3 of
  // a letter and a surrogate pair, offsets 1 and 2 both give 3, and 3 itself falls back to the
  // last boundary.
  const auto it = std::upper_bound(b.begin(), b.end(), clampTo(text, offset));
  return it == b.end() ? b.back() : *it;
}

std::int64_t previousGraphemeBoundary(std::u16string_view text, std::int64_t offset) {
  const std::vector<std::int64_t> b = graphemeBoundaries(text);
  // lower_bound finds the first boundary at or after the offset, so the one before it is strictly
  // less. With boundaries 0, 1, 3, offset 2 gives 1 and offset 1 gives 0.
  const auto it = std::lower_bound(b.begin(), b.end(), clampTo(text, offset));
  return it == b.begin() ? 0 : *(it - 1);
}

std::u16string_view firstGraphemes(std::u16string_view text, std::int64_t count) {
  if (count <= 0) return text.substr(0, 0);
  const std::vector<std::int64_t> b = graphemeBoundaries(text);
  // Boundary number n ends the first n clusters; a count above the total is cut to the last
  // boundary, which returns the whole text. The result is a view into the caller's text and lives
  // no longer than it.
  const auto at = static_cast<std::size_t>(std::min<std::int64_t>(count, static_cast<std::int64_t>(b.size()) - 1));
  return text.substr(0, static_cast<std::size_t>(b[at]));
}

TextRange wordSegmentAt(std::u16string_view text, std::int64_t offset) {
  const std::vector<WordSegment> segments = wordSegments(text);
  if (segments.empty()) return {0, 0};
  const std::int64_t at = clampTo(text, offset);
  for (const WordSegment& s : segments) {
    // As segments touch, the first one ending after the offset contains it. An offset between two
    // segments belongs to the later one: in "hi you", offset 2 gives the space, 2-3.
    if (at < s.end) return {s.start, s.end};
  }
  return {segments.back().start, segments.back().end};
}

std::int64_t nextWordEnd(std::u16string_view text, std::int64_t offset) {
  const std::int64_t at = clampTo(text, offset);
  for (const WordSegment& s : wordSegments(text)) {
    // In "hi you", offset 0 gives 2, and offset 2 gives 6: the first word does not end after it,
    // and the space is no word.
    if (s.isWord && s.end > at) return s.end;
  }
  return static_cast<std::int64_t>(text.size());
}

std::int64_t previousWordStart(std::u16string_view text, std::int64_t offset) {
  const std::int64_t at = clampTo(text, offset);
  const std::vector<WordSegment> segments = wordSegments(text);
  for (auto s = segments.rbegin(); s != segments.rend(); ++s) {
    // Strictly before the offset, so repeated calls keep moving: in "hi you", offset 5 gives 3 and
    // offset 3 gives 0.
    if (s->isWord && s->start < at) return s->start;
  }
  return 0;
}

}  // namespace tk
