/*
 * Walks the render and layer trees of the engine's views and reports as JSON what is costly or
 * notable to paint. Stats gathers counts by tag, type and layer, together with a few example paths
 * showing where a tag was found. Custom painters that are a StatsScene are opened up and their
 * shapes counted too. Cache evictions are counted separately per engine context as they happen,
 * and the report includes their running totals. The report is served through a service extension,
 * registered only when perf is enabled.
 */
#include "kestrel/src/diagnostics/paint_stats.h"

#include <cxxabi.h>

#include <charconv>
#include <cstdlib>
#include <map>
#include <memory>
#include <typeinfo>
#include <vector>

#include "kestrel/src/marks/json_text.h"
#include "kestrel/src/marks/perf_marks.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/rendering/layer.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/rendering/render_view.h"
#include "toolkit/widgets/binding.h"

namespace kestrel {

namespace {

constexpr int kDefaultSamples = 3;
constexpr std::size_t kPathNames = 8;

struct CacheEvictions {
  std::map<std::string, std::int64_t, std::less<>> counts;
};

// These totals run on for the life of the engine context; taking a report does not reset them.
std::map<std::string, std::int64_t, std::less<>>& evictions() {
  return tk::EngineContext::current().get<CacheEvictions>().counts;
}

template <class T>
std::string typeNameOf(const T& object) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(typeid(object).name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled != nullptr ? demangled : typeid(object).name();
  // The demangler allocates its result with malloc, so it is freed here, after the name has been
  // copied. On failure the pointer is null, which free accepts, and the raw type name is used.
  std::free(demangled);
  const auto colons = name.rfind("::");
  return colons == std::string::npos ? name : name.substr(colons + 2);
}

std::string clipName(tk::Clip clip) {
  switch (clip) {
    case tk::Clip::none: return "none";
    case tk::Clip::hardEdge: return "hardEdge";
    case tk::Clip::antiAlias: return "antiAlias";
  }
  return "none";
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

using Path = std::vector<std::string>;

// Accumulates over every tree passed to it, so one instance serves a whole report. The sample
// limit applies per tag across all views, not per view.
class Stats {
 public:
  explicit Stats(int samples) : samples_(samples) {}

  void render(const tk::RenderObject& object, const Path& path) {
    const std::string name = object.typeName();
    ++types_[name];
    const std::optional<std::string> tag = interesting(object, name);
    const bool owner = isOwner(name);
    Path extended;
    if (owner) {
      extended = path;
      extended.push_back(name);
    }
    // The path is copied only when this object adds a name to it; otherwise the children share the
    // caller's path. An owner is therefore part of its own example path.
    const Path& here = owner ? extended : path;
    if (tag) count(*tag, here);
    // The offstage object itself has been counted by now, but its subtree is not painted and is
    // left out.
    if (const auto* offstage = dynamic_cast<const tk::RenderOffstage*>(&object); offstage && offstage->offstage()) {
      return;
    }
    for (const tk::RenderObject* child : object.children()) render(*child, here);
  }

  void layer(const tk::Layer& layer) {
    ++layers_[layerName(layer)];
    if (const auto* container = dynamic_cast<const tk::ContainerLayer*>(&layer)) {
      for (const tk::LayerPtr& child : container->children()) {
        // Null children are skipped, as the recursive call takes a reference.
        if (child) this->layer(*child);
      }
    }
  }

  // The maps are ordered, so keys come out sorted and two reports can be compared directly.
  // Evictions are read at this moment, not when the walk began.
  std::string toJson() const {
    std::string out = "{\"render\":";
    appendObject(out, render_, [](std::string& o, std::int64_t n) { o += std::to_string(n); });
    out += ",\"layers\":";
    appendObject(out, layers_, [](std::string& o, std::int64_t n) { o += std::to_string(n); });
    out += ",\"types\":";
    appendObject(out, types_, [](std::string& o, std::int64_t n) { o += std::to_string(n); });
    out += ",\"evictions\":";
    appendObject(out, evictions(), [](std::string& o, std::int64_t n) { o += std::to_string(n); });
    out += ",\"where\":";
    appendObject(out, where_, [](std::string& o, const std::vector<std::string>& examples) {
      o += '[';
      for (std::size_t i = 0; i < examples.size(); ++i) {
        if (i > 0) o += ',';
        appendJsonString(o, examples[i]);
      }
      o += ']';
    });
    out += '}';
    return out;
  }

 private:
  // The one feature tag of a render object; the first test that applies wins.
  std::optional<std::string> interesting(const tk::RenderObject& object, const std::string& name) {
    if (const auto* opacity = dynamic_cast<const tk::RenderOpacity*>(&object)) {
      const double o = opacity->opacity();
      // An opacity of exactly 0 or 1 gets no tag. An opacity object returns here either way, so
      // the name tests below never see it.
      if (o > 0 && o < 1) return "opacity<1";
      return std::nullopt;
    }
    if (contains(name, "ColorFilter")) return "colorFiltered";
    if (contains(name, "ImageFilter")) return "imageFiltered";
    if (const auto* box = dynamic_cast<const tk::RenderDecoratedBox*>(&object)) {
      const auto& shadows = box->decoration().boxShadow;
      // Only a blurred shadow earns a tag, but transparency is judged over all shadows. A
      // transparent blurred shadow beside an opaque sharp one gives "boxShadow", not the
      // transparent variant.
      bool blurred = false, allTransparent = true;
      for (const tk::BoxShadow& s : shadows) {
        if (s.blurRadius > 0) blurred = true;
        if (tk::colorAlpha(s.color) != 0) allTransparent = false;
      }
      if (blurred) return allTransparent ? "boxShadow(transparent)" : "boxShadow";
      return std::nullopt;
    }
    if (const auto* paint = dynamic_cast<const tk::RenderCustomPaint*>(&object)) {
      // The foreground painter is examined only when there is no background painter, so an object
      // with both is counted once, under the latter.
      const tk::CustomPainter* painter = paint->painter() ? paint->painter().get() : paint->foregroundPainter().get();
      if (painter == nullptr) return std::nullopt;
      if (const auto* scene = dynamic_cast<const StatsScene*>(painter)) this->scene(*scene);
      return "painter:" + typeNameOf(*painter);
    }
    return std::nullopt;
  }

  // Layout builders, custom painters, images, pictures and SVG pictures
  // name the parts of a path.
  static bool isOwner(std::string_view name) {
    // Matching is by substring, so any type name containing one of these words counts, whatever
    // comes before or after it.
    for (const char* word : {"LayoutBuilder", "CustomPaint", "Image", "Picture", "Svg"}) {
      if (contains(name, word)) return true;
    }
    return false;
  }

  void count(const std::string& tag, const Path& path) {
    ++render_[tag];
    auto& examples = where_[tag];
    // The tag's entry already exists here, so with a limit of 0 or less the tag still appears
    // under "where" with an empty list.
    if (static_cast<int>(examples.size()) >= samples_) return;
    std::string example;
    const std::size_t n = std::min(path.size(), kPathNames);
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0) example += " < ";
      // Names run from the innermost outwards, and the outermost are dropped beyond the limit. A
      // path of A, B, C reads "C < B < A".
      example += path[path.size() - 1 - i];
    }
    examples.push_back(std::move(example));
  }

  void scene(const StatsScene& scene) {
    if (tk::colorAlpha(scene.backgroundColor()) == 0) {
      bool ownLayer = false;
      scene.visitShapes([&](const StatsShape& shape) {
        ownLayer = ownLayer || shape.shapeType() == "RegionShape" || shape.shapeType() == "EraseShape";
      });
      // Counted at most once per scene, however many such shapes it holds. No path is passed, so
      // its example is an empty string.
      if (ownLayer) count("scene:ownLayer", {});
    }
    scene.visitShapes([this](const StatsShape& shape) { this->shape(shape); });
  }

  // Shapes go straight into the render counts without example paths. Nested shapes are counted in
  // addition to the shape that holds them.
  void shape(const StatsShape& shape) {
    ++render_["shape:" + std::string(shape.shapeType())];
    if (const auto image = shape.imageFacts()) {
      // Suffixes are added in a fixed order, so equal facts always give the same tag. Kind K with
      // alpha 128 and ink set becomes "img:K alpha ink".
      std::string tag = "img:" + image->kind;
      if (image->colorFilter) tag += " colorFilter";
      if (image->alpha != 255) tag += " alpha";
      if (image->ink) tag += " ink";
      ++render_[tag];
    }
    shape.visitNested([this](const StatsShape& nested) { this->shape(nested); });
  }

  static std::string layerName(const tk::Layer& layer) {
    // Opacity and clip layers are split by how they are applied, because an opaque or unclipped
    // one should not be lumped with the others; remaining layers go by their type name.
    if (const auto* opacity = dynamic_cast<const tk::OpacityLayer*>(&layer)) {
      return std::string("OpacityLayer(") + (opacity->alpha() >= 255 ? "opaque" : "alpha") + ")";
    }
    if (const auto* clip = dynamic_cast<const tk::ClipRRectLayer*>(&layer)) {
      return "ClipRRectLayer(" + clipName(clip->behavior()) + ")";
    }
    if (const auto* clip = dynamic_cast<const tk::ClipRectLayer*>(&layer)) {
      return "ClipRectLayer(" + clipName(clip->behavior()) + ")";
    }
    return typeNameOf(layer);
  }

  // Writes the keys with JSON escaping and leaves the value's form to the callback, so counts and
  // example lists share the same code.
  template <class Map, class WriteValue>
  static void appendObject(std::string& out, const Map& map, WriteValue writeValue) {
    out += '{';
    bool first = true;
    for (const auto& [key, value] : map) {
      if (!first) out += ',';
      first = false;
      appendJsonString(out, key);
      out += ':';
      writeValue(out, value);
    }
    out += '}';
  }

  int samples_;
  std::map<std::string, std::int64_t> render_;
  std::map<std::string, std::vector<std::string>> where_;
  std::map<std::string, std::int64_t> layers_;
  std::map<std::string, std::int64_t> types_;
};

int samplesOf(const ServiceExtensions::Params& params) {
  const auto it = params.find("samples");
  if (it == params.end()) return kDefaultSamples;
  int n = 0;
  const std::string& text = it->second;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  // The whole text must be a number: "5" gives 5, while "5x", an empty text or an overflowing
  // number gives the default of 3. A negative number passes and yields no examples.
  if (error != std::errc() || end != text.data() + text.size()) return kDefaultSamples;
  return n;
}

}  // namespace

void countCacheEviction(std::string_view cache) {
  auto& counts = evictions();
  const auto it = counts.find(cache);
  if (it != counts.end()) {
    ++it->second;
  } else {
    counts.emplace(std::string(cache), 1);
  }
}

std::int64_t cacheEvictions(std::string_view cache) {
  const auto& counts = evictions();
  // Uses find rather than indexing, so asking about an unknown cache answers 0 without adding it
  // to the report.
  const auto it = counts.find(cache);
  return it == counts.end() ? 0 : it->second;
}

std::string paintStatsJson(int samples) {
  Stats stats(samples);
  for (tk::View* view : tk::WidgetsBinding::instance().views()) {
    tk::RenderView& root = view->renderView();
    stats.render(root, {});
    // A view without a root layer still contributes its render tree.
    if (const tk::OffsetLayer* layer = root.layer()) stats.layer(*layer);
  }
  return stats.toJson();
}

void registerPaintStats() {
  if (!perfEnabled()) return;
  ServiceExtensions& extensions = ServiceExtensions::current();
  // Makes repeated calls harmless. The walk runs when the extension is called, so each answer
  // shows the trees as they are then.
  if (extensions.has(kPaintStatsExtension)) return;
  extensions.registerExtension(kPaintStatsExtension, [](const std::string&, const ServiceExtensions::Params& params) {
    return tk::Future<std::string>::value(paintStatsJson(samplesOf(params)));
  });
}

}  // namespace kestrel
