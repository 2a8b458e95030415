#include "kestrel_ee/src/branding/theme_color_palette_control.h"

#include <memory>

#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/custom/theme_transition.h"
#include "kestrel/src/impl/config_flags.h"
#include "kestrel/src/theme/theme.h"
#include "kestrel/src/theme/theme_core.h"

namespace kestrel {

namespace {

bool matches(const std::optional<std::u16string>& wanted, const std::optional<std::u16string>& current) {
  if (!wanted) return true;
  const std::u16string_view trimmed = trimmedText(*wanted);
  const std::optional<std::u16string> asked =
      trimmed.empty() ? std::nullopt : std::optional<std::u16string>(std::u16string(trimmed));
  return asked == current;
}

void send(const ThemeFlags& flags) {
  if (flags.forceTheme) ThemeCore::instance().themeModeOverride.setValue(std::nullopt);
  VintraCommService::sendOn(kPropertySetChannel, flags);
}

}  // namespace

bool ThemeFlags::isCurrent() const {
  const std::shared_ptr<const ConfigFlags> config = getConfigFlags();
  return matches(forceTheme, config->force_theme) && matches(themeName, config->theme_name) &&
         matches(themeColor, config->theme_color);
}

void ThemeFlags::writeWire(WidgetWireWriter& writer) const {
  const auto field = [&](std::int64_t number, const std::optional<std::u16string>& text) {
    if (!text) return;
    writer.key(number);
    writer.string(*text);
  };
  field(1106, forceTheme);
  field(1120, themeName);
  field(1118, themeColor);
}

void sendThemeFlags(ThemeFlags flags) {
  if (flags.isCurrent()) {
    send(flags);
    return;
  }
  auto request = std::make_shared<const ThemeFlags>(std::move(flags));
  const tk::Future<void> covered = ThemeTransition::begin([request] { return request->isCurrent(); });
  covered.onComplete([request] { send(*request); });
}

void syncThemeColor(std::u16string_view text) {
  const std::u16string_view trimmed = trimmedText(text);
  if (trimmed.empty()) return;
  ThemeFlags flags;
  flags.themeColor = std::u16string(trimmed);
  sendThemeFlags(std::move(flags));
}

void syncThemeName(std::u16string themeName, std::u16string forceTheme) {
  ThemeFlags flags;
  flags.forceTheme = std::move(forceTheme);
  flags.themeName = std::move(themeName);
  sendThemeFlags(std::move(flags));
}

void requestViewRails(bool show) { VintraCommService::sendOn(kViewRailsSetChannel, show ? u"true" : u"false"); }

}  // namespace kestrel
