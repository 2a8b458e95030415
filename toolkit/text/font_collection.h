// The engine's fonts: the system's fontconfig fonts plus font files
// registered at run time. One collection per engine (EngineContext); change
// listeners hear of registered fonts and of system font changes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _PangoFontMap PangoFontMap;
typedef struct _PangoContext PangoContext;

namespace tk {

class FontCollection {
 public:
  static constexpr const char* defaultFamily = "Inter";

  FontCollection();
  ~FontCollection();
  FontCollection(const FontCollection&) = delete;
  FontCollection& operator=(const FontCollection&) = delete;

  // The current engine's collection; throws StateError off an engine thread.
  static FontCollection& current();

  // Adds every face of a font file (TTF/OTF/collections). With an alias the
  // faces answer to that family name too. Throws ArgumentError when the file
  // is not a font.
  void registerFontFile(const std::string& path, const std::optional<std::string>& familyAlias = std::nullopt);
  std::vector<std::string> families() const;
  bool hasFamily(const std::string& family) const;

  // Tells listeners that the system's fonts changed (e.g. fontconfig rescanned).
  void notifySystemFontsChanged();
  using ListenerId = uint64_t;
  ListenerId addFontChangeListener(std::function<void()> listener);
  void removeFontChangeListener(ListenerId id);
  // Bumped on every change; layouts made before are stale.
  uint64_t generation() const { return generation_; }

  PangoFontMap* fontMap() const;
  // A new Pango context on this collection's font map (caller owns it).
  PangoContext* createContext() const;
  // The collection's own context for one base direction (not to be changed).
  PangoContext* sharedContext(bool rtl) const;

 private:
  void changed();
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::map<ListenerId, std::function<void()>> listeners_;
  ListenerId nextId_ = 1;
  uint64_t generation_ = 0;
};

}  // namespace tk
