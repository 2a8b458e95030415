/*
 * Paints runs of small ovals as textured quads cut from one sprite sheet. drawRun() collects the
 * run's keys in runKeys_, has build() add the sprites that slots_ lacks, then writes one quad per
 * oval. Within build(), pack() must assign cells before render() paints them into image_. sprites_
 * and cells_ run in parallel and slots_ maps a key to the index in both, so a change to one must
 * reach the others.
 */
#include "kestrel/src/batch/oval_atlas.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "toolkit/foundation/stable_sort.h"
#include "toolkit/painting/shader.h"

namespace kestrel::batch {
namespace {

// Four vertices a sprite: one mesh holds at most this many.
constexpr int kSpritesPerMesh = kMaxMeshVertices / 4;

// Key, sprite size, rendering and mesh position start from this box, so they agree on where the
// oval lies. A 1 wide stroke from 10 to 20 becomes 10.5 to 20.5.
Box alignedRect(const OvalParams& oval) {
  const double s = strokeShift(!oval.fill, oval.width);
  return {oval.rect.left + s, oval.rect.top + s, oval.rect.right + s, oval.rect.bottom + s};
}

}  // namespace

void paintOvalPlainly(tk::Canvas& canvas, const OvalParams& oval, tk::Color color) {
  const Box r = alignedRect(oval);
  canvas.drawOval(tk::Rect::fromLTRB(r.left, r.top, r.right, r.bottom),
                  oval.fill ? tk::Paint::fill(color) : tk::Paint::stroke(color, oval.width));
}

// Answers v in quarters when it lies on one within the tolerance: 2.25 gives 9, 2.3 gives none.
// The negated comparison also rejects NaN and infinity, and the 1e15 bound keeps the cast in
// range.
std::optional<int64_t> OvalAtlas::quarters(double v) {
  const double q = std::round(4 * v);
  if (!(std::abs(4 * v - q) <= 1e-6) || std::abs(q) > 1e15) return std::nullopt;
  return static_cast<int64_t>(q);
}

// Quantizes luma to 0 (black) through 31 (white), which fits the factor of 32 that key() leaves
// for it.
int OvalAtlas::lumaStep(tk::Color c) {
  const double y = (0.2126 * tk::colorRed(c) + 0.7152 * tk::colorGreen(c) + 0.0722 * tk::colorBlue(c)) / 255;
  return static_cast<int>(std::lround(y * 31));
}

bool OvalAtlas::wideEnough(const OvalParams& oval, const DeviceGrid& grid) {
  return oval.fill || oval.width * grid.scale >= 2;
}

int64_t OvalAtlas::key(const OvalParams& oval, const DeviceGrid& grid, const PaintContext& context, bool multisampled) {
  if (grid.scale == 0 || !context.antialias) return -1;
  const Box R = alignedRect(oval);
  const std::optional<int64_t> qw = quarters((R.right - R.left) * grid.scale),
                               qh = quarters((R.bottom - R.top) * grid.scale),
                               qs = oval.fill ? std::optional<int64_t>(0) : quarters(oval.width * grid.scale),
                               qx = quarters(R.left * grid.scale + grid.xOffset),
                               qy = quarters(R.top * grid.scale + grid.yOffset);
  if (!qw || !qh || !qs || !qx || !qy) return -1;
  if (*qw <= 0 || *qh <= 0) return -1;
  if (!oval.fill && *qs < 8) return -1;  // a stroke under 2 device pixels
  // Caps size plus stroke at 499 quarters. That also keeps qw, qh and qs below 1024, so the fields
  // packed below cannot run into each other.
  if ((std::max(*qw, *qh) + *qs) / 4 + 4 > kMaxSprite) return -1;
  // Only the fraction counts, so ovals whole pixels apart share a sprite. The mask works for
  // negative positions too: -0.25 is quarter -1, and -1 & 3 is 3, a phase of 0.75.
  const int64_t phase = (*qx & 3) + 4 * (*qy & 3);
  const int64_t k = (oval.fill ? 1 : 0) + 2 * (*qw + 1024 * (*qh + 1024 * (*qs + 1024 * phase)));
  return multisampled ? k * 32 + lumaStep(oval.color) : k;
}

// Fills and the strokes that key() accepts get a whole number of pixels, which drawRun() needs to
// keep sprite corners on the pixel grid. A stroke of 3 device pixels gives ceil(1.5) + 2 = 4.
double OvalAtlas::pad(const OvalParams& oval, double scale) {
  if (oval.fill) return 2;
  if (oval.width <= 0) return 1 / scale;
  return std::ceil(oval.width * scale / 2) + 2;
}

std::optional<int> OvalAtlas::slotOf(int64_t key) const {
  const auto it = slots_.find(key);
  if (it == slots_.end()) return std::nullopt;
  return it->second;
}

OvalAtlas::Sprite OvalAtlas::spriteOf(const OvalParams& oval, int64_t key, const DeviceGrid& grid) const {
  const Box R = alignedRect(oval);
  const double x = R.left * grid.scale + grid.xOffset, y = R.top * grid.scale + grid.yOffset;
  Sprite s{oval, grid.scale, x - std::floor(x), y - std::floor(y), key, 0, 0};
  const double p = pad(oval, grid.scale);
  s.width = static_cast<int>(std::ceil(s.xPhase + (R.right - R.left) * grid.scale + 2 * p));
  s.height = static_cast<int>(std::ceil(s.yPhase + (R.bottom - R.top) * grid.scale + 2 * p));
  return s;
}

// Stops at the first sprite that does not fit, so the placed ones are a prefix of
// sprites_[from..]. The shelf advances even then, which is why build() passes a local one and
// commits it afterwards.
int OvalAtlas::pack(int from, Shelf& shelf) {
  cells_.resize(from);
  for (int i = from; i < static_cast<int>(sprites_.size()); ++i) {
    const double w = sprites_[i].width, h = sprites_[i].height;
    if (shelf.x + w > kWidth) {
      shelf.y += shelf.rowHeight;
      shelf.rowHeight = 0;
      shelf.x = 0;
    }
    if (shelf.y + h > kMaxHeight) return i - from;
    cells_.push_back({shelf.x, shelf.y, shelf.x + w, shelf.y + h});
    shelf.x += w;
    shelf.rowHeight = std::max(shelf.rowHeight, h);
  }
  return static_cast<int>(sprites_.size()) - from;
}

int OvalAtlas::build(std::span<const OvalParams> ovals, int first, int end, const DeviceGrid& grid) {
  const auto add = [&](int from) {
    for (int i = first; i < end; ++i) {
      const int64_t k = runKeys_[i - first];
      if (slots_.count(k)) continue;
      slots_[k] = static_cast<int>(sprites_.size());
      sprites_.push_back(spriteOf(ovals[i], k, grid));
    }
    return static_cast<int>(sprites_.size()) - from;
  };
  const auto tallestFirst = [&](int from) {
    std::vector<Sprite> added(std::make_move_iterator(sprites_.begin() + from),
                              std::make_move_iterator(sprites_.end()));
    tk::stableSort(added, [](const Sprite& a, const Sprite& b) { return a.height > b.height; });
    std::move(added.begin(), added.end(), sprites_.begin() + from);
    // Sorting moved the new sprites, so their slots are written again; those before from keep
    // their index and cell.
    for (int i = from; i < static_cast<int>(sprites_.size()); ++i) slots_[sprites_[i].key] = i;
  };
  const auto clear = [&] {
    sprites_.clear();
    slots_.clear();
    cells_.clear();
  };

  // Into the free space after the shelves in use.
  const int from = static_cast<int>(sprites_.size());
  const int added = add(from);
  if (added == 0) return end;
  tallestFirst(from);
  Shelf shelf = shelf_;
  // Without an image there is no sheet to add to, so the first run falls through to the rebuild.
  // shelf_ advances here only when every added sprite fits.
  if (image_ && pack(from, shelf) == added) {
    shelf_ = shelf;
    render(from, false);
    return end;
  }

  // Full: a new sheet with this run's sprites only, tallest first, then in
  // run order, then as much of the run as fits.
  clear();
  int count = add(0);
  tallestFirst(0);
  shelf = {};
  int placed = pack(0, shelf);
  if (placed < count) {
    // After sorting by height, a sprite left out could belong to the run's first oval. Packing
    // again in run order makes the placed sprites cover an unbroken start of the run.
    clear();
    count = add(0);
    shelf = {};
    placed = pack(0, shelf);
  }
  int result = end;
  if (placed < count) {
    for (int i = placed; i < count; ++i) slots_.erase(sprites_[i].key);
    sprites_.resize(placed);
    for (int i = first; i < end; ++i) {
      if (!slots_.count(runKeys_[i - first])) {
        result = i;
        break;
      }
    }
  }
  shelf_ = shelf;
  render(0, true);
  ++rebuilds_;
  return result;
}

void OvalAtlas::render(int from, bool fresh) {
  double bottom = 1;
  for (const Cell& c : cells_) bottom = std::max(bottom, c.bottom);
  const int height = static_cast<int>(std::ceil(bottom));
  // A sheet that must grow doubles, up to kMaxHeight, so that few additions copy it: 300 rows
  // needing 310 become 600. Old sprites are copied to the same place, so their cells stay valid.
  if (fresh || !image_ || image_.height() < height) {
    // A new image; one that anything still holds is never drawn into again
    // where its sprites lie.
    const int grown = fresh || !image_ ? height : std::min(kMaxHeight, std::max(height, 2 * image_.height()));
    const tk::Surface surface = tk::Surface::make(kWidth, grown);
    if (!fresh && image_) {
      tk::Canvas copy(surface);
      tk::Paint src;
      src.blendMode = tk::BlendMode::src;
      copy.drawImage(image_, {0, 0}, src);
    } else {
      from = 0;
    }
    image_ = tk::Image::wrap(surface);
  }
  tk::Canvas canvas(image_.surface());
  if (multisampled_) {
    // Edge coverage as the renderer makes it for the oval's luma, made white.
    tk::Paint coverageOnly;
    // The matrix sets red, green and blue to 255 and keeps alpha, so only coverage is left when
    // the layer is restored after the loop.
    coverageOnly.colorFilter =
        tk::ColorFilter::matrix({0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 1, 0});
    canvas.saveLayer(std::nullopt, coverageOnly);
  }
  for (int i = from; i < static_cast<int>(sprites_.size()); ++i) {
    const Sprite& s = sprites_[i];
    const Cell& cell = cells_[i];
    const Box R = alignedRect(s.oval);
    const double p = pad(s.oval, s.scale);
    // White without multisampling, so that the mesh can tint the sprite; otherwise the luma step
    // as a grey, for example step 16 becomes 132.
    const auto g = static_cast<uint32_t>(multisampled_ ? std::lround(lumaStep(s.oval.color) * 255.0 / 31) : 255);
    canvas.save();
    canvas.clipRect(tk::Rect::fromLTRB(cell.left, cell.top, cell.right, cell.bottom));
    // The transforms apply from the last call up: the box corner moves to the origin, is scaled,
    // then lands at margin plus phase inside the cell.
    canvas.translate(cell.left + p + s.xPhase, cell.top + p + s.yPhase);
    canvas.scale(s.scale);
    canvas.translate(-R.left, -R.top);
    painter_(canvas, s.oval, tk::colorFromARGB(255, g, g, g));
    canvas.restore();
  }
  if (multisampled_) canvas.restore();
}

int OvalAtlas::drawRun(tk::Canvas& canvas, std::span<const OvalParams> ovals, int first, const DeviceGrid& grid,
                       const PaintContext& context) {
  if (first < 0 || first >= static_cast<int>(ovals.size()) || grid.scale == 0) return 0;
  // One mesh is painted under one clip, so the run ends where the clip changes. The clip is only
  // compared here, not applied.
  const std::optional<Box> clip = ovals[first].clip;
  runKeys_.clear();
  bool missing = false;
  int end = first;
  for (; end < static_cast<int>(ovals.size()); ++end) {
    if (ovals[end].clip != clip) break;
    const int64_t k = key(ovals[end], grid, context, multisampled_);
    if (k == -1) break;
    runKeys_.push_back(k);
    missing = missing || !slots_.count(k);
  }
  if (end - first < 4) return 0;
  if (missing) end = build(ovals, first, end, grid);
  const int count = end - first;
  // Checked again because build() may have shortened the run.
  if (count < 4) return 0;

  tk::Paint paint;
  paint.shader = tk::Shader::image(
      {image_, tk::TileMode::clamp, tk::TileMode::clamp, tk::Matrix::identity(), tk::FilterQuality::none});
  const double scale = grid.scale;
  for (int chunk = 0; chunk < count; chunk += kSpritesPerMesh) {
    const int n = std::min(kSpritesPerMesh, count - chunk);
    std::vector<float> positions, texCoords;
    std::vector<tk::Color> colors;
    std::vector<uint16_t> indices;
    positions.reserve(8 * size_t(n));
    texCoords.reserve(8 * size_t(n));
    colors.reserve(4 * size_t(n));
    indices.reserve(6 * size_t(n));
    for (int i = first + chunk; i < first + chunk + n; ++i) {
      const OvalParams& oval = ovals[i];
      const Cell& cell = cells_[slots_.at(runKeys_[i - first])];
      const Box R = alignedRect(oval);
      // The sprite holds its oval at margin plus phase, so the quad starts a margin before the
      // oval's floored position. With scale 2 and no offset, a fill at 5.125 lies at device 10.25;
      // its quad starts at 10 - 2 = 8, which is 4 in local units.
      const double p = pad(oval, scale);
      // One atlas pixel per device pixel, the sprite's corner on a whole pixel.
      const double x = (std::floor(R.left * scale + grid.xOffset) - p - grid.xOffset) / scale;
      const double y = (std::floor(R.top * scale + grid.yOffset) - p - grid.yOffset) / scale;
      const double w = (cell.right - cell.left) / scale, h = (cell.bottom - cell.top) / scale;
      const auto v = static_cast<uint16_t>(colors.size());
      positions.insert(positions.end(), {float(x), float(y), float(x + w), float(y), float(x + w), float(y + h),
                                         float(x), float(y + h)});
      texCoords.insert(texCoords.end(), {float(cell.left), float(cell.top), float(cell.right), float(cell.top),
                                         float(cell.right), float(cell.bottom), float(cell.left), float(cell.bottom)});
      colors.insert(colors.end(), 4, oval.color);
      indices.insert(indices.end(), {v, uint16_t(v + 1), uint16_t(v + 2), v, uint16_t(v + 2), uint16_t(v + 3)});
    }
    canvas.drawVertices(tk::Vertices(std::move(positions), std::move(colors), std::move(texCoords), std::move(indices)),
                        tk::BlendMode::modulate, paint);
  }
  return count;
}

}  // namespace kestrel::batch
