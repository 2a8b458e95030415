// The drawer of a GC on an image: made when the host creates such a GC and
// kept until it is disposed. Rendering the GC's operation stream arrives with
// GC drawing; until then the drawer holds its model and owner bookkeeping.
#pragma once

#include <functional>
#include <memory>

#include "kestrel/src/gen/models_fwd.h"

namespace kestrel {

class GCDrawer {
 public:
  static std::shared_ptr<GCDrawer> standalone(std::shared_ptr<VGC> model, std::function<void()> onDispose = {});

  const std::shared_ptr<VGC>& model() const { return model_; }
  bool disposed() const { return disposed_; }
  void dispose();

 private:
  GCDrawer(std::shared_ptr<VGC> model, std::function<void()> onDispose);

  std::shared_ptr<VGC> model_;
  std::function<void()> onDispose_;
  bool disposed_ = false;
};

}  // namespace kestrel
