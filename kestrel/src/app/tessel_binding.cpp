/*
 * Gives the engine a binding whose semantics the host can switch over a method channel.
 * ensureInitialized() makes it only when platform semantics are not followed, and brings up the
 * toolkit's own binding in both cases. The channel handler is set once the toolkit has started,
 * and from then on takes or drops a single semantics handle.
 */
#include "kestrel/src/app/tessel_binding.h"

#include "toolkit/embedder/engine.h"
#include "toolkit/services/binary_messenger.h"
#include "toolkit/services/method_channel.h"
#include "toolkit/widgets/binding.h"

namespace kestrel {

namespace {

struct BindingSlot {
  std::shared_ptr<TesselWidgetsBinding> binding;
};

}  // namespace

void TesselWidgetsBinding::ensureInitialized(bool followPlatformSemantics) {
  BindingSlot& slot = tk::EngineContext::current().get<BindingSlot>();
  if (!followPlatformSemantics && !slot.binding) {
    slot.binding = std::make_shared<TesselWidgetsBinding>();
    slot.binding->initInstances();
  }
  tk::WidgetsBinding::instance();  // the standard initialisation
}

TesselWidgetsBinding* TesselWidgetsBinding::instanceOrNull() {
  BindingSlot* slot = tk::EngineContext::current().find<BindingSlot>();
  return slot == nullptr ? nullptr : slot->binding.get();
}

void TesselWidgetsBinding::initInstances() {
  initialising_ = true;
  try {
    tk::WidgetsBinding::instance();
  } catch (...) {
    initialising_ = false;
    throw;
  }
  initialising_ = false;
  tk::MethodChannel channel(kAccessibilityChannel, tk::EngineMessengers::instance().renderer);
  channel.setMethodCallHandler([this](const tk::MethodCall& call) {
    if (call.method == "assistiveTechnology") {
      // Anything but a boolean true counts as off; the type is tested first, so as() is not tried
      // on another kind of value.
      setHostSemantics(call.arguments.is<bool>() && call.arguments.as<bool>());
    }
    return tk::Future<tk::StandardValue>::value(tk::StandardValue());
  });
}

std::unique_ptr<tk::SemanticsHandle> TesselWidgetsBinding::ensureSemantics() {
  auto handle = tk::SemanticsBinding::instance().ensureSemantics();
  if (initialising_) handle->dispose();
  return handle;
}

void TesselWidgetsBinding::setHostSemantics(bool on) {
  if (on) {
    // A repeated "on" keeps the handle already held, so a single "off" is enough to release it.
    if (!hostHandle_) hostHandle_ = ensureSemantics();
  } else if (hostHandle_) {
    hostHandle_.reset();
  }
}

}  // namespace kestrel
