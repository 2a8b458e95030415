// Carets of a text shape, the row helpers they stand on, and the repaint
// test by which a caret move alone leaves the text layer as it is.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "kestrel/src/families/styledtext/text_shape.h"
#include "toolkit/foundation/utf.h"

namespace kestrel {

namespace {

// Counted in UTF-16 units, so a character outside the basic plane uses up two of them.
constexpr std::size_t kShownUnits = 20;

// Empty selections are dropped on both sides first, as drawNow drops them before painting, so a
// moving empty selection asks for no repaint. The rest are compared in order and with their
// direction: the same ranges listed in another order count as different, which costs only a
// repaint.
bool sameSelections(const TextShape& a, const TextShape& b) {
  std::vector<SelectionInfo> x = a.allSelections(), y = b.allSelections();
  const auto empty = [](const SelectionInfo& s) { return s.start == s.end; };
  std::erase_if(x, empty);
  std::erase_if(y, empty);
  return std::equal(x.begin(), x.end(), y.begin(), y.end(), [](const SelectionInfo& p, const SelectionInfo& q) {
    return p.start == q.start && p.end == q.end && p.background == q.background && p.foreground == q.foreground;
  });
}

// The first test also covers two null states; when just one is null the states differ.
bool sameEditing(const TextEditingStatePtr& a, const TextEditingStatePtr& b) {
  if (a == b) return true;
  return a && b && a->paintsSameAs(*b);
}

bool sameStyle(const TextStylePtr& a, const TextStylePtr& b) { return a == b || (a && b && *a == *b); }

}  // namespace

// The list of carets replaces the single caret when it has entries, so the result holds at least
// one offset. Offsets come back as configured; caretRectAt clamps them.
std::vector<int64_t> TextShape::allCarets() const {
  if (!config_.carets.empty()) return config_.carets;
  return {config_.caret.offset};
}

void TextShape::drawCarets(tk::Canvas& canvas) const {
  const tk::Paint paint = tk::Paint::fill(config_.caret.color);
  for (const int64_t offset : allCarets()) canvas.drawRect(caretRectAt(offset), paint);
}

// Lays the caret's line out with the same indent, alignment and width as the painting code, asks
// that layout for the caret's place, and adds the shape's offsets to it. An offset outside the
// text is clamped: in a text of 5 units, -3 becomes 0 and 9 becomes 5.
tk::Rect TextShape::caretRectAt(int64_t offset) const {
  const int64_t o = std::clamp(offset, int64_t{0}, static_cast<int64_t>(text().size()));
  // The last line starting at or before o: a caret on a line break stays at
  // the end of the line before it.
  if (lineCount() == 0) return tk::Rect::fromLTWH(config_.origin.dx, config_.origin.dy, config_.caret.width, 0);
  const int64_t lineIndex = lineAt(o);
  const std::u16string& lineText = this->lineText(lineIndex);
  const LinePropsPtr props = linePropsFor(lineIndex);
  const double maxWidth = lineMaxWidth(props->layoutIndent);
  const LinePainter painter = layoutLine(lineText, lineIndex, props->align, maxWidth);

  const double w = painter->width();
  double alignOffset = 0;
  if (std::isfinite(maxWidth) && maxWidth > w) {
    if (props->align == tk::TextAlign::right) alignOffset = maxWidth - w;
    if (props->align == tk::TextAlign::center) alignOffset = (maxWidth - w) / 2;
  }

  const int64_t length = static_cast<int64_t>(lineText.size());
  // An offset inside a two-unit line break lies past the line's text and falls back to its end:
  // for a line of 2 units starting at 10, offset 13 gives column 2.
  const int64_t column = std::clamp(o - lineStart(lineIndex), int64_t{0}, length);
  // Upstream ties a caret at the line's end to the character before it. An empty line has no such
  // character.
  const tk::TextAffinity affinity =
      column == length && length > 0 ? tk::TextAffinity::upstream : tk::TextAffinity::downstream;
  const tk::Offset p = painter->getOffsetForCaret({column, affinity});

  const std::vector<tk::LineMetrics> rows = painter->computeLineMetrics();
  // A column where a wrapped row begins belongs to that row's start, not to the end of the row
  // above. atWrap also guards the index into rows.
  const std::optional<std::size_t> wrapRow = rowStartingAt(lineText, lineIndex, *props, column, maxWidth);
  const bool atWrap = wrapRow && *wrapRow < rows.size();
  const std::size_t row = wrapRow ? *wrapRow : rowIndexAt(*painter, p.dy);
  const double caretX = atWrap ? rows[row].left : p.dx;
  const double top = rowTop(rows, row);

  // The text starts at the indent; wrapped rows at the wrap indent, as painted.
  double x = config_.origin.dx + alignOffset + static_cast<double>(props->indent);
  // With an indent of 10 and a wrap indent of 30, the first row starts at 10 and later rows at 30.
  if (row > 0) x += static_cast<double>(props->wrapIndent - props->indent);
  const double height = config_.caret.height > 0 ? config_.caret.height : caretLineHeight(*painter, top);
  const LineTopsPtr tops = lineTops();
  const double y =
      config_.origin.dy + (*tops)[static_cast<std::size_t>(lineIndex)] + static_cast<double>(props->vIndent) + top;
  return tk::Rect::fromLTWH(x + caretX, y, config_.caret.width, height);
}

// The first row's top is 0 whatever its ascent, as in the background painting; an index past the
// rows gives 0 too.
double TextShape::rowTop(const std::vector<tk::LineMetrics>& rows, std::size_t k) {
  if (k == 0 || k >= rows.size()) return 0;
  return rows[k].baseline - rows[k].ascent;
}

// Half a pixel of tolerance absorbs rounding: with row tops 0, 20 and 40, a y of 19.6 is row 1 and
// 19.4 is row 0.
std::size_t TextShape::rowIndexAt(const tk::TextPainter& painter, double y) {
  const std::vector<tk::LineMetrics> rows = painter.computeLineMetrics();
  std::size_t k = 0;
  while (k + 1 < rows.size() && rowTop(rows, k + 1) <= y + 0.5) ++k;
  return k;
}

std::optional<std::size_t> TextShape::rowStartingAt(const std::u16string& lineText, int64_t line,
                                                    const LineProps& /*props*/, int64_t column,
                                                    double /*maxWidth*/) const {
  if (column == 0) return std::nullopt;
  const LineLayoutPtr layout = measuredLineNow(line, lineText, false);
  const auto& ends = layout->rowEnds;
  const auto it = std::find(ends.begin(), ends.end(), column);
  if (it == ends.end()) return std::nullopt;
  // rowEnds[k] is the column where row k ends and row k + 1 begins: with a first end of 12, column
  // 12 gives row 1 and column 13 gives nothing.
  return static_cast<std::size_t>(it - ends.begin()) + 1;
}

double TextShape::caretLineHeight(const tk::TextPainter& painter, double top) const {
  const std::vector<tk::LineMetrics> rows = painter.computeLineMetrics();
  for (std::size_t k = 0; k < rows.size(); ++k)
    if (rowTop(rows, k) >= top - 0.5) return advance(rows[k].height);
  return advance(0);
}

// The caret, the carets, editable and the widget id do not change the text
// layer. fixedLineHeight does: it makes every row as tall as the tallest.
bool TextShape::paintsSameAs(const Shape& other) const {
  if (this == &other) return true;
  const auto* o = dynamic_cast<const TextShape*>(&other);
  if (!o) return false;
  const TextShapeConfig& a = config_;
  const TextShapeConfig& b = o->config_;
  // A field that drawing starts to read has to join this comparison, or a change to it leaves the
  // old pixels standing. The texts are compared unit by unit only when the configs' own text
  // values differ.
  return (a.text == b.text || sameUnits(text(), o->text())) && a.origin == b.origin &&
         sameStyle(a.defaultStyle, b.defaultStyle) && a.styleToken == b.styleToken && a.wordWrap == b.wordWrap &&
         a.size == b.size && a.hostLineHeight == b.hostLineHeight && a.tabs == b.tabs &&
         a.lineSpacing == b.lineSpacing && a.textDirection == b.textDirection && a.fullSelection == b.fullSelection &&
         a.tabStops == b.tabStops && a.lineSpacings == b.lineSpacings && a.fixedLineHeight == b.fixedLineHeight &&
         a.lineProperties.paintsSameAs(b.lineProperties) && sameSelections(*this, *o) &&
         sameEditing(a.editingState, b.editingState);
}

std::string TextShape::toString() const {
  const std::u16string& t = text();
  std::size_t cut = std::min(t.size(), kShownUnits);
  // Never between the halves of a surrogate pair.
  if (cut < t.size() && cut > 0 && t[cut - 1] >= 0xD800 && t[cut - 1] <= 0xDBFF) --cut;
  std::string shown = tk::utf16ToUtf8(std::u16string_view(t).substr(0, cut));
  // Tests the text's length, not the cut: 25 units whose 20th opens a surrogate pair show 19 units
  // and the dots.
  if (t.size() > kShownUnits) shown += "...";
  char origin[96];
  // snprintf cuts off a coordinate too long for the buffer instead of writing past it.
  std::snprintf(origin, sizeof origin, "Offset(%.1f, %.1f)", config_.origin.dx, config_.origin.dy);
  std::string s =
      "EditableText \"" + shown + "\" @ " + origin + " [caret at " + std::to_string(config_.caret.offset) + "]";
  if (config_.editable) s += " [editable]";
  return s;
}

}  // namespace kestrel
