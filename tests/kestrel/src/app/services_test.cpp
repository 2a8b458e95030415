// Remote renders answering pixel requests, and the engine's window list.
#include <gtest/gtest.h>

#include "kestrel/src/app/window_views.h"
#include "kestrel/src/images/image_utils.h"
#include "tests/kestrel/src/comm/engine_fixture.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/services/binary_messenger.h"
#include "toolkit/services/method_channel.h"
#include "toolkit/views/headless_view.h"

namespace kestrel {
namespace {

using PixelsTest = EngineTest;

// Records a picture 3 wide and 5 tall. The sides differ so that a swapped width and height would
// show up in the decoded PNG.
std::shared_ptr<RemoteRender> redSquare() {
  tk::PictureRecorder recorder;
  tk::Canvas& canvas = recorder.beginRecording(tk::Rect::fromLTWH(0, 0, 3, 5));
  canvas.drawRect(tk::Rect::fromLTWH(0, 0, 3, 5), tk::Paint::fill(0xFFFF0000));
  return std::make_shared<RemoteRender>(recorder.endRecording(), 3, 5);
}

// The render is registered before it is asked for, so draining the loop completes the answer
// without moving the clock.
TEST_F(PixelsTest, RegisteredRenderAnswersItsPngAtOnce) {
  ImageUtils::current().registerRemoteImage(7, redSquare());
  EXPECT_TRUE(ImageUtils::hasRemoteImage(7));
  auto png = ImageUtils::encodeRemoteImagePng(7);
  loop().runUntilIdle();
  ASSERT_TRUE(png.isComplete());
  ASSERT_TRUE(png.get().has_value());
  int w = 0, h = 0;
  const auto rgba = tk::decodePng(*png.get(), w, h);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 5);
  // The fill 0xFFFF0000 is opaque red, so the first byte of the first RGBA pixel, its red, is
  // 0xFF.
  EXPECT_EQ(rgba[0], 0xFF);
}

// Two requests start at time zero on the fake clock. Render 8 is registered while its request
// waits and answers it; render 9 is never registered, so its request runs into the time limit.
TEST_F(PixelsTest, RequestWaitsForTheRenderThenGivesUpAfterTwentySeconds) {
  auto late = ImageUtils::encodeRemoteImagePng(8);
  auto never = ImageUtils::encodeRemoteImagePng(9);
  // The clock counts microseconds: this moves it to 5 s, well inside the 20 s limit, so the
  // request for 8 must still be open.
  loop().advance(5'000'000);
  EXPECT_FALSE(late.isComplete());
  ImageUtils::current().registerRemoteImage(8, redSquare());
  loop().runUntilIdle();
  ASSERT_TRUE(late.isComplete());
  EXPECT_TRUE(late.get().has_value());

  ::testing::internal::CaptureStdout();
  // 5 s have already passed, so these 15 s bring the request for 9 to exactly 20 s. Output is
  // captured just around this step because the message is printed when the wait ends.
  loop().advance(15'000'000);
  loop().runUntilIdle();
  const std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(never.isComplete());
  // Giving up completes the future with an empty optional, not with an error, so get() does not
  // throw here.
  EXPECT_FALSE(never.get().has_value());
  EXPECT_NE(out.find("[Image] no render registered for remoteRef 9"), std::string::npos);
}

TEST_F(PixelsTest, ReleaseRemovesTheRender) {
  ImageUtils::current().registerRemoteImage(7, redSquare());
  ImageUtils::releaseRemoteImage(7);
  EXPECT_FALSE(ImageUtils::hasRemoteImage(7));
  ImageUtils::releaseRemoteImage(7);  // twice is harmless
  loop().runUntilIdle();
}

using WindowViewsTest = EngineTest;

// No handler is set on the embedder's side of the channel. ask() must complete all the same, leave
// the primary id empty and let appView() fall back to the one existing view.
TEST_F(WindowViewsTest, WithoutAnEmbedderTheEngineKeepsOneView) {
  tk::HeadlessView view({100, 80});
  auto asked = WindowViews::instance().ask();
  loop().runUntilIdle();
  ASSERT_TRUE(asked.isComplete());
  EXPECT_FALSE(WindowViews::instance().primaryId());
  EXPECT_EQ(WindowViews::instance().appView(), &view);
}

// The embedder's answer picks the second view, not the first one created, so falling back to the
// first view would fail the test.
TEST_F(WindowViewsTest, EmbedderNamesThePrimaryViewAndItsWindows) {
  tk::HeadlessView first({100, 80});
  tk::HeadlessView second({200, 160});
  const int64_t secondId = second.viewId();
  // This channel sits on the embedder's messenger and plays the host: its handler answers the
  // engine's question, and its invokeMethod calls into the engine.
  tk::MethodChannel embedder(WindowViews::kChannel, tk::EngineMessengers::instance().embedder);
  embedder.setMethodCallHandler([&](const tk::MethodCall& call) {
    EXPECT_EQ(call.method, "multiView");
    EXPECT_EQ(call.arguments["engineId"].as<int64_t>(), engine_.id());
    tk::StandardList windows{tk::StandardValue(tk::StandardMap{{std::string("viewId"), int64_t{40}},
                                                               {std::string("widgetName"), std::string("Shell")},
                                                               {std::string("widgetId"), int64_t{12}},
                                                               {std::string("channel"), std::string("w40")}})};
    // The answer is a map with an integer under primary and a list of window maps under windows.
    // The primary id is independent of the list, which names view 40 here.
    return tk::Future<tk::StandardValue>::value(
        tk::StandardMap{{std::string("primary"), secondId}, {std::string("windows"), windows}});
  });
  int told = 0;
  // The answer brings both a primary view and a window, yet listeners are told once for the two
  // together, hence the count of 1 below.
  WindowViews::instance().addListener([&] { ++told; });
  auto asked = WindowViews::instance().ask();
  loop().runUntilIdle();
  ASSERT_TRUE(asked.isComplete());
  EXPECT_EQ(WindowViews::instance().appView(), &second);
  ASSERT_EQ(WindowViews::instance().windows().size(), 1u);
  EXPECT_EQ(WindowViews::instance().windows()[0], (WindowView{40, "Shell", 12, "w40"}));
  EXPECT_EQ(told, 1);
}

// viewId is taken as a StandardValue, not as an integer, so that a test can also build a map whose
// id has the wrong type.
tk::StandardValue windowMap(tk::StandardValue viewId, std::string name, int64_t widgetId, std::string channel) {
  return tk::StandardMap{{std::string("viewId"), std::move(viewId)},
                         {std::string("widgetName"), std::move(name)},
                         {std::string("widgetId"), widgetId},
                         {std::string("channel"), std::move(channel)}};
}

// Covers how the window list is merged: bad entries are dropped one by one without losing the good
// ones, and a second record for a known view replaces the first in place.
TEST_F(WindowViewsTest, MalformedWindowMapsAreSkippedAndARepeatedViewKeepsItsPlace) {
  tk::MethodChannel embedder(WindowViews::kChannel, tk::EngineMessengers::instance().embedder);
  embedder.setMethodCallHandler([&](const tk::MethodCall&) {
    // A window opening while the question is open must not be lost.
    embedder.invokeMethod("opened", windowMap(int64_t{3}, "Shell", 30, "w3")).onComplete([] {});
    // Of these four entries just the first is kept. The second has its id as text, the third is no
    // map, and the fourth has an id but lacks the name, widget id and channel.
    tk::StandardList windows{windowMap(int64_t{9}, "Shell", 12, "w9"), windowMap(std::string("9"), "Shell", 13, "x"),
                             tk::StandardValue(std::string("not a map")),
                             tk::StandardMap{{std::string("viewId"), int64_t{10}}}};
    return tk::Future<tk::StandardValue>::value(
        tk::StandardMap{{std::string("primary"), int64_t{7}}, {std::string("windows"), windows}});
  });
  auto asked = WindowViews::instance().ask();
  loop().runUntilIdle();
  ASSERT_TRUE(asked.isComplete());
  // The primary id is reported as given, although the window list holds no view 7.
  EXPECT_EQ(WindowViews::instance().primaryId(), std::optional<int64_t>(7));
  // Window 3 was announced before the answer was returned, yet it stands after window 9: the
  // answered windows come first and those opened meanwhile follow.
  EXPECT_EQ(WindowViews::instance().windows(),
            (std::vector<WindowView>{{9, "Shell", 12, "w9"}, {3, "Shell", 30, "w3"}}));
  // View 3 is already listed, so its record changes from Shell, 30, w3 to Composite, 31, w3b at
  // the same index, and the list stays at two entries.
  auto again = embedder.invokeMethod("opened", windowMap(int64_t{3}, "Composite", 31, "w3b"));
  loop().runUntilIdle();
  ASSERT_TRUE(again.isComplete());
  EXPECT_EQ(WindowViews::instance().windows(),
            (std::vector<WindowView>{{9, "Shell", 12, "w9"}, {3, "Composite", 31, "w3b"}}));
}

// An integer primary is what makes an answer count. The third answer holds a well-formed window 9,
// but its primary is the text "7", so that window is ignored too.
TEST_F(WindowViewsTest, NonMapAnswersAndTextPrimariesMeanOneView) {
  tk::MethodChannel embedder(WindowViews::kChannel, tk::EngineMessengers::instance().embedder);
  for (const tk::StandardValue& answer :
       {tk::StandardValue(), tk::StandardValue(tk::StandardList{}),
        tk::StandardValue(
            tk::StandardMap{{std::string("primary"), std::string("7")},
                            {std::string("windows"), tk::StandardList{windowMap(int64_t{9}, "Shell", 12, "w9")}}})}) {
    // The handler runs later, from the loop, and therefore holds its own copy of the answer.
    // Setting it again replaces the handler of the previous round.
    embedder.setMethodCallHandler(
        [answer](const tk::MethodCall&) { return tk::Future<tk::StandardValue>::value(answer); });
    auto asked = WindowViews::instance().ask();
    loop().runUntilIdle();
    ASSERT_TRUE(asked.isComplete());
    EXPECT_FALSE(WindowViews::instance().primaryId());
    EXPECT_TRUE(WindowViews::instance().windows().empty()) << "the windows are not read";
  }
}

TEST_F(WindowViewsTest, ClosedIsAnsweredAfterTwoFramesAndAnUnknownViewAtOnce) {
  // With manual frames a frame happens when pump() is called, which lets the test count them.
  tk::WidgetsBinding::instance().setManualFrames(true);
  tk::MethodChannel embedder(WindowViews::kChannel, tk::EngineMessengers::instance().embedder);
  auto asked = WindowViews::instance().ask();
  loop().runUntilIdle();
  embedder.invokeMethod("opened", windowMap(int64_t{4}, "Shell", 40, "w4")).onComplete([] {});
  loop().runUntilIdle();
  ASSERT_EQ(WindowViews::instance().windows().size(), 1u);
  std::vector<size_t> seen;
  // Added after view 4 was opened, so seen records just what the closings cause: the number of
  // windows left at the moment of each notice.
  WindowViews::instance().addListener([&] { seen.push_back(WindowViews::instance().windows().size()); });

  // View 5 was never opened. There is nothing to take down, so the reply comes without a frame.
  auto unknown = embedder.invokeMethod("closed", tk::StandardMap{{std::string("viewId"), int64_t{5}}});
  loop().runUntilIdle();
  EXPECT_TRUE(unknown.isComplete());
  EXPECT_TRUE(seen.empty()) << "nobody is told of an unknown view";

  // For a known view the order is: remove the record, tell the listeners, wait two frames, reply.
  auto closed = embedder.invokeMethod("closed", tk::StandardMap{{std::string("viewId"), int64_t{4}}});
  loop().runUntilIdle();
  EXPECT_EQ(seen, std::vector<size_t>{0}) << "listeners see the record gone before the reply";
  // The reply must be open before the first and before the second pump, and be there after the
  // second. The loop is drained each time so that a reply sent too early would be seen.
  for (int frame = 0; frame < 2; ++frame) {
    EXPECT_FALSE(closed.isComplete()) << "after " << frame << " frames";
    tk::WidgetsBinding::instance().pump();
    loop().runUntilIdle();
  }
  EXPECT_TRUE(closed.isComplete());
}

// ask() completes as soon as the embedder has answered, even though no view 99 exists. Waiting for
// the view is a separate step with its own limit.
TEST_F(WindowViewsTest, APrimaryViewThatNeverAppearsEndsTheWaitAtItsBound) {
  tk::WidgetsBinding::instance().setManualFrames(true);
  tk::MethodChannel embedder(WindowViews::kChannel, tk::EngineMessengers::instance().embedder);
  embedder.setMethodCallHandler([](const tk::MethodCall&) {
    return tk::Future<tk::StandardValue>::value(tk::StandardMap{{std::string("primary"), int64_t{99}}});
  });
  auto asked = WindowViews::instance().ask();
  loop().runUntilIdle();
  ASSERT_TRUE(asked.isComplete());
  auto appeared = WindowViews::instance().primaryViewAppeared(1000);
  loop().runUntilIdle();
  EXPECT_FALSE(appeared.isComplete());
  // Moves the clock by the same 1000 that was given as the bound, so the wait must end exactly
  // there and not later.
  loop().advance(1000);
  loop().runUntilIdle();
  ASSERT_TRUE(appeared.isComplete());
  // Running out of time yields a null view instead of an error, so a caller has to check the
  // pointer.
  EXPECT_EQ(appeared.get(), nullptr);
}

}  // namespace
}  // namespace kestrel
