/*
 * Keeps the window and translucency state in the current engine's context, one object per type, so
 * engines do not share it. A refusal by the platform outranks the user's override, which outranks
 * the configuration.
 */
#include "kestrel/src/shells/csd_window.h"

#include "toolkit/embedder/engine.h"

namespace kestrel {

namespace {

// A type of its own serves as the key under which the engine context finds the primary window.
struct PrimaryCsdWindow {
  CsdWindow window{std::nullopt, std::nullopt};
};

}  // namespace

CsdWindow& CsdWindow::primary() { return tk::EngineContext::current().get<PrimaryCsdWindow>().window; }

namespace {
struct MainShellOfWindow {
  tk::ValueNotifier<std::optional<int64_t>> id{std::nullopt};
};
}  // namespace

tk::ValueNotifier<std::optional<int64_t>>& csdMainShellId() {
  return tk::EngineContext::current().get<MainShellOfWindow>().id;
}

tk::WidgetPtr CsdShell(tk::WidgetPtr child) { return child; }

TranslucentChrome& TranslucentChrome::instance() { return tk::EngineContext::current().get<TranslucentChrome>(); }

bool translucentChrome(bool configTranslucentWindow) {
  const TranslucentChrome& chrome = TranslucentChrome::instance();
  if (chrome.platformRefused) return false;
  if (chrome.userOverride.value()) return *chrome.userOverride.value();
  return configTranslucentWindow;
}

void applyTranslucentWindow(bool wanted) {
  TranslucentChrome& chrome = TranslucentChrome::instance();
  // Empty at first, so the first call passes whatever is wanted.
  if (chrome.lastAsked == wanted) return;
  chrome.lastAsked = wanted;
  if (!wanted) return;
  // Our windows cannot be made translucent: the request fails, and with it
  // the user's wish.
  chrome.platformRefused = true;
  // Set after platformRefused, so listeners told of this change already read the refusal.
  chrome.userOverride.setValue(false);
}

ThemeData translucentChromeTheme(const ThemeData& data) {
  ThemeData out = data;
  out.translucent = true;
  return out;
}

}  // namespace kestrel
