// Icons by name: the normalisation of host names, the whole glyph table
// drawn, the glyph elements' sizes and dimming.
#include <glib.h>
#include <gtest/gtest.h>
#include <pango/pango.h>

#include <string>
#include <vector>

#include "kestrel/src/assets/bundled_assets.h"
#include "kestrel/src/images/icon_map.h"
#include "kestrel/src/images/image_utils.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "tests/kestrel/src/images/images_fixture.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/rendering/render_object.h"
#include "toolkit/text/font_collection.h"
#include "toolkit/text/paragraph.h"

namespace kestrel {
namespace {

using IconsTest = ImagesTest;

// Where Pango takes one glyph from when asked for it in a family: the
// glyphs it found no face for, and the families of the faces it used.
struct GlyphSource {
  int unknown = 0;
  std::vector<std::string> families;
};

// The packaged family of each icon font, as the font manifest names it.
std::string packagedFamily(IconFont font) {
  switch (font) {
    case IconFont::material: return BundledAssets::prefix() + "MaterialIcons";
    case IconFont::fa_solid: return BundledAssets::prefix() + "FontAwesomeSolid";
    case IconFont::fa_regular: return BundledAssets::prefix() + "FontAwesomeRegular";
  }
  return {};
}

GlyphSource glyphSource(char32_t codePoint, const std::string& family, double size) {
  char utf8[8] = {};
  const int length = g_unichar_to_utf8(static_cast<gunichar>(codePoint), utf8);
  PangoLayout* layout = pango_layout_new(tk::FontCollection::current().sharedContext(false));
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, family.c_str());
  pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_text(layout, utf8, length);
  GlyphSource source;
  source.unknown = pango_layout_get_unknown_glyphs_count(layout);
  for (GSList* run = pango_layout_get_line_readonly(layout, 0)->runs; run; run = run->next) {
    PangoFontDescription* used = pango_font_describe(static_cast<PangoGlyphItem*>(run->data)->item->analysis.font);
    source.families.emplace_back(pango_font_description_get_family(used));
    pango_font_description_free(used);
  }
  g_object_unref(layout);
  return source;
}

TEST_F(IconsTest, NamesNormaliseToTheirKeys) {
  struct Case {
    std::u16string name;
    std::string key;
    std::optional<char32_t> glyph;
  };
  const std::vector<Case> cases = {
      {u"Icons/Save-Edit.PNG", "save_edit", 0xe161},
      {u"  stop_24_disabled.gif ", "stop_24_disabled", 0xe047},
      {u"prj_obj_disabled.png", "prj_obj_disabled", 0xe2c8},
      {u"prj_obj_disabled_x.png", "prj_obj_disabled_x", std::nullopt},
      {u"archive.tar.svg", "archive.tar", std::nullopt},
      {u"new wiz.jpeg", "new_wiz", 0xe145},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalizeIconKey(c.name), c.key);
    const auto glyph = getIconByName(c.name);
    EXPECT_EQ(glyph ? std::optional<char32_t>(glyph->codePoint) : std::nullopt, c.glyph) << c.key;
  }
  EXPECT_EQ(getIconByName(u"saveall_edit.png"), (IconGlyph{0xf0c7, IconFont::fa_regular}));
}

// Every name of the table draws ink with the packaged fonts, from the face
// of its own family: a fallback face or the missing-glyph box has ink too.
TEST_F(IconsTest, EveryGlyphOfTheTableHasInk) {
  ASSERT_EQ(iconTable().size(), 245u);
  tk::Surface surface = tk::Surface::make(32, 32);
  for (const IconEntry& entry : iconTable()) {
    const IconGlyph glyph{entry.codePoint, entry.font};
    tk::TextStyle style;
    style.fontFamily = glyph.family();
    style.fontSize = 24;
    style.color = tk::colors::black;
    std::u16string text(1, static_cast<char16_t>(entry.codePoint));
    tk::TextPainter painter(tk::InlineSpan::textSpan(text, style));
    painter.layout();
    surface.clear();
    {
      tk::Canvas canvas(surface);
      painter.paint(canvas, {2, 2});
    }
    surface.flush();
    int ink = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) ink += (surface.pixel(x, y) >> 24) > 0;
    // A missing glyph would draw the font's box or nothing; a fallback font
    // would draw the code point's replacement box of a text face.
    EXPECT_GT(ink, 8) << entry.key;
    const tk::LineMetrics line = painter.computeLineMetrics().at(0);
    EXPECT_GT(line.width, 10) << entry.key;
    const GlyphSource source = glyphSource(entry.codePoint, glyph.family(), 24);
    EXPECT_EQ(source.unknown, 0) << entry.key;
    EXPECT_EQ(source.families, std::vector<std::string>{packagedFamily(entry.font)}) << entry.key;
  }
}

TEST_F(IconsTest, GlyphSizesPaddingAndDimming) {
  const auto sizeOf = [this](tk::WidgetPtr element) {
    show(element);
    return view_.renderView().child()->child()->size();
  };
  // Material 12 by default, Font Awesome 10 with 4 on either side.
  EXPECT_EQ(sizeOf(ImageUtils::buildIconWidget(u"save_edit.png")), (tk::Size{12, 12}));
  EXPECT_EQ(sizeOf(ImageUtils::buildIconWidget(u"xmldoc.png")), (tk::Size{18, 10}));
  EXPECT_EQ(ImageUtils::buildIconWidget(u"nothing_here.png"), nullptr);

  const auto alphaOf = [this](tk::WidgetPtr element) {
    show(element);
    int most = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) most = std::max<int>(most, pixel(x, y) >> 24);
    return most;
  };
  const int dimmed = alphaOf(ImageUtils::buildIconWidget(u"save_edit.png", {.enabled = false, .size = 16}));
  const int coloured =
      alphaOf(ImageUtils::buildIconWidget(u"save_edit.png", {.color = 0xFFFF0000, .enabled = false, .size = 16}));
  EXPECT_NEAR(dimmed, 128, 8);
  EXPECT_EQ(coloured, 255);

  ConfigFlags flags;
  flags.disable_tessel_icons = true;
  setConfigFlags(flags);
  EXPECT_EQ(ImageUtils::buildIconWidget(u"save_edit.png"), nullptr);
}

// The icon colour follows the mode: dark ink on light grounds, light ink on
// dark ones; a grey bitmap icon follows it too.
TEST_F(IconsTest, IconColoursInLightAndDark) {
  std::vector<uint8_t> grey = tk::encodePng(16, 16, solidRgba(16, 16, 0xFF808080));
  auto image = std::make_shared<VImage>();
  image->imageData = std::make_shared<VImageData>();
  image->imageData->data = grey;
  for (const bool dark : {false, true}) {
    ThemeCore::instance().darkModeActive = dark;
    const tk::Color ink = dark ? 0xFFF2F2F2 : 0xFF1E1E1E;
    EXPECT_EQ(AppColors::getColor(true), ink);
    show(ImageUtils::buildIconWidget(u"save_edit.png", {.size = 16}));
    bool found = false;
    for (int y = 0; y < 16 && !found; ++y)
      for (int x = 0; x < 16 && !found; ++x) found = pixel(x, y) == ink;
    EXPECT_TRUE(found) << dark;
    show(ImageUtils::buildVImage(image, {.size = 16}));
    EXPECT_EQ(pixel(8, 8), ink) << dark;
  }
  ThemeCore::instance().darkModeActive = false;
}

}  // namespace
}  // namespace kestrel
