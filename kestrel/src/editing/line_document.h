// LineDocument: the multi-line editor's immutable text with the offsets
// where its lines start, rebuilt incrementally when a range is replaced.
// A document made by a replacement records which lines it touched, so that
// a layout can keep every other line and an undo step needs no text
// comparison. LineEditValue pairs a document with a selection and a
// composing range.
//
// Line breaks stay as the host sent them ("\n", "\r\n" or a lone "\r");
// the platform's text input only knows "\n", so asInputValue and
// keepLineBreaks translate between the two forms. Offsets are UTF-16 code
// units; line starts are 32-bit, so a text is at most 2^31 - 1 units and a
// longer one is refused with tk::ArgumentError.
//
//   auto doc = std::make_shared<const LineDocument>(u"a\r\nb");
//   LineDocument next = doc->replaced(4, 4, u"X");   // next.base() == doc->token()
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/foundation/text_range.h"
#include "toolkit/services/text_editing.h"

namespace kestrel {

// The identity of one document: a fresh allocation per document, compared
// by address. A successor holds its predecessor's token (a few bytes), never
// the predecessor, so a chain of edits keeps no old texts alive.
using DocumentToken = std::shared_ptr<const void>;

class LineDocument {
 public:
  // The longest text the 32-bit starts can index.
  static constexpr std::int64_t kMaxLength = 0x7fffffff;

  // A document of a text: no base, change fields 0. Throws tk::ArgumentError
  // for a text longer than kMaxLength.
  explicit LineDocument(std::u16string text = {});

  const std::u16string& text() const { return text_; }
  std::int64_t length() const { return static_cast<std::int64_t>(text_.size()); }
  // The offset where line `index` begins (lineStart(0) == 0). Throws
  // tk::ArgumentError for an index outside [0, lineCount).
  std::int32_t lineStart(std::int32_t index) const;
  // All line starts as one list: a copy of the whole table, for tests and
  // tools; editing code asks lineStart.
  std::vector<std::int32_t> starts() const;
  std::int32_t lineCount() const { return lineCount_; }

  const DocumentToken& token() const { return token_; }
  // The token of the document this one was made from; null for a document
  // made from a text.
  const DocumentToken& base() const { return base_; }
  // True when this document was made from `other` by one replacement.
  bool isSuccessorOf(const LineDocument& other) const { return base_ && base_ == other.token_; }

  // The replacement that made this document (all 0 for one made from a text):
  // old lines [firstLine, firstLine + removedLines) became new lines
  // [firstLine, firstLine + insertedLines). A line at either edge of the
  // range that came out with the same text and break is not counted, so
  // a line break typed at a line's end touches the new empty line alone.
  std::int32_t firstLine() const { return firstLine_; }
  std::int32_t removedLines() const { return removedLines_; }
  std::int32_t insertedLines() const { return insertedLines_; }
  std::int32_t changeStart() const { return changeStart_; }
  std::int32_t changeEnd() const { return changeEnd_; }
  std::int32_t insertedLength() const { return insertedLength_; }

  // The last line starting at or before the offset (0 before the text, the
  // last line beyond it).
  std::int32_t lineAt(std::int64_t offset) const;
  // Line `index` without the character that ends it (a "\r\n" line keeps its
  // "\r"). Throws tk::ArgumentError for an index outside [0, lineCount).
  std::u16string line(std::int32_t index) const;

  // The successor with [start, end) replaced. Throws tk::ArgumentError for a
  // range outside the text or a result longer than kMaxLength.
  LineDocument replaced(std::int64_t start, std::int64_t end, std::u16string_view replacement) const;
  // The successor for a new text that agrees with this one before `start`
  // and, from `newEnd` on, with this one from `oldEnd` on.
  LineDocument replacedBy(std::u16string newText, std::int64_t start, std::int64_t oldEnd, std::int64_t newEnd) const;

 private:
  struct Successor {};
  // The starts are kept in chunks of consecutive lines, each shared by
  // every document that did not change its lines: a successor copies the
  // small chunk table and rebuilds only the chunks its replacement touched,
  // so a keystroke never copies the starts of a long text whole.
  struct Chunk {
    std::int32_t firstLine = 0;
    // Added to every entry of `starts` (whose first entry is 0).
    std::int32_t offset = 0;
    std::shared_ptr<const std::vector<std::int32_t>> starts;
    std::int32_t count() const { return static_cast<std::int32_t>(starts->size()); }
  };
  static void appendChunks(std::vector<Chunk>& chunks, const std::vector<std::int32_t>& starts, std::size_t from,
                           std::size_t to, std::int32_t firstLine);
  std::size_t chunkOfLine(std::int32_t line) const;
  std::size_t chunkOfOffset(std::int64_t offset) const;
  LineDocument(Successor, std::u16string text, std::vector<Chunk> chunks, std::int32_t lineCount, DocumentToken base,
               std::int32_t firstLine, std::int32_t removedLines, std::int32_t insertedLines, std::int32_t changeStart,
               std::int32_t changeEnd, std::int32_t insertedLength);

  std::u16string text_;
  std::vector<Chunk> chunks_;
  std::int32_t lineCount_ = 1;
  DocumentToken token_;
  DocumentToken base_;
  std::int32_t firstLine_ = 0;
  std::int32_t removedLines_ = 0;
  std::int32_t insertedLines_ = 0;
  std::int32_t changeStart_ = 0;
  std::int32_t changeEnd_ = 0;
  std::int32_t insertedLength_ = 0;
};

// The line starts that begin within [from, to) of the text, headed by
// `base`: base, then base + (j - from + 1) for every j in the range at which
// a break ends. The "\r" look-ahead reads past `to`.
std::vector<std::int32_t> startsOf(std::u16string_view text, std::int64_t from, std::int64_t to, std::int32_t base);

// An editor selection: the platform's selection and whether it was made
// with a direction (a drag or Shift+arrows) rather than placed.
struct LineSelection : tk::TextSelection {
  bool isDirectional = false;

  LineSelection() = default;
  // Implicit: a platform selection is a placed (undirected) one.
  LineSelection(tk::TextSelection selection, bool directional = false)
      : tk::TextSelection(selection), isDirectional(directional) {}
  bool operator==(const LineSelection&) const = default;
};

// The line editor's value: a document, a selection and a composing range.
// Equal values hold the same document (by identity, never by text).
class LineEditValue {
 public:
  explicit LineEditValue(std::shared_ptr<const LineDocument> document, LineSelection selection = {},
                         tk::TextRange composing = {});
  // The document of a text, no selection, nothing composing.
  static LineEditValue text(std::u16string text);

  const std::shared_ptr<const LineDocument>& document() const { return document_; }
  const LineSelection& selection() const { return selection_; }
  const tk::TextRange& composing() const { return composing_; }

  // [range) replaced; the selection given, else a downstream caret after the
  // inserted text; nothing composing.
  LineEditValue replaced(tk::TextRange range, std::u16string_view replacement,
                         std::optional<LineSelection> selection = {}) const;
  // The whole text replaced by a new one, as one replacement of the range
  // where the two differ; the selection clamped to the new text.
  LineEditValue editedTo(std::u16string newText, LineSelection selection) const;
  // The same document with a new selection and composing range (the
  // current one when none is given).
  LineEditValue copyWith(LineSelection selection, std::optional<tk::TextRange> composing = {}) const;

  // Text, selection and composing range, the host's breaks kept.
  tk::TextEditingValue editingValue() const;

  bool operator==(const LineEditValue& other) const;
  std::size_t hash() const;

 private:
  std::shared_ptr<const LineDocument> document_;
  LineSelection selection_;
  tk::TextRange composing_;
};

// The number of equal code units at the start of both (at most the shorter
// length m) and at their ends (at most m - prefix), unit by unit.
struct CommonEnds {
  std::int64_t prefix = 0;
  std::int64_t suffix = 0;
  bool operator==(const CommonEnds&) const = default;
};
CommonEnds commonEnds(std::u16string_view a, std::u16string_view b);

// Whether two texts hold the same units (compared in bulk, not unit by unit).
bool sameUnits(std::u16string_view a, std::u16string_view b);

// The value as the platform's text input takes it: every "\r\n" and lone
// "\r" made "\n", offsets moved along.
tk::TextEditingValue asInputValue(const LineEditValue& value);
// The same for a host-form text of any source (a window of a document, say),
// without a document made of it.
tk::TextEditingValue asInputValue(std::u16string_view text, const tk::TextSelection& selection,
                                  const tk::TextRange& composing);

// A value from the platform, whose text came from asInputValue of the
// host-form `window`, mapped back onto the window's breaks: the unchanged
// ends keep the host's breaks, the changed middle is the platform's. A
// platform text with a "\r" is taken as it is.
tk::TextEditingValue keepLineBreaks(std::u16string_view window, const tk::TextEditingValue& value);

}  // namespace kestrel

template <>
struct std::hash<kestrel::LineEditValue> {
  std::size_t operator()(const kestrel::LineEditValue& value) const { return value.hash(); }
};
