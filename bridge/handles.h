// The table of live context handles. A handle is the context's address as
// a Java long; the table holds the handle's one reference, and each call
// takes one more for its duration. Handles the table does not hold (never
// returned, negative, or disposed) find nothing, so the exports answer as
// for 0. Used on the host's UI thread only.
#pragma once

#include <jni.h>

#include <map>
#include <memory>
#include <vector>

#include "bridge/quillon_surface.h"

namespace quillon {

class Handles {
 public:
  static Handles& instance();

  jlong add(std::shared_ptr<QuillonSurface> context);
  // The context with a reference for the caller; null for 0 and unknown handles.
  std::shared_ptr<QuillonSurface> find(jlong handle) const;
  // Gives up the handle's own reference.
  void remove(jlong handle);
  std::vector<std::shared_ptr<QuillonSurface>> all() const;

 private:
  std::map<jlong, std::shared_ptr<QuillonSurface>> live_;
};

}  // namespace quillon
