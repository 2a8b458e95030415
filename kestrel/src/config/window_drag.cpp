/*
 * Keeps the dragged flag in one WindowDrag per engine, false until set, so setters and readers
 * share one notifier.
 */
#include "kestrel/src/config/window_drag.h"

#include "toolkit/embedder/engine.h"

namespace kestrel {
namespace {

struct WindowDrag {
  tk::ValueNotifier<bool> dragged{false};
};

}  // namespace

tk::ValueNotifier<bool>& windowDraggedNotifier() { return tk::EngineContext::current().get<WindowDrag>().dragged; }

}  // namespace kestrel
