#include "kestrel/src/tabs/ctab_strip_report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>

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

// As swtRound, without a call into the maths library for a coordinate
// in range: there the difference from the truncated value is exact.
std::int64_t roundedCoordinate(double v) {
  if (!(std::abs(v) < kSwtCoordinateLimit)) return swtRound(v);
  auto whole = static_cast<std::int64_t>(v);
  const double rest = v - static_cast<double>(whole);
  if (rest >= 0.5) {
    ++whole;
  } else if (rest <= -0.5) {
    --whole;
  }
  return whole;
}

// A coordinate rounded and clamped: a sign and at most 19 digits.
constexpr std::size_t kNumberChars = 20;

// The report's text, written into room made once and left unfilled.
class ReportWriter {
 public:
  explicit ReportWriter(std::size_t room) : room_(new char[room]), at_(room_.get()) {}
  // Halves away from zero; a width is rounded from the real difference.
  void number(double v) { whole(roundedCoordinate(v)); }
  void whole(std::int64_t v) {
    // Most coordinates have a few digits: those two at a time, without the general path.
    if (v >= 0 && v < 10000) {
      const auto u = static_cast<unsigned>(v);
      if (u < 10) {
        *at_++ = static_cast<char>('0' + u);
      } else if (u < 100) {
        pair(u);
      } else if (u < 1000) {
        *at_++ = static_cast<char>('0' + u / 100);
        pair(u % 100);
      } else {
        pair(u / 100);
        pair(u % 100);
      }
      return;
    }
    at_ = std::to_chars(at_, at_ + kNumberChars, v).ptr;
  }
  void put(char c) { *at_++ = c; }
  void put(std::string_view part) { at_ = std::copy(part.begin(), part.end(), at_); }
  // Exactly eight characters, as one store.
  void put8(const char (&part)[9]) {
    std::memcpy(at_, part, 8);
    at_ += 8;
  }
  std::string take() const { return {room_.get(), static_cast<std::size_t>(at_ - room_.get())}; }

 private:
  void pair(unsigned u) {
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    std::memcpy(at_, kPairs + 2 * u, 2);
    at_ += 2;
  }
  std::unique_ptr<char[]> room_;
  char* at_;
};

// Rectangles of boxes in the folder's coordinates, the folder's transform
// inverted once. The tabs share a parent: its transform is taken once and
// each tab's step added as the render tree itself adds it up.
class FolderSpace {
 public:
  explicit FolderSpace(const tk::RenderBox& folder) : toFolder_(folder.getTransformTo(nullptr).invert()) {}
  tk::Rect rectOf(const tk::RenderBox& box) {
    tk::Rect rect;
    return shiftedRect(box, rect) ? rect : anyRect(box);
  }

 private:
  // A box whose steps to the folder only offset it, from the parent met
  // last: the sums mapped() makes, in its order, without its products by
  // one and zero (exact while every term is finite).
  bool shiftedRect(const tk::RenderBox& box, tk::Rect& rect) const {
    const tk::RenderObject* parent = box.parent();
    if (!shifts_ || parent != parent_ || !box.attached()) return false;
    tk::Matrix step;
    parent->applyPaintTransform(box, step);
    if (!step.isTranslationOnly()) return false;
    const double x = parentToGlobal_.tx + step.tx, y = parentToGlobal_.ty + step.ty;
    const tk::Size size = box.size();
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(size.width) || !std::isfinite(size.height)) {
      return false;
    }
    rect = tk::Rect::fromLTRB(x + toFolder_->tx, y + toFolder_->ty, (size.width + x) + toFolder_->tx,
                              (size.height + y) + toFolder_->ty);
    return true;
  }

  [[gnu::noinline]] tk::Rect anyRect(const tk::RenderBox& box) {
    if (!toFolder_) return tk::Rect::fromLTRB(NAN, NAN, NAN, NAN);
    const tk::RenderObject* parent = box.parent();
    if (parent == nullptr || !box.attached()) return mapped(box.getTransformTo(nullptr), box.size());
    if (parent != parent_) {
      parent_ = parent;
      parentToGlobal_ = parent->getTransformTo(nullptr);
      shifts_ = toFolder_->isTranslationOnly() && parentToGlobal_.isTranslationOnly();
    }
    tk::Matrix step;
    parent->applyPaintTransform(box, step);
    tk::Matrix toGlobal = parentToGlobal_;
    if (toGlobal.isTranslationOnly() && step.isTranslationOnly()) {
      toGlobal.tx += step.tx;
      toGlobal.ty += step.ty;
    } else {
      toGlobal = toGlobal * step;
    }
    return mapped(toGlobal, box.size());
  }

  tk::Rect mapped(const tk::Matrix& toGlobal, tk::Size size) const {
    const tk::Offset topLeft = toFolder_->mapPoint(toGlobal.mapPoint({0, 0}));
    const tk::Offset bottomRight = toFolder_->mapPoint(toGlobal.mapPoint({size.width, size.height}));
    return tk::Rect::fromLTRB(topLeft.dx, topLeft.dy, bottomRight.dx, bottomRight.dy);
  }

  std::optional<tk::Matrix> toFolder_;
  const tk::RenderObject* parent_ = nullptr;
  tk::Matrix parentToGlobal_;
  bool shifts_ = false;  // both the parent's and the folder's transforms only offset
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

tk::Rect rectIn(const tk::RenderBox& folder, const tk::RenderBox& box) {
  FolderSpace space(folder);
  return space.rectOf(box);
}

const tk::RenderBox* shownStrip(const tk::RenderBox& tab) {
  for (const tk::RenderObject* up = tab.parent(); up != nullptr; up = up->parent()) {
    if (const auto* row = dynamic_cast<const RenderCompressedTabRow*>(up)) return row;
    if (const auto* viewport = dynamic_cast<const tk::RenderScrollableBox*>(up)) return viewport;
  }
  return nullptr;
}

std::optional<StripGeometry> stripGeometry(const tk::RenderBox& folder, const std::vector<DrawnTab>& tabs) {
  StripGeometry geometry;
  geometry.folderWidth = folder.size().width;
  if (!std::isfinite(geometry.folderWidth)) return std::nullopt;
  FolderSpace space(folder);
  geometry.tabs.reserve(tabs.size());
  for (const DrawnTab& tab : tabs) {
    if (tab.box == nullptr) return std::nullopt;
    StripGeometry::Tab placed{space.rectOf(*tab.box), std::nullopt, tab.shortened};
    if (!finite(placed.box)) return std::nullopt;
    if (tab.closeMarker != nullptr) {
      placed.close = space.rectOf(*tab.closeMarker);
      if (!finite(*placed.close)) return std::nullopt;
    }
    geometry.tabs.push_back(placed);
  }
  if (!tabs.empty()) {
    const tk::RenderBox* shown = shownStrip(*tabs.front().box);
    if (shown != nullptr && shown->hasSize()) {
      geometry.strip = space.rectOf(*shown);
      if (!finite(*geometry.strip)) return std::nullopt;
    }
  }
  return geometry;
}

std::string stripReportText(const StripGeometry& geometry, std::int64_t seq) {
  const std::vector<StripGeometry::Tab>& tabs = geometry.tabs;
  // Written in place: a number takes at most kNumberChars characters.
  ReportWriter out(tabs.size() * (6 * kNumberChars + 8) + 4 * kNumberChars + 32);
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    if (i > 0) out.put(',');
    const tk::Rect& r = tabs[i].box;
    out.number(r.left);
    out.put(',');
    out.number(r.right - r.left);
  }
  out.put(';');
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    if (const std::optional<tk::Rect>& k = tabs[i].close) {
      if (i > 0) out.put(',');
      out.number(k->left);
      for (const double v : {k->top, k->right - k->left, k->bottom - k->top}) {
        out.put(',');
        out.number(v);
      }
    } else if (i > 0) {
      out.put8(",0,0,0,0");
    } else {
      out.put("0,0,0,0");
    }
  }
  out.put(';');
  if (const std::optional<tk::Rect>& strip = geometry.strip) {
    out.number(strip->left);
    out.put(',');
    out.number(strip->right - strip->left);
  }
  out.put(';');
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    if (i > 0) out.put(',');
    out.put(tabs[i].shortened ? '1' : '0');
  }
  out.put(';');
  out.number(geometry.folderWidth);
  out.put(';');
  out.whole(seq);
  return out.take();
}

std::optional<std::string> stripReport(const tk::RenderBox& folder, const std::vector<DrawnTab>& tabs,
                                       std::int64_t seq) {
  const std::optional<StripGeometry> geometry = stripGeometry(folder, tabs);
  if (!geometry) return std::nullopt;
  return stripReportText(*geometry, seq);
}

}  // namespace kestrel
