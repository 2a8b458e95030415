// The renderer's drag area and the X11 native side together, on an X
// server of the program's own with openbox: a real press and drag over
// the drag area moves the real window.
#include "kestrel/src/chrome/csd_scaffold.h"
// Last: it brings Xlib's macros.
#include "tests/toolkit/views/managed_window_fixture.h"

namespace tk::testing {
namespace {

using NativeDrag = ManagedWindowTest;

TEST_F(NativeDrag, DraggingTheDragAreaMovesTheWindow) {
  view_->setContent(kestrel::CsdDragView());
  WidgetsBinding::instance().pump();
  const ClientRect before = clientRect();
  const int pressX = before.x + before.width / 2, pressY = before.y + before.height / 2;
  movePointer(pressX, pressY);
  button(true);
  // Past the drag area's threshold: it asks the native side to move, which
  // hands the press on from where the pointer is then.
  movePointer(pressX + 10, pressY);
  pumpUntil([] { return false; }, std::chrono::milliseconds(300));
  const bool moved = dragUntil(pressX + 130, pressY + 80, [&] {
    const ClientRect now = clientRect();
    return now.x == before.x + 120 && now.y == before.y + 80;
  });
  button(false);
  EXPECT_TRUE(moved) << "the window is at " << clientRect() << ", it was at " << before;
}

}  // namespace
}  // namespace tk::testing
