// System mouse cursors and their SDL2 shapes. SDL has most of them; copy
// and alias are drawn here as an arrow with a badge. SdlCursors belongs to
// the thread that owns the windows: it makes each shape once and shows it.
#pragma once

#include <SDL2/SDL_mouse.h>

#include <map>
#include <memory>
#include <optional>

namespace tk {

enum class SystemMouseCursor {
  none,  // hidden
  arrow,
  text,
  hand,
  wait,
  progress,
  precise,
  forbidden,
  move,
  allScroll,
  resizeLeftRight,
  resizeUpDown,
  resizeUpLeftDownRight,
  resizeUpRightDownLeft,
  resizeColumn,
  resizeRow,
  resizeLeft,
  resizeRight,
  resizeUp,
  resizeDown,
  resizeUpLeft,
  resizeUpRight,
  resizeDownLeft,
  resizeDownRight,
  copy,
  alias,
  noDrop,
};

// The SDL system cursor for a cursor; absent for none and for the drawn ones.
std::optional<SDL_SystemCursor> sdlSystemCursorFor(SystemMouseCursor cursor);

class SdlCursors {
 public:
  SdlCursors() = default;
  SdlCursors(const SdlCursors&) = delete;
  SdlCursors& operator=(const SdlCursors&) = delete;

  // Needs SDL video. False when SDL could not make the shape (the cursor
  // stays as it was).
  bool activate(SystemMouseCursor cursor);
  SystemMouseCursor current() const { return current_; }

 private:
  struct Free {
    void operator()(SDL_Cursor* c) const { SDL_FreeCursor(c); }
  };
  SDL_Cursor* shapeFor(SystemMouseCursor cursor);

  std::map<SystemMouseCursor, std::unique_ptr<SDL_Cursor, Free>> shapes_;
  SystemMouseCursor current_ = SystemMouseCursor::arrow;
};

}  // namespace tk
