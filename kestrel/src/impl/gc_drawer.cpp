/*
 * Keeps a GC's model and runs its owner's callback at most once, on the first dispose.
 */
#include "kestrel/src/impl/gc_drawer.h"

namespace kestrel {

GCDrawer::GCDrawer(std::shared_ptr<VGC> model, std::function<void()> onDispose)
    : model_(std::move(model)), onDispose_(std::move(onDispose)) {}

std::shared_ptr<GCDrawer> GCDrawer::standalone(std::shared_ptr<VGC> model, std::function<void()> onDispose) {
  return std::shared_ptr<GCDrawer>(new GCDrawer(std::move(model), std::move(onDispose)));
}

void GCDrawer::dispose() {
  if (disposed_) return;
  disposed_ = true;
  // The flag is already set, so a dispose from inside the callback returns at once.
  if (auto done = std::move(onDispose_)) done();
}

}  // namespace kestrel
