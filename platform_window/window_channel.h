// The native side of the renderer's window channel for one SDL window on
// X11, on the platform thread: the renderer's own window chrome asks to
// minimize, maximize, restore, close, move or resize the window, and to
// turn translucent. Requests go to the window manager (EWMH); a close is
// only recorded, since what it does is the host's to decide.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "toolkit/services/method_channel.h"
#include "toolkit/services/standard_codec.h"

struct SDL_Window;

namespace platform_window {

class WindowChannel {
 public:
  // `translucentCapable`: the window may ask for translucency at all (the
  // renderer's main window only).
  explicit WindowChannel(bool translucentCapable = false) : translucentCapable_(translucentCapable) {}

  // Whether the method is one of the channel's own.
  static bool knows(const std::string& method);
  // Answers a call on `window` (null once the window is gone, which
  // answers null); none for a method the channel does not know.
  std::optional<tk::StandardValue> handle(SDL_Window* window, const tk::MethodCall& call);
  // The reply to an encoded call: its success or error envelope, or none
  // (not implemented) for a method that neither `own` (the embedder's own
  // methods, tried first; may be empty) nor the channel knows.
  using OwnMethods = std::function<std::optional<tk::StandardValue>(const tk::MethodCall&)>;
  std::optional<tk::ByteBuffer> reply(SDL_Window* window, const tk::ByteBuffer& message, const OwnMethods& own = {});
  // A "close" came since the last take.
  bool takeCloseRequest();
  bool translucentCapable() const { return translucentCapable_; }

 private:
  bool translucentCapable_;
  bool closeRequested_ = false;
};

// The window manager's state as the server has it now, not SDL's last report.
bool maximized(SDL_Window* window);
// An ARGB visual and a compositing manager.
bool canBeTranslucent(SDL_Window* window);
// Asks the compositor to blur what shows through the whole window, or stops.
void setBlurBehind(SDL_Window* window, bool on);
// Hands the pointer's press that is down now to the window manager's move.
void beginMove(SDL_Window* window);

}  // namespace platform_window
