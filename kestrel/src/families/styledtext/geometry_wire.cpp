/*
 * Encodes a geometry table for the host, either whole or as the rows that differ from the last
 * table sent. writeGeometryMessage compares the table with the one kept in the chain, spliceOf
 * finds the equal head and the evenly shifted tail, and writeGeometry puts out the header and
 * passes the rows to a new GeometryRowWriter, which codes them against the rows before. Each body
 * takes the next sequence number and a splice also names the number it builds on, so bodies have
 * to go out in the order they were written.
 */
#include "kestrel/src/families/styledtext/geometry_wire.h"

#include <cmath>
#include <utility>

#include "kestrel/src/comm/wire_numbers.h"

namespace kestrel {

namespace {

constexpr double kMaxHundredthsMagnitude = 1e12;

bool sameRowAs(const GeometryRow& a, const GeometryRow& b) {
  return a.line == b.line && a.start == b.start && a.end == b.end && a.y == b.y && a.sameBoxAs(b);
}

}  // namespace

GeometrySplice spliceOf(const std::vector<GeometryRow>& oldRows, const std::vector<GeometryRow>& newRows) {
  const std::size_t oldLength = oldRows.size(), newLength = newRows.size();
  std::size_t p = 0;
  while (p < oldLength && p < newLength && sameRowAs(oldRows[p], newRows[p])) ++p;
  GeometrySplice splice;
  std::size_t s = 0;
  if (oldLength > p && newLength > p) {
    const GeometryRow& lastOld = oldRows.back();
    const GeometryRow& lastNew = newRows.back();
    // The last rows set the shifts that each tail row must then show exactly. With 5 old rows and
    // one inserted after the second, p is 2 and s is 3: first 2, removed 0, one row sent.
    splice.lineShift = lastNew.line - lastOld.line;
    splice.offsetShift = lastNew.start - lastOld.start;
    splice.yShift = lastNew.y - lastOld.y;
    // Counting only rows past p keeps head and tail from overlapping when rows repeat.
    while (s < oldLength - p && s < newLength - p) {
      const GeometryRow& o = oldRows[oldLength - 1 - s];
      const GeometryRow& n = newRows[newLength - 1 - s];
      if (n.line - o.line != splice.lineShift || n.start - o.start != splice.offsetShift ||
          n.end - o.end != splice.offsetShift || n.y - o.y != splice.yShift || !n.sameBoxAs(o))
        break;
      ++s;
    }
  }
  splice.first = static_cast<int64_t>(p);
  splice.removed = static_cast<int64_t>(oldLength - p - s);
  splice.rows.assign(newRows.begin() + static_cast<std::ptrdiff_t>(p),
                     newRows.begin() + static_cast<std::ptrdiff_t>(newLength - s));
  return splice;
}

std::optional<int64_t> GeometryRowWriter::hundredths(double value) {
  // The bound keeps value * 100 within 1e14, which a double holds exactly and the cast to int64_t
  // can take.
  if (!std::isfinite(value) || std::abs(value) > kMaxHundredthsMagnitude) return std::nullopt;
  const double h = std::round(value * 100);
  // 12.34 gives 1234 and divides back to itself; a third gives 33, comes back as 0.33 and is
  // refused.
  if (h / 100 != value) return std::nullopt;
  return static_cast<int64_t>(h);
}

std::optional<int64_t> GeometryRowWriter::px(std::optional<int64_t> previous, double value) {
  const std::optional<int64_t> h = hundredths(value);
  if (!h) {
    writer_.varint(1);
    writer_.float64(value);
    return std::nullopt;
  }
  // Doubling leaves odd numbers free for the raw marker: 10.5 after 1000 is a delta of 50, zigzag
  // 100, varint 200.
  writer_.varint(zigzagEncode(*h - previous.value_or(0)) * 2);
  return h;
}

void GeometryRowWriter::write(const GeometryRow& row) {
  writer_.zigzag(row.line - lastLine_);
  writer_.zigzag(row.start - lastEnd_);
  writer_.zigzag(row.end - row.start);
  const std::optional<int64_t> x = px(lastX_, row.x);
  const std::optional<int64_t> y = px(nextY_, row.y);
  px(std::nullopt, row.width);
  const std::optional<int64_t> height = px(lastHeight_, row.height);
  writer_.zigzag(row.vIndent.value_or(0));
  lastLine_ = row.line;
  lastEnd_ = row.end;
  lastX_ = x;
  lastHeight_ = height;
  // The next row is expected to start at this one's bottom, so stacked rows code y as 0. A raw y
  // or height leaves no prediction.
  nextY_ = y && height ? std::optional<int64_t>(*y + *height) : std::nullopt;
  if (!row.charX) {
    writer_.u8(0);
  } else if (row.charX->key == "cxu") {
    writer_.u8(2);
    for (std::size_t i = 0; i < 2; ++i) writer_.float64(i < row.charX->values.size() ? row.charX->values[i] : 0);
  } else {
    writer_.u8(1);
    writer_.varint(row.charX->values.size());
    std::optional<int64_t> previous = x;
    for (const double position : row.charX->values) previous = px(previous, position);
  }
}

void writeGeometry(WidgetWireWriter& writer, GeometryChain& chain, const GeometryTable& table,
                   const GeometrySplice* splice) {
  const int64_t seq = ++chain.seq;
  // Of 10 rows, 5 still go as a splice and 6 send the table whole.
  const bool whole = !splice || 2 * splice->rows.size() > table.rows.size();
  if (!splice) chain.wholeOwed = false;
  const uint8_t kind = whole ? (table.firstLine ? 2 : 0) : 1;
  writer.u8(kind);
  writer.zigzag(seq);
  if (kind == 1) writer.zigzag(seq - 1);
  writer.zigzag(table.length);
  writer.float64(table.width);
  writer.float64(table.height);
  if (kind == 2) {
    writer.float64(table.rowHeight.value_or(0));
    writer.zigzag(*table.firstLine);
  }
  if (kind == 1) {
    writer.zigzag(splice->first);
    writer.zigzag(splice->removed);
    writer.zigzag(splice->lineShift);
    writer.zigzag(splice->offsetShift);
    writer.float64(splice->yShift);
  }
  const std::vector<GeometryRow>& rows = kind == 1 ? splice->rows : table.rows;
  writer.varint(rows.size());
  GeometryRowWriter rowWriter(writer);
  for (const GeometryRow& row : rows) rowWriter.write(row);
}

bool writeGeometryMessage(WidgetWireWriter& writer, int64_t type, int64_t id, GeometryChain& chain,
                          GeometryTablePtr table) {
  std::optional<GeometrySplice> splice;
  if (chain.sent && !chain.wholeOwed && chain.sent->holdsTheRowsOf(*table))
    splice = spliceOf(chain.sent->rows, table->rows);
  // An empty splice is still sent when the extents differ. The test must run before chain.sent is
  // replaced.
  if (splice && splice->removed == 0 && splice->rows.empty() && chain.sent->sameExtentsAs(*table)) return false;
  chain.sent = table;
  writer.startTo(type, id, channel::kTextGeometry);
  writeGeometry(writer, chain, *table, splice ? &*splice : nullptr);
  return true;
}

}  // namespace kestrel
