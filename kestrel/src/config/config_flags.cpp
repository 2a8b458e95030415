/*
 * Keeps one engine's configuration and answers questions about it. Bytes from the properties
 * channel are decoded by ConfigFlags::read and handed to applyConfigFlags, which drops repeats,
 * merges the record over the current one, refreshes the app scale and raises the version last. The
 * getters look at the current record on each call and fill in defaults, so they hold nothing that
 * could go stale. The mutable state lives in one ConfigState in the engine's context, so these
 * calls need a current engine. Locale and appearance fall back to environment variables.
 */
#include "kestrel/src/config/config_flags.h"

#include <cmath>
#include <cstdlib>
#include <exception>
#include <utility>

#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/config/app_view.h"
#include "kestrel/src/models/display.h"
#include "kestrel/src/models/menu.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/errors.h"
#include "toolkit/foundation/log.h"
#include "toolkit/foundation/utf.h"
#include "toolkit/widgets/binding.h"

namespace kestrel {
namespace {

constexpr std::int64_t kPropertiesChannel = channel::kSwtTesselProperties;
constexpr tk::Micros kFirstPropertiesWait = 2'000'000;
constexpr std::int64_t kImageDisableIconsReplacement = 1109;
constexpr std::int64_t kPrintMove = 1113;

// What one engine knows of its configuration.
struct ConfigState {
  // Starts as an empty record, so the getters need no null check. A record is replaced as a whole
  // and not edited in place, because getConfigFlags shares it with callers.
  std::shared_ptr<const ConfigFlags> current = std::make_shared<ConfigFlags>();
  // The bytes of the last applied record, absent when that record carried none; applyConfigFlags
  // compares against them.
  std::optional<std::vector<std::uint8_t>> lastRawBytes;
  tk::ValueNotifier<std::int64_t> version{0};
  tk::ValueNotifier<double> appScale{1.0};
  std::optional<double> userScale;
  std::shared_ptr<VMenu> systemMenu;
  std::optional<bool> launchDark;
  NamedThemeFocusIndicators namedThemeFocus;
  // Given once, by the first properties message.
  std::shared_ptr<tk::Completer<void>> firstProperties;
};

ConfigState& state() { return tk::EngineContext::current().get<ConfigState>(); }
// The reference does not own the record, so it must not be kept across a call that may replace it.
const ConfigFlags& current() { return *state().current; }

// Unicode white space plus U+FEFF, tested by value so that the result does not depend on the C
// locale.
bool isTrimmedSpace(char16_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 ||
         c == 0xFEFF;
}

std::u16string trimmed(std::u16string_view text) {
  std::size_t start = 0;
  std::size_t end = text.size();
  while (start < end && isTrimmedSpace(text[start])) ++start;
  while (end > start && isTrimmedSpace(text[end - 1])) --end;
  return std::u16string(text.substr(start, end - start));
}

// The new value trimmed, else the current one trimmed, else absent.
std::optional<std::u16string> mergedText(const std::optional<std::u16string>& incoming,
                                         const std::optional<std::u16string>& kept) {
  // Blank text counts as absent, so a message cannot clear a kept value: incoming "  " over kept
  // "dark" gives "dark".
  for (const auto* candidate : {&incoming, &kept}) {
    if (!*candidate) continue;
    std::u16string text = trimmed(**candidate);
    if (!text.empty()) return text;
  }
  return std::nullopt;
}

// KESTREL_CONFIG_READ builds these names from the kind column, as read plus kind. A new kind needs
// a reader here and an alias in config_kind.
std::optional<std::u16string> readString(WidgetWireReader& r) { return r.string(); }
std::optional<bool> readBoolean(WidgetWireReader& r) { return r.boolean(); }
std::optional<bool> readBoolBoxed(WidgetWireReader& r) { return r.boolBoxed(); }
std::optional<std::int64_t> readZigzag(WidgetWireReader& r) { return r.zigzag(); }
std::optional<double> readFloat64(WidgetWireReader& r) { return r.float64(); }
std::optional<std::map<std::u16string, std::u16string>> readStringMap(WidgetWireReader& r) { return r.stringMap(); }
std::optional<std::map<std::u16string, bool>> readBoolMap(WidgetWireReader& r) { return r.boolMap(); }
std::optional<DecorationsAlign> readAlign(WidgetWireReader& r) {
  const auto text = r.string();
  if (!text) return std::nullopt;
  // Unknown text still yields a present value, hleft; only a missing string leaves the field
  // absent.
  return decorationsAlignFromString(*text);
}

std::u16string lowerAscii(std::u16string text) {
  for (char16_t& c : text) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return text;
}

bool isDigits(std::string_view part) {
  if (part.empty()) return false;
  for (const char c : part) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

DecorationsAlign decorationsAlignFromString(std::u16string_view text) {
  const std::u16string value = lowerAscii(trimmed(text));
  if (value == u"hright") return DecorationsAlign::hright;
  if (value == u"vleft") return DecorationsAlign::vleft;
  if (value == u"vright") return DecorationsAlign::vright;
  return DecorationsAlign::hleft;
}

// ---- the record ----

bool ConfigFlags::readWire(std::int64_t field, WidgetWireReader& reader) {
  switch (field) {
// Expands to one case per row of the field table, for example case 1096: custom_tooltip =
// readBoolean(reader). The kind must match what the host writes, or the reader loses its place for
// the fields that follow.
#define KESTREL_CONFIG_READ(number, key, kind) \
  case number: key = read##kind(reader); return true;
    KESTREL_CONFIG_FIELDS(KESTREL_CONFIG_READ)
#undef KESTREL_CONFIG_READ
    case kImageDisableIconsReplacement:
    // The value has no member but must still be consumed, so that the reader stands at the next
    // field.
    case kPrintMove: (void)reader.boolean(); return true;
    default: return false;
  }
}

std::shared_ptr<ConfigFlags> ConfigFlags::read(std::span<const std::uint8_t> bytes) {
  auto record = std::make_shared<ConfigFlags>();
  WidgetWireReader reader(bytes);
  reader.fields(*record);
  // The object must fill the input exactly; leftover bytes mean that the two sides disagree about
  // the format.
  if (!reader.atEnd()) {
    throw tk::FormatError(std::to_string(reader.remaining()) + " bytes follow the ConfigFlags record");
  }
  // Kept so that applyConfigFlags can recognise a repeat of the same message.
  record->rawBytes.emplace(bytes.begin(), bytes.end());
  return record;
}

std::shared_ptr<WireReadable> ConfigFlags::make() { return std::make_shared<ConfigFlags>(); }

std::shared_ptr<ConfigFlags> configFlagsOf(const VDisplay& display) {
  const auto* config = dynamic_cast<const ConfigFlags*>(display.config.get());
  if (config == nullptr) return nullptr;
  // Works on a copy, so the display's own record stays as it is.
  auto record = std::make_shared<ConfigFlags>(*config);
  record->rawBytes.reset();
  // The first byte is the presence byte. The check for empty keeps begin() + 1 within range;
  // without bytes the record has no rawBytes and is never taken for a repeat.
  if (display.configBytes && !display.configBytes->empty()) {
    record->rawBytes.emplace(display.configBytes->begin() + 1, display.configBytes->end());
  }
  return record;
}

// ---- properties ----

tk::Future<void> initSwtTesselProperties() {
  ConfigState& s = state();
  // The completer doubles as the mark that the handler is set, so later calls in the same engine
  // only wait. The handler stays in place and applies later messages too.
  if (!s.firstProperties) {
    auto signal = std::make_shared<tk::Completer<void>>();
    s.firstProperties = signal;
    VintraCommService::onBytes(0, 0, kPropertiesChannel, [signal](Bytes body) {
      try {
        applyConfigFlags(ConfigFlags::read(body));
      } catch (const std::exception& e) {
        tk::logLine(std::string("Error parsing properties: ") + e.what());
      } catch (...) {
        tk::logLine("Error parsing properties: unknown error");
      }
      // Completed after a failed parse as well, so that a bad first message does not hold start-up
      // until the timeout.
      if (!signal->isCompleted()) signal->complete();
    });
  }
  // Each caller gets its own completer and timer, while firstProperties is shared. The timer and
  // the first message may both try to finish it, hence the isCompleted checks. A timeout completes
  // normally rather than with an error, and a message arriving later is still applied.
  auto done = std::make_shared<tk::Completer<void>>();
  if (s.firstProperties->isCompleted()) {
    done->complete();
    return done->future();
  }
  const tk::TimerHandle timer = tk::Loop::current().startTimer(kFirstPropertiesWait, [done] {
    if (done->isCompleted()) return;
    tk::logLine("swt.tessel.properties timeout; continuing startup");
    done->complete();
  });
  s.firstProperties->future().onComplete([done, timer] {
    timer->cancel();
    if (!done->isCompleted()) done->complete();
  });
  return done->future();
}

// ---- applying ----

void applyConfigFlags(std::shared_ptr<const ConfigFlags> record) {
  if (!record) return;
  ConfigState& s = state();
  // Only a record with bytes can be a repeat. One without bytes is applied each time and clears
  // lastRawBytes, so the next message from the channel is applied even if it equals an earlier
  // one.
  if (record->rawBytes && s.lastRawBytes == record->rawBytes) return;
  s.lastRawBytes = record->rawBytes;
  setConfigFlags(*record);
  refreshAppScale();
  // Raised last, so that whoever reacts to the version finds the new record and the new scale in
  // place.
  s.version.setValue(s.version.value() + 1);
}

// Starts from the incoming record, so a field missing there becomes absent and its getter returns
// to the default. Only the five texts below and font_point_scale fall back to the previous record.
// The version, the app scale and lastRawBytes are left alone; applyConfigFlags takes care of them.
void setConfigFlags(const ConfigFlags& record) {
  ConfigState& s = state();
  const ConfigFlags& kept = *s.current;
  auto next = std::make_shared<ConfigFlags>(record);
  next->theme_name = mergedText(record.theme_name, kept.theme_name);
  next->force_theme = mergedText(record.force_theme, kept.force_theme);
  next->csd_placement = mergedText(record.csd_placement, kept.csd_placement);
  next->csd_os = mergedText(record.csd_os, kept.csd_os);
  next->csd_titlebar_color = mergedText(record.csd_titlebar_color, kept.csd_titlebar_color);
  // Written as a negated comparison so that NaN is refused along with zero and negative values.
  if (!record.font_point_scale || !(*record.font_point_scale > 0)) next->font_point_scale = kept.font_point_scale;
  // Must come last: kept refers into the old record, which may be destroyed here.
  s.current = std::move(next);
}

std::shared_ptr<const ConfigFlags> getConfigFlags() { return state().current; }

tk::ValueNotifier<std::int64_t>& configFlagsVersion() { return state().version; }
tk::ValueNotifier<double>& appScaleNotifier() { return state().appScale; }

// ---- getters ----

std::chrono::milliseconds hoverDelay() {
  const auto ms = current().hover_delay_ms;
  // Zero and negative delays count as unset, so 0 gives 560 ms and not an immediate hover.
  return std::chrono::milliseconds(ms && *ms > 0 ? *ms : 560);
}

std::chrono::milliseconds doubleClickTimeout() {
  const auto ms = current().double_click_timeout_ms;
  return std::chrono::milliseconds(ms && *ms >= 1 ? *ms : 300);
}

// In these getters value_or holds the default for an absent field. The disable_ fields are
// inverted, so hoverZoom and useTesselIcons are true until the host sends true for them.
bool customToolTip() { return current().custom_tooltip.value_or(false); }
bool modernDialogs() { return current().modern_dialogs.value_or(false); }
bool gcIconsReplacement() { return current().gc_icons_replacement.value_or(true); }
bool preserveIconColors() { return current().preserve_icon_colors.value_or(false); }
bool hoverZoom() { return !current().disable_hover_zoom.value_or(false); }
bool useSwtBorder() { return current().use_swt_border.value_or(false); }
bool scaleMinimumAtTop() { return current().scale_vertical_minimum_at_top.value_or(false); }
bool notificationPopup() { return current().notification_popup.value_or(false); }
bool gcApproximateBatching() { return current().gc_approximate_batching.value_or(true); }
bool useTesselIcons() { return !current().disable_tessel_icons.value_or(false); }

bool focusIndicators() {
  const ConfigFlags& c = current();
  // An explicit value wins, false included; then the named theme decides, and without a lookup the
  // answer is true.
  if (c.focus_indicators) return *c.focus_indicators;
  const auto& lookup = state().namedThemeFocus;
  return lookup ? lookup(c.theme_name) : true;
}

void setNamedThemeFocusIndicators(NamedThemeFocusIndicators lookup) { state().namedThemeFocus = std::move(lookup); }

bool useSwtFontColors(std::optional<std::u16string_view> widgetKind) {
  const ConfigFlags& c = current();
  if (widgetKind && c.use_swt_font_colors_by_widget) {
    // Only the kind is lower-cased, not the map's keys: "Button" finds "button", but a key sent as
    // "Button" is not matched. An entry here beats use_swt_font_colors, which beats use_swt_fonts.
    const auto it = c.use_swt_font_colors_by_widget->find(lowerAscii(std::u16string(*widgetKind)));
    if (it != c.use_swt_font_colors_by_widget->end()) return it->second;
  }
  if (c.use_swt_font_colors) return *c.use_swt_font_colors;
  return c.use_swt_fonts.value_or(false);
}

bool gcUsesThemeColors(std::optional<bool> override) {
  const ConfigFlags& c = current();
  // The override stands in for disable_swt_canvas_colors only; use_swt_colors still has the last
  // word. An override of true with use_swt_colors true gives false.
  if (!override.value_or(c.disable_swt_canvas_colors.value_or(false))) return false;
  return !c.use_swt_colors.value_or(false);
}

bool gcKeepsDataColors(std::optional<bool> override) {
  if (override) return *override;
  return current().canvas_keep_data_colors.value_or(true);
}

std::u16string decimalSeparator() { return current().decimal_separator.value_or(u"."); }

void setHeldSystemMenu(std::shared_ptr<VMenu> menu) { state().systemMenu = std::move(menu); }

std::vector<std::shared_ptr<VMenuItem>> applicationMenuItems() {
  // With system_menu_bar on, the list is empty even if a menu is held.
  if (current().system_menu_bar.value_or(false)) return {};
  const auto& menu = state().systemMenu;
  if (!menu || !menu->items) return {};
  return *menu->items;
}

// The merge trims csd_placement but keeps its case, so " overlay " gives 32 and "Overlay" gives 0.
double csdContentInsetTop() { return current().csd_placement == u"overlay" ? 32 : 0; }

// ---- locale ----

LocaleTag parseLocaleTag(std::u16string_view tag) {
  const std::string text = tk::utf16ToUtf8(tag);
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Pushes at least one part, even for an empty tag, so parts.front() below is valid.
  while (true) {
    const std::size_t dash = text.find('-', start);
    parts.push_back(text.substr(start, dash == std::string::npos ? std::string::npos : dash - start));
    if (dash == std::string::npos) break;
    start = dash + 1;
  }
  LocaleTag out;
  out.language = parts.front();
  // The first match wins for each slot and other parts are skipped: "zh-Hant-TW" gives zh, Hant,
  // TW, and "es-419" gives es with country 419.
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    if (!out.script && part.size() == 4) {
      out.script = part;
    } else if (!out.country && (part.size() == 2 || (part.size() == 3 && isDigits(part)))) {
      out.country = part;
    }
  }
  return out;
}

LocaleTag platformLocale() {
  const char* value = nullptr;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    value = std::getenv(name);
    // A variable that is set but empty counts as unset, and the search goes on.
    if (value != nullptr && *value != '\0') break;
  }
  std::string text = value != nullptr ? value : "";
  // POSIX form: language_COUNTRY.encoding@modifier
  text = text.substr(0, text.find_first_of(".@"));
  // Tested after the encoding is cut off, so "C.UTF-8" also becomes en-US, while
  // "de_DE.UTF-8@euro" goes on as "de_DE".
  if (text.empty() || text == "C" || text == "POSIX") return LocaleTag{"en", std::nullopt, "US"};
  LocaleTag out;
  const std::size_t underscore = text.find('_');
  out.language = text.substr(0, underscore);
  if (underscore != std::string::npos && underscore + 1 < text.size()) out.country = text.substr(underscore + 1);
  return out;
}

LocaleTag userLocale() {
  const auto& locale = current().locale;
  return locale && !locale->empty() ? parseLocaleTag(*locale) : platformLocale();
}

// Falls back in steps: regional_locale, then locale, then the environment.
LocaleTag systemLocale() {
  const auto& locale = current().regional_locale;
  return locale && !locale->empty() ? parseLocaleTag(*locale) : userLocale();
}

// ---- platform appearance ----

bool platformBrightnessDark() {
  ConfigState& s = state();
  if (!s.launchDark) {
    const char* theme = std::getenv("GTK_THEME");
    // Looks for the variant suffix: "Adwaita:dark" is dark, "Adwaita-dark" is not.
    s.launchDark = theme != nullptr && std::string_view(theme).find(":dark") != std::string_view::npos;
  }
  return *s.launchDark;
}

ThemeMode systemThemeMode() { return platformBrightnessDark() ? ThemeMode::dark : ThemeMode::light; }
std::string systemAppearance() { return platformBrightnessDark() ? "dark" : "light"; }

// ---- app scale ----

std::int64_t monitorZoomPercent() {
  const tk::View* view = appView();
  if (view == nullptr || !(view->devicePixelRatio() > 0)) return 0;
  return static_cast<std::int64_t>(std::llround(view->devicePixelRatio() * 100));
}

double swtUiScale() {
  const std::int64_t zoom = current().ui_zoom.value_or(0);
  const std::int64_t monitor = monitorZoomPercent();
  // A ui_zoom of 150 on a monitor at 100 gives 1.5; 200 on 200 gives 1. If either is missing the
  // scale is 1, which also avoids a division by zero.
  if (zoom >= 1 && monitor >= 1) return static_cast<double>(zoom) / static_cast<double>(monitor);
  return 1.0;
}

bool refreshAppScale() {
  ConfigState& s = state();
  const double wanted = s.userScale.value_or(swtUiScale());
  // An unchanged scale is not set again and the caller is told false.
  if (wanted == s.appScale.value()) return false;
  s.appScale.setValue(wanted);
  return true;
}

// Only stores the choice; refreshAppScale has to run before appScaleNotifier shows it. An absent
// scale drops the choice and returns to swtUiScale.
void setUserAppScale(std::optional<double> scale) {
  // Sizes are divided by the scale.
  if (scale && !(std::isfinite(*scale) && *scale > 0)) throw tk::ArgumentError("The app scale must be positive");
  state().userScale = scale;
}
std::optional<double> userAppScale() { return state().userScale; }

}  // namespace kestrel
