// Vertical metrics of a text style and the line tops of a text shape.
//
//   if (auto m = VerticalMetrics::of(style)) height = m->height;
//   LineTopsPtr tops = shape.lineTops();
//   const int64_t first = TextShape::lineAtTop(*tops, clipTop);
//
// A style passes the uniformity test when every printable ASCII character
// and an empty inline box leave its one-row height alone; its lines of
// printable text then have a height without being laid out. With uniform
// rows the tops are an implicit list: no storage per line, no layout.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kestrel/src/families/styledtext/editing_state.h"
#include "toolkit/text/inline_span.h"

namespace kestrel {

struct VerticalMetrics {
  double ascent = 0;
  double descent = 0;
  double height = 0;          // of any line of printable ASCII in this style alone
  double averageAdvance = 0;  // mean advance of the characters 32 to 126
  double emptyHeight = 0;     // of an empty paragraph

  // The metrics of a style, or null when it fails the test; memoised per
  // engine by style object and by style value.
  static std::shared_ptr<const VerticalMetrics> of(const TextStylePtr& style);
  static std::optional<VerticalMetrics> measure(const tk::TextStyle& style);
  // Forgets every measured style (the system fonts changed).
  static void forgetAll();
  bool operator==(const VerticalMetrics&) const = default;
};

// Tops of n lines of one row height each: n + 1 entries, entry i = i x step.
class RowTops {
 public:
  RowTops(int64_t lines, double step) : lines_(lines), step_(step) {}
  std::size_t size() const { return static_cast<std::size_t>(lines_) + 1; }
  double operator[](std::size_t i) const { return static_cast<double>(i) * step_; }
  double step() const { return step_; }
  // The list is implicit: writes fail with "line tops are read-only".
  [[noreturn]] void set(std::size_t index, double top);
  [[noreturn]] void resize(std::size_t size);

 private:
  int64_t lines_;
  double step_;
};

// The tops of a shape's lines, implicit or stored; the last entry is the
// text height.
class LineTops {
 public:
  explicit LineTops(RowTops rows) : tops_(rows) {}
  explicit LineTops(std::vector<double> tops) : tops_(std::move(tops)) {}
  std::size_t size() const {
    return std::visit([](const auto& t) { return t.size(); }, tops_);
  }
  double operator[](std::size_t i) const {
    return std::visit([i](const auto& t) { return t[i]; }, tops_);
  }
  double back() const { return (*this)[size() - 1]; }
  const RowTops* rowTops() const { return std::get_if<RowTops>(&tops_); }

 private:
  std::variant<RowTops, std::vector<double>> tops_;
};
using LineTopsPtr = std::shared_ptr<const LineTops>;

// One slot for a shape's tops; shapes that may share tops share the slot.
struct LineTopsCache {
  LineTopsPtr tops;
};

// The display columns of a text with a tab stop every n columns.
int64_t columnsOf(const std::u16string& text, int64_t tabWidth);

}  // namespace kestrel
