// The app scale: content laid out in host units, drawn at the scale, text
// kept at its on-screen size.
#include <gtest/gtest.h>

#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/config/swt_zoom_scale.h"
#include "tests/toolkit/widgets/harness.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/layout_builder.h"
#include "toolkit/widgets/media_query.h"

namespace kestrel {
namespace {

TEST(SwtZoomScaleTest, HalfScaleLaysOutDoubleAndDrawsHalf) {
  tk::testing::Harness harness({1000, 800});
  appScaleNotifier().setValue(0.5);
  tk::BoxConstraints seen;
  std::optional<tk::MediaQueryData> media;
  harness.show(
      tk::make<SwtZoomScale>(tk::make<tk::LayoutBuilder>([&](tk::BuildContext& context, const tk::BoxConstraints& c) {
        seen = c;
        media = tk::MediaQuery::maybeOf(context);
        // Align lets the box keep its own 1000 x 800 instead of being stretched to the 2000 x 1600
        // on offer.
        return tk::make<tk::Align>(tk::Alignment::topLeft(),
                                   tk::make<tk::SizedBox>(1000.0, 800.0, tk::make<tk::ColoredBox>(0xFFFF0000)));
      })));
  // At scale 0.5 the window's 1000 x 800 becomes 1000 / 0.5 = 2000 by 800 / 0.5 = 1600 units of
  // layout.
  EXPECT_EQ(seen.maxWidth, 2000);
  EXPECT_EQ(seen.maxHeight, 1600);
  ASSERT_TRUE(media);
  EXPECT_EQ(media->size, (tk::Size{2000, 1600}));
  // Drawing halves everything, so text is laid out at 1 / 0.5 = 2 times its size to come out
  // unchanged: 2 x 0.5 = 1.
  EXPECT_EQ(media->textScaleFactor, 2.0);
  // 1000 x 800 host units cover the top-left quarter of the window.
  EXPECT_EQ(harness.view().pixel(10, 10), 0xFFFF0000u);
  // The box ends at 1000 x 0.5 = 500 and 800 x 0.5 = 400, so this is its last pixel.
  EXPECT_EQ(harness.view().pixel(499, 399), 0xFFFF0000u);
  EXPECT_NE(harness.view().pixel(501, 401), 0xFFFF0000u);
  EXPECT_EQ(logicalToSwt({100, 50}), (tk::Offset{200, 100}));
}

TEST(SwtZoomScaleTest, ScaleOneLeavesTextUnscaledAndFollowsTheNotifier) {
  tk::testing::Harness harness({300, 200});
  std::optional<tk::MediaQueryData> media;
  harness.show(
      tk::make<SwtZoomScale>(tk::make<tk::LayoutBuilder>([&](tk::BuildContext& context, const tk::BoxConstraints&) {
        media = tk::MediaQuery::maybeOf(context);
        return tk::make<tk::SizedBox>(1.0, 1.0);
      })));
  ASSERT_TRUE(media);
  // The test sets no scale before this, so the notifier must stand at 1 when it starts.
  EXPECT_EQ(media->size, (tk::Size{300, 200}));
  EXPECT_EQ(media->textScaleFactor, 1.0);
  appScaleNotifier().setValue(2.0);
  // The new scale reaches media only when this pump runs the builder again: 300 / 2 = 150, 200 / 2
  // = 100, and text at 1 / 2.
  harness.pump();
  EXPECT_EQ(media->size, (tk::Size{150, 100}));
  EXPECT_EQ(media->textScaleFactor, 0.5);
}

}  // namespace
}  // namespace kestrel
