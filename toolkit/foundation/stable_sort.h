// stableSort: sorts a vector keeping equal elements in their order, like
// std::stable_sort. libstdc++ 12's std::stable_sort (like its
// std::stable_partition and std::inplace_merge) takes its buffer from
// std::get_temporary_buffer, [[deprecated]] since C++17; clang 19 reports
// -Wdeprecated-declarations at every instantiation, an error in our
// -Werror builds with clang (the fuzz build), though g++ 12 says nothing.
// This one sorts positions with std::sort and moves each element once.
//
//   tk::stableSort(rows, [](const Row& a, const Row& b) { return a.left < b.left; });
#pragma once

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <utility>
#include <vector>

namespace tk {

template <class T, class Less>
void stableSort(std::vector<T>& items, Less less) {
  if (items.size() < 2) return;
  std::vector<std::size_t> order(items.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (less(items[a], items[b])) return true;
    if (less(items[b], items[a])) return false;
    return a < b;
  });
  std::vector<T> sorted;
  sorted.reserve(items.size());
  for (const std::size_t i : order) sorted.push_back(std::move(items[i]));
  items = std::move(sorted);
}

}  // namespace tk
