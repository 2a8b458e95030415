#include "kestrel/src/impl/window_views.h"

#include "kestrel/app_view.h"

#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/log.h"
#include "toolkit/services/binary_messenger.h"
#include "toolkit/services/method_channel.h"

namespace kestrel {

namespace {

tk::MethodChannel viewsChannel() {
  return tk::MethodChannel(WindowViews::kChannel, tk::EngineMessengers::instance().renderer);
}

std::optional<int64_t> intOf(const tk::StandardValue& value) {
  if (value.is<int64_t>()) return value.as<int64_t>();
  return std::nullopt;
}

std::string textOf(const tk::StandardValue& value) { return value.is<std::string>() ? value.as<std::string>() : ""; }

std::vector<WindowView> windowsOf(const tk::StandardValue& list) {
  std::vector<WindowView> out;
  if (!list.is<tk::StandardList>()) return out;
  for (const auto& entry : list.as<tk::StandardList>()) {
    const auto viewId = intOf(entry["viewId"]);
    const auto widgetId = intOf(entry["widgetId"]);
    if (!viewId || !widgetId) continue;
    out.push_back({*viewId, textOf(entry["widgetName"]), *widgetId, textOf(entry["channel"])});
  }
  return out;
}

}  // namespace

WindowViews& WindowViews::instance() { return tk::EngineContext::current().get<WindowViews>(); }

tk::Future<void> WindowViews::ask() {
  tk::MethodChannel channel = viewsChannel();
  if (!handlerSet_) {
    handlerSet_ = true;
    // The embedder tells of windows opening and closing with the same list.
    channel.setMethodCallHandler([this](const tk::MethodCall& call) -> tk::Future<tk::StandardValue> {
      if (call.method != "windows") throw tk::MissingPluginException(call.method);
      setWindows(windowsOf(call.arguments));
      return tk::Future<tk::StandardValue>::value(tk::StandardValue());
    });
  }
  tk::StandardValue answer;
  try {
    const int64_t engineId = tk::EngineContext::current().engine().id();
    const tk::StandardMap arguments{{tk::StandardValue(std::string("engineId")), tk::StandardValue(engineId)}};
    tk::Future<tk::StandardValue> reply = channel.invokeMethod(std::string("multiView"), arguments);
    answer = co_await reply;
  } catch (const std::exception&) {
    co_return;  // no embedder, or it failed: single view
  }
  if (!answer.is<tk::StandardMap>()) co_return;
  const auto primary = intOf(answer["primary"]);
  if (!primary) co_return;
  primaryId_ = *primary;
  setPrimaryViewId(primaryId_);
  setWindows(windowsOf(answer["windows"]));
}

tk::View* WindowViews::primaryView() const {
  return primaryId_ ? tk::WidgetsBinding::instance().viewById(*primaryId_) : nullptr;
}

tk::Future<tk::View*> WindowViews::primaryViewAppeared() {
  while (true) {
    if (tk::View* view = primaryView()) co_return view;
    tk::Completer<void> frame;
    tk::WidgetsBinding::instance().addPostFrameCallback([frame](tk::Micros) mutable { frame.complete(); });
    tk::WidgetsBinding::instance().scheduleFrame();
    co_await frame.future();
  }
}

tk::View* WindowViews::appView() const { return kestrel::appView(); }

int WindowViews::addListener(std::function<void()> listener) {
  listeners_.emplace_back(++nextListener_, std::move(listener));
  return nextListener_;
}

void WindowViews::removeListener(int id) {
  std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void WindowViews::setWindows(std::vector<WindowView> windows) {
  if (windows == windows_) return;
  windows_ = std::move(windows);
  const auto listeners = listeners_;  // a listener may remove itself
  for (const auto& [id, listener] : listeners) listener();
}

}  // namespace kestrel
