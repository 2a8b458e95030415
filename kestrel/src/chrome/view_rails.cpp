#include "kestrel/src/chrome/view_rails.h"

#include "toolkit/embedder/engine.h"

namespace kestrel {

namespace {

struct ViewRailsState {
  tk::ValueNotifier<ViewRails> current{ViewRails{}};
  tk::ValueNotifier<std::optional<RailDrop>> drop{std::nullopt};
  tk::ValueNotifier<std::optional<int64_t>> activeFolder{std::nullopt};
};

ViewRailsState& state() { return tk::EngineContext::current().get<ViewRailsState>(); }

}  // namespace

bool ViewRails::operator==(const ViewRails& other) const {
  return size == other.size && folderOrder == other.folderOrder && places == other.places &&
         railSides == other.railSides && trimIds == other.trimIds;
}

tk::ValueNotifier<ViewRails>& ViewRails::current() { return state().current; }
tk::ValueNotifier<std::optional<RailDrop>>& ViewRails::drop() { return state().drop; }
tk::ValueNotifier<std::optional<int64_t>>& ViewRails::activeFolder() { return state().activeFolder; }

void ViewRails::start() {}
void ViewRails::folderActivated(int64_t, bool) {}
std::optional<int64_t> ViewRails::railSide(int64_t) const { return std::nullopt; }
bool ViewRails::isTrim(int64_t) const { return false; }
bool ViewRails::hostsStack(int64_t) const { return false; }
double ViewRails::railWidth(tk::BuildContext&) const { return 40; }
void ViewRails::send(int64_t, int64_t) {}
void ViewRails::sendViewMenu(int64_t, int64_t, tk::Offset) {}
void ViewRails::sendRailMenu(int64_t, bool, tk::Offset) {}
void ViewRails::sendMove(int64_t, int64_t, int64_t, int64_t, int64_t) {}

ThemeData viewHeaderTheme(const ThemeData& theme) { return theme; }

}  // namespace kestrel
