// The order in which a table's or tree's columns are shown, and where
// column edges and drop positions fall in that order.
//
// The host's column order is trusted only when it is a permutation of the
// column indices; anything else shows the columns in model order. Widths
// are indexed by column (model order); positions by display place.
#pragma once

#include <cstdint>
#include <vector>

namespace kestrel::column_order {

// The host's order when it holds each of 0 .. count - 1 exactly once, else
// 0, 1, ..., count - 1. A null order is an absent one.
std::vector<int64_t> columnDisplayOrder(const std::vector<int64_t>* order, int64_t count);

// The left edge of every column (by column index) when the columns are laid
// out from 0 in display order. Order entries outside the widths are
// skipped; columns the order leaves out keep 0.
std::vector<double> columnLefts(const std::vector<double>& widths, const std::vector<int64_t>& order);

// The display position whose right edge is the first to lie beyond x, a
// width outside the list counting 0; past the last edge the last position;
// 0 for an empty order.
int64_t dropDisplayIndex(const std::vector<double>& widths, const std::vector<int64_t>& order, double x);

}  // namespace kestrel::column_order
