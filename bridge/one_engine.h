// The shared engine: the first "Display" window starts one engine whose
// primary view it shows, and every "Shell" window opened while that engine
// runs shows another view of it instead of starting an engine of its own.
// The registry serves the views channel ("dev.vintra.swt/views"), on which
// the renderer asks which windows exist ("multiView") and hears of windows
// that open and close, and routes the engine's messages to the window whose
// channel they name. The engine stops with the last window that shows one
// of its views. Platform thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/renderer_bundle.h"

namespace quillon {

class DisplayWindowController;

struct WindowRecord {
  std::int64_t viewId = 0;
  std::string widgetName;
  std::int64_t widgetId = 0;
  std::string channel;
};

class OneEngine {
 public:
  static constexpr const char* kViewsChannel = "dev.vintra.swt/views";
  static constexpr const char* kName = "tessel";

  static OneEngine& instance();

  bool running() const { return engine_ != nullptr; }
  kestrel_engine* engine() const { return engine_; }
  const RendererBundle* bundle() const { return bundle_; }

  // Starts the shared engine with its primary view; none when the renderer
  // offers no multi-view (logged to the system log) or does not start.
  // `frame` is the primary view's frame callback, whose user `frameUser`
  // keeps alive for as long as the engine runs, which may be longer than
  // the primary's window; messages on every channel go through route.
  kestrel_engine* start(const RendererBundle& bundle, const std::vector<std::string>& arguments,
                        const kestrel_view_config& view, const kestrel_embedder& frame,
                        std::weak_ptr<DisplayWindowController> primary, std::shared_ptr<void> frameUser);

  // A view of the running engine for a "Shell" window; its window channel
  // is listened to and routed to `window`. None when no view could be made.
  std::optional<std::int64_t> addView(const kestrel_view_config& view, const kestrel_embedder& frame,
                                      std::weak_ptr<DisplayWindowController> window);
  // The view's window is set up: its record is kept and announced ("opened").
  void announce(const WindowRecord& record);
  // The view's window goes: "closed", then the view leaves the engine.
  void closed(std::int64_t viewId);
  // The primary view's window goes.
  void stopped();

  // Which window context has the keyboard focus, checked once after the
  // focus settles. Our engine has no application-activity notices, so
  // only the last state is kept.
  void keyWindowChanged();
  std::optional<bool> lastActive() const { return lastActive_; }

  // Tests: every "opened" and "closed" told to the renderer, as "opened 1".
  void observe(std::function<void(const std::string&)> observer) { observer_ = std::move(observer); }

 private:
  OneEngine() = default;
  static void message(void* user, const char* channel, const std::uint8_t* bytes, std::size_t size,
                      std::uint64_t token);
  void route(const std::string& channel, const std::vector<std::uint8_t>& message, std::uint64_t token);
  void answerViews(const std::vector<std::uint8_t>& message, std::uint64_t token);
  void tell(const std::string& what, std::int64_t viewId, const std::vector<std::uint8_t>& call);
  void stopIfUnused();

  const RendererBundle* bundle_ = nullptr;
  kestrel_engine* engine_ = nullptr;
  std::weak_ptr<DisplayWindowController> primary_;
  std::shared_ptr<void> primaryFrameUser_;
  bool hasPrimary_ = false;
  // Window channels to the contexts that answer them, the primary's among them.
  std::map<std::string, std::weak_ptr<DisplayWindowController>> channels_;
  std::vector<std::int64_t> views_;  // the shell views on the engine
  std::map<std::int64_t, WindowRecord> windows_;
  std::optional<bool> lastActive_;
  bool activeCheckPending_ = false;
  std::function<void(const std::string&)> observer_;
};

}  // namespace quillon
