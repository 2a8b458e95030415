/*
 * Paints a box's decoration by deriving one rounded outer shape from the rectangle and drawing
 * layers over it: shadows, colour, gradient, image, then border. Hit testing rebuilds the same
 * shape, so it agrees with the painted box and leaves shadows out. Nothing is cached, so each call
 * works from the decoration's current fields.
 */
#include "toolkit/painting/decoration.h"

#include <algorithm>

namespace tk {

namespace {

// Maps -1..1 on each axis to the rectangle's edges, with 0 at the centre. In a 100x50 box at the
// origin, (1, -1) is the point (100, 0); larger values land outside.
Offset alignmentPoint(const Rect& r, Offset a) {
  return {r.center().dx + a.dx * r.width() / 2, r.center().dy + a.dy * r.height() / 2};
}

}  // namespace

Shader BoxGradient::createShader(const Rect& rect) const {
  if (kind == Kind::radial) {
    RadialGradient g;
    g.center = alignmentPoint(rect, center);
    // The radius is a fraction of the shorter side: 0.5 in a 200x100 box gives 50.
    g.radius = radius * std::min(rect.width(), rect.height());
    g.colors = colors;
    g.stops = stops;
    g.tileMode = tileMode;
    return Shader::radial(std::move(g));
  }
  LinearGradient g;
  g.from = alignmentPoint(rect, begin);
  g.to = alignmentPoint(rect, end);
  g.colors = colors;
  g.stops = stops;
  g.tileMode = tileMode;
  return Shader::linear(std::move(g));
}

namespace {

void paintCovering(Canvas& canvas, const RRect& shape, const Rect& rect, const Image& image) {
  // Also protects the divisions below from a zero image size.
  if (!image || image.width() == 0 || image.height() == 0) return;
  // Taking the larger ratio fills the box without distortion and lets the other axis overflow. A
  // 100x50 image in a 200x200 box scales by 4 to 400x200, and the clip cuts 100 off each side.
  const double scale = std::max(rect.width() / image.width(), rect.height() / image.height());
  const Rect dst = Rect::fromCenter(rect.center(), image.width() * scale, image.height() * scale);
  canvas.save();
  canvas.clipRRect(shape);
  canvas.drawImageRect(image, Rect::fromLTWH(0, 0, image.width(), image.height()), dst);
  canvas.restore();
}

RRect outerShape(const BoxDecoration& d, const Rect& rect) {
  // A circle takes the shorter side, centred, and ignores borderRadius: a 100x60 box gives a
  // circle 60 across, from x = 20 to 80.
  if (d.shape == BoxShape::circle) {
    const double side = std::min(rect.width(), rect.height());
    return RRect::fromRectAndRadius(Rect::fromCenter(rect.center(), side, side), Radius::circular(side / 2));
  }
  if (d.borderRadius) return d.borderRadius->toRRect(rect).scaleRadii();
  return RRect::fromRectAndRadius(rect, {});
}

// Reducing a corner radius by the adjoining border widths keeps the inner curve in step with the
// outer one; a radius of 10 inside a width of 4 becomes 6. A border wider than the radius gives a
// square inner corner.
Radius shrink(Radius r, double dx, double dy) { return {std::max(0.0, r.x - dx), std::max(0.0, r.y - dy)}; }

RRect innerShape(const RRect& o, const Border& b) {
  const double l = b.left.paintedWidth(), t = b.top.paintedWidth(), r = b.right.paintedWidth(),
               bo = b.bottom.paintedWidth();
  // The max calls stop wide borders from turning the inner rectangle inside out. In a box 10 wide
  // with borders of 8 and 6, the right edge would fall at 4, so it is held at 8 and the width is
  // 0.
  const Rect inner = Rect::fromLTRB(o.left() + l, o.top() + t, std::max(o.left() + l, o.right() - r),
                                    std::max(o.top() + t, o.bottom() - bo));
  return RRect::fromRectAndCorners(inner, shrink(o.topLeft, l, t), shrink(o.topRight, r, t),
                                   shrink(o.bottomRight, r, bo), shrink(o.bottomLeft, l, bo));
}

// The point where a corner's mitre line (from the outer corner along the two
// widths) has crossed the rounded part, kept inside the box's quarter.
Offset mitreEnd(Offset corner, double wx, double wy, Radius radius, Offset centre) {
  const double m = std::min(wx > 0 ? wx : wy, wy > 0 ? wy : wx);
  const double k = m > 0 ? std::max(1.0, (std::max(radius.x, radius.y) + 1) / m) : 1;
  Offset p = corner + Offset(wx, wy) * k;
  // Stops a coordinate at the box's centre, whichever side it starts from: from 0 with the centre
  // at 50, 70 becomes 50. This keeps a corner's point out of the opposite half.
  auto toward = [](double from, double v, double limit) {
    return from <= limit ? std::min(v, limit) : std::max(v, limit);
  };
  return {toward(corner.dx, p.dx, centre.dx), toward(corner.dy, p.dy, centre.dy)};
}

void paintBorder(Canvas& canvas, const RRect& outer, const Border& border) {
  const RRect inner = innerShape(outer, border);
  Path ring;
  // With even-odd filling, the inner shape becomes a hole, leaving just the band between the two.
  ring.setFillType(PathFillType::evenOdd);
  ring.addRRect(outer);
  ring.addRRect(inner);

  const BorderSide* sides[4] = {&border.top, &border.right, &border.bottom, &border.left};
  std::optional<Color> only;
  bool uniform = true;
  for (const BorderSide* s : sides) {
    // Sides without a painted width are skipped, so their colour cannot make the border count as
    // mixed. If every side is skipped, only stays empty and nothing is drawn.
    if (s->paintedWidth() <= 0) continue;
    if (only && *only != s->color) uniform = false;
    only = s->color;
  }
  if (!only) return;
  // One fill for a single colour avoids the faint seams that anti-aliased edges of separate quads
  // could leave at the corners.
  if (uniform) {
    canvas.drawPath(ring, Paint::fill(*only));
    return;
  }
  // Sides of different colours meet on the corners' mitre lines.
  const Rect r = outer.rect;
  const Offset c = r.center();
  const double l = border.left.paintedWidth(), t = border.top.paintedWidth(), rt = border.right.paintedWidth(),
               b = border.bottom.paintedWidth();
  const Offset tl = mitreEnd(r.topLeft(), l, t, outer.topLeft, c);
  const Offset tr = mitreEnd(r.topRight(), -rt, t, outer.topRight, c);
  const Offset br = mitreEnd(r.bottomRight(), -rt, -b, outer.bottomRight, c);
  const Offset bl = mitreEnd(r.bottomLeft(), l, -b, outer.bottomLeft, c);
  canvas.save();
  // The quads below have straight edges; this clip gives them the rounded outline and the hole, so
  // it must come before them.
  canvas.clipPath(ring);
  // Each quad follows an outer edge and returns through the mitre points at its two ends.
  // Neighbours share a mitre edge, such as top right to tr, so their colours meet there.
  auto side = [&canvas](const BorderSide& s, std::vector<Offset> quad) {
    if (s.paintedWidth() <= 0) return;
    Path p;
    p.addPolygon(quad, true);
    canvas.drawPath(p, Paint::fill(s.color));
  };
  side(border.top, {r.topLeft(), r.topRight(), tr, tl});
  side(border.right, {r.topRight(), r.bottomRight(), br, tr});
  side(border.bottom, {r.bottomRight(), r.bottomLeft(), bl, br});
  side(border.left, {r.bottomLeft(), r.topLeft(), tl, bl});
  canvas.restore();
}

}  // namespace

void BoxDecoration::paint(Canvas& canvas, const Rect& rect) const {
  const RRect shape = outerShape(*this, rect);
  // Shadows go first, in list order, so later ones cover earlier ones. Each is a whole filled
  // shape, not a ring, so it shows through a translucent box colour.
  for (const BoxShadow& s : boxShadow) {
    Paint p = Paint::fill(s.color);
    if (s.blurRadius > 0) p.maskFilter = MaskFilter{BoxShadow::convertRadiusToSigma(s.blurRadius)};
    canvas.drawRRect(shape.shift(s.offset).inflate(s.spreadRadius), p);
  }
  if (color) canvas.drawRRect(shape, Paint::fill(*color));
  if (gradient) {
    Paint p;
    // The gradient is laid out over the full rectangle even when the shape is a smaller circle, so
    // the circle shows just the middle part of it.
    p.shader = gradient->createShader(rect);
    canvas.drawRRect(shape, p);
  }
  if (image) paintCovering(canvas, shape, rect, image->image);
  // The border lies inside the outer shape and is drawn last, covering the edge of the fills,
  // which are not inset for it.
  if (border) paintBorder(canvas, shape, *border);
}

bool BoxDecoration::hitTest(Size size, Offset position) const {
  // The position is relative to the box's top-left corner, as the shape is rebuilt at the origin.
  // Points in the cut-off part of a rounded corner miss.
  return outerShape(*this, Rect::fromLTWH(0, 0, size.width, size.height)).contains(position);
}

}  // namespace tk
