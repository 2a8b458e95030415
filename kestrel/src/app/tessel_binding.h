// The renderer's UI binding: the toolkit's binding, plus control over
// semantics. With platform semantics off, only the host switches semantics,
// through "dev.vintra.swt/accessibility"; the platform cannot turn them on
// while the binding starts.
#pragma once

#include <memory>

#include "toolkit/widgets/semantics.h"

namespace kestrel {

class TesselWidgetsBinding {
 public:
  static constexpr const char* kAccessibilityChannel = "dev.vintra.swt/accessibility";

  // Follow platform semantics (the default) keeps the toolkit's standard
  // binding; false makes this binding the engine's one. Later calls keep the
  // binding that exists.
  static void ensureInitialized(bool followPlatformSemantics);
  static TesselWidgetsBinding* instanceOrNull();

  // A semantics handle; released at once while the binding initialises.
  std::unique_ptr<tk::SemanticsHandle> ensureSemantics();
  bool holdsHostSemantics() const { return hostHandle_ != nullptr; }

 private:
  void initInstances();
  void setHostSemantics(bool on);

  bool initialising_ = false;
  std::unique_ptr<tk::SemanticsHandle> hostHandle_;
};

}  // namespace kestrel
