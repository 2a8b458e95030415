// The host's side of drop targets: its answers and who shows them.
//
// DndNegotiationState: what the host's DropTarget answered for a drag over
// it (the operation a drop would perform, its feedback bits, the data type).
// DndSession: per DropTarget id, the listeners of the answers and the last
// answer. "Drop/negotiationResult" (34) for an id nobody listens to is held
// by the transport and replayed to the first listener of that id, so an
// answer that beats its target's mount still applies.
// DndDropAnswer: the drop cursor has one owner, the first target the drag
// entered, until it leaves; `operation` is what the cursor shows.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "toolkit/foundation/listenable.h"
#include "toolkit/services/mouse_cursor.h"

namespace kestrel {

// SWT's DND constants.
namespace dnd {
inline constexpr std::int64_t kDropCopy = 1, kDropMove = 2, kDropLink = 4, kDropTargetMove = 16;
inline constexpr std::int64_t kFeedbackSelect = 1, kFeedbackInsertBefore = 2, kFeedbackInsertAfter = 4,
                              kFeedbackScroll = 8, kFeedbackExpand = 16;
}  // namespace dnd

struct DndNegotiationState {
  std::int64_t detail = 0;
  std::int64_t feedback = 0;
  std::int64_t currentDataTypeId = 0;
  bool operator==(const DndNegotiationState&) const = default;
};

class DndSession {
 public:
  using Listener = std::function<void(const DndNegotiationState&)>;
  using ListenerId = std::uint64_t;

  static DndSession& instance();
  // Registers "Drop/negotiationResult" on the DropTarget type; once per comm.
  static void registerOps();

  ListenerId listen(std::int64_t id, Listener listener);
  void unlisten(std::int64_t id, ListenerId listener);
  // The last answer for the id, all zero without one.
  DndNegotiationState stateFor(std::int64_t id) const;
  bool answered(std::int64_t id) const;
  void clear(std::int64_t id);

  // Applies an answer; false when nobody listens to the id (to be held).
  bool apply(std::int64_t id, const DndNegotiationState& state);

 private:
  struct Entry {
    std::vector<std::pair<ListenerId, Listener>> listeners;
    std::optional<DndNegotiationState> last;
  };
  std::map<std::int64_t, Entry> entries_;
  ListenerId nextId_ = 1;
};

class DndDropAnswer {
 public:
  static DndDropAnswer& instance();

  // Owners are told apart by identity only.
  void enter(const void* negotiator, std::int64_t operation);
  void leave(const void* negotiator);
  void update(const void* negotiator, std::int64_t operation);
  const void* owner() const { return owner_; }
  tk::ValueNotifier<std::int64_t>& operation() { return operation_; }

  // Copy wins over link, link over move; anything else cannot drop.
  static tk::SystemMouseCursor cursorFor(std::int64_t bits);

 private:
  const void* owner_ = nullptr;
  tk::ValueNotifier<std::int64_t> operation_{0};
};

}  // namespace kestrel
