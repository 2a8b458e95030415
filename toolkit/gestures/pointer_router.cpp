/*
 * Hands each pointer event to the routes of its pointer, then to the global routes, each list in
 * the order of adding. Both lists draw their ids from one counter, so an id names one route.
 * route() walks a copy and asks the live list before each call, which lets a route add or remove
 * routes, itself included, while it runs.
 */
#include "toolkit/gestures/pointer_router.h"

#include <algorithm>
#include <exception>
#include <string>

#include "toolkit/foundation/log.h"

namespace tk {

PointerRouteId PointerRouter::addRoute(std::int64_t pointer, PointerRoute route, std::optional<Matrix> transform) {
  const PointerRouteId id = nextId_++;
  routes_[pointer].push_back({id, std::move(route), transform});
  return id;
}

void PointerRouter::removeRoute(std::int64_t pointer, PointerRouteId id) {
  const auto it = routes_.find(pointer);
  if (it == routes_.end()) return;
  std::erase_if(it->second, [id](const Route& r) { return r.id == id; });
  // An emptied list goes too, so the map does not keep an entry for a pointer without routes.
  if (it->second.empty()) routes_.erase(it);
}

PointerRouteId PointerRouter::addGlobalRoute(PointerRoute route, std::optional<Matrix> transform) {
  const PointerRouteId id = nextId_++;
  global_.push_back({id, std::move(route), transform});
  return id;
}

void PointerRouter::removeGlobalRoute(PointerRouteId id) {
  std::erase_if(global_, [id](const Route& r) { return r.id == id; });
}

bool PointerRouter::contains(const std::vector<Route>& routes, PointerRouteId id) {
  return std::any_of(routes.begin(), routes.end(), [id](const Route& r) { return r.id == id; });
}

void PointerRouter::dispatch(const Route& route, const PointerEvent& event) {
  try {
    route.route(*event.transformed(route.transform));
  } catch (const std::exception& e) {
    logLine(std::string("[gestures] pointer route failed: ") + e.what());
  }
}

void PointerRouter::route(const PointerEvent& event) {
  if (const auto it = routes_.find(event.pointer); it != routes_.end()) {
    const std::vector<Route> snapshot = it->second;
    for (const Route& r : snapshot) {
      // Looked up afresh for each route, since a removal by the previous one may have erased the
      // whole entry.
      const auto now = routes_.find(event.pointer);
      if (now != routes_.end() && contains(now->second, r.id)) dispatch(r, event);
    }
  }
  // Copied only now, so a global route added by a per-pointer route still gets this event.
  const std::vector<Route> snapshot = global_;
  for (const Route& r : snapshot) {
    if (contains(global_, r.id)) dispatch(r, event);
  }
}

}  // namespace tk
