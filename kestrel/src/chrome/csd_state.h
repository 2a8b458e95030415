// The client-side decoration state of each native window and the calls that
// act on it.
//
// CsdWindow holds what the decorations draw (maximized, full screen, active,
// title) and the bounds to restore; CsdWindowScope publishes an extra
// window's state to its subtree (the primary window needs none). The window
// functions tell the host of maximize, restore and full screen as SWT window
// events on the Display type, unless the configuration maximizes directly;
// moving, resizing, minimizing and closing always go to the native window
// through its method channel (VintraWindow), whose native side reports the
// window's real state back ("active", "fullScreen", "maximized", "frame").
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kestrel/src/comm/comm_ws.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/services/method_channel.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

// A window's frame on the screen, in logical pixels.
struct WindowFrame {
  int64_t x = 0;
  int64_t y = 0;
  int64_t width = 0;
  int64_t height = 0;
  bool operator==(const WindowFrame&) const = default;
};

class CsdWindow {
 public:
  explicit CsdWindow(std::optional<std::string> channel = std::nullopt, std::optional<int64_t> widgetId = std::nullopt);
  CsdWindow(const CsdWindow&) = delete;
  CsdWindow& operator=(const CsdWindow&) = delete;
  ~CsdWindow();

  // The primary window's state, per engine, for the engine's life.
  static CsdWindow& primary();
  // The window of the nearest CsdWindowScope (with a dependency on it),
  // else the primary window.
  static CsdWindow& of(tk::BuildContext& context);

  // None means "dev.vintra.swt/window".
  const std::optional<std::string>& channel() const { return channel_; }
  // None: the window shows no host widget and sends no window events.
  const std::optional<int64_t>& widgetId() const { return widgetId_; }
  void setWidgetId(int64_t id) { widgetId_ = id; }

  tk::ValueNotifier<bool> maximized{false};  // true while full screen too
  tk::ValueNotifier<bool> fullScreen{false};
  tk::ValueNotifier<bool> active{true};
  tk::ValueNotifier<std::u16string> title{u""};
  // Sent with the next WinRestore.
  std::optional<WindowFrame> restoreBounds;
  // The frame the native side last reported while the window was neither
  // maximized nor full screen: where the window was before it maximized.
  std::optional<WindowFrame> normalFrame;

  // Installs the native side's state handler on the channel and, with a
  // widget id, the host's WinFullScreenState handler.
  void attach();
  void detach();
  bool attached() const { return attached_; }
  void dispose();

 private:
  friend void csdListenFullScreenState(int64_t widgetId, CsdWindow& window);

  std::optional<std::string> channel_;
  std::optional<int64_t> widgetId_;
  bool attached_ = false;
  std::optional<ListenToken> fullScreenState_;
  int64_t fullScreenStateId_ = 0;  // the widget id that handler listens at
  // What the channel and host handlers hold, so that they outlive the window
  // harmlessly.
  std::shared_ptr<CsdWindow*> self_ = std::make_shared<CsdWindow*>(this);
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

// The primary window's title notifier, which the Display root sets.
tk::ValueNotifier<std::u16string>& csdWindowTitle();
// The id of the shell that the primary window shows as its main shell, set
// by the Display root; an own menu strip follows it.
tk::ValueNotifier<std::optional<int64_t>>& csdMainShellId();

// Window state functions; the window is always the last argument.
void csdSetMaximized(bool maximized, CsdWindow& window);
void csdToggleMaximize(CsdWindow& window);
void csdSetFullScreen(bool fullScreen, CsdWindow& window);
void csdMinimize(CsdWindow& window);
void csdClose(CsdWindow& window);
void csdListenFullScreenState(int64_t widgetId, CsdWindow& window);
void csdApplyFullScreenState(bool fullScreen, CsdWindow& window);
void csdReportWindowFullScreen(bool fullScreen, CsdWindow& window);

// Calls on a native window's method channel (none: "dev.vintra.swt/window").
// None waits for the answer; a missing handler or an error answer is
// ignored.
struct VintraWindow {
  using Channel = std::optional<std::string>;
  static void beginMove(const Channel& channel);
  // edge: "TOP", "BOTTOM", "LEFT", "RIGHT", "TOP_LEFT", "TOP_RIGHT",
  // "BOTTOM_LEFT" or "BOTTOM_RIGHT".
  static void beginResize(const std::string& edge, const Channel& channel);
  static void minimize(const Channel& channel);
  static void maximize(const Channel& channel);
  static void restore(const Channel& channel);
  static void close(const Channel& channel);
  // Whether the window manager draws the window's own decorations: off
  // while the renderer draws them.
  static void setDecorated(bool decorated, const Channel& channel);

  // The native side's calls: "active" and "fullScreen" with a truth value,
  // "maximized" with the window's real state, "frame" with {"x", "y",
  // "width", "height"}.
  struct StateListeners {
    std::function<void(bool)> active;
    std::function<void(bool)> fullScreen;
    std::function<void(bool)> maximized;
    std::function<void(const WindowFrame&)> frame;
  };
  static void installWindowStateListeners(StateListeners listeners, const Channel& channel);
  static void removeWindowStateListeners(const Channel& channel);

  static const std::string kDefaultChannel;  // "dev.vintra.swt/window"
};

}  // namespace kestrel
