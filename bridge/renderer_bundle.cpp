#include "bridge/renderer_bundle.h"

#include <dlfcn.h>

#include <cstdio>
#include <map>
#include <memory>

namespace quillon {

namespace {

std::optional<std::string>& bundleOverride() {
  static std::optional<std::string> dir;
  return dir;
}

std::string bridgeDirectory() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&bridgeDirectory), &info) == 0 || info.dli_fname == nullptr) return ".";
  const std::string file = info.dli_fname;
  const auto slash = file.rfind('/');
  return slash == std::string::npos ? "." : file.substr(0, slash);
}

template <class F>
bool resolve(void* library, const char* name, F& out) {
  out = reinterpret_cast<F>(dlsym(library, name));
  return out != nullptr;
}

}  // namespace

void setBundleOverride(const std::string& dir) {
  if (dir.empty()) {
    bundleOverride().reset();
  } else {
    bundleOverride() = dir;
  }
}

std::string bundlePath() { return bundleOverride().value_or(bridgeDirectory()) + "/Frameworks/App.framework"; }

const RendererBundle* loadBundle(const std::string& path) {
  // Loaded bundles stay: engines of other windows may run from them.
  static std::map<std::string, std::unique_ptr<RendererBundle>> loaded;
  if (const auto found = loaded.find(path); found != loaded.end()) return found->second.get();
  const std::string file = path + "/libkestrel.so";
  void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* error = dlerror();
    std::printf("QuillonDisplayWindowController.initialize bundle %s did not load: %s\n", path.c_str(),
                error != nullptr ? error : "unknown error");
    std::fflush(stdout);
    return nullptr;
  }
  auto bundle = std::make_unique<RendererBundle>();
  bundle->path = path;
  if (!resolve(library, "kestrel_engine_create", bundle->create) ||
      !resolve(library, "kestrel_engine_listen", bundle->listen) ||
      !resolve(library, "kestrel_engine_run", bundle->run) ||
      !resolve(library, "kestrel_engine_reply", bundle->reply) ||
      !resolve(library, "kestrel_engine_send", bundle->send) ||
      !resolve(library, "kestrel_engine_events", bundle->events) ||
      !resolve(library, "kestrel_engine_shutdown", bundle->shutdown)) {
    const char* error = dlerror();
    std::printf("QuillonDisplayWindowController.initialize bundle %s did not load: %s\n", path.c_str(),
                error != nullptr ? error : "missing embedding functions");
    std::fflush(stdout);
    dlclose(library);
    return nullptr;
  }
  resolve(library, "kestrel_engine_enable_multi_view", bundle->enableMultiView);
  resolve(library, "kestrel_engine_add_view", bundle->addView);
  resolve(library, "kestrel_engine_view_events", bundle->viewEvents);
  resolve(library, "kestrel_engine_remove_view", bundle->removeView);
  resolve(library, "kestrel_engine_invoke", bundle->invoke);
  return loaded.emplace(path, std::move(bundle)).first->second.get();
}

}  // namespace quillon
