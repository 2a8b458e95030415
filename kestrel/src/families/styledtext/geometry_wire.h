// The TextGeometry message (98): a geometry table whole, as a band table, or
// as a splice against the last table sent, delta-coded row by row.
//
//   GeometryChain chain;  // the last table sent and its sequence number
//   if (writeGeometryMessage(writer, 99, id, chain, table)) sendWritten(writer);
//
// Pixel values travel as hundredths deltas (even varints) or, when they have
// no exact hundredths form, as varint 1 and a raw double.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "kestrel/src/comm/widget_wire.h"
#include "kestrel/src/families/styledtext/geometry_table.h"

namespace kestrel {

// The changed part of a table against the last one sent.
struct GeometrySplice {
  int64_t first = 0;
  int64_t removed = 0;
  int64_t lineShift = 0;
  int64_t offsetShift = 0;
  double yShift = 0;
  std::vector<GeometryRow> rows;
};

GeometrySplice spliceOf(const std::vector<GeometryRow>& oldRows, const std::vector<GeometryRow>& newRows);

// The row encoder; fresh for every message.
class GeometryRowWriter {
 public:
  explicit GeometryRowWriter(WidgetWireWriter& writer) : writer_(writer) {}
  void write(const GeometryRow& row);
  // Writes value against previous and answers the new previous.
  std::optional<int64_t> px(std::optional<int64_t> previous, double value);
  static std::optional<int64_t> hundredths(double value);

 private:
  WidgetWireWriter& writer_;
  int64_t lastLine_ = 0;
  int64_t lastEnd_ = 0;
  std::optional<int64_t> lastX_;
  std::optional<int64_t> nextY_;
  std::optional<int64_t> lastHeight_;
};

// What the host holds: the last table sent and the numbering of the chain.
struct GeometryChain {
  GeometryTablePtr sent;
  int64_t seq = 0;
  bool wholeOwed = true;
};

// Writes the body (after the frame header) and numbers it in the chain; a
// splice carrying more than half the rows goes whole.
void writeGeometry(WidgetWireWriter& writer, GeometryChain& chain, const GeometryTable& table,
                   const GeometrySplice* splice);
// Starts the frame to (type, id, 98) and writes the table against what the
// chain sent. False, with nothing written and the chain unchanged, when the
// host already holds exactly this table.
bool writeGeometryMessage(WidgetWireWriter& writer, int64_t type, int64_t id, GeometryChain& chain,
                          GeometryTablePtr table);

}  // namespace kestrel
