/*
 * Keeps a full-size copy of the engine's picture and shows it through SDL's window surface.
 * FrameCopy::of packs the changed rectangle of a frame into memory of its own, present merges it
 * into the backing, and blit puts just that rectangle on the window.
 */
#include "platform_window/window_frames.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <algorithm>
#include <cstring>

namespace platform_window {

FrameCopy FrameCopy::of(const std::uint8_t* pixels, int width, int height, int stride, int x, int y, int w, int h) {
  x = std::clamp(x, 0, width);
  y = std::clamp(y, 0, height);
  // With a width of 100, x 90 and w 20 give w 10, so the rows below stay inside the source.
  w = std::clamp(w, 0, width - x);
  h = std::clamp(h, 0, height - y);
  FrameCopy frame{width, height, x, y, w, h, std::vector<std::uint32_t>(static_cast<std::size_t>(w) * h)};
  for (int row = 0; row < h; ++row) {
    std::memcpy(&frame.pixels[static_cast<std::size_t>(row) * w],
                pixels + static_cast<std::size_t>(y + row) * stride + static_cast<std::size_t>(x) * 4,
                static_cast<std::size_t>(w) * 4);
  }
  return frame;
}

void WindowBacking::clear(SDL_Window* window) const {
  if (window == nullptr) return;
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface == nullptr) return;
  SDL_FillRect(surface, nullptr,
               SDL_MapRGB(surface->format, (background_ >> 16) & 0xFF, (background_ >> 8) & 0xFF, background_ & 0xFF));
  SDL_UpdateWindowSurface(window);
}

void WindowBacking::present(SDL_Window* window, const FrameCopy& frame) {
  if (frame.width != width_ || frame.height != height_) {
    width_ = frame.width;
    height_ = frame.height;
    // Only the changed rectangle is copied below, so after a size change the rest shows the
    // background until later frames cover it.
    pixels_.assign(static_cast<std::size_t>(width_) * height_, background_);
  }
  for (int row = 0; row < frame.h; ++row) {
    std::memcpy(&pixels_[static_cast<std::size_t>(frame.y + row) * width_ + frame.x],
                &frame.pixels[static_cast<std::size_t>(row) * frame.w], static_cast<std::size_t>(frame.w) * 4);
  }
  blit(window, frame.x, frame.y, frame.w, frame.h);
}

void WindowBacking::blit(SDL_Window* window, int x, int y, int w, int h) const {
  if (window == nullptr || pixels_.empty() || w <= 0 || h <= 0) return;
  SDL_Surface* target = SDL_GetWindowSurface(window);
  if (target == nullptr) return;
  SDL_Surface* source =
      SDL_CreateRGBSurfaceWithFormatFrom(pixels_.data(), width_, height_, 32, width_ * 4, SDL_PIXELFORMAT_ARGB8888);
  if (source == nullptr) return;
  // An ARGB surface blends by default, which would mix translucent pixels with what the window
  // showed before.
  SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
  SDL_Rect rect{x, y, w, h};
  // SDL writes the clipped area into the destination, so a copy keeps rect whole for the update.
  SDL_Rect destination = rect;
  SDL_BlitSurface(source, &rect, target, &destination);
  SDL_FreeSurface(source);
  SDL_UpdateWindowSurfaceRects(window, &rect, 1);
}

unsigned long xWindowOf(SDL_Window* window) {
  if (window == nullptr) return 0;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  // Zero also covers a video driver other than X11; callers take it as no X window.
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  return info.info.x11.window;
}

}  // namespace platform_window
