// The geometry table of a text shape: where every row of text lies, the
// offsets it covers and the x of its character boundaries, so that the host
// answers position questions without asking the renderer.
//
//   GeometryTable t = bandsGeometry(*shape) ? computeBandTable(shape, top, bottom)
//                                           : computeGeometryTable(shape, top, bottom);
//   geometryToDocument(delimiters, t);  // host offsets
//
// Texts of at most kCompleteUnits are measured whole, every row with
// positions. Longer ones are measured exactly only in the band [top, bottom];
// outside it rows are reused from the memo of an earlier table, estimated
// from known layouts, shapeless or measured without positions.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "kestrel/src/families/styledtext/editing_state.h"
#include "kestrel/src/families/styledtext/text_shape.h"

namespace kestrel {

// Character positions of a row: "cx" with every boundary, or "cxu" with
// [first x, step] when they are evenly spaced.
struct CharXEntry {
  std::string key;
  std::vector<double> values;
};
using CharXPtr = std::shared_ptr<const CharXEntry>;

struct GeometryRow {
  int64_t line = 0;
  int64_t start = 0;
  int64_t end = 0;
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  std::optional<int64_t> vIndent;
  CharXPtr charX;

  bool sameBoxAs(const GeometryRow& other) const;
  bool sameCharX(const CharXPtr& other) const;
};

struct GeometryTable {
  int64_t length = 0;
  double width = 0;
  double height = 0;
  std::vector<GeometryRow> rows;
  std::optional<int64_t> firstLine;  // band tables only
  std::optional<double> rowHeight;   // band tables only

  bool holdsTheRowsOf(const GeometryTable& other) const;
  bool sameExtentsAs(const GeometryTable& other) const;
};
using GeometryTablePtr = std::shared_ptr<const GeometryTable>;

// Texts up to this length are measured whole.
inline constexpr int64_t kCompleteUnits = 20000;

// x rounded to hundredths, halves away from zero.
double roundPx(double x);
CharXPtr charXEntry(std::span<const double> positions);

// Every line, exact in the band [top, bottom].
GeometryTable computeGeometryTable(const TextShapePtr& shape, double top, double bottom);
// Only the band's lines, each at its index times the uniform row height.
GeometryTable computeBandTable(const TextShapePtr& shape, double top, double bottom);
// Uniform rows and a long text: the table is a band table.
bool bandsGeometry(const TextShape& shape);
// Rewrites the table's length and row offsets in host offsets.
void geometryToDocument(const Delimiters& delimiters, GeometryTable& table);

// ---- reuse across tables --------------------------------------------------

// What one table of a long text left for the next one. Only rows estimated or
// reused outside the band fill an entry.
struct GeometryMemo {
  int64_t logPosition = 0;
  int64_t generation = 0;
  double canvasWidth = 0;
  TextStylePtr style;
  std::vector<double> widths;
  std::vector<double> xs;
  std::vector<int32_t> vIndents;
  // 0 none; 1 the shape's own layout list; 2 a donor's layout (or a kind-1
  // entry carried over); 3 the layout cache; 4 no layout, estimated.
  std::vector<uint8_t> kinds;
  std::vector<LineLayoutPtr> layouts;
};
using GeometryMemoPtr = std::shared_ptr<const GeometryMemo>;

// Line texts whose cached layout changed; the fingerprint is looked up first.
struct ChangedTexts {
  std::unordered_set<int64_t> fingerprints;
  std::unordered_set<std::u16string> texts;
  bool contains(const std::u16string& text) const;
};

// How a table may use an older memo (of the same shape or of its donor).
struct GeometryReuse {
  TextShapePtr older;
  GeometryMemoPtr memo;
  int64_t prefix = 0;
  int64_t suffix = 0;
  int64_t lineShift = 0;
  std::vector<uint8_t> changed;  // per current line: 1 must not be reused
  ChangedTexts texts;
  int64_t logPosition = 0;
  bool lost = false;

  // The old line of a current line, or none.
  std::optional<int64_t> oldLineOf(int64_t line, int64_t lineCount) const;
  bool answersAsBefore(const TextShape& current, int64_t line, int64_t oldLine, uint8_t kind,
                       const LineLayoutPtr& memoLayout) const;
  bool textChanged(const std::u16string& text);
};

// The memo and geometry donor of each shape, held beside the shapes (per
// engine, keyed weakly by shape).
GeometryMemoPtr geometryMemoOf(const TextShape& shape);
TextShapePtr geometryDonorOf(const TextShape& shape);
// After shape->inheritMeasurementsFrom(previous): makes the predecessor (or
// its own donor) the shape's geometry donor when their frames match.
void inheritGeometryFrom(const TextShapePtr& shape, const TextShapePtr& previous);

std::optional<GeometryReuse> geometryReuse(const TextShapePtr& shape);
// (prefix, suffix) of equal lines.
std::pair<int64_t, int64_t> sameLinesAs(const TextShape& shape, const TextShape& older);
void markRunChanges(const TextShape& shape, GeometryReuse& reuse);
void markLinePropertyChanges(const TextShape& shape, GeometryReuse& reuse);

int64_t textFingerprint(const std::u16string& text);
// Every text logged from the position on, or none when the log lost some.
std::optional<ChangedTexts> layoutTextsChangedSince(int64_t position);

}  // namespace kestrel
