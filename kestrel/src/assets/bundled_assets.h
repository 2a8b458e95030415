// The renderer's packaged assets: its font families and replacement icons.
// - BundledAssets: whether the assets sit directly in the engine's asset
//   bundle or under "packages/kestrel/" (found once at start-up from the font
//   manifest), and the packaged names of assets and font families.
// - DeferredFonts: font families registered on their first request.
// - AssetsManager: replacement icons and images by name, first from the
//   host's assets_path folder, then among the packaged icons.
// All state is the current engine's.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "toolkit/foundation/future.h"
#include "toolkit/painting/image.h"

namespace kestrel {

class BundledAssets {
 public:
  static constexpr std::string_view packagePrefix = "packages/kestrel/";
  static constexpr std::array<std::string_view, 4> families = {"Inter", "Liberation Sans", "Liberation Serif",
                                                               "Liberation Mono"};

  // Reads FontManifest.json from the engine's asset bundle and sets the
  // prefix to "packages/kestrel/" when it lists "packages/kestrel/Inter",
  // else to "". Fails when the manifest is missing or malformed.
  static tk::Future<void> resolve();
  static const std::string& prefix();

  // The prefix followed by the asset path.
  static std::string path(std::string_view assetPath);
  // The prefixed name of a packaged family; any other name unchanged.
  static std::string family(std::string_view name);
  // The packaged family that a name means, with or without the package
  // prefix; none for any other name.
  static std::optional<std::string> bundledFamily(const std::optional<std::string>& name);
};

class DeferredFonts {
 public:
  // Family name to the asset paths of its font files.
  using Table = std::map<std::string, std::vector<std::string>>;
  using Registration =
      std::function<tk::Future<void>(const std::string& family, const std::vector<std::string>& paths)>;

  // Forgets the loads and takes this build's table (empty) with the
  // registration from the engine's asset bundle.
  static void configure();
  // The same with another table, and a registration of its own (none: the
  // one from the asset bundle).
  static void configure(Table table, Registration registration = nullptr);

  // Completes at once for none or a family outside the table; otherwise the
  // one shared load of that family, started by its first request. A failed
  // load is logged ("Font " + family + " not loaded: " + error) and completes.
  static tk::Future<void> request(const std::optional<std::string>& family);
  // Completes when every family of the table has loaded (at once when empty).
  static tk::Future<void> all();
};

// A replacement's SVG document (UTF-8, without a byte order mark).
struct SvgText {
  std::string text;
  bool operator==(const SvgText&) const = default;
};
using ReplacementAsset = std::variant<SvgText, tk::Image>;

class AssetsManager {
 public:
  // The replacement for a host icon or image name (only its stem counts:
  // "org/x/gear.png" is "gear"): SVG text or a decoded raster image from the
  // configured assets_path folder, else the packaged SVG icon (through the
  // icon alias table) when the configuration uses them, else none. A name
  // whose stem could reach outside the folder is logged and only looked up
  // among the packaged icons.
  static tk::Future<std::optional<ReplacementAsset>> loadReplacement(const std::u16string& name);
  // The same with the configuration's assets_path and useTesselIcons given.
  static tk::Future<std::optional<ReplacementAsset>> loadReplacement(const std::u16string& name,
                                                                     const std::optional<std::u16string>& assetsPath,
                                                                     bool useTesselIcons);

  // The external folder: the one found before, else assets_path without its
  // double quotes, joined to the working directory when relative, kept once
  // it exists. None without assets_path or while the folder does not exist.
  static std::optional<std::filesystem::path> externalFolder(const std::optional<std::u16string>& assetsPath);

  // The packaged icon that shows a host icon stem (the alias table's value,
  // else the stem itself).
  static std::string packagedIconName(std::string_view stem);
  // After leading white space: "<svg", or "<?xml" with "<svg" anywhere.
  static bool looksLikeSvg(std::string_view text);
};

}  // namespace kestrel
