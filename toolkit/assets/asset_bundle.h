// The engine's asset bundle: a folder of packaged files addressed by keys
// relative to it ("FontManifest.json", "packages/kestrel/fonts/Inter-Regular.otf").
// The folder is, in this order: the one the embedder gives the engine
// (EngineContext::set<AssetBundle>), the environment variable KESTREL_ASSETS,
// or the `assets` folder of the build tree. A key that would leave the folder
// is refused.
//
// FontManifest.json lists font families and their font files:
//   [{"family": "packages/kestrel/Inter", "fonts": [{"asset": "packages/kestrel/fonts/Inter-Regular.otf"}]}]
// registerManifestFonts registers them with the engine's FontCollection at
// start-up, each face answering to its manifest family name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tk {

class FontCollection;

struct FontManifestFamily {
  std::string family;
  std::vector<std::string> assets;  // keys of the font files
};

class AssetBundle {
 public:
  static constexpr const char* folderVariable = "KESTREL_ASSETS";

  AssetBundle();  // the default folder
  explicit AssetBundle(std::filesystem::path folder);

  // The current engine's bundle; throws StateError off an engine thread.
  static AssetBundle& current();
  // KESTREL_ASSETS when set and not empty, else the build tree's folder.
  static std::filesystem::path defaultFolder();

  const std::filesystem::path& folder() const { return folder_; }

  // The file of a key. Throws ArgumentError for keys that are empty, absolute,
  // contain NUL or a ".." segment, and StateError when there is no such file.
  std::filesystem::path file(std::string_view key) const;
  std::vector<uint8_t> loadBytes(std::string_view key) const;
  // The asset as UTF-8 text, as it stands (a byte order mark is kept).
  std::string loadString(std::string_view key) const;

  // The decoded FontManifest.json; throws StateError when it is missing and
  // FormatError when it is not a list of families.
  std::vector<FontManifestFamily> fontManifest() const;

 private:
  std::filesystem::path folder_;
};

// The whole content of a regular file. Throws StateError when it is missing,
// not a regular file, unreadable or larger than maxBytes.
std::vector<uint8_t> readFileBytes(const std::filesystem::path& path, uintmax_t maxBytes = UINTMAX_MAX);

// Registers the font files of the keys under the family name. Every file is
// found before any is registered; throws when one is missing or not a font.
void registerFontAssets(const AssetBundle& bundle, FontCollection& fonts, const std::string& family,
                        const std::vector<std::string>& keys);

// Registers every family of the bundle's manifest. A family that fails is
// logged ("[assets] ...") and skipped; a missing or malformed manifest throws.
void registerManifestFonts(const AssetBundle& bundle, FontCollection& fonts);

}  // namespace tk
