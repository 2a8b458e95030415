// Translucent window chrome: the primary window shows the desktop behind it
// through a 78 % opaque ground, and bars, main composites, sashes and tab
// strips drop their own grounds. The TranslucentChrome theme record is
// present exactly while it is on and keeps the opaque theme, under which a
// tab folder builds its pages (opaqueInsideFolder).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include "kestrel/src/theme/core/theme_core.h"
#include "kestrel/src/theme/settings/composite_theme_settings.h"
#include "toolkit/foundation/future.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/widgets/framework.h"
#include "toolkit/widgets/theme_extension.h"

namespace kestrel {

// The user's choice (none: the configuration decides), per engine.
tk::ValueNotifier<std::optional<bool>>& translucentOverride();
// Set once the native side refused or lacks "setTranslucent"; never cleared.
bool translucencyUnsupported();

// Whether translucent chrome is on now.
bool translucentChrome();
// The translucent variant of a theme.
ThemeData translucentChromeTheme(const ThemeData& theme);
// Asks the primary native window for the wanted state when it changed; a
// refusal turns the override off.
void applyTranslucentWindow(bool wanted);
// "setTranslucent" on the primary window's channel: the answer, false on
// any failure.
tk::Future<bool> setWindowTranslucent(bool translucent);

// Where a composite built at the context sits for its ground: under
// translucent chrome or not, inside a folder page or not.
ChromePlace translucentChromePlace(tk::BuildContext& context, bool inPanelContent);

// The theme record present while translucent chrome is on.
class TranslucentChrome final : public tk::ThemeExtension {
 public:
  explicit TranslucentChrome(std::shared_ptr<const ThemeData> opaqueTheme) : opaqueTheme_(std::move(opaqueTheme)) {}
  const ThemeData& opaqueTheme() const { return *opaqueTheme_; }
  // Interpolating towards any record gives this one unchanged.
  std::shared_ptr<const tk::ThemeExtension> lerpExtension(const tk::ThemeExtension* other, double t) const override;
  bool equalsExtension(const tk::ThemeExtension& other) const override;
  std::size_t hashExtension() const override;

  // Whether the theme at the context holds the record.
  static bool of(tk::BuildContext& context);
  // Whether a folder page lies above the context (no dependency).
  static bool insideFolderPage(tk::BuildContext& context);
  static tk::WidgetPtr folderPage(tk::WidgetPtr child);
  // The builder's result under the opaque theme inside a folder page while
  // translucent chrome is on, else under the context's own theme.
  static tk::WidgetPtr opaqueInsideFolder(tk::BuildContext& context,
                                          const std::function<tk::WidgetPtr(tk::BuildContext&)>& builder);

 private:
  std::shared_ptr<const ThemeData> opaqueTheme_;
};

}  // namespace kestrel
