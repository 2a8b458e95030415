#include "toolkit/text/font_collection.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <mutex>
#include <set>
#include <vector>

#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/errors.h"

#if defined(__SANITIZE_ADDRESS__)
// Pango keeps a reference to each font map's configuration in a background
// font-listing task that it only releases on a GLib main loop, and fontconfig
// keeps process-wide caches until exit; neither is ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace tk {

namespace {

// Pango matches and sorts each new font pattern on threads of its own,
// which at their end look the pattern up in its font map without holding a
// reference to the map: a map finalised before they end has them read freed
// memory (a division by a freed hash table's size, SIGFPE, under load). A map is shut down
// when its collection ends, which empties its caches, but its small object
// is kept for the rest of the process.
void retire(PangoFontMap* map) {
  static std::mutex mutex;
  static std::vector<PangoFontMap*>* retired = new std::vector<PangoFontMap*>();
  const std::lock_guard lock(mutex);
  retired->push_back(map);
}

}  // namespace

struct FontCollection::Impl {
  FcConfig* config = nullptr;
  PangoFontMap* fontMap = nullptr;
  PangoContext* contexts[2] = {nullptr, nullptr};
  ~Impl() {
    for (PangoContext* c : contexts)
      if (c) g_object_unref(c);
    if (fontMap) {
      // Breaks the map's reference cycles with its cached fonts.
      pango_fc_font_map_shutdown(PANGO_FC_FONT_MAP(fontMap));
      retire(fontMap);
    }
    if (config) FcConfigDestroy(config);
  }
};

FontCollection::FontCollection() : impl_(std::make_unique<Impl>()) {
  // The process's first Pango font map starts a thread that loads
  // fontconfig's default configuration while this thread goes on using
  // fontconfig and Pango, which reads that thread's progress unordered (a
  // thread checker shows the race). Loaded here first, the default
  // configuration leaves that thread nothing to do.
  static const bool defaultConfig = FcInit();
  if (!defaultConfig) throw StateError("fontconfig could not load its default configuration");
  impl_->config = FcInitLoadConfigAndFonts();
  if (!impl_->config) throw StateError("fontconfig could not load its configuration");
  impl_->fontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
  if (!impl_->fontMap) throw StateError("no FreeType font map");
  // Waits for that thread to end, so that its work is ordered before any
  // use of the map.
  (void)pango_fc_font_map_get_config(PANGO_FC_FONT_MAP(impl_->fontMap));
  pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(impl_->fontMap), impl_->config);
}

FontCollection::~FontCollection() = default;

FontCollection& FontCollection::current() { return EngineContext::current().get<FontCollection>(); }

void FontCollection::registerFontFile(const std::string& path, const std::optional<std::string>& familyAlias) {
  FcFontSet* faces = FcFontSetCreate();
  const auto* file = reinterpret_cast<const FcChar8*>(path.c_str());
  const unsigned count = FcFreeTypeQueryAll(file, -1, nullptr, nullptr, faces);
  if (count == 0 || !FcConfigAppFontAddFile(impl_->config, file)) {
    FcFontSetDestroy(faces);
    throw ArgumentError("not a font file: " + path);
  }
  if (familyAlias) {
    // The same faces once more under the alias; the set takes the patterns.
    FcFontSet* app = FcConfigGetFonts(impl_->config, FcSetApplication);
    for (int i = 0; i < faces->nfont; ++i) {
      FcPattern* p = faces->fonts[i];
      FcPatternDel(p, FC_FAMILY);
      FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(familyAlias->c_str()));
      if (!app || !FcFontSetAdd(app, p)) FcPatternDestroy(p);
    }
    faces->nfont = 0;
  }
  FcFontSetDestroy(faces);
  pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(impl_->fontMap));
  changed();
}

std::vector<std::string> FontCollection::families() const {
  PangoFontFamily** list = nullptr;
  int n = 0;
  pango_font_map_list_families(impl_->fontMap, &list, &n);
  std::set<std::string> names;
  for (int i = 0; i < n; ++i) names.insert(pango_font_family_get_name(list[i]));
  g_free(list);
  return {names.begin(), names.end()};
}

bool FontCollection::hasFamily(const std::string& family) const {
  for (const std::string& f : families())
    if (g_ascii_strcasecmp(f.c_str(), family.c_str()) == 0) return true;
  return false;
}

void FontCollection::notifySystemFontsChanged() {
  FcConfigBuildFonts(impl_->config);
  pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(impl_->fontMap));
  changed();
}

FontCollection::ListenerId FontCollection::addFontChangeListener(std::function<void()> listener) {
  const ListenerId id = nextId_++;
  listeners_.emplace(id, std::move(listener));
  return id;
}

void FontCollection::removeFontChangeListener(ListenerId id) { listeners_.erase(id); }

void FontCollection::changed() {
  ++generation_;
  // Listeners may remove themselves or others while being told.
  std::vector<ListenerId> ids;
  for (const auto& [id, fn] : listeners_) ids.push_back(id);
  for (const ListenerId id : ids) {
    const auto it = listeners_.find(id);
    if (it == listeners_.end()) continue;
    const auto fn = it->second;
    fn();
  }
}

PangoFontMap* FontCollection::fontMap() const { return impl_->fontMap; }

PangoContext* FontCollection::sharedContext(bool rtl) const {
  PangoContext*& c = impl_->contexts[rtl ? 1 : 0];
  if (!c) {
    c = createContext();
    pango_context_set_base_dir(c, rtl ? PANGO_DIRECTION_RTL : PANGO_DIRECTION_LTR);
  }
  return c;
}

PangoContext* FontCollection::createContext() const {
  PangoContext* ctx = pango_font_map_create_context(impl_->fontMap);
  // Unhinted metrics keep layout independent of the canvas's transform.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(ctx, options);
  cairo_font_options_destroy(options);
  pango_context_set_round_glyph_positions(ctx, FALSE);
  return ctx;
}

}  // namespace tk
