/*
 * Finds fonts and icons for the renderer, with its state held per engine. resolve() reads the font
 * manifest to learn whether assets carry a package prefix; path() and family() build on that, so
 * it has to run first. DeferredFonts registers a family on its first request and shares that load
 * with later ones. AssetsManager looks for a replacement image in a folder on disk and then among
 * the packaged icons, with the host's name cut to a bare stem before it becomes part of a path.
 */
#include "kestrel/src/assets/bundled_assets.h"

#include <algorithm>
#include <system_error>
#include <unordered_map>

#include "kestrel/src/codecs/image_decode.h"
#include "kestrel/src/config/config_flags.h"
#include "toolkit/assets/asset_bundle.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/log.h"
#include "toolkit/foundation/utf.h"
#include "toolkit/text/font_collection.h"
#include "toolkit/views/headless_view.h"

namespace kestrel {

namespace fs = std::filesystem;

namespace {

struct BundledAssetsState {
  std::string prefix;
};

tk::Future<void> registerFromAssetBundle(const std::string& family, const std::vector<std::string>& paths) {
  tk::registerFontAssets(tk::AssetBundle::current(), tk::FontCollection::current(), family, paths);
  return tk::Future<void>::ready();
}

struct DeferredFontsState {
  DeferredFonts::Table table;  // none are deferred in this build
  DeferredFonts::Registration registration = registerFromAssetBundle;
  // An entry stays after its load has ended, so a family is registered once; a failed one is not
  // tried again until configure() clears the map.
  std::map<std::string, tk::Future<void>> loads;
};

struct AssetsManagerState {
  std::optional<fs::path> externalFolder;
};

template <class T>
T& state() {
  return tk::EngineContext::current().get<T>();
}

// Replacement files are icons and small images; anything far larger is not one.
constexpr uintmax_t maxReplacementBytes = 16u << 20;
constexpr uint64_t maxReplacementPixels = 4096u * 4096u;

// U+FEFF in UTF-8.
void dropByteOrderMark(std::string& text) {
  // Left in place, the mark would stand before "<svg" and looksLikeSvg() would say no.
  if (text.size() >= 3 && text[0] == '\xEF' && text[1] == '\xBB' && text[2] == '\xBF') text.erase(0, 3);
}

// The file name's last "/" segment up to its first ".".
std::string stemOf(std::string_view name) {
  // For example "icons/save.all.png" loses the folder, then everything from the first dot, and
  // gives "save"; ".png" gives an empty stem.
  const size_t slash = name.rfind('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  return std::string(name.substr(0, name.find('.')));
}

// Why a stem may not name a file inside the external folder, or none.
std::optional<std::string> refusalOf(std::string_view stem) {
  // stemOf() leaves no "/" and no ".", so for its results the tests that can still hit are the
  // empty stem, NUL and the backslash.
  if (stem.empty()) return "no file name";
  if (stem.find('\0') != std::string_view::npos) return "contains NUL";
  if (stem.find_first_of("/\\") != std::string_view::npos) return "contains a path separator";
  if (stem.find("..") != std::string_view::npos) return "contains \"..\"";
  return std::nullopt;
}

// Host text made safe for one log line.
std::string printable(std::string text) {
  // The cast matters: bytes of multi-byte UTF-8 characters are 0x80 and up, and where char is
  // signed they would compare as negative and turn into "?".
  std::replace_if(
      text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }, '?');
  return text;
}

std::optional<ReplacementAsset> svgIfItLooksLikeOne(std::string text) {
  // In place: GCC 12 at -O3 sees a moved-from temporary as maybe uninitialised.
  dropByteOrderMark(text);
  if (!AssetsManager::looksLikeSvg(text)) return std::nullopt;
  return SvgText{std::move(text)};
}

// Decodes by content, whatever the file's ending says, through the codecs
// that decode the host's image bytes.
tk::Image decodeRaster(const std::vector<uint8_t>& bytes) {
  // The dimensions are checked before the pixels are decoded, since a small file can unpack to a
  // huge picture. The product is taken in 64 bits, as 65,536 by 65,536 would wrap to 0 in 32. A
  // picture of 4096 by 4096 just passes.
  const ImageInfo info = readImageInfo(bytes);
  if (uint64_t(info.width) * uint64_t(info.height) > maxReplacementPixels)
    throw tk::FormatError("image too large for a replacement");
  return decodeImage(bytes);
}

std::optional<ReplacementAsset> externalSearch(const std::string& stem, const fs::path& folder) {
  // The order is the preference: an SVG wins over a PNG of the same stem. An .svg file without SVG
  // text is passed over and the search goes on.
  for (const char* extension : {"svg", "png", "jpg", "jpeg"}) {
    const fs::path file = folder / (stem + "." + extension);
    std::error_code error;
    if (!fs::exists(file, error)) continue;
    try {
      const std::vector<uint8_t> bytes = tk::readFileBytes(file, maxReplacementBytes);
      if (std::string_view(extension) == "svg") {
        if (auto svg = svgIfItLooksLikeOne(std::string(bytes.begin(), bytes.end()))) return svg;
      } else {
        return decodeRaster(bytes);
      }
    } catch (const std::exception&) {
      // Unreadable or undecodable: the next extension may serve.
    }
  }
  return std::nullopt;
}

std::optional<ReplacementAsset> packagedSearch(const std::string& stem) {
  const std::string key = BundledAssets::path("assets/icons/" + AssetsManager::packagedIconName(stem) + ".svg");
  try {
    return svgIfItLooksLikeOne(tk::AssetBundle::current().loadString(key));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

// BundledAssets

tk::Future<void> BundledAssets::resolve() {
  std::string& prefix = state<BundledAssetsState>().prefix;
  // Cleared first, so a second call starts from the current manifest; without a prefixed "Inter"
  // entry the prefix stays empty and paths are used as they are.
  prefix.clear();
  for (const tk::FontManifestFamily& entry : tk::AssetBundle::current().fontManifest()) {
    if (entry.family == std::string(packagePrefix) + "Inter") {
      prefix = packagePrefix;
      break;
    }
  }
  co_return;
}

const std::string& BundledAssets::prefix() { return state<BundledAssetsState>().prefix; }

std::string BundledAssets::path(std::string_view assetPath) { return prefix() + std::string(assetPath); }

std::string BundledAssets::family(std::string_view name) {
  if (std::find(families.begin(), families.end(), name) == families.end()) return std::string(name);
  return prefix() + std::string(name);
}

std::optional<std::string> BundledAssets::bundledFamily(const std::optional<std::string>& name) {
  if (!name) return std::nullopt;
  std::string_view bare = *name;
  if (bare.starts_with(packagePrefix)) bare.remove_prefix(packagePrefix.size());
  if (std::find(families.begin(), families.end(), bare) == families.end()) return std::nullopt;
  return std::string(bare);
}

// DeferredFonts

namespace {

// Parameters are taken by value because the coroutine may still be suspended when configure()
// replaces the table they came from. Errors end in a log line, so whoever waits for the font
// carries on without it.
tk::Future<void> loadFamily(DeferredFonts::Registration registration, std::string family,
                            std::vector<std::string> paths) {
  try {
    const tk::Future<void> registered = registration(family, paths);
    if (registered.valid()) co_await registered;
  } catch (const std::exception& e) {
    tk::logLine("Font " + family + " not loaded: " + e.what());
  } catch (...) {
    tk::logLine("Font " + family + " not loaded: unknown error");
  }
}

}  // namespace

void DeferredFonts::configure() { configure({}); }

void DeferredFonts::configure(Table table, Registration registration) {
  DeferredFontsState& s = state<DeferredFontsState>();
  // Forgetting the loads lets the same family be registered again from the new table. A load
  // already running still completes the future its callers hold.
  s.loads.clear();
  s.table = std::move(table);
  s.registration = registration ? std::move(registration) : registerFromAssetBundle;
}

tk::Future<void> DeferredFonts::request(const std::optional<std::string>& family) {
  DeferredFontsState& s = state<DeferredFontsState>();
  if (!family) return tk::Future<void>::ready();
  const auto entry = s.table.find(*family);
  if (entry == s.table.end()) return tk::Future<void>::ready();
  if (const auto load = s.loads.find(*family); load != s.loads.end()) return load->second;
  // Entered before the load starts, so that a request from inside the
  // registration shares it too.
  tk::Completer<void> done;
  s.loads.emplace(*family, done.future());
  loadFamily(s.registration, *family, entry->second).onComplete([done]() mutable { done.complete(); });
  return done.future();
}

tk::Future<void> DeferredFonts::all() {
  std::vector<tk::Future<void>> loads;
  // The loads are started first and awaited afterwards, so waiting for one font does not delay the
  // start of the others.
  for (const auto& [family, paths] : state<DeferredFontsState>().table) loads.push_back(request(family));
  for (const tk::Future<void>& load : loads) co_await load;
}

// AssetsManager

tk::Future<std::optional<ReplacementAsset>> AssetsManager::loadReplacement(const std::u16string& name) {
  return loadReplacement(name, getConfigFlags()->assets_path, useTesselIcons());
}

tk::Future<std::optional<ReplacementAsset>> AssetsManager::loadReplacement(
    const std::u16string& name, const std::optional<std::u16string>& assetsPath, bool useTesselIcons) {
  using Result = std::optional<ReplacementAsset>;
  const std::string stem = stemOf(tk::utf16ToUtf8(name));
  if (const auto folder = externalFolder(assetsPath)) {
    if (const auto refusal = refusalOf(stem)) {
      tk::logLine("[assets] replacement name \"" + printable(tk::utf16ToUtf8(name)) + "\" refused (" + *refusal +
                  "); only the packaged icons are searched");
    } else if (auto found = externalSearch(stem, *folder)) {
      return tk::Future<Result>::value(std::move(found));
    }
  }
  // Reached when there is no folder, the name was refused or the folder had no usable file, so a
  // packaged icon never hides a replacement on disk.
  return tk::Future<Result>::value(useTesselIcons ? packagedSearch(stem) : std::nullopt);
}

std::optional<fs::path> AssetsManager::externalFolder(const std::optional<std::u16string>& assetsPath) {
  AssetsManagerState& s = state<AssetsManagerState>();
  // The first folder found to exist is kept for the engine, and later values of assetsPath are
  // ignored. Failures are not kept, so a folder created afterwards is found by a later call.
  if (s.externalFolder) return s.externalFolder;
  if (!assetsPath) return std::nullopt;
  std::u16string unquoted = *assetsPath;
  std::erase(unquoted, u'"');
  const std::string text = tk::utf16ToUtf8(unquoted);
  // An empty path would mean the working directory itself.
  if (text.empty() || text.find('\0') != std::string::npos) return std::nullopt;
  fs::path folder(text);
  std::error_code error;
  if (folder.is_relative()) folder = fs::current_path(error) / folder;
  folder = folder.lexically_normal();
  // error is tested first, while it still holds the result of current_path(); is_directory() then
  // overwrites it.
  if (error || !fs::is_directory(folder, error)) return std::nullopt;
  s.externalFolder = folder;
  return folder;
}

std::string AssetsManager::packagedIconName(std::string_view stem) {
  static const std::unordered_map<std::string_view, std::string_view> aliases = {
#include "kestrel/src/assets/icon_aliases.inc"
  };
  const auto it = aliases.find(stem);
  return std::string(it == aliases.end() ? stem : it->second);
}

bool AssetsManager::looksLikeSvg(std::string_view text) {
  const size_t start = text.find_first_not_of(" \t\n\r\f\v");
  if (start == std::string_view::npos) return false;
  text.remove_prefix(start);
  // An XML declaration alone is not enough: "<svg" must follow somewhere, so other XML documents
  // are turned down.
  return text.starts_with("<svg") || (text.starts_with("<?xml") && text.find("<svg") != std::string_view::npos);
}

}  // namespace kestrel
