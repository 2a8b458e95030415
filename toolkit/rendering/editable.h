// RenderEditable: the box of an editable text. It lays out the text in one
// line or many (wrapped or not), or obscured (one obscuring character per
// grapheme cluster), and paints the selection, the text with its composing
// range underlined, and the caret. The text is laid out 3 px narrower than
// the box, so that a caret after the last glyph stays inside it; intrinsic
// widths add those pixels back. A one-line text wider than its box scrolls
// sideways to keep the caret in view.
//
// Offsets at this API are the real text's (UTF-16 code units), also while
// obscured. The owner sets the caret's visibility as it blinks; the box is a
// repaint boundary, so a blink repaints it alone.
//
// Unfocused, the text keeps its sideways scroll (none before the first
// focus): it is then a text painter of the same span and alignment laid out
// from width - 3 up to no limit (wrapped: at width - 3), its top at the
// vertical offset (centred: half the height left by one line, or by the
// lines shown), so a static picture of the field can match it pixel for
// pixel.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/painting/color.h"
#include "toolkit/rendering/render_object.h"
#include "toolkit/services/text_editing.h"
#include "toolkit/text/text_painter.h"

namespace tk {

enum class EditableVerticalAlign { top, center };

struct EditableOptions {
  TextStyle style;
  TextAlign textAlign = TextAlign::start;
  EditableVerticalAlign verticalAlign = EditableVerticalAlign::center;
  bool obscureText = false;
  std::u16string obscuringCharacter = u"\u2022";
  // Lines shown; none: as many as the text has.
  std::optional<int> maxLines = 1;
  // Fills the height it is given.
  bool expands = false;
  // Wraps long lines when more than one line may show.
  bool wrap = true;
  Color cursorColor = colors::black;
  Color selectionColor = 0x663399FF;
  double cursorWidth = 1;
  bool operator==(const EditableOptions&) const = default;
};

class RenderEditable : public RenderBox {
 public:
  // What the caret keeps off the box's right edge.
  static constexpr double kCaretMargin = 3;

  RenderEditable(TextEditingValue value, EditableOptions options);

  const TextEditingValue& value() const { return value_; }
  const EditableOptions& options() const { return options_; }
  void setValue(TextEditingValue value);
  void setOptions(EditableOptions options);
  // Whether the selection and the caret show (the field has the focus).
  void setHasFocus(bool hasFocus);
  bool hasFocus() const { return hasFocus_; }
  // The caret in its blink; drawn only while focused.
  void setShowCursor(bool show);
  bool showCursor() const { return showCursor_; }

  bool isRepaintBoundary() const override { return true; }
  std::size_t maxChildren() const override { return 0; }
  void paint(PaintingContext& context, Offset offset) override;

  // Geometry, in this box's coordinates, after layout.
  TextPosition positionForPoint(Offset local) const;
  Rect caretRect() const;
  // The word around an offset (UAX #29); the whole text while obscured.
  TextRange wordAt(std::int64_t offset) const;
  std::vector<Rect> selectionRects() const;
  // The line of laid-out text around an offset (a visual line).
  TextRange lineAt(std::int64_t offset) const;
  // The offset one visual line above or below, at the same x; absent on the
  // first (last) line.
  std::optional<std::int64_t> offsetAbove(std::int64_t offset) const;
  std::optional<std::int64_t> offsetBelow(std::int64_t offset) const;
  // The sideways scroll of a one-line text (0 or negative).
  double scrollOffset() const { return scroll_; }
  // Where the laid-out text's top left sits in the box.
  Offset textOrigin() const;
  const TextPainter& textPainter() const { return laidOut(); }

 protected:
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& constraints) override;
  double computeMinIntrinsicWidth(double height) override;
  double computeMaxIntrinsicWidth(double height) override;
  double computeMinIntrinsicHeight(double width) override;
  double computeMaxIntrinsicHeight(double width) override;
  std::optional<double> computeDistanceToActualBaseline(TextBaseline baseline) override;
  bool hitTestSelf(Offset) override { return true; }

 private:
  Rect caretPlace() const;
  Rect wholePixelCaret() const;
  bool multiline() const { return !options_.maxLines || *options_.maxLines > 1; }
  bool wraps() const { return multiline() && options_.wrap; }
  // The shown text and the offsets between it and the real one.
  void rebuildShown();
  std::int64_t toShown(std::int64_t offset) const;
  std::int64_t toReal(std::int64_t shownOffset) const;
  void updateSpan();
  void layoutText(double width) const;
  // The painter, laid out at the box's width if a change left it without a layout.
  const TextPainter& laidOut() const;
  double lineHeight() const;
  // The height of the lines shown (at least one, at most maxLines).
  double shownTextHeight() const;
  Size sizeFor(const BoxConstraints& constraints);
  void keepCaretVisible();

  TextEditingValue value_;
  EditableOptions options_;
  bool hasFocus_ = false;
  bool showCursor_ = false;
  mutable TextPainter painter_;
  // While obscured: the real offset of every cluster boundary.
  std::vector<std::int64_t> boundaries_;
  std::u16string shown_;
  double scroll_ = 0;
  double verticalOffset_ = 0;
};

}  // namespace tk
