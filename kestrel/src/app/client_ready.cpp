/*
 * Tells the host the size, monitor, zoom and look of each window, and repeats it when something
 * changes. Triggers such as viewport changes, new flags, scale changes and reconnects reach a
 * WindowMetricsReporter, which works out its size and calls sendWindowSizedClientReady(). That
 * gathers the remaining values for ClientReadyReporter::report(), which drops a body equal to the
 * last one for the same widget and otherwise writes it to the wire. One viewport observation and
 * one reconnect handler serve the reporters of an engine through WindowMetricsAccess, so their
 * number doesn't grow with the windows.
 */
#include "kestrel/src/app/client_ready.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "kestrel/src/app/resize_reports.h"
#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/comm/widget_wire.h"
#include "kestrel/src/comm/wire_names.h"
#include "kestrel/src/config/app_view.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/diagnostics/boot_trace.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/log.h"
#include "toolkit/foundation/utf.h"
#include "toolkit/widgets/binding.h"

namespace kestrel {

// The live reporters of one engine and whether the shared observation is on.
struct WindowMetricsAccess {
  // Not owned: a reporter adds itself in its constructor and takes itself out in dispose().
  std::vector<WindowMetricsReporter*> live;
  // Set by the first reporter and not cleared when reporters go, so the shared handlers are
  // registered once.
  bool installed = false;

  static WindowMetricsAccess& of() { return tk::EngineContext::current().get<WindowMetricsAccess>(); }
  // Runs action for each reporter live now that is still live when its turn comes.
  void forEachLive(const std::function<void(WindowMetricsReporter&)>& action) {
    // The action may create or dispose reporters, which changes live, so the loop walks a copy.
    // The search below skips a reporter removed meanwhile, whose pointer may dangle; one added
    // during the round isn't visited.
    const std::vector<WindowMetricsReporter*> round = live;
    for (WindowMetricsReporter* reporter : round) {
      if (std::find(live.begin(), live.end(), reporter) != live.end()) action(*reporter);
    }
  }
  static void sendCurrentSize(WindowMetricsReporter& r) { r.sendCurrentSize(); }
  static void sendAfterReconnect(WindowMetricsReporter& r) { r.sendAfterReconnect(); }
};

namespace {

constexpr double kDefaultWidth = 1280;
constexpr double kDefaultHeight = 720;
// Keeps rounded values inside the range the wire's integers carry.
constexpr double kLargestSize = 4.0e18;

std::int64_t rounded(double value) {
  // Clamped before rounding because llround has no defined result for a value outside its range.
  // Halves go away from zero: 2.5 becomes 3.
  return static_cast<std::int64_t>(std::llround(std::clamp(value, -kLargestSize, kLargestSize)));
}

// Also turns away the infinities and NaN that a division by a zero scale can produce.
bool usable(double value) { return std::isfinite(value) && value > 0; }

void sendWire(std::int64_t type, std::int64_t id, const ClientReadyFields& f) {
  // Each value follows its field number, and the host reads the body by these numbers, so both
  // ends have to agree on them.
  WidgetWireWriter::sendWireWith(type, id, [&](WidgetWireWriter& w) {
    const auto integer = [&w](std::int64_t field, std::int64_t value) {
      w.key(field);
      w.zigzag(value);
    };
    integer(1, f.width);
    integer(2, f.height);
    w.key(3);
    w.boolean(f.isFirst);
    integer(4, f.displayWidth);
    integer(5, f.displayHeight);
    integer(6, f.zoom);
    integer(7, f.insetTop);
    integer(8, f.wireFingerprint);
    // Field 9, the locale, is never supplied.
    w.key(10);
    w.string(tk::utf8ToUtf16(f.targetPlatform));
    w.key(11);
    w.string(tk::utf8ToUtf16(f.appearance));
    w.key(12);
    w.boolean(f.touchEnabled);
  });
}

// The monitor of a view in host units, rounded; none when unknown.
std::optional<tk::Size> monitorSize(const tk::View* view) {
  std::optional<tk::ViewDisplay> display;
  if (view != nullptr) display = view->display();
  // A view that doesn't know its display falls back to the app view's.
  if (!display) {
    if (const tk::View* app = appView()) display = app->display();
  }
  if (!display) return std::nullopt;
  double width = display->size.width;
  double height = display->size.height;
  // Physical pixels become logical ones here and host units below: 3840 x 2160 at ratio 2 is 1920
  // x 1080, and an app scale of 1.5 makes that 1280 x 720. A ratio of zero or less is ignored.
  if (display->devicePixelRatio > 0) {
    width /= display->devicePixelRatio;
    height /= display->devicePixelRatio;
  }
  const double scale = appScaleNotifier().value();
  width /= scale;
  height /= scale;
  if (!usable(width) || !usable(height)) return std::nullopt;
  return tk::Size(static_cast<double>(rounded(width)), static_cast<double>(rounded(height)));
}

}  // namespace

// ---- the reporter ----

ClientReadyReporter& ClientReadyReporter::instance() { return tk::EngineContext::current().get<ClientReadyReporter>(); }

void ClientReadyReporter::report(std::int64_t type, std::int64_t id, std::int64_t width, std::int64_t height,
                                 std::int64_t displayWidth, std::int64_t displayHeight, std::int64_t zoom,
                                 std::int64_t insetTop, bool touchEnabled) {
  const std::int64_t key = WidgetKey::of(type, id);
  const auto last = lastSent_.find(key);
  // isFirst is part of the comparison below. A second report with unchanged values therefore still
  // differs from the first and is sent with isFirst false; a third is dropped.
  const bool isFirst = last == lastSent_.end();
  ClientReadyFields fields{.width = width,
                           .height = height,
                           .isFirst = isFirst,
                           .displayWidth = displayWidth,
                           .displayHeight = displayHeight,
                           .zoom = zoom,
                           .insetTop = insetTop,
                           .wireFingerprint = wireFingerprint(),
                           .targetPlatform = kTargetPlatform,
                           .appearance = appearance_ ? appearance_() : systemAppearance(),
                           .touchEnabled = touchEnabled};
  if (!isFirst && last->second == fields) return;
  lastSent_[key] = fields;
  tk::logLine("[ClientReady] " + std::to_string(type) + "/" + std::to_string(id) + " isFirst=" +
              (isFirst ? "true" : "false") + " size=" + std::to_string(width) + "x" + std::to_string(height) +
              " monitor=" + std::to_string(displayWidth) + "x" + std::to_string(displayHeight));
  if (isFirst) BootTrace::mark("clientReady.sent");
  sendWire(type, id, fields);
}

// With the entry gone, even an unchanged body is sent again.
void ClientReadyReporter::restart(std::int64_t type, std::int64_t id) { lastSent_.erase(WidgetKey::of(type, id)); }

// ---- sizes ----

std::optional<tk::Size> currentSwtViewSize(const tk::View* view) {
  if (view == nullptr) view = appView();
  if (view == nullptr) return std::nullopt;
  const double scale = appScaleNotifier().value();
  const tk::Size logical = view->logicalSize();
  const double width = logical.width / scale;
  const double height = logical.height / scale;
  if (!usable(width) || !usable(height)) return std::nullopt;
  // A logical height of 900 at scale 1.25 is 720; an inset of 30 leaves 690. When the inset would
  // use up the whole height, the full height is reported instead, so the result isn't zero or
  // negative for that reason.
  const double belowInset = height - csdContentInsetTop();
  return tk::Size(static_cast<double>(rounded(width)),
                  static_cast<double>(rounded(belowInset > 0 ? belowInset : height)));
}

void sendWindowSizedClientReady(std::string_view name, std::int64_t id, const tk::View* view,
                                std::optional<tk::Size> sizeOverride) {
  const std::optional<tk::Size> content = sizeOverride ? sizeOverride : currentSwtViewSize(view);
  const std::optional<tk::Size> monitor = monitorSize(view);
  // Unknown sizes are handled differently: content falls back to the default size, while an
  // unknown monitor is sent as 0 x 0.
  ClientReadyReporter::instance().report(WidgetKey::typeOf(name), id, rounded(content ? content->width : kDefaultWidth),
                                         rounded(content ? content->height : kDefaultHeight),
                                         monitor ? rounded(monitor->width) : 0, monitor ? rounded(monitor->height) : 0,
                                         monitorZoomPercent(), rounded(csdContentInsetTop()), true);
}

// ---- viewport observation ----

void observeViewportChanges(std::function<void()> callback) {
  const std::shared_ptr<ResizeReports> reports = ResizeReports::pacedByFrames(callback);
  tk::WidgetsBinding& binding = tk::WidgetsBinding::instance();
  // Metrics changes have a single handler, so the one already set is wrapped and runs first;
  // without that it would be lost. The captured pointer also keeps reports alive after this
  // function returns.
  binding.setOnMetricsChanged([previous = binding.onMetricsChanged(), reports] {
    if (previous) previous();
    reports->changed();
  });
  // This call and the post-frame one go straight to the callback, outside the pacing.
  callback();
  binding.addPostFrameCallback([callback](tk::Micros) { callback(); });
  // Requests a frame, so the post-frame callback needn't wait for something else to cause one.
  binding.scheduleFrame();
}

// ---- window metrics ----

WindowMetricsReporter::WindowMetricsReporter(std::string name, std::int64_t id, std::function<tk::View*()> view)
    : name_(std::move(name)), id_(id), view_(std::move(view)) {
  (void)WidgetKey::of(WidgetKey::typeOf(name_), id_);  // a bad name or id fails before the reporter joins
  WindowMetricsAccess& access = WindowMetricsAccess::of();
  // Must come before observeViewportChanges() below, which calls back at once and would otherwise
  // miss this reporter.
  access.live.push_back(this);
  // Later reporters missed the calls made when the observation began, so they repeat them for
  // themselves: one send now and one after the next frame.
  if (access.installed) {
    sendCurrentSize();
    tk::WidgetsBinding& binding = tk::WidgetsBinding::instance();
    binding.addPostFrameCallback(life_.guard([this](tk::Micros) { sendCurrentSize(); }));
    binding.scheduleFrame();
  } else {
    access.installed = true;
    VintraCommService::onReconnect(
        [] { WindowMetricsAccess::of().forEachLive(WindowMetricsAccess::sendAfterReconnect); });
    observeViewportChanges([] { WindowMetricsAccess::of().forEachLive(WindowMetricsAccess::sendCurrentSize); });
  }
  // Both listeners capture this, so their ids are kept for dispose() to remove them.
  versionListener_ = configFlagsVersion().addListener([this] { sendCurrentSize(); });
  scaleListener_ = appScaleNotifier().addListener([this] { sendCurrentSize(); });
}

WindowMetricsReporter::~WindowMetricsReporter() { dispose(); }

void WindowMetricsReporter::dispose() {
  // Makes a second call harmless, such as the destructor's after an explicit dispose().
  if (!life_.alive()) return;
  life_.end();
  // A reporter may outlive its engine's context at shutdown.
  tk::EngineContext* context = tk::EngineContext::currentOrNull();
  if (context == nullptr) return;
  if (auto* access = context->find<WindowMetricsAccess>()) {
    access->live.erase(std::remove(access->live.begin(), access->live.end(), this), access->live.end());
  }
  if (versionListener_) configFlagsVersion().removeListener(*versionListener_);
  if (scaleListener_) appScaleNotifier().removeListener(*scaleListener_);
  versionListener_.reset();
  scaleListener_.reset();
}

void WindowMetricsReporter::sendCurrentSize() {
  // A changed scale notifies its listeners, this one among them, which send.
  if (refreshAppScale()) return;
  const tk::View* view = view_ ? view_() : nullptr;
  const std::optional<tk::Size> size = currentSwtViewSize(view);
  // With no size known nothing is sent, so the default size can't replace a real one reported
  // earlier.
  if (size) sendWindowSizedClientReady(name_, id_, view, size);
}

void WindowMetricsReporter::sendAfterReconnect() {
  // The host may have lost its state, so the next body must go out as a first one even if nothing
  // changed. Unlike sendCurrentSize(), this sends the default size when the view has none.
  ClientReadyReporter::instance().restart(WidgetKey::typeOf(name_), id_);
  sendWindowSizedClientReady(name_, id_, view_ ? view_() : nullptr);
}

// ---- start-up ----

void sendClientReady(std::string_view name, std::int64_t id, bool sendWindowSize) {
  if (!sendWindowSize) {
    VintraCommService::sendTo(WidgetKey::typeOf(name), id, ClientReadyReporter::kChannel);
    return;
  }
  tk::WidgetsBinding& binding = tk::WidgetsBinding::instance();
  // The name is copied because the caller's string_view may no longer be valid when the frame
  // ends.
  binding.addPostFrameCallback(
      [name = std::string(name), id](tk::Micros) { sendWindowSizedClientReady(name, id, nullptr); });
  binding.scheduleFrame();
}

}  // namespace kestrel
