// The engine's native windows: which view is the primary one and which extra
// windows are open, as the embedder reports them on "dev.vintra.swt/views".
// Start-up asks once ("multiView"); later the embedder calls "opened" with
// one window map and "closed" with a view id, which is answered only after
// two frames have ended, so that the window's content is gone before the
// embedder tears the view down. Without an embedder that answers, the
// engine has one view of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/foundation/future.h"
#include "toolkit/foundation/loop.h"
#include "toolkit/services/standard_codec.h"
#include "toolkit/widgets/binding.h"

namespace kestrel {

struct WindowView {
  int64_t viewId = 0;
  std::string widgetName;
  int64_t widgetId = 0;
  std::string channel;
  bool operator==(const WindowView&) const = default;
};

class WindowViews {
 public:
  static constexpr const char* kChannel = "dev.vintra.swt/views";
  // How long start-up waits for a named primary view to exist.
  static constexpr tk::Micros kPrimaryViewWait = 5'000'000;

  static WindowViews& instance();

  // Asks the embedder once; an embedder without a handler, or one that
  // answers with an error, leaves the engine with its single view.
  tk::Future<void> ask();

  std::optional<int64_t> primaryId() const { return primaryId_; }
  tk::View* primaryView() const;
  // The primary view once the toolkit knows it; none when `limit` passes
  // first (logged), so that start-up never waits for ever.
  tk::Future<tk::View*> primaryViewAppeared(tk::Micros limit = kPrimaryViewWait);
  // The primary view when its id is known, else the first view, or none.
  tk::View* appView() const;

  // The open windows in the order they were first recorded.
  const std::vector<WindowView>& windows() const { return windows_; }
  int addListener(std::function<void()> listener);
  void removeListener(int id);

  // A window map as the embedder sends it; none when malformed.
  static std::optional<WindowView> windowOf(const tk::StandardValue& map);

 private:
  tk::Future<tk::StandardValue> onCall(const std::string& method, const tk::StandardValue& arguments);
  void open(const WindowView& window);
  void notify();

  std::optional<int64_t> primaryId_;
  std::vector<WindowView> windows_;
  std::vector<std::pair<int, std::function<void()>>> listeners_;
  int nextListener_ = 0;
  bool handlerSet_ = false;
};

}  // namespace kestrel
