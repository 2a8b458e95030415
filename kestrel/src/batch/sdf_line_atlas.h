// The hairline coverage atlas: for 64 brightness levels of a line colour,
// how much of a device pixel a line's edge or end covers at a signed
// distance, 16 texels to a device pixel. Lines in a run sample it through
// their texture coordinates, and the run is painted with the atlas times the
// vertex colours (BlendMode::modulate).
//
// The atlas serves renderers that multisample meshes; prepare() starts it
// only there. Our CPU rasteriser samples pixel centres without
// multisampling, so on it the atlas stays unprepared and lines take the plain
// segment geometry (TriangleList::addSegment). build() makes it regardless,
// for tests and for a renderer that opts in.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "toolkit/painting/color.h"
#include "toolkit/painting/image.h"
#include "toolkit/painting/paint.h"

namespace kestrel::batch {

class SdfLineAtlas {
 public:
  static constexpr int kWidth = 17;
  static constexpr int kLevels = 64;
  static constexpr int kBlockRows = 122;
  static constexpr int kEdgeRows = 53;
  static constexpr int kHeight = kLevels * kBlockRows;  // 7808

  // Builds the atlas once, and only for a multisampling renderer; a second
  // call does nothing.
  void prepare(bool multisampled);
  // Builds the atlas now (once).
  void build();
  bool ready() const { return paint_.has_value(); }
  // The atlas image as a clamped, bilinearly filtered shader (ready only).
  const tk::Paint& paint() const { return *paint_; }

  // Coverage of a pixel whose centre lies a pixels past a line's end and b
  // pixels outside its edge, for brightness g in 0..1.
  static double coverage(double a, double b, double g);
  // Brightness level 0..63 of an ARGB colour (alpha ignored).
  static int luma(tk::Color argb);
  // Texture row of the edge section / the hairline section's centre.
  static double rowOf(tk::Color argb) { return kBlockRows * luma(argb) + 18 + 0.5; }
  static double hairlineRowOf(tk::Color argb) { return kBlockRows * luma(argb) + kEdgeRows + 34 + 0.5; }
  // The RGBA bytes, rows top to bottom: every texel d, d, d, d.
  static std::vector<uint8_t> pixels();

 private:
  bool started_ = false;
  std::optional<tk::Paint> paint_;
};

}  // namespace kestrel::batch
