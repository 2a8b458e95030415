/*
 * Turns the host's holder record into a ViewRails value, publishes it through per-engine notifiers
 * and sends the rails' requests back as events told apart by their detail number. Nothing arrives
 * until start has registered the listener. Each record then has its models held in the registry
 * and is read into a fresh value, which is published only if it differs from the current one. The
 * drop indicator is kept apart from that value, so a drag does not change the arrangement.
 */
#include "kestrel/src/chrome/view_rails.h"

#include <cmath>
#include <functional>
#include <memory>
#include <utility>

#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/live/widget_swt.h"
#include "kestrel/src/models/control.h"
#include "kestrel/src/models/ctabfolder.h"
#include "kestrel/src/models/event.h"
#include "kestrel/src/models/viewrails.h"
#include "kestrel/src/registry/v_registry.h"
#include "kestrel/src/theme/records/ctabfolder_theme_extension.h"
#include "kestrel/src/theme/settings/view_rails_theme_settings.h"
#include "toolkit/embedder/engine.h"

namespace kestrel {

namespace {

struct ViewRailsState {
  tk::ValueNotifier<ViewRails> current{ViewRails::empty()};
  tk::ValueNotifier<std::optional<RailDrop>> drop{std::nullopt};
  tk::ValueNotifier<std::optional<int64_t>> activeFolder{std::nullopt};
  bool started = false;
};

ViewRailsState& state() { return tk::EngineContext::current().get<ViewRailsState>(); }

// The registry's own object for a referenced model, so that holding keeps
// the one the rest of the renderer sees.
template <class T>
void collect(const OptionalList<std::shared_ptr<T>>& list, std::vector<std::shared_ptr<VWidget>>& out) {
  if (!list) return;
  VRegistry& registry = VRegistry::instance();
  for (const auto& model : *list) {
    if (model) out.push_back(registry.registerModel(model));
  }
}

// Pairs of (key, value); a trailing odd number has no value and is left out.
template <class Each>
void eachPair(const OptionalList<int64_t>& list, Each&& each) {
  if (!list) return;
  // Testing i + 1 leaves out the odd number, so 7, 1, 9 gives only the pair (7, 1). It also holds
  // for an empty list, where size() - 1 would wrap around.
  for (size_t i = 0; i + 1 < list->size(); i += 2) each((*list)[i], (*list)[i + 1]);
}

void onRecord(int64_t holderId, const VViewRails& record) {
  std::vector<std::shared_ptr<VWidget>> held;
  collect(record.stacks, held);
  collect(record.rails, held);
  collect(record.trims, held);
  // Comes before the notifiers are set, so the models are already registered when listeners react
  // to the new arrangement.
  VRegistry::instance().holdsAt(holderId * WidgetKey::kIdScale + type::kViewRails, held);

  ViewRails next;
  // Pairs (7, 1) and (9, 2) give the order 7, 9 and the places 7 to 1 and 9 to 2. A folder listed
  // twice stands twice in the order, but its last place wins.
  eachPair(record.places, [&](int64_t folder, int64_t place) {
    next.folderOrder.push_back(folder);
    next.places[folder] = place;
  });
  eachPair(record.railSides, [&](int64_t sideBar, int64_t side) { next.railSides[sideBar] = side; });
  if (record.trims) {
    for (const auto& trim : *record.trims) {
      if (trim) next.trimIds.insert(trim->id);
    }
  }
  next.size = record.size.value_or(1);

  ViewRailsState& s = state();
  // The comparison has to come before the move, which empties next.
  if (!(next == s.current.value())) s.current.setValue(std::move(next));
  std::optional<RailDrop> drop;
  // Fewer than two numbers mean no drop. The notifier is set for each record handled, so one
  // without a drop clears the indicator.
  if (record.drop && record.drop->size() >= 2) drop = RailDrop{(*record.drop)[0], (*record.drop)[1]};
  s.drop.setValue(drop);
}

int64_t rounded(double v) { return static_cast<int64_t>(std::round(v)); }  // halves away from zero

void at(VEvent& event, tk::Offset position) {
  event.x = rounded(position.dx);
  event.y = rounded(position.dy);
}

// The flush comes first, so that a pending move is dealt with before the host gets this request.
void sendEvent(int64_t type, int64_t id, const VEvent& event) {
  PendingMove::flush();
  VintraCommService::sendTo(type, id, channel::kViewRailsShow, event);
}

// Sizes 0 to 2 are table indices as they stand; others, such as -1 or 3, fall back to 1, which is
// also the default size.
size_t sizeIndex(int64_t size) { return size < 0 || size > 2 ? 1 : static_cast<size_t>(size); }

}  // namespace

// The order of the folders counts: the same places in another order are another arrangement. The
// maps and the set compare by content, whatever their iteration order.
bool ViewRails::operator==(const ViewRails& other) const {
  return size == other.size && folderOrder == other.folderOrder && places == other.places &&
         railSides == other.railSides && trimIds == other.trimIds;
}

const ViewRails& ViewRails::empty() {
  static const ViewRails none;
  return none;
}

tk::ValueNotifier<ViewRails>& ViewRails::current() { return state().current; }
tk::ValueNotifier<std::optional<RailDrop>>& ViewRails::drop() { return state().drop; }
tk::ValueNotifier<std::optional<int64_t>>& ViewRails::activeFolder() { return state().activeFolder; }

void ViewRails::start() {
  ViewRailsState& s = state();
  // A second call would register the listener again and handle each record twice.
  if (s.started) return;
  s.started = true;
  VRegistry& registry = VRegistry::instance();
  // The host resends the whole arrangement for any change of it; an
  // unchanged one need not even be read.
  registry.holderRecordsAreValues(WidgetKey::typeName(type::kViewRails));
  // Lasts as long as the engine's registry: the unsubscriber is not kept.
  registry.onHolder<VViewRails>(
      WidgetKey::typeName(type::kViewRails), [] { return std::make_shared<VViewRails>(); },
      [](int64_t id, const std::shared_ptr<VViewRails>& record) {
        // A null record is ignored, so the last arrangement stays.
        if (record) onRecord(id, *record);
      });
}

void ViewRails::folderActivated(int64_t folder, bool active) {
  auto& notifier = activeFolder();
  if (active) {
    // Activations and deactivations may come in either order. If folder 9 becomes active before 7
    // reports that it no longer is, the test below finds 9 and leaves it in place.
    notifier.setValue(folder);
  } else if (notifier.value() == folder) {
    notifier.setValue(std::nullopt);
  }
}

std::optional<int64_t> ViewRails::railSide(int64_t sideBarId) const {
  const auto it = railSides.find(sideBarId);
  if (it == railSides.end()) return std::nullopt;
  return it->second;
}

bool ViewRails::isTrim(int64_t id) const { return trimIds.count(id) != 0; }
bool ViewRails::hostsStack(int64_t folder) const { return places.count(folder) != 0; }

double ViewRails::railWidth(tk::BuildContext& context) const {
  const std::optional<ThemeData> theme = Theme::maybeOf(context);
  const auto record = viewRailsThemeOf(theme);
  const size_t i = sizeIndex(size);
  // A table too short for the size adds 0 to the width instead of being read past its end.
  const auto value = [i](const std::vector<double>& table) { return i < table.size() ? table[i] : 0.0; };
  return value(record->buttonSizes) + value(record->railOuterInsets) + value(record->railInnerInsets);
}

void ViewRails::send(int64_t folder, int64_t itemIndex) {
  VEvent event;
  event.detail = 1;
  event.index = itemIndex;
  sendEvent(type::kCTabFolder, folder, event);
}

void ViewRails::sendViewMenu(int64_t folder, int64_t itemIndex, tk::Offset position) {
  VEvent event;
  event.detail = 3;
  event.index = itemIndex;
  at(event, position);
  sendEvent(type::kCTabFolder, folder, event);
}

void ViewRails::sendRailMenu(int64_t sideBarId, bool lowerHalf, tk::Offset position) {
  VEvent event;
  event.detail = 4;
  // Not an item index here: 0 stands for the upper half of the rail and 1 for the lower.
  event.index = lowerHalf ? 1 : 0;
  at(event, position);
  sendEvent(type::kSideBar, sideBarId, event);
}

void ViewRails::sendMove(int64_t folder, int64_t itemIndex, int64_t side, int64_t targetId, int64_t at) {
  VEvent event;
  event.detail = 5;
  event.index = itemIndex;
  // Keeps the two lowest bits: 0 to 3 pass unchanged, while 4 becomes 0 and -1 becomes 3.
  event.start = side & 3;
  // The event's number fields are reused: x carries the target's id, not a position, and end the
  // place to insert at, with the defaults 0 and -1 when the caller names neither.
  event.x = targetId;
  event.end = at;
  sendEvent(type::kCTabFolder, folder, event);
}

ThemeData viewHeaderTheme(const ThemeData& theme) {
  const auto* folder = theme.extensions.get<CTabFolderThemeExtension>();
  if (folder == nullptr) return theme;
  CTabFolderThemeExtension::Changes changes;
  // Selected and hovered tabs take the strip's own ground, and borders and highlight vanish, so
  // the selected tab stands out by its text style, set to weight 600 below.
  changes.tabSelectedBackgroundColor = folder->tabBarBackgroundColor;
  changes.tabHoverBackgroundColor = folder->tabBarBackgroundColor;
  changes.tabSelectedBorderColor = tk::colors::transparent;
  changes.tabBorderColor = tk::colors::transparent;
  changes.tabHoverBorderColor = tk::colors::transparent;
  changes.tabHighlightColor = tk::colors::transparent;
  tk::TextStyle selected = folder->tabSelectedTextStyle;
  selected.fontWeight = tk::FontWeight::w600;
  changes.tabSelectedTextStyle = selected;
  // The replaced record goes last, after every record the theme keeps.
  std::vector<tk::ThemeExtensionPtr> records;
  for (const auto& record : theme.extensions.inOrder()) {
    // Comparing addresses is enough, because folder points at the object held by this same list.
    if (record.get() != folder) records.push_back(record);
  }
  records.push_back(folder->copyWith(changes));
  ThemeData out = theme;
  out.extensions = tk::ThemeExtensions(std::move(records));
  return out;
}

}  // namespace kestrel
