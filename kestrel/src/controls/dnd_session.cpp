/*
 * Keeps the host's latest answer for each drop target id and the operation that the drop cursor
 * shows. An incoming answer is decoded by the registered op and handed to apply, which stores it
 * before telling the listeners, so a listener that calls stateFor already sees the new answer. An
 * entry lives only as long as it has listeners. The cursor side is separate: negotiators write
 * their operation into it, and cursorFor turns the bits into a cursor.
 */
#include "kestrel/src/controls/dnd_session.h"

#include <exception>
#include <string>

#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/widget_wire.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/models/event.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/log.h"

namespace kestrel {

DndSession& DndSession::instance() { return tk::EngineContext::current().get<DndSession>(); }

void DndSession::registerOps() {
  VintraCommService::onWidgetOp(
      type::kDropTarget, channel::kDropNegotiationResult,
      [](std::int64_t id, Bytes bytes, std::size_t start, std::size_t end) -> OpResult {
        DndSession& session = instance();
        if (session.entries_.count(id) == 0) return false;  // held until a target of the id listens
        VEvent event;
        try {
          WidgetWireReader reader(bytes, start);
          reader.readProperties(event, end);
        } catch (const std::exception& e) {
          tk::logLine("[dnd] drop answer for " + std::to_string(id) + " ignored: " + e.what());
          // True although nothing was applied: an answer that cannot be read counts as handled, so
          // it is not held for a later replay.
          return true;
        }
        session.apply(id, DndNegotiationState{event.detail.value_or(0), event.feedback.value_or(0),
                                              event.currentDataTypeId.value_or(0)});
        return true;
      });
}

DndSession::ListenerId DndSession::listen(std::int64_t id, Listener listener) {
  Entry& entry = entries_[id];
  const bool first = entry.listeners.empty();
  const ListenerId token = nextId_++;
  entry.listeners.emplace_back(token, std::move(listener));
  // Comes after the listener is stored, since the op refuses an id without an entry. Further
  // listeners of the same id cause no replay.
  if (first) VintraCommService::replayWidgetOps(id);
  return token;
}

void DndSession::unlisten(std::int64_t id, ListenerId listener) {
  const auto it = entries_.find(id);
  if (it == entries_.end()) return;
  std::erase_if(it->second.listeners, [listener](const auto& l) { return l.first == listener; });
  // The last answer goes with the entry, and from here on the op refuses answers for the id again.
  if (it->second.listeners.empty()) entries_.erase(it);
}

DndNegotiationState DndSession::stateFor(std::int64_t id) const {
  const auto it = entries_.find(id);
  return it != entries_.end() && it->second.last ? *it->second.last : DndNegotiationState{};
}

bool DndSession::answered(std::int64_t id) const {
  const auto it = entries_.find(id);
  return it != entries_.end() && it->second.last.has_value();
}

void DndSession::clear(std::int64_t id) {
  if (const auto it = entries_.find(id); it != entries_.end()) it->second.last.reset();
}

bool DndSession::apply(std::int64_t id, const DndNegotiationState& state) {
  const auto it = entries_.find(id);
  if (it == entries_.end()) return false;
  it->second.last = state;
  // A copy: a listener may unsubscribe, or another subscribe, while told.
  const auto listeners = it->second.listeners;
  for (const auto& [token, listener] : listeners) listener(state);
  return true;
}

DndDropAnswer& DndDropAnswer::instance() { return tk::EngineContext::current().get<DndDropAnswer>(); }

void DndDropAnswer::enter(const void* negotiator, std::int64_t operation) {
  if (owner_ != nullptr) return;
  owner_ = negotiator;
  operation_.setValue(operation);
}

void DndDropAnswer::leave(const void* negotiator) {
  // Without the null test a null negotiator would match a cursor that nobody owns.
  if (owner_ != negotiator || owner_ == nullptr) return;
  owner_ = nullptr;
  operation_.setValue(0);
}

void DndDropAnswer::update(const void* negotiator, std::int64_t operation) {
  if (owner_ == negotiator && owner_ != nullptr) operation_.setValue(operation);
}

tk::SystemMouseCursor DndDropAnswer::cursorFor(std::int64_t bits) {
  // Tested in order of precedence: bits 3 (copy 1 and move 2) show copy, bits 6 show the link
  // cursor, and 0 falls through to noDrop.
  if ((bits & dnd::kDropCopy) != 0) return tk::SystemMouseCursor::copy;
  if ((bits & dnd::kDropLink) != 0) return tk::SystemMouseCursor::alias;
  if ((bits & (dnd::kDropMove | dnd::kDropTargetMove)) != 0) return tk::SystemMouseCursor::move;
  return tk::SystemMouseCursor::noDrop;
}

}  // namespace kestrel
