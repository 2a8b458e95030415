/*
 * Maps the toolkit's cursor kinds to SDL cursors and shows them. activate asks shapeFor for a
 * shape, which comes from the cache, from SDL's system set or from a picture drawn here. The cache
 * owns the shapes and frees them with the SdlCursors object, so SDL must still be usable at that
 * time. Hiding the pointer is a separate path that needs no shape.
 */
#include "toolkit/services/mouse_cursor.h"

#include <SDL2/SDL_events.h>

#include <array>
#include <cstdint>

namespace tk {

namespace {

// 16 x 16 pictures: 'X' black, '.' white, anything else transparent.
using Picture = std::array<const char*, 16>;

constexpr Picture kCopy = {
    "X               ", "XX              ", "X.X             ", "X..X            ",
    "X...X           ", "X....X          ", "X.....X         ", "X......X        ",
    "X.....XXX       ", "X..X..X XXXXXX  ", "X.X X..XX....X  ", "XX  X..XXX..XXX ",
    "     X..X....X  ", "      XXXX..XXX ", "         X..X   ", "         XXXX   ",
};

constexpr Picture kAlias = {
    "X               ", "XX              ", "X.X             ", "X..X            ",
    "X...X           ", "X....X          ", "X.....X         ", "X......X        ",
    "X.....XXX       ", "X..X..X XXXXXXX ", "X.X X..XX.....X ", "XX  X..XX.XX..X ",
    "     X..X..X..X ", "      XXX.XXX.X ", "        XX...XX ", "        XXXXXXX ",
};

// Packs a picture into SDL's two bit planes, one bit per pixel with the leftmost pixel in the
// highest bit. Each row takes two bytes: the pixel at x 9, y 2 lands in byte 5 under bit 0x40.
SDL_Cursor* drawn(const Picture& picture) {
  std::array<Uint8, 32> data{};
  std::array<Uint8, 32> mask{};
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const char c = picture[static_cast<std::size_t>(y)][x];
      const auto byte = static_cast<std::size_t>(y * 2 + x / 8);
      const auto bit = static_cast<Uint8>(0x80 >> (x % 8));
      // SDL shows data 1 with mask 1 as black, data 0 with mask 1 as white, and both 0 as
      // transparent.
      if (c == 'X') {
        data[byte] |= bit;
        mask[byte] |= bit;
      } else if (c == '.') {
        mask[byte] |= bit;
      }
    }
  }
  // The hot spot is 0, 0 because the arrow's tip is the top left pixel of both pictures.
  return SDL_CreateCursor(data.data(), mask.data(), 16, 16, 0, 0);
}

}  // namespace

std::optional<SDL_SystemCursor> sdlSystemCursorFor(SystemMouseCursor cursor) {
  using C = SystemMouseCursor;
  // There is no default case, so a compiler can warn when a new cursor is not handled here.
  switch (cursor) {
    case C::none:
    case C::copy:
    case C::alias: return std::nullopt;
    case C::arrow: return SDL_SYSTEM_CURSOR_ARROW;
    case C::text: return SDL_SYSTEM_CURSOR_IBEAM;
    case C::hand: return SDL_SYSTEM_CURSOR_HAND;
    case C::wait: return SDL_SYSTEM_CURSOR_WAIT;
    case C::progress: return SDL_SYSTEM_CURSOR_WAITARROW;
    case C::precise: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case C::forbidden:
    case C::noDrop: return SDL_SYSTEM_CURSOR_NO;
    case C::move:
    case C::allScroll: return SDL_SYSTEM_CURSOR_SIZEALL;
    case C::resizeLeftRight:
    case C::resizeColumn:
    case C::resizeLeft:
    case C::resizeRight: return SDL_SYSTEM_CURSOR_SIZEWE;
    case C::resizeUpDown:
    case C::resizeRow:
    case C::resizeUp:
    case C::resizeDown: return SDL_SYSTEM_CURSOR_SIZENS;
    case C::resizeUpLeftDownRight:
    case C::resizeUpLeft:
    case C::resizeDownRight: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case C::resizeUpRightDownLeft:
    case C::resizeUpRight:
    case C::resizeDownLeft: return SDL_SYSTEM_CURSOR_SIZENESW;
  }
  return std::nullopt;
}

SDL_Cursor* SdlCursors::shapeFor(SystemMouseCursor cursor) {
  if (const auto it = shapes_.find(cursor); it != shapes_.end()) return it->second.get();
  SDL_Cursor* made = nullptr;
  if (const auto system = sdlSystemCursorFor(cursor)) {
    made = SDL_CreateSystemCursor(*system);
  } else if (cursor == SystemMouseCursor::copy) {
    made = drawn(kCopy);
  } else if (cursor == SystemMouseCursor::alias) {
    made = drawn(kAlias);
  }
  // Only a successful shape is stored; after a failure the next request tries again.
  if (made != nullptr) shapes_[cursor].reset(made);
  return made;
}

bool SdlCursors::activate(SystemMouseCursor cursor) {
  if (cursor == SystemMouseCursor::none) {
    SDL_ShowCursor(SDL_DISABLE);
    current_ = cursor;
    return true;
  }
  SDL_Cursor* shape = shapeFor(cursor);
  if (shape == nullptr) return false;
  // The shape is set before the pointer is shown, so coming back from a hidden cursor does not
  // flash the old shape. current_ changes only once a shape exists.
  SDL_SetCursor(shape);
  SDL_ShowCursor(SDL_ENABLE);
  current_ = cursor;
  return true;
}

}  // namespace tk
