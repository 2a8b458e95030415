/*
 * Case tables for the column geometry: settling the display order, turning widths into left edges,
 * and mapping an x back to a display position. An order lists column indexes by position, while
 * widths and lefts are indexed by column.
 */
#include "kestrel/src/families/table/column_order.h"

#include <gtest/gtest.h>

#include <optional>

namespace kestrel::column_order {
namespace {

using Order = std::vector<int64_t>;

TEST(ColumnDisplayOrder, TakesOnlyAPermutationOfTheColumns) {
  struct Case {
    std::optional<Order> hostOrder;
    Order shown;
  };
  // A repeated, missing, negative or too large index, or a wrong length, drops the whole host
  // order for 0, 1, 2.
  const Case cases[] = {
      {Order{2, 0, 1}, {2, 0, 1}},    {Order{0, 0, 1}, {0, 1, 2}},  {Order{0, 1}, {0, 1, 2}},
      {Order{0, 1, 3}, {0, 1, 2}},    {Order{-1, 0, 1}, {0, 1, 2}}, {std::nullopt, {0, 1, 2}},
      {Order{1, 2, 0, 3}, {0, 1, 2}}, {Order{}, {0, 1, 2}},
  };
  for (const auto& c : cases) EXPECT_EQ(columnDisplayOrder(c.hostOrder ? &*c.hostOrder : nullptr, 3), c.shown);
  const Order none;
  EXPECT_EQ(columnDisplayOrder(&none, 0), Order{});
}

TEST(ColumnLefts, LaysColumnsOutInDisplayOrder) {
  const std::vector<double> widths{100, 50, 80};
  EXPECT_EQ(columnLefts(widths, {0, 1, 2}), (std::vector<double>{0, 100, 150}));
  // Column 2 comes first at 0, column 0 follows at 80 and column 1 at 80 + 100 = 180.
  EXPECT_EQ(columnLefts(widths, {2, 0, 1}), (std::vector<double>{80, 180, 0}));
  // Entries outside the widths are skipped; columns left out keep 0.
  EXPECT_EQ(columnLefts(widths, {5, 2, -1, 1}), (std::vector<double>{0, 80, 0}));
}

TEST(DropDisplayIndex, FindsThePositionUnderThePoint) {
  const std::vector<double> widths{100, 50, 80};
  struct Case {
    Order order;
    double x;
    int64_t position;
  };
  // A left edge belongs to its own column, and points outside clamp to the first or last position.
  const Case cases[] = {
      {{0, 1, 2}, 30, 0},
      {{0, 1, 2}, 120, 1},
      {{0, 1, 2}, 400, 2},
      {{0, 1, 2}, -5, 0},
      {{0, 1, 2}, 100, 1},
      {{2, 0, 1}, 90, 1},
      {{2, 0, 1}, 79, 0},
      {{2, 0, 1}, 229, 2},
      // A column outside the widths counts 0 wide.
      {{7, 0}, 10, 1},
      {{}, 50, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(dropDisplayIndex(widths, c.order, c.x), c.position) << c.x;
}

}  // namespace
}  // namespace kestrel::column_order
