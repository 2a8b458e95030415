// TextShape: the immutable description and painter of one StyledText frame,
// a shape of the GC scene. Each "\n"-separated line is laid out on its own as
// one paragraph, possibly wrapped into several rows, and only when asked for.
//
//   auto shape = std::make_shared<TextShape>(TextShapeConfig{.text = text, ...});
//   shape->inheritMeasurementsFrom(previous);  // memos and a donor
//   LineLayoutPtr l = shape->measuredLineNow(i, shape->lines()[i], false);
//
// Inputs never change; measurements (line layouts, tops, tokens, row
// heights) are memoised in the shape, shared across shapes through the
// per-engine caches of text_shape_caches.h, and passed on to the next shape.
// Tabs and glyph-metrics ranges become empty inline boxes of the widths they
// advance, so a line's offsets stay those of its text.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kestrel/src/families/styledtext/editing_state.h"
#include "kestrel/src/families/styledtext/line_tops.h"
#include "kestrel/src/families/styledtext/text_shape_caches.h"
#include "kestrel/src/gc/gc_shapes.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/text/inline_span.h"
#include "toolkit/text/paragraph.h"

namespace kestrel {

struct TextShapeConfig {
  SharedText text;    // shown text, "\n" delimiters only (null: empty)
  tk::Offset origin;  // (leftMargin, topMargin)
  TextStylePtr defaultStyle;
  CaretInfo caret;
  bool wordWrap = false;
  tk::Size size;  // the canvas size
  bool editable = false;
  int64_t widgetId = 0;
  TextEditingStatePtr editingState;
  std::optional<SelectionInfo> selection;
  double hostLineHeight = 0;  // renderer ascent + descent; 0 when none
  int64_t tabs = 4;           // tab width in spaces; below 1 means 4
  std::optional<std::vector<int64_t>> tabStops;
  LineProperties lineProperties;  // widget-wide alignment, indent, justify, wrapIndent
  double lineSpacing = 0;
  std::optional<std::vector<int64_t>> lineSpacings;  // per line, replaces lineSpacing
  tk::TextDirection textDirection = tk::TextDirection::ltr;
  bool fullSelection = false;
  std::vector<int64_t> carets;  // all carets when there are several
  std::vector<SelectionInfo> selections;
  int64_t styleToken = 0;
  bool fixedLineHeight = false;
};

// How one line is laid out and where it starts.
struct LineProps {
  tk::TextAlign align = tk::TextAlign::left;
  std::optional<std::u16string> bulletText;
  int64_t indent = 0;
  int64_t layoutIndent = 0;  // max(indent, wrapIndent)
  int64_t vIndent = 0;
  int64_t wrapIndent = 0;
  bool operator==(const LineProps&) const = default;
};
using LinePropsPtr = std::shared_ptr<const LineProps>;

// A piece of text with its merged style.
struct StyledRun {
  std::u16string text;
  tk::TextStyle style;
};

// A line's span with tabs and metric characters as inline boxes, and the
// boxes' dimensions in order.
struct TabExpandedLine {
  tk::InlineSpan span;
  std::vector<tk::PlaceholderDimensions> placeholders;
};

// A run clipped to its line, in line offsets.
struct RelativeRange {
  int64_t start = 0;
  int64_t end = 0;
  TextStylePtr style;
};

class TextShape : public Shape {
 public:
  explicit TextShape(TextShapeConfig config);
  ~TextShape() override;

  const TextShapeConfig& config() const { return config_; }
  const std::u16string& text() const { return *config_.text; }

  // ---- Shape (painting and repaint equality) -------------------------------
  void draw(tk::Canvas& canvas) const override;
  bool paintsSameAs(const Shape& other) const override;
  std::string_view typeName() const override { return "TextShape"; }
  std::string toString() const override;

  // ---- carets -----------------------------------------------------------------
  void drawCarets(tk::Canvas& canvas) const;
  // In content coordinates.
  tk::Rect caretRectAt(int64_t offset) const;
  // `carets` when not empty, else the caret's offset.
  std::vector<int64_t> allCarets() const;
  // `selections` when not empty, else the primary selection, else none.
  std::vector<SelectionInfo> allSelections() const;

  // Which decoration layers any run needs (painting); the editing state's.
  using Decorations = RunDecorations;
  const Decorations& decorations() const;
  // What the engine's last paint of a text shape painted, for the
  // diagnostics: [first, last] line, or empty; (line, top y) per line.
  static const std::vector<int64_t>& debugPaintedLines();
  static const std::vector<std::pair<int64_t, double>>& debugPaintedRows();

  // ---- measurement fields -----------------------------------------------------
  double tallestRow() const { return tallestRow_; }
  std::optional<double> assumedRowHeight() const { return assumedRowHeight_; }
  bool rowsOutgrown() const { return rowsOutgrown_; }
  // Called once when a measured row turns out taller than the assumed height.
  void setOnRowsOutgrown(std::function<void()> callback) { onRowsOutgrown_ = std::move(callback); }
  // How the last peekLine was answered: 1 memo, 2 donor, 3 layout cache, 4 none.
  int64_t lastPeekSource() const { return lastPeekSource_; }
  // The selection rectangles of the last paint.
  mutable std::vector<tk::Rect> paintedSelectionRects;

  // ---- lines and runs -----------------------------------------------------------
  // Every line (copied out of the text on first use: prefer lineText).
  const std::vector<std::u16string>& lines() const;
  // One line's text (0 <= line < lineCount), held as long as the shape.
  const std::u16string& lineText(int64_t line) const;
  // Every line's start (made into one list on first use: prefer lineStart).
  const std::vector<int64_t>& lineStarts() const;
  int64_t lineStart(int64_t line) const;
  // The last line whose start is not after the offset.
  int64_t lineAt(int64_t offset) const;
  const LineStarts& splitStarts() const;
  int64_t lineCount() const { return static_cast<int64_t>(splitStarts().size()); }
  // The length of the longest line.
  int64_t longestLine() const;
  // What the caller knows of this text against an earlier one: the first
  // `prefix` and the last `suffix` units are the same in both (an edit's
  // place), so that matching lines against that text compares no more.
  void noteEditedFrom(const SharedText& earlier, int64_t prefix, int64_t suffix);
  // (equal leading units, equal trailing units) of this text and another's.
  std::pair<int64_t, int64_t> unitsAlike(const TextShape& other) const;
  // The runs that overlap a line (empty for an index out of range).
  std::span<const StyleRangePtr> runsOnLine(int64_t line) const;
  // Per-line buckets of the runs, for runs that do not ascend.
  const std::vector<std::vector<StyleRangePtr>>& rangesByLine() const;

  // ---- line properties and tab stops ----------------------------------------
  LinePropsPtr linePropsFor(int64_t line) const;
  LinePropsPtr buildLinePropsFor(int64_t line) const;
  LinePropsPtr linePropsOf(const LineProperties* entry) const;
  const std::optional<std::vector<int64_t>>& tabStopsFor(int64_t line) const;

  // ---- spans ------------------------------------------------------------------
  tk::InlineSpan buildLineTextSpanFromState(const std::u16string& lineText, int64_t line) const;
  tk::InlineSpan buildTextSpanFromRelativeRanges(const std::u16string& lineText,
                                                 std::vector<RelativeRange> ranges) const;
  // The text runs of a span with their merged styles, in order.
  static void flattenSpan(const tk::InlineSpan& span, const tk::TextStyle& inherited, std::vector<StyledRun>& out);
  TabExpandedLine expandTabStops(const tk::InlineSpan& span, int64_t line) const;
  // The first stop after x; past the last stop, stops repeat at the last
  // interval (w with one stop); without stops, every w.
  static double nextTabStop(const std::optional<std::vector<int64_t>>& stops, double x, double w);
  double tabStopWidth() const;
  static double measureRun(const std::u16string& text, const tk::TextStyle& style);
  // Length x advance for printable ASCII in a fixed-pitch style; else none.
  static std::optional<double> fixedPitchWidth(const std::u16string& text, const tk::TextStyle& style);
  static std::optional<double> fixedPitchAdvance(const tk::TextStyle& style);

  // ---- painters and layouts -------------------------------------------------
  // A new left-to-right painter of the line, for measuring only.
  LinePainter measuringPainter(const std::u16string& lineText, int64_t line, tk::TextAlign align,
                               double maxWidth) const;
  // The line's painter in the shape's direction, from the painted-line cache.
  LinePainter layoutLine(const std::u16string& lineText, int64_t line, tk::TextAlign align, double maxWidth) const;
  LineLayoutPtr lineLayout(const std::u16string& lineText, int64_t line, tk::TextAlign align, bool wantCarets,
                           double maxWidth, const LinePainter& laidOut = nullptr, bool paintParagraph = false) const;
  // The memoised layout of a line (from a donor or laid out when missing).
  LineLayoutPtr measuredLineNow(int64_t line, const std::u16string& lineText, bool wantCarets,
                                const LinePainter& painter = nullptr, bool paintParagraph = false) const;
  std::vector<double> caretXsOf(const tk::TextPainter& painter, const std::u16string& lineText, int64_t line) const;
  static std::optional<double> leadingEdgeOf(const tk::TextPainter& painter, int64_t offset, double width);

  // ---- row heights ------------------------------------------------------------
  // fixedLineHeight, no wrap, a host line height, no line spacing.
  bool uniformRowConditions() const;
  // Uniform-row conditions and no line with a vertical indent.
  bool rowsOfRowHeight() const;
  // hostLineHeight when above 0, else 1.2 x the default font size (16 when none).
  double baseHeight() const;
  // The height a line takes (line -1: no line, the widget spacing).
  double advance(double measuredHeight, int64_t line = -1) const;
  // The wrap width of a line with this layout indent (infinite without wrap).
  double lineMaxWidth(int64_t layoutIndent) const;
  void forgetStaleMeasurements() const;
  int64_t cacheGeneration() const { return cacheGeneration_; }

  // ---- line metrics and tops ------------------------------------------------
  double rowHeight() const;
  void noteLineHeight(double rowHeight) const;
  static double tallestRowOf(const LineLayout& layout);
  std::optional<double> shapelessHeight(int64_t line, const std::u16string& lineText) const;
  LineLayoutPtr knownLine(int64_t line, const std::u16string& lineText) const;
  LineLayoutPtr peekLine(int64_t line, const std::u16string& lineText) const;
  double estimatedWidth(const std::u16string& text) const;
  double plainLineHeight() const;
  double zeroWidth() const;
  LineTopsPtr lineTops() const;
  // The line whose top is the greatest at or above y (the line count below
  // the text).
  static int64_t lineAtTop(const LineTops& tops, double y);
  double textHeight() const;

  // ---- tokens, keys and donors -------------------------------------------------
  int64_t frameSignature() const;
  int64_t layoutSignature() const;
  int64_t rangesTokenFor(int64_t line, int64_t length) const;
  int64_t paintTokenFor(int64_t line, int64_t length) const;
  LineLayoutKey layoutKeyFor(int64_t line, const std::u16string& lineText, tk::TextAlign align, double maxWidth) const;
  // Takes the previous shape's memos where the inputs allow, or makes it the
  // donor of line layouts.
  void inheritMeasurementsFrom(const std::shared_ptr<TextShape>& previous);
  const std::shared_ptr<TextShape>& donor() const { return donor_; }
  // The per-line layout list and the line-tops slot, compared by identity:
  // shapes of equal inputs share them.
  const std::shared_ptr<std::vector<LineLayoutPtr>>& lineLayoutList() const { return lineLayouts_; }
  const std::shared_ptr<LineTopsCache>& lineTopsSlot() const { return lineTopsCache_; }

 private:
  // ---- painting steps (text_shape_paint.cpp, text_shape_carets.cpp) --------
  void drawNow(tk::Canvas& canvas) const;
  double caretLineHeight(const tk::TextPainter& painter, double rowTop) const;
  static double rowTop(const std::vector<tk::LineMetrics>& rows, std::size_t k);
  static std::size_t rowIndexAt(const tk::TextPainter& painter, double y);
  std::optional<std::size_t> rowStartingAt(const std::u16string& lineText, int64_t line, const LineProps& props,
                                           int64_t column, double maxWidth) const;

  // ---- donors --------------------------------------------------------------
  void matchDonorLines(const TextShape& donor) const;
  std::optional<int64_t> donorLineFor(int64_t line) const;
  static bool sameRunsAs(const TextShape& donor, int64_t donorLine, const TextShape& own, int64_t ownLine,
                         int64_t length);
  LineLayoutPtr donatedLine(int64_t line, const std::u16string& lineText, bool wantCarets) const;
  std::optional<int64_t> donatedRangesToken(int64_t line, int64_t length) const;

  std::optional<double> lineHeightWithoutLayout(int64_t line, const std::u16string& lineText) const;
  LineTopsPtr lineTopsNow() const;

  const TextShapeConfig config_;

  // Measurements carried from shape to shape.
  mutable double tallestRow_ = 0;
  mutable std::optional<double> assumedRowHeight_;
  mutable bool rowsOutgrown_ = false;
  std::function<void()> onRowsOutgrown_;
  mutable int64_t lastPeekSource_ = 0;

  // Lazy members.
  void splitLines() const;
  mutable LineTexts lines_;
  mutable LineStartsPtr lineStarts_;
  mutable int64_t longestLine_ = 0;
  mutable std::unordered_map<int64_t, std::u16string> lineTexts_;  // asked for before lines_ was made
  struct EditedFrom {
    std::weak_ptr<const std::u16string> text;
    int64_t prefix = 0;
    int64_t suffix = 0;
  };
  std::optional<EditedFrom> editedFrom_;
  mutable std::optional<std::vector<std::vector<StyleRangePtr>>> rangesByLine_;
  mutable std::optional<double> plainLineHeight_;
  mutable std::optional<double> zeroWidth_;
  mutable std::optional<int64_t> layoutSignature_;
  mutable std::optional<int64_t> frameSignature_;
  mutable std::optional<bool> rowsOfRowHeight_;

  // Per-line memos; shapes with equal inputs share the list objects.
  mutable int64_t cacheGeneration_ = 0;
  mutable std::shared_ptr<std::vector<LineLayoutPtr>> lineLayouts_;
  mutable std::shared_ptr<std::vector<LinePropsPtr>> linePropsMemo_;
  mutable std::shared_ptr<std::vector<std::optional<int64_t>>> rangesTokens_;
  mutable std::shared_ptr<std::vector<std::optional<int64_t>>> paintTokens_;
  mutable std::shared_ptr<LineTopsCache> lineTopsCache_;
  mutable LinePropsPtr defaultLineProps_;

  struct TabStopWidthMemo {
    int64_t tabs = 0;
    TextStylePtr style;
    double width = 0;
  };
  mutable std::optional<TabStopWidthMemo> tabStopWidthMemo_;

  // The previous shape whose line layouts this one may borrow.
  mutable std::shared_ptr<TextShape> donor_;
  mutable int64_t donorPrefix_ = -1;  // -1: not matched yet
  mutable int64_t donorSuffix_ = 0;
  mutable int64_t donorLineCount_ = 0;
  mutable int64_t ownLineCount_ = 0;
  mutable LineStartsPtr donorLineStarts_;
  mutable LineStartsPtr ownLineStarts_;
};
using TextShapePtr = std::shared_ptr<TextShape>;

// The leading and the trailing units two texts share.
int64_t commonPrefix(const std::u16string& a, const std::u16string& b);
int64_t commonSuffix(const std::u16string& a, const std::u16string& b);
// (prefix, suffix) of two shapes' lines: the leading lines equal at the same
// index, and the trailing lines equal counted from the ends, at most the
// smaller line count less the prefix.
std::pair<int64_t, int64_t> equalLines(const TextShape& a, const TextShape& b);

}  // namespace kestrel
