// Icons by name: host image names (save_edit.png, prj_obj.gif) that a glyph
// of an icon font shows instead of the host's bitmap, and the default icon
// colours. The table is schema/icons/glyphs.txt.
//
//   if (auto glyph = getIconByName(u"Icons/Save-Edit.PNG")) ...  // save
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/painting/color.h"

namespace kestrel {

enum class IconFont { material, fa_solid, fa_regular };

struct IconGlyph {
  char32_t codePoint = 0;
  IconFont font = IconFont::material;
  // The packaged family that draws it.
  std::string family() const;
  bool fontAwesome() const { return font != IconFont::material; }
  // The code point as UTF-16.
  std::u16string text() const;
  bool operator==(const IconGlyph&) const = default;
};

// The Material font's drop-down arrows, which several controls draw.
namespace material_glyph {
inline constexpr char32_t kArrowDropDown = 0xE5C5, kArrowDropUp = 0xE5C7;
}  // namespace material_glyph

struct IconEntry {
  const char* key;
  IconFont font;
  char32_t codePoint;
};

// Trimmed, lower case, the last path segment, one image ending removed,
// spaces and dashes as underscores.
std::string normalizeIconKey(std::u16string_view name);
// The glyph of the name's key, else of the key without "_enabled" or
// "_disabled"; none otherwise.
std::optional<IconGlyph> getIconByName(std::u16string_view name);
// Every entry of the table.
const std::vector<IconEntry>& iconTable();

class AppColors {
 public:
  // The icon colour of the mode in force, enabled or disabled.
  static tk::Color getColor(bool enabled);
};

}  // namespace kestrel
