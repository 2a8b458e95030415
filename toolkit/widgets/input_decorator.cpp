/*
 * Builds and paints the frame around a text field. InputDecorator::build() reduces the decoration
 * and states to an InputFrameLook (what is painted) and a FrameLayout (what is measured), and
 * hands both with four children to InputFrame. Its render box sizes and places the children in
 * compute(), then paints fill, children and outline in that order. Fill and outline of rounded
 * frames come from FrameMasks when the frame lies on whole device pixels, and are drawn as shapes
 * otherwise. The clear button keeps its own pressed state and reports taps through its glyph's
 * callback.
 */
#include "toolkit/widgets/input_decorator.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <tuple>

#include "toolkit/embedder/engine.h"
#include "toolkit/painting/coverage_mask.h"
#include "toolkit/rendering/painting_context.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace tk {
namespace {

// What a hovered fill gets when the decoration names no hover colour.
constexpr Color kDefaultHoverOverlay = 0x0A000000;
// The splash is the glyph's colour at this share of its alpha.
constexpr double kSplashOpacity = 0.16;

// src painted over dst, both unpremultiplied.
Color alphaBlend(Color src, Color dst) {
  // Each channel is weighted by its alpha and divided by the resulting alpha. The default hover
  // overlay (alpha 10 of 255) over opaque white gives a = 1 and channels of 255 * (1 - 10/255) =
  // 245, so 0xFFF5F5F5.
  const double sa = colorOpacity(src), da = colorOpacity(dst);
  const double a = sa + da * (1 - sa);
  // Both colours fully transparent: there is no colour to recover, and the division below would be
  // by zero.
  if (a <= 0) return colors::transparent;
  const auto channel = [&](uint32_t s, uint32_t d) {
    return static_cast<uint32_t>(std::lround((s * sa + d * da * (1 - sa)) / a));
  };
  return colorFromARGB(static_cast<uint32_t>(std::lround(a * 255)), channel(colorRed(src), colorRed(dst)),
                       channel(colorGreen(src), colorGreen(dst)), channel(colorBlue(src), colorBlue(dst)));
}

// The outline a state shows: disabled over focused over enabled; a state
// without a line falls back to the default outline.
const InputOutline& outlineFor(const InputDecoration& d, const InputStates& s) {
  // The order matters when states combine: a disabled field that is also focused takes
  // disabledBorder. The result refers into the decoration, so it must not outlive it.
  const InputOutline& state = !d.enabled ? d.disabledBorder : s.focused ? d.focusedBorder : d.enabledBorder;
  // The fallback swaps the whole outline, so the radius comes from the default one as well.
  return state.side ? state : d.border;
}

// ---------------------------------------------------------------- the frame's render box

// The coverage of frame fills and outlines per device geometry, one table
// per engine: a form of many equal fields rasterises its frame once, and
// each field paints it as one masked fill at whole device pixels, which
// covers the pixels drawing the shape itself would.
class FrameMasks {
 public:
  // The longest side in device pixels that deviceFrameOf() accepts; larger frames are drawn
  // directly.
  static constexpr int kMaxSide = 2048;
  // Tested before a new mask is added, so the table can exceed this by the size of the last one.
  static constexpr std::size_t kMaxBytes = std::size_t{4} << 20;

  static FrameMasks& current() { return EngineContext::current().get<FrameMasks>(); }

  // A width x height rounded rectangle of the radius (device pixels); with
  // a ring width, only its outline of that many pixels.
  const CoverageMask& of(int width, int height, double radius, int ring) {
    // The radius is keyed in steps of 1/256 pixel, which makes it an exact integer: 6.0 becomes
    // 1536. Radii that round to the same step share a mask.
    const Key key{width, height, std::llround(radius * 256), ring};
    if (const auto it = masks_.find(key); it != masks_.end()) return it->second;
    // Drops the whole table instead of single entries. This ends the life of masks returned
    // earlier, so callers use the reference at once and don't store it.
    if (bytes_ > kMaxBytes) {
      masks_.clear();
      bytes_ = 0;
    }
    CoverageMask mask = CoverageMask::render(width, height, [&](Canvas& c) {
      const RRect shape =
          RRect::fromRectAndRadius(Rect::fromLTWH(0, 0, width, height), Radius::circular(std::max(0.0, radius)));
      if (ring == 0) {
        c.drawRRect(shape, Paint::fill(colors::black));
      } else {
        // Fills the area between the shape and its inset copy: a ring of 2 in a 100 x 30 mask
        // leaves a hole of 96 x 26.
        c.drawDRRect(shape, shape.deflate(ring), Paint::fill(colors::black));
      }
    });
    // The size is read before the mask is moved into the table.
    bytes_ += mask.bytes();
    return masks_.emplace(key, std::move(mask)).first->second;
  }

 private:
  using Key = std::tuple<int, int, long long, int>;
  std::map<Key, CoverageMask> masks_;
  std::size_t bytes_ = 0;
};

// Device pixels per logical pixel, when the canvas is only scaled and moved.
double deviceScale(const Canvas& canvas) {
  const Matrix m = canvas.getTransform();
  // Under rotation, skew or mirroring there is no single pixel size to use, so 1 is returned and
  // outline widths are then rounded in logical units.
  if (m.b != 0 || m.c != 0 || m.a <= 0 || m.d <= 0) return 1;
  return m.a;
}

// Where a frame lies in whole device pixels, when the canvas is only
// scaled (alike in x and y) and moved: then its masks can paint it.
struct DeviceFrame {
  int x = 0, y = 0, width = 0, height = 0;
  double scale = 1;
};

std::optional<DeviceFrame> deviceFrameOf(const Canvas& canvas, const Rect& frame) {
  const Matrix m = canvas.getTransform();
  // The two scales must match because a mask has one circular radius; unequal scales would need
  // elliptical corners.
  if (m.b != 0 || m.c != 0 || m.a <= 0 || m.a != m.d) return std::nullopt;
  const Rect d = m.mapRect(frame);
  const double l = std::round(d.left), t = std::round(d.top), r = std::round(d.right), b = std::round(d.bottom);
  // Allows for the rounding error left when snapped() maps the edges back to logical units and
  // they are mapped forward again here. An edge at 10.25 is a real fraction and rules the mask
  // out.
  constexpr double kOff = 1e-6;
  if (std::abs(d.left - l) > kOff || std::abs(d.top - t) > kOff || std::abs(d.right - r) > kOff ||
      std::abs(d.bottom - b) > kOff)
    return std::nullopt;
  if (r - l < 1 || b - t < 1 || r - l > FrameMasks::kMaxSide || b - t > FrameMasks::kMaxSide) return std::nullopt;
  // Keeps the casts to int below well within range.
  if (std::abs(l) > 1e7 || std::abs(t) > 1e7) return std::nullopt;
  return DeviceFrame{static_cast<int>(l), static_cast<int>(t), static_cast<int>(r - l), static_cast<int>(b - t), m.a};
}

// Everything the layout needs besides the children and the constraints. RenderInputFrame::set()
// compares it by value to decide on a new layout, so a setting that affects sizes or positions
// belongs here and not in the look.
struct FrameLayout {
  EdgeInsets padding;
  double leading = 0;   // the magnifier's box
  double trailing = 0;  // the clear button's box
  // The taller of the two glyphs; the content counts as at least this high, so short text can't
  // make the frame lower than its glyphs.
  double glyphHeight = 0;
  // When set, it wins over both the content's height and `expands`, but still yields to the
  // parent's constraints.
  std::optional<double> height;
  bool expands = false;
  InputVerticalAlign align = InputVerticalAlign::center;
  bool operator==(const FrameLayout&) const = default;
};

// Children, always all four (absent ones are empty boxes), so that the
// field's element keeps its place when the hint or a glyph comes and goes.
enum Slot : std::size_t { kContent, kHint, kSearch, kClear, kSlots };

// Lays out the four slots and paints the frame around them. The methods that use the children
// first check that all the slots are filled, because child() is indexed by Slot.
class RenderInputFrame final : public RenderBox {
 public:
  RenderInputFrame(FrameLayout layout, InputFrameLook look) : layout_(layout), look_(look) {}

  void set(const FrameLayout& layout, const InputFrameLook& look) {
    if (!(layout == layout_)) {
      layout_ = layout;
      markNeedsLayout();
    }
    // Kept apart from the layout test, so a change of hover or focus that alters just the colours
    // asks for a repaint alone.
    if (!(look == look_)) {
      look_ = look;
      markNeedsPaint();
    }
  }

  void paint(PaintingContext& context, Offset offset) override {
    if (childCount() < kSlots) return;
    // Snapped once here, since both paint calls expect the same snapped frame; only the frame
    // moves, the children keep their unsnapped offset.
    const Rect frame = InputFrameLook::snapped(context.canvas(), Rect::fromOffsetSize(offset, size()));
    look_.paintFill(context.canvas(), frame);
    const auto children = [this](PaintingContext& ctx, Offset o) {
      // The hint is painted first, so the field's content, such as a caret, lies above it.
      for (const Slot s : {kHint, kContent, kSearch, kClear}) ctx.paintChild(*child(s), o + child(s)->offset());
    };
    // The clip is pushed only if the last layout found text or hint reaching past the frame.
    if (overflows_) {
      context.pushClipRect(needsCompositing(), offset, paintBounds(), children);
    } else {
      children(context, offset);
    }
    // Painted last, so that text running up to the edge can't cover the line.
    look_.paintOutline(context.canvas(), frame);
  }

 protected:
  // Real and dry layout share compute(), which keeps the size they report the same.
  void performLayout() override { setSize(compute(constraints(), false)); }
  Size computeDryLayout(const BoxConstraints& constraints) override { return compute(constraints, true); }

  double computeMinIntrinsicWidth(double height) override {
    if (childCount() < kSlots) return horizontal();
    const double inner = innerHeight(height);
    // The wider of text and hint decides; without a hint its slot is an empty box.
    return std::max(child(kContent)->getMinIntrinsicWidth(inner), child(kHint)->getMinIntrinsicWidth(inner)) +
           horizontal();
  }
  double computeMaxIntrinsicWidth(double height) override {
    if (childCount() < kSlots) return horizontal();
    const double inner = innerHeight(height);
    return std::max(child(kContent)->getMaxIntrinsicWidth(inner), child(kHint)->getMaxIntrinsicWidth(inner)) +
           horizontal();
  }
  double computeMinIntrinsicHeight(double width) override { return intrinsicHeight(width); }
  double computeMaxIntrinsicHeight(double width) override { return intrinsicHeight(width); }

  std::optional<double> computeDistanceToActualBaseline(TextBaseline baseline) override {
    if (childCount() < kSlots) return std::nullopt;
    const auto b = child(kContent)->getDistanceToBaseline(baseline);
    // The child measures from its own top, so its offset is added. That offset is written by
    // compute(), so it is meaningful only after a layout.
    return b ? std::optional<double>(*b + child(kContent)->offset().dy) : std::nullopt;
  }

  // The whole frame takes hits, including the padding where no child lies.
  bool hitTestSelf(Offset) override { return true; }
  bool hitTestChildren(HitTestResult& result, Offset position) override {
    if (childCount() < kSlots) return false;
    // The hint only shows: presses go to the field under it.
    for (const Slot s : {kClear, kSearch, kContent}) {
      RenderBox& c = *child(s);
      const Offset local = position - c.offset();
      // Moves positions into the child's space: a child at (30, 8) gets a translation of (-30,
      // -8). The transform is popped before the result is examined, so push and pop stay paired on
      // a hit too.
      result.pushTransform(Matrix::translation(-c.offset().dx, -c.offset().dy));
      const bool hit = c.hitTest(result, local);
      result.popTransform();
      if (hit) return true;
    }
    return false;
  }

 private:
  double horizontal() const { return layout_.padding.horizontal() + layout_.leading + layout_.trailing; }
  // What the padding leaves of a height, not below zero: 30 with 8 + 8 of padding gives 14, and 10
  // gives 0. An unbounded height passes through unchanged.
  double innerHeight(double height) const {
    return std::isfinite(height) ? std::max(0.0, height - layout_.padding.vertical()) : height;
  }
  // Minimum and maximum are the same here. A fixed height answers without asking the children;
  // otherwise it is the same maximum of text, hint and glyph plus padding that compute() uses.
  double intrinsicHeight(double width) {
    if (layout_.height) return *layout_.height;
    if (childCount() < kSlots) return layout_.padding.vertical();
    const double inner = std::isfinite(width) ? std::max(0.0, width - horizontal()) : width;
    double content = std::max(child(kContent)->getMaxIntrinsicHeight(inner), layout_.glyphHeight);
    content = std::max(content, child(kHint)->getMaxIntrinsicHeight(inner));
    return content + layout_.padding.vertical();
  }

  // The child's constraints: the width the padding and glyph boxes leave
  // (unbounded: what the text or the hint needs); a height that fills when
  // expanding, else what the text needs.
  BoxConstraints contentConstraints(const BoxConstraints& c) {
    BoxConstraints r;
    // For example, a maximum of 200 with 8 + 8 of padding and a 24 wide clear box leaves 160 for
    // the text.
    double width = c.maxWidth - horizontal();
    if (!c.hasBoundedWidth()) {
      width = std::max({c.minWidth - horizontal(), child(kContent)->getMaxIntrinsicWidth(kInfinity),
                        child(kHint)->getMaxIntrinsicWidth(kInfinity)});
    }
    // The width is tight, so the field fills its area however short the text is, and compute() can
    // derive the frame's width from it.
    r.minWidth = r.maxWidth = std::max(0.0, width);
    const double room = innerHeight(c.maxHeight);
    // With a fixed frame height and no expanding, neither branch applies: the text isn't cut down
    // to the room inside the padding and may end up taller than the frame.
    if (layout_.expands && c.hasBoundedHeight()) {
      r.minHeight = r.maxHeight = room;
    } else if (!layout_.height) {
      r.maxHeight = room;
    }
    return r;
  }

  // Measures text and hint first, since they set the frame's height, then the glyph boxes, which
  // take theirs from the finished frame.
  Size compute(const BoxConstraints& c, bool dry) {
    if (childCount() < kSlots) return c.smallest();
    const BoxConstraints cc = contentConstraints(c);
    const auto place = [dry](RenderBox& box, const BoxConstraints& bc) {
      if (dry) return box.getDryLayout(bc);
      box.layout(bc, true);
      return box.size();
    };
    const Size content = place(*child(kContent), cc);
    // As wide as the text, so that it aligns the same way.
    const Size hint = place(*child(kHint), BoxConstraints{cc.maxWidth, cc.maxWidth, 0, cc.maxHeight});

    const EdgeInsets& pad = layout_.padding;
    // For example, text of 17, a glyph of 16 and padding of 6 + 6 give 17 + 12 = 29.
    const double natural = std::max({content.height, hint.height, layout_.glyphHeight}) + pad.vertical();
    double height = natural;
    if (layout_.height) {
      height = *layout_.height;
    } else if (layout_.expands && c.hasBoundedHeight()) {
      height = c.maxHeight;
    }
    // The parent may raise or lower the size, so everything below works from `frame` and not from
    // `height`. With a minimum height of 40, the 29 above becomes 40 and the inner height 28.
    const Size frame = c.constrain({cc.maxWidth + horizontal(), height});
    const double inner = std::max(0.0, frame.height - pad.vertical());
    // The glyph boxes take the full inner height and the painter centres in its box, so glyphs
    // stay vertically centred even when the text is aligned to the top.
    place(*child(kSearch), BoxConstraints::tight({layout_.leading, inner}));
    const Size clear = place(*child(kClear), BoxConstraints::tight({layout_.trailing, inner}));
    // A dry run stops here: offsets and overflows_ belong to the real layout and must not change
    // while measuring.
    if (dry) return frame;

    const auto top = [&](double h) {
      // Centring 17 in an inner height of 28 below a padding of 6 gives 6 + 5.5 = 11.5. Content
      // taller than the room spills evenly both ways, so the result can be negative: 30 in 10
      // below a padding of 5 gives -5.
      return layout_.align == InputVerticalAlign::top ? pad.top : pad.top + (inner - h) / 2;
    };
    const double left = pad.left + layout_.leading;
    child(kContent)->parentDataAs<BoxParentData>().offset = {left, top(content.height)};
    child(kHint)->parentDataAs<BoxParentData>().offset = {left, top(hint.height)};
    child(kSearch)->parentDataAs<BoxParentData>().offset = {pad.left, pad.top};
    // Anchored to the frame's right edge, so it stays there when the constraints change the
    // frame's width.
    child(kClear)->parentDataAs<BoxParentData>().offset = {frame.width - pad.right - clear.width, pad.top};

    overflows_ = false;
    for (const Slot s : {kContent, kHint}) {
      const Rect r = Rect::fromOffsetSize(child(s)->offset(), child(s)->size());
      // Compared with the frame and not with the padded area: text that merely reaches into the
      // padding isn't clipped.
      if (r.left < 0 || r.top < 0 || r.right > frame.width || r.bottom > frame.height) overflows_ = true;
    }
    return frame;
  }

  FrameLayout layout_;
  InputFrameLook look_;
  bool overflows_ = false;
};

// Carries layout and look to the render box. The children must come in Slot order, one for each
// slot.
class InputFrame final : public MultiChildRenderObjectWidget {
 public:
  InputFrame(FrameLayout layout, InputFrameLook look, std::vector<WidgetPtr> children)
      : MultiChildRenderObjectWidget(std::move(children)), layout_(layout), look_(look) {}
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override {
    return std::make_unique<RenderInputFrame>(layout_, look_);
  }
  void updateRenderObject(BuildContext&, RenderObject& renderObject) const override {
    static_cast<RenderInputFrame&>(renderObject).set(layout_, look_);
  }

 private:
  FrameLayout layout_;
  InputFrameLook look_;
};

// ---------------------------------------------------------------- glyphs

enum class GlyphKind { magnifier, clear };

// Draws a glyph of `size` centred in its box; a pressed clear button gets
// its splash behind it.
class GlyphPainter final : public CustomPainter {
 public:
  GlyphPainter(GlyphKind kind, double size, Color color, double splash)
      : kind_(kind), size_(size), color_(color), splash_(splash) {}

  void paint(Canvas& canvas, Size box) override {
    const Offset c{box.width / 2, box.height / 2};
    if (splash_ > 0) {
      canvas.drawCircle(c, splash_, Paint::fill(colorWithOpacity(color_, colorOpacity(color_) * kSplashOpacity)));
    }
    // Comes after the splash, so a glyph without a size can still show one.
    if (size_ <= 0) return;
    const double s = size_;
    // The top left corner of the square of side s that is centred in the box; the magnifier is
    // laid out from here in shares of s.
    const Offset o{c.dx - s / 2, c.dy - s / 2};
    if (kind_ == GlyphKind::magnifier) {
      Paint ring = Paint::stroke(color_, std::max(1.0, s * 0.09));
      const Offset lens{o.dx + s * 0.41, o.dy + s * 0.41};
      const double r = s * 0.25;
      canvas.drawCircle(lens, r, ring);
      Paint handle = Paint::stroke(color_, std::max(1.5, s * 0.12));
      handle.strokeCap = StrokeCap::round;
      // The handle starts on the ring's outer edge, along the diagonal. With s = 16 the lens is
      // centred at 6.56 with radius 4 and a line of 1.44, so edge is 2.83 + 0.72 = 3.55 and the
      // handle runs from 10.11 to 13.44.
      const double edge = r * std::numbers::sqrt2 / 2 + ring.strokeWidth / 2;
      canvas.drawLine({lens.dx + edge, lens.dy + edge}, {o.dx + s * 0.84, o.dy + s * 0.84}, handle);
      return;
    }
    // A filled disc with the cross cut out of it.
    canvas.saveLayer(Rect::fromLTWH(o.dx - 1, o.dy - 1, s + 2, s + 2), Paint::fill(colors::black));
    canvas.drawCircle(c, s * 0.42, Paint::fill(color_));
    Paint cross = Paint::stroke(colors::black, std::max(1.0, s * 0.09));
    cross.strokeCap = StrokeCap::round;
    // dstOut erases what lies beneath by the stroke's alpha, so the cross's colour doesn't matter.
    // The layer confines this to the disc; without it the cross would also cut through the field's
    // fill.
    cross.blendMode = BlendMode::dstOut;
    const double arm = s * 0.16;
    canvas.drawLine({c.dx - arm, c.dy - arm}, {c.dx + arm, c.dy + arm}, cross);
    canvas.drawLine({c.dx - arm, c.dy + arm}, {c.dx + arm, c.dy - arm}, cross);
    canvas.restore();
  }

  bool shouldRepaint(const CustomPainter& oldPainter) const override {
    const auto* old = dynamic_cast<const GlyphPainter*>(&oldPainter);
    return old == nullptr || old->kind_ != kind_ || old->size_ != size_ || old->color_ != color_ ||
           old->splash_ != splash_;
  }
  // The whole box counts as hit, not just the drawn strokes.
  bool hitTest(Offset) const override { return true; }

 private:
  GlyphKind kind_;
  double size_;
  Color color_;
  double splash_;
};

// The clear button: a tap calls onPressed; the splash shows while a pointer
// is down on it.
class ClearButton final : public StatefulWidget {
 public:
  ClearButton(InputGlyph glyph, bool enabled) : glyph_(std::move(glyph)), enabled_(enabled) {}
  const InputGlyph& glyph() const { return glyph_; }
  // Both are needed: a disabled button, or one without a callback, is drawn but takes no taps.
  bool pressable() const { return enabled_ && glyph_.onPressed != nullptr; }
  std::unique_ptr<State> createState() const override;

 private:
  InputGlyph glyph_;
  bool enabled_;
};

// Two paths run side by side: the Listener sets pressed_ from raw pointer events for the splash,
// while the GestureDetector decides whether the press was a tap.
class ClearButtonState final : public StateOf<ClearButton> {
 public:
  void didUpdateWidget(const StatefulWidget&) override {
    // build() then returns the bare face without a Listener, so no pointer-up would arrive to
    // clear the splash.
    if (!widget().pressable()) pressed_ = false;
  }

  WidgetPtr build(BuildContext&) override {
    const InputGlyph& g = widget().glyph();
    WidgetPtr face = make<CustomPaint>(
        std::make_shared<GlyphPainter>(GlyphKind::clear, g.size, g.color, pressed_ ? g.splashRadius : 0));
    if (!widget().pressable()) return face;
    // Serves both up and cancel; otherwise a cancelled press would leave the splash showing.
    const auto release = [this](const PointerEvent&) { press(false); };
    GestureDetector::Callbacks tap;
    tap.onTap = [this] {
      // The owner may rebuild without this button; read the callback first.
      const auto onPressed = widget().glyph().onPressed;
      // The local copy also keeps the callable alive while it runs, even if the call removes this
      // button.
      if (onPressed) onPressed();
    };
    return make<MouseRegion>(
        MouseRegion::Callbacks{},
        make<Listener>(Listener::Callbacks{.onPointerDown = [this](const PointerEvent&) { press(true); },
                                           .onPointerUp = release,
                                           .onPointerCancel = release},
                       make<GestureDetector>(tap, std::move(face), HitTestBehavior::opaque), HitTestBehavior::opaque),
        SystemMouseCursor::hand);
  }

 private:
  void press(bool down) {
    // A release may arrive after the button has left the tree, and a repeated event with the same
    // state needs no rebuild.
    if (mounted() && pressed_ != down) setState([&] { pressed_ = down; });
  }
  bool pressed_ = false;
};

std::unique_ptr<State> ClearButton::createState() const { return std::make_unique<ClearButtonState>(); }

}  // namespace

// Takes copies, so the look doesn't depend on the decoration's lifetime. Without `filled` the fill
// stays empty, and a disabled field doesn't react to hovering.
InputFrameLook InputFrameLook::of(const InputDecoration& d, const InputStates& s) {
  const InputOutline& outline = outlineFor(d, s);
  InputFrameLook look;
  look.side = outline.side;
  look.radius = outline.radius;
  if (d.filled) {
    look.fill = d.fillColor;
    if (s.hovered && d.enabled) look.fill = alphaBlend(d.hoverColor.value_or(kDefaultHoverOverlay), d.fillColor);
  }
  return look;
}

Rect InputFrameLook::snapped(const Canvas& canvas, const Rect& r) {
  const Matrix m = canvas.getTransform();
  // Under rotation or skew the edges don't run along the pixel grid, so the rect is returned as it
  // is.
  if (m.b != 0 || m.c != 0) return r;
  const auto inverse = m.invert();
  if (!inverse) return r;
  const Rect d = m.mapRect(r);
  // Each edge is rounded by itself. At a scale of 1.5 a left edge of 10.1 maps to 15.15, rounds to
  // 15 and comes back as 10.
  const Rect whole = Rect::fromLTRB(std::round(d.left), std::round(d.top), std::round(d.right), std::round(d.bottom));
  return inverse->mapRect(whole);
}

void InputFrameLook::paintFill(Canvas& canvas, const Rect& frame) const {
  if (!fill) return;
  const std::optional<DeviceFrame> device = radius > 0 ? deviceFrameOf(canvas, frame) : std::nullopt;
  if (device) {
    // The mask is made and placed in device pixels, hence the scaled radius; the last argument 0
    // asks for the filled shape.
    canvas.drawMask(FrameMasks::current().of(device->width, device->height, radius * device->scale, 0), device->x,
                    device->y, Paint::fill(*fill));
    return;
  }
  canvas.drawRRect(RRect::fromRectAndRadius(frame, Radius::circular(std::max(0.0, radius))), Paint::fill(*fill));
}

void InputFrameLook::paintOutline(Canvas& canvas, const Rect& frame) const {
  // A width of zero must leave here, because the rounding below would raise it to one pixel.
  if (!side || side->paintedWidth() <= 0) return;
  // Whole device pixels, so a hairline stays one crisp pixel wide.
  const double scale = deviceScale(canvas);
  // At a scale of 1.5 a line of 1 covers 1.5 pixels, rounds to 2 and becomes 1.33 logical units; a
  // line of 0.25 at scale 1 is raised to 1.
  const double width = std::max(1.0, std::round(side->paintedWidth() * scale)) / scale;
  const std::optional<DeviceFrame> device = radius > 0 ? deviceFrameOf(canvas, frame) : std::nullopt;
  if (device && device->scale == scale) {
    // Turns the width back into whole pixels. It is at least 1, which matters because a ring of 0
    // would ask for the filled shape.
    const int ring = static_cast<int>(std::lround(width * scale));
    canvas.drawMask(FrameMasks::current().of(device->width, device->height, radius * device->scale, ring), device->x,
                    device->y, Paint::fill(side->color));
    return;
  }
  const RRect shape = RRect::fromRectAndRadius(frame, Radius::circular(std::max(0.0, radius)));
  canvas.drawDRRect(shape, shape.deflate(width), Paint::fill(side->color));
}

WidgetPtr InputDecorator::build(BuildContext&) const {
  const InputDecoration& d = options_.decoration;
  const InputStates& s = options_.states;

  const InputFrameLook look = InputFrameLook::of(d, s);

  FrameLayout layout;
  layout.padding = d.contentPadding;
  // Box widths below zero count as none, so they can't widen the text's area.
  layout.leading = d.searchIcon ? std::max(0.0, d.searchIcon->boxWidth) : 0;
  layout.trailing = d.clearButton ? std::max(0.0, d.clearButton->boxWidth) : 0;
  layout.glyphHeight = std::max(d.searchIcon ? d.searchIcon->size : 0, d.clearButton ? d.clearButton->size : 0);
  layout.height = d.height;
  layout.expands = options_.expands;
  layout.align = options_.verticalAlign;

  WidgetPtr hint = SizedBox::shrink();
  // The hint exists only while the field is empty; otherwise its slot holds an empty box and adds
  // nothing to the size.
  if (s.empty && d.hint && !d.hint->empty()) {
    TextStyle style = options_.style.merge(d.hintStyle);
    style.color = d.hintColor;
    TextOptions lines;
    lines.textAlign = options_.textAlign;
    lines.maxLines = d.hintMaxLines;
    // The ellipsis is set only along with a line limit.
    if (d.hintMaxLines) lines.ellipsis = u"\u2026";
    hint = make<Text>(*d.hint, std::move(style), lines);
  }
  WidgetPtr search = SizedBox::shrink();
  if (d.searchIcon) {
    search = make<CustomPaint>(
        std::make_shared<GlyphPainter>(GlyphKind::magnifier, d.searchIcon->size, d.searchIcon->color, 0));
  }
  WidgetPtr clear = SizedBox::shrink();
  if (d.clearButton) clear = make<ClearButton>(*d.clearButton, d.enabled);

  // The order must match Slot, and a missing child becomes an empty box, because the render box
  // skips its work with fewer than kSlots children.
  return make<InputFrame>(layout, look,
                          std::vector<WidgetPtr>{child_ ? child_ : SizedBox::shrink(), std::move(hint),
                                                 std::move(search), std::move(clear)});
}

}  // namespace tk
