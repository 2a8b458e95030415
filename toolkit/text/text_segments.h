// Grapheme clusters and words of a plain UTF-16 text, by Unicode's text
// segmentation (UAX #29, through ICU), for editing without a layout: caret
// steps, deletion and length limits count clusters, word moves and double
// clicks take words. Offsets are UTF-16 code units; out-of-range offsets
// are clamped to the text.
//
//   graphemeCount(u"h\u00e9llo \U0001F44D");        // 7
//   previousGraphemeBoundary(u"a\U0001F44D", 3);    // 1: the emoji is one cluster
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "toolkit/foundation/text_range.h"

namespace tk {

// Every cluster boundary in order, 0 and the text's length included.
std::vector<std::int64_t> graphemeBoundaries(std::u16string_view text);
std::int64_t graphemeCount(std::u16string_view text);
// The boundary after (before) an offset; the text's end (0) past the last one.
std::int64_t nextGraphemeBoundary(std::u16string_view text, std::int64_t offset);
std::int64_t previousGraphemeBoundary(std::u16string_view text, std::int64_t offset);
// The first `count` clusters of the text (none for a count of 0 or below).
std::u16string_view firstGraphemes(std::u16string_view text, std::int64_t count);

// The word segment around an offset (a run of spaces or a punctuation mark
// is a segment too); at the text's end, the segment before it.
TextRange wordSegmentAt(std::u16string_view text, std::int64_t offset);
// The end of the next word after an offset (the text's end when none), and
// the start of the word before it (0 when none): word moves skip spaces and
// punctuation, as native fields do.
std::int64_t nextWordEnd(std::u16string_view text, std::int64_t offset);
std::int64_t previousWordStart(std::u16string_view text, std::int64_t offset);

}  // namespace tk
