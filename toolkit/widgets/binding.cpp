/*
 * Turns requests for visual change into frames and carries them through to a view's pixels. A
 * dirty element or pipeline calls scheduleFrame(), which keeps at most one request open, and
 * pump() then runs the callbacks and takes the views through layout, paint and compositing after
 * one shared build. Painting leaves rasters in layers and damage in the pipeline; composite()
 * turns that damage into device pixels and presents them. The binding keeps plain pointers to
 * views, so a view removes itself when destroyed, and element trees are unmounted while the build
 * owner they use still exists.
 */
#include "toolkit/widgets/binding.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/errors.h"
#include "toolkit/gestures/pointer_dispatcher.h"
#include "toolkit/rendering/painting_context.h"

namespace tk {

namespace {

// Phase durations are real time even on a fake loop clock.
Micros stopwatch() {
  // The steady clock does not run backwards, so differences are never negative. A single reading
  // means nothing by itself.
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// ---------------------------------------------------------------- view

View::View(Size logicalSize, double devicePixelRatio) : devicePixelRatio_(devicePixelRatio) {
  // Written as a negated comparison so that NaN is refused too; a test for <= 0 would let it
  // through.
  if (!(devicePixelRatio > 0)) throw ArgumentError("The device pixel ratio must be positive");
  if (!(logicalSize.width >= 0 && logicalSize.height >= 0)) throw ArgumentError("A view's size must not be negative");
  WidgetsBinding& binding = WidgetsBinding::instance();
  renderView_ = std::make_unique<RenderView>(logicalSize);
  pipeline_.setRasterScale(devicePixelRatio);
  // The binding is looked up on each call instead of captured, so a request that comes after the
  // engine context or its binding has gone is dropped.
  pipeline_.onNeedVisualUpdate = [] {
    auto* context = EngineContext::currentOrNull();
    if (auto* b = context != nullptr ? context->find<WidgetsBinding>() : nullptr) b->scheduleFrame();
  };
  renderView_->attach(pipeline_);
  root_ = std::make_unique<RootElement>(binding.buildOwner(), [this](RenderObject* child) {
    if (child != nullptr) {
      renderView_->setChildren({child});
    } else {
      renderView_->setChildren({});
    }
  });
  makeSurface();
  // Registration comes last: if an earlier step throws, the binding is not left holding a pointer
  // to a half-built view.
  viewId_ = binding.addView(*this);
}

View::~View() {
  if (auto* context = EngineContext::currentOrNull()) {
    if (auto* binding = context->find<WidgetsBinding>()) binding->removeView(*this);
  }
  unmountContent();
  // Cleared before disposal so that tearing down the render tree cannot ask for another frame.
  pipeline_.onNeedVisualUpdate = nullptr;
  renderView_->dispose();
}

// May run more than once, as resetting an empty pointer does nothing. Afterwards setContent()
// throws.
void View::unmountContent() { root_.reset(); }

// Walks the whole tree, below boundaries as well, because nested boundaries keep rasters of their
// own.
void View::markAllBoundariesNeedPaint(RenderObject& object) {
  if (object.isRepaintBoundary()) object.markNeedsPaint();
  for (RenderObject* child : object.children()) markAllBoundariesNeedPaint(*child);
}

void View::makeSurface() {
  const Size size = renderView_->viewSize();
  // Rounds up so that a partly covered last pixel is kept: 100.5 logical units at ratio 1.5 are
  // 150.75, giving 151 pixels. An empty view still gets a surface of one pixel.
  pixelWidth_ = std::max(1, static_cast<int>(std::ceil(size.width * devicePixelRatio_)));
  pixelHeight_ = std::max(1, static_cast<int>(std::ceil(size.height * devicePixelRatio_)));
  surface_ = Surface::make(pixelWidth_, pixelHeight_);
  presentsRaster_ = false;
  fullDamage_ = true;
}

void View::resize(Size logicalSize, std::optional<double> devicePixelRatio) {
  // Checked before anything changes, so a refused ratio leaves the view as it was.
  if (devicePixelRatio && !(*devicePixelRatio > 0)) throw ArgumentError("The device pixel ratio must be positive");
  const double ratio = devicePixelRatio.value_or(devicePixelRatio_);
  if (logicalSize == renderView_->viewSize() && ratio == devicePixelRatio_) return;
  if (ratio != devicePixelRatio_) {
    // Every kept raster is at the old scale.
    pipeline_.setRasterScale(ratio);
    markAllBoundariesNeedPaint(*renderView_);
  }
  devicePixelRatio_ = ratio;
  renderView_->setViewSize(logicalSize);
  renderView_->markNeedsPaint();
  makeSurface();
  WidgetsBinding& binding = WidgetsBinding::instance();
  binding.scheduleFrame();
  // Called last, so the handler already sees the new size, ratio and surface.
  binding.handleMetricsChanged();
}

void View::setDisplay(std::optional<ViewDisplay> display) {
  if (display == display_) return;
  display_ = display;
  WidgetsBinding::instance().handleMetricsChanged();
}

void View::setBackground(Color color) {
  if (color == background_) return;
  background_ = color;
  // The background belongs to no layer, so no repaint would report it as damage; the whole surface
  // has to be composited again.
  fullDamage_ = true;
  WidgetsBinding::instance().scheduleFrame();
}

void View::setContent(WidgetPtr widget) {
  if (!root_) throw StateError("The view's engine has ended");
  root_->setChild(std::move(widget));
}

void View::flushLayout() {
  pipeline_.flushLayout();
  // Runs after layout, which may have changed the tree, and before painting, which relies on the
  // result.
  pipeline_.flushCompositingBits();
}

void View::flushPaint() {
  if (!presentsRaster_) {
    pipeline_.flushPaint();
    return;
  }
  // Held by the view too, the root's raster could not be reused by its
  // repaint. The view shows a surface again right after (tests read
  // pixels after painting alone).
  const auto showAgain = [this] {
    // Asked again after painting, since the layers may have changed and a single raster may no
    // longer cover the view.
    if (PictureLayer* shown = wholeViewRaster()) {
      surface_ = shown->raster();
      return;
    }
    surface_ = Surface::make(pixelWidth_, pixelHeight_);
    presentsRaster_ = false;
    fullDamage_ = true;
  };
  surface_ = Surface();
  try {
    pipeline_.flushPaint();
  } catch (...) {
    // A failed paint must not leave the view with the empty surface set above.
    showAgain();
    throw;
  }
  showAgain();
}

PictureLayer* View::wholeViewRaster() const {
  OffsetLayer* root = renderView_->layer();
  // One raster can stand for the view only if nothing shows through from behind and nothing is
  // shifted or stacked on it.
  if (colorAlpha(background_) != 0 || root == nullptr || root->offset() != Offset() || root->children().size() != 1) {
    return nullptr;
  }
  auto* only = dynamic_cast<PictureLayer*>(root->children().front().get());
  if (only == nullptr) return nullptr;
  const auto rect = only->alignedDeviceRect(Matrix::scaling(devicePixelRatio_, devicePixelRatio_));
  // The rectangle is x, y, width and height in device pixels. A 200 by 100 view at ratio 1.5 needs
  // exactly {0, 0, 300, 150}.
  if (!rect || *rect != std::array<int, 4>{0, 0, pixelWidth_, pixelHeight_}) return nullptr;
  return only;
}

void View::compositeLayers(Canvas& canvas, const PixelRect& pixels) {
  OffsetLayer* root = renderView_->layer();
  if (root == nullptr) {
    canvas.drawColor(background_, BlendMode::src);
    return;
  }
  // The root's first raster, when it covers the damage, is copied in place
  // of clearing to a transparent ground and blending onto it.
  std::size_t next = 0;
  if (colorAlpha(background_) == 0 && root->offset() == Offset() && !root->children().empty()) {
    if (auto* first = dynamic_cast<PictureLayer*>(root->children().front().get())) {
      const auto rect = first->alignedDeviceRect(canvas.getTransform());
      // The raster must contain the damage on all four sides: {0, 0, 300, 150} contains damage at
      // 10, 20 sized 50 by 40, since 300 >= 60 and 150 >= 60.
      if (rect && (*rect)[0] <= pixels.x && (*rect)[1] <= pixels.y &&
          (*rect)[0] + (*rect)[2] >= pixels.x + pixels.width && (*rect)[1] + (*rect)[3] >= pixels.y + pixels.height) {
        first->compositeReplacing(canvas);
        // Skips the layer just copied, as blending it a second time would darken its translucent
        // parts.
        next = 1;
      }
    }
  }
  // The src mode replaces old pixels even when the background is transparent; normal blending
  // would leave them showing.
  if (next == 0) canvas.drawColor(background_, BlendMode::src);
  const std::vector<LayerPtr>& children = root->children();
  canvas.save();
  canvas.translate(root->offset().dx, root->offset().dy);
  // Qualified because the member function of the same name hides the free one.
  tk::compositeLayers(canvas, children, next);
  canvas.restore();
}

void View::composite() {
  const std::optional<Rect> damage = pipeline_.takeDamage();
  PictureLayer* shown = wholeViewRaster();
  if (shown == nullptr && presentsRaster_) {
    // Back to pixels of its own, which hold nothing yet.
    surface_ = Surface::make(pixelWidth_, pixelHeight_);
    presentsRaster_ = false;
    fullDamage_ = true;
  }
  PixelRect pixels;
  if (fullDamage_) {
    pixels = {0, 0, pixelWidth_, pixelHeight_};
  } else if (damage) {
    // Clamped before the conversion: damage may reach past the surface, as
    // far as an unbounded layer's infinite edge.
    const double r = devicePixelRatio_;
    const auto clamped = [](double v, int most) {
      return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(most)));
    };
    // Edges round outward: at ratio 1.5, damage from 10.3 to 20.2 spans 15.45 to 30.3, so pixels
    // 15 up to 31 are redrawn.
    const int x0 = clamped(std::floor(damage->left * r), pixelWidth_);
    const int y0 = clamped(std::floor(damage->top * r), pixelHeight_);
    const int x1 = clamped(std::ceil(damage->right * r), pixelWidth_);
    const int y1 = clamped(std::ceil(damage->bottom * r), pixelHeight_);
    // Damage wholly outside the surface clamps to equal edges and leaves the rectangle empty.
    if (x1 > x0 && y1 > y0) pixels = {x0, y0, x1 - x0, y1 - y0};
  }
  fullDamage_ = false;
  lastDamage_ = pixels;
  if (shown != nullptr) {
    // The raster is all the view shows: presented as it is, not copied.
    // Outside the damage it holds what the view showed before.
    surface_ = shown->raster();
    presentsRaster_ = true;
    if (!pixels.isEmpty()) present(pixels);
    return;
  }
  if (pixels.isEmpty()) return;
  {
    Canvas canvas(surface_);
    // The clip is in device pixels, so it must be set before the scale below.
    canvas.clipRect(Rect::fromLTWH(pixels.x, pixels.y, pixels.width, pixels.height), ClipOp::intersect, false);
    canvas.scale(devicePixelRatio_);
    compositeLayers(canvas, pixels);
  }
  surface_.flush();
  present(pixels);
}

// ---------------------------------------------------------------- binding

WidgetsBinding::WidgetsBinding() : loop_(Loop::current()), previousOwner_(currentBuildOwner()) {
  setCurrentBuildOwner(&buildOwner_);
  buildOwner_.onBuildScheduled = [this] { scheduleFrame(); };
  if (auto* context = EngineContext::currentOrNull()) {
    // The lambda captures this, so the destructor takes it out again. An unknown view id adds no
    // hits.
    context->get<PointerDispatcher>().setHitTester([this](HitTestResult& result, Offset position, std::int64_t viewId) {
      if (View* view = viewById(viewId)) view->renderView().hitTestAt(result, position);
    });
    // States may listen to anything in the context: their trees end first.
    context->addClearHook(life_.guard([this] {
      // Iterates over a copy because unmounting may destroy views, which then remove themselves
      // from views_.
      for (View* view : std::vector<View*>(views_)) view->unmountContent();
    }));
  }
}

WidgetsBinding::~WidgetsBinding() {
  // The timer's callback captures this and must not fire later.
  if (vsyncTimer_) vsyncTimer_->cancel();
  if (auto* context = EngineContext::currentOrNull()) {
    if (auto* dispatcher = context->find<PointerDispatcher>()) dispatcher->setHitTester(nullptr);
  }
  // Element trees must end while their build owner lives.
  for (View* view : std::vector<View*>(views_)) view->unmountContent();
  views_.clear();
  // Restores the earlier owner only if this one is still current, so that an owner set since then
  // is not displaced.
  if (currentBuildOwner() == &buildOwner_) setCurrentBuildOwner(previousOwner_);
}

WidgetsBinding& WidgetsBinding::instance() { return EngineContext::current().get<WidgetsBinding>(); }

std::int64_t WidgetsBinding::addView(View& view) {
  views_.push_back(&view);
  // Post-increment gives the first view id 0, and removed ids are not handed out again.
  return nextViewId_++;
}

void WidgetsBinding::handleMetricsChanged() {
  if (metricsChanged_) metricsChanged_();
}

View* WidgetsBinding::viewById(std::int64_t viewId) const {
  const auto it = std::find_if(views_.begin(), views_.end(), [viewId](View* v) { return v->viewId() == viewId; });
  return it == views_.end() ? nullptr : *it;
}

void WidgetsBinding::removeView(View& view) {
  views_.erase(std::remove(views_.begin(), views_.end(), &view), views_.end());
}

void WidgetsBinding::scheduleFrame() {
  if (scheduled_) return;
  scheduled_ = true;
  // Inside a frame the flag alone is enough: the end of pump() sees it and starts the timer.
  if (manual_ || inFrame_) return;
  const Micros now = loop_.nowMicros();
  // Keeps frames one period apart: with the last start at 100000, a period of 16667 and now at
  // 105000, the frame is due at 116667. If that time has passed, or no frame has run yet, it is
  // due at once.
  const Micros due = lastFrameStart_ < 0 ? now : std::max(now, lastFrameStart_ + vsyncPeriod_);
  vsyncTimer_ = loop_.startTimer(due - now, [this] {
    vsyncTimer_.reset();
    if (scheduled_) pump();
  });
}

std::int64_t WidgetsBinding::scheduleFrameCallback(FrameCallback callback) {
  const std::int64_t id = nextCallbackId_++;
  // Ids grow and the map is ordered by key, so callbacks run in the order they were registered.
  transient_.emplace(id, std::move(callback));
  scheduleFrame();
  return id;
}

void WidgetsBinding::cancelFrameCallback(std::int64_t id) { transient_.erase(id); }

void WidgetsBinding::addPersistentFrameCallback(FrameCallback callback) { persistent_.push_back(std::move(callback)); }

void WidgetsBinding::addPostFrameCallback(FrameCallback callback) { postFrame_.push_back(std::move(callback)); }

void WidgetsBinding::addTimingsCallback(TimingsCallback callback) { timings_.push_back(std::move(callback)); }

// Each phase covers all views before the next begins. The lists are copied because code run in a
// phase may add or remove views.
void WidgetsBinding::drawViews(FrameTiming& timing) {
  const Micros buildStart = stopwatch();
  buildOwner_.buildScope();
  const Micros layoutStart = stopwatch();
  for (View* view : std::vector<View*>(views_)) view->flushLayout();
  // Layout builders may have dirtied elements.
  buildOwner_.finalizeTree();
  const Micros paintStart = stopwatch();
  for (View* view : std::vector<View*>(views_)) view->flushPaint();
  const Micros rasterStart = stopwatch();
  for (View* view : std::vector<View*>(views_)) view->composite();
  const Micros end = stopwatch();
  // Adds to the time pump() already recorded for the frame callbacks: 300 there and 1200 here give
  // 1500.
  timing.buildDuration += layoutStart - buildStart;
  timing.layoutDuration = paintStart - layoutStart;
  timing.paintDuration = rasterStart - paintStart;
  timing.rasterDuration = end - rasterStart;
}

void WidgetsBinding::pump(std::optional<Micros> timestamp) {
  if (inFrame_) throw StateError("A frame was pumped inside a frame");
  if (vsyncTimer_) {
    vsyncTimer_->cancel();
    vsyncTimer_.reset();
  }
  // Cleared before any callback runs, so a request made during the frame is recorded anew.
  scheduled_ = false;
  inFrame_ = true;
  const Micros now = loop_.nowMicros();
  const Micros stamp = timestamp.value_or(now);
  // Takes the loop's time, not the given stamp, so the spacing of later frames follows the loop's
  // clock.
  lastFrameStart_ = now;
  const Micros start = stopwatch();
  FrameTiming timing;
  timing.frameNumber = ++frameNumber_;
  timing.vsyncStart = stamp;
  struct EndFrame {
    bool& inFrame;
    // Resets the flag when a callback throws; otherwise each later pump() would be refused as
    // nested.
    ~EndFrame() { inFrame = false; }
  } endFrame{inFrame_};

  // Moved out first, so a callback that registers itself again waits for the next frame instead of
  // extending this one.
  auto transient = std::move(transient_);
  transient_.clear();
  for (auto& [id, callback] : transient) callback(stamp);
  timing.buildDuration = stopwatch() - start;
  // The size is read on each turn, so a persistent callback added by another one already runs in
  // this frame.
  for (std::size_t i = 0; i < persistent_.size(); ++i) persistent_[i](stamp);
  drawViews(timing);
  // Requests made while drawing were served by this frame, except for
  // elements that a builder running in layout left for the next build and
  // the frame callbacks registered while drawing (an animation started in a
  // build asks for its first tick so).
  scheduled_ = buildOwner_.hasDirtyElements() || !transient_.empty();
  // What lies under a resting mouse may have changed with the frame; the
  // regions' callbacks may ask for the next one.
  if (auto* context = EngineContext::currentOrNull()) {
    if (auto* dispatcher = context->find<PointerDispatcher>()) dispatcher->updateMouseDevices();
  }
  auto post = std::move(postFrame_);
  postFrame_.clear();
  for (auto& callback : post) callback(stamp);
  // Includes the mouse update and post-frame callbacks, so it can exceed the sum of the phases.
  timing.totalDuration = stopwatch() - start;
  lastTiming_ = timing;
  const std::vector<FrameTiming> report{timing};
  for (auto& callback : timings_) callback(report);
  // Reset by hand here, before the guard does it, because scheduleFrame() starts no timer while a
  // frame is running.
  inFrame_ = false;
  // Work scheduled during the frame gets the next one.
  if (scheduled_) {
    // scheduleFrame() returns early when the flag is set, so it has to be lowered first.
    scheduled_ = false;
    scheduleFrame();
  }
}

}  // namespace tk
