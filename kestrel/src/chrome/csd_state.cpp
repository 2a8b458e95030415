/*
 * Keeps each window's title, active, maximized and full-screen state and passes changes between
 * the native window, the host and the widgets. Native reports arrive on a method channel and host
 * messages through VintraCommService; attach connects both and detach disconnects them. Requests
 * leave by the same two routes, and csdSetMaximized chooses between them by the configured mode.
 * Full screen counts as maximized throughout, so while it lasts the native maximized and frame
 * reports are ignored.
 */
#include "kestrel/src/chrome/csd_state.h"

#include <utility>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/models/rectangle.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/log.h"
#include "toolkit/foundation/loop.h"
#include "toolkit/services/binary_messenger.h"

namespace kestrel {

namespace {

// A type of its own, since EngineContext finds its objects by type; this one holds the window that
// CsdWindow::primary returns.
struct PrimaryCsdWindow {
  CsdWindow window;
};

struct MainShellOfWindow {
  tk::ValueNotifier<std::optional<int64_t>> id{std::nullopt};
};

// Stands in for the bounds to restore before anything was maximized.
constexpr WindowFrame kDefaultRestoreBounds{100, 100, 1100, 800};

// Makes a new channel object on each call. Name and messenger are what tie calls together, so a
// handler set through one object can be removed through another.
tk::MethodChannel channelFor(const VintraWindow::Channel& channel) {
  return tk::MethodChannel(channel.value_or(VintraWindow::kDefaultChannel), tk::EngineMessengers::instance().renderer);
}

// Nothing waits for the answer: a missing handler or an error answer only
// comes back as reply bytes nobody reads.
void invoke(std::string method, const VintraWindow::Channel& channel, tk::StandardValue arguments = {}) {
  channelFor(channel).notify(std::move(method), std::move(arguments));
}

std::optional<WindowFrame> frameOf(const tk::StandardValue& value) {
  if (!value.is<tk::StandardMap>()) return std::nullopt;
  WindowFrame frame;
  for (auto [key, field] : {std::pair{"x", &frame.x}, std::pair{"y", &frame.y}, std::pair{"width", &frame.width},
                            std::pair{"height", &frame.height}}) {
    const tk::StandardValue& entry = value[key];
    if (!entry.is<int64_t>()) return std::nullopt;
    *field = entry.as<int64_t>();
  }
  return frame;
}

// An unset csd_maximize counts as direct; any other value than direct sends the request to the
// host, provided the window has a widget id.
bool directMaximize() {
  const auto& mode = getConfigFlags()->csd_maximize;
  return !mode || *mode == u"direct";
}

VRectangle rectangleOf(const WindowFrame& frame) {
  VRectangle r;
  r.x = frame.x;
  r.y = frame.y;
  r.width = frame.width;
  r.height = frame.height;
  return r;
}

void sendWindowEvent(const CsdWindow& window, int64_t event, const WirePayload& body = {}) {
  // Without a widget id there is nobody to address, so the event is dropped silently.
  if (window.widgetId()) VintraCommService::sendTo(type::kDisplay, *window.widgetId(), event, body);
}

}  // namespace

const std::string VintraWindow::kDefaultChannel = "dev.vintra.swt/window";

CsdWindow::CsdWindow(std::optional<std::string> channel, std::optional<int64_t> widgetId)
    : channel_(std::move(channel)), widgetId_(widgetId) {}

CsdWindow::~CsdWindow() = default;

CsdWindow& CsdWindow::primary() { return tk::EngineContext::current().get<PrimaryCsdWindow>().window; }

CsdWindow& CsdWindow::of(tk::BuildContext& context) {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<CsdWindowScope>();
  // A scope without a window falls back to the primary one, just as a missing scope does.
  return scope != nullptr && scope->window() ? *scope->window() : primary();
}

void CsdWindow::attach() {
  // A second call does nothing until detach clears the flag, after which the window can be
  // attached again.
  if (attached_) return;
  attached_ = true;
  // The handlers may outlive a window that is dropped without detaching.
  const std::weak_ptr<CsdWindow*> self = self_;
  VintraWindow::StateListeners listeners;
  listeners.active = [self](bool value) {
    if (const auto w = self.lock()) (*w)->active.setValue(value);
  };
  listeners.fullScreen = [self](bool value) {
    // Only tells the host and leaves the notifiers alone; they change when the host answers with
    // its full-screen state or when csdSetFullScreen is called.
    if (const auto w = self.lock()) csdReportWindowFullScreen(value, **w);
  };
  listeners.maximized = [self](bool value) {
    const auto w = self.lock();
    // Full screen implies maximized whatever the window manager says.
    if (w && !(*w)->fullScreen.value()) (*w)->maximized.setValue(value);
  };
  listeners.frame = [self](const WindowFrame& frame) {
    const auto w = self.lock();
    // Frames of a maximized or full-screen window are skipped, so normalFrame stays the last
    // normal one, which csdSetMaximized sends as the bounds to restore.
    if (w && !(*w)->maximized.value() && !(*w)->fullScreen.value()) (*w)->normalFrame = frame;
  };
  VintraWindow::installWindowStateListeners(std::move(listeners), channel_);
  if (widgetId_) csdListenFullScreenState(*widgetId_, *this);
}

void CsdWindow::detach() {
  if (!attached_) return;
  attached_ = false;
  VintraWindow::removeWindowStateListeners(channel_);
  if (fullScreenState_) {
    // Removal needs the id the subscription was made with, hence the stored fullScreenStateId_.
    VintraCommService::remove(type::kDisplay, fullScreenStateId_, channel::kWinFullScreenState, *fullScreenState_);
    fullScreenState_.reset();
  }
}

void CsdWindow::dispose() { detach(); }

tk::ValueNotifier<std::u16string>& csdWindowTitle() { return CsdWindow::primary().title; }

tk::ValueNotifier<std::optional<int64_t>>& csdMainShellId() {
  return tk::EngineContext::current().get<MainShellOfWindow>().id;
}

void csdSetMaximized(bool maximized, CsdWindow& window) {
  // Restoring a full-screen window means leaving full screen first; that clears both flags, so no
  // separate restore is sent.
  if (!maximized && window.fullScreen.value()) {
    csdSetFullScreen(false, window);
    return;
  }
  if (window.widgetId() && !directMaximize()) {
    // The host acts on the event; the native side's report still wins later.
    window.maximized.setValue(maximized);
    if (maximized) {
      // The same bounds go out twice: with a normal frame of 50, 60, 900, 700, maximizing stores
      // and sends it, and the later restore sends it again. With no frame seen yet, an empty one
      // is stored, and the default bounds serve only a restore with nothing stored.
      window.restoreBounds = window.normalFrame.value_or(WindowFrame{});
      sendWindowEvent(window, channel::kWinMaximize, rectangleOf(*window.restoreBounds));
    } else {
      sendWindowEvent(window, channel::kWinRestore, rectangleOf(window.restoreBounds.value_or(kDefaultRestoreBounds)));
    }
    return;
  }
  // Direct: the notifier follows the native "maximized" report, so a window
  // manager that does nothing leaves the glyph as it is.
  tk::Loop::current().startTimer(0, [maximized, channel = window.channel()] {
    if (maximized) {
      VintraWindow::maximize(channel);
    } else {
      VintraWindow::restore(channel);
    }
  });
}

// In full screen maximized is true as well, so the toggle asks for false and csdSetMaximized
// leaves full screen.
void csdToggleMaximize(CsdWindow& window) { csdSetMaximized(!window.maximized.value(), window); }

void csdSetFullScreen(bool fullScreen, CsdWindow& window) {
  // Both flags move together, so leaving full screen also clears maximized, even if the window was
  // maximized before; a later native report can set it again.
  window.maximized.setValue(fullScreen);
  window.fullScreen.setValue(fullScreen);
  sendWindowEvent(window, fullScreen ? channel::kWinFullScreen : channel::kWinExitFullScreen);
}

void csdMinimize(CsdWindow& window) { VintraWindow::minimize(window.channel()); }
void csdClose(CsdWindow& window) { VintraWindow::close(window.channel()); }

void csdListenFullScreenState(int64_t widgetId, CsdWindow& window) {
  // A window holds one subscription at a time, so an earlier one is removed before its id and
  // handle are overwritten.
  if (window.fullScreenState_) {
    VintraCommService::remove(type::kDisplay, window.fullScreenStateId_, channel::kWinFullScreenState,
                              *window.fullScreenState_);
  }
  const std::weak_ptr<CsdWindow*> self = window.self_;
  window.fullScreenStateId_ = widgetId;
  window.fullScreenState_ =
      VintraCommService::on(type::kDisplay, widgetId, channel::kWinFullScreenState, [self](const TaggedValue& message) {
        const TaggedValue* fullScreen = message.find("fullScreen");
        const auto w = self.lock();
        // A message without a boolean fullScreen, or one for a window that is gone, changes
        // nothing.
        if (w && fullScreen != nullptr && fullScreen->isBool()) csdApplyFullScreenState(fullScreen->asBool(), **w);
      });
}

void csdApplyFullScreenState(bool fullScreen, CsdWindow& window) {
  // Unlike csdSetFullScreen this sends no event, so a state that came from the host is not echoed
  // back to it.
  if (fullScreen == window.fullScreen.value() && fullScreen == window.maximized.value()) return;
  window.fullScreen.setValue(fullScreen);
  window.maximized.setValue(fullScreen);
}

void csdReportWindowFullScreen(bool fullScreen, CsdWindow& window) {
  sendWindowEvent(window, fullScreen ? channel::kWinDidEnterFullScreen : channel::kWinDidExitFullScreen);
}

void VintraWindow::beginMove(const Channel& channel) { invoke("beginMove", channel); }
void VintraWindow::beginResize(const std::string& edge, const Channel& channel) {
  invoke("beginResize", channel, tk::StandardMap{{std::string("edge"), edge}});
}
void VintraWindow::minimize(const Channel& channel) { invoke("minimize", channel); }
void VintraWindow::maximize(const Channel& channel) { invoke("maximize", channel); }
void VintraWindow::restore(const Channel& channel) { invoke("restore", channel); }
void VintraWindow::close(const Channel& channel) { invoke("close", channel); }
void VintraWindow::setDecorated(bool decorated, const Channel& channel) {
  invoke("setDecorated", channel, tk::StandardMap{{std::string("decorated"), decorated}});
}

// A listener left unset is skipped. Every call, unknown methods included, is answered with an
// empty value, and a malformed frame is logged and dropped without an error reply.
void VintraWindow::installWindowStateListeners(StateListeners listeners, const Channel& channel) {
  channelFor(channel).setMethodCallHandler(
      [listeners = std::move(listeners)](const tk::MethodCall& call) -> tk::Future<tk::StandardValue> {
        // Anything but exactly true counts as false.
        const bool truth = call.arguments == tk::StandardValue(true);
        if (call.method == "active") {
          if (listeners.active) listeners.active(truth);
        } else if (call.method == "fullScreen") {
          if (listeners.fullScreen) listeners.fullScreen(truth);
        } else if (call.method == "maximized") {
          if (listeners.maximized) listeners.maximized(truth);
        } else if (call.method == "frame") {
          if (const auto frame = frameOf(call.arguments)) {
            if (listeners.frame) listeners.frame(*frame);
          } else {
            tk::logLine("Window frame ignored: not a map of integers x, y, width and height");
          }
        }
        return tk::Future<tk::StandardValue>::value(tk::StandardValue());
      });
}

void VintraWindow::removeWindowStateListeners(const Channel& channel) {
  channelFor(channel).setMethodCallHandler(nullptr);
}

}  // namespace kestrel
