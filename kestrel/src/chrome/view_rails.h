// The view rails: the host docks some of its tab folders (view stacks) on
// vertical rails at the window's edges, and describes the whole arrangement
// in one holder record, "ViewRails", each record replacing the last. This
// is the renderer's value of that record, with the engine's notifiers of the
// arrangement shown, the drop indicator of a view drag and the active
// folder, and the rails' requests to the host on "ViewRails/show".
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kestrel/src/theme/core/theme_core.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

// A view drag's drop indicator: the target folder and the insertion index.
struct RailDrop {
  int64_t folder = 0;
  int64_t index = 0;
  bool operator==(const RailDrop&) const = default;
};

class ViewRails {
 public:
  std::vector<int64_t> folderOrder;
  std::unordered_map<int64_t, int64_t> places;     // folder id -> place code
  std::unordered_map<int64_t, int64_t> railSides;  // side bar id -> SWT side
  std::unordered_set<int64_t> trimIds;
  int64_t size = 1;

  // The arrangement before any record.
  static const ViewRails& empty();

  // The same arrangement (what the notifier compares).
  bool operator==(const ViewRails& other) const;

  // Per engine.
  static tk::ValueNotifier<ViewRails>& current();
  static tk::ValueNotifier<std::optional<RailDrop>>& drop();
  static tk::ValueNotifier<std::optional<int64_t>>& activeFolder();

  // Registers the holder record with the registry (once per engine).
  static void start();
  static void folderActivated(int64_t folder, bool active);

  std::optional<int64_t> railSide(int64_t sideBarId) const;
  bool isTrim(int64_t id) const;
  bool hostsStack(int64_t folder) const;
  // From the context theme's view rails record, for this value's size.
  double railWidth(tk::BuildContext& context) const;

  // The rails' requests; positions are rounded halves away from zero.
  static void send(int64_t folder, int64_t itemIndex);
  static void sendViewMenu(int64_t folder, int64_t itemIndex, tk::Offset position);
  static void sendRailMenu(int64_t sideBarId, bool lowerHalf, tk::Offset position);
  static void sendMove(int64_t folder, int64_t itemIndex, int64_t side, int64_t targetId = 0, int64_t at = -1);
};

// The theme of a folder's strip shown as a view stack.
ThemeData viewHeaderTheme(const ThemeData& theme);

}  // namespace kestrel

template <>
struct std::hash<kestrel::RailDrop> {
  std::size_t operator()(const kestrel::RailDrop& d) const noexcept {
    const std::size_t a = std::hash<int64_t>{}(d.folder);
    return a ^ (std::hash<int64_t>{}(d.index) + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
  }
};
