// Client-side decorations, in the least form start-up and the app root use:
// the decoration state of a native window (its window channel and widget
// id), the scope that publishes it, the decorated shell scaffold, and the
// translucent-chrome switch. The decorations themselves (title bar, window
// buttons) come with the desktop chrome.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "kestrel/src/theme/core/theme_core.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

class CsdWindow {
 public:
  CsdWindow(std::optional<std::string> channel, std::optional<int64_t> widgetId)
      : channel_(std::move(channel)), widgetId_(widgetId) {}

  // The primary window's state, per engine.
  static CsdWindow& primary();

  const std::optional<std::string>& channel() const { return channel_; }
  const std::optional<int64_t>& widgetId() const { return widgetId_; }
  void setWidgetId(int64_t id) { widgetId_ = id; }
  void setChannel(std::string channel) { channel_ = std::move(channel); }

  void attach() { attached_ = true; }
  void detach() { attached_ = false; }
  bool attached() const { return attached_; }
  void dispose() { detach(); }

 private:
  std::optional<std::string> channel_;
  std::optional<int64_t> widgetId_;
  bool attached_ = false;
};

class CsdWindowScope final : public tk::InheritedWidget {
 public:
  CsdWindowScope(std::shared_ptr<CsdWindow> window, tk::WidgetPtr child, tk::KeyPtr key = nullptr)
      : InheritedWidget(std::move(child), std::move(key)), window_(std::move(window)) {}
  const std::shared_ptr<CsdWindow>& window() const { return window_; }
  bool updateShouldNotify(const tk::InheritedWidget& old) const override {
    return static_cast<const CsdWindowScope&>(old).window_ != window_;
  }

 private:
  std::shared_ptr<CsdWindow> window_;
};

// The id of the shell that the primary window shows as its main shell, set
// by the Display root; an own menu strip follows it.
tk::ValueNotifier<std::optional<int64_t>>& csdMainShellId();

// The decorated scaffold around a window's content.
tk::WidgetPtr CsdShell(tk::WidgetPtr child);

// Translucent window chrome: the user's override (a notifier the app root
// listens to), else the configuration's translucent_window; false once the
// platform refused.
class TranslucentChrome {
 public:
  static TranslucentChrome& instance();
  tk::ValueNotifier<std::optional<bool>> userOverride;
  bool platformRefused = false;
  std::optional<bool> lastAsked;
};

bool translucentChrome(bool configTranslucentWindow);
// Asks the native window for translucency when the wanted state changed.
void applyTranslucentWindow(bool wanted);
ThemeData translucentChromeTheme(const ThemeData& data);

}  // namespace kestrel
