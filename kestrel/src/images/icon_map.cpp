/*
 * Finds the font glyph for an icon name given by the host. The name is reduced to a plain key and
 * looked up in an index over the static icon table, and the resulting glyph supplies the font
 * family and the UTF-16 text to draw. The ink colour is chosen separately, by theme mode and
 * enabled state.
 */
#include "kestrel/src/images/icon_map.h"

#include <algorithm>
#include <unordered_map>

#include "kestrel/src/assets/bundled_assets.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "toolkit/foundation/utf.h"

namespace kestrel {

namespace {

const std::unordered_map<std::string_view, const IconEntry*>& index() {
  static const auto table = [] {
    std::unordered_map<std::string_view, const IconEntry*> out;
    // The index points into the static table, so that table must not change once this has run. If
    // a key occurs twice, emplace keeps the first entry.
    for (const IconEntry& e : iconTable()) out.emplace(e.key, &e);
    return out;
  }();
  return table;
}

bool endsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

std::optional<IconGlyph> lookup(std::string_view key) {
  const auto it = index().find(key);
  if (it == index().end()) return std::nullopt;
  return IconGlyph{it->second->codePoint, it->second->font};
}

}  // namespace

const std::vector<IconEntry>& iconTable() {
  static const std::vector<IconEntry> table = {
#include "kestrel/src/images/icon_glyphs.inc"
  };
  return table;
}

std::string IconGlyph::family() const {
  switch (font) {
    case IconFont::material: return BundledAssets::prefix() + "MaterialIcons";
    case IconFont::fa_solid: return BundledAssets::prefix() + "FontAwesomeSolid";
    case IconFont::fa_regular: return BundledAssets::prefix() + "FontAwesomeRegular";
  }
  return {};
}

std::u16string IconGlyph::text() const {
  if (codePoint <= 0xFFFF) return std::u16string(1, static_cast<char16_t>(codePoint));
  // Code points above 0xFFFF need a surrogate pair: 0x1F600 leaves 0xF600, which splits into
  // 0xD83D and 0xDE00.
  const char32_t v = codePoint - 0x10000;
  return {static_cast<char16_t>(0xD800 + (v >> 10)), static_cast<char16_t>(0xDC00 + (v & 0x3FF))};
}

std::string normalizeIconKey(std::u16string_view name) {
  std::string key = tk::utf16ToUtf8(std::u16string(name));
  const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
  key.erase(key.begin(), std::find_if(key.begin(), key.end(), notSpace));
  key.erase(std::find_if(key.rbegin(), key.rend(), notSpace).base(), key.end());
  // Lower-casing has to precede the comparison with the endings, which are in lower case. In full,
  // " Icons/Save-All.PNG " becomes "save_all".
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
  if (const auto slash = key.rfind('/'); slash != std::string::npos) key.erase(0, slash + 1);
  for (const std::string_view ending : {".png", ".gif", ".svg", ".jpg", ".jpeg"}) {
    if (endsWith(key, ending)) {
      key.resize(key.size() - ending.size());
      // Only one ending is removed, so "a.png.svg" gives "a.png".
      break;
    }
  }
  std::replace(key.begin(), key.end(), ' ', '_');
  std::replace(key.begin(), key.end(), '-', '_');
  return key;
}

std::optional<IconGlyph> getIconByName(std::u16string_view name) {
  const std::string key = normalizeIconKey(name);
  // The full key goes first, so an entry whose own name ends in "_disabled" wins over its base
  // icon. Otherwise "save_disabled" falls back to "save".
  if (auto glyph = lookup(key)) return glyph;
  for (const std::string_view ending : {"_enabled", "_disabled"}) {
    if (endsWith(key, ending)) return lookup(std::string_view(key).substr(0, key.size() - ending.size()));
  }
  return std::nullopt;
}

tk::Color AppColors::getColor(bool enabled) {
  const bool dark = ThemeCore::instance().darkModeActive;
  // The enabled ink is the iconGround() colour of the opposite mode, so a change to one pair
  // should consider the other.
  if (enabled) return dark ? 0xFFF2F2F2 : 0xFF1E1E1E;
  // The scheme's disabled role comes with the theme records; until then the
  // fixed greys of each mode.
  return dark ? 0xFF3D3D3D : 0xFFBDBDBD;
}

}  // namespace kestrel
