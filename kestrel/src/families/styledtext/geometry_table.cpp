/*
 * Builds the row table of a text shape, either for all its lines or, for a long text with uniform
 * rows, for just the lines near the band. The full table is one walk down the lines that keeps a
 * running y and offset and takes the cheapest answer it may use for a line: an earlier row, an
 * estimate, a height without layout, or a measurement. For a long text that walk leaves a memo
 * beside the shape, and the next table, of that shape or of a successor linked by
 * inheritGeometryFrom, reads it through geometryReuse. All of this works in the shape's own
 * offsets, so geometryToDocument has to come last.
 */
#include "kestrel/src/families/styledtext/geometry_table.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "kestrel/src/families/styledtext/line_tops.h"
#include "toolkit/embedder/engine.h"

namespace kestrel {

namespace {

// Applied to each gap against the first gap, not against the gap before it: gaps of 7.000 and
// 7.004 count as even, 7.000 and 7.006 do not.
constexpr double kStepTolerance = 0.005;
// A band of more lines than this is measured without keeping paint layouts.
constexpr int64_t kKeptPaintLines = 180;

// The memo and geometry donor of each live shape.
struct GeometryMemos {
  // The shape is held weakly, so an entry does not prolong its life. The donor is held strongly
  // and stays alive until it is reset or the entry is erased.
  struct Entry {
    std::weak_ptr<const TextShape> shape;
    GeometryMemoPtr memo;
    TextShapePtr donor;
  };
  // Keyed by raw address. Expired entries are swept out only when at() has to add a shape, so some
  // may linger until then and find() must test for them.
  std::unordered_map<const TextShape*, Entry> entries;

  static GeometryMemos& current() { return tk::EngineContext::current().get<GeometryMemos>(); }

  // The live entry of the shape, or null. A dead shape's entry at a reused
  // address has an expired pointer and does not count.
  Entry* find(const TextShape& shape) {
    const auto it = entries.find(&shape);
    if (it == entries.end() || it->second.shape.expired()) return nullptr;
    return &it->second;
  }
  Entry& at(const TextShapePtr& shape) {
    if (Entry* e = find(*shape)) return *e;
    // A dead shape's entry would keep its donor alive.
    std::erase_if(entries, [](const auto& e) { return e.second.shape.expired(); });
    Entry& e = entries[shape.get()];
    e = Entry{shape, nullptr, nullptr};
    return e;
  }
};

void setGeometryMemo(const TextShapePtr& shape, GeometryMemoPtr memo) {
  GeometryMemos& memos = GeometryMemos::current();
  // Clearing the memo of a shape without an entry must not create one, which at() would do.
  if (!memo && !memos.find(*shape)) return;
  memos.at(shape).memo = std::move(memo);
}

// Drops the strong reference that keeps an older shape alive; a caller that still needs the donor
// must hold its own pointer first.
void clearGeometryDonor(const TextShape& shape) {
  if (GeometryMemos::Entry* e = GeometryMemos::current().find(shape)) e->donor.reset();
}

// The left x of a line. With indent 10, width 60 and maxWidth 100, right alignment gives 50,
// center 30, and other alignments 10.
double lineXOf(const LineProps& props, double width, double maxWidth) {
  double x = static_cast<double>(props.indent);
  // An unbounded width would make x infinite, and a line wider than the space would be pushed left
  // of its indent, so both keep the plain indent.
  if (std::isfinite(maxWidth) && width < maxWidth) {
    if (props.align == tk::TextAlign::right) x += maxWidth - width;
    if (props.align == tk::TextAlign::center) x += (maxWidth - width) / 2;
  }
  return x;
}

double caretXOf(const tk::TextPainter& painter, int64_t offset) {
  return painter.getOffsetForCaret({offset, tk::TextAffinity::downstream}).dx;
}

// The character positions of one line: the layout's list when it has one,
// else asked of a measuring painter made on first use.
class LineCharX {
 public:
  // Keeps references to the shape, layout, text and props, so build it after the layout pointer
  // has its final value and do not reassign that pointer while this object is in use.
  LineCharX(const TextShape& shape, const LineLayout& layout, const std::u16string& text, int64_t line,
            const LineProps& props, double maxWidth)
      : shape_(shape), layout_(layout), text_(text), line_(line), props_(props), maxWidth_(maxWidth) {}

  // Both ends are included: a line of 3 units yields 4 boundaries. The origin turns positions
  // relative to the line into table x.
  std::vector<double> operator()(int64_t first, int64_t last, double origin) {
    std::vector<double> xs;
    xs.reserve(static_cast<std::size_t>(std::max<int64_t>(0, last - first + 1)));
    for (int64_t k = first; k <= last; ++k) {
      if (layout_.caretXs && k < static_cast<int64_t>(layout_.caretXs->size())) {
        xs.push_back((*layout_.caretXs)[static_cast<std::size_t>(k)] + origin);
        continue;
      }
      // Laying the line out again is costly, so the painter is made at most once and then serves
      // all rows of the line.
      if (!painter_) painter_ = shape_.measuringPainter(text_, line_, props_.align, maxWidth_);
      xs.push_back(caretXOf(*painter_, k) + origin);
    }
    return xs;
  }

 private:
  const TextShape& shape_;
  const LineLayout& layout_;
  const std::u16string& text_;
  int64_t line_;
  const LineProps& props_;
  double maxWidth_;
  LinePainter painter_;
};

int64_t lineOfOffset(const std::vector<int64_t>& starts, int64_t offset) {
  const auto it = std::upper_bound(starts.begin(), starts.end(), offset);
  return std::max<int64_t>(0, static_cast<int64_t>(it - starts.begin()) - 1);
}

// Decides whether a run may keep its reused rows. A StyleRange field not compared here can change
// without marking any line.
bool sameRunLook(const StyleRange& a, const StyleRange& b) {
  return a.style == b.style && a.metricsWidth == b.metricsWidth && a.rise == b.rise && a.borderStyle == b.borderStyle;
}

// Lines outside the table are ignored, so callers may pass a mapped line unchecked.
void mark(GeometryReuse& reuse, int64_t line) {
  if (line >= 0 && line < static_cast<int64_t>(reuse.changed.size())) reuse.changed[static_cast<std::size_t>(line)] = 1;
}

// An older line in the current text, or none inside the changed middle.
std::optional<int64_t> currentLineOf(const GeometryReuse& reuse, int64_t oldLine, int64_t oldCount) {
  if (oldLine < reuse.prefix) return oldLine;
  if (oldLine >= oldCount - reuse.suffix) return oldLine + reuse.lineShift;
  return std::nullopt;
}

}  // namespace

// ---- rows and tables ----------------------------------------------------------

bool GeometryRow::sameCharX(const CharXPtr& other) const {
  // Shared pointers are the quick answer and also cover two rows that both lack positions.
  if (charX == other) return true;
  if (!charX || !other) return false;
  return charX->key == other->key && charX->values == other->values;
}

// Leaves out line, offsets and y, so a row that merely moved still has the same box. A missing
// vIndent equals 0.
bool GeometryRow::sameBoxAs(const GeometryRow& other) const {
  return x == other.x && width == other.width && height == other.height &&
         vIndent.value_or(0) == other.vIndent.value_or(0) && sameCharX(other.charX);
}

// Full tables leave both fields empty and so match each other here, while a band table does not
// match a full one.
bool GeometryTable::holdsTheRowsOf(const GeometryTable& other) const {
  return firstLine == other.firstLine && rowHeight == other.rowHeight;
}

bool GeometryTable::sameExtentsAs(const GeometryTable& other) const {
  return length == other.length && width == other.width && height == other.height && holdsTheRowsOf(other);
}

double roundPx(double x) { return std::round(x * 100) / 100; }

CharXPtr charXEntry(std::span<const double> positions) {
  auto entry = std::make_shared<CharXEntry>();
  // One or two positions are listed as they are; evenness needs at least two gaps.
  if (positions.size() > 2) {
    const double step = positions[1] - positions[0];
    bool even = true;
    for (std::size_t i = 1; even && i < positions.size(); ++i)
      even = std::abs((positions[i] - positions[i - 1]) - step) <= kStepTolerance;
    if (even) {
      entry->key = "cxu";
      // The step stays unrounded because its error grows with the index: 7.214 cut to 7.21 would
      // move the 100th boundary by 0.4.
      entry->values = {roundPx(positions[0]), step};
      return entry;
    }
  }
  entry->key = "cx";
  entry->values.reserve(positions.size());
  for (const double p : positions) entry->values.push_back(roundPx(p));
  return entry;
}

bool bandsGeometry(const TextShape& shape) {
  // A text of exactly 20000 units still gets a full table; 20001 units with uniform rows get a
  // band table.
  return shape.rowsOfRowHeight() && static_cast<int64_t>(shape.text().size()) > kCompleteUnits;
}

// Converts in place, so call it once per table. Coordinates are not touched.
void geometryToDocument(const Delimiters& delimiters, GeometryTable& table) {
  if (delimiters.empty()) return;
  table.length = delimiters.toDocument(table.length);
  for (GeometryRow& row : table.rows) {
    row.start = delimiters.toDocument(row.start);
    row.end = delimiters.toDocument(row.end);
  }
}

GeometryTable computeGeometryTable(const TextShapePtr& shapePtr, double top, double bottom) {
  const TextShape& shape = *shapePtr;
  shape.forgetStaleMeasurements();
  const TextShapeConfig& config = shape.config();
  TextShapeCaches& caches = TextShapeCaches::current();
  StyledTextCounters& counters = StyledTextCounters::current();
  const std::vector<std::u16string>& lines = shape.lines();
  const auto lineCount = static_cast<int64_t>(lines.size());
  const bool complete = static_cast<int64_t>(shape.text().size()) <= kCompleteUnits;
  std::optional<GeometryReuse> reuse;
  // Must run before the new memo is stored at the end, since it reads the one this shape or its
  // donor already has.
  if (!complete) reuse = geometryReuse(shapePtr);

  auto memo = std::make_shared<GeometryMemo>();
  // Taken before any line is measured, so layouts that change during this walk count as changes
  // for the next table.
  memo->logPosition = caches.logEnd();
  memo->generation = caches.generation();
  memo->canvasWidth = config.size.width;
  memo->style = config.defaultStyle;
  const auto perLine = static_cast<std::size_t>(lineCount);
  memo->widths.assign(perLine, 0);
  memo->xs.assign(perLine, 0);
  memo->vIndents.assign(perLine, 0);
  // Kind 0 means no entry. Shapeless and measured lines keep it, so the next table works them out
  // again.
  memo->kinds.assign(perLine, 0);
  memo->layouts.assign(perLine, nullptr);

  const bool uniform = shape.uniformRowConditions();
  const double rowHeight = uniform ? shape.rowHeight() : 0;
  // Inclusive at both ends: a row from 0 to 20 is in a band whose top is 20.
  const auto inBand = [top, bottom](double y0, double h) { return y0 + h >= top && y0 <= bottom; };
  const std::shared_ptr<const VerticalMetrics> metrics = VerticalMetrics::of(config.defaultStyle);

  GeometryTable table;
  double right = 0, y = 0;
  int64_t offset = 0;
  // Rounds only the row handed out. The running y stays exact, so rounding errors do not add up
  // over many lines.
  const auto emit = [&table](GeometryRow row) {
    row.x = roundPx(row.x);
    row.y = roundPx(row.y);
    row.width = roundPx(row.width);
    row.height = roundPx(row.height);
    table.rows.push_back(std::move(row));
  };
  const auto vIndentOf = [](int64_t v) { return v != 0 ? std::optional<int64_t>(v) : std::nullopt; };

  for (int64_t t = 0; t < lineCount; ++t) {
    const std::u16string& text = lines[static_cast<std::size_t>(t)];
    const auto n = static_cast<int64_t>(text.size());
    const auto slot = static_cast<std::size_t>(t);
    const LinePropsPtr props = shape.linePropsFor(t);
    const int64_t v = props->vIndent;
    // Each path through the loop must call this exactly once, or all later rows shift. The extra 1
    // is the line break: after "ab" the next line starts at offset 3.
    const auto next = [&](double advanceBy) {
      y += advanceBy;
      offset += n + 1;
    };

    // Reused from the memo of an earlier table.
    if (reuse) {
      if (const std::optional<int64_t> g = reuse->oldLineOf(t, lineCount)) {
        const GeometryMemo& old = *reuse->memo;
        const auto o = static_cast<std::size_t>(*g);
        if (o < old.kinds.size() && old.kinds[o] != 0) {
          const double h = rowHeight + old.vIndents[o];
          // Band rows are excluded because they need exact positions. The text check stands last
          // as it may have to read the change log and hash the text.
          if (!inBand(y, h) && reuse->answersAsBefore(shape, t, *g, old.kinds[o], old.layouts[o]) &&
              !reuse->textChanged(text)) {
            // Only x, width and vIndent come from the memo. Offsets and y are the current sums, so
            // a row below an inserted line still lands correctly.
            emit({t, offset, offset + n, old.xs[o], y, old.widths[o], h, vIndentOf(old.vIndents[o]), nullptr});
            memo->widths[slot] = old.widths[o];
            memo->xs[slot] = old.xs[o];
            memo->vIndents[slot] = old.vIndents[o];
            // A kind 1 layout belonged to the donor's list, not to this shape's, so it is stored
            // as 2. answersAsBefore refuses kind 2, so such a row is carried over once and then
            // worked out anew.
            memo->kinds[slot] = old.kinds[o] == 1 && reuse->older.get() != &shape ? 2 : old.kinds[o];
            memo->layouts[slot] = old.layouts[o];
            ++counters.geometryRowsReused;
            right = std::max(right, old.xs[o] + old.widths[o]);
            next(h);
            continue;
          }
        }
      }
    }

    const double maxWidth = shape.lineMaxWidth(props->layoutIndent);
    // Estimated from a known layout or the text's columns.
    if (!complete && uniform && !inBand(y, rowHeight + static_cast<double>(v))) {
      // May be null; the width is then estimated from the text, and the memo keeps a null layout.
      const LineLayoutPtr known = shape.peekLine(t, text);
      const double width = known ? known->width : shape.estimatedWidth(text);
      const double x = lineXOf(*props, width, maxWidth);
      const double h = rowHeight + static_cast<double>(v);
      emit({t, offset, offset + n, x, y, width, h, vIndentOf(v), nullptr});
      // The source's numeric value is stored as the memo kind that answersAsBefore switches on, so
      // the two numberings must agree. Read it before another line is peeked.
      memo->kinds[slot] = static_cast<uint8_t>(shape.lastPeekSource());
      memo->layouts[slot] = known;
      memo->widths[slot] = width;
      memo->xs[slot] = x;
      memo->vIndents[slot] = static_cast<int32_t>(v);
      right = std::max(right, x + width);
      next(h);
      continue;
    }

    // Shapeless: its height is known without a layout.
    if (!complete && !uniform && metrics && !shape.knownLine(t, text)) {
      if (const std::optional<double> plain = shape.shapelessHeight(t, text)) {
        const double h = shape.advance(*plain, t);
        // A line touching the band falls through to the measurement even though its height is
        // known, because it needs exact rows.
        if (!inBand(y, h + static_cast<double>(v))) {
          emit({t, offset, offset + n, static_cast<double>(props->indent), y,
                static_cast<double>(n) * metrics->averageAdvance, h + static_cast<double>(v), vIndentOf(v), nullptr});
          next(h + static_cast<double>(v));
          continue;
        }
      }
    }

    // Measured.
    LineLayoutPtr layout = shape.measuredLineNow(t, text, complete);
    // rowHeight was read before the loop, so what is noted here does not change the height used
    // for the rest of this table.
    if (uniform) shape.noteLineHeight(TextShape::tallestRowOf(*layout));
    const double a = shape.advance(layout->height, t);
    const bool inScope = complete || inBand(y, static_cast<double>(v) + a);
    // A wrapped line in a shape without uniform rows is not measured again for all its positions.
    // Only its rows inside the band ask for theirs, so a paragraph of hundreds of rows pays for
    // the visible few.
    const bool lazy = !complete && !layout->caretXs && inScope && layout->rows.size() >= 2 && !uniform;
    if (!complete && !layout->caretXs && inScope && !lazy) {
      // The first measurement was needed to learn the height and so whether the line meets the
      // band; only then is the one with positions worth its cost.
      layout = shape.measuredLineNow(t, text, true);
      if (uniform) shape.noteLineHeight(TextShape::tallestRowOf(*layout));
    }
    const bool wanted = lazy || layout->caretXs.has_value();
    const double lineX = lineXOf(*props, layout->width, maxWidth);
    LineCharX positions(shape, *layout, text, t, *props, maxWidth);

    if (layout->rows.size() >= 2 && !uniform) {
      double rowY = y;
      for (std::size_t i = 0; i < layout->rows.size(); ++i) {
        // rowEnds[i - 1] is where row i begins; the last row may have no end listed and then runs
        // to the end of the line.
        const int64_t r0 = i == 0 ? 0 : layout->rowEnds[i - 1];
        if (n < r0) break;
        const int64_t r1 = i < layout->rowEnds.size() ? layout->rowEnds[i] : n;
        const tk::LineMetrics& m = layout->rows[i];
        // lineX already contains the first-row indent, so later rows swap it for wrapIndent: lineX
        // 30, indent 10 and wrapIndent 24 give 44.
        const double origin =
            i == 0 ? lineX : lineX - static_cast<double>(props->indent) + static_cast<double>(props->wrapIndent);
        const double x = m.left + origin;
        double rowBottom = rowY + m.height + (i == 0 ? static_cast<double>(v) : 0);
        // The last row is stretched to the line's full advance, so the next line begins without a
        // gap. Two rows of 20 with vIndent 4 and advance 42 become 24 and 22 high, 46 together.
        if (i + 1 == layout->rows.size()) rowBottom = std::max(rowBottom, y + static_cast<double>(v) + a);
        const double h = rowBottom - rowY;
        // The first row is tested from the line's top, vIndent included, later ones from baseline
        // minus ascent: y 100, vIndent 4, baseline 36 and ascent 15 give 125.
        const double bandTop = i == 0 ? y : m.baseline - m.ascent + y + static_cast<double>(v);
        CharXPtr charX;
        if (wanted && (complete || inBand(bandTop, h))) charX = charXEntry(positions(r0, r1, origin));
        emit({t, offset + r0, offset + r1, x, rowY, m.width, h, i == 0 ? vIndentOf(v) : std::nullopt, charX});
        right = std::max(right, x + m.width);
        rowY = rowBottom;
      }
    } else {
      CharXPtr charX;
      if (wanted && (complete || inBand(y, a))) charX = charXEntry(positions(0, n, lineX));
      emit({t, offset, offset + n, lineX, y, layout->width, a + static_cast<double>(v), vIndentOf(v), charX});
      right = std::max(right, lineX + layout->width);
    }
    next(static_cast<double>(v) + a);
  }

  // Complete texts leave no memo, as they are measured whole each time.
  if (!complete) setGeometryMemo(shapePtr, std::move(memo));
  table.length = static_cast<int64_t>(shape.text().size());
  table.width = roundPx(right);
  table.height = roundPx(y);
  return table;
}

// Places each line at its index times the row height, so no line above the band has to be visited.
// That holds only for uniform rows, which bandsGeometry checks.
GeometryTable computeBandTable(const TextShapePtr& shapePtr, double top, double bottom) {
  const TextShape& shape = *shapePtr;
  shape.forgetStaleMeasurements();
  const int64_t lineCount = shape.lineCount();
  // Read once: measuring below reports line heights back to the shape, and all rows of one table
  // must share the same height.
  const double h = shape.rowHeight();
  // Clamped before the conversion: a band far off the text holds no line.
  const auto index = [lineCount](double v) {
    // clamp would pass NaN through, and converting it to an integer is undefined. With -1 for both
    // ends the loop runs over no line.
    return std::isnan(v) ? -1 : static_cast<int64_t>(std::clamp(v, -1.0, static_cast<double>(lineCount + 1)));
  };
  // Starts one line early as a margin. With h 20 and a band from 100 to 250, the lines are 4 to
  // 13. A band far below 100 lines gives first 100 and last 99, hence no rows.
  const int64_t first = std::max<int64_t>(index(std::floor(top / h)) - 1, 0);
  const int64_t last = std::min(lineCount - 1, index(std::ceil(bottom / h)));
  const bool keepPaintLayouts = last - first + 1 <= kKeptPaintLines;

  GeometryTable table;
  double right = 0;
  for (int64_t i = first; i <= last; ++i) {
    const std::u16string& text = shape.lineText(i);
    const auto n = static_cast<int64_t>(text.size());
    const LinePropsPtr props = shape.linePropsFor(i);
    const double maxWidth = shape.lineMaxWidth(props->layoutIndent);
    const LineLayoutPtr layout = shape.measuredLineNow(i, text, true, nullptr, keepPaintLayouts);
    shape.noteLineHeight(TextShape::tallestRowOf(*layout));
    const double x = lineXOf(*props, layout->width, maxWidth);
    LineCharX positions(shape, *layout, text, i, *props, maxWidth);
    const int64_t start = shape.lineStart(i);
    table.rows.push_back({i, start, start + n, roundPx(x), roundPx(static_cast<double>(i) * h), roundPx(layout->width),
                          roundPx(h), std::nullopt, charXEntry(positions(0, n, x))});
    right = std::max(right, x + layout->width);
  }
  // This table fills no per-line entries, so an older memo is dropped along with the layouts it
  // holds.
  setGeometryMemo(shapePtr, nullptr);
  table.length = static_cast<int64_t>(shape.text().size());
  // The width covers just the band's lines, while length and height cover the whole text.
  table.width = roundPx(right);
  table.height = roundPx(static_cast<double>(lineCount) * h);
  table.firstLine = first;
  table.rowHeight = h;
  return table;
}

// ---- reuse ----------------------------------------------------------------------

GeometryMemoPtr geometryMemoOf(const TextShape& shape) {
  const GeometryMemos::Entry* e = GeometryMemos::current().find(shape);
  return e ? e->memo : nullptr;
}

TextShapePtr geometryDonorOf(const TextShape& shape) {
  const GeometryMemos::Entry* e = GeometryMemos::current().find(shape);
  return e ? e->donor : nullptr;
}

void inheritGeometryFrom(const TextShapePtr& shape, const TextShapePtr& previous) {
  if (!shape || !previous || previous == shape) return;
  // A predecessor from another cache generation is no use, since geometryReuse would reject its
  // memo as well.
  if (previous->cacheGeneration() != TextShapeCaches::current().generation()) return;
  if (shape->frameSignature() != previous->frameSignature()) return;
  GeometryMemos& memos = GeometryMemos::current();
  GeometryMemos::Entry* before = memos.find(*previous);
  if (!before) return;
  // A predecessor that never left a memo passes on its own donor. If A has a memo and B replaced
  // it without a table being computed, C inherits A. Read this before the reset below.
  TextShapePtr donor = before->memo ? previous : before->donor;
  // Each shape keeps at most one donor: no chain of old shapes stays alive.
  before->donor.reset();
  if (donor) memos.at(shape).donor = std::move(donor);
}

bool ChangedTexts::contains(const std::u16string& text) const {
  // The fingerprint reads only a few units and rules out most texts before the full hash. The
  // exact set decides, so a shared fingerprint alone is no match.
  return fingerprints.contains(textFingerprint(text)) && texts.contains(text);
}

std::optional<int64_t> GeometryReuse::oldLineOf(int64_t line, int64_t lineCount) const {
  if (line < 0 || line >= static_cast<int64_t>(changed.size()) || changed[static_cast<std::size_t>(line)])
    return std::nullopt;
  if (line < prefix) return line;
  if (line >= lineCount - suffix) return line - lineShift;
  return std::nullopt;
}

// Tells whether the current shape would still find this line's layout in the same place as when
// the memo row was made; only then is the old width valid.
bool GeometryReuse::answersAsBefore(const TextShape& current, int64_t line, int64_t oldLine, uint8_t kind,
                                    const LineLayoutPtr& memoLayout) const {
  const auto layoutAt = [](const TextShape& s, int64_t i) -> LineLayoutPtr {
    const auto& list = s.lineLayoutList();
    if (!list || i < 0 || i >= static_cast<int64_t>(list->size())) return nullptr;
    return (*list)[static_cast<std::size_t>(i)];
  };
  const LineLayoutPtr o = layoutAt(*older, oldLine);
  const LineLayoutPtr n = layoutAt(current, line);
  switch (kind) {
    case 1:
      // The memo's layout must still be the one in the older list, and the current shape must
      // either share that list or have no layout of its own here and use the older shape as donor.
      return memoLayout == o && ((current.lineLayoutList() && current.lineLayoutList() == older->lineLayoutList()) ||
                                 (!n && current.donor() == older));
    case 3:
    // These rows did not come from a layout list, so neither shape may have gained one for the
    // line. Changes in the cached layouts are left to textChanged.
    case 4: return !n && !o;
    default: return false;
  }
}

bool GeometryReuse::textChanged(const std::u16string& text) {
  const TextShapeCaches& caches = TextShapeCaches::current();
  // Measuring lines for this very table can add to the log, so entries are taken in before each
  // answer and not just once at the start.
  if (caches.logEnd() != logPosition) {
    // Entries dropped before they were read could name any text. From then on every line counts as
    // changed.
    if (caches.logBase() > logPosition) lost = true;
    const std::deque<std::u16string>& log = caches.log();
    for (int64_t p = std::max(logPosition, caches.logBase()); p < caches.logEnd(); ++p) {
      // Log positions are absolute and logBase is that of the first kept entry: with base 100,
      // position 103 is index 3.
      const std::u16string& logged = log[static_cast<std::size_t>(p - caches.logBase())];
      texts.fingerprints.insert(textFingerprint(logged));
      texts.texts.insert(logged);
    }
    logPosition = caches.logEnd();
  }
  return lost || texts.contains(text);
}

std::optional<GeometryReuse> geometryReuse(const TextShapePtr& shapePtr) {
  const TextShape& shape = *shapePtr;
  // Reused heights are rebuilt as row height plus vIndent, which is true only of uniform rows.
  if (!shape.uniformRowConditions()) return std::nullopt;
  GeometryReuse reuse;
  if (GeometryMemoPtr own = geometryMemoOf(shape)) {
    reuse.older = shapePtr;
    reuse.memo = std::move(own);
  } else if (TextShapePtr donor = geometryDonorOf(shape)) {
    reuse.memo = geometryMemoOf(*donor);
    reuse.older = std::move(donor);
  }
  // Released whether or not the reuse succeeds. reuse.older holds the donor for as long as this
  // table needs it.
  clearGeometryDonor(shape);
  const TextShapeCaches& caches = TextShapeCaches::current();
  const TextShapeConfig& config = shape.config();
  // These apply to the whole memo: a new cache generation, canvas width or default style makes all
  // its rows void.
  if (!reuse.memo || reuse.memo->generation != caches.generation() || reuse.memo->canvasWidth != config.size.width ||
      reuse.memo->style != config.defaultStyle)
    return std::nullopt;
  std::optional<ChangedTexts> texts = layoutTextsChangedSince(reuse.memo->logPosition);
  if (!texts) return std::nullopt;
  reuse.texts = std::move(*texts);
  reuse.logPosition = caches.logEnd();
  const int64_t lineCount = shape.lineCount();
  reuse.changed.assign(static_cast<std::size_t>(lineCount), 0);
  if (reuse.older == shapePtr) {
    // In the same shape each line is its own old line, so all of them are prefix and no marking is
    // needed.
    reuse.prefix = lineCount;
    return reuse;
  }
  const TextShape& older = *reuse.older;
  if (older.frameSignature() != shape.frameSignature() || !older.uniformRowConditions()) return std::nullopt;
  // prefix, suffix and lineShift must be set before the two mark functions run, as both map lines
  // through them.
  std::tie(reuse.prefix, reuse.suffix) = sameLinesAs(shape, older);
  for (int64_t t = reuse.prefix; t < lineCount - reuse.suffix; ++t) mark(reuse, t);
  reuse.lineShift = lineCount - older.lineCount();
  markRunChanges(shape, reuse);
  markLinePropertyChanges(shape, reuse);
  return reuse;
}

std::pair<int64_t, int64_t> sameLinesAs(const TextShape& shape, const TextShape& older) {
  // Equal texts are all prefix with no suffix, so there is no changed middle.
  if (shape.config().text == older.config().text || sameUnits(shape.text(), older.text()))
    return {shape.lineCount(), 0};
  return equalLines(shape, older);
}

void markLinePropertyChanges(const TextShape& shape, GeometryReuse& reuse) {
  const TextShape& older = *reuse.older;
  const int64_t oldCount = older.lineCount(), count = shape.lineCount();
  const auto match = [&](int64_t line, int64_t oldLine) {
    return *shape.linePropsFor(line) == *older.linePropsFor(oldLine) &&
           shape.tabStopsFor(line) == older.tabStopsFor(oldLine);
  };
  // Both maps have to be walked: a line whose entry was removed appears only in the older one, a
  // line that gained an entry only in the current one.
  for (const auto& [e, props] : older.config().editingState->lineProperties()) {
    const std::optional<int64_t> t = currentLineOf(reuse, e, oldCount);
    if (t && *t >= 0 && *t < count && !match(*t, e)) mark(reuse, *t);
  }
  for (const auto& [f, props] : shape.config().editingState->lineProperties()) {
    // The range test comes first because the line number is also the index into changed.
    if (f < 0 || f >= count || reuse.changed[static_cast<std::size_t>(f)]) continue;
    std::optional<int64_t> g;
    if (f < reuse.prefix)
      g = f;
    else if (f >= count - reuse.suffix)
      g = f - reuse.lineShift;
    if (!g || *g < 0 || *g >= oldCount || !match(f, *g)) mark(reuse, f);
  }
}

void markRunChanges(const TextShape& shape, GeometryReuse& reuse) {
  const TextShape& older = *reuse.older;
  if (older.config().editingState == shape.config().editingState && sameUnits(older.text(), shape.text())) return;
  const TextEditingState& oldRuns = *older.config().editingState;
  const TextEditingState& runs = *shape.config().editingState;
  const std::vector<int64_t>& oldStarts = older.lineStarts();
  const std::vector<int64_t>& starts = shape.lineStarts();
  const int64_t oldCount = older.lineCount(), count = shape.lineCount();
  const auto oldLength = static_cast<int64_t>(older.text().size());
  // The changed middle in old offsets is [a, b), and d is how far the text after it moved. Old
  // starts {0, 5, 9}, new starts {0, 5, 12} and one equal line at each end give a 5, b 9, d 3.
  const int64_t a = reuse.prefix < oldCount ? oldStarts[static_cast<std::size_t>(reuse.prefix)] : oldLength + 1;
  const int64_t b = reuse.suffix == 0 ? oldLength + 1 : oldStarts[static_cast<std::size_t>(oldCount - reuse.suffix)];
  const int64_t d = reuse.suffix == 0 ? 0 : starts[static_cast<std::size_t>(count - reuse.suffix)] - b;

  const auto markOld = [&](const RunView& r) {
    const int64_t last = lineOfOffset(oldStarts, std::max(r.start(), r.end() - 1));
    for (int64_t g = lineOfOffset(oldStarts, r.start()); g <= last; ++g)
      if (const std::optional<int64_t> t = currentLineOf(reuse, g, oldCount)) mark(reuse, *t);
  };
  const auto markCurrent = [&](const RunView& r) {
    const int64_t last = lineOfOffset(starts, std::max(r.start(), r.end() - 1));
    for (int64_t t = lineOfOffset(starts, r.start()); t <= last; ++t) mark(reuse, t);
  };
  const std::size_t runCount = runs.runCount(), oldRunCount = oldRuns.runCount();
  std::size_t i = 0, j = 0;
  // A merge of two lists ordered by start. Old runs are moved to current offsets first, and runs
  // without an equal partner mark the lines they touch.
  while (i < runCount || j < oldRunCount) {
    if (j < oldRunCount && oldRuns.runAt(j).start() >= oldRuns.runAt(j).end()) {
      ++j;
      continue;
    }
    if (i < runCount && runs.runAt(i).start() >= runs.runAt(i).end()) {
      ++i;
      continue;
    }
    if (j >= oldRunCount) {
      markCurrent(runs.runAt(i++));
      continue;
    }
    const RunView old = oldRuns.runAt(j);
    int64_t s = old.start(), e = old.end();
    if (e > a) {
      if (s < b) {
        // A run that starts or ends inside the middle cannot be mapped, so the equal lines it
        // reaches into are marked. One that spans the whole middle only has its end moved: 2 to 20
        // becomes 2 to 23 with d 3.
        if (s >= a || e <= b) {
          markOld(old);
          ++j;
          continue;
        }
        e += d;
      } else {
        s += d;
        e += d;
      }
    }
    if (i >= runCount) {
      markOld(old);
      ++j;
      continue;
    }
    const RunView run = runs.runAt(i);
    if (s == run.start() && e == run.end() && sameRunLook(old.look(), run.look())) {
      ++i;
      ++j;
      continue;
    }
    const bool olderFirst = s < run.start();
    // The run that starts first is marked and passed, and the other waits for a later partner.
    // With equal starts both are marked and passed.
    if (run.start() >= s) {
      markOld(old);
      ++j;
    }
    if (!olderFirst) {
      markCurrent(run);
      ++i;
    }
  }
}

int64_t textFingerprint(const std::u16string& text) {
  // Without this the last index would be -1.
  if (text.empty()) return 0;
  const auto length = static_cast<int64_t>(text.size());
  int64_t h = length;
  // Length plus four sampled units, so the cost does not grow with the text. Different texts can
  // collide. The mask keeps 30 bits, so the multiplication cannot overflow.
  for (const int64_t at : {length / 4, length / 2, 3 * length / 4, length - 1})
    h = (h * 31 + text[static_cast<std::size_t>(at)]) & 0x3FFFFFFF;
  return h;
}

std::optional<ChangedTexts> layoutTextsChangedSince(int64_t position) {
  const TextShapeCaches& caches = TextShapeCaches::current();
  // Once entries after the position are gone, the changed texts cannot be known, so the caller
  // must give up reuse. A position at the log's end gives an empty set: nothing changed.
  if (position < caches.logBase()) return std::nullopt;
  ChangedTexts out;
  const std::deque<std::u16string>& log = caches.log();
  for (int64_t p = position; p < caches.logEnd(); ++p) {
    const std::u16string& text = log[static_cast<std::size_t>(p - caches.logBase())];
    out.fingerprints.insert(textFingerprint(text));
    out.texts.insert(text);
  }
  return out;
}

}  // namespace kestrel
