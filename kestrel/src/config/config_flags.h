// The host's configuration record and what follows from it.
//
//   ConfigFlags                 the record, read from the properties channel
//                               "swt.tessel.properties" or the Display model
//   initSwtTesselProperties     listens on that channel; waits 2 s at most
//   applyConfigFlags            takes a record (identical bytes are ignored)
//   getConfigFlags              the current record (never null)
//   configFlagsVersion          counts applied records
//   appScaleNotifier            the app scale (host zoom over monitor zoom)
//   the getters                 configuration values with their defaults
//
// All of it is per engine and lives in the engine's context.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/src/comm/widget_wire.h"
#include "kestrel/src/config/native_platform.h"
#include "toolkit/foundation/future.h"
#include "toolkit/foundation/listenable.h"

namespace kestrel {

class VDisplay;
class VMenu;
class VMenuItem;

enum class DecorationsAlign { hleft, hright, vleft, vright };
// Trimmed and lower-cased; anything unknown is hleft.
DecorationsAlign decorationsAlignFromString(std::u16string_view text);

// The record's fields: (field number, key, kind). Numbers 1088 to 1128 are
// the keys in alphabetical order, 1130 on were added later; 1129 is unused.
// 1109 image_disable_icons_replacement and 1113 print_move are read and
// dropped, so they have no member.
#define KESTREL_CONFIG_FIELDS(X)                  \
  X(1088, assets_path, String)                    \
  X(1089, csd_maximize, String)                   \
  X(1090, csd_os, String)                         \
  X(1091, csd_placement, String)                  \
  X(1092, csd_titlebar_color, String)             \
  X(1093, ctabfolder_tab_scroll, Boolean)         \
  X(1094, ctabfolder_topright_auto_hide, Boolean) \
  X(1095, ctabfolder_visible_controls, Boolean)   \
  X(1096, custom_tooltip, Boolean)                \
  X(1097, decimal_separator, String)              \
  X(1098, decorations_align, Align)               \
  X(1099, disable_control_gc_overlay, Boolean)    \
  X(1100, disable_tessel_icons, Boolean)          \
  X(1101, disable_hover_zoom, Boolean)            \
  X(1102, disable_swt_canvas_colors, Boolean)     \
  X(1103, double_click_timeout_ms, Zigzag)        \
  X(1104, focus_indicators, BoolBoxed)            \
  X(1105, font_point_scale, Float64)              \
  X(1106, force_theme, String)                    \
  X(1107, gc_icons_replacement, Boolean)          \
  X(1108, hover_delay_ms, Zigzag)                 \
  X(1110, locale, String)                         \
  X(1111, notification_popup, Boolean)            \
  X(1112, preserve_icon_colors, Boolean)          \
  X(1114, push_button_margin, Zigzag)             \
  X(1115, show_scaling_control, Boolean)          \
  X(1116, show_theme_color_palette, Boolean)      \
  X(1117, system_menu_bar, Boolean)               \
  X(1118, theme_color, String)                    \
  X(1119, theme_colors_by_widget, StringMap)      \
  X(1120, theme_name, String)                     \
  X(1121, transparent_menu_check_box, Boolean)    \
  X(1122, ui_zoom, Zigzag)                        \
  X(1123, use_special_dropdown_button, Boolean)   \
  X(1124, use_swt_border, Boolean)                \
  X(1125, use_swt_colors, Boolean)                \
  X(1126, use_swt_font_colors, BoolBoxed)         \
  X(1127, use_swt_font_colors_by_widget, BoolMap) \
  X(1128, use_swt_fonts, Boolean)                 \
  X(1130, scale_vertical_minimum_at_top, Boolean) \
  X(1131, ctabfolder_chevron_after_tabs, Boolean) \
  X(1132, regional_locale, String)                \
  X(1133, gc_approximate_batching, Boolean)       \
  X(1134, trim_drag_handles, Boolean)             \
  X(1135, modern_dialogs, Boolean)                \
  X(1136, canvas_keep_data_colors, Boolean)       \
  X(1137, disable_pill_tabs, Boolean)             \
  X(1138, translucent_window, Boolean)            \
  X(1139, disable_appearance_toggles, Boolean)    \
  X(1140, app_variant, String)

namespace config_kind {
using String = std::u16string;
using Boolean = bool;
using BoolBoxed = bool;  // a null on the wire is absent too
using Zigzag = std::int64_t;
using Float64 = double;
using StringMap = std::map<std::u16string, std::u16string>;
using BoolMap = std::map<std::u16string, bool>;
using Align = DecorationsAlign;
}  // namespace config_kind

// The host's configuration record. Every field is absent until a message
// carries it.
class ConfigFlags : public WireReadable {
 public:
  static constexpr std::int64_t kFirstField = 1088;
  static constexpr std::int64_t kLastField = 1140;

#define KESTREL_CONFIG_MEMBER(number, key, kind) std::optional<config_kind::kind> key;
  KESTREL_CONFIG_FIELDS(KESTREL_CONFIG_MEMBER)
#undef KESTREL_CONFIG_MEMBER

  // The bytes this record was read from (the object with its end byte).
  std::optional<std::vector<std::uint8_t>> rawBytes;

  // Reads one widget-wire object that fills the whole of bytes. Throws
  // WireUnknownProperty for a field number the record lacks and
  // tk::FormatError for truncated input or bytes after the object.
  static std::shared_ptr<ConfigFlags> read(std::span<const std::uint8_t> bytes);
  // An empty record for holders that read one in place (VDisplay::makeConfig).
  static std::shared_ptr<WireReadable> make();

  bool readWire(std::int64_t field, WidgetWireReader& reader) override;
  std::string wireClassName() const override { return "ConfigFlags"; }
};

// The Display model's record with the bytes of that nested object (without
// the presence byte, so they compare equal to the same record on the
// properties channel); null when the model carries none.
std::shared_ptr<ConfigFlags> configFlagsOf(const VDisplay& display);

// ---- properties ----

// Sets the handler of "swt.tessel.properties" (219) on first call and waits
// for the first message at most 2 s.
tk::Future<void> initSwtTesselProperties();

// ---- applying ----

// Ignores null and a record whose raw bytes equal the last applied ones;
// else merges it in, refreshes the app scale and raises configFlagsVersion.
void applyConfigFlags(std::shared_ptr<const ConfigFlags> record);
// The merge and replacement alone.
void setConfigFlags(const ConfigFlags& record);
std::shared_ptr<const ConfigFlags> getConfigFlags();

tk::ValueNotifier<std::int64_t>& configFlagsVersion();
tk::ValueNotifier<double>& appScaleNotifier();

// ---- getters (each reads the current record) ----

std::chrono::milliseconds hoverDelay();
std::chrono::milliseconds doubleClickTimeout();
bool customToolTip();
bool modernDialogs();
bool gcIconsReplacement();
bool preserveIconColors();
bool focusIndicators();
bool hoverZoom();
bool useSwtBorder();
bool scaleMinimumAtTop();
bool notificationPopup();
bool useTesselIcons();
// Whether GC scenes may batch ovals, gradients, off-grid lines and polygons
// into approximate runs; only an explicit false turns it off.
bool gcApproximateBatching();
bool useSwtFontColors(std::optional<std::u16string_view> widgetKind = std::nullopt);
bool gcUsesThemeColors(std::optional<bool> override = std::nullopt);
bool gcKeepsDataColors(std::optional<bool> override = std::nullopt);
std::u16string decimalSeparator();

// The focus-indicator setting of the named theme that a theme name selects;
// the theme core installs it. Without one, focus indicators are shown.
using NamedThemeFocusIndicators = std::function<bool(const std::optional<std::u16string>& themeName)>;
void setNamedThemeFocusIndicators(NamedThemeFocusIndicators lookup);

// The system menu the Display holds; applicationMenuItems reads it.
void setHeldSystemMenu(std::shared_ptr<VMenu> menu);
std::vector<std::shared_ptr<VMenuItem>> applicationMenuItems();

// The top inset of content under client-side decorations, logical pixels:
// 32 in the "overlay" placement, else 0.
double csdContentInsetTop();

// ---- locale ----

struct LocaleTag {
  std::string language;
  std::optional<std::string> script;
  std::optional<std::string> country;
  bool operator==(const LocaleTag&) const = default;
};
// Splits at "-": the language, then the first part of four characters as
// the script and the first of two letters or three digits as the country.
LocaleTag parseLocaleTag(std::u16string_view tag);
// The platform's locale (LC_ALL, LC_MESSAGES, LANG; "en-US" when unset or
// "C"/"POSIX").
LocaleTag platformLocale();
LocaleTag userLocale();
LocaleTag systemLocale();

// ---- platform appearance ----

// Whether the platform was dark at launch: read once per engine from
// GTK_THEME (a ":dark" variant is dark); light otherwise.
bool platformBrightnessDark();
ThemeMode systemThemeMode();
std::string systemAppearance();

// ---- app scale ----

std::int64_t monitorZoomPercent();
double swtUiScale();
// Sets appScaleNotifier to the user's chosen scale, else swtUiScale;
// answers whether it changed.
bool refreshAppScale();
void setUserAppScale(std::optional<double> scale);
std::optional<double> userAppScale();

}  // namespace kestrel
