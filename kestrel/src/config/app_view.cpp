#include "kestrel/src/config/app_view.h"

#include "toolkit/embedder/engine.h"
#include "toolkit/widgets/binding.h"

namespace kestrel {
namespace {

struct AppViewState {
  std::optional<std::int64_t> primaryViewId;
};

AppViewState& state() { return tk::EngineContext::current().get<AppViewState>(); }

}  // namespace

tk::View* appView() {
  auto& binding = tk::WidgetsBinding::instance();
  // A known primary id that has no view yet means no app view, not another.
  if (const auto id = state().primaryViewId) return binding.viewById(*id);
  const auto& views = binding.views();
  return views.empty() ? nullptr : views.front();
}

void setPrimaryViewId(std::optional<std::int64_t> viewId) { state().primaryViewId = viewId; }

std::optional<std::int64_t> primaryViewId() { return state().primaryViewId; }

}  // namespace kestrel
