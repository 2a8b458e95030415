// The look of canvases on pixels, light and dark: the host's GC drawing over
// a canvas and the canvas's own scroll bars, one of them hovered.
// Regenerate with
//   KESTREL_UPDATE_GOLDENS=1 ctest -R families_test
#include <gtest/gtest.h>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/factory/widget_ops.h"
#include "kestrel/src/gc/gcdrawer_tessel.h"
#include "tests/kestrel/src/controls/family_fixture.h"
#include "tests/kestrel/src/gc/gc_frames.h"

namespace kestrel::testing {
namespace {

// Renders two canvases in one scene and compares the picture with a stored golden, once light and
// once dark. The scene's models go in first, then the same GC drawing is sent to each canvas, and
// only once shapes have arrived is the pointer moved and the picture compared. A GC frame carries
// the id of the canvas it draws on.
constexpr int64_t kCanvas = type::kCanvas, kScrollBar = type::kScrollBar, kGcType = type::kGC, kFrame = channel::kB,
                  kGcDispose = channel::kGcDispose;

SceneModel canvasAt(int64_t id, int64_t x, int64_t y, int64_t w, int64_t h, std::optional<int64_t> hBar,
                    std::optional<int64_t> vBar) {
  SceneModel m{kCanvas, id, {}};
  rect(m.fields, x, y, w, h);
  if (hBar) m.fields.field(4480).ref(*hBar);
  if (vBar) m.fields.field(4481).ref(*vBar);
  return m;
}

// Every bar runs from 0 to 100, so selection and thumb read as percentages of the track.
SceneModel bar(int64_t id, int64_t selection, int64_t thumb) {
  SceneModel m{kScrollBar, id, {}, false};
  m.fields.field(4418).zigzag(100).field(4419).zigzag(0).field(4420).zigzag(selection).field(4421).zigzag(thumb);
  return m;
}

class CanvasLooks : public FamilyTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CanvasLooks, MatchTheirGoldens) {
  registerWidgetOps();
  showScene({bar(41, 30, 20), bar(42, 0, 50), bar(43, 60, 25), canvasAt(11, 5, 5, 150, 120, std::nullopt, 41),
             canvasAt(12, 165, 5, 150, 120, 42, 43)},
            GetParam());
  RecordBytes colors;
  GcFrame::color(colors, kBackground, 0xFF3A7BD5);
  GcFrame::color(colors, kForeground, 0xFFC0392B);
  GcFrame drawing;
  drawing.fields(colors).op(kFillRectangle, {10, 10, 60, 40}).op(kDrawOval, {80, 20, 50, 50});
  drawing.op(kDrawLine, {10, 100, 140, 60});
  for (const int64_t id : {11, 12}) {
    host.send(testhost::frameTo(kGcType, id, kFrame, drawing.bytes()));
    host.send(testhost::frameTo(kGcType, id, kGcDispose, std::vector<uint8_t>{1, 0}));
  }
  // The drawing comes in asynchronously, so wait for shapes on canvas 12, the last one sent to.
  ASSERT_TRUE(waitFor([] { return GCDrawer::live(12) && !GCDrawer::live(12)->scene().shapes().empty(); }));
  pump();
  // Canvas 11 spans x 5 to 155 and its bar is 17 wide, so x 150 falls within 138 to 155.
  pointer(tk::PointerEventType::hover, {150, 40});  // over the first canvas's bar
  pump();
  expectGolden(GetParam() ? "canvas_dark" : "canvas_light");
}

INSTANTIATE_TEST_SUITE_P(Themes, CanvasLooks, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "dark" : "light"; });

}  // namespace
}  // namespace kestrel::testing
