// An engine's frames shown in an SDL window of the platform thread. The
// engine's frame callback copies the changed rectangle off its surface
// (FrameCopy::of) and posts it; on the platform thread the window's backing
// keeps the last pixels, uploads what changed and shows everything again
// when the window is uncovered.
//
//   embedder.frame = [](void* user, ...) { post(FrameCopy::of(...)); };
//   backing.present(window, frame);    // platform thread
//   backing.redraw(window);            // on SDL_WINDOWEVENT_EXPOSED
#pragma once

#include <cstdint>
#include <vector>

struct SDL_Window;

namespace platform_window {

// One frame's changed rectangle, rows packed, within a surface of width x height.
struct FrameCopy {
  int width = 0;
  int height = 0;
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  std::vector<std::uint32_t> pixels;  // w x h

  // From the arguments of kestrel_embedder's frame callback; the rectangle
  // is clamped to the surface.
  static FrameCopy of(const std::uint8_t* pixels, int width, int height, int stride, int x, int y, int w, int h);
};

class WindowBacking {
 public:
  // `background` (ARGB) shows where no frame has drawn yet.
  explicit WindowBacking(std::uint32_t background = 0xFF000000u) : background_(background) {}

  void setBackground(std::uint32_t background) { background_ = background; }
  std::uint32_t background() const { return background_; }

  // Fills the whole window with the background.
  void clear(SDL_Window* window) const;
  // Keeps the frame's pixels and uploads them; a null window only keeps them.
  void present(SDL_Window* window, const FrameCopy& frame);
  // Uploads the last frame's pixels again, all of them.
  void redraw(SDL_Window* window) const { blit(window, 0, 0, width_, height_); }

 private:
  void blit(SDL_Window* window, int x, int y, int w, int h) const;

  std::uint32_t background_;
  int width_ = 0;
  int height_ = 0;
  mutable std::vector<std::uint32_t> pixels_;
};

// The X id of an SDL window, 0 when it has none.
unsigned long xWindowOf(SDL_Window* window);

}  // namespace platform_window
