/*
 * Counts live handles in a shared integer: each handle adds one when made and takes one off when
 * disposed.
 */
#include "toolkit/widgets/semantics.h"

#include "toolkit/embedder/engine.h"

namespace tk {

void SemanticsHandle::dispose() {
  // The weak pointer is empty after the first call, so the destructor cannot count down twice; it
  // also fails to lock once the binding is gone.
  if (const auto count = count_.lock()) --*count;
  count_.reset();
}

SemanticsBinding& SemanticsBinding::instance() { return EngineContext::current().get<SemanticsBinding>(); }

std::unique_ptr<SemanticsHandle> SemanticsBinding::ensureSemantics() {
  ++*outstanding_;
  return std::unique_ptr<SemanticsHandle>(new SemanticsHandle(outstanding_));
}

}  // namespace tk
