#include "kestrel_ee/src/branding/branding.h"

#include "kestrel/src/comm/wire_names.h"

namespace kestrel {

namespace {
constexpr int64_t kFirstBrandingChannel = 259;
}  // namespace

void registerBranding() { registerBrandingWire(); }

void registerBrandingWire() {
  WireNames::extend({"swt.tessel.property.set", "swt.tessel.view_rails.set"}, kFirstBrandingChannel, {});
}

}  // namespace kestrel
