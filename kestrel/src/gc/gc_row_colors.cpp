/*
 * Learns from repeated row paintings which fill is the rows' own background and which one marks
 * the row under the pointer, then swaps in the theme's colours. resolve records the area per row
 * and colour, choose picks the leader from the totals, and replacesOwnFill compares a new colour
 * with what the row covered before. painted ends a row's painting, so it has to run between two
 * paintings; otherwise the areas pile up.
 */
#include "kestrel/src/gc/gc_row_colors.h"

#include <algorithm>
#include <cmath>

namespace kestrel {

std::set<tk::Color> OwnerDrawnRowFill::painted(std::int64_t rowId) {
  const auto it = paintedColors_.find(rowId);
  if (it == paintedColors_.end()) return {};
  std::set<tk::Color> colors = std::move(it->second);
  paintedColors_.erase(it);
  return colors;
}

// A colour that covers at least half of what the own fill covered in a row
// painted without the own fill this time: the row the pointer is over.
bool OwnerDrawnRowFill::replacesOwnFill(std::int64_t rowId, tk::Color argb, double area) const {
  if (!hoverColor_ || !dominant_ || *dominant_ == argb) return false;
  const auto row = areas_.find(rowId);
  if (row == areas_.end()) return false;
  const auto own = row->second.find(*dominant_);
  if (own == row->second.end() || own->second > 2 * area) return false;
  const auto now = paintedColors_.find(rowId);
  return now == paintedColors_.end() || now->second.count(*dominant_) == 0;
}

tk::Color OwnerDrawnRowFill::resolve(std::int64_t rowId, tk::Color color, const tk::Rect& rect, bool selected) {
  const tk::Color b = color;
  double area = std::fabs(rect.width()) * std::fabs(rect.height());
  if (!highlight_ && !selected && replacesOwnFill(rowId, b, area)) {
    highlight_ = b;
    std::erase_if(totals_, [b](const auto& e) { return e.first == b; });
    for (auto& [id, areas] : areas_) areas.erase(b);
  }
  if (highlight_ == b) return hoverColor_.value_or(color);
  const auto total = std::find_if(totals_.begin(), totals_.end(), [b](const auto& e) { return e.first == b; });
  if (totals_.size() < kKnownColors || total != totals_.end()) {
    double& stored = areas_[rowId][b];
    const double before = stored;
    // Areas add up within one painting and are replaced by the next: fills of 100 and 50 store
    // 150; after painted, a fill of 100 stores 100 and lowers the total by 50.
    if (!paintedColors_[rowId].insert(b).second) area += before;  // painted again in this painting
    stored = area;
    if (total != totals_.end()) {
      total->second += area - before;
    } else {
      totals_.emplace_back(b, area - before);
    }
    choose();
  }
  return dominant_ == b ? rowColor_ : color;
}

void OwnerDrawnRowFill::choose() {
  std::optional<tk::Color> candidate = dominant_;
  double best = 0;
  if (candidate) {
    const auto it = std::find_if(totals_.begin(), totals_.end(), [&](const auto& e) { return e.first == *candidate; });
    if (it != totals_.end()) best = it->second;
  }
  for (const auto& [color, sum] : totals_) {
    // Strictly greater, so a tie keeps the present colour and the listeners hear nothing.
    if (sum > best) {
      candidate = color;
      best = sum;
    }
  }
  if (candidate == dominant_) return;
  dominant_ = candidate;
  notifyListeners();
}

}  // namespace kestrel
