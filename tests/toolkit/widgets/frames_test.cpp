/*
 * Checks when frames run and in what order their callbacks come, with real views on an engine
 * whose clock moves only as the tests move it. Content or state changes schedule a frame, the loop
 * runs it when it is due, and log entries and pixels show the result. The engine's scope must be
 * in force while bindings and views are used. The last test pumps its frame by hand and destroys
 * the view after its engine.
 */
#include "toolkit/widgets/binding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/errors.h"
#include "toolkit/views/headless_view.h"
#include "toolkit/widgets/basic.h"

namespace tk {
namespace {

// Frames driven by the loop at the vsync period, on a fake clock.
class FramesTest : public ::testing::Test {
 protected:
  // The engine and its scope come first because the view is made within them; hence the view is
  // created in the body, after the members.
  FramesTest() : engine_({}, ClockMode::fake), scope_(engine_) { view_ = std::make_unique<HeadlessView>(Size{40, 20}); }
  ~FramesTest() override {
    // The view goes while the engine is still current, and only then is the engine's context
    // cleared. The scope and the engine follow as members.
    view_.reset();
    engine_.context().clear();
  }
  WidgetsBinding& binding() { return WidgetsBinding::instance(); }
  Loop& loop() { return engine_.loop(); }

  Engine engine_;
  Engine::Scope scope_;
  std::unique_ptr<HeadlessView> view_;
};

TEST_F(FramesTest, FramesRunOnDemandAtTheVsyncPeriodWithTheirCallbacks) {
  std::vector<std::string> log;
  StateSetter setter;
  Color color = 0xff112233;
  binding().addPersistentFrameCallback([&](Micros t) { log.push_back("persistent@" + std::to_string(t)); });
  binding().addTimingsCallback([&](const std::vector<FrameTiming>& timings) {
    for (const auto& timing : timings) {
      EXPECT_GE(timing.totalDuration, timing.layoutDuration);
      log.push_back("timing#" + std::to_string(timing.frameNumber));
    }
  });
  // The builder reads the colour by reference, so a change made inside the setter shows in the
  // next build without new content.
  view_->setContent(make<StatefulBuilder>([&](BuildContext&, const StateSetter& set) {
    setter = set;
    log.push_back("build");
    return make<ColoredBox>(color);
  }));
  EXPECT_TRUE(binding().hasScheduledFrame());
  loop().runUntilIdle();  // the first frame is due at once
  // The stamp is the frame's time, 0 on the new clock. Persistent callbacks run before the build,
  // timings are reported after it.
  EXPECT_EQ(log, (std::vector<std::string>{"persistent@0", "build", "timing#1"}));
  EXPECT_EQ(view_->pixel(5, 5), 0xff112233u);
  EXPECT_FALSE(binding().hasScheduledFrame());

  // Nothing changed: no frame. A change waits for the next vsync.
  loop().advance(100'000);
  EXPECT_EQ(binding().frameNumber(), 1);
  log.clear();
  // Runs once, at the start of the next frame: the third frame's log below has no begin entry.
  binding().scheduleFrameCallback([&](Micros t) { log.push_back("begin@" + std::to_string(t)); });
  const auto cancelled = binding().scheduleFrameCallback([&](Micros) { log.push_back("cancelled"); });
  binding().cancelFrameCallback(cancelled);
  binding().addPostFrameCallback([&](Micros) { log.push_back("post"); });
  setter([&] { color = 0xff445566; });
  loop().runUntilIdle();
  EXPECT_EQ(binding().frameNumber(), 2);  // due: 100 ms since the last frame already passed
  // Begin callbacks precede persistent ones and post-frame callbacks follow the build. The
  // cancelled callback left no trace.
  EXPECT_EQ(log, (std::vector<std::string>{"begin@100000", "persistent@100000", "build", "post", "timing#2"}));
  EXPECT_EQ(view_->pixel(5, 5), 0xff445566u);

  // Two changes right after a frame share the next one, a period later.
  log.clear();
  setter([&] { color = 0xff000001; });
  setter([&] { color = 0xff000002; });
  // The last frame ran at 100000 and the period is 16667, so the next is due at 116667. One
  // microsecond earlier there is none.
  loop().advance(WidgetsBinding::kDefaultVsyncPeriod - 1);
  EXPECT_EQ(binding().frameNumber(), 2);
  loop().advance(1);
  EXPECT_EQ(binding().frameNumber(), 3);
  // One build for two setter calls: the second found the frame already scheduled.
  EXPECT_EQ(log, (std::vector<std::string>{"persistent@116667", "build", "timing#3"}));
  ASSERT_TRUE(binding().lastTiming());
  EXPECT_EQ(binding().lastTiming()->vsyncStart, 116'667);
}

// A frame callback asked for while the frame builds (as a ticker started in
// a build asks for its first tick) gets the next frame by itself.
TEST_F(FramesTest, AFrameCallbackAskedForDuringTheBuildGetsTheNextFrame) {
  std::vector<std::string> log;
  bool asked = false;
  view_->setContent(make<StatefulBuilder>([&](BuildContext&, const StateSetter&) {
    // Asks in the first build only, so one tick is expected however often the builder runs.
    if (!asked) {
      asked = true;
      binding().scheduleFrameCallback([&](Micros t) { log.push_back("tick@" + std::to_string(t)); });
    }
    return make<ColoredBox>(colors::black);
  }));
  loop().runUntilIdle();
  EXPECT_EQ(binding().frameNumber(), 1);
  // The running frame does not swallow the request: it is over, and another is scheduled although
  // no state changed.
  EXPECT_TRUE(binding().hasScheduledFrame());
  loop().advance(WidgetsBinding::kDefaultVsyncPeriod);
  EXPECT_EQ(binding().frameNumber(), 2);
  EXPECT_EQ(log, (std::vector<std::string>{"tick@16667"}));
  EXPECT_FALSE(binding().hasScheduledFrame());
}

TEST_F(FramesTest, SeveralViewsShareOneFrame) {
  HeadlessView second(Size{10, 10}, 2.0);
  view_->setContent(make<ColoredBox>(0xffff0000));
  second.setContent(make<ColoredBox>(0xff0000ff));
  loop().runUntilIdle();
  EXPECT_EQ(binding().frameNumber(), 1);
  EXPECT_EQ(binding().views().size(), 2u);
  EXPECT_EQ(view_->pixel(39, 19), 0xffff0000u);
  // Ten logical pixels at a ratio of 2 give 20 physical ones, so (19, 19) is the far corner.
  EXPECT_EQ(second.pixelWidth(), 20);
  EXPECT_EQ(second.pixel(19, 19), 0xff0000ffu);
}

TEST(Views, AViewMayOutliveItsEngine) {
  std::unique_ptr<HeadlessView> view;
  bool disposed = false;
  // Reports its disposal through a reference, so the flag has to outlive the mounted tree; it is
  // declared outside the engine's block.
  class Watch final : public StatefulWidget {
   public:
    explicit Watch(bool& flag) : flag(flag) {}
    std::unique_ptr<State> createState() const override {
      class S final : public StateOf<Watch> {
        WidgetPtr build(BuildContext&) override { return make<ColoredBox>(colors::black); }
        void dispose() override { widget().flag = true; }
      };
      return std::make_unique<S>();
    }
    bool& flag;
  };
  {
    Engine engine({}, ClockMode::fake);
    Engine::Scope scope(engine);
    WidgetsBinding::instance().setManualFrames(true);
    view = std::make_unique<HeadlessView>(Size{10, 10});
    view->setContent(make<Watch>(disposed));
    WidgetsBinding::instance().pump();
    // Clearing the context disposes the mounted states at once, though the view object lives on.
    // After that the view refuses new content with a StateError.
    engine.context().clear();
    EXPECT_TRUE(disposed);
    EXPECT_THROW(view->setContent(make<ColoredBox>(colors::white)), StateError);
  }
  // The engine is gone here, so the view's destructor has to manage without it.
  view.reset();
}

}  // namespace
}  // namespace tk
