/*
 * Keeps the record of the engine's native windows in step with the embedder. ask() installs the
 * channel handler, sends the engine id and takes the primary view and the open windows from the
 * answer; later "opened" and "closed" calls go through onCall(). Both routes work on the same
 * list, keyed by view id, and call the listeners after a change. Start-up can wait in
 * primaryViewAppeared(), which finds nothing until ask() has stored the primary id.
 */
#include "kestrel/src/app/window_views.h"

#include <algorithm>
#include <memory>

#include "kestrel/src/config/app_view.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/log.h"
#include "toolkit/services/binary_messenger.h"
#include "toolkit/services/method_channel.h"

namespace kestrel {

namespace {

tk::MethodChannel viewsChannel() {
  return tk::MethodChannel(WindowViews::kChannel, tk::EngineMessengers::instance().renderer);
}

// Other number types are not converted, so a view id sent as a double counts as missing.
std::optional<int64_t> intOf(const tk::StandardValue& value) {
  if (value.is<int64_t>()) return value.as<int64_t>();
  return std::nullopt;
}

std::optional<std::string> textOf(const tk::StandardValue& value) {
  if (value.is<std::string>()) return value.as<std::string>();
  return std::nullopt;
}

// Completes after the end of the next frame.
tk::Future<void> frameEnded() {
  tk::Completer<void> ended;
  tk::WidgetsBinding& binding = tk::WidgetsBinding::instance();
  binding.addPostFrameCallback([ended](tk::Micros) mutable { ended.complete(); });
  binding.scheduleFrame();
  return ended.future();
}

tk::Future<tk::StandardValue> replyAfterTwoFrames() {
  // The second frame is asked for only when the first has ended, so the two cannot fall together.
  co_await frameEnded();
  co_await frameEnded();
  co_return tk::StandardValue();
}

}  // namespace

WindowViews& WindowViews::instance() { return tk::EngineContext::current().get<WindowViews>(); }

std::optional<WindowView> WindowViews::windowOf(const tk::StandardValue& map) {
  if (!map.is<tk::StandardMap>()) return std::nullopt;
  const auto viewId = intOf(map["viewId"]);
  const auto widgetId = intOf(map["widgetId"]);
  const auto widgetName = textOf(map["widgetName"]);
  const auto channel = textOf(map["channel"]);
  // One missing or mistyped field rejects the whole window, so a listed record has all four values
  // from the embedder.
  if (!viewId || !widgetId || !widgetName || !channel) return std::nullopt;
  return WindowView{*viewId, *widgetName, *widgetId, *channel};
}

tk::Future<void> WindowViews::ask() {
  tk::MethodChannel channel = viewsChannel();
  if (!handlerSet_) {
    // Installed first, so that an "opened" sent at once is not lost.
    handlerSet_ = true;
    channel.setMethodCallHandler([this](const tk::MethodCall& call) { return onCall(call.method, call.arguments); });
  }
  tk::StandardValue answer;
  try {
    const int64_t engineId = tk::EngineContext::current().engine().id();
    const tk::StandardMap arguments{{tk::StandardValue(std::string("engineId")), tk::StandardValue(engineId)}};
    tk::Future<tk::StandardValue> reply = channel.invokeMethod(std::string("multiView"), arguments);
    // Calls from the embedder can arrive during this wait. A window reported both ways is not
    // doubled, because open() matches on the view id.
    answer = co_await reply;
  } catch (const tk::MissingPluginException&) {
    co_return;  // no embedder: single view
  } catch (const tk::PlatformException&) {
    co_return;
  }
  if (!answer.is<tk::StandardMap>()) co_return;
  const auto primary = intOf(answer["primary"]);
  if (!primary) co_return;
  primaryId_ = *primary;
  setPrimaryViewId(primaryId_);
  const tk::StandardValue& windows = answer["windows"];
  if (!windows.is<tk::StandardList>()) co_return;
  for (const auto& entry : windows.as<tk::StandardList>()) {
    if (const auto window = windowOf(entry)) open(*window);
  }
}

tk::Future<tk::StandardValue> WindowViews::onCall(const std::string& method, const tk::StandardValue& arguments) {
  if (method == "opened") {
    if (const auto window = windowOf(arguments)) open(*window);
  } else if (method == "closed" && arguments.is<tk::StandardMap>()) {
    const auto viewId = intOf(arguments["viewId"]);
    const auto it = std::find_if(windows_.begin(), windows_.end(),
                                 [&](const WindowView& w) { return viewId && w.viewId == *viewId; });
    // An unknown view id is answered with null at once; the two-frame wait applies when a record
    // is really removed.
    if (it != windows_.end()) {
      // Removed before notify(), so that listeners see the list without it; the frames counted for
      // the reply start after they have run.
      windows_.erase(it);
      notify();
      return replyAfterTwoFrames();
    }
  }
  return tk::Future<tk::StandardValue>::value(tk::StandardValue());
}

void WindowViews::open(const WindowView& window) {
  const auto it =
      std::find_if(windows_.begin(), windows_.end(), [&](const WindowView& w) { return w.viewId == window.viewId; });
  if (it != windows_.end()) {
    *it = window;  // a second "opened" replaces the record in its place
  } else {
    windows_.push_back(window);
  }
  notify();
}

tk::View* WindowViews::primaryView() const {
  return primaryId_ ? tk::WidgetsBinding::instance().viewById(*primaryId_) : nullptr;
}

tk::Future<tk::View*> WindowViews::primaryViewAppeared(tk::Micros limit) {
  tk::Loop& loop = tk::Loop::current();
  // Fixed once, so wake-ups do not stretch the limit: 5,000,000 from time 1,000,000 ends at
  // 6,000,000. The loop tests the view before the deadline, so even a limit of 0 returns a view
  // that is already there.
  const tk::Micros deadline = loop.nowMicros() + limit;
  while (true) {
    if (tk::View* view = primaryView()) co_return view;
    if (loop.nowMicros() >= deadline) {
      tk::logLine("[views] the primary view " + std::to_string(primaryId_.value_or(0)) + " did not appear within " +
                  std::to_string(limit / 1000) + " ms; starting without it");
      co_return nullptr;
    }
    // A frame or the deadline, whichever comes first.
    auto woken = std::make_shared<tk::Completer<void>>();
    // Frame and timer can both fire, so the later one must find the completer done and leave it.
    // The shared pointer keeps it alive for a frame callback that runs after this coroutine has
    // ended.
    auto wake = [woken] {
      if (!woken->isCompleted()) woken->complete();
    };
    tk::WidgetsBinding::instance().addPostFrameCallback([wake](tk::Micros) { wake(); });
    tk::WidgetsBinding::instance().scheduleFrame();
    const tk::TimerHandle timer = loop.startTimer(deadline - loop.nowMicros(), wake);
    co_await woken->future();
    timer->cancel();
  }
}

tk::View* WindowViews::appView() const { return kestrel::appView(); }

int WindowViews::addListener(std::function<void()> listener) {
  // Counted up before use, so the first id is 1.
  listeners_.emplace_back(++nextListener_, std::move(listener));
  return nextListener_;
}

void WindowViews::removeListener(int id) {
  std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void WindowViews::notify() {
  const auto listeners = listeners_;  // a listener may remove itself
  // Because the loop runs over a copy, a listener removed by another one in this round is still
  // called in it.
  for (const auto& [id, listener] : listeners) listener();
}

}  // namespace kestrel
