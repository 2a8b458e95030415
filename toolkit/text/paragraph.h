// Paragraph and TextPainter: styled text laid out by Pango into lines.
// Every offset at this API counts UTF-16 code units of the paragraph's plain
// text (InlineSpan::toPlainText); the conversion to Pango's UTF-8 indices is
// internal. Geometry is in logical pixels relative to the paragraph's top left.
// A Paragraph answers after layout(width) (before it, it has no lines); fonts
// come from the current engine's FontCollection.
#pragma once

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/foundation/text_range.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/text/inline_span.h"
#include "toolkit/text/text_style.h"

namespace tk {

enum class TextAlign { left, right, center, justify, start, end };
enum class TextDirection { ltr, rtl };
enum class TextBaseline { alphabetic, ideographic };

struct TextPosition {
  int64_t offset = 0;
  TextAffinity affinity = TextAffinity::downstream;
  bool operator==(const TextPosition&) const = default;
};

struct TextBox {
  double left = 0, top = 0, right = 0, bottom = 0;
  TextDirection direction = TextDirection::ltr;
  Rect toRect() const { return Rect::fromLTRB(left, top, right, bottom); }
  bool operator==(const TextBox&) const = default;
};

struct LineMetrics {
  bool hardBreak = false;  // ends at a newline (or the end of the text)
  double ascent = 0;
  double descent = 0;
  double height = 0;
  double width = 0;
  double left = 0;
  double baseline = 0;  // from the paragraph's top
  int64_t lineNumber = 0;
  int64_t startOffset = 0;  // UTF-16, inclusive
  int64_t endOffset = 0;    // UTF-16, exclusive, includes the line's trailing whitespace and newline
};

struct ParagraphStyle {
  TextAlign textAlign = TextAlign::start;
  TextDirection textDirection = TextDirection::ltr;
  std::optional<int> maxLines;
  // With maxLines: when the text needs more lines, the last one shown ends
  // with this string after as much text as fits (cut between graphemes).
  std::optional<std::u16string> ellipsis;
  TextStyle defaultStyle;  // under the span's own style
  double textScaleFactor = 1.0;
};

class Paragraph {
 public:
  Paragraph(const InlineSpan& text, ParagraphStyle style);
  // The same, made in the state of `previous`, which is left empty (only to
  // be destroyed or assigned): its buffers, font and Pango layout serve the
  // new text, so a text that changes every frame allocates little and makes
  // no new layout object.
  Paragraph(const InlineSpan& text, ParagraphStyle style, Paragraph&& previous);
  ~Paragraph();
  Paragraph(Paragraph&&) noexcept;
  Paragraph& operator=(Paragraph&&) noexcept;

  const std::u16string& plainText() const;

  // Lays out at a width (infinity: no wrapping).
  void layout(double width);
  double width() const;  // the width given to layout
  double height() const;
  double longestLine() const;
  double minIntrinsicWidth() const;  // the widest word
  double maxIntrinsicWidth() const;  // the widest line without wrapping
  double alphabeticBaseline() const;
  double ideographicBaseline() const;
  bool didExceedMaxLines() const;

  std::vector<LineMetrics> computeLineMetrics() const;
  std::vector<TextBox> getBoxesForRange(int64_t start, int64_t end) const;
  std::vector<TextBox> getBoxesForPlaceholders() const;
  TextPosition getPositionForOffset(Offset offset) const;
  TextRange getWordBoundary(TextPosition position) const;
  TextRange getLineBoundary(TextPosition position) const;
  // The caret's top-left and height at a position.
  Offset getCaretOffset(TextPosition position) const;
  double getCaretHeight(TextPosition position) const;
  // Grapheme cluster steps (never inside a surrogate pair or cluster).
  std::optional<int64_t> getOffsetAfter(int64_t offset) const;
  std::optional<int64_t> getOffsetBefore(int64_t offset) const;

  // Runs whose style sets no colour are painted in textColor.
  void paint(Canvas& canvas, Offset offset, Color textColor = colors::black) const;

 private:
  struct Impl;
  // The laid-out state, laid out again first if the fonts changed since.
  Impl& fresh() const;
  std::unique_ptr<Impl> impl_;
};

// The painter of one text: set the text and options, layout(min, max), then
// read metrics or paint. Its width is the widest line clamped to the range.
class TextPainter {
 public:
  TextPainter() = default;
  explicit TextPainter(InlineSpan text, TextDirection direction = TextDirection::ltr);

  void setText(InlineSpan&& text);
  // Copied over the former text, reusing its buffers.
  void setText(const InlineSpan& text);
  const std::optional<InlineSpan>& text() const { return text_; }
  void setTextAlign(TextAlign a);
  void setTextDirection(TextDirection d);
  void setMaxLines(std::optional<int> n);
  void setEllipsis(std::optional<std::u16string> e);
  void setTextScaleFactor(double f);
  void setDefaultStyle(TextStyle s);

  // Throws StateError without text.
  void layout(double minWidth = 0, double maxWidth = std::numeric_limits<double>::infinity());
  bool needsLayout() const { return !paragraph_; }

  double width() const;
  double height() const;
  Size size() const { return {width(), height()}; }
  double minIntrinsicWidth() const;
  double maxIntrinsicWidth() const;
  double computeDistanceToActualBaseline(TextBaseline baseline) const;
  bool didExceedMaxLines() const;
  std::vector<LineMetrics> computeLineMetrics() const;
  std::vector<TextBox> getBoxesForSelection(TextRange range) const;
  std::vector<TextBox> inlinePlaceholderBoxes() const;
  TextPosition getPositionForOffset(Offset offset) const;
  TextRange getWordBoundary(TextPosition position) const;
  TextRange getLineBoundary(TextPosition position) const;
  Offset getOffsetForCaret(TextPosition position) const;
  double getFullHeightForCaret(TextPosition position) const;
  std::optional<int64_t> getOffsetAfter(int64_t offset) const;
  std::optional<int64_t> getOffsetBefore(int64_t offset) const;
  // Runs whose style sets no colour are painted in textColor, so one layout
  // serves every colour of a text.
  void paint(Canvas& canvas, Offset offset, Color textColor = colors::black) const;

  // The laid-out paragraph; throws StateError before layout().
  const Paragraph& paragraph() const;

 private:
  // The outdated paragraph stays until the next layout takes its Pango layout.
  void markNeedsLayout() {
    if (paragraph_) previous_ = std::move(paragraph_);
  }
  std::optional<InlineSpan> text_;
  ParagraphStyle style_;
  std::unique_ptr<Paragraph> paragraph_, previous_;
  double width_ = 0;
  double laidOutMin_ = 0, laidOutMax_ = 0;  // the constraints of the last layout
};

}  // namespace tk
