/*
 * Turns the host's flat list of integers into merged rectangles and paints them over the shell.
 * DropFeedback calls dropFeedbackBoxes once and hands the result to a view, which rebuilds its
 * painter when the view rails' drop value changes but never merges again. The painter works only
 * from what its constructor was given, so a new look always means a new painter, and shouldRepaint
 * compares the two.
 */
#include "kestrel/src/chrome/drop_feedback.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "kestrel/src/chrome/view_rails.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "kestrel/src/theme/settings/view_rails_theme_settings.h"
#include "toolkit/foundation/log.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/painting/paint.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/listenable_builder.h"

namespace kestrel {

namespace {

// Zones this close or closer on every axis (less than 1 apart) are one.
bool touches(const tk::Rect& r, const tk::Rect& e) {
  // The test is strict on each side: next to a zone ending at 10, one starting at 10.5 joins and
  // one starting at 11 does not, because 11 - 1 < 10 is false. Both axes must pass, so zones that
  // only meet at a corner join too.
  return r.left < e.right + 1 && e.left - 1 < r.right && r.top < e.bottom + 1 && e.top - 1 < r.bottom;
}

// The result also covers ground that neither rectangle had, as when two zones form an L, which is
// how a merge can come to touch further entries.
tk::Rect hull(const tk::Rect& a, const tk::Rect& b) {
  return tk::Rect::fromLTRB(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                            std::max(a.bottom, b.bottom));
}

// Merges every touching entry into r, last to first; true when any merged.
bool absorb(std::vector<tk::Rect>& merged, tk::Rect& r) {
  bool any = false;
  // Going backwards keeps the indices still to be visited valid after an erase.
  for (std::size_t i = merged.size(); i-- > 0;) {
    if (!touches(r, merged[i])) continue;
    r = hull(r, merged[i]);
    merged.erase(merged.begin() + static_cast<std::ptrdiff_t>(i));
    any = true;
  }
  return any;
}

constexpr double kMinZone = 6;  // larger side at or below: dropped; smaller side at or below: a line
constexpr double kBoxInset = 1;
constexpr double kBoxRadius = 4;

class DropFeedbackView final : public tk::StatelessWidget {
 public:
  DropFeedbackView(std::vector<tk::Rect> boxes, tk::Size size) : boxes_(std::move(boxes)), size_(size) {}

  tk::WidgetPtr build(tk::BuildContext&) const override {
    return tk::make<tk::IgnorePointer>(tk::make<tk::ListenableBuilder>(
        tk::borrowed(ViewRails::drop()), [boxes = boxes_, size = size_](tk::BuildContext& context) -> tk::WidgetPtr {
          const std::optional<ThemeData> theme = Theme::maybeOf(context);
          const auto record = viewRailsThemeOf(theme);
          const auto painter = std::make_shared<DropFeedbackPainter>(boxes, record->dropFillColor, record->accentColor,
                                                                     !ViewRails::drop().value().has_value());
          return tk::make<tk::CustomPaint>(painter, nullptr, nullptr, size);
        }));
  }

 private:
  std::vector<tk::Rect> boxes_;
  tk::Size size_;
};

}  // namespace

std::vector<tk::Rect> dropFeedbackBoxes(const std::vector<int64_t>& rects) {
  // An incomplete last group is ignored: 10 numbers give 2 rectangles.
  std::size_t groups = rects.size() / 4;
  if (groups > kMaxDropZones) {
    tk::logLine("Drop zones: " + std::to_string(groups) + " rectangles, only the first " +
                std::to_string(kMaxDropZones) + " shown");
    groups = kMaxDropZones;
  }
  std::vector<tk::Rect> merged;
  for (std::size_t g = 0; g < groups; ++g) {
    // In doubles: the host's numbers may be anywhere in 64 bits.
    const auto at = [&rects, g](std::size_t k) { return static_cast<double>(rects[g * 4 + k]); };
    tk::Rect r = tk::Rect::fromLTWH(at(0), at(1), at(2), at(3));
    // Besides zero and negative sizes, this skips a zone so far out that adding its width or
    // height is lost in the rounding of doubles.
    if (!(r.left < r.right && r.top < r.bottom)) continue;
    // A grown zone may reach entries the scan has passed: scan again until
    // nothing more joins.
    while (absorb(merged, r)) {
    }
    // The last scan found nothing touching r, so the entries of merged stay pairwise apart. Each
    // earlier scan removed at least one entry, which is why the loop ends.
    merged.push_back(r);
  }
  std::vector<tk::Rect> out;
  for (const tk::Rect& r : merged) {
    // Size is judged after merging, so small pieces can count together: two 4 by 4 zones side by
    // side become 8 by 4 and stay, to be painted as a line because the smaller side is 4.
    if (std::max(r.width(), r.height()) > kMinZone) out.push_back(r);
  }
  return out;
}

void DropFeedbackPainter::paint(tk::Canvas& canvas, tk::Size) {
  for (const tk::Rect& box : boxes_) {
    if (std::min(box.width(), box.height()) > kMinZone) {
      // The stroke is centred on the shape's edge, so an inset of 1 with a width of 2 keeps the
      // border inside the zone.
      const tk::RRect shape = tk::RRect::fromRectAndRadius(
          tk::Rect::fromLTRB(box.left + kBoxInset, box.top + kBoxInset, box.right - kBoxInset, box.bottom - kBoxInset),
          tk::Radius::circular(kBoxRadius));
      canvas.drawRRect(shape, tk::Paint::fill(fill_));
      canvas.drawRRect(shape, tk::Paint::stroke(stroke_, kStrokeWidth));
    } else if (linesShown_) {
      canvas.drawRect(box, tk::Paint::fill(stroke_));
    }
  }
}

bool DropFeedbackPainter::shouldRepaint(const tk::CustomPainter& oldPainter) const {
  const auto* old = dynamic_cast<const DropFeedbackPainter*>(&oldPainter);
  return old == nullptr || old->boxes_ != boxes_ || old->fill_ != fill_ || old->stroke_ != stroke_ ||
         old->linesShown_ != linesShown_;
}

tk::WidgetPtr DropFeedback(std::vector<int64_t> rects, tk::Size size) {
  // A host's negative bounds give an empty overlay, not a broken layout.
  const tk::Size shown{std::max(0.0, size.width), std::max(0.0, size.height)};
  return tk::make<DropFeedbackView>(dropFeedbackBoxes(rects), shown);
}

}  // namespace kestrel
