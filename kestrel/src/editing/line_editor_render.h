// RenderLineEditor: the box that lays out, paints and measures the
// multi-line editor's document as a list of hard lines, one text painter per
// line, made only when the line is needed. Lines never laid out count with
// an estimated height (their length times the average advance); a layout
// lays out the lines of the view plus a 400 px band above and below it, and
// moves the vertical offset by what measured heights above the view added,
// so that the top line stays put. A document made from the current one by
// one replacement keeps the painters of every line it did not touch, so a
// keystroke in a 100,000-line text lays out one line.
//
// The vertical offset is a scroll position (the owner's, else one of the
// box's own): each layout corrects it by what measured heights above the
// view added and offers it the dimensions, at most three passes until it
// accepts them. `scrollX`, for lines that do not wrap, is the box's own. Lines are laid out 3 px narrower
// than the box, so that a caret after the last glyph stays inside it.
// The lines are painted from whole device pixels (`paintOrigin`), so that
// glyphs, fills and the caret stay crisp where the box itself lies between
// pixels (a frame's half-pixel padding); every geometry query below counts
// from that origin. An empty line is as tall as a line of text.
// Offsets are document offsets (UTF-16 code units) and are clamped to the
// text wherever a line is looked up.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "kestrel/src/editing/line_document.h"
#include "toolkit/painting/color.h"
#include "toolkit/rendering/render_object.h"
#include "toolkit/scrolling/scroll_controller.h"
#include "toolkit/text/text_painter.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

struct LineEditorLook {
  tk::TextStyle style;
  tk::TextAlign textAlign = tk::TextAlign::start;
  tk::Color cursorColor = tk::colors::black;
  // No selection highlight without one (the editor has no focus).
  std::optional<tk::Color> selectionColor;
  bool wrap = false;
  bool operator==(const LineEditorLook&) const = default;
};

class RenderLineEditor final : public tk::RenderBox {
 public:
  static constexpr double kCaretMargin = 3;
  static constexpr double kBand = 400;
  static constexpr std::size_t kMaxPainters = 400;
  static constexpr double kCursorWidth = 2;

  RenderLineEditor(std::shared_ptr<const LineDocument> document, LineEditorLook look);
  ~RenderLineEditor() override;

  // ---- configuration
  const std::shared_ptr<const LineDocument>& document() const { return document_; }
  void setDocument(std::shared_ptr<const LineDocument> document);
  void setSelection(std::optional<tk::TextSelection> selection);
  const std::optional<tk::TextSelection>& selection() const { return selection_; }
  // The range under composition; the empty range when none is shown.
  void setComposing(tk::TextRange composing);
  void setLook(LineEditorLook look);
  const LineEditorLook& look() const { return look_; }
  void setShowCursor(bool show);
  void setHasFocus(bool focus);
  void setDevicePixelRatio(double ratio);
  // The vertical scroll position; null gives the box one of its own.
  void setOffset(std::shared_ptr<tk::ScrollPosition> offset);
  const std::shared_ptr<tk::ScrollPosition>& offset() const { return offset_; }

  // ---- scrolling
  double scrollX() const { return scrollX_; }
  void setScrollX(double x);
  double maxScrollX();
  double scrollY() const { return offset_->pixels(); }
  // Clamped to [0, maxScrollY] once laid out (a jump of the position).
  void setScrollY(double y);
  double maxScrollY() const { return maxScrollExtent_; }
  // Adjusts scrollX so that a caret rectangle (box coordinates) is inside the box.
  void revealHorizontally(const tk::Rect& rect);
  // The scroll offset that shows a caret rectangle (box coordinates).
  double offsetToReveal(const tk::Rect& rect);

  // ---- geometry (box coordinates)
  // Where the content's (0, 0) lies: the scroll offsets applied, moved onto
  // whole device pixels once the box is attached.
  tk::Offset paintOrigin() const;
  double rowHeight();
  const std::vector<double>& tops();
  double contentHeight() { return tops().back(); }
  tk::Rect getLocalRectForCaret(tk::TextPosition position);
  tk::TextPosition getPositionForPoint(tk::Offset point);
  double caretX(tk::TextPosition position);
  std::optional<tk::TextPosition> positionOnAdjacentRow(tk::TextPosition position, int rows, double x);
  tk::TextRange getWordBoundary(tk::TextPosition position);
  tk::TextRange getLineBoundary(tk::TextPosition position);
  // Word moves within one line: the end of the next word (the line's end
  // when none) and the start of the previous one (the line's start).
  std::int64_t nextWordBoundary(std::int64_t offset);
  std::int64_t previousWordBoundary(std::int64_t offset);
  // The selection rectangles of one line in content coordinates.
  std::vector<tk::Rect> lineBoxes(std::int32_t line, std::int64_t start, std::int64_t end);
  double widestRow();

  // ---- for tests and benchmarks
  std::size_t livePainters() const;
  bool hasPainter(std::int32_t line) const;
  // Line layouts made since creation.
  std::int64_t layoutsMade() const { return layoutsMade_; }
  double lineHeightOf(std::int32_t line) const { return heights_[static_cast<std::size_t>(line)]; }
  bool measured(std::int32_t line) const { return measured_[static_cast<std::size_t>(line)] != 0; }

  std::size_t maxChildren() const override { return 0; }
  bool isRepaintBoundary() const override { return true; }
  void paint(tk::PaintingContext& context, tk::Offset offset) override;
  std::string typeName() const override { return "RenderLineEditor"; }

 protected:
  void performLayout() override;
  tk::Size computeDryLayout(const tk::BoxConstraints& constraints) override;
  double computeMinIntrinsicHeight(double) override { return rowHeight(); }
  double computeMaxIntrinsicHeight(double) override { return rowHeight(); }

 private:
  std::int64_t lineStart(std::int32_t line) const;
  std::int64_t lineEnd(std::int32_t line) const;
  std::int32_t lineOf(std::int64_t offset) const;
  std::int32_t lineAtY(double y);
  tk::InlineSpan lineSpan(std::int32_t line) const;
  tk::TextPainter& painter(std::int32_t line);
  double estimate(std::int32_t line);
  // Every line's height by its estimate, none measured.
  void estimateAll();
  double advance();
  void resetLines();
  void resetLayout();
  void spliceLines(const LineDocument& next);
  void dropPainter(std::int32_t line);
  void dropComposingLines(tk::TextRange range);
  void dropAllPainters();
  void shiftTops(std::size_t from, double delta);
  void layoutBand(double pixels);
  void evictPainters();
  void dropTops() { tops_.reset(); }
  std::vector<tk::LineMetrics> rowsOf(std::int32_t line);
  tk::TextPosition documentPosition(std::int32_t line, tk::TextPosition position) const;
  std::optional<tk::Offset> globalOrigin() const;
  double pixelRatio() const;
  tk::Offset toWholePixels(tk::Offset global) const;
  tk::Offset layerShift() const;
  void paintContent(tk::Canvas& canvas, tk::Offset offset);
  void paintCaret(tk::Canvas& canvas, tk::Offset offset);

  std::shared_ptr<const LineDocument> document_;
  std::optional<tk::TextSelection> selection_;
  tk::TextRange composing_;
  bool composingDropped_ = false;
  LineEditorLook look_;
  bool showCursor_ = false;
  bool hasFocus_ = false;
  double devicePixelRatio_ = 1;

  double scrollX_ = 0;
  std::shared_ptr<tk::ScrollPosition> offset_;
  tk::ListenerId offsetListener_ = 0;
  // The position is the box's own (none was given).
  bool ownOffset_ = false;
  std::vector<double> heights_;
  std::vector<std::uint8_t> measured_;
  std::vector<std::unique_ptr<tk::TextPainter>> painters_;
  std::size_t live_ = 0;
  std::optional<std::vector<double>> tops_;
  double layoutWidth_ = -1;
  double maxScrollExtent_ = 0;
  std::optional<double> rowHeight_;
  std::optional<double> advance_;
  std::optional<double> widestRow_;
  std::int64_t layoutsMade_ = 0;
};

// The leaf widget of the render box.
class LineEditorViewport final : public tk::LeafRenderObjectWidget {
 public:
  struct Config {
    std::shared_ptr<const LineDocument> document;
    std::optional<tk::TextSelection> selection;
    tk::TextRange composing;
    LineEditorLook look;
    bool showCursor = false;
    bool hasFocus = false;
    double devicePixelRatio = 1;
    std::shared_ptr<tk::ScrollPosition> offset;
  };
  explicit LineEditorViewport(Config config, tk::KeyPtr key = nullptr)
      : tk::LeafRenderObjectWidget(std::move(key)), config_(std::move(config)) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override;
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const override;

 private:
  Config config_;
};

}  // namespace kestrel
