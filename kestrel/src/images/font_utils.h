// FontUtils: the host's SWT fonts as text styles (size in points, bold and
// italic bits, the packaged families with their fallback), the host point
// scale and the app scale, cached line heights, and the system-font change
// notifier on which text caches drop their entries.
//
//   tk::TextStyle style = FontUtils::textStyleFromVFont(font.get(), {.color = ink});
//   FontUtils::listenToSystemFonts([] { dropMyCaches(); });
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/src/models/font.h"
#include "kestrel/src/models/fontdata.h"
#include "toolkit/foundation/loop.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/text/text_style.h"

namespace tk {
class FontCollection;
}

namespace kestrel {

struct FontRequest {
  std::optional<tk::Color> color;
  bool applyDpiScaling = false;
  // The ambient default style (none: an inheriting style of size 12).
  const tk::TextStyle* ambient = nullptr;
};

class FontUtils {
 public:
  static constexpr double kDefaultSize = 12;
  static constexpr std::size_t kLineHeights = 255;

  static tk::TextStyle textStyleFromVFont(const VFont* font, const FontRequest& request = {});
  static tk::TextStyle createTextStyleFromFontData(const VFontData& data, bool applyDpiScaling,
                                                   std::optional<tk::Color> color);
  // [prefix + "Inter"] for the packaged Liberation families; none otherwise.
  static std::optional<std::vector<std::string>> fallbackFor(std::string_view family);

  // Host point scale over the app scale; the app scale (1 unless above 0);
  // the text scale that undoes the app scale (1 at an app scale of 1).
  static double pointScale();
  static double uiScale();
  static double textScaleFactor();

  // Adds a listener to the system-font notifier; false while the engine has
  // no fonts yet (callers try again later).
  static bool listenToSystemFonts(std::function<void()> listener);
  // The engine's font collection, whose listeners hear of system font
  // changes; null off an engine thread.
  static tk::FontCollection* systemFonts();
  // Asks fontconfig whether the system's font folders changed since the last
  // look; when they did, fontconfig reloads and the notifier fires.
  static bool checkSystemFonts();
  // Checks every period on the loop, for engines that show windows.
  static void watchSystemFonts(tk::Micros period);

  // The height of one line of the style (cached per style and text scale).
  static double lineHeight(const tk::TextStyle& style);
  // The size of the probe text "Ag" on one line.
  static tk::Size measureTextWidget(const tk::TextStyle& style);
};

}  // namespace kestrel
