// SwingIslandFocus: which Swing island region holds keyboard focus, if any
// (at most one per engine). While one does, its host window takes the keys:
// the Display root forwards none to the host.
#pragma once

#include "toolkit/embedder/engine.h"

namespace kestrel {

class SwingIslandFocus {
 public:
  static SwingIslandFocus& instance() { return tk::EngineContext::current().get<SwingIslandFocus>(); }
  // Regions are told apart by identity only.
  void set(const void* region) { focused_ = region; }
  void clear(const void* region) {
    if (focused_ == region) focused_ = nullptr;
  }
  bool any() const { return focused_ != nullptr; }
  const void* focused() const { return focused_; }

 private:
  const void* focused_ = nullptr;
};

}  // namespace kestrel
