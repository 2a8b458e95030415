#include "bridge/handles.h"

#include <cstdint>

namespace quillon {

Handles& Handles::instance() {
  // Never destroyed: at the JVM's exit the renderer's own statics may be
  // gone already, so contexts still open must not shut their engines down.
  static Handles* const handles = new Handles();
  return *handles;
}

jlong Handles::add(std::shared_ptr<QuillonSurface> context) {
  const auto handle = static_cast<jlong>(reinterpret_cast<std::intptr_t>(context.get()));
  live_[handle] = std::move(context);
  return handle;
}

std::shared_ptr<QuillonSurface> Handles::find(jlong handle) const {
  if (handle <= 0) return nullptr;
  const auto found = live_.find(handle);
  return found != live_.end() ? found->second : nullptr;
}

void Handles::remove(jlong handle) { live_.erase(handle); }

std::vector<std::shared_ptr<QuillonSurface>> Handles::all() const {
  std::vector<std::shared_ptr<QuillonSurface>> contexts;
  for (const auto& [handle, context] : live_) contexts.push_back(context);
  return contexts;
}

}  // namespace quillon
