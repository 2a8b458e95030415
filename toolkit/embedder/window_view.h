// A view shown in an SDL2 window: each frame copies only the damaged
// rectangles of the view's surface to the window and presents those.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

 protected:
  void present(const PixelRect& damage) override;

 private:
  struct WindowDeleter {
    void operator()(SDL_Window* w) const;
  };
  std::unique_ptr<SDL_Window, WindowDeleter> window_;
  std::vector<PixelRect> presented_;
};

}  // namespace tk
