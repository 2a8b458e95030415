#include "kestrel/src/tabs/ctab_strip_report.h"

#include <cmath>

#include "kestrel/src/config/swt_round.h"
#include "kestrel/src/tabs/ctab_tab_compression.h"
#include "kestrel/src/tabs/ctabitem_tessel.h"
#include "toolkit/scrolling/scrollable.h"

namespace kestrel {

namespace {

// Depth first, the tab's own box first; a marker found hides its children.
void findMarkers(const tk::RenderObject& node, const tk::RenderBox*& close, const tk::RenderBox*& shortened) {
  if (close != nullptr && shortened != nullptr) return;
  if (const auto* marker = dynamic_cast<const RenderTabMarker*>(&node); marker != nullptr && marker->hasSize()) {
    if (close == nullptr && marker->value() == kCtabCloseButtonMarker) {
      close = marker;
      return;
    }
    if (shortened == nullptr && marker->value() == kCtabShortenedLabelMarker) {
      shortened = marker;
      return;
    }
  }
  for (const tk::RenderObject* child : node.children()) {
    findMarkers(*child, close, shortened);
    if (close != nullptr && shortened != nullptr) return;
  }
}

bool finite(const tk::Rect& r) {
  return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) && std::isfinite(r.bottom);
}

// Halves away from zero; a width is rounded from the real difference.
std::string number(double v) { return std::to_string(swtRound(v)); }

void append(std::string& list, const std::string& entry) {
  if (!list.empty()) list += ',';
  list += entry;
}

}  // namespace

DrawnTab markedIn(const tk::RenderBox& tab) {
  const tk::RenderBox* close = nullptr;
  const tk::RenderBox* shortened = nullptr;
  findMarkers(tab, close, shortened);
  return DrawnTab{&tab, close, shortened != nullptr};
}

tk::Rect rectIn(const tk::RenderBox& folder, const tk::RenderBox& box) {
  const std::optional<tk::Matrix> toFolder = folder.getTransformTo(nullptr).invert();
  if (!toFolder) return tk::Rect::fromLTRB(NAN, NAN, NAN, NAN);
  const tk::Matrix toGlobal = box.getTransformTo(nullptr);
  const tk::Offset topLeft = toFolder->mapPoint(toGlobal.mapPoint({0, 0}));
  const tk::Offset bottomRight = toFolder->mapPoint(toGlobal.mapPoint({box.size().width, box.size().height}));
  return tk::Rect::fromLTRB(topLeft.dx, topLeft.dy, bottomRight.dx, bottomRight.dy);
}

const tk::RenderBox* shownStrip(const tk::RenderBox& tab) {
  for (const tk::RenderObject* up = tab.parent(); up != nullptr; up = up->parent()) {
    if (const auto* row = dynamic_cast<const RenderCompressedTabRow*>(up)) return row;
    if (const auto* viewport = dynamic_cast<const tk::RenderScrollableBox*>(up)) return viewport;
  }
  return nullptr;
}

std::optional<std::string> stripReport(const tk::RenderBox& folder, const std::vector<DrawnTab>& tabs,
                                       std::int64_t seq) {
  const double folderWidth = folder.size().width;
  if (!std::isfinite(folderWidth)) return std::nullopt;
  std::string places, closes, flags;
  for (const DrawnTab& tab : tabs) {
    if (tab.box == nullptr) return std::nullopt;
    const tk::Rect r = rectIn(folder, *tab.box);
    if (!finite(r)) return std::nullopt;
    std::optional<tk::Rect> k;
    if (tab.closeMarker != nullptr) {
      k = rectIn(folder, *tab.closeMarker);
      if (!finite(*k)) return std::nullopt;
    }
    append(places, number(r.left) + "," + number(r.right - r.left));
    append(closes, k ? number(k->left) + "," + number(k->top) + "," + number(k->right - k->left) + "," +
                           number(k->bottom - k->top)
                     : "0,0,0,0");
    append(flags, tab.shortened ? "1" : "0");
  }
  std::string strip;
  if (!tabs.empty() && tabs.front().box != nullptr) {
    const tk::RenderBox* shown = shownStrip(*tabs.front().box);
    if (shown != nullptr && shown->hasSize()) {
      const tk::Rect s = rectIn(folder, *shown);
      if (!finite(s)) return std::nullopt;
      strip = number(s.left) + "," + number(s.right - s.left);
    }
  }
  return places + ";" + closes + ";" + strip + ";" + flags + ";" + number(folderWidth) + ";" + std::to_string(seq);
}

}  // namespace kestrel
