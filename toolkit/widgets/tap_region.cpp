#include "toolkit/widgets/tap_region.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "toolkit/embedder/engine.h"
#include "toolkit/gestures/pointer_dispatcher.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace tk {

namespace {

class TapRegionState;

// The engine's mounted regions and the groups the press being routed hit.
// The hit path sees a press before the router's global routes, so by the
// time the one global route runs every region under the press has spoken.
class TapRegionRegistry {
 public:
  ~TapRegionRegistry() {
    // The dispatcher may have ended first as the engine ends.
    EngineContext* engine = EngineContext::currentOrNull();
    PointerDispatcher* dispatcher = engine ? engine->find<PointerDispatcher>() : nullptr;
    if (route_ && dispatcher) dispatcher->pointerRouter().removeGlobalRoute(*route_);
  }

  void add(TapRegionState* region) {
    regions_.push_back(region);
    if (!route_)
      route_ = PointerDispatcher::instance().pointerRouter().addGlobalRoute(
          [this](const PointerEvent& event) { routed(event); });
  }
  void remove(TapRegionState* region) { std::erase(regions_, region); }

  void hit(const PointerEvent& down, const void* group) {
    if (pointer_ != down.pointer) {
      pointer_ = down.pointer;
      hitGroups_.clear();
    }
    if (std::find(hitGroups_.begin(), hitGroups_.end(), group) == hitGroups_.end()) hitGroups_.push_back(group);
  }

 private:
  void routed(const PointerEvent& event);

  std::vector<TapRegionState*> regions_;
  std::optional<PointerRouteId> route_;
  std::int64_t pointer_ = 0;
  std::vector<const void*> hitGroups_;
};

TapRegionRegistry& registry() {
  PointerDispatcher::instance();  // made first, so that it outlives the registry
  return EngineContext::current().get<TapRegionRegistry>();
}

class TapRegionState final : public StateOf<TapRegion> {
 public:
  void initState() override { registry().add(this); }
  void dispose() override { registry().remove(this); }

  const void* group() const { return widget().options().group ? widget().options().group : this; }
  const TapRegionOptions& options() const { return widget().options(); }

  WidgetPtr build(BuildContext&) override {
    Listener::Callbacks callbacks;
    callbacks.onPointerDown = [this](const PointerEvent& down) {
      if (options().enabled) registry().hit(down.original(), group());
    };
    return make<Listener>(std::move(callbacks), widget().child(), HitTestBehavior::translucent);
  }
};

void TapRegionRegistry::routed(const PointerEvent& event) {
  if (!event.isDownLike()) return;
  std::vector<const void*> hit;
  if (pointer_ == event.pointer) hit.swap(hitGroups_);
  pointer_ = 0;
  // A callback may close regions (or open new ones): tell only those that
  // were there at the press and are still mounted.
  const std::vector<TapRegionState*> regions = regions_;
  for (TapRegionState* region : regions) {
    if (std::find(regions_.begin(), regions_.end(), region) == regions_.end()) continue;
    const TapRegionOptions& options = region->options();
    if (!options.enabled) continue;
    if (!options.onTapOutside || std::find(hit.begin(), hit.end(), region->group()) != hit.end()) continue;
    const auto callback = options.onTapOutside;  // the region may go while it runs
    callback(event);
  }
}

}  // namespace

std::unique_ptr<State> TapRegion::createState() const { return std::make_unique<TapRegionState>(); }

}  // namespace tk
