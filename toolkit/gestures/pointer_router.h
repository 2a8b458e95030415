// Routes pointer events to whoever asked for them: routes per pointer (the
// recognisers tracking it) and global routes that see every event. A route
// added or removed while routing takes effect for the next event.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "toolkit/gestures/pointer_event.h"

namespace tk {

using PointerRoute = std::function<void(const PointerEvent&)>;
using PointerRouteId = std::uint64_t;

class PointerRouter {
 public:
  PointerRouteId addRoute(std::int64_t pointer, PointerRoute route, std::optional<Matrix> transform = std::nullopt);
  void removeRoute(std::int64_t pointer, PointerRouteId id);
  PointerRouteId addGlobalRoute(PointerRoute route, std::optional<Matrix> transform = std::nullopt);
  void removeGlobalRoute(PointerRouteId id);

  // Per-pointer routes first, then the global ones. A route that throws is
  // logged; the others still run.
  void route(const PointerEvent& event);

 private:
  struct Route {
    PointerRouteId id;
    PointerRoute route;
    std::optional<Matrix> transform;
  };
  static void dispatch(const Route& route, const PointerEvent& event);
  static bool contains(const std::vector<Route>& routes, PointerRouteId id);

  std::map<std::int64_t, std::vector<Route>> routes_;
  std::vector<Route> global_;
  PointerRouteId nextId_ = 1;
};

}  // namespace tk
