/*
 * Checks how bundled files are named, how late fonts are loaded and how a replacement for an image
 * name is found. Resolving reads the font manifest once to learn the package prefix, which later
 * asset paths and family names depend on, so most tests resolve first. A replacement is looked for
 * in an external folder, then among the packaged icons through an alias table. Results arrive as
 * futures on the fixture's loop, which has to be drained before they are read.
 */
#include "kestrel/src/assets/bundled_assets.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "kestrel/src/config/config_flags.h"
#include "tests/kestrel/src/codecs/jpeg_fixture.h"
#include "tests/kestrel/src/comm/engine_fixture.h"
#include "toolkit/assets/asset_bundle.h"
#include "toolkit/foundation/utf.h"
#include "toolkit/text/font_collection.h"
#include "toolkit/text/paragraph.h"
#include "toolkit/views/headless_view.h"

namespace kestrel {
namespace {

namespace fs = std::filesystem;

constexpr const char* gearSvg = "<svg xmlns=\"http://www.w3.org/2000/svg\"><circle r=\"4\"/></svg>";

class AssetsTest : public EngineTest {
 protected:
  // The random suffix gives each fixture object its own folder, so tests running side by side do
  // not see each other's files.
  AssetsTest() : dir_(fs::temp_directory_path() / ("bundled_assets_test_" + std::to_string(std::random_device()()))) {
    fs::create_directories(dir_);
  }
  ~AssetsTest() override { fs::remove_all(dir_); }

  // The stream is a temporary that is flushed and closed at the end of the statement, so the file
  // is complete when a lookup reads it. Binary mode keeps image bytes unchanged.
  void write(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
  }
  // Four bytes a pixel, all 0xff: an opaque white image.
  static std::string png(int width, int height) {
    const std::vector<uint8_t> bytes = tk::encodePng(width, height, std::vector<uint8_t>(width * height * 4, 0xff));
    return {bytes.begin(), bytes.end()};
  }
  static std::string jpeg(int width, int height) {
    const std::vector<uint8_t> bytes = jpegOf(width, height, std::vector<uint8_t>(width * height * 4, 0x80));
    return {bytes.begin(), bytes.end()};
  }
  // A small PNG whose header claims 8192 x 8192 pixels.
  static std::string hugePng() { return png(1, 1).replace(16, 8, std::string("\0\0\x20\0\0\0\x20\0", 8)); }
  // The packaged SVG of an icon, as the bundle holds it.
  static std::string packaged(const std::string& icon) {
    return tk::AssetBundle::current().loadString("packages/kestrel/assets/icons/" + icon + ".svg");
  }
  void resolve() {
    auto done = BundledAssets::resolve();
    loop().runUntilIdle();
    // get() throws if resolving failed, which ends the test here instead of at a puzzling later
    // check.
    done.get();
  }
  // Starts the search and drains the loop before get(), because the answer is not there when
  // loadReplacement returns.
  std::optional<ReplacementAsset> lookup(const std::u16string& name, std::optional<std::u16string> assetsPath,
                                         bool useTesselIcons = true) {
    auto found = AssetsManager::loadReplacement(name, assetsPath, useTesselIcons);
    loop().runUntilIdle();
    return found.get();
  }
  static std::u16string u16(const fs::path& p) { return tk::utf8ToUtf16(p.string()); }

  fs::path dir_;
};

// BundledAssets

TEST_F(AssetsTest, ResolveFindsThePackagePrefixInThePackagedManifest) {
  // Before resolving, the prefix is empty and names would be used as they stand.
  EXPECT_EQ(BundledAssets::prefix(), "");
  resolve();
  EXPECT_EQ(BundledAssets::prefix(), "packages/kestrel/");
  EXPECT_EQ(BundledAssets::path("assets/icons/add.svg"), "packages/kestrel/assets/icons/add.svg");
  EXPECT_EQ(BundledAssets::family("Liberation Serif"), "packages/kestrel/Liberation Serif");
  // A family that is not bundled keeps its plain name even when a prefix is known.
  EXPECT_EQ(BundledAssets::family("Arial"), "Arial");
}

// Neither entry belongs to the package, so the prefix stays empty. The second entry has no family
// at all and must be passed over without an error.
TEST_F(AssetsTest, ResolveOfAManifestWithoutThePackageKeepsNamesDirect) {
  write(dir_ / "FontManifest.json", R"([{"family": "Inter", "fonts": []}, {"fonts": []}])");
  // Puts a bundle over the test folder in place of the packaged one; this has to happen before
  // resolve() reads the manifest.
  engine_.context().set(std::make_shared<tk::AssetBundle>(dir_));
  resolve();
  EXPECT_EQ(BundledAssets::prefix(), "");
  EXPECT_EQ(BundledAssets::family("Inter"), "Inter");
  EXPECT_EQ(BundledAssets::path("assets/icons/add.svg"), "assets/icons/add.svg");
}

// The folder is empty, so reading the manifest fails. The failure is delivered through the future
// and thrown by get(), not by resolve() itself.
TEST_F(AssetsTest, ResolveFailsWithoutAManifest) {
  engine_.context().set(std::make_shared<tk::AssetBundle>(dir_));
  auto done = BundledAssets::resolve();
  loop().runUntilIdle();
  EXPECT_TRUE(done.hasError());
  EXPECT_THROW(done.get(), tk::StateError);
}

// A bundled family is recognised by its plain name or with this package's prefix. The prefix alone
// is not enough, as Arial shows, and a bundled name under another package's prefix does not count.
TEST(BundledFamily, NamesThePackagedFamilyOrNone) {
  const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases = {
      {"packages/kestrel/Liberation Mono", "Liberation Mono"},
      {"Inter", "Inter"},
      {"Arial", std::nullopt},
      {"packages/kestrel/Arial", std::nullopt},
      {"packages/other/Inter", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& [name, family] : cases)
    EXPECT_EQ(BundledAssets::bundledFamily(name), family) << name.value_or("none");
}

// The packaged fonts registered from the manifest serve text layout under
// their packaged names, which fontconfig alone does not know.
TEST_F(AssetsTest, PackagedFontsLayOutText) {
  // Measures one sample text on a single line. The large size makes the difference between two
  // fonts easy to see in the width.
  const auto widthIn = [](const std::string& family) {
    tk::TextStyle style;
    style.fontFamily = family;
    style.fontSize = 40;
    tk::TextPainter painter(tk::InlineSpan::textSpan(u"Hamburgefonstiv 0123", style));
    painter.layout();
    return painter.maxIntrinsicWidth();
  };
  resolve();
  tk::FontCollection& fonts = tk::FontCollection::current();
  // Measured before the fonts are registered, so the text is laid out in some fallback font. The
  // same name is measured again afterwards and must give another width, which also fails if the
  // earlier layout were reused.
  const double before = widthIn(BundledAssets::family("Inter"));
  tk::registerManifestFonts(tk::AssetBundle::current(), fonts);
  for (const std::string_view family : BundledAssets::families)
    EXPECT_TRUE(fonts.hasFamily(BundledAssets::family(family))) << family;
  const double inter = widthIn(BundledAssets::family("Inter"));
  // The packaged name and the plain name must lead to the same font, hence to the same width.
  EXPECT_DOUBLE_EQ(inter, widthIn("Inter"));
  EXPECT_NE(inter, before);
  EXPECT_NE(widthIn(BundledAssets::family("Liberation Mono")), inter);
}

// DeferredFonts

TEST_F(AssetsTest, DeferredFontsOfThisBuildCompleteAtOnce) {
  // The default configuration leaves nothing to wait for, so the futures are complete without the
  // loop having run.
  DeferredFonts::configure();
  EXPECT_TRUE(DeferredFonts::all().isComplete());
  EXPECT_TRUE(DeferredFonts::request("Inter").isComplete());
  EXPECT_TRUE(DeferredFonts::request(std::nullopt).isComplete());
}

// One file exists and the other does not. A missing font is logged but does not fail all(), so
// waiting for the fonts cannot block or break the caller.
TEST_F(AssetsTest, DeferredFontsLoadFromTheBundleAndReportFailures) {
  resolve();
  // path() adds the prefix found by resolve(), so the table has to be built after it.
  DeferredFonts::configure({{"Late Mono", {BundledAssets::path("fonts/LiberationMono-Regular.ttf")}},
                            {"Lost", {BundledAssets::path("fonts/Lost.ttf")}}});
  ::testing::internal::CaptureStdout();
  auto all = DeferredFonts::all();
  loop().runUntilIdle();
  const std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(all.isComplete());
  EXPECT_TRUE(tk::FontCollection::current().hasFamily("Late Mono"));
  // rfind with position 0 matches just at the start, so this tests the beginning of the log and
  // leaves the rest open.
  EXPECT_EQ(log.rfind("Font Lost not loaded: Unable to load asset: \"packages/kestrel/fonts/Lost.ttf\"", 0), 0u) << log;
  // A family whose load has failed counts as done: asking for it again completes without waiting.
  EXPECT_TRUE(DeferredFonts::request("Lost").isComplete());
}

// A loader of the test's own replaces the real one. Slow stays open until the completer is fired,
// and Broken throws directly from the call instead of returning a failed future.
TEST_F(AssetsTest, DeferredFontRequestsShareOneLoad) {
  int calls = 0;
  tk::Completer<void> registered;
  DeferredFonts::configure({{"Slow", {"a.ttf"}}, {"Broken", {"b.ttf"}}},
                           [&](const std::string& family, const std::vector<std::string>&) -> tk::Future<void> {
                             ++calls;
                             if (family == "Broken") throw tk::StateError("boom");
                             return registered.future();
                           });
  ::testing::internal::CaptureStdout();
  auto first = DeferredFonts::request("Slow");
  auto second = DeferredFonts::request("Slow");
  auto all = DeferredFonts::all();
  loop().runUntilIdle();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Font Broken not loaded: boom\n");
  // One call for Slow, shared by two requests and all(), and one for Broken.
  EXPECT_EQ(calls, 2);
  // The failure of Broken does not end all() early; it still waits for Slow.
  EXPECT_FALSE(first.isComplete() || second.isComplete() || all.isComplete());
  registered.complete();
  loop().runUntilIdle();
  EXPECT_TRUE(first.isComplete() && second.isComplete() && all.isComplete());
  // Slow is loaded by now, so a further request must not call the loader again.
  DeferredFonts::request("Slow");
  EXPECT_EQ(calls, 2);
}

// AssetsManager

TEST_F(AssetsTest, QuotedRelativeAssetsPathResolvesAgainstTheWorkingDirectoryAndIsKept) {
  // The working directory belongs to the whole process, so it is saved here and put back below.
  const fs::path cwd = fs::current_path();
  fs::current_path(dir_);
  EXPECT_EQ(AssetsManager::externalFolder(u"\"./icons\""), std::nullopt);  // not there yet
  fs::create_directories(dir_ / "icons");
  // The quotes are stripped and the leading dot is resolved, giving a path equal to the folder's
  // plain one. The failed try before did not stick.
  EXPECT_EQ(AssetsManager::externalFolder(u"\"./icons\""), dir_ / "icons");
  fs::current_path(cwd);
  // The working directory has changed back, yet the folder is still found: it was kept in absolute
  // form. Once found, it is also returned for a different path and for none.
  EXPECT_EQ(AssetsManager::externalFolder(u"/somewhere/else"), dir_ / "icons");
  EXPECT_EQ(AssetsManager::externalFolder(std::nullopt), dir_ / "icons");
}

// No folder has been found before in this test, so there is none to fall back on. A pair of quotes
// with nothing between them counts as an empty path.
TEST_F(AssetsTest, NoOrEmptyAssetsPathIsNoFolder) {
  EXPECT_EQ(AssetsManager::externalFolder(std::nullopt), std::nullopt);
  EXPECT_EQ(AssetsManager::externalFolder(u"\"\""), std::nullopt);
  EXPECT_EQ(AssetsManager::externalFolder(u"/no/such/folder"), std::nullopt);
}

// One search and its expected result. With neither svg, image nor packagedSettings set, nothing at
// all may be found.
struct ExternalCase {
  const char* what;
  // File name and content. The contents "PNG", "JPEG" and "HUGE PNG" are keywords that the test
  // replaces with real image bytes; other text is written as it stands.
  std::vector<std::pair<std::string, std::string>> files;  // in the external folder
  std::u16string name;
  std::optional<std::string> svg;  // expected SVG text; none: see image
  bool image = false;              // expected a decoded raster
  // The name gear is an alias of the packaged settings icon, so this is where a search for gear
  // ends when the folder offers nothing usable.
  bool packagedSettings = false;   // expected the packaged "settings" icon
};

class ExternalSearch : public AssetsTest, public ::testing::WithParamInterface<ExternalCase> {};

TEST_P(ExternalSearch, FindsTheReplacement) {
  const ExternalCase& c = GetParam();
  for (const auto& [file, bytes] : c.files)
    write(dir_ / file, bytes == "PNG"        ? png(3, 2)
                       : bytes == "JPEG"     ? jpeg(3, 2)
                       : bytes == "HUGE PNG" ? hugePng()
                                             : bytes);
  resolve();
  // Both sources are open to this lookup, so a packaged icon in the result means that the external
  // files were passed over.
  const auto found = lookup(c.name, u16(dir_));
  if (c.image) {
    ASSERT_TRUE(found && std::holds_alternative<tk::Image>(*found));
    EXPECT_EQ(std::get<tk::Image>(*found).width(), 3);
    EXPECT_EQ(std::get<tk::Image>(*found).height(), 2);
  } else if (c.svg || c.packagedSettings) {
    ASSERT_TRUE(found && std::holds_alternative<SvgText>(*found));
    EXPECT_EQ(std::get<SvgText>(*found).text, c.svg ? *c.svg : packaged("settings"));
  } else {
    EXPECT_EQ(found, std::nullopt);
  }
}

// The name is cut to its stem first: org/x/gear.png and gear.16x16.gif both search for gear. An
// SVG is tried before the rasters, and a file that is not what it should be, cannot be decoded or
// is too large is skipped for the next candidate. A byte order mark is removed from the text,
// while the line break after it stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExternalSearch,
    ::testing::Values(
        ExternalCase{"svg before png", {{"gear.svg", gearSvg}, {"gear.png", "PNG"}}, u"org/x/gear.png", gearSvg},
        ExternalCase{"svg that is not svg", {{"gear.svg", "<html/>"}, {"gear.png", "PNG"}}, u"gear", {}, true},
        ExternalCase{"byte order mark and blank line",
                     {{"gear.svg", std::string("\xEF\xBB\xBF\n") + gearSvg}},
                     u"gear.svg",
                     std::string("\n") + gearSvg},
        ExternalCase{"xml declaration",
                     {{"gear.svg", std::string("<?xml version=\"1.0\"?>") + gearSvg}},
                     u"gear",
                     std::string("<?xml version=\"1.0\"?>") + gearSvg},
        ExternalCase{"stem up to the first dot", {{"gear.svg", gearSvg}}, u"gear.16x16.gif", gearSvg},
        ExternalCase{"jpg", {{"gear.jpg", "JPEG"}}, u"org/x/gear.png", {}, true},
        ExternalCase{"jpeg", {{"gear.jpeg", "JPEG"}}, u"gear", {}, true},
        ExternalCase{"decoded by content, not by ending", {{"gear.png", "JPEG"}}, u"gear", {}, true},
        ExternalCase{"corrupt jpeg moves on", {{"gear.jpg", "\xFF\xD8\xFF\xE0 JFIF"}}, u"gear", {}, false, true},
        ExternalCase{"corrupt png moves on",
                     {{"gear.png", "\x89PNG\r\n\x1A\n garbage garbage"}, {"gear.jpeg", "x"}},
                     u"gear",
                     {},
                     false,
                     true},
        ExternalCase{"png too large for a replacement", {{"gear.png", "HUGE PNG"}}, u"gear", {}, false, true},
        ExternalCase{"nothing external", {}, u"gear.png", {}, false, true},
        ExternalCase{"nothing at all", {}, u"no_such_icon.png"}),
    [](const auto& info) {
      // GoogleTest accepts letters, digits and underscores in these names, so "svg before png"
      // becomes svg_before_png. The descriptions must stay distinct after this change.
      std::string n = info.param.what;
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

// The names hold a backslash, an empty stem, a zero character and no file name after the slash.
// Refusal means no result and a log line, even where a matching file exists.
TEST_F(AssetsTest, NamesThatCouldLeaveTheFolderAreRefusedAndLogged) {
  // Files that the refused names would reach if they were joined as given.
  write(dir_ / "x\\gear.svg", gearSvg);
  write(dir_ / ".svg", gearSvg);
  resolve();
  // The length 9 is given because the zero character would otherwise end the string after "ge": 2
  // + 1 + 6 characters.
  const std::vector<std::u16string> names = {u"x\\gear.png", u".svg", std::u16string(u"ge\0ar.png", 9), u"dir/"};
  for (const std::u16string& name : names) {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(lookup(name, u16(dir_)), std::nullopt);
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.rfind("[assets] replacement name \"", 0), 0u) << log;
    EXPECT_NE(log.find("refused"), std::string::npos) << log;
  }
}

// No external folder is given, so the results come from the package. Folder and ending are dropped
// before the alias is looked up: mail.gif becomes mail and then email, while settings needs no
// alias.
TEST_F(AssetsTest, PackagedIconsComeThroughTheAliasTable) {
  resolve();
  const std::vector<std::pair<std::u16string, std::string>> cases = {
      {u"additem", "add"},        {u"removeitem", "minus"},    {u"tick", "check"},
      {u"ok", "check"},           {u"disk", "save"},           {u"org/x/gear.png", "settings"},
      {u"printer", "print_edit"}, {u"next", "next_nav"},       {u"arrow_next", "next_nav"},
      {u"previous", "prev_nav"},  {u"arrow_prev", "prev_nav"}, {u"lock_closed", "lock"},
      {u"mail.gif", "email"},     {u"bell", "notifications"},  {u"icons/settings.svg", "settings"},
  };
  for (const auto& [name, icon] : cases) {
    const auto found = lookup(name, std::nullopt);
    ASSERT_TRUE(found && std::holds_alternative<SvgText>(*found)) << icon;
    EXPECT_EQ(std::get<SvgText>(*found).text, packaged(icon));
    EXPECT_TRUE(AssetsManager::looksLikeSvg(packaged(icon)));
  }
  // With the packaged icons switched off and no folder, a known alias finds nothing.
  EXPECT_EQ(lookup(u"gear", std::nullopt, false), std::nullopt);
}

// Uses the overload that takes just a name and reads the folder and the icon switch from the
// current flags, which change between the lookups.
TEST_F(AssetsTest, LookupFollowsTheHostConfiguration) {
  resolve();
  const auto current = [this] {
    auto found = AssetsManager::loadReplacement(u"gear.png");
    loop().runUntilIdle();
    return found.get();
  };
  ASSERT_TRUE(current() && std::holds_alternative<SvgText>(*current()));  // packaged by default
  ConfigFlags flags;
  flags.disable_tessel_icons = true;
  setConfigFlags(flags);
  EXPECT_EQ(current(), std::nullopt);
  write(dir_ / "gear.png", png(3, 2));
  // disable_tessel_icons is still set in the same flags object, so the image found next can come
  // from the folder alone.
  flags.assets_path = std::u16string(u"\"").append(u16(dir_)).append(u"\"");  // GCC 12 -O3: false -Wrestrict on +
  setConfigFlags(flags);
  ASSERT_TRUE(current() && std::holds_alternative<tk::Image>(*current()));
}

// Leading white space, an XML declaration and comments may come before the root element, but the
// root itself must be svg: an svg nested in html does not count.
TEST(LooksLikeSvg, Table) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"<svg/>", true},
      {" \t\r\n<svg>", true},
      {"<?xml version=\"1.0\"?>\n<!-- x --><svg>", true},
      {"<?xml ?><html/>", false},
      {"<html><svg></svg></html>", false},
      {"", false},
      {"  ", false},
  };
  for (const auto& [text, svg] : cases) EXPECT_EQ(AssetsManager::looksLikeSvg(text), svg) << text;
}

}  // namespace
}  // namespace kestrel
