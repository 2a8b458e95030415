/*
 * Runs an AssetBundle against a real folder that the fixture fills anew for each test and deletes
 * afterwards. Files are read back byte for byte, keys that lead out of the folder throw, and the
 * folder itself comes from an environment variable or from a bundle set in the engine's context.
 * The manifest tests write FontManifest.json into the same folder, parse it through the bundle and
 * pass it on to the font registration, which reports a broken family on stdout instead of
 * throwing.
 */
#include "toolkit/assets/asset_bundle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>

#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/errors.h"
#include "toolkit/text/font_collection.h"

namespace tk {
namespace {

namespace fs = std::filesystem;

// The fixture copies this font, and copy_file throws when the source is absent, so each test of
// the fixture needs it installed.
constexpr const char* monoFile = "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf";

class AssetBundleTest : public ::testing::Test {
 protected:
  // The random suffix keeps test processes that run at the same time out of each other's folder.
  AssetBundleTest()
      : folder_(fs::temp_directory_path() / ("asset_bundle_test_" + std::to_string(std::random_device()()))) {
    fs::create_directories(folder_ / "fonts");
    // Three bytes of UTF-8 byte order mark and five letters, 8 bytes in all; loading must not
    // strip the mark.
    write("note.txt", "\xEF\xBB\xBFhello");
    fs::copy_file(monoFile, folder_ / "fonts" / "Mono.ttf");
  }
  ~AssetBundleTest() override { fs::remove_all(folder_); }

  void write(const std::string& key, const std::string& text) {
    std::ofstream(folder_ / key, std::ios::binary) << text;
  }

  fs::path folder_;
  Engine engine_{{}, ClockMode::fake};
  // Binds engine_ to the test thread, which the current() calls below depend on. Declared after
  // engine_, so the binding ends before the engine is destroyed.
  Engine::Scope scope_{engine_};
};

TEST_F(AssetBundleTest, LoadsKeysInsideTheFolderAndRefusesTheRest) {
  const AssetBundle bundle(folder_);
  EXPECT_EQ(bundle.loadString("note.txt"), "\xEF\xBB\xBFhello");
  EXPECT_EQ(bundle.loadBytes("note.txt").size(), 8u);
  EXPECT_EQ(bundle.file("fonts/Mono.ttf"), folder_ / "fonts" / "Mono.ttf");
  // A well-formed key with no file behind it is a StateError; the keys refused further down are
  // ArgumentErrors.
  EXPECT_THROW(bundle.loadString("missing.txt"), StateError);
  EXPECT_THROW(bundle.loadString("fonts"), StateError);  // a folder

  // A file outside the folder that the refused keys would reach.
  std::ofstream(folder_.parent_path() / "outside.txt") << "secret";
  // The explicit length 10 keeps the NUL byte and the x behind it (8 + 1 + 1); built from the bare
  // literal, the key would end at note.txt and load. The last key stays inside the tree but
  // resolves to the folder itself.
  for (const std::string& key :
       std::vector<std::string>{"", "/etc/hostname", "../outside.txt", "fonts/../../outside.txt",
                                std::string("note.txt\0x", 10), std::string("fonts/..")}) {
    EXPECT_THROW(bundle.loadString(key), ArgumentError) << key;
  }
  fs::remove(folder_.parent_path() / "outside.txt");
}

TEST_F(AssetBundleTest, FolderComesFromTheEngineOrTheEnvironment) {
  ::setenv(AssetBundle::folderVariable, folder_.c_str(), 1);
  EXPECT_EQ(AssetBundle::defaultFolder(), folder_);
  // No bundle has been set in the context yet, so current() uses the default folder.
  EXPECT_EQ(AssetBundle::current().folder(), folder_);
  ::setenv(AssetBundle::folderVariable, "", 1);
  EXPECT_NE(AssetBundle::defaultFolder(), folder_);
  ::unsetenv(AssetBundle::folderVariable);

  // A bundle set in the context wins over the default. Only its path is read back, so nothing has
  // to exist there.
  engine_.context().set(std::make_shared<AssetBundle>("/elsewhere"));
  EXPECT_EQ(AssetBundle::current().folder(), "/elsewhere");
}

TEST_F(AssetBundleTest, ManifestFamiliesAreRegisteredAndBrokenOnesLogged) {
  write("FontManifest.json", R"([
    {"family": "packages/test/Mono", "fonts": [{"asset": "fonts/Mono.ttf", "weight": 400}]},
    {"family": "packages/test/Lost", "fonts": [{"asset": "fonts/Mono.ttf"}, {"asset": "fonts/Lost.ttf"}]},
    {"family": "packages/test/Escape", "fonts": [{"asset": "../outside.ttf"}]}
  ])");
  const AssetBundle bundle(folder_);
  // Parsing does not look at the files, so all three families are listed, including the two that
  // registration rejects below.
  ASSERT_EQ(bundle.fontManifest().size(), 3u);
  EXPECT_EQ(bundle.fontManifest()[0].assets, std::vector<std::string>{"fonts/Mono.ttf"});

  FontCollection& fonts = FontCollection::current();
  ::testing::internal::CaptureStdout();
  registerManifestFonts(bundle, fonts);
  const std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(fonts.hasFamily("packages/test/Mono"));
  // A family with a missing file registers none of its files.
  EXPECT_FALSE(fonts.hasFamily("packages/test/Lost"));
  EXPECT_FALSE(fonts.hasFamily("packages/test/Escape"));
  EXPECT_NE(log.find("[assets] font family packages/test/Lost not registered: "), std::string::npos) << log;
  EXPECT_NE(log.find("[assets] font family packages/test/Escape not registered: "), std::string::npos) << log;
}

TEST_F(AssetBundleTest, MissingOrMalformedManifestThrows) {
  const AssetBundle bundle(folder_);
  EXPECT_THROW(bundle.fontManifest(), StateError);
  // The first text breaks off inside an object; the second is valid JSON, but an object where a
  // list is needed. The same bundle is asked after each write, so an earlier failure must not be
  // remembered.
  for (const char* text : {"[{\"family\": ", "{\"family\": \"x\"}"}) {
    write("FontManifest.json", text);
    EXPECT_THROW(bundle.fontManifest(), FormatError) << text;
  }
}

}  // namespace
}  // namespace tk
