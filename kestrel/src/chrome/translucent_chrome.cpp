#include "kestrel/src/chrome/translucent_chrome.h"

#include "kestrel/src/config/config_flags.h"
#include "toolkit/embedder/engine.h"

namespace kestrel {

namespace {

struct TranslucencyState {
  tk::ValueNotifier<std::optional<bool>> userOverride{std::nullopt};
  bool unsupported = false;
  std::optional<bool> lastAsked;
};

TranslucencyState& state() { return tk::EngineContext::current().get<TranslucencyState>(); }

}  // namespace

tk::ValueNotifier<std::optional<bool>>& translucentOverride() { return state().userOverride; }
bool translucencyUnsupported() { return state().unsupported; }

bool translucentChrome() {
  const TranslucencyState& s = state();
  if (s.unsupported) return false;
  if (s.userOverride.value()) return *s.userOverride.value();
  return getConfigFlags()->translucent_window.value_or(false);
}

void applyTranslucentWindow(bool wanted) {
  TranslucencyState& s = state();
  if (s.lastAsked == wanted) return;
  s.lastAsked = wanted;
  if (!wanted) return;
  s.unsupported = true;
  s.userOverride.setValue(false);
}

tk::Future<bool> setWindowTranslucent(bool) {
  tk::Completer<bool> done;
  done.complete(false);
  return done.future();
}

ThemeData translucentChromeTheme(const ThemeData& theme) {
  ThemeData out = theme;
  out.translucent = true;
  return out;
}

std::shared_ptr<const tk::ThemeExtension> TranslucentChrome::lerpExtension(const tk::ThemeExtension*, double) const {
  return shared_from_this();
}
bool TranslucentChrome::equalsExtension(const tk::ThemeExtension& other) const {
  const auto* o = dynamic_cast<const TranslucentChrome*>(&other);
  return o != nullptr && *o->opaqueTheme_ == *opaqueTheme_;
}
std::size_t TranslucentChrome::hashExtension() const { return 0x7c5d; }

bool TranslucentChrome::of(tk::BuildContext&) { return false; }
bool TranslucentChrome::insideFolderPage(tk::BuildContext&) { return false; }
tk::WidgetPtr TranslucentChrome::folderPage(tk::WidgetPtr child) { return child; }
tk::WidgetPtr TranslucentChrome::opaqueInsideFolder(tk::BuildContext& context,
                                                    const std::function<tk::WidgetPtr(tk::BuildContext&)>& builder) {
  return builder(context);
}

}  // namespace kestrel
