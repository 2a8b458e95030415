/*
 * Weighs an incoming record's version against the last one applied for its key; deciding records
 * nothing, so appliedAt must be called separately.
 */
#include "kestrel/src/registry/delivery_gate.h"

#include "toolkit/embedder/engine.h"

namespace kestrel {

DeliveryGate& DeliveryGate::current() { return tk::EngineContext::current().get<DeliveryGate>(); }

std::optional<int64_t> DeliveryGate::versionAt(int64_t key) const {
  const int64_t* version = applied_.find(key);
  if (version == nullptr) return std::nullopt;
  return *version;
}

FrameAction DeliveryGate::decideWholeAt(int64_t key, int64_t version) const {
  const auto recorded = versionAt(key);
  return recorded && *recorded >= version ? FrameAction::ignore : FrameAction::replace;
}

FrameAction DeliveryGate::decideChangeAt(int64_t key, int64_t version, int64_t base) const {
  const auto recorded = versionAt(key);
  if (!recorded) return FrameAction::recover;
  // Tested before the base: with 7 recorded, version 7 is ignored on any base, while version 9
  // merges on base 7 and recovers on 6.
  if (*recorded >= version) return FrameAction::ignore;
  return base == *recorded ? FrameAction::merge : FrameAction::recover;
}

}  // namespace kestrel
