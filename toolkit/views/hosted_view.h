// A view whose window belongs to another thread: an embedder's platform
// thread owns the window, presents the frames this view hands over and
// passes the window's SDL events in. Frames and events cross threads as
// copies, so the view never touches the window itself.
//
//   HostedView view(size, 1.0, [](const Surface& pixels, const PixelRect& damage) { copy and post });
//   view.handleSdlEvents(events);  // engine thread, in the order the platform took them
#pragma once

#include <SDL2/SDL_events.h>

#include <functional>
#include <memory>
#include <vector>

#include "toolkit/gestures/sdl_pointer.h"
#include "toolkit/services/sdl_keyboard.h"
#include "toolkit/services/sdl_text_input.h"
#include "toolkit/views/sdl_key_text.h"
#include "toolkit/widgets/binding.h"

namespace tk {

class HostedView : public View {
 public:
  // Engine thread, during present: the whole surface and what changed.
  using FrameSink = std::function<void(const Surface& pixels, const PixelRect& damage)>;

  HostedView(Size logicalSize, double devicePixelRatio, FrameSink sink);
  ~HostedView() override;

  // Engine thread: the window's events in order. A key-down's typed text is
  // the text event right after it.
  void handleSdlEvents(const std::vector<SDL_Event>& events);

 protected:
  void present(const PixelRect& damage) override;

 private:
  void handleSdlEvent(const SDL_Event& event, const SdlKeyContext& key);

  FrameSink sink_;
  Loop& loop_;
  std::unique_ptr<SdlPointerInput> pointerInput_;
  std::unique_ptr<SdlTextInputControl> textInput_;
  std::unique_ptr<SdlKeyText> keyText_;
};

}  // namespace tk
