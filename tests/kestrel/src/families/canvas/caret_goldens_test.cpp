// The look of a Caret on a Canvas in every look: a steady caret astride the
// edge of a rectangle the host drew, inverting the ground and the rectangle. Regenerate with
//   KESTREL_UPDATE_GOLDENS=1 ctest -R canvas_tessel_test
#include <gtest/gtest.h>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/factory/widget_ops.h"
#include "kestrel/src/gc/gcdrawer_tessel.h"
#include "tests/kestrel/src/controls/family_fixture.h"
#include "tests/kestrel/src/gc/gc_frames.h"

namespace kestrel::testing {
namespace {

constexpr int64_t kCanvasId = 11, kCaretId = 21;

class CaretLooks : public FamilyLookTest {};

TEST_P(CaretLooks, MatchTheirGoldens) {
  registerWidgetOps();
  SceneModel caret{type::kCaret, kCaretId, {}, false};
  caret.fields.field(705).byte(1).zigzag(36).zigzag(14).zigzag(8).zigzag(28);  // bounds
  caret.fields.field(706).byte(1);                                             // focused
  SceneModel canvas{type::kCanvas, kCanvasId, {}};
  canvas.fields.field(640).ref(kCaretId);
  rect(canvas.fields, 10, 10, 120, 60);
  showScene({caret, canvas});
  RecordBytes colors;
  GcFrame::color(colors, kBackground, 0xFF3A7BD5);
  GcFrame::color(colors, kForeground, 0xFF3A7BD5);
  GcFrame drawing;
  drawing.fields(colors).op(kFillRectangle, {40, 10, 60, 40});
  host.send(testhost::frameTo(type::kGC, kCanvasId, channel::kB, drawing.bytes()));
  host.send(testhost::frameTo(type::kGC, kCanvasId, channel::kGcDispose, std::vector<uint8_t>{1, 0}));
  ASSERT_TRUE(
      waitFor([] { return GCDrawer::live(kCanvasId) && !GCDrawer::live(kCanvasId)->scene().shapes().empty(); }));
  pump();
  expectLookGolden("caret");
}

KESTREL_IN_EVERY_LOOK(CaretLooks);

}  // namespace
}  // namespace kestrel::testing
