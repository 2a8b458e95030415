// A view shown in an SDL2 window: each frame copies only the damaged
// rectangles of the view's surface to the window and presents those.
//
// Input: pumpEvents runs on the thread that owns the windows (the platform
// thread); it takes this window's SDL mouse, key and text events and posts
// them to the engine's loop, where they become pointer events for the
// dispatcher, key events for the hardware keyboard and editing for the text
// input connection. The cursor the mouse tracker picks and the clipboard's
// SDL calls go the other way, as jobs that the next pumpEvents runs.
#pragma once

#include <SDL2/SDL_events.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "toolkit/foundation/lifetime.h"
#include "toolkit/gestures/sdl_pointer.h"
#include "toolkit/services/mouse_cursor.h"
#include "toolkit/services/sdl_keyboard.h"
#include "toolkit/services/sdl_text_input.h"
#include "toolkit/views/sdl_key_text.h"
#include "toolkit/widgets/binding.h"

struct SDL_Window;

namespace tk {

class WindowView : public View {
 public:
  // Opens a window of logical size times the ratio in device pixels.
  // Throws StateError when no display is available.
  WindowView(const std::string& title, Size logicalSize, double devicePixelRatio = 1.0);
  ~WindowView() override;

  SDL_Window* window() const { return window_.get(); }
  std::uint32_t windowId() const;
  // What the display shows in the window now, as unpremultiplied RGBA
  // (opaque), read back from the X server.
  std::vector<std::uint8_t> readScreenRgba() const;
  // Device rectangles presented by the last frame.
  const std::vector<PixelRect>& presented() const { return presented_; }

  // Platform thread: posts this window's pending input to the engine's loop
  // (events of other windows stay queued, events of no window are dropped),
  // then runs the queued platform jobs.
  void pumpEvents();
  // Any thread: a job for the platform thread's next pumpEvents.
  void runOnPlatform(std::function<void()> job);
  // Engine thread: one SDL event of this window, as pumpEvents delivers it
  // (a key with what the window knows of it besides).
  void handleSdlEvent(const SDL_Event& event, const SdlKeyContext& key = {});
  // Platform thread: the press under way now belongs to the window manager,
  // which never hands its release back: the renderer gets a cancel.
  void handOffPress();
  // The cursor shown in the window (platform thread).
  SystemMouseCursor cursor() const { return cursors_.current(); }

  // Engine thread: the window's close request, from the window manager's
  // close button or from requestClose(). The window stays open; the owner
  // decides.
  void setCloseRequestHandler(std::function<void()> handler) { onCloseRequest_ = std::move(handler); }
  void requestClose();
  // Engine thread: told when the window gains (true) or loses the keyboard.
  void setFocusListener(std::function<void(bool)> listener) { onFocus_ = std::move(listener); }
  // Any thread: a listener that runs on the platform thread at the end of
  // every pumpEvents.
  void setPumpListener(std::function<void()> listener);

 protected:
  void present(const PixelRect& damage) override;

 private:
  // Platform thread: whether the X keyboard layout makes right Alt AltGr.
  bool rightAltIsAltGraph() const;
  // Engine thread: a key to the keyboard, and the text events after it.

  struct WindowDeleter {
    void operator()(SDL_Window* w) const;
  };
  std::unique_ptr<SDL_Window, WindowDeleter> window_;
  std::vector<PixelRect> presented_;
  Loop& loop_;
  // Engine-side input state.
  std::unique_ptr<SdlPointerInput> pointerInput_;
  std::unique_ptr<SdlTextInputControl> textInput_;
  std::unique_ptr<SdlKeyText> keyText_;
  // Platform-side state.
  SdlCursors cursors_;
  std::mutex jobsMutex_;
  std::vector<std::function<void()>> jobs_;
  std::function<void()> onPump_;
  // Engine-side listeners.
  std::function<void()> onCloseRequest_;
  std::function<void(bool)> onFocus_;
  // Posted events check it: they may outlive the view.
  Lifetime life_;
};

}  // namespace tk
