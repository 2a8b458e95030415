// How a window of the platform thread hears its engine (kestrel/embedding.h).
// The engine's callbacks run on the engine's thread and only post to the
// platform thread, where the window may be gone by then: the link holds it
// weakly, and it must outlive the engine that calls it.
//
//   link_ = std::make_shared<EngineLink<MyWindow>>(weak_from_this());
//   kestrel_embedder embedder = link_->embedder();
//   // frames: window->present(frame); messages, if it has answerCall:
//   // window->answerCall(bytes, token)
#pragma once

#include <SDL2/SDL_video.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "kestrel/embedding.h"
#include "platform_window/platform.h"
#include "platform_window/window_frames.h"

namespace platform_window {

struct SdlWindowDeleter {
  void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};
using SdlWindowPtr = std::unique_ptr<SDL_Window, SdlWindowDeleter>;

template <class Window>
class EngineLink {
 public:
  explicit EngineLink(std::weak_ptr<Window> window) : window_(std::move(window)) {}

  // Frames go to the window's present; channel messages to its answerCall
  // with the engine's token, when it has one.
  kestrel_embedder embedder() {
    kestrel_embedder embedder{};
    embedder.user = this;
    embedder.frame = [](void* user, const std::uint8_t* pixels, int width, int height, int stride, int x, int y, int w,
                        int h) {
      Platform::instance().post([window = static_cast<EngineLink*>(user)->window_,
                                 frame = FrameCopy::of(pixels, width, height, stride, x, y, w, h)] {
        if (auto shown = window.lock()) shown->present(frame);
      });
    };
    if constexpr (requires(Window & w, const std::vector<std::uint8_t>& m) { w.answerCall(m, std::uint64_t{}); }) {
      embedder.message = [](void* user, const char* /*channel*/, const std::uint8_t* bytes, std::size_t size,
                            std::uint64_t token) {
        Platform::instance().post([window = static_cast<EngineLink*>(user)->window_,
                                   message = std::vector<std::uint8_t>(bytes, bytes + size), token] {
          if (auto shown = window.lock()) shown->answerCall(message, token);
        });
      };
    }
    return embedder;
  }

 private:
  std::weak_ptr<Window> window_;
};

}  // namespace platform_window
