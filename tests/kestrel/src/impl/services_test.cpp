// Remote renders answering pixel requests, and the engine's window list.
#include <gtest/gtest.h>

#include "kestrel/src/impl/image_utils.h"
#include "kestrel/src/impl/window_views.h"
#include "tests/kestrel/src/comm/engine_fixture.h"
#include "toolkit/embedder/headless_view.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/services/binary_messenger.h"
#include "toolkit/services/method_channel.h"

namespace kestrel {
namespace {

using PixelsTest = EngineTest;

// The sides are 3 and 5, so a PNG with width and height swapped would not pass the size checks.
std::shared_ptr<RemoteRender> redSquare() {
  tk::PictureRecorder recorder;
  tk::Canvas& canvas = recorder.beginRecording(tk::Rect::fromLTWH(0, 0, 3, 5));
  canvas.drawRect(tk::Rect::fromLTWH(0, 0, 3, 5), tk::Paint::fill(0xFFFF0000));
  return std::make_shared<RemoteRender>(recorder.endRecording(), 3, 5);
}

TEST_F(PixelsTest, RegisteredRenderAnswersItsPngAtOnce) {
  // The render is registered through the current instance, while the lookups after it are static
  // calls. Both must reach the same registry.
  ImageUtils::current().registerRemoteImage(7, redSquare());
  EXPECT_TRUE(ImageUtils::hasRemoteImage(7));
  auto png = ImageUtils::encodeRemoteImagePng(7);
  // No time has to pass, only queued work has to run: the render is already there, so the request
  // does not wait.
  loop().runUntilIdle();
  ASSERT_TRUE(png.isComplete());
  ASSERT_TRUE(png.get().has_value());
  int w = 0, h = 0;
  const auto rgba = tk::decodePng(*png.get(), w, h);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 5);
  EXPECT_EQ(rgba[0], 0xFF);
}

TEST_F(PixelsTest, RequestWaitsForTheRenderThenGivesUpAfterTwentySeconds) {
  // Both requests start at the same moment, so their time limits end together. One gets its render
  // in time and the other gets none.
  auto late = ImageUtils::encodeRemoteImagePng(8);
  auto never = ImageUtils::encodeRemoteImagePng(9);
  // Five seconds in microseconds, well within the limit of twenty.
  loop().advance(5'000'000);
  EXPECT_FALSE(late.isComplete());
  ImageUtils::current().registerRemoteImage(8, redSquare());
  loop().runUntilIdle();
  ASSERT_TRUE(late.isComplete());
  EXPECT_TRUE(late.get().has_value());

  ::testing::internal::CaptureStdout();
  // 5 s and 15 s make exactly the 20 s limit. The output is captured from before this step because
  // the message is printed when the wait runs out.
  loop().advance(15'000'000);
  loop().runUntilIdle();
  const std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(never.isComplete());
  // Giving up completes the future with an empty value, so the one who asked gets an answer and is
  // not left waiting.
  EXPECT_FALSE(never.get().has_value());
  EXPECT_NE(out.find("[Image] no render registered for remoteRef 9"), std::string::npos);
}

TEST_F(PixelsTest, ReleaseRemovesTheRender) {
  ImageUtils::current().registerRemoteImage(7, redSquare());
  ImageUtils::releaseRemoteImage(7);
  // The render is gone as soon as the release returns, before the loop has run.
  EXPECT_FALSE(ImageUtils::hasRemoteImage(7));
  ImageUtils::releaseRemoteImage(7);  // twice is harmless
  loop().runUntilIdle();
}

using WindowViewsTest = EngineTest;

TEST_F(WindowViewsTest, WithoutAnEmbedderTheEngineKeepsOneView) {
  tk::HeadlessView view({100, 80});
  auto asked = WindowViews::instance().ask();
  loop().runUntilIdle();
  ASSERT_TRUE(asked.isComplete());
  // Nobody answers on the channel, yet the question completes. The primary id stays empty, and the
  // app view is then the one view that exists.
  EXPECT_FALSE(WindowViews::instance().primaryId());
  EXPECT_EQ(WindowViews::instance().appView(), &view);
}

TEST_F(WindowViewsTest, EmbedderNamesThePrimaryViewAndItsWindows) {
  tk::HeadlessView first({100, 80});
  tk::HeadlessView second({200, 160});
  // The second view is named as the primary one, so the test can tell the embedder's answer from a
  // plain choice of the view made first.
  const int64_t secondId = second.viewId();
  // This channel sits on the embedder's messenger, so its handler plays the embedder's side of the
  // conversation. It must be in place before the question is asked.
  tk::MethodChannel embedder(WindowViews::kChannel, tk::EngineMessengers::instance().embedder);
  embedder.setMethodCallHandler([&](const tk::MethodCall& call) {
    EXPECT_EQ(call.method, "multiView");
    EXPECT_EQ(call.arguments["engineId"].as<int64_t>(), engine_.id());
    tk::StandardList windows{tk::StandardValue(tk::StandardMap{{std::string("viewId"), int64_t{40}},
                                                               {std::string("widgetName"), std::string("Shell")},
                                                               {std::string("widgetId"), int64_t{12}},
                                                               {std::string("channel"), std::string("w40")}})};
    return tk::Future<tk::StandardValue>::value(
        tk::StandardMap{{std::string("primary"), secondId}, {std::string("windows"), windows}});
  });
  int told = 0;
  WindowViews::instance().addListener([&] { ++told; });
  auto asked = WindowViews::instance().ask();
  loop().runUntilIdle();
  ASSERT_TRUE(asked.isComplete());
  EXPECT_EQ(WindowViews::instance().appView(), &second);
  ASSERT_EQ(WindowViews::instance().windows().size(), 1u);
  // The fields compare in the order view id, widget name, widget id and channel, each taken from
  // the map entry of that name.
  EXPECT_EQ(WindowViews::instance().windows()[0], (WindowView{40, "Shell", 12, "w40"}));
  // The answer brings both a primary view and a window list, but listeners hear of it once.
  EXPECT_EQ(told, 1);
}

}  // namespace
}  // namespace kestrel
