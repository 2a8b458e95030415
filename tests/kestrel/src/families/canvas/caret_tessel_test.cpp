// The SWT Caret over its Canvas: the host sends a Canvas naming a Caret, and
// the caret inverts the pixels beneath its bounds while it is shown,
// blinking at the host's rate on the fake clock.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/factory/widget_ops.h"
#include "kestrel/src/families/canvas/caret_tessel.h"
#include "kestrel/src/gc/gcdrawer_tessel.h"
#include "kestrel/src/live/widgets.h"
#include "tests/kestrel/src/controls/host_fixture.h"
#include "tests/kestrel/src/gc/gc_frames.h"
#include "toolkit/painting/color.h"
#include "toolkit/views/headless_view.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {
namespace {

using testing::GcFrame;
using testing::RecordBytes;
using testing::rect;
using testing::WireMessage;

constexpr int64_t kCanvasId = 7, kCaretId = 9;

struct CaretFields {
  std::optional<int64_t> blinkRate;
  std::optional<tk::Rect> bounds = tk::Rect::fromLTWH(10, 10, 2, 14);
  std::optional<bool> focused = true;
  std::optional<int64_t> image;
  std::optional<bool> visible;
};

// An image record whose data holds these bytes as a width x height image.
RecordBytes imageOfBytes(const std::vector<uint8_t>& bytes, int width, int height) {
  RecordBytes data;
  data.field(2816).varint(bytes.size() + 1);
  data.out.insert(data.out.end(), bytes.begin(), bytes.end());
  data.field(2818).zigzag(height).field(2819).zigzag(width).endNested();
  RecordBytes image;
  image.field(2753).zigzag(height).field(2754).byte(1);
  image.out.insert(image.out.end(), data.out.begin(), data.out.end());
  image.field(2757).zigzag(width);
  return image;
}

class Carets : public testing::HostTest {
 protected:
  Carets() : HostTest({120, 80}) {}

  void send(const CaretFields& f, int64_t version) {
    RecordBytes caret;
    if (f.blinkRate) caret.field(704).zigzag(*f.blinkRate);
    if (f.bounds) {
      caret.field(705).byte(1).zigzag(static_cast<int64_t>(f.bounds->left)).zigzag(static_cast<int64_t>(f.bounds->top));
      caret.zigzag(static_cast<int64_t>(f.bounds->width())).zigzag(static_cast<int64_t>(f.bounds->height()));
    }
    if (f.focused) caret.field(706).byte(*f.focused ? 1 : 0);
    if (f.image) caret.field(707).ref(*f.image);
    if (f.visible) caret.field(708).byte(*f.visible ? 1 : 0);
    WireMessage message;
    for (const auto& [id, image] : images_) message.image(id, image);
    images_.clear();
    message.whole(type::kCaret, kCaretId, version, caret);
    if (version == 1) {
      RecordBytes canvas;
      canvas.field(640).ref(kCaretId);
      rect(canvas, 0, 0, 100, 60);
      message.whole(type::kCanvas, kCanvasId, 1, canvas);
    }
    sendModels(message, type::kCaret, kCaretId);
    ASSERT_TRUE(waitFor([&] {
      const auto model = modelAt(type::kCaret, kCaretId);
      return model && model->version >= version;
    }));
    if (version == 1) {
      view_->setContent(
          tk::make<tk::Align>(tk::Alignment::topLeft(), mapWidgetFromValue(modelAt(type::kCanvas, kCanvasId))));
    }
    pump();
  }
  // Whether the caret's pixel differs from the ground beside it.
  bool drawnAt(int x, int y) { return headless().pixel(x, y) != headless().pixel(x + 20, y); }
  // The same by colour alone: an image's black over the canvas's clear
  // ground leaves it black, though opaque.
  bool tintedAt(int x, int y) {
    return (headless().pixel(x, y) & 0xFFFFFFu) != (headless().pixel(x + 20, y) & 0xFFFFFFu);
  }
  // Image records the next send puts before the caret.
  std::vector<std::pair<int64_t, RecordBytes>> images_;
};

TEST_F(Carets, ShownOnlyWhenFocusedAndNotHidden) {
  struct Case {
    std::optional<bool> focused, visible;
    bool shown;
  };
  const Case cases[] = {{true, std::nullopt, true},  {true, true, true},   {true, false, false},
                        {std::nullopt, true, false}, {false, true, false}, {false, std::nullopt, false}};
  int64_t version = 1;
  for (const Case& c : cases) {
    send({.focused = c.focused, .visible = c.visible}, version++);
    EXPECT_EQ(drawnAt(11, 16), c.shown) << "focused " << c.focused.value_or(-1) << " visible "
                                        << c.visible.value_or(-1);
  }
}

TEST_F(Carets, InvertsWhatLiesBeneath) {
  // Over white the plain caret is black, over black white; an image is
  // blended by difference (its black leaves the ground, its white inverts).
  const auto caretOver = [&](tk::Color ground, tk::WidgetPtr image) {
    view_->setContent(
        tk::make<tk::ColoredBox>(ground, tk::make<tk::Stack>(std::vector<tk::WidgetPtr>{tk::make<tk::Positioned>(
                                             tk::Positioned::Edges{.left = 10, .top = 10, .width = 4, .height = 10},
                                             tk::make<InvertingCaret>(std::move(image)))})));
    pump();
    return headless().pixel(11, 15);
  };
  EXPECT_EQ(caretOver(tk::colors::white, nullptr), tk::colors::black);
  EXPECT_EQ(caretOver(tk::colors::black, nullptr), tk::colors::white);
  EXPECT_EQ(caretOver(0xFF808080, tk::make<tk::ColoredBox>(tk::colors::black)), 0xFF808080u);
  EXPECT_EQ(caretOver(0xFF204060, tk::make<tk::ColoredBox>(tk::colors::white)), 0xFFDFBF9Fu);
  EXPECT_EQ(headless().pixel(15, 15), 0xFF204060u) << "nothing beside the caret's box";
}

TEST_F(Carets, InvertsTheHostsDrawingOnItsCanvas) {
  // The host's drawing is a layer of its own under the caret: black on
  // white, the caret half over each shows white over the black and black
  // over the white.
  registerWidgetOps();
  send({.bounds = tk::Rect::fromLTWH(10, 10, 20, 14)}, 1);
  RecordBytes white, black;
  GcFrame::color(white, testing::kBackground, tk::colors::white);
  GcFrame::color(black, testing::kBackground, tk::colors::black);
  GcFrame drawing;
  drawing.fields(white).op(testing::kFillRectangle, {0, 0, 100, 60});
  drawing.fields(black).op(testing::kFillRectangle, {20, 0, 40, 60});
  host.send(testhost::frameTo(type::kGC, kCanvasId, channel::kB, drawing.bytes()));
  host.send(testhost::frameTo(type::kGC, kCanvasId, channel::kGcDispose, std::vector<uint8_t>{1, 0}));
  ASSERT_TRUE(
      waitFor([] { return GCDrawer::live(kCanvasId) && GCDrawer::live(kCanvasId)->scene().shapes().size() >= 2; }));
  pump();
  ASSERT_EQ(headless().pixel(5, 16), tk::colors::white) << "the host's ground";
  ASSERT_EQ(headless().pixel(35, 16), tk::colors::black) << "the host's rectangle";
  EXPECT_EQ(headless().pixel(15, 16), tk::colors::black) << "the caret over white";
  EXPECT_EQ(headless().pixel(25, 16), tk::colors::white) << "the caret over black";
  EXPECT_EQ(headless().pixel(25, 30), tk::colors::black) << "the rectangle below the caret";
}

TEST_F(Carets, EmptyBoundsShowNothing) {
  send({.bounds = tk::Rect::fromLTWH(10, 10, 0, 14)}, 1);
  EXPECT_FALSE(drawnAt(10, 16));
  send({.bounds = std::nullopt}, 2);
  EXPECT_FALSE(drawnAt(0, 5));
}

TEST_F(Carets, BlinksAtTheHostsRateAndRestartsOnAMove) {
  send({.blinkRate = 300}, 1);
  EXPECT_TRUE(drawnAt(11, 16));
  advanceMs(300);
  pump();
  EXPECT_FALSE(drawnAt(11, 16));
  advanceMs(300);
  pump();
  EXPECT_TRUE(drawnAt(11, 16));
  advanceMs(300);
  pump();
  ASSERT_FALSE(drawnAt(11, 16));
  // A move shows it at once at the new place and starts the phase anew.
  send({.blinkRate = 300, .bounds = tk::Rect::fromLTWH(30, 10, 2, 14)}, 2);
  EXPECT_TRUE(drawnAt(31, 16));
  advanceMs(200);
  pump();
  EXPECT_TRUE(drawnAt(31, 16));
  advanceMs(100);
  pump();
  EXPECT_FALSE(drawnAt(31, 16));
}

TEST_F(Carets, ASteadyCaretWithoutARateAndAPhaseKeptOnAnUnrelatedChange) {
  send({}, 1);
  advanceMs(2000);
  pump();
  EXPECT_TRUE(drawnAt(11, 16));
  send({.blinkRate = 300}, 2);
  advanceMs(300);
  pump();
  ASSERT_FALSE(drawnAt(11, 16));
  // The same key again (a model change that moves nothing) keeps the phase.
  send({.blinkRate = 300}, 3);
  EXPECT_FALSE(drawnAt(11, 16));
  // Hiding and showing again starts with the caret drawn.
  send({.blinkRate = 300, .visible = false}, 4);
  send({.blinkRate = 300, .visible = true}, 5);
  EXPECT_TRUE(drawnAt(11, 16));
}

TEST_F(Carets, ARateUnder100MillisecondsBlinksAt100) {
  send({.blinkRate = 50}, 1);
  advanceMs(50);
  pump();
  EXPECT_TRUE(drawnAt(11, 16));
  advanceMs(50);
  pump();
  EXPECT_FALSE(drawnAt(11, 16));
  advanceMs(100);
  pump();
  EXPECT_TRUE(drawnAt(11, 16));
}

TEST_F(Carets, AnImageIsStretchedOverTheBoundsAndBadBytesDrawNothing) {
  // 4 x 2: two white columns, two black; stretched over 8 x 14 the white
  // half inverts the ground down to the caret's last rows, the black half
  // leaves it.
  std::vector<uint8_t> rgba;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      const uint8_t v = x < 2 ? 255 : 0;
      rgba.insert(rgba.end(), {v, v, v, 255});
    }
  constexpr int64_t kImage = 60, kBad = 61;
  images_.emplace_back(kImage, imageOfBytes(tk::encodePng(4, 2, rgba), 4, 2));
  send({.bounds = tk::Rect::fromLTWH(10, 10, 8, 14), .image = kImage}, 1);
  EXPECT_TRUE(tintedAt(11, 12));
  EXPECT_TRUE(tintedAt(11, 21));
  EXPECT_FALSE(tintedAt(15, 21));

  // Bytes the image service refuses: a line in the log, nothing drawn.
  images_.emplace_back(kBad, imageOfBytes({'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}, 4, 2));
  ::testing::internal::CaptureStdout();
  send({.bounds = tk::Rect::fromLTWH(10, 10, 8, 14), .image = kBad}, 2);
  advanceMs(2000);
  pump();
  const std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("Error decoding"), std::string::npos) << log;
  for (int y = 10; y < 24; y += 3)
    for (int x = 10; x < 18; x += 2) EXPECT_FALSE(tintedAt(x, y)) << x << ", " << y;
}

}  // namespace
}  // namespace kestrel
