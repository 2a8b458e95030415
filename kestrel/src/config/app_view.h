// The engine's app view: the primary view when its id is known, else the
// first view of the binding; null when the engine has none.
#pragma once

#include <cstdint>
#include <optional>

namespace tk {
class View;
}

namespace kestrel {

tk::View* appView();
// The native side's primary view, once the engine has learnt it.
void setPrimaryViewId(std::optional<std::int64_t> viewId);
std::optional<std::int64_t> primaryViewId();

}  // namespace kestrel
