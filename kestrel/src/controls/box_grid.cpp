/*
 * Sorts boxes into a grid with as many columns as rows and answers a point from the one cell that
 * holds it. The first lookup after an invalidation builds the grid, and later ones reuse it.
 * Filling and lookup share column and row, so a point inside a box falls in a cell that lists that
 * box.
 */
#include "kestrel/src/controls/box_grid.h"

#include <algorithm>
#include <cmath>

namespace kestrel {

namespace {

constexpr std::size_t kMaxSide = 32;
// Boxes spanning many cells each make the grid no faster than a scan.
constexpr std::size_t kMaxEntriesPerBox = 8;

}  // namespace

std::size_t BoxGrid::column(double x) const {
  // The clamp matters at the far edge: with an extent of 0 to 100 in 4 columns, x = 100 gives 4
  // and is held to 3.
  const double c = std::floor((x - extent_.left) / cellWidth_);
  return static_cast<std::size_t>(std::clamp(c, 0.0, static_cast<double>(columns_ - 1)));
}

std::size_t BoxGrid::row(double y) const {
  const double r = std::floor((y - extent_.top) / cellHeight_);
  return static_cast<std::size_t>(std::clamp(r, 0.0, static_cast<double>(rows_ - 1)));
}

void BoxGrid::build(const std::vector<tk::Rect>& boxes) const {
  // Set before the early returns, so a refusal is remembered too: candidates then answers false
  // without building again until invalidate.
  built_ = true;
  usable_ = false;
  starts_.clear();
  indexes_.clear();
  if (boxes.size() < kMinBoxes || boxes.size() > UINT32_MAX) return;
  bool any = false;
  for (const tk::Rect& b : boxes) {
    // Boxes without finite edges are left to a scan.
    if (!std::isfinite(b.left) || !std::isfinite(b.top) || !std::isfinite(b.right) || !std::isfinite(b.bottom)) return;
    if (b.isEmpty()) continue;
    extent_ = any ? tk::Rect::fromLTRB(std::min(extent_.left, b.left), std::min(extent_.top, b.top),
                                       std::max(extent_.right, b.right), std::max(extent_.bottom, b.bottom))
                  : b;
    any = true;
  }
  if (!any) {
    // No box contains any point.
    usable_ = true;
    columns_ = rows_ = 0;
    return;
  }
  // About one cell per box: 100 boxes give 10 by 10, while 2000 give 44, held to 32.
  const auto side =
      std::clamp<std::size_t>(static_cast<std::size_t>(std::sqrt(static_cast<double>(boxes.size()))), 1, kMaxSide);
  columns_ = rows_ = side;
  cellWidth_ = extent_.width() / static_cast<double>(columns_);
  cellHeight_ = extent_.height() / static_cast<double>(rows_);
  // Two passes: count per cell, then fill, so that each cell lists its boxes in order.
  std::vector<std::uint32_t> counts(columns_ * rows_ + 1, 0);
  std::size_t entries = 0;
  auto eachCell = [&](const tk::Rect& b, auto&& visit) {
    for (std::size_t r = row(b.top); r <= row(b.bottom); ++r)
      for (std::size_t c = column(b.left); c <= column(b.right); ++c) visit(r * columns_ + c);
  };
  for (const tk::Rect& b : boxes) {
    if (b.isEmpty()) continue;
    eachCell(b, [&](std::size_t cell) {
      ++counts[cell];
      ++entries;
    });
  }
  // For 100 boxes more than 800 entries leave usable_ false, and callers scan.
  if (entries > kMaxEntriesPerBox * boxes.size()) return;
  starts_.assign(columns_ * rows_ + 1, 0);
  // Running sums: counts 2, 0, 3 give starts 0, 2, 2, 5, so the middle cell is an empty slice.
  for (std::size_t cell = 0; cell < columns_ * rows_; ++cell) starts_[cell + 1] = starts_[cell] + counts[cell];
  indexes_.resize(entries);
  std::vector<std::uint32_t> next(starts_.begin(), starts_.end() - 1);
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const tk::Rect& b = boxes[i];
    if (b.isEmpty()) continue;
    eachCell(b, [&](std::size_t cell) { indexes_[next[cell]++] = static_cast<std::uint32_t>(i); });
  }
  usable_ = true;
}

bool BoxGrid::candidates(const std::vector<tk::Rect>& boxes, tk::Offset point,
                         std::span<const std::uint32_t>& out) const {
  if (!built_) build(boxes);
  if (!usable_) return false;
  out = {};
  // True with an empty span means that no box holds the point, so the caller need not scan.
  if (columns_ == 0 || !extent_.contains(point)) return true;
  const std::size_t cell = row(point.dy) * columns_ + column(point.dx);
  out = std::span<const std::uint32_t>(indexes_).subspan(starts_[cell], starts_[cell + 1] - starts_[cell]);
  return true;
}

}  // namespace kestrel
