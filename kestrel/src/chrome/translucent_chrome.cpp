/*
 * Decides whether the window chrome is translucent, asks the native window for that state and
 * derives the theme that goes with it. The per-engine state ties these together: a failed request,
 * or a refusal to turn translucency on, marks it unsupported, and that mark outweighs the user's
 * override and the configuration flag. The derived theme carries the opaque one inside a record;
 * below a folder page marker, opaqueInsideFolder takes it out again and builds under it.
 */
#include "kestrel/src/chrome/translucent_chrome.h"

#include <cmath>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "kestrel/src/chrome/csd_state.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/theme/records/color_scheme_extension.h"
#include "kestrel/src/theme/records/composite_theme_extension.h"
#include "kestrel/src/theme/records/ctabfolder_theme_extension.h"
#include "kestrel/src/theme/records/sash_theme_extension.h"
#include "kestrel/src/theme/records/toolbar_theme_extension.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/log.h"
#include "toolkit/services/binary_messenger.h"
#include "toolkit/services/method_channel.h"

namespace kestrel {

namespace {

struct TranslucencyState {
  tk::ValueNotifier<std::optional<bool>> userOverride{std::nullopt};
  bool unsupported = false;
  // Limits the log to the first failure; later ones still set unsupported.
  bool failureLogged = false;
  std::optional<bool> lastAsked;
};

TranslucencyState& state() { return tk::EngineContext::current().get<TranslucencyState>(); }

// The window ground lets 78 % of itself show over the desktop.
constexpr uint32_t kGroundAlpha = 199;
// A dark ground moves this far towards white, so that it does not sink
// into a dark desktop.
constexpr double kDarkLift = 0.08;

// Each channel moves 8 % of its distance to 255, so none can overflow: 40 becomes 40 + 17.2,
// rounded to 57, and 255 stays 255.
tk::Color lifted(tk::Color c) {
  const auto lift = [](uint32_t channel) {
    return static_cast<uint32_t>(std::lround(channel + (255.0 - channel) * kDarkLift));
  };
  return tk::colorFromARGB(tk::colorAlpha(c), lift(tk::colorRed(c)), lift(tk::colorGreen(c)), lift(tk::colorBlue(c)));
}

// Marks a tab folder's page; what lies below never depends on it.
class FolderPage final : public tk::InheritedWidget {
 public:
  explicit FolderPage(tk::WidgetPtr child) : InheritedWidget(std::move(child)) {}
  bool updateShouldNotify(const tk::InheritedWidget&) const override { return false; }
};

// Looks the theme up with a dependency, so the context rebuilds when the theme changes. Null when
// no Theme lies above.
const ThemeData* themeAt(tk::BuildContext& context) {
  const auto* theme = context.dependOnInheritedWidgetOfExactType<Theme>();
  return theme == nullptr ? nullptr : &theme->data();
}

// Reached for a failed request in either direction, so an error while turning translucency off
// marks it unsupported too.
void refusedBy(TranslucencyState& s, const std::string& why) {
  s.unsupported = true;
  if (s.failureLogged) return;
  s.failureLogged = true;
  tk::logLine("Translucent window refused: " + why);
}

}  // namespace

tk::ValueNotifier<std::optional<bool>>& translucentOverride() { return state().userOverride; }
bool translucencyUnsupported() { return state().unsupported; }

// The order matters: unsupported beats the override, and the override beats the flag. An override
// of false is a choice and switches off even where the flag is true; an unset flag counts as off.
bool translucentChrome() {
  const TranslucencyState& s = state();
  if (s.unsupported) return false;
  if (s.userOverride.value()) return *s.userOverride.value();
  return getConfigFlags()->translucent_window.value_or(false);
}

void applyTranslucentWindow(bool wanted) {
  TranslucencyState& s = state();
  // An empty lastAsked equals neither true nor false, so the first call sends its request
  // whichever state is wanted. It is set before the answer arrives, so repeated calls in the
  // meantime send nothing more.
  if (s.lastAsked == wanted) return;
  s.lastAsked = wanted;
  const tk::Future<bool> answer = setWindowTranslucent(wanted);
  answer.onComplete([answer, wanted, &s] {
    // The refusal also marked translucency unsupported: the rebuild that
    // follows turns the chrome opaque again.
    if (wanted && !answer.get()) s.userOverride.setValue(false);
  });
}

tk::Future<bool> setWindowTranslucent(bool translucent) {
  TranslucencyState& s = state();
  const tk::Future<tk::StandardValue> reply =
      tk::MethodChannel(VintraWindow::kDefaultChannel, tk::EngineMessengers::instance().renderer)
          .invokeMethod("setTranslucent", tk::StandardMap{{std::string("translucent"), translucent}});
  tk::Completer<bool> result;
  reply.onComplete([reply, result, translucent, &s]() mutable {
    std::string failure;
    // Reading the reply inside the try turns a failed call into a plain false, so callers need no
    // error handling of their own.
    try {
      const tk::StandardValue& answer = reply.get();
      // No answer at all counts as success.
      if (answer.isNull()) return result.complete(true);
      if (answer.is<bool>()) {
        // Only a refusal to turn translucency on counts against support. A false answer to turning
        // it off is passed on and changes nothing here.
        if (translucent && !answer.as<bool>()) s.unsupported = true;
        return result.complete(answer.as<bool>());
      }
      failure = "an answer that is not a truth value";
    } catch (const std::exception& error) {
      failure = error.what();
    } catch (...) {
      failure = "an unknown failure";
    }
    // Whatever went wrong, nobody waits to hear of it but this caller.
    refusedBy(s, failure);
    result.complete(false);
  });
  return result.future();
}

ThemeData translucentChromeTheme(const ThemeData& theme) {
  // Copied before anything is changed, so the record keeps the theme with its own bar, composite
  // and sash grounds.
  const auto opaque = std::make_shared<const ThemeData>(theme);
  const tk::ThemeExtensions& records = theme.extensions;
  std::vector<tk::ThemeExtensionPtr> replacements{std::make_shared<TranslucentChrome>(opaque)};
  // This record and the three below are replaced only where the theme has them; none is added to a
  // theme that lacks it.
  if (const auto* folder = records.get<CTabFolderThemeExtension>()) {
    CTabFolderThemeExtension::Changes changes;
    changes.tabBarBackgroundColor = tk::colors::transparent;
    changes.tabBarBorderColor = tk::colors::transparent;
    replacements.push_back(folder->copyWith(changes));
  }
  if (const auto* bars = records.get<ToolBarThemeExtension>()) {
    ToolBarThemeExtension::Changes changes;
    changes.barBackgroundColor = tk::colors::transparent;
    changes.toolbarAreaBackgroundColor = tk::colors::transparent;
    replacements.push_back(bars->copyWith(changes));
  }
  if (const auto* composites = records.get<CompositeThemeExtension>()) {
    CompositeThemeExtension::Changes changes;
    changes.mainBackgroundColor = tk::colors::transparent;
    replacements.push_back(composites->copyWith(changes));
  }
  if (const auto* sashes = records.get<SashThemeExtension>()) {
    SashThemeExtension::Changes changes;
    changes.backgroundColor = tk::colors::transparent;
    replacements.push_back(sashes->copyWith(changes));
  }

  // Leaves out each type that may have a replacement, and any earlier TranslucentChrome, so that
  // no type ends up twice. The rest keep their order and the replacements follow them.
  std::vector<tk::ThemeExtensionPtr> ordered;
  for (const tk::ThemeExtensionPtr& record : records.inOrder()) {
    const std::type_index type = record->type();
    if (type != typeid(TranslucentChrome) && type != typeid(CTabFolderThemeExtension) &&
        type != typeid(ToolBarThemeExtension) && type != typeid(CompositeThemeExtension) &&
        type != typeid(SashThemeExtension)) {
      ordered.push_back(record);
    }
  }
  ordered.insert(ordered.end(), replacements.begin(), replacements.end());

  ThemeData out = theme;
  out.extensions = tk::ThemeExtensions(std::move(ordered));
  const tk::Color ground = theme.colorScheme().surfaceToolbar;
  // The lift applies to dark themes alone: a dark channel of 40 ends up as 57 at alpha 199, while
  // a light ground keeps its colour and changes only its alpha.
  out.background = tk::colorWithAlpha(theme.dark ? lifted(ground) : ground, kGroundAlpha);
  return out;
}

std::shared_ptr<const tk::ThemeExtension> TranslucentChrome::lerpExtension(const tk::ThemeExtension*, double) const {
  // Needs the record to be owned by a shared_ptr, as the make_shared in translucentChromeTheme
  // provides.
  return shared_from_this();
}
bool TranslucentChrome::equalsExtension(const tk::ThemeExtension& other) const {
  const auto* o = dynamic_cast<const TranslucentChrome*>(&other);
  // Compares the themes by value, so records made separately from equal themes are equal.
  return o != nullptr && *o->opaqueTheme_ == *opaqueTheme_;
}
// Covers the extensions only. Opaque themes that differ elsewhere may share a hash, and equality
// then tells them apart.
std::size_t TranslucentChrome::hashExtension() const { return opaqueTheme_->extensions.hash() ^ 0x7c5d; }

bool TranslucentChrome::of(tk::BuildContext& context) {
  const ThemeData* theme = themeAt(context);
  return theme != nullptr && theme->extensions.get<TranslucentChrome>() != nullptr;
}

bool TranslucentChrome::insideFolderPage(tk::BuildContext& context) {
  return context.getInheritedWidgetOfExactType<FolderPage>() != nullptr;
}

tk::WidgetPtr TranslucentChrome::folderPage(tk::WidgetPtr child) { return tk::make<FolderPage>(std::move(child)); }

tk::WidgetPtr TranslucentChrome::opaqueInsideFolder(tk::BuildContext& context,
                                                    const std::function<tk::WidgetPtr(tk::BuildContext&)>& builder) {
  const ThemeData* theme = themeAt(context);
  const TranslucentChrome* record = theme == nullptr ? nullptr : theme->extensions.get<TranslucentChrome>();
  if (record == nullptr || !insideFolderPage(context)) return builder(context);
  // The Builder gives the callback a context below the new Theme. Called with the outer context,
  // it would still find the translucent theme.
  return tk::make<Theme>(record->opaqueTheme(), tk::make<tk::Builder>(builder));
}

ChromePlace translucentChromePlace(tk::BuildContext& context, bool inPanelContent) {
  return {TranslucentChrome::of(context), inPanelContent, TranslucentChrome::insideFolderPage(context)};
}

}  // namespace kestrel
