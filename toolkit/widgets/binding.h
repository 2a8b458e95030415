// Frames and views of one engine.
//
// WidgetsBinding (one per engine, EngineContext::current().get<WidgetsBinding>())
// schedules frames on demand on the engine's loop: a frame runs the
// begin-frame callbacks, the persistent callbacks (building every dirty
// element once, then layout, paint and compositing of each view), then the
// post-frame callbacks, and reports its timings. Frames start at a fixed
// vsync period; with manual pumping (tests) they run only through pump().
//
// A View is one surface with a widget tree: a logical size, a device pixel
// ratio, a render tree rooted in a RenderView and an ARGB32 frame surface.
// Each frame repaints only dirty repaint boundaries and recomposites the
// damaged rectangle, which present() receives (in device pixels).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "toolkit/foundation/lifetime.h"
#include "toolkit/foundation/loop.h"
#include "toolkit/painting/image.h"
#include "toolkit/rendering/render_view.h"
#include "toolkit/widgets/framework.h"

namespace tk {

struct FrameTiming {
  std::int64_t frameNumber = 0;
  Micros vsyncStart = 0;     // the frame's time stamp
  Micros buildDuration = 0;  // begin-frame callbacks and building
  Micros layoutDuration = 0;
  Micros paintDuration = 0;   // repainting dirty boundaries
  Micros rasterDuration = 0;  // compositing into the views' surfaces
  Micros totalDuration = 0;
};

// A rectangle of device pixels.
struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool isEmpty() const { return width <= 0 || height <= 0; }
  bool operator==(const PixelRect&) const = default;
};

// The monitor a view is shown on: its size in device pixels and its ratio.
struct ViewDisplay {
  Size size;
  double devicePixelRatio = 1.0;
  bool operator==(const ViewDisplay&) const = default;
};

class View {
 public:
  View(Size logicalSize, double devicePixelRatio);
  virtual ~View();
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // Pointer events name their view by this id (0 for an engine's first view).
  std::int64_t viewId() const { return viewId_; }
  Size logicalSize() const { return renderView_->viewSize(); }
  double devicePixelRatio() const { return devicePixelRatio_; }
  int pixelWidth() const { return pixelWidth_; }
  int pixelHeight() const { return pixelHeight_; }
  void resize(Size logicalSize, std::optional<double> devicePixelRatio = std::nullopt);
  // What the view shows where nothing is painted.
  void setBackground(Color color);
  // The monitor, when the platform knows it (headless views have none).
  const std::optional<ViewDisplay>& display() const { return display_; }
  void setDisplay(std::optional<ViewDisplay> display);

  // Shows `widget` as the view's content (built in the next frame).
  void setContent(WidgetPtr widget);
  RootElement& rootElement() { return *root_; }
  RenderView& renderView() { return *renderView_; }
  PipelineOwner& pipelineOwner() { return pipeline_; }
  // What the view shows: its own pixels, or the root's raster itself when
  // that is all there is to show (then painting changes it before the
  // composite does).
  const Surface& surface() const { return surface_; }
  // The damaged rectangle of the last frame (empty when nothing changed).
  PixelRect lastDamage() const { return lastDamage_; }

  // Hit-tests at a logical position; the path is innermost first.
  HitTestResult hitTest(Offset position) { return renderView_->hitTestAt(position); }

  // Unmounts the content (states disposed); the binding calls it for views
  // that outlive it.
  void unmountContent();

  // Frame steps, run by the binding.
  void flushLayout();
  void flushPaint();
  void composite();

 protected:
  // Shows the damaged part of the surface (windows upload it).
  virtual void present(const PixelRect& /*damage*/) {}

 private:
  void makeSurface();
  void compositeLayers(Canvas& canvas, const PixelRect& pixels);
  PictureLayer* wholeViewRaster() const;
  static void markAllBoundariesNeedPaint(RenderObject& object);
  std::int64_t viewId_ = 0;
  double devicePixelRatio_;
  std::optional<ViewDisplay> display_;
  Color background_ = colors::transparent;
  PipelineOwner pipeline_;
  std::unique_ptr<RenderView> renderView_;
  std::unique_ptr<RootElement> root_;
  Surface surface_;
  int pixelWidth_ = 0, pixelHeight_ = 0;
  // surface_ is the root's raster, shared with its layer.
  bool presentsRaster_ = false;
  bool fullDamage_ = true;
  PixelRect lastDamage_;
};

class WidgetsBinding {
 public:
  using FrameCallback = std::function<void(Micros timestamp)>;
  using TimingsCallback = std::function<void(const std::vector<FrameTiming>&)>;

  static constexpr Micros kDefaultVsyncPeriod = 16'667;

  // Binds to the current thread's loop.
  WidgetsBinding();
  ~WidgetsBinding();
  WidgetsBinding(const WidgetsBinding&) = delete;
  WidgetsBinding& operator=(const WidgetsBinding&) = delete;

  // The engine's binding (made on first use).
  static WidgetsBinding& instance();

  BuildOwner& buildOwner() { return buildOwner_; }

  // Views register themselves while they live.
  const std::vector<View*>& views() const { return views_; }
  View* viewById(std::int64_t viewId) const;
  // Answers the view's id.
  std::int64_t addView(View& view);
  void removeView(View& view);

  // --- scheduling ---
  void setVsyncPeriod(Micros period) { vsyncPeriod_ = period; }
  Micros vsyncPeriod() const { return vsyncPeriod_; }
  // With manual frames the loop never starts one; pump() does.
  void setManualFrames(bool manual) { manual_ = manual; }
  void scheduleFrame();
  bool hasScheduledFrame() const { return scheduled_; }
  std::int64_t frameNumber() const { return frameNumber_; }
  bool inFrame() const { return inFrame_; }

  // One-shot callbacks run at the start of the next frame, with its time stamp.
  std::int64_t scheduleFrameCallback(FrameCallback callback);
  void cancelFrameCallback(std::int64_t id);
  // Run in every frame after the begin-frame callbacks (views draw after them).
  void addPersistentFrameCallback(FrameCallback callback);
  // Run once at the end of the next frame (schedules none itself).
  void addPostFrameCallback(FrameCallback callback);
  // Receives the timings of each frame, right after it.
  void addTimingsCallback(TimingsCallback callback);

  // Called when a view's size, ratio or display changes. One handler: who
  // replaces it calls the one before.
  const std::function<void()>& onMetricsChanged() const { return metricsChanged_; }
  void setOnMetricsChanged(std::function<void()> handler) { metricsChanged_ = std::move(handler); }
  void handleMetricsChanged();

  // Runs a frame now (at the loop's time unless given), whether or not one
  // was scheduled.
  void pump(std::optional<Micros> timestamp = std::nullopt);
  const std::optional<FrameTiming>& lastTiming() const { return lastTiming_; }

 private:
  void drawViews(FrameTiming& timing);
  Loop& loop_;
  BuildOwner buildOwner_;
  BuildOwner* previousOwner_;
  std::vector<View*> views_;
  std::int64_t nextViewId_ = 0;
  Micros vsyncPeriod_ = kDefaultVsyncPeriod;
  Micros lastFrameStart_ = -1;
  bool manual_ = false;
  bool scheduled_ = false;
  bool inFrame_ = false;
  TimerHandle vsyncTimer_;
  std::int64_t frameNumber_ = 0;
  std::int64_t nextCallbackId_ = 1;
  std::map<std::int64_t, FrameCallback> transient_;
  std::vector<FrameCallback> persistent_;
  std::vector<FrameCallback> postFrame_;
  std::vector<TimingsCallback> timings_;
  std::function<void()> metricsChanged_;
  Lifetime life_;
  std::optional<FrameTiming> lastTiming_;
};

}  // namespace tk
