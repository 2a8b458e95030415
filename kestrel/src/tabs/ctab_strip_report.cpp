#include "kestrel/src/tabs/ctab_strip_report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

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

// The text is written through a local pointer: a store through a member
// would have every character reload it.
inline char* putPair(char* at, unsigned u) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  std::memcpy(at, kPairs + 2 * u, 2);
  return at + 2;
}

// 0 to 9999 in as few digits as it takes.
inline char* putSmall(char* at, unsigned u) {
  if (u < 10) {
    *at = static_cast<char>('0' + u);
    return at + 1;
  }
  if (u < 100) return putPair(at, u);
  if (u < 1000) {
    *at = static_cast<char>('0' + u / 100);
    return putPair(at + 1, u % 100);
  }
  return putPair(putPair(at, u / 100), u % 100);
}

inline char* putWhole(char* at, std::int64_t v) {
  const std::uint64_t magnitude = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  // Coordinates have up to eight digits: those four at a time, without the general path.
  if (magnitude >= 100'000'000) return std::to_chars(at, at + kNumberChars, v).ptr;
  if (v < 0) *at++ = '-';
  const auto u = static_cast<unsigned>(magnitude);
  if (u < 10000) return putSmall(at, u);
  const unsigned low = u % 10000;
  return putPair(putPair(putSmall(at, u / 10000), low / 100), low % 100);
}

// Halves away from zero; a width is rounded from the real difference.
inline char* putNumber(char* at, double v) { return putWhole(at, roundedCoordinate(v)); }

// A tab's rectangle from its step in a row at (rowX, rowY) globally, the
// global origin at (folderX, folderY) from the folder's: the sums the
// render tree makes, in its order.
inline tk::Rect placedRect(double rowX, double rowY, double folderX, double folderY, double x, double y, double width,
                           double height) {
  const double gx = rowX + x, gy = rowY + y;
  return tk::Rect::fromLTRB(gx + folderX, gy + folderY, (width + gx) + folderX, (height + gy) + folderY);
}

char* put(char* at, std::string_view part) {
  std::memcpy(at, part.data(), part.size());
  return at + part.size();
}

// Rectangles of boxes in the folder's coordinates, the folder's transform
// inverted once. The tabs share a parent: its transform is taken once and
// each tab's step added as the render tree itself adds it up.
class FolderSpace {
 public:
  // A tab's place in its parent and its size, read on the way.
  struct Step {
    double x = 0, y = 0, width = 0, height = 0;
  };
  explicit FolderSpace(const tk::RenderBox& folder) : toFolder_(folder.getTransformTo(nullptr).invert()) {}
  tk::Rect rectOf(const tk::RenderBox& box, Step* step = nullptr) {
    tk::Rect rect;
    if (shiftedRect(box, rect, step)) return rect;
    if (step != nullptr) step->width = NAN;
    return anyRect(box);
  }
  // Takes the parent's transform as a first child of it would; true when
  // both it and the folder's only offset.
  bool enter(const tk::RenderObject& parent) {
    if (!toFolder_) return false;
    if (&parent != parent_) meet(parent);
    return shifts_;
  }
  // The rectangle shiftedRect makes from a step read before in the parent entered.
  tk::Rect shifted(const Step& step) const {
    return placedRect(parentToGlobal_.tx, parentToGlobal_.ty, toFolder_->tx, toFolder_->ty, step.x, step.y, step.width,
                      step.height);
  }
  // The parent entered's offset and the folder's, as placedRect takes them.
  template <typename Place>
  Place place() const {
    return Place{parentToGlobal_.tx, parentToGlobal_.ty, toFolder_->tx, toFolder_->ty};
  }

 private:
  // A box whose steps to the folder only offset it, from the parent met
  // last: the sums mapped() makes, in its order, without its products by
  // one and zero (exact while every term is finite).
  bool shiftedRect(const tk::RenderBox& box, tk::Rect& rect, Step* read) const {
    const tk::RenderObject* parent = box.parent();
    if (!shifts_ || parent != parent_ || !box.attached()) return false;
    double sx = 0, sy = 0;
    if (offsetsOnly_) {
      // What applyPaintTransform adds to the identity, without the call.
      if (tk::ParentData* data = box.parentData(); data != nullptr) {
        if (const tk::BoxParentData* placed = data->asBoxParentData(); placed != nullptr) {
          sx = 0.0 + placed->offset.dx;
          sy = 0.0 + placed->offset.dy;
        }
      }
    } else {
      tk::Matrix step;
      parent->applyPaintTransform(box, step);
      if (!step.isTranslationOnly()) return false;
      sx = step.tx;
      sy = step.ty;
    }
    // A term that is not finite makes the rectangle not finite, as any
    // other way of mapping it would: the caller tests the rectangle.
    const tk::Size size = box.size();
    rect = placedRect(parentToGlobal_.tx, parentToGlobal_.ty, toFolder_->tx, toFolder_->ty, sx, sy, size.width,
                      size.height);
    if (read != nullptr) *read = Step{sx, sy, size.width, size.height};
    return true;
  }

  void meet(const tk::RenderObject& parent) {
    parent_ = &parent;
    parentToGlobal_ = parent.getTransformTo(nullptr);
    shifts_ = toFolder_->isTranslationOnly() && parentToGlobal_.isTranslationOnly();
    // The tab rows keep box parent data and paint each child at its offset.
    offsetsOnly_ = dynamic_cast<const RenderTabRow*>(&parent) != nullptr ||
                   dynamic_cast<const RenderCompressedTabRow*>(&parent) != nullptr;
  }

  [[gnu::noinline]] tk::Rect anyRect(const tk::RenderBox& box) {
    if (!toFolder_) return tk::Rect::fromLTRB(NAN, NAN, NAN, NAN);
    const tk::RenderObject* parent = box.parent();
    if (parent == nullptr || !box.attached()) return mapped(box.getTransformTo(nullptr), box.size());
    if (parent != parent_) meet(*parent);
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
  bool shifts_ = false;       // both the parent's and the folder's transforms only offset
  bool offsetsOnly_ = false;  // the parent's paint transform is its child's offset
};

// Each tab's rectangle from its kept step; false, with every rectangle
// rewritten, when one is not finite.
template <typename Shift, typename Tab>
bool shiftAll(const FolderSpace& space, const std::vector<Shift>& shifts, std::vector<Tab>& tabs, bool& same) {
  Tab* kept = tabs.data();
  // v - v is 0 for every finite v and NaN otherwise: one test for all at the end.
  double zero = 0;
  for (const Shift& step : shifts) {
    const tk::Rect box = space.shifted({step.x, step.y, step.width, step.height});
    zero += ((box.left - box.left) + (box.top - box.top)) + ((box.right - box.right) + (box.bottom - box.bottom));
    same = same && kept->box == box;
    kept++->box = box;
  }
  return zero == 0;
}

}  // namespace

void RenderTabRow::performLayout() {
  RenderFlex::performLayout();
  countLayout();
  scopesOnly_ = std::all_of(children().begin(), children().end(), [](const tk::RenderObject* child) {
    return dynamic_cast<const RenderTabMarkerScope*>(child) != nullptr;
  });
}

bool RenderTabRow::hitTestChildren(tk::HitTestResult& result, tk::Offset position) {
  const Config& row = config();
  if (!scopesOnly_ || needsLayout() || row.direction != tk::Axis::horizontal ||
      row.textDirection != tk::TextDirection::ltr) {
    return RenderFlex::hitTestChildren(result, position);
  }
  // The first child that starts after the point; the one before may hold it.
  std::size_t low = 0, high = childCount();
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    if (child(mid)->offset().dx <= position.dx) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low > 0 && hitTestChild(result, position, *child(low - 1));
}

DrawnTab markedIn(const RenderTabMarkerScope& tab) {
  if (!tab.hasMarkers()) return DrawnTab{&tab, nullptr, false};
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

StripReporter::Outcome StripReporter::update(const tk::RenderBox& folder, const std::vector<DrawnTab>& tabs,
                                             std::int64_t seq) {
  if (!measure(folder, tabs, seq)) {
    current_ = false;
    return Outcome::notFinite;
  }
  if (current_) return Outcome::unchanged;
  std::swap(text_, prior_);
  std::swap(size_, priorSize_);
  std::swap(room_, priorRoom_);
  write();
  current_ = true;
  return text() == std::string_view(prior_.get(), priorSize_) ? Outcome::unchanged : Outcome::written;
}

// The rectangles into tabs_ and the rest; current_ stays true only while
// everything equals what the text was written from.
bool StripReporter::measure(const tk::RenderBox& folder, const std::vector<DrawnTab>& tabs, std::int64_t seq) {
  const double folderWidth = folder.size().width;
  if (!std::isfinite(folderWidth)) return false;
  current_ = current_ && folderWidth == folderWidth_ && seq == seq_ && tabs.size() == tabs_.size();
  folderWidth_ = folderWidth;
  seq_ = seq;
  const bool rowKept = sameRow(tabs);
  // While the steps and the rectangles are as many.
  if (!rowKept) placeBoxes();
  tabs_.resize(tabs.size());
  FolderSpace space(folder);
  bool same = current_;
  Tab* kept = tabs_.data();
  // Only the row may have moved: each tab's rectangle from its kept step.
  bool shiftedOnly = rowKept && space.enter(*rowBox_);
  if (shiftedOnly) {
    const auto place = space.place<RowPlace>();
    // The largest sum is that of the two offsets and twice a step.
    const auto bounded = [this](double a, double b) { return std::abs(a) + std::abs(b) + 2 * stepBound_ < 1e300; };
    if (place == place_) {
      // The same sums as the kept rectangles'.
    } else if (bounded(place.rowX, place.folderX) && bounded(place.rowY, place.folderY)) {
      // Every rectangle moved, and is finite: found when written.
      same = false;
      place_ = place;
      boxesPlaced_ = true;
    } else {
      placeBoxes();
      place_ = place;
      if (!shiftAll(space, shifts_, tabs_, same)) {
        shiftedOnly = false;
        same = false;  // some rectangles are rewritten
      }
    }
  }
  if (!shiftedOnly) {
    placeBoxes();
    // Every tab read anew; its step kept while all are plain shifts in one row of tabs.
    row_ = nullptr;  // the steps are rewritten, and a return midway keeps none
    const tk::RenderObject* rowBox = tabs.empty() ? nullptr : tabs.front().box->parent();
    const auto* row = dynamic_cast<const CountedTabRow*>(rowBox);
    bool shifts = row != nullptr && space.enter(*rowBox);
    shifts_.resize(tabs.size());
    Shift* shift = shifts_.data();
    // v - v is 0 for every finite v and NaN otherwise: one test for all tabs after the loop.
    double zero = 0;
    for (const DrawnTab& drawn : tabs) {
      if (drawn.box == nullptr) return false;
      FolderSpace::Step step;
      const tk::Rect box = space.rectOf(*drawn.box, shifts ? &step : nullptr);
      zero += ((box.left - box.left) + (box.top - box.top)) + ((box.right - box.right) + (box.bottom - box.bottom));
      const bool hasClose = drawn.closeMarker != nullptr;
      same = same && kept->box == box && kept->hasClose == hasClose && kept->shortened == drawn.shortened;
      if (hasClose) {
        const tk::Rect close = space.rectOf(*drawn.closeMarker);
        if (!finite(close)) return false;
        same = same && kept->close == close;
        kept->close = close;
      }
      kept->box = box;
      kept->hasClose = hasClose;
      kept++->shortened = drawn.shortened;
      if (shifts) {
        shifts = !hasClose && drawn.box->parent() == rowBox && std::isfinite(step.width);
        *shift++ = Shift{step.x, step.y, step.width, step.height};
      }
    }
    if (zero != 0) return false;
    row_ = shifts ? row : nullptr;
    rowBox_ = shifts ? rowBox : nullptr;
    if (row_ != nullptr) {
      rowAlive_ = row_->watch();
      rowLayouts_ = row_->layouts();
      drawn_ = tabs;
      place_ = space.place<RowPlace>();
      double bound = 0;
      for (const Shift& step : shifts_) {
        bound = std::max({bound, std::abs(step.x), std::abs(step.y), std::abs(step.width), std::abs(step.height)});
      }
      stepBound_ = bound;
    }
  }
  current_ = same;
  std::optional<tk::Rect> strip;
  if (!tabs.empty()) {
    const tk::RenderBox* shown = shownStrip(*tabs.front().box);
    if (shown != nullptr && shown->hasSize()) {
      strip = space.rectOf(*shown);
      if (!finite(*strip)) return false;
    }
  }
  current_ = current_ && strip == strip_;
  strip_ = strip;
  return true;
}

// The same tabs, marks and flags in the same row of tabs, not laid out since.
bool StripReporter::sameRow(const std::vector<DrawnTab>& tabs) const {
  return row_ != nullptr && rowAlive_.alive() && rowBox_->attached() && row_->layouts() == rowLayouts_ &&
         tabs == drawn_;
}

const std::string& StripReporter::ZeroField::of(std::size_t n) {
  if (tabs != n) {
    text.clear();
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0) text += ',';
      text += one;
    }
    tabs = n;
  }
  return text;
}

void StripReporter::placeBoxes() {
  if (!boxesPlaced_) return;
  boxesPlaced_ = false;
  const RowPlace& p = place_;
  Tab* tab = tabs_.data();
  for (const Shift& s : shifts_) {
    tab++->box = placedRect(p.rowX, p.rowY, p.folderX, p.folderY, s.x, s.y, s.width, s.height);
  }
}

// Each tab's left and width, and whether any has a close mark or a shortened label.
template <typename Boxes>
char* StripReporter::writeTabs(char* at, const Boxes& boxes, bool& closes, bool& shortened) {
  const std::size_t n = tabs_.size();
  for (std::size_t i = 0; i < n; ++i) {
    Tab& tab = tabs_[i];
    const auto [left, right] = boxes(i);
    at = putNumber(at, left);
    *at++ = ',';
    const double span = right - left;
    if (span == tab.span) {
      // Within the room a number has.
      std::memcpy(at, tab.widthText, kWidthChars);
      at += tab.widthLength;
    } else if (const std::int64_t width = roundedCoordinate(span); width < 0 || width >= 10'000'000) {
      tab.span = NAN;
      at = putWhole(at, width);
    } else {
      tab.widthLength = static_cast<std::uint8_t>(putWhole(tab.widthText, width) - tab.widthText);
      tab.span = span;
      std::memcpy(at, tab.widthText, kWidthChars);
      at += tab.widthLength;
    }
    *at++ = ',';
    closes = closes || tab.hasClose;
    shortened = shortened || tab.shortened;
  }
  return at;
}

void StripReporter::write() {
  const std::size_t n = tabs_.size();
  // A number takes at most kNumberChars characters.
  const std::size_t room = n * (6 * kNumberChars + 8) + 4 * kNumberChars + 32;
  if (room > room_) {
    text_ = std::make_unique_for_overwrite<char[]>(room);
    room_ = room;
  }
  char* at = text_.get();
  bool closes = false, shortened = false;
  if (boxesPlaced_) {
    // The steps and place_ hold the rectangles: left and right as placedRect sums them.
    const Shift* steps = shifts_.data();
    const RowPlace p = place_;
    at = writeTabs(
        at,
        [steps, p](std::size_t i) {
          const double gx = p.rowX + steps[i].x;
          return std::pair<double, double>(gx + p.folderX, (steps[i].width + gx) + p.folderX);
        },
        closes, shortened);
  } else {
    const Tab* tabs = tabs_.data();
    at = writeTabs(
        at, [tabs](std::size_t i) { return std::pair<double, double>(tabs[i].box.left, tabs[i].box.right); }, closes,
        shortened);
  }
  if (n > 0) --at;  // the last comma
  *at++ = ';';
  if (!closes) {
    // Most folders have no close marks, or none laid out: one field for all.
    at = put(at, noCloses_.of(n));
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0) *at++ = ',';
      if (!tabs_[i].hasClose) {
        at = put(at, "0,0,0,0");
        continue;
      }
      const tk::Rect& k = tabs_[i].close;
      at = putNumber(at, k.left);
      for (const double v : {k.top, k.right - k.left, k.bottom - k.top}) {
        *at++ = ',';
        at = putNumber(at, v);
      }
    }
  }
  *at++ = ';';
  if (strip_) {
    at = putNumber(at, strip_->left);
    *at++ = ',';
    at = putNumber(at, strip_->right - strip_->left);
  }
  *at++ = ';';
  if (!shortened) {
    at = put(at, unshortened_.of(n));
  } else {
    const Tab* tab = tabs_.data();
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0) *at++ = ',';
      *at++ = tab++->shortened ? '1' : '0';
    }
  }
  *at++ = ';';
  at = putNumber(at, folderWidth_);
  *at++ = ';';
  at = putWhole(at, seq_);
  size_ = static_cast<std::size_t>(at - text_.get());
}

std::optional<std::string> stripReport(const tk::RenderBox& folder, const std::vector<DrawnTab>& tabs,
                                       std::int64_t seq) {
  StripReporter reporter;
  if (reporter.update(folder, tabs, seq) == StripReporter::Outcome::notFinite) return std::nullopt;
  return std::string(reporter.text());
}

}  // namespace kestrel
