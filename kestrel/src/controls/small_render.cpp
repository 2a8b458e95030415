/*
 * Implements small single-child boxes that each change one thing about layout, painting or hit
 * testing, plus helpers for timing layouts and painting edges. Widgets hand their values to render
 * objects, whose setters ask for paint or layout only when a value that matters to it has changed.
 * The live layer keeps state across frames: paint requests gather in a per-engine list, a
 * post-frame callback counts them, and a layer with an unbroken run of such frames becomes a
 * repaint boundary until it has rested.
 */
#include "kestrel/src/controls/small_render.h"

#include <cxxabi.h>
#include <algorithm>
#include <typeinfo>

#include "kestrel/src/marks/perf_marks.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/lifetime.h"
#include "toolkit/rendering/painting_context.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"

namespace kestrel {

namespace {

class RenderLiveLayer;

// The engine's live layers that asked for paint since the last frame ended.
struct LiveLayerFrames {
  // Each with the watch of its lifetime: one destroyed meanwhile is skipped.
  std::vector<std::pair<RenderLiveLayer*, tk::Lifetime::Watch>> marked;
  bool endScheduled = false;
};

LiveLayerFrames& liveFrames() { return tk::EngineContext::current().get<LiveLayerFrames>(); }

// Becomes a repaint boundary while it repaints often. Going live happens in counted, after a
// frame; going back happens in willMarkNeedsPaint, at the first request after a rest, so a layer
// that stopped asking stays a boundary until it asks again.
class RenderLiveLayer final : public tk::RenderProxyBox {
 public:
  RenderLiveLayer(LiveLayer::PassThrough passThrough, bool clip) : passThrough_(std::move(passThrough)), clip_(clip) {}
  void set(LiveLayer::PassThrough passThrough, bool clip) {
    // Used in hit testing only, so a new one needs no repaint.
    passThrough_ = std::move(passThrough);
    if (clip == clip_) return;
    clip_ = clip;
    markNeedsPaint();
  }
  bool isRepaintBoundary() const override { return live_; }
  bool live() const { return live_; }

  bool hitTest(tk::HitTestResult& result, tk::Offset position) override {
    // Outside its box nothing is hit: the pass-through question is not asked.
    if (!tk::Rect::fromLTWH(0, 0, size().width, size().height).contains(position)) return false;
    // The answer comes from the model, not the tree: the result notes it.
    if (passThrough_ && result.dependOn(*this, position) != 0) return false;
    return RenderProxyBox::hitTest(result, position);
  }
  // A key of 1 makes hitTest turn the pointer away from the whole box, children included.
  std::uint64_t hitTestKey(tk::Offset position) const override {
    return passThrough_ && passThrough_(position) ? 1 : 0;
  }

  void paint(tk::PaintingContext& context, tk::Offset offset) override {
    tk::RenderBox* c = child();
    if (!clip_ || c == nullptr) return RenderProxyBox::paint(context, offset);
    // The clip a ClipRect child would push: a layer only when below needs one.
    context.pushClipRect(
        c->needsCompositing(), offset, tk::Rect::fromLTWH(0, 0, size().width, size().height),
        [c](tk::PaintingContext& ctx, tk::Offset o) { ctx.paintChild(*c, o + c->offset()); }, tk::Clip::hardEdge);
  }

  // Counts the frame that just ended for every layer that asked for paint in it.
  static void endFrame() {
    LiveLayerFrames& frames = liveFrames();
    // Cleared before the loop, as the list is, so a request made while counting goes into a fresh
    // list with its own callback.
    frames.endScheduled = false;
    const std::int64_t frame = tk::WidgetsBinding::instance().frameNumber();
    const bool crowded = frames.marked.size() > LiveLayer::kCrowd;
    const auto marked = std::move(frames.marked);
    frames.marked.clear();
    for (const auto& [layer, watch] : marked) {
      if (watch.alive()) layer->counted(frame, crowded);
    }
  }

 protected:
  void willMarkNeedsPaint() override {
    const tk::WidgetsBinding& binding = tk::WidgetsBinding::instance();
    // Between frames a request belongs to the frame to come: with frame 41 done it counts for 42,
    // the number endFrame will read.
    const std::int64_t frame = binding.inFrame() ? binding.frameNumber() : binding.frameNumber() + 1;
    if (frame == requestFrame_) return;
    // Noted before repaintBoundaryChanged below, so that a paint request it might make for the
    // same frame returns at once.
    requestFrame_ = frame;
    LiveLayerFrames& frames = liveFrames();
    frames.marked.emplace_back(this, life_.watch());
    if (!frames.endScheduled) {
      frames.endScheduled = true;
      tk::WidgetsBinding::instance().addPostFrameCallback([](tk::Micros) { endFrame(); });
    }
    const tk::Micros now = tk::Loop::current().nowMicros();
    // Measured from the first request of the last frame that had one, since later requests in a
    // frame return above. requestMicros_ has to be updated after this test, or the gap would be 0.
    if (live_ && now - requestMicros_ > LiveLayer::kRestMicros) {
      live_ = false;
      run_ = 0;
      repaintBoundaryChanged();
    }
    requestMicros_ = now;
  }

 private:
  void counted(std::int64_t frame, bool crowded) {
    // In a crowded frame the run starts over for each layer that asked; layers already live stay
    // live.
    if (crowded) {
      run_ = 0;
      countedFrame_ = -2;
      return;
    }
    // Only back-to-back frames add up: requests in frames 10, 11 and 12 give runs of 1, 2 and 3,
    // and after a pause frame 14 gives 1 again.
    run_ = countedFrame_ == frame - 1 ? run_ + 1 : 1;
    countedFrame_ = frame;
    if (!live_ && run_ >= LiveLayer::kRunToGoLive && attached()) {
      live_ = true;
      repaintBoundaryChanged();
    }
  }

  LiveLayer::PassThrough passThrough_;
  bool clip_;
  tk::Lifetime life_;
  bool live_ = false;
  int run_ = 0;
  std::int64_t requestFrame_ = -1;
  std::int64_t countedFrame_ = -2;
  tk::Micros requestMicros_ = 0;
};

// Holds its child to at least the size a shared notifier gives, within the parent's limits.
// Layout, dry layout and the intrinsic sizes all rest on minimum() and have to stay in step, or
// parents would measure one size and get another.
class RenderAtLeast final : public tk::RenderProxyBox {
 public:
  explicit RenderAtLeast(std::shared_ptr<SizeNotifier> size) { setNotifier(std::move(size)); }
  // The notifier is shared and can outlive this box, while its listener captures this.
  ~RenderAtLeast() override { unlisten(); }
  void setNotifier(std::shared_ptr<SizeNotifier> size) {
    if (size == size_) return;
    unlisten();
    size_ = std::move(size);
    if (size_) listener_ = size_->addListener([this] { markNeedsLayout(); });
    markNeedsLayout();
  }

 protected:
  void performLayout() override {
    const tk::BoxConstraints inner = childConstraints(constraints());
    if (tk::RenderBox* c = child()) {
      c->layout(inner, true);
      setSize(constraints().constrain(c->size()));
    } else {
      setSize(inner.smallest());
    }
  }
  tk::Size computeDryLayout(const tk::BoxConstraints& constraints) override {
    const tk::BoxConstraints inner = childConstraints(constraints);
    if (tk::RenderBox* c = child()) return constraints.constrain(c->getDryLayout(inner));
    return inner.smallest();
  }
  double computeMinIntrinsicWidth(double height) override {
    return atLeastWidth(child() ? child()->getMinIntrinsicWidth(height) : 0);
  }
  double computeMaxIntrinsicWidth(double height) override {
    return atLeastWidth(child() ? child()->getMaxIntrinsicWidth(height) : 0);
  }
  double computeMinIntrinsicHeight(double width) override {
    return atLeastHeight(child() ? child()->getMinIntrinsicHeight(width) : 0);
  }
  double computeMaxIntrinsicHeight(double width) override {
    return atLeastHeight(child() ? child()->getMaxIntrinsicHeight(width) : 0);
  }

 private:
  tk::Size minimum() const { return size_ ? size_->value() : tk::Size{}; }
  double atLeastWidth(double w) const { return std::max(w, minimum().width); }
  double atLeastHeight(double h) const { return std::max(h, minimum().height); }
  // The minimums of the notifier, unbounded maximums, enforced into the parent's.
  tk::BoxConstraints childConstraints(const tk::BoxConstraints& outer) const {
    const tk::Size m = minimum();
    // The parent wins over the minimum: a minimum width of 80 under limits 0 to 50 gives 50 to 50,
    // under 0 to 200 it gives 80 to 200, and under 100 to 200 it stays 100 to 200.
    const auto w = [&](double v) { return std::clamp(v, outer.minWidth, outer.maxWidth); };
    const auto h = [&](double v) { return std::clamp(v, outer.minHeight, outer.maxHeight); };
    return tk::BoxConstraints{w(m.width), w(tk::kInfinity), h(m.height), h(tk::kInfinity)};
  }
  void unlisten() {
    if (size_ && listener_) size_->removeListener(listener_);
    listener_ = 0;
  }
  std::shared_ptr<SizeNotifier> size_;
  tk::ListenerId listener_ = 0;
};

// Only painting is switched: an unpainted child keeps its layout and its hit testing.
class RenderPainted final : public tk::RenderProxyBox {
 public:
  explicit RenderPainted(bool painted) : painted_(painted) {}
  void setPainted(bool painted) {
    if (painted == painted_) return;
    painted_ = painted;
    markNeedsPaint();
  }
  void paint(tk::PaintingContext& context, tk::Offset offset) override {
    if (painted_) RenderProxyBox::paint(context, offset);
  }

 private:
  bool painted_;
};

class TimedLayout final : public tk::SingleChildRenderObjectWidget {
 public:
  TimedLayout(std::string name, tk::WidgetPtr child)
      : SingleChildRenderObjectWidget(std::move(child)), name_(std::move(name)) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override;
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const override;

 private:
  std::string name_;
};

class RenderTimedLayout final : public tk::RenderProxyBox {
 public:
  explicit RenderTimedLayout(std::string name) : name_(std::move(name)) {}
  void setName(std::string name) { name_ = std::move(name); }

 protected:
  void performLayout() override {
    // The span takes in whatever layout of the subtree runs inside this call, not this box alone.
    const double start = perfNow();
    RenderProxyBox::performLayout();
    perfSpan("Layout:" + name_, start, perfNow());
  }

 private:
  std::string name_;
};

std::unique_ptr<tk::RenderObject> TimedLayout::createRenderObject(tk::BuildContext&) const {
  return std::make_unique<RenderTimedLayout>(name_);
}

void TimedLayout::updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const {
  static_cast<RenderTimedLayout&>(renderObject).setName(name_);
}

// Reduces a type to its bare class name. Template arguments go first, or a :: inside them would be
// taken for the last one: a::BImpl<c::D> gives BImpl. A name that fails to demangle goes through
// the same cuts in its raw form.
std::string demangled(const std::type_info& type) {
  int status = 0;
  // __cxa_demangle returns a malloc buffer, so free has to release it.
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  std::string text = status == 0 && name ? name.get() : type.name();
  text = text.substr(0, text.find('<'));
  const auto colons = text.rfind("::");
  return colons == std::string::npos ? text : text.substr(colons + 2);
}

}  // namespace

std::unique_ptr<tk::RenderObject> LiveLayer::createRenderObject(tk::BuildContext&) const {
  return std::make_unique<RenderLiveLayer>(passThrough_, clip_);
}

void LiveLayer::updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const {
  static_cast<RenderLiveLayer&>(renderObject).set(passThrough_, clip_);
}

bool isLiveLayer(const tk::RenderObject& renderObject) {
  const auto* layer = dynamic_cast<const RenderLiveLayer*>(&renderObject);
  return layer != nullptr && layer->live();
}

std::unique_ptr<tk::RenderObject> AtLeast::createRenderObject(tk::BuildContext&) const {
  return std::make_unique<RenderAtLeast>(size_);
}

void AtLeast::updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const {
  static_cast<RenderAtLeast&>(renderObject).setNotifier(size_);
}

std::unique_ptr<tk::RenderObject> Painted::createRenderObject(tk::BuildContext&) const {
  return std::make_unique<RenderPainted>(painted_);
}

void Painted::updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const {
  static_cast<RenderPainted&>(renderObject).setPainted(painted_);
}

// Finds the nearest ancestor state whose class name ends in Impl: BImpl gives LB:BImpl, and with
// no such ancestor the answer is LB:?. The visitor returns true to go on upward and false to stop.
std::string timedLayoutName(tk::BuildContext& context) {
  std::string owner = "?";
  context.visitAncestors([&](tk::Element& e) {
    auto* stateful = dynamic_cast<tk::StatefulElement*>(&e);
    if (stateful == nullptr) return true;
    const tk::State& state = stateful->state();
    const std::string name = demangled(typeid(state));
    if (name.size() >= 4 && name.compare(name.size() - 4, 4, "Impl") == 0) {
      owner = name;
      return false;
    }
    return true;
  });
  return "LB:" + owner;
}

tk::WidgetPtr timedLayout(tk::BuildContext& context, tk::WidgetPtr layoutBuilder) {
  // With measuring off the builder comes back unwrapped, and the walk up the ancestors is spared.
  if (!perfEnabled()) return layoutBuilder;
  return tk::make<TimedLayout>(timedLayoutName(context), std::move(layoutBuilder));
}

tk::WidgetPtr TimedLayoutBuilder::build(tk::BuildContext& context) const {
  // The builder is copied into the closure, so the closure does not depend on this widget still
  // existing when layout calls it.
  auto inner = tk::make<tk::LayoutBuilder>([builder = builder_](tk::BuildContext& c, const tk::BoxConstraints& bc) {
    return tk::WidgetPtr(tk::make<tk::RepaintBoundary>(builder(c, bc)));
  });
  return tk::make<tk::RepaintBoundary>(timedLayout(context, std::move(inner)));
}

// Runs the same paint once per non-empty region, so paint must draw alike each time: four corners,
// then the strips between them, with the middle left out. For 200 by 100 with corners 12 and bands
// 3, the top strip runs from x 12 to 188 and y -1 to 3; the extra unit keeps what is drawn just
// over the edge. While bandWidth does not exceed cornerExtent the regions do not overlap, so
// translucent paint is laid down once.
void paintInEdgeBands(tk::Canvas& canvas, tk::Size size, const std::function<void(tk::Canvas&)>& paint,
                      double cornerExtent, double bandWidth) {
  const double w = size.width, h = size.height;
  // Halving keeps opposite corners from crossing in a small box: at width 16 a corner of 12
  // becomes 8, and the top strip, 8 to 8, is skipped below as empty.
  const double cx = std::min(cornerExtent, w / 2), cy = std::min(cornerExtent, h / 2);
  const double bx = std::min(bandWidth, w / 2), by = std::min(bandWidth, h / 2);
  const tk::Rect regions[] = {
      tk::Rect::fromLTRB(-1, -1, cx, cy),        tk::Rect::fromLTRB(w - cx, -1, w + 1, cy),
      tk::Rect::fromLTRB(-1, h - cy, cx, h + 1), tk::Rect::fromLTRB(w - cx, h - cy, w + 1, h + 1),
      tk::Rect::fromLTRB(cx, -1, w - cx, by),    tk::Rect::fromLTRB(cx, h - by, w - cx, h + 1),
      tk::Rect::fromLTRB(-1, cy, bx, h - cy),    tk::Rect::fromLTRB(w - bx, cy, w + 1, h - cy),
  };
  for (const tk::Rect& r : regions) {
    if (!(r.left < r.right && r.top < r.bottom)) continue;
    canvas.save();
    canvas.clipRect(r, tk::ClipOp::intersect, false);
    paint(canvas);
    canvas.restore();
  }
}

void EdgeBandsDecorationPainter::paint(tk::Canvas& canvas, tk::Size size) {
  paintInEdgeBands(
      canvas, size, [&](tk::Canvas& c) { decoration_.paint(c, tk::Rect::fromLTRB(0, 0, size.width, size.height)); },
      cornerExtent_, bandWidth_);
}

bool EdgeBandsDecorationPainter::shouldRepaint(const tk::CustomPainter& old) const {
  const auto* o = dynamic_cast<const EdgeBandsDecorationPainter*>(&old);
  return o == nullptr || !(o->decoration_ == decoration_) || o->cornerExtent_ != cornerExtent_ ||
         o->bandWidth_ != bandWidth_;
}

// ---- the anchor ----

std::unique_ptr<tk::RenderObject> HoverAnchor::createRenderObject(tk::BuildContext&) const {
  return std::make_unique<RenderHoverAnchor>(link_, showing_);
}

void HoverAnchor::updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const {
  auto& anchor = static_cast<RenderHoverAnchor&>(renderObject);
  anchor.setLink(link_);
  anchor.setShowing(showing_);
}

// A new link gets the size at once, because the change asks for paint only and performLayout may
// not run to hand it over. Before the first layout there is no size to give, and performLayout
// delivers it later. The old link loses its size, as this anchor no longer leads it.
void RenderHoverAnchor::setLink(tk::LayerLinkPtr link) {
  if (link == link_) return;
  if (link_) link_->setLeaderSize(std::nullopt);
  link_ = std::move(link);
  if (link_ && hasSize()) link_->setLeaderSize(size());
  markNeedsPaint();
}

void RenderHoverAnchor::setShowing(bool showing) {
  if (showing == showing_) return;
  showing_ = showing;
  // Showing pushes a layer and not showing does not, so the compositing state changes along with
  // the paint.
  markNeedsCompositingBitsUpdate();
  markNeedsPaint();
}

void RenderHoverAnchor::performLayout() {
  RenderProxyBox::performLayout();
  if (link_) link_->setLeaderSize(size());
}

void RenderHoverAnchor::paint(tk::PaintingContext& context, tk::Offset offset) {
  if (!showing_) {
    // The layer is shared and may still be held elsewhere, so it is cut from the link before this
    // reference goes.
    if (layer_) layer_->setLink(nullptr);
    layer_.reset();
    RenderProxyBox::paint(context, offset);
    return;
  }
  if (!layer_) {
    layer_ = std::make_shared<tk::LeaderLayer>(link_, offset);
  } else {
    layer_->setLink(link_);
    layer_->setOffset(offset);
  }
  layer_->removeAllChildren();
  // The copy drawn elsewhere stands in for the child: nothing of it is painted here.
  context.pushLayer(
      layer_, [](tk::PaintingContext&, tk::Offset) {}, tk::Offset());
}

void RenderHoverAnchor::dispose() {
  if (layer_) layer_->setLink(nullptr);
  layer_.reset();
  if (link_) link_->setLeaderSize(std::nullopt);
  RenderProxyBox::dispose();
}

// ---- the fixed clip ----

namespace {

class RenderFixedRectClip final : public tk::RenderProxyBox {
 public:
  explicit RenderFixedRectClip(tk::Rect rect) : rect_(rect) {}
  void setRect(tk::Rect rect) {
    // Only another rectangle asks for a new clip.
    if (rect == rect_) return;
    rect_ = rect;
    markNeedsPaint();
  }
  void paint(tk::PaintingContext& context, tk::Offset offset) override {
    tk::RenderBox* c = child();
    if (c == nullptr) return;
    context.pushClipRect(needsCompositing(), offset, rect_,
                         [c](tk::PaintingContext& inner, tk::Offset at) { inner.paintChild(*c, at + c->offset()); });
  }
  bool hitTest(tk::HitTestResult& result, tk::Offset position) override {
    // Right and bottom lie outside: a rectangle from 0 to 10 takes 0 but not 10, so of two clips
    // side by side only one takes a point on their common edge.
    if (position.dx < rect_.left || position.dx >= rect_.right || position.dy < rect_.top ||
        position.dy >= rect_.bottom)
      return false;
    return RenderProxyBox::hitTest(result, position);
  }
  std::string typeName() const override { return "RenderFixedRectClip"; }

 private:
  tk::Rect rect_;
};

}  // namespace

std::unique_ptr<tk::RenderObject> FixedRectClip::createRenderObject(tk::BuildContext&) const {
  return std::make_unique<RenderFixedRectClip>(rect_);
}

void FixedRectClip::updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const {
  static_cast<RenderFixedRectClip&>(renderObject).setRect(rect_);
}

}  // namespace kestrel
