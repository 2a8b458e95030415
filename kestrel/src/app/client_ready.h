// ClientReady (channel 14): each engine tells the host that its widget is
// ready. Window engines send a body describing the window (content and
// monitor size in host units, zoom, decoration inset, wire fingerprint,
// platform, appearance) and send it again whenever a value changes;
// other engines send it once with an empty body.
//
//   ClientReadyReporter      the last body sent per widget; sends changes only
//   WindowMetricsReporter    keeps one window's ClientReady up to date
//   sendClientReady          the start-up announcement of an engine
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kestrel/src/comm/wire_numbers.h"
#include "toolkit/foundation/lifetime.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/painting/geometry.h"

namespace tk {
class View;
}

namespace kestrel {

// What one ClientReady body says.
struct ClientReadyFields {
  std::int64_t width = 0;
  std::int64_t height = 0;
  bool isFirst = false;
  std::int64_t displayWidth = 0;
  std::int64_t displayHeight = 0;
  std::int64_t zoom = 0;
  std::int64_t insetTop = 0;
  std::int64_t wireFingerprint = 0;
  std::string targetPlatform;
  std::string appearance;
  bool touchEnabled = true;
  bool operator==(const ClientReadyFields&) const = default;
};

// One per engine.
class ClientReadyReporter {
 public:
  static constexpr std::int64_t kChannel = channel::kClientReady;
  // The platform the renderer runs on; the host picks its key conventions by it.
  static constexpr const char* kTargetPlatform = "linux";

  static ClientReadyReporter& instance();

  // Sends the body unless it equals the last one sent for (type, id).
  void report(std::int64_t type, std::int64_t id, std::int64_t width, std::int64_t height, std::int64_t displayWidth,
              std::int64_t displayHeight, std::int64_t zoom, std::int64_t insetTop, bool touchEnabled);
  // The next report for (type, id) is a first one again.
  void restart(std::int64_t type, std::int64_t id);
  // Where the appearance text comes from (systemAppearance by default).
  void setAppearanceSource(std::function<std::string()> source) { appearance_ = std::move(source); }

 private:
  std::map<std::int64_t, ClientReadyFields> lastSent_;
  std::function<std::string()> appearance_;
};

// The content size of a view (the app view when null) in host units,
// rounded, less the decorations' top inset; none without a view or size.
std::optional<tk::Size> currentSwtViewSize(const tk::View* view);

// Reports the window of (name, id): the override or the view's content size
// (1280 x 720 when there is none) and the monitor of the view or app view.
// Throws tk::ArgumentError for a name without a type number.
void sendWindowSizedClientReady(std::string_view name, std::int64_t id, const tk::View* view,
                                std::optional<tk::Size> sizeOverride = std::nullopt);

// Calls back at once, at the end of the next frame, and, paced by frames,
// whenever a view's metrics change.
void observeViewportChanges(std::function<void()> callback);

// Keeps the ClientReady of one window content current: on viewport changes,
// new configurations, app-scale changes and reconnects.
class WindowMetricsReporter {
 public:
  WindowMetricsReporter(std::string name, std::int64_t id, std::function<tk::View*()> view);
  ~WindowMetricsReporter();
  WindowMetricsReporter(const WindowMetricsReporter&) = delete;
  WindowMetricsReporter& operator=(const WindowMetricsReporter&) = delete;

  void dispose();
  const std::string& name() const { return name_; }
  std::int64_t id() const { return id_; }

 private:
  friend struct WindowMetricsAccess;
  void sendCurrentSize();
  void sendAfterReconnect();

  std::string name_;
  std::int64_t id_;
  std::function<tk::View*()> view_;
  std::optional<tk::ListenerId> versionListener_;
  std::optional<tk::ListenerId> scaleListener_;
  tk::Lifetime life_;
};

// The engine's announcement: an empty ClientReady to (type of name, id), or
// with sendWindowSize the window-sized one at the end of the next frame.
void sendClientReady(std::string_view name, std::int64_t id, bool sendWindowSize = false);

}  // namespace kestrel
