/*
 * Turns asset keys into files under one folder, reads them whole, and feeds the fonts listed in
 * the manifest to a FontCollection. Keys pass through file(), which checks their form before
 * touching the disk; loading, manifest parsing and font registration all build on it. Failures
 * surface as exceptions, except that registerManifestFonts contains those of a single family.
 */
#include "toolkit/assets/asset_bundle.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/errors.h"
#include "toolkit/foundation/log.h"
#include "toolkit/text/font_collection.h"

namespace tk {

namespace {

constexpr const char* manifestKey = "FontManifest.json";

// Keys are relative paths that stay inside the folder.
void checkKey(std::string_view key) {
  const auto refuse = [&](const char* why) {
    throw ArgumentError("asset key " + std::string(why) + ": \"" + std::string(key) + "\"");
  };
  if (key.empty()) refuse("is empty");
  // A string_view may hold a NUL, at which the system's file calls would end the name and so open
  // a different file from the one the key names.
  if (key.find('\0') != std::string_view::npos) refuse("contains NUL");
  if (key.front() == '/') refuse("is absolute");
  // Whole path segments are compared: "a/../b" is refused, while "a..b/c" passes.
  for (const auto& segment : std::filesystem::path(key))
    if (segment == "..") refuse("leaves the asset folder");
}

}  // namespace

AssetBundle::AssetBundle() : folder_(defaultFolder()) {}

AssetBundle::AssetBundle(std::filesystem::path folder) : folder_(std::move(folder)) {}

AssetBundle& AssetBundle::current() { return EngineContext::current().get<AssetBundle>(); }

std::filesystem::path AssetBundle::defaultFolder() {
  const char* fromEnvironment = std::getenv(folderVariable);
  if (fromEnvironment != nullptr && *fromEnvironment != '\0') return fromEnvironment;
  return TK_BUILD_ASSETS_DIR;
}

std::filesystem::path AssetBundle::file(std::string_view key) const {
  checkKey(key);
  std::filesystem::path path = folder_ / std::filesystem::path(key);
  std::error_code error;
  // The error_code overload returns false instead of throwing, so a path that cannot be examined
  // is reported as a missing asset too.
  if (!std::filesystem::is_regular_file(path, error))
    throw StateError("Unable to load asset: \"" + std::string(key) + "\" (no file " + path.string() + ")");
  return path;
}

std::vector<uint8_t> AssetBundle::loadBytes(std::string_view key) const { return readFileBytes(file(key)); }

std::string AssetBundle::loadString(std::string_view key) const {
  const std::vector<uint8_t> bytes = loadBytes(key);
  return {bytes.begin(), bytes.end()};
}

std::vector<FontManifestFamily> AssetBundle::fontManifest() const {
  std::istringstream text(loadString(manifestKey));
  boost::property_tree::ptree root;
  try {
    boost::property_tree::read_json(text, root);
  } catch (const boost::property_tree::json_parser_error& e) {
    throw FormatError(std::string(manifestKey) + ": " + e.what());
  }
  // A JSON list reads as children with empty names.
  std::vector<FontManifestFamily> families;
  for (const auto& [name, entry] : root) {
    // A top-level object such as {"fonts": []} has a child named fonts and is refused here; an
    // empty list has no children and gives no families.
    if (!name.empty()) throw FormatError(std::string(manifestKey) + " is not a list of families");
    const auto family = entry.get_optional<std::string>("family");
    // An entry without a family is passed over, but one without fonts is kept with an empty asset
    // list.
    if (!family) continue;
    FontManifestFamily item{*family, {}};
    if (const auto fonts = entry.get_child_optional("fonts"))
      for (const auto& [unused, font] : *fonts)
        if (const auto asset = font.get_optional<std::string>("asset")) item.assets.push_back(*asset);
    families.push_back(std::move(item));
  }
  return families;
}

std::vector<uint8_t> readFileBytes(const std::filesystem::path& path, uintmax_t maxBytes) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) throw StateError("no file " + path.string());
  const uintmax_t size = std::filesystem::file_size(path, error);
  if (error) throw StateError("cannot read " + path.string() + ": " + error.message());
  // Checked before the buffer is allocated, so an oversized file costs no memory.
  if (size > maxBytes) throw StateError(path.string() + " is larger than " + std::to_string(maxBytes) + " bytes");
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  // read() fails when fewer bytes arrive than were asked for, so a file that shrank after its size
  // was taken throws instead of returning a buffer padded with zeros.
  if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
    throw StateError("cannot read " + path.string());
  return bytes;
}

void registerFontAssets(const AssetBundle& bundle, FontCollection& fonts, const std::string& family,
                        const std::vector<std::string>& keys) {
  std::vector<std::filesystem::path> files;
  for (const std::string& key : keys) files.push_back(bundle.file(key));
  for (const auto& path : files) fonts.registerFontFile(path.string(), family);
}

void registerManifestFonts(const AssetBundle& bundle, FontCollection& fonts) {
  for (const FontManifestFamily& entry : bundle.fontManifest()) {
    // fontManifest() runs outside the try, so its errors reach the caller, while families after a
    // failing one are still registered.
    try {
      registerFontAssets(bundle, fonts, entry.family, entry.assets);
    } catch (const std::exception& e) {
      logLine("[assets] font family " + entry.family + " not registered: " + e.what());
    }
  }
}

}  // namespace tk
