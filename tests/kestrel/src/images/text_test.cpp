// Fonts of the host as text styles, measured text and its caches, mnemonic
// marks, menu texts and word boundaries.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <pango/pangofc-fontmap.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/images/font_utils.h"
#include "kestrel/src/images/text_utils.h"
#include "tests/kestrel/src/images/images_fixture.h"
#include "toolkit/assets/asset_bundle.h"
#include "toolkit/text/font_collection.h"

namespace kestrel {
namespace {

using FontsTest = ImagesTest;

// The other fields of the font data keep their defaults. The style is a bit set in which 1 is bold
// and 2 is italic.
VFontData fontData(int64_t height, int64_t style, std::u16string name) {
  VFontData d;
  d.height = height;
  d.style = style;
  d.name = std::move(name);
  return d;
}

TEST_F(FontsTest, HostFontsBecomeTextStyles) {
  ConfigFlags flags;
  flags.font_point_scale = 1.25;
  setConfigFlags(flags);
  // The scale notifier is shared state that outlives the test, which is why the last line sets it
  // back to 1.
  appScaleNotifier().setValue(1.25);
  const tk::TextStyle bold =
      FontUtils::createTextStyleFromFontData(fontData(10, 3, u"Liberation Sans"), true, 0xFF000000);
  EXPECT_DOUBLE_EQ(*bold.fontSize, 10);
  // Style 3 has both the bold and the italic bit. Style 4, used further down, has neither, so it
  // must give the normal weight and upright letters.
  EXPECT_EQ(bold.fontWeight, tk::FontWeight::w700);
  EXPECT_EQ(bold.italic, true);
  EXPECT_EQ(bold.fontFamily, "packages/kestrel/Liberation Sans,packages/kestrel/Inter");
  EXPECT_EQ(FontUtils::fallbackFor("Liberation Mono"), std::vector<std::string>{"packages/kestrel/Inter"});
  // The fallback is Inter itself, so asking for Inter gives no list and not one that repeats the
  // name.
  EXPECT_EQ(FontUtils::fallbackFor("Inter"), std::nullopt);

  const tk::TextStyle plain = FontUtils::createTextStyleFromFontData(fontData(9, 4, u""), false, std::nullopt);
  EXPECT_DOUBLE_EQ(*plain.fontSize, 9);
  EXPECT_EQ(plain.fontWeight, tk::FontWeight::w400);
  EXPECT_EQ(plain.italic, false);
  EXPECT_EQ(plain.fontFamily, "System");

  // Without a host font the size starts from 12 and is divided by the app scale: 12 / 1.25 = 9.6.
  EXPECT_DOUBLE_EQ(*FontUtils::textStyleFromVFont(nullptr, {.applyDpiScaling = true}).fontSize, 12 / 1.25);
  EXPECT_DOUBLE_EQ(FontUtils::textScaleFactor(), 1 / 1.25);
  appScaleNotifier().setValue(0);  // counts as 1
  // The point scale comes from the config flag, so it stays at 1.25 whatever the app scale is set
  // to.
  EXPECT_DOUBLE_EQ(FontUtils::pointScale(), 1.25);
  EXPECT_DOUBLE_EQ(FontUtils::textScaleFactor(), 1);
  appScaleNotifier().setValue(1);
}

// Puts the faces of font files into the engine's fontconfig fonts under a
// family, without telling the collection: a font installed on the system.
void installUnannounced(const std::vector<std::filesystem::path>& files, const std::string& family) {
  FcConfig* config = pango_fc_font_map_get_config(PANGO_FC_FONT_MAP(tk::FontCollection::current().fontMap()));
  // The set belongs to the config and must not be destroyed here. Faces added to it are the ones
  // the engine's font map can find.
  FcFontSet* installed = FcConfigGetFonts(config, FcSetApplication);
  // A failed assertion leaves only this helper; the calling test goes on and fails at its own
  // checks.
  ASSERT_NE(installed, nullptr);
  for (const auto& file : files) {
    FcFontSet* faces = FcFontSetCreate();
    // An index of -1 asks for all the faces in the file, since a collection file can hold several.
    ASSERT_GT(FcFreeTypeQueryAll(reinterpret_cast<const FcChar8*>(file.c_str()), -1, nullptr, nullptr, faces), 0u);
    for (int i = 0; i < faces->nfont; ++i) {
      FcPattern* face = faces->fonts[i];
      // Adding a family appends to the values already there, so the packaged name has to go first
      // or the face would still answer to it.
      FcPatternDel(face, FC_FAMILY);
      FcPatternAddString(face, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
      // The set owns the face only when the add succeeds. On failure the face is still ours, and
      // it has to be destroyed here because the count is cleared below.
      if (!FcFontSetAdd(installed, face)) FcPatternDestroy(face);
    }
    faces->nfont = 0;  // the set took the faces
    // Destroying a set also destroys the patterns it counts. With the count at 0 only the set and
    // its array are freed, and the faces handed over live on.
    FcFontSetDestroy(faces);
  }
}

TEST_F(FontsTest, LineHeightsAreCachedUntilTheSystemFontsChange) {
  tk::TextStyle style;
  style.fontFamily = "Kestrel Late Family";  // none yet: a fallback face answers
  style.fontSize = 20;
  const double height = FontUtils::lineHeight(style);
  EXPECT_GT(height, 20);
  EXPECT_DOUBLE_EQ(FontUtils::lineHeight(style), height);

  // A packaged family of another line height then appears under that name.
  std::vector<std::filesystem::path> files;
  double installedHeight = 0;
  // Takes the first packaged family whose height differs from the fallback's by at least half a
  // pixel, and keeps that height for the check at the end. With a smaller gap, the old and the new
  // answer could hardly be told apart.
  for (const tk::FontManifestFamily& entry : tk::AssetBundle::current().fontManifest()) {
    tk::TextStyle other = style;
    other.fontFamily = entry.family;
    installedHeight = FontUtils::measureTextWidget(other).height;
    if (std::abs(installedHeight - height) < 0.5) continue;
    for (const std::string& key : entry.assets) files.push_back(tk::AssetBundle::current().file(key));
    break;
  }
  ASSERT_FALSE(files.empty()) << "no packaged family differs in height from the fallback";
  installUnannounced(files, *style.fontFamily);
  // The new face already answers to the family name, but the height cached for this style is still
  // returned.
  EXPECT_DOUBLE_EQ(FontUtils::lineHeight(style), height);  // not told yet

  int heard = 0;
  ASSERT_TRUE(FontUtils::listenToSystemFonts([&] { ++heard; }));
  // The notification drops the cached heights, so the next lineHeight measures again and finds the
  // new face.
  tk::FontCollection::current().notifySystemFontsChanged();
  EXPECT_EQ(heard, 1);
  EXPECT_DOUBLE_EQ(FontUtils::lineHeight(style), installedHeight);
  EXPECT_FALSE(FontUtils::checkSystemFonts());  // nothing changed on disk
}

TEST_F(FontsTest, MeasuresAreCachedPerEqualStyleAndDroppedOnScaleOrFonts) {
  tk::TextStyle a, b;
  a.fontSize = b.fontSize = 14;
  // The store is shared and may hold entries from earlier tests, so the check compares with this
  // count and not with zero.
  const std::size_t before = storedMeasures();
  const tk::Size size = singleLineTextSize(u"Hello", a);
  EXPECT_EQ(singleLineTextSize(u"Hello", b), size);  // equal styles share one entry
  EXPECT_EQ(storedMeasures(), before + 1);

  // A single-line measure does not break at the newline. The free measure of the same text does,
  // which gives it twice the height.
  const tk::Size oneLine = singleLineTextSize(u"a\nb", a);
  const tk::Size free = textSize(u"a\nb", a);
  EXPECT_NEAR(free.height, 2 * oneLine.height, 1);

  const int64_t epoch = measureEpoch();
  appScaleNotifier().setValue(1.5);
  // A changed scale is taken in by the next measure, not by the notifier itself. This call drops
  // the old entries, starts a new epoch and then stores its own result, hence the count of 1. The
  // font notification below clears the store at once, hence 0.
  singleLineTextSize(u"Hello", a);
  EXPECT_EQ(measureEpoch(), epoch + 1);
  EXPECT_EQ(storedMeasures(), 1u);
  tk::FontCollection::current().notifySystemFontsChanged();
  EXPECT_EQ(measureEpoch(), epoch + 2);
  EXPECT_EQ(storedMeasures(), 0u);
  appScaleNotifier().setValue(1);
  // This measure takes in the scale that was just set back. Without it the epoch would step during
  // the filling loop, and the comparison with settled at the end would fail.
  singleLineTextSize(u"x", a);

  // The limit empties the caches without a new epoch.
  const int64_t settled = measureEpoch();
  const auto measure = singleLineTextSizes(a);
  // The loop starts at the current count, so the store ends exactly full. The last character,
  // 0x4e00 + i, differs in each round, so no text hits an earlier entry; the run of b only varies
  // the length.
  for (std::size_t i = storedMeasures(); i < kMaxMeasures; ++i)
    // Appended, not joined with +: GCC 12 at -O3 reports a false -Wrestrict there.
    measure(std::u16string(1, u'a').append(i % 50 + 1, u'b').append(1, static_cast<char16_t>(0x4e00 + i)));
  EXPECT_EQ(storedMeasures(), kMaxMeasures);
  singleLineTextSize(u"one more", a);
  // The store is emptied when an entry beyond the limit arrives, and that entry then goes in
  // alone.
  EXPECT_EQ(storedMeasures(), 1u);
  EXPECT_EQ(measureEpoch(), settled);
}

TEST(TextUtilsTest, MnemonicMarks) {
  // The number is the position of the marked letter in the text without marks, or -1 for none. In
  // "&&&x" the first two signs give a plain & at 0 and the third marks x, so the result is 1 and
  // "&x". The first mark wins, and a sign at the very end is dropped.
  const std::vector<std::pair<std::optional<std::u16string>, Mnemonic>> cases = {
      {u"&File", {0, u"File"}},
      {u"Save &As", {5, u"Save As"}},
      {u"Fish && Chips", {-1, u"Fish & Chips"}},
      {u"&&&x", {1, u"&x"}},
      {u"a&", {-1, u"a"}},
      {u"&a&b", {0, u"ab"}},
      {u"&&", {-1, u"&"}},
      {u"x&y&z", {1, u"xyz"}},
      {std::nullopt, {-1, u""}},
      {u"Plain", {-1, u"Plain"}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parseMnemonic(text), expected);
  EXPECT_EQ(stripAccelerators(u"&Open\tCtrl+O"), u"Open\tCtrl+O");
  EXPECT_EQ(clabelDrawnText(u"<none>"), u"");
  EXPECT_EQ(clabelDrawnText(u"&Name"), u"Name");
}

TEST(TextUtilsTest, MenuItemTexts) {
  using Split = std::pair<std::u16string, std::optional<std::u16string>>;
  // Only the first tab splits the text; later ones stay in the accelerator part. The mnemonic sign
  // is left in the label, as the next case shows.
  EXPECT_EQ(splitMenuItemText(u"Close\tCtrl+W\tx"), (Split{u"Close", u"Ctrl+W\tx"}));
  EXPECT_EQ(splitMenuItemText(u"&Open"), (Split{u"&Open", std::nullopt}));
  EXPECT_EQ(splitMenuItemText(std::nullopt), (Split{u"", std::nullopt}));
}

// Words by Unicode segmentation: accented and non-Latin letters belong to
// their word.
TEST(TextUtilsTest, WordBoundaries) {
  using Range = std::pair<int64_t, int64_t>;
  // A range runs from its start up to, but not including, its end. An offset just behind a word
  // still belongs to it: 3 in "foo bar" gives 0 to 3. Offset 2 in "a  b" lies between two spaces
  // and gives an empty range, and an offset past the end is brought back into the text.
  const std::vector<std::tuple<std::u16string, int64_t, Range>> cases = {
      {u"foo bar", 5, {4, 7}},    {u"foo bar", 3, {0, 3}},
      {u"h\u00e9llo", 0, {0, 5}}, {u"h\u00e9llo world", 2, {0, 5}},
      {u"a  b", 2, {2, 2}},       {u"snake_case x", 3, {0, 10}},
      {u"", 3, {0, 0}},           {u"\u043f\u0440\u0438\u0432\u0435\u0442 x", 3, {0, 6}},
  };
  for (const auto& [text, offset, range] : cases) EXPECT_EQ(getWordBoundaries(text, offset), range) << offset;
}

}  // namespace
}  // namespace kestrel
