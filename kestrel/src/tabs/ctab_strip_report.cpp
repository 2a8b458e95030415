#include "kestrel/src/tabs/ctab_strip_report.h"

#include <charconv>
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
void appendNumber(std::string& out, double v) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, swtRound(v)).ptr;
  out.append(digits, end);
}

void separate(std::string& list) {
  if (!list.empty()) list += ',';
}

// Rectangles of boxes in the folder's coordinates, the folder's transform inverted once.
class FolderSpace {
 public:
  explicit FolderSpace(const tk::RenderBox& folder) : toFolder_(folder.getTransformTo(nullptr).invert()) {}
  tk::Rect rectOf(const tk::RenderBox& box) const {
    if (!toFolder_) return tk::Rect::fromLTRB(NAN, NAN, NAN, NAN);
    const tk::Matrix toGlobal = box.getTransformTo(nullptr);
    const tk::Offset topLeft = toFolder_->mapPoint(toGlobal.mapPoint({0, 0}));
    const tk::Offset bottomRight = toFolder_->mapPoint(toGlobal.mapPoint({box.size().width, box.size().height}));
    return tk::Rect::fromLTRB(topLeft.dx, topLeft.dy, bottomRight.dx, bottomRight.dy);
  }

 private:
  std::optional<tk::Matrix> toFolder_;
};

}  // namespace

DrawnTab markedIn(const RenderTabMarkerScope& tab) {
  return DrawnTab{&tab, tab.marker(RenderTabMarker::Kind::close),
                  tab.marker(RenderTabMarker::Kind::shortened) != nullptr};
}

DrawnTab markedIn(const tk::RenderBox& tab) {
  if (const auto* scope = dynamic_cast<const RenderTabMarkerScope*>(&tab)) return markedIn(*scope);
  const tk::RenderBox* close = nullptr;
  const tk::RenderBox* shortened = nullptr;
  findMarkers(tab, close, shortened);
  return DrawnTab{&tab, close, shortened != nullptr};
}

tk::Rect rectIn(const tk::RenderBox& folder, const tk::RenderBox& box) { return FolderSpace(folder).rectOf(box); }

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
  const FolderSpace space(folder);
  std::string places, closes, flags;
  places.reserve(tabs.size() * 10);
  closes.reserve(tabs.size() * 16);
  flags.reserve(tabs.size() * 2);
  for (const DrawnTab& tab : tabs) {
    if (tab.box == nullptr) return std::nullopt;
    const tk::Rect r = space.rectOf(*tab.box);
    if (!finite(r)) return std::nullopt;
    separate(places);
    appendNumber(places, r.left);
    places += ',';
    appendNumber(places, r.right - r.left);
    separate(closes);
    if (tab.closeMarker != nullptr) {
      const tk::Rect k = space.rectOf(*tab.closeMarker);
      if (!finite(k)) return std::nullopt;
      appendNumber(closes, k.left);
      for (const double v : {k.top, k.right - k.left, k.bottom - k.top}) {
        closes += ',';
        appendNumber(closes, v);
      }
    } else {
      closes += "0,0,0,0";
    }
    separate(flags);
    flags += tab.shortened ? '1' : '0';
  }
  std::string strip;
  if (!tabs.empty() && tabs.front().box != nullptr) {
    const tk::RenderBox* shown = shownStrip(*tabs.front().box);
    if (shown != nullptr && shown->hasSize()) {
      const tk::Rect s = space.rectOf(*shown);
      if (!finite(s)) return std::nullopt;
      appendNumber(strip, s.left);
      strip += ',';
      appendNumber(strip, s.right - s.left);
    }
  }
  std::string report;
  report.reserve(places.size() + closes.size() + strip.size() + flags.size() + 32);
  report.append(places).append(";").append(closes).append(";").append(strip).append(";").append(flags).append(";");
  appendNumber(report, folderWidth);
  report.append(";").append(std::to_string(seq));
  return report;
}

}  // namespace kestrel
