// The paint statistics extension "ext.tessel.paintStats" (performance mode
// only): which costly painting features the current screen uses and where
// (translucency, filters, shadows, custom painters, the GC scenes' shapes
// and the compositing layers).
//
//   registerPaintStats();   // once per engine, after the test channels
//   ServiceExtensions::current().call("ext.tessel.paintStats", {{"samples", "3"}});
//
// The answer is the JSON text {"render": {tag: count}, "layers": {name:
// count}, "types": {render object type: count}, "where": {tag: [path]},
// "evictions": {cache: count}}, each path the innermost owners first, joined
// by " < ". Evictions are counted since the engine started, whether
// performance mode is on or not.
//
// A GC scene painter takes part by implementing StatsScene next to
// its CustomPainter; its shapes implement StatsShape.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kestrel/src/diagnostics/service_extensions.h"
#include "toolkit/painting/color.h"

namespace kestrel {

// What the statistics read of one GC shape.
class StatsShape {
 public:
  struct ImageFacts {
    std::string kind;  // the image kind's name
    bool colorFilter = false;
    int alpha = 255;
    bool ink = false;
  };
  virtual ~StatsShape() = default;
  // "RegionShape", "EraseShape", "ImageShape", ...
  virtual std::string_view shapeType() const = 0;
  // Image shapes only.
  virtual std::optional<ImageFacts> imageFacts() const { return std::nullopt; }
  // Nested shapes in drawing order (for a mask: the mask list, then the
  // content list).
  virtual void visitNested(const std::function<void(const StatsShape&)>& /*visit*/) const {}
};

// What the statistics read of a GC scene painter.
class StatsScene {
 public:
  virtual ~StatsScene() = default;
  virtual tk::Color backgroundColor() const = 0;
  virtual void visitShapes(const std::function<void(const StatsShape&)>& visit) const = 0;
};

inline constexpr const char* kPaintStatsExtension = "ext.tessel.paintStats";

// Registers the extension in performance mode; nothing otherwise.
void registerPaintStats();

// One entry that a bounded cache (images, icons, glyph tones) let go to keep
// within its limits, and the count so far.
void countCacheEviction(std::string_view cache);
std::int64_t cacheEvictions(std::string_view cache);

// The extension's answer for the engine's views (samples: examples kept
// per tag).
std::string paintStatsJson(int samples);

}  // namespace kestrel
