/*
 * Computes a floating shell's geometry from one PlacementInput and derives drag steps, bounds
 * reports and answers to the host from it. place works in a fixed order: title band and line
 * allowance, content size, outer size and limits, and last the position, which reads all the sizes
 * before it. The other functions take that geometry together with an input, and the two should
 * describe the same build. Positions are relative to the area; the host's coordinates differ from
 * them by origin.
 */
#include "kestrel/src/shells/shell_placement.h"

#include <algorithm>
#include <cmath>

#include "kestrel/src/config/swt_round.h"

namespace kestrel::shell_placement {

namespace {

// A clamp that tolerates lo > hi (lo wins), where std::clamp would not.
double clampTo(double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); }

bool finite(double side) { return std::isfinite(side); }

double roundHalfAway(double v) { return std::isfinite(v) ? std::round(v) : v; }

void contentSize(const PlacementInput& in, double e, double K, double& w, double& h) {
  // A size the user dragged is taken as it is, since resize has already held it to the limits.
  if (in.localSize) {
    w = in.localSize->width;
    h = in.localSize->height;
    return;
  }
  const auto& b = in.bounds;
  // A shell with neither title bar nor border keeps the host's size exactly, even 0, with no
  // minimum and no fit to the area.
  if (!in.style.showTitleBar() && !in.style.showBorder()) {
    w = b ? static_cast<double>(b->width) : 400;
    h = b ? static_cast<double>(b->height) : 300;
    return;
  }
  w = b ? static_cast<double>(b->width) : 400;
  if (w <= 0) w = 200;
  h = b ? static_cast<double>(b->height) : 300;
  if (h <= 0) h = 150;
  const double minX = in.minimumSize && !in.page ? static_cast<double>(in.minimumSize->x) : 0;
  const double minY = in.minimumSize && !in.page ? static_cast<double>(in.minimumSize->y) : 0;
  // The area is applied last and so beats the minimum: with minX 500, area 400 and K 2 the width
  // is 398. The fixed floor of 200 beats the area in turn: an area of 150 still allows 200.
  w = std::min(std::max(w, minX), std::max(in.areaWidth - K, 200.0));
  h = std::min(std::max(h, minY), std::max(in.areaHeight - e - K, 150.0));
}

// The inverse of the addition in report: host coordinates become area coordinates.
tk::Offset hostPosition(const WireRect& b, tk::Offset origin) {
  return {static_cast<double>(b.x) - origin.dx, static_cast<double>(b.y) - origin.dy};
}

// The first matching case wins, so the order is part of the rule: localOffset counts only for a
// shell that is not filling the area, a page with bounds, a progress dialog or a framed dialog.
tk::Offset resolvedPosition(const PlacementInput& in, const ShellGeometry& g) {
  if (in.fullScreen || in.maximized) return {0, 0};
  if (in.page && in.bounds) return hostPosition(*in.bounds, in.origin);
  if (in.progress) {
    // Bottom right corner with a 16 px gap: area width 1000, P 300 and K 2 give x = 682.
    return wholePixels({in.areaWidth - g.P - g.K - 16, in.areaHeight - g.S - g.K - 16});
  }
  if (in.framed) {
    const tk::Rect c = in.centreIn.value_or(tk::Rect::fromLTWH(0, 0, in.areaWidth, in.areaHeight));
    return wholePixels({c.left + (c.width() - g.P - g.K) / 2, c.top + (c.height() - g.S - g.K) / 2});
  }
  if (in.localOffset) return *in.localOffset;
  const auto& b = in.bounds;
  // Bounds at (0, 0) count as no position given, and the shell is centred further down. A NO_TRIM
  // shell is the exception and may really sit at the origin.
  if (b && (b->x != 0 || b->y != 0 || in.style.noTrim())) {
    const tk::Offset q = hostPosition(*b, in.origin);
    // A region shell keeps the host's position even where it reaches outside the area.
    return in.hasRegion ? q : insideViewport(q, in, g.P, g.S, g.K);
  }
  if (!b || !in.hasRegion) return wholePixels({(in.areaWidth - g.w) / 2, (in.areaHeight - g.e - g.h) / 2});
  // Reached only by a region shell whose bounds are at (0, 0); it stays there instead of being
  // centred.
  return hostPosition(*b, in.origin);
}

bool fillsArea(const PlacementInput& in) { return in.fullScreen || in.maximized; }

}  // namespace

tk::Offset wholePixels(tk::Offset offset) { return {roundHalfAway(offset.dx), roundHalfAway(offset.dy)}; }

tk::Offset insideViewport(tk::Offset q, const PlacementInput& in, double P, double S, double K) {
  // With an infinite side there is no edge to hold to, and the position comes back unrounded.
  if (!finite(in.areaWidth) || !finite(in.areaHeight)) return q;
  return wholePixels(
      {clampTo(q.dx, 0, std::max(in.areaWidth - P - K, 0.0)), clampTo(q.dy, 0, std::max(in.areaHeight - S - K, 0.0))});
}

// The steps depend on each other: contentSize needs e and K, and resolvedPosition needs P, S, w
// and h.
ShellGeometry place(const PlacementInput& in) {
  ShellGeometry g;
  g.e = in.style.showTitleBar() && !in.page ? in.style.titleHeight() : 0;
  g.K = in.style.noTrim() || in.hasRegion ? 0 : 2;
  contentSize(in, g.e, g.K, g.w, g.h);
  // P and R follow the area while the shell fills it; w and h keep the size it has otherwise.
  g.P = fillsArea(in) ? in.areaWidth : g.w;
  g.R = fillsArea(in) ? in.areaHeight : g.h;
  g.S = g.e + g.R;
  g.minW = in.minimumSize ? static_cast<double>(in.minimumSize->x) : 100;
  // The upper limit is raised to the lower one, so maxW is never below minW, even in a very small
  // area. The same holds for maxH; both pairs measure the content without the title band.
  g.maxW = std::max(in.maximumSize ? static_cast<double>(in.maximumSize->x) : in.areaWidth - g.K, g.minW);
  g.minH = in.minimumSize ? static_cast<double>(in.minimumSize->y) : 80;
  g.maxH = std::max(in.maximumSize ? static_cast<double>(in.maximumSize->y) : in.areaHeight - g.e - g.K, g.minH);
  g.position = resolvedPosition(in, g);
  return g;
}

Resized resize(const ShellGeometry& g, const PlacementInput& in, tk::Offset delta, ResizeEdge edge) {
  using E = ResizeEdge;
  const double cw = in.localSize ? in.localSize->width : g.w;
  const double ch = in.localSize ? in.localSize->height : g.h;
  // Heights are handled with the title band included, which is why e is added to both height
  // limits and taken off again in the result.
  const double th = ch + g.e;
  // A shell already below its minimum keeps its size as the floor.
  const double lw = std::min(g.minW, cw);
  const double lh = std::min(g.minH + g.e, th);
  double width = cw;
  if (edge == E::right || edge == E::ne || edge == E::se) width = cw + delta.dx;
  if (edge == E::left || edge == E::nw || edge == E::sw) width = cw - delta.dx;
  width = clampTo(width, lw, g.maxW);
  double total = th;
  if (edge == E::bottom || edge == E::sw || edge == E::se) total = th + delta.dy;
  if (edge == E::top || edge == E::nw || edge == E::ne) total = th - delta.dy;
  total = clampTo(total, lh, g.maxH + g.e);
  // The opposite edge stays where it was.
  tk::Offset move;
  // The shift comes from the clamped size, not from the drag: with width 400, minimum 100 and a
  // left edge dragged 350 to the right, the width stops at 100 and the shell moves 300, so its
  // right edge holds still.
  if (edge == E::left || edge == E::nw || edge == E::sw) move.dx = cw - width;
  if (edge == E::top || edge == E::nw || edge == E::ne) move.dy = th - total;
  const tk::Offset from = in.localOffset.value_or(g.position);
  return {tk::Size{width, clampTo(total - g.e, lh - g.e, g.maxH)}, tk::Offset{from.dx + move.dx, from.dy + move.dy}};
}

BoundsReport report(const ShellGeometry& g, const PlacementInput& in, bool initial) {
  const tk::Offset at = fillsArea(in) ? tk::Offset{0, 0} : in.localOffset.value_or(g.position);
  BoundsReport r;
  r.x = swtRound(at.dx + in.origin.dx);
  r.y = swtRound(at.dy + in.origin.dy);
  // g.w already contains a local size, because contentSize put it there.
  r.width = swtRound(fillsArea(in) ? in.areaWidth : g.w);
  r.height = swtRound(fillsArea(in) ? in.areaHeight : g.h);
  r.initial = initial;
  return r;
}

std::optional<WireRect> positionAnswer(const ShellGeometry& g, const PlacementInput& in,
                                       const std::optional<WireRect>& last) {
  if (!in.framed || in.page || !in.bounds || fillsArea(in)) return std::nullopt;
  const WireRect& b = *in.bounds;
  // Compared after rounding to the host's integers, so a fraction of a pixel does not count as
  // being elsewhere.
  const bool elsewhere = b.x != swtRound(g.position.dx + in.origin.dx) || b.y != swtRound(g.position.dy + in.origin.dy);
  // An empty last equals no bounds, so the first difference is answered. Later ones are held back
  // only if the caller passes in the bounds it answered last.
  if (!elsewhere || last == b) return std::nullopt;
  return b;
}

std::optional<WireRect> sizeAnswer(const ShellGeometry& g, const PlacementInput& in,
                                   const std::optional<WireRect>& last) {
  if (in.localSize || fillsArea(in) || !in.bounds) return std::nullopt;
  const WireRect& b = *in.bounds;
  // A size of 0 or less asks for the default size in contentSize; that replacement is not reported
  // as a changed size.
  if (b.width <= 0 || b.height <= 0) return std::nullopt;
  if ((b.width == swtRound(g.w) && b.height == swtRound(g.h)) || last == b) return std::nullopt;
  return b;
}

tk::Offset cardPosition(tk::Offset position, const PlacementInput& in, const ShellGeometry& g) {
  // 9 and 7 are the card paddings kCardPadX and kCardPadY of the shell frame and have to change
  // with them.
  tk::Offset at{position.dx - 9, position.dy - 7};
  if (!finite(in.areaWidth) || !finite(in.areaHeight)) return at;
  // When the upper end falls below 16 the two ends trade places.
  const auto keep = [](double v, double lo, double hi) { return hi < lo ? clampTo(v, hi, lo) : clampTo(v, lo, hi); };
  // Behind P and K come twice the 8 px padding, twice the line and the 16 px margin. Area 800, P
  // 300 and K 2 give an upper end of 464; area 320 gives -16, and x is then kept between -16 and
  // 16.
  at.dx = keep(at.dx, 16, in.areaWidth - g.P - g.K - 16 - 2 - 16);
  at.dy = keep(at.dy, 16, in.areaHeight - g.S - g.K - 12 - 2 - 16);
  return at;
}

// The thumb takes the share of the band that the band takes of the frame: band 300 and S 600 give
// 150. A zero S avoids the division and yields the minimum.
double PageBand::thumbLength(double S) const { return std::max(S > 0 ? band * band / S : 0.0, kMinThumb); }

double PageBand::thumbTop(double S) const {
  // Scroll runs over the free part of the band, so at full overflow the thumb ends at the band's
  // lower edge. Band 300, thumb 150 and scroll 150 of 300 put it 75 below top.
  return overflow > 0 ? top + (band - thumbLength(S)) * scroll / overflow : top;
}

PageBand pageBand(const WireRect& page, double strip, tk::Offset origin, tk::Offset position, double S) {
  PageBand b;
  const double pageTop = static_cast<double>(page.y) - origin.dy;
  b.band = std::max(static_cast<double>(page.height) - strip, 0.0);
  b.overflow = std::max(S - b.band, 0.0);
  b.top = strip + pageTop - position.dy;
  b.bottom = pageTop + static_cast<double>(page.height) - position.dy;
  // top is also the distance the frame has moved up under the strip: strip 40, page top 0 and
  // position -60 give 100. The clamp keeps a frame that lies lower at 0.
  b.scroll = clampTo(b.top, 0, b.overflow);
  return b;
}

int64_t pageScrollY(const WireRect& page, double strip, double scroll) {
  // Undoes the scroll computed in pageBand, directly in host coordinates: page y 100, strip 40 and
  // scroll 30 give 110.
  return swtRound(static_cast<double>(page.y) + strip - scroll);
}

}  // namespace kestrel::shell_placement
