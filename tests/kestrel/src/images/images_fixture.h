// An engine with the packaged fonts registered, a headless view with
// hand-pumped frames, and small encoded image fixtures (PNG by libpng, GIF
// by giflib).
#pragma once

#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "kestrel/src/assets/bundled_assets.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/images/bounded_cache.h"
#include "tests/kestrel/src/comm/engine_fixture.h"
#include "toolkit/assets/asset_bundle.h"
#include "toolkit/text/font_collection.h"
#include "toolkit/views/headless_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"

namespace kestrel {

class ImagesTest : public EngineTest {
 protected:
  ImagesTest() : view_({64, 64}) {
    tk::WidgetsBinding::instance().setManualFrames(true);
    auto resolved = BundledAssets::resolve();
    loop().runUntilIdle();
    resolved.get();
    tk::registerManifestFonts(tk::AssetBundle::current(), tk::FontCollection::current());
  }
  ~ImagesTest() override { view_.unmountContent(); }

  // Shows the element at the top left and runs frames until the loop is idle.
  void show(tk::WidgetPtr element) {
    view_.setContent(tk::make<tk::Align>(tk::Alignment::topLeft(), element ? element : tk::SizedBox::shrink()));
    for (int i = 0; i < 3; ++i) {
      loop().runUntilIdle();
      tk::WidgetsBinding::instance().pump();
    }
  }
  tk::Color pixel(int x, int y) const { return view_.pixel(x, y); }
  // Pixels of the view with some ink (alpha above 0).
  int inked() const {
    const auto rgba = view_.readRgba();
    int n = 0;
    for (std::size_t i = 3; i < rgba.size(); i += 4) n += rgba[i] > 0;
    return n;
  }
  static void setKeepColors(bool keep) {
    ConfigFlags flags;
    flags.preserve_icon_colors = keep;
    setConfigFlags(flags);
  }

  tk::HeadlessView view_;
};

// One colour all over.
inline std::vector<uint8_t> solidRgba(int w, int h, tk::Color c) {
  // Sized first: GCC 12 at -O3 reports a false -Wstringop-overflow on inserts.
  std::vector<uint8_t> rgba(static_cast<std::size_t>(std::max(w, 0)) * static_cast<std::size_t>(std::max(h, 0)) * 4);
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = static_cast<uint8_t>(tk::colorRed(c));
    rgba[i + 1] = static_cast<uint8_t>(tk::colorGreen(c));
    rgba[i + 2] = static_cast<uint8_t>(tk::colorBlue(c));
    rgba[i + 3] = static_cast<uint8_t>(tk::colorAlpha(c));
  }
  return rgba;
}

inline SharedBytes shared(std::vector<uint8_t> bytes) {
  return std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
}

inline std::vector<uint8_t> pngOf(int w, int h, tk::Color c) { return tk::encodePng(w, h, solidRgba(w, h, c)); }

// A GIF of palette indexes (index 0 transparent when asked).
inline std::vector<uint8_t> gifOf(int w, int h, const std::vector<tk::Color>& palette,
                                  const std::vector<uint8_t>& indexes, bool firstTransparent) {
  std::vector<uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(
      &out,
      [](GifFileType* g, const GifByteType* bytes, int n) {
        auto* o = static_cast<std::vector<uint8_t>*>(g->UserData);
        o->insert(o->end(), bytes, bytes + n);
        return n;
      },
      &error);
  std::vector<GifColorType> colors(4);
  for (std::size_t i = 0; i < palette.size() && i < 4; ++i)
    colors[i] = {static_cast<GifByteType>(tk::colorRed(palette[i])),
                 static_cast<GifByteType>(tk::colorGreen(palette[i])),
                 static_cast<GifByteType>(tk::colorBlue(palette[i]))};
  ColorMapObject* map = GifMakeMapObject(4, colors.data());
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, w, h, 2, 0, map);
  if (firstTransparent) {
    const GifByteType gce[4] = {1, 0, 0, 0};
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce);
  }
  EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr);
  std::vector<GifPixelType> line(static_cast<std::size_t>(w));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) line[static_cast<std::size_t>(x)] = indexes[static_cast<std::size_t>(y * w + x)];
    EGifPutLine(gif, line.data(), w);
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

}  // namespace kestrel
