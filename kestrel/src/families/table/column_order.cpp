/*
 * Checks a host column order and falls back to model order, then adds widths up along a display
 * order to find left edges or the place under a point. Both sums skip or count as 0 an entry that
 * has no width.
 */
#include "kestrel/src/families/table/column_order.h"

namespace kestrel::column_order {
namespace {

double widthAt(const std::vector<double>& widths, int64_t column) {
  return column >= 0 && column < static_cast<int64_t>(widths.size()) ? widths[static_cast<std::size_t>(column)] : 0.0;
}

bool isPermutation(const std::vector<int64_t>& order, int64_t count) {
  if (static_cast<int64_t>(order.size()) != count) return false;
  std::vector<bool> seen(order.size(), false);
  for (const int64_t column : order) {
    // The size already equals count, so entries in range without repeats leave no index out; {0,
    // 0, 2} fails at its second 0.
    if (column < 0 || column >= count || seen[static_cast<std::size_t>(column)]) return false;
    seen[static_cast<std::size_t>(column)] = true;
  }
  return true;
}

}  // namespace

std::vector<int64_t> columnDisplayOrder(const std::vector<int64_t>* order, int64_t count) {
  if (order != nullptr && isPermutation(*order, count)) return *order;
  std::vector<int64_t> identity;
  for (int64_t i = 0; i < count; ++i) identity.push_back(i);
  return identity;
}

std::vector<double> columnLefts(const std::vector<double>& widths, const std::vector<int64_t>& order) {
  std::vector<double> lefts(widths.size(), 0.0);
  double left = 0;
  for (const int64_t column : order) {
    if (column < 0 || column >= static_cast<int64_t>(widths.size())) continue;
    // Widths {50, 30, 20} in order {2, 0, 1} give lefts {20, 70, 0}, still indexed by column.
    lefts[static_cast<std::size_t>(column)] = left;
    left += widths[static_cast<std::size_t>(column)];
  }
  return lefts;
}

int64_t dropDisplayIndex(const std::vector<double>& widths, const std::vector<int64_t>& order, double x) {
  if (order.empty()) return 0;
  double right = 0;
  for (std::size_t position = 0; position < order.size(); ++position) {
    right += widthAt(widths, order[position]);
    // Strictly greater, so a point on an edge belongs to the next column: with right edges 20, 70
    // and 100, x = 20 gives position 1.
    if (right > x) return static_cast<int64_t>(position);
  }
  return static_cast<int64_t>(order.size()) - 1;
}

}  // namespace kestrel::column_order
