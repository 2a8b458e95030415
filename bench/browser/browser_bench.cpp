// A 1280x720 page running a CSS animation, shown two ways in one run: by the
// web view element in a headless view whose frames run on demand, at most
// one per vsync period, as the renderer's do; and, as the baseline, in a bare
// offscreen WebKit view on the GTK thread whose damage is copied into a
// plain Cairo surface. The counter "ratio" is the element's mean interval
// between presented frames over the baseline's; both pages animate all the
// time and the two are measured in turns. Run under an X server.
#include <benchmark/benchmark.h>

#include <webkit2/webkit2.h>

#include <chrono>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bench/ratio_main.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/views/headless_view.h"
#include "toolkit/webview/gtk_thread.h"
#include "toolkit/webview/web_view.h"
#include "toolkit/widgets/binding.h"

namespace {

using namespace tk;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
// Frames per measured stretch on each side.
constexpr int kFrames = 30;
// Damage closer together than this is one frame.
constexpr double kSameFrameSeconds = 0.002;

const char* const kPage =
    "<!DOCTYPE html><html><head><style>"
    "body{margin:0;background:#fff;overflow:hidden}"
    "@keyframes slide{from{transform:translateX(0)}to{transform:translateX(1000px)}}"
    "#box{position:absolute;left:20px;top:200px;width:200px;height:200px;background:#1565c0;"
    "animation:slide 2s linear infinite alternate}"
    "</style></head><body><div id=\"box\"></div></body></html>";

double seconds(Clock::time_point t) { return std::chrono::duration<double>(t.time_since_epoch()).count(); }

// Mean interval of a series of frame times; NaN for fewer than two.
double meanInterval(const std::vector<double>& times) {
  if (times.size() < 2) return std::numeric_limits<double>::quiet_NaN();
  return (times.back() - times.front()) / static_cast<double>(times.size() - 1);
}

// The baseline: a bare offscreen web view on the GTK thread.
class BareView {
 public:
  BareView() {
    GtkThread::instance().post([this] { create(); });
  }
  ~BareView() {
    std::mutex done;
    std::condition_variable cv;
    bool gone = false;
    GtkThread::instance().post([&] {
      if (window_ != nullptr) gtk_widget_destroy(window_);
      if (copy_ != nullptr) cairo_surface_destroy(copy_);
      const std::lock_guard lock(done);
      gone = true;
      cv.notify_one();
    });
    std::unique_lock lock(done);
    cv.wait(lock, [&] { return gone; });
  }

  // Times of the next `count` frames after this call.
  std::vector<double> frames(int count) {
    std::unique_lock lock(mutex_);
    times_.clear();
    recording_ = true;
    const bool got =
        cv_.wait_for(lock, std::chrono::seconds(20), [&] { return static_cast<int>(times_.size()) >= count; });
    recording_ = false;
    return got ? times_ : std::vector<double>{};
  }

 private:
  void create() {
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // A context of its own: WebKit frees its default one at exit, on the
    // main thread, which aborts while the GTK thread runs.
    static WebKitWebContext* const context = webkit_web_context_new_ephemeral();
    GtkWidget* view =
        GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings, "web-context", context, nullptr));
    g_object_unref(settings);
    window_ = gtk_offscreen_window_new();
    gtk_container_add(GTK_CONTAINER(window_), view);
    gtk_widget_set_size_request(view, kWidth, kHeight);
    gtk_widget_show_all(window_);
    copy_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    g_signal_connect(window_, "damage-event", G_CALLBACK(onDamage), this);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, nullptr);
  }

  static gboolean onDamage(GtkWidget* widget, GdkEventExpose* event, gpointer data) {
    auto& self = *static_cast<BareView*>(data);
    cairo_surface_t* surface = gtk_offscreen_window_get_surface(GTK_OFFSCREEN_WINDOW(widget));
    if (surface == nullptr) return FALSE;
    cairo_t* cr = cairo_create(self.copy_);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, surface, 0, 0);
    gdk_cairo_region(cr, event->region);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(self.copy_);
    const double now = seconds(Clock::now());
    const std::lock_guard lock(self.mutex_);
    if (!self.recording_) return FALSE;
    if (self.times_.empty() || now - self.times_.back() > kSameFrameSeconds) self.times_.push_back(now);
    self.cv_.notify_one();
    return FALSE;
  }

  GtkWidget* window_ = nullptr;
  cairo_surface_t* copy_ = nullptr;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<double> times_;
  bool recording_ = false;
};

// The element in a headless view, frames pumped at the vsync period.
class ElementView {
 public:
  ElementView() : engine_({}, ClockMode::real), scope_(engine_) {
    useEphemeralWebData();
    view_ = std::make_unique<HeadlessView>(Size{kWidth, kHeight}, 1.0);
    web_ = WebViewFactory::current().create();
    view_->setContent(web_->view());
    // Frames come on demand, at most one per vsync period, as in the renderer.
    WidgetsBinding::instance().addTimingsCallback([this](const std::vector<FrameTiming>&) {
      if (recording_ && !view_->lastDamage().isEmpty()) times_.push_back(seconds(Clock::now()));
    });
    web_->loadHtmlString(kPage, std::nullopt);
  }
  ~ElementView() {
    web_.reset();
    view_.reset();
    engine_.context().clear();
  }
  bool available() const { return web_->available(); }

  // Times of the next `count` frames that presented something new.
  std::vector<double> frames(int count) {
    times_.clear();
    recording_ = true;
    engine_.loop().runUntil([&] { return static_cast<int>(times_.size()) >= count; }, 20'000'000);
    recording_ = false;
    return times_;
  }

 private:
  Engine engine_;
  Engine::Scope scope_;
  std::unique_ptr<HeadlessView> view_;
  std::unique_ptr<WebViewController> web_;
  std::vector<double> times_;
  bool recording_ = false;
};

void BrowserAnimationFrames(benchmark::State& state) {
  ElementView element;
  if (!element.available()) {
    state.SkipWithError("the web engine is not available (no X display?)");
    return;
  }
  BareView bare;
  // Both pages show and animate before anything is measured.
  element.frames(kFrames);
  bare.frames(kFrames);
  double elementSum = 0, bareSum = 0;
  int stretches = 0;
  for (auto _ : state) {
    const double e = meanInterval(element.frames(kFrames));
    const double b = meanInterval(bare.frames(kFrames));
    if (!(e > 0) || !(b > 0)) {
      state.SkipWithError("a side presented no frames");
      return;
    }
    elementSum += e;
    bareSum += b;
    ++stretches;
  }
  state.counters["element_ms"] = stretches > 0 ? elementSum / stretches * 1e3 : 0;
  state.counters["offscreen_ms"] = stretches > 0 ? bareSum / stretches * 1e3 : 0;
  state.counters["ratio"] =
      bareSum > 0 && elementSum > 0 ? elementSum / bareSum : std::numeric_limits<double>::quiet_NaN();
}

BENCHMARK(BrowserAnimationFrames)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::runWithRatios(argc, argv, {}, {"--benchmark_repetitions=3"}); }
