// Where a floating shell lies and how large it is, as pure functions of the
// shell's style and model, its local geometry (what the user did to it) and
// the area it floats in. The shell state fills a PlacementInput at every
// build and keeps the ShellGeometry of that build for its bounds reports
// and gestures:
//
//   ShellGeometry g = shell_placement::place(input);
//   frame at g.position, g.P wide and g.S high (plus g.K for the frame line)
//
// The style predicates (ShellStyle) are shared by the title bar, the frame
// and the resize handles.
#pragma once

#include <cstdint>
#include <optional>

#include "kestrel/src/comm/widget_wire.h"
#include "toolkit/painting/geometry.h"

namespace kestrel {

// SWT's style bits of a shell and what the shell derives from them.
struct ShellStyle {
  static constexpr int64_t kTool = 0x4, kNoTrim = 0x8, kResize = 0x10, kTitle = 0x20, kClose = 0x40, kMax = 0x400,
                           kBorder = 0x800, kOnTop = 0x4000, kModalMask = 0x38000, kNoMove = 0x800000,
                           kSheet = 0x10000000;
  int64_t bits = 0;

  bool has(int64_t bit) const { return (bits & bit) != 0; }
  bool isTool() const { return has(kTool); }
  bool noTrim() const { return has(kNoTrim); }
  bool hasResize() const { return has(kResize); }
  bool hasClose() const { return has(kClose); }
  bool hasMax() const { return has(kMax); }
  bool isOnTop() const { return has(kOnTop); }
  bool isModal() const { return has(kModalMask); }
  bool showTitleBar() const { return !noTrim() && (has(kTitle) || has(kClose)); }
  bool showBorder() const { return !noTrim() && (has(kBorder) || showTitleBar()); }
  bool isDraggable(bool maximized, bool fullScreen) const {
    return showTitleBar() && !has(kNoMove) && !has(kSheet) && !maximized && !fullScreen;
  }
  double titleHeight() const { return isTool() ? 22 : 30; }
};

struct PlacementInput {
  ShellStyle style;
  std::optional<WireRect> bounds;
  std::optional<WirePoint> minimumSize;
  std::optional<WirePoint> maximumSize;
  bool fullScreen = false;
  bool hasRegion = false;
  bool page = false;      // a dialog-frame page with its host rectangle
  bool progress = false;  // a progress dialog
  bool framed = false;    // a framed dialog
  // The shell's local geometry.
  std::optional<tk::Offset> localOffset;
  std::optional<tk::Size> localSize;
  bool maximized = false;
  // The area and where it lies for the host.
  double areaWidth = 0;
  double areaHeight = 0;
  std::optional<tk::Rect> centreIn;
  tk::Offset origin;
};

// The numbers of one build of a floating shell.
struct ShellGeometry {
  double e = 0;  // the title band
  double K = 0;  // the frame line allowance
  double w = 0, h = 0;
  double P = 0, R = 0, S = 0;
  double minW = 0, maxW = 0, minH = 0, maxH = 0;
  tk::Offset position;  // the frame's top-left corner in the area
};

// The eight resize handles, in their stacking order.
enum class ResizeEdge { top, bottom, left, right, nw, ne, sw, se };

// One "Shell/SetBounds" report in host coordinates.
struct BoundsReport {
  int64_t x = 0, y = 0, width = 0, height = 0;
  bool initial = false;
  bool operator==(const BoundsReport&) const = default;
};

namespace shell_placement {

// Both coordinates rounded to the nearest integer, halves away from zero.
tk::Offset wholePixels(tk::Offset offset);
// Keeps a host position inside a finite area with room for the frame.
tk::Offset insideViewport(tk::Offset q, const PlacementInput& in, double P, double S, double K);
ShellGeometry place(const PlacementInput& in);

// A resize drag step: the new local size and position.
struct Resized {
  tk::Size size;
  tk::Offset offset;
};
Resized resize(const ShellGeometry& g, const PlacementInput& in, tk::Offset delta, ResizeEdge edge);

// The report of the shell's current place and size (the title band not counted).
BoundsReport report(const ShellGeometry& g, const PlacementInput& in, bool initial);

// The host bounds that an automatic answer would tell, if any: a framed
// dialog that sits elsewhere than its bounds, or bounds whose size the
// limits changed. Each same bounds is answered once in a row (`last`).
std::optional<WireRect> positionAnswer(const ShellGeometry& g, const PlacementInput& in,
                                       const std::optional<WireRect>& last);
std::optional<WireRect> sizeAnswer(const ShellGeometry& g, const PlacementInput& in,
                                   const std::optional<WireRect>& last);

// Where a notification card's frame lies: moved by its padding and line so
// that its content lands at the host's position, then kept 16 px inside a
// finite area.
tk::Offset cardPosition(tk::Offset position, const PlacementInput& in, const ShellGeometry& g);

// The band of a page that a page shell shows and how far the shell has
// moved up under the page's strip, in the frame's own coordinates.
struct PageBand {
  double band = 0;      // the page's height below its strip
  double overflow = 0;  // how much of the frame the band cannot show
  double top = 0, bottom = 0;
  double scroll = 0;
  static constexpr double kMinThumb = 24;
  bool scrolls() const { return overflow > 0; }
  double thumbLength(double S) const;
  double thumbTop(double S) const;
};
PageBand pageBand(const WireRect& page, double strip, tk::Offset origin, tk::Offset position, double S);
// The host's y of a page shell scrolled to `scroll`.
int64_t pageScrollY(const WireRect& page, double strip, double scroll);

}  // namespace shell_placement
}  // namespace kestrel
