// The renderer bundle: "<dir>/Frameworks/App.framework", a directory that
// holds libkestrel.so, loaded once per path and driven through
// kestrel/embedding.h. The directory is the one SetBundleDir gave, else
// the one the bridge library itself was loaded from.
#pragma once

#include <optional>
#include <string>

#include "kestrel/embedding.h"

namespace quillon {

// The embedding interface of one loaded bundle.
struct RendererBundle {
  std::string path;
  decltype(&kestrel_engine_create) create = nullptr;
  decltype(&kestrel_engine_listen) listen = nullptr;
  decltype(&kestrel_engine_run) run = nullptr;
  decltype(&kestrel_engine_reply) reply = nullptr;
  decltype(&kestrel_engine_send) send = nullptr;
  decltype(&kestrel_engine_events) events = nullptr;
  decltype(&kestrel_engine_shutdown) shutdown = nullptr;
  // A renderer without these shows one view per engine.
  decltype(&kestrel_engine_enable_multi_view) enableMultiView = nullptr;
  decltype(&kestrel_engine_add_view) addView = nullptr;
  decltype(&kestrel_engine_view_events) viewEvents = nullptr;
  decltype(&kestrel_engine_remove_view) removeView = nullptr;
  // Tests only; a bundle without it still loads.
  decltype(&kestrel_engine_invoke) invoke = nullptr;

  bool multiView() const {
    return enableMultiView != nullptr && addView != nullptr && viewEvents != nullptr && removeView != nullptr;
  }
};

// SetBundleDir: an empty text clears the override.
void setBundleOverride(const std::string& dir);
// The override, else the bridge's own directory; then "/Frameworks/App.framework".
std::string bundlePath();
// The bundle at `path`, loaded on first use; none (logged with dlerror) when it does not load.
const RendererBundle* loadBundle(const std::string& path);

}  // namespace quillon
