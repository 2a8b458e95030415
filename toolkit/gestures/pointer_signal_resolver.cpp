/*
 * Stores the first registration of a signal and runs it in resolve(), which frees the slot for the
 * next signal.
 */
#include "toolkit/gestures/pointer_signal_resolver.h"

#include <exception>
#include <string>
#include <utility>

#include "toolkit/foundation/log.h"

namespace tk {

void PointerSignalResolver::registerSignal(const PointerEvent& event, Callback callback) {
  if (first_) return;
  first_ = event.shared_from_this();
  callback_ = std::move(callback);
}

void PointerSignalResolver::resolve(const PointerEvent& event) {
  if (!first_) return;
  // The slot is emptied before the callback runs, so that callback can register again.
  PointerEventPtr winner = std::move(first_);
  Callback callback = std::move(callback_);
  first_ = nullptr;
  callback_ = nullptr;
  // The winner may be a transformed copy at another address, so the originals are compared.
  if (&winner->original() != &event.original()) {
    logLine("[gestures] a pointer signal was registered for another event");
    return;
  }
  try {
    callback(*winner);
  } catch (const std::exception& e) {
    logLine(std::string("[gestures] pointer signal handler failed: ") + e.what());
  }
}

}  // namespace tk
