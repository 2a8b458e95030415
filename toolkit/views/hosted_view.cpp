/*
 * Runs a view with no window of its own: frames leave through the sink, and SDL events arrive in
 * batches. Each event goes first to the key and text handler, then to the size and focus cases,
 * and what is left goes to the pointer translator, whose results reach the engine's dispatcher.
 * The constructor makes this view's control the engine's current text input control, and the
 * destructor takes it back.
 */
#include "toolkit/views/hosted_view.h"

#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/utf.h"
#include "toolkit/gestures/pointer_dispatcher.h"
#include "toolkit/services/hardware_keyboard.h"
#include "toolkit/services/text_input.h"
#include "toolkit/widgets/caret.h"

namespace tk {

// Takes the loop of the thread it is built on, so build it on the engine thread. The pointer id
// range follows from the view id: view 1 starts at 4294967297, which leaves 2^32 ids before view 2
// begins.
HostedView::HostedView(Size logicalSize, double devicePixelRatio, FrameSink sink)
    : View(logicalSize, devicePixelRatio), sink_(std::move(sink)), loop_(Loop::current()) {
  setBackground(colors::white);
  // Pointer ids of this view's presses start in a range of their own, as
  // for every window of the engine.
  pointerInput_ =
      std::make_unique<SdlPointerInput>(viewId(), /*device=*/viewId(), (viewId() << 32) + 1, devicePixelRatio);
  textInput_ = std::make_unique<SdlTextInputControl>(TextInput::instance());
  TextInput::instance().setControl(textInput_.get());
  keyText_ = std::make_unique<SdlKeyText>(loop_, *textInput_);
}

HostedView::~HostedView() {
  // The engine may have ended before the view. The control is cleared only while it is still this
  // view's, since a view made later may have put its own there.
  if (auto* context = EngineContext::currentOrNull()) {
    if (auto* input = context->find<TextInput>(); input != nullptr && input->control() == textInput_.get()) {
      input->setControl(nullptr);
    }
  }
}

void HostedView::present(const PixelRect& damage) {
  if (sink_) sink_(surface(), damage);
}

void HostedView::handleSdlEvents(const std::vector<SDL_Event>& events) {
  for (std::size_t i = 0; i < events.size(); ++i) {
    const SDL_Event& event = events[i];
    SdlKeyContext key;
    // Only looks ahead: the text event stays in the list and is handled on its own in the next
    // round. A key-down at the end of a batch finds no text, so a pair must not be split over two
    // calls.
    if (event.type == SDL_KEYDOWN && i + 1 < events.size() && events[i + 1].type == SDL_TEXTINPUT) {
      const char* text = events[i + 1].text.text;
      key.typed = utf8ToUtf16(std::string(text, strnlen(text, sizeof events[i + 1].text.text)));
    }
    handleSdlEvent(event, key);
  }
}

void HostedView::handleSdlEvent(const SDL_Event& event, const SdlKeyContext& key) {
  const Micros now = loop_.nowMicros();
  if (keyText_->handle(event, now, key)) return;
  switch (event.type) {
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && event.window.data1 > 0 && event.window.data2 > 0) {
        const double ratio = devicePixelRatio();
        // SDL gives device pixels here and the view wants logical ones: 800 by 600 at a ratio of 2
        // becomes 400 by 300.
        resize(Size{event.window.data1 / ratio, event.window.data2 / ratio});
        return;
      }
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        WindowFocus::windowChanged(event.window.windowID, event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED);
        return;
      }
      // The platform keeps the last frame and shows it again when uncovered.
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED) return;
      break;
    default: break;
  }
  // Window events that no case above took come here too, not just mouse events.
  for (const PointerEventPtr& pointerEvent : pointerInput_->translate(event, now)) {
    PointerDispatcher::instance().handlePointerEvent(pointerEvent);
  }
}

}  // namespace tk
