/*
 * Builds toolkit text styles from host font data, scaled for the host and the app, and measures
 * the height of a line in them. A per-engine FontState holds the measured heights, the flag that a
 * font listener is registered and the polling timer. Font changes travel from the timer through
 * checkSystemFonts to the font collection, whose listener then empties the heights.
 */
#include "kestrel/src/images/font_utils.h"

#include <fontconfig/fontconfig.h>

#include <cmath>
#include <unordered_map>

#include "kestrel/src/assets/bundled_assets.h"
#include "kestrel/src/config/config_flags.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/utf.h"
#include "toolkit/text/font_collection.h"
#include "toolkit/text/paragraph.h"

namespace kestrel {

namespace {

struct LineHeightKey {
  tk::TextStyle style;
  double scale;
  bool operator==(const LineHeightKey&) const = default;
};

struct LineHeightKeyHash {
  std::size_t operator()(const LineHeightKey& k) const noexcept {
    return std::hash<tk::TextStyle>{}(k.style) ^ std::hash<double>{}(k.scale);
  }
};

struct FontState {
  std::unordered_map<LineHeightKey, double, LineHeightKeyHash> lineHeights;
  bool listening = false;
  tk::TimerHandle watch;
};

FontState& state() { return tk::EngineContext::current().get<FontState>(); }

// NaN, infinity, zero and negative values all become 1, so the divisions by uiScale() never meet a
// zero.
double positiveOr1(double v) { return std::isfinite(v) && v > 0 ? v : 1.0; }

}  // namespace

double FontUtils::uiScale() { return positiveOr1(appScaleNotifier().value()); }

double FontUtils::pointScale() {
  const double host = positiveOr1(getConfigFlags()->font_point_scale.value_or(1.0));
  // With a host scale of 1.5 and an app scale of 2 the result is 0.75; the app scale is divided
  // out here.
  return host / uiScale();
}

double FontUtils::textScaleFactor() {
  const double scale = uiScale();
  return scale == 1.0 ? 1.0 : 1.0 / scale;
}

std::optional<std::vector<std::string>> FontUtils::fallbackFor(std::string_view family) {
  const auto packaged = BundledAssets::bundledFamily(std::string(family));
  // A family that is not packaged gets no fallback, and neither does Inter, which would only name
  // itself again.
  if (!packaged || *packaged == "Inter") return std::nullopt;
  return std::vector<std::string>{BundledAssets::prefix() + "Inter"};
}

tk::TextStyle FontUtils::createTextStyleFromFontData(const VFontData& data, bool applyDpiScaling,
                                                     std::optional<tk::Color> color) {
  tk::TextStyle style;
  style.fontSize = static_cast<double>(data.height) * (applyDpiScaling ? pointScale() : 1.0);
  // The style number acts as two bits: 1 is bold, 2 is italic, 3 is both, and other values give a
  // plain face.
  const bool bold = data.style == 1 || data.style == 3;
  const bool italic = data.style == 2 || data.style == 3;
  style.fontWeight = bold ? tk::FontWeight::w700 : tk::FontWeight::w400;
  style.italic = italic;
  const std::string name = data.name.empty() ? "System" : tk::utf16ToUtf8(data.name);
  DeferredFonts::request(BundledAssets::family(name));
  // The family list is what Pango reads: the family, then its fallbacks.
  std::string family = BundledAssets::family(name);
  if (const auto fallbacks = fallbackFor(name)) {
    for (const std::string& f : *fallbacks) family += "," + f;
  }
  style.fontFamily = family;
  style.color = color;
  return style;
}

tk::TextStyle FontUtils::textStyleFromVFont(const VFont* font, const FontRequest& request) {
  if (font && font->fontData && !font->fontData->empty() && font->fontData->front())
    return createTextStyleFromFontData(*font->fontData->front(), request.applyDpiScaling, request.color);
  tk::TextStyle style = request.ambient ? *request.ambient : tk::TextStyle{};
  if (request.color) style.color = request.color;
  // The size replaces the ambient style's own size too. At an app scale of 1.5 a scaled request
  // gets 12 / 1.5 = 8.
  style.fontSize = request.applyDpiScaling ? kDefaultSize / uiScale() : kDefaultSize;
  return style;
}

bool FontUtils::listenToSystemFonts(std::function<void()> listener) {
  tk::EngineContext* context = tk::EngineContext::currentOrNull();
  if (!context) return false;
  tk::FontCollection::current().addFontChangeListener(std::move(listener));
  return true;
}

tk::FontCollection* FontUtils::systemFonts() {
  return tk::EngineContext::currentOrNull() ? &tk::FontCollection::current() : nullptr;
}

bool FontUtils::checkSystemFonts() {
  if (FcConfigUptoDate(nullptr)) return false;
  // The reload must come before the notification, so that listeners which measure again see the
  // new fonts.
  FcInitReinitialize();
  tk::FontCollection::current().notifySystemFontsChanged();
  return true;
}

void FontUtils::watchSystemFonts(tk::Micros period) {
  FontState& s = state();
  // A second call replaces the running timer, so an engine polls at one period only.
  if (s.watch) s.watch->cancel();
  s.watch = tk::Loop::current().startPeriodic(period, [] { checkSystemFonts(); });
}

double FontUtils::lineHeight(const tk::TextStyle& style) {
  FontState& s = state();
  // Registration is tried again on each call until it succeeds. Until then the cache is neither
  // read nor filled, because nothing would empty it after a font change.
  if (!s.listening) s.listening = listenToSystemFonts([&s] { s.lineHeights.clear(); });
  const LineHeightKey key{style, textScaleFactor()};
  if (s.listening) {
    if (const auto it = s.lineHeights.find(key); it != s.lineHeights.end()) return it->second;
  }
  const double height = measureTextWidget(style).height;
  if (s.listening) {
    // The check runs before the insert, so the map can reach 256 entries; the next new key then
    // empties it completely.
    if (s.lineHeights.size() > kLineHeights) s.lineHeights.clear();
    s.lineHeights.emplace(key, height);
  }
  return height;
}

tk::Size FontUtils::measureTextWidget(const tk::TextStyle& style) {
  tk::TextPainter painter(tk::InlineSpan::textSpan(u"Ag", style));
  painter.setMaxLines(1);
  painter.setTextScaleFactor(textScaleFactor());
  painter.layout();
  return painter.size();
}

}  // namespace kestrel
