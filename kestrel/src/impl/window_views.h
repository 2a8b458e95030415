// The engine's native windows: which view is the primary one and which extra
// windows are open, as the embedder reports them on "dev.vintra.swt/views".
// Without an embedder that answers, the engine has one view of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/foundation/future.h"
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

  static WindowViews& instance();

  // Asks the embedder once; an embedder without a handler, or one that
  // fails, leaves the engine with its single view.
  tk::Future<void> ask();

  std::optional<int64_t> primaryId() const { return primaryId_; }
  tk::View* primaryView() const;
  // The primary view at once when the toolkit knows it, else after the
  // frame in which it first exists.
  tk::Future<tk::View*> primaryViewAppeared();
  // The primary view when its id is known, else the first view, or none.
  tk::View* appView() const;

  const std::vector<WindowView>& windows() const { return windows_; }
  int addListener(std::function<void()> listener);
  void removeListener(int id);

 private:
  void setWindows(std::vector<WindowView> windows);

  std::optional<int64_t> primaryId_;
  std::vector<WindowView> windows_;
  std::vector<std::pair<int, std::function<void()>>> listeners_;
  int nextListener_ = 0;
  bool handlerSet_ = false;
};

}  // namespace kestrel
