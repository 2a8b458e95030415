/*
 * Checks, row by row, which SDL system cursor stands for each listed toolkit cursor. An empty
 * optional means SDL has no shape for it.
 */
#include "toolkit/services/mouse_cursor.h"

#include <gtest/gtest.h>

namespace tk {
namespace {

TEST(MouseCursor, SdlShapes) {
  using C = SystemMouseCursor;
  // Two toolkit cursors may share an SDL shape, as forbidden and noDrop do, so the mapping can't
  // be turned round. Both copy and none are empty here although one is visible and the other
  // hidden.
  const std::pair<C, std::optional<SDL_SystemCursor>> table[] = {
      {C::arrow, SDL_SYSTEM_CURSOR_ARROW},
      {C::text, SDL_SYSTEM_CURSOR_IBEAM},
      {C::hand, SDL_SYSTEM_CURSOR_HAND},
      {C::wait, SDL_SYSTEM_CURSOR_WAIT},
      {C::progress, SDL_SYSTEM_CURSOR_WAITARROW},
      {C::precise, SDL_SYSTEM_CURSOR_CROSSHAIR},
      {C::forbidden, SDL_SYSTEM_CURSOR_NO},
      {C::noDrop, SDL_SYSTEM_CURSOR_NO},
      {C::move, SDL_SYSTEM_CURSOR_SIZEALL},
      {C::allScroll, SDL_SYSTEM_CURSOR_SIZEALL},
      {C::resizeColumn, SDL_SYSTEM_CURSOR_SIZEWE},
      {C::resizeRow, SDL_SYSTEM_CURSOR_SIZENS},
      {C::resizeUpLeft, SDL_SYSTEM_CURSOR_SIZENWSE},
      {C::resizeDownLeft, SDL_SYSTEM_CURSOR_SIZENESW},
      {C::copy, std::nullopt},
      {C::alias, std::nullopt},
      {C::none, std::nullopt},
  };
  // The number printed on failure is the enumerator's value, which tells which row failed.
  for (const auto& [cursor, shape] : table) EXPECT_EQ(sdlSystemCursorFor(cursor), shape) << static_cast<int>(cursor);
}

}  // namespace
}  // namespace tk
