// The oval atlas: each distinct small anti-aliased oval is rendered once, at
// device resolution, into a sprite sheet 2048 pixels wide; a run of four or
// more consecutive ovals is then painted with one textured mesh, each sprite
// copied one to one onto whole device pixels and tinted with its oval's
// colour. Sprites are keyed by fill, device size, stroke and quarter-pixel
// phase, so the result equals drawing each oval directly.
//
// New sprites go into the free space after the shelves already packed, and
// only they are rendered; the sheet is rebuilt (a new image, holding this
// run's sprites) only when they do not fit. An image is never changed where a
// sprite already lies, and the sheet that a rebuild replaces stays alive for
// as long as anything that drew from it holds it (images share their pixels).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "kestrel/src/batch/batch_geometry.h"
#include "toolkit/painting/canvas.h"

namespace kestrel::batch {

struct OvalParams {
  Box rect;
  tk::Color color = tk::colors::black;
  double width = 0;  // stroke width
  bool fill = true;
  std::optional<Box> clip;
};

// Paints one oval as its own drawing would (the aligned rectangle, the
// stroke), in colour.
using OvalPainter = std::function<void(tk::Canvas&, const OvalParams&, tk::Color)>;
void paintOvalPlainly(tk::Canvas& canvas, const OvalParams& oval, tk::Color color);

class OvalAtlas {
 public:
  static constexpr int kWidth = 2048;
  static constexpr int kMaxHeight = 2048;
  static constexpr int kMaxSprite = 128;

  struct Sprite {
    OvalParams oval;
    double scale = 0;
    double xPhase = 0, yPhase = 0;
    int64_t key = -1;
    int width = 0, height = 0;
  };
  struct Cell {
    double left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const Cell&) const = default;
  };

  explicit OvalAtlas(OvalPainter painter = paintOvalPlainly) : painter_(std::move(painter)) {}

  // Paints a run of ovals from ovals[first] on (consecutive oval shapes of a
  // list) and answers how many it painted; 0 = nothing, the caller paints
  // them its own way.
  int drawRun(tk::Canvas& canvas, std::span<const OvalParams> ovals, int first, const DeviceGrid& grid,
              const PaintContext& context);

  // Filled, or a stroke at least 2 device pixels wide.
  static bool wideEnough(const OvalParams& oval, const DeviceGrid& grid);
  // The sprite key of an oval, -1 when it cannot use the atlas.
  static int64_t key(const OvalParams& oval, const DeviceGrid& grid, const PaintContext& context,
                     bool multisampled = false);
  static std::optional<int64_t> quarters(double v);
  static int lumaStep(tk::Color color);
  // The margin around an oval in its sprite, in device pixels.
  static double pad(const OvalParams& oval, double scale);

  // Set for a renderer that multisamples meshes: keys then carry the luma
  // step, sprites are rendered in a grey of that luma and made white.
  void setMultisampled(bool on) { multisampled_ = on; }

  const std::vector<Sprite>& sprites() const { return sprites_; }
  const std::vector<Cell>& cells() const { return cells_; }
  std::optional<int> slotOf(int64_t key) const;
  const tk::Image& image() const { return image_; }
  // How often the sheet was made anew (not counting sprites added in place).
  int rebuilds() const { return rebuilds_; }

 private:
  struct Shelf {
    double x = 0, y = 0, rowHeight = 0;
  };
  Sprite spriteOf(const OvalParams& oval, int64_t key, const DeviceGrid& grid) const;
  // Places sprites[from..] after shelf; answers how many fit.
  int pack(int from, Shelf& shelf);
  // Makes room for this run's missing sprites; answers the end of the part
  // of the run that the atlas now holds.
  int build(std::span<const OvalParams> ovals, int first, int end, const DeviceGrid& grid);
  void render(int from, bool fresh);

  OvalPainter painter_;
  bool multisampled_ = false;
  std::vector<Sprite> sprites_;
  std::unordered_map<int64_t, int> slots_;
  std::vector<Cell> cells_;
  Shelf shelf_;
  tk::Image image_;
  int rebuilds_ = 0;
  std::vector<int64_t> runKeys_;
};

}  // namespace kestrel::batch
