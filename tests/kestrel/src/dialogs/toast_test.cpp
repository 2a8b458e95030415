// Toasts on a headless view with the loop's fake clock: the newest four
// show, each leaves 4,220 ms after its card appeared and slides out, and a
// toast pushed out of the newest four comes back with a fresh card.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/dialogs/toast.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "tests/kestrel/src/dialogs/keyed_taps.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/views/headless_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/media_query.h"

namespace kestrel {
namespace {

// Runs the toast overlay in an 800 x 600 view where frames come only from pump and time only from
// the fake clock. Tests add toasts to the shared host, move time with advanceMs, then compare
// queued(), which is the host's whole list, with cards(), which is what the mounted tree shows.
// Toasts waiting behind the newest four are in the first but not in the second. The derived
// fixture swaps the overlay for a single sliding square and reads one pixel instead.
class Toasts : public ::testing::Test {
 protected:
  Toasts() : engine_({}, tk::ClockMode::fake), scope_(engine_) {
    tk::WidgetsBinding::instance().setManualFrames(true);
    view_ = std::make_unique<tk::HeadlessView>(tk::Size{800, 600});
    popups(true);
    view_->setContent(tk::make<ToastOverlay>(tk::SizedBox::expand()));
    frame();
  }
  ~Toasts() override {
    // The mounted tree goes before the context is cleared, so it is still whole while it unmounts.
    view_.reset();
    engine_.context().clear();
  }
  static void popups(bool on) {
    ConfigFlags flags;
    flags.notification_popup = on;
    setConfigFlags(flags);
  }
  void frame() {
    tk::WidgetsBinding::instance().pump(engine_.loop().nowMicros());
    engine_.loop().runUntilIdle();
  }
  // Moves the fake clock in frame-sized steps, running frames on the way.
  void advanceMs(int64_t ms) {
    for (int64_t done = 0; done < ms; done += 10) {
      // The loop counts in microseconds. The last step is cut short: 25 ms runs as 10, 10 and 5.
      engine_.loop().advance(std::min<int64_t>(10, ms - done) * 1000);
      frame();
    }
  }
  // The ids of the toast cards on screen, top to bottom.
  std::vector<int64_t> cards() {
    std::vector<int64_t> ids;
    view_->rootElement().visitDescendants([&](tk::Element& e) {
      const auto* k = dynamic_cast<const tk::ValueKey<std::string>*>(e.widget().key().get());
      // The close glyph's key, such as "toast-close-1", shares the prefix; without this test
      // std::stoll would throw on "close-1".
      if (k != nullptr && k->value().rfind("toast-", 0) == 0 && k->value().find("close") == std::string::npos) {
        ids.push_back(std::stoll(k->value().substr(6)));
      }
      return true;
    });
    return ids;
  }
  void tap(const std::string& name) {
    const auto at = testing::keyedCentre(*view_, name);
    ASSERT_TRUE(at) << name;
    testing::tapAt(*view_, *at, ++pointer_);
  }
  std::vector<int64_t> queued() {
    std::vector<int64_t> ids;
    for (const auto& t : ToastHost::instance().toasts()) ids.push_back(t.id);
    return ids;
  }

  tk::Engine engine_;
  tk::Engine::Scope scope_;
  std::unique_ptr<tk::HeadlessView> view_;
  int64_t pointer_ = 0;
};

TEST_F(Toasts, TheCloseGlyphSlidesOneToastOutOnce) {
  ToastHost::instance().showNew(ToastSeverity::warning, u"");
  ToastHost::instance().showNew(ToastSeverity::success, u"Saved");
  advanceMs(250);
  tap("toast-close-1");
  advanceMs(50);
  // The slide out takes 180 ms. Had this tap at 50 ms restarted it, toast 1 would last until 230
  // ms and still be queued at the check at 200 ms.
  tap("toast-close-1");  // while it slides out: ignored
  EXPECT_EQ(queued(), (std::vector<int64_t>{1, 2}));
  advanceMs(150);
  EXPECT_EQ(queued(), std::vector<int64_t>{2});
  EXPECT_EQ(cards(), std::vector<int64_t>{2});
}

TEST_F(Toasts, TheNewestFourShowAndLeaveAt4220Ms) {
  for (int i = 1; i <= 6; ++i)
    ToastHost::instance().showNew(ToastSeverity::info, u"Item " + std::u16string(1, u'0' + i));
  frame();
  EXPECT_EQ(cards(), (std::vector<int64_t>{3, 4, 5, 6}));
  EXPECT_EQ(ToastHost::instance().toasts().front().body, u"This is a test notification.");

  advanceMs(4210);
  EXPECT_EQ(queued().size(), 6u) << "still shown just before 4,220 ms";
  advanceMs(10);
  advanceMs(200);  // the slide out
  EXPECT_EQ(queued(), (std::vector<int64_t>{1, 2})) << "the four expired together";
  EXPECT_EQ(cards(), (std::vector<int64_t>{1, 2})) << "the waiting ones come in with fresh cards";
  // Toasts 1 and 2 got their cards only when the four left, so their full 4,220 ms counts from
  // then, not from showNew.
  advanceMs(4220 + 200);
  EXPECT_TRUE(queued().empty());
}

TEST_F(Toasts, ResetTakesEveryToastAtOnceAndIdsStartAgain) {
  ToastHost::instance().showNew(ToastSeverity::warning, u"");
  ToastHost::instance().showNew(ToastSeverity::success, u"Saved");
  frame();
  ASSERT_EQ(cards(), (std::vector<int64_t>{1, 2}));
  ToastHost::instance().reset();
  frame();
  EXPECT_TRUE(cards().empty()) << "reset takes them at once";
  ToastHost::instance().showNew(ToastSeverity::info, u"Again");
  EXPECT_EQ(queued(), std::vector<int64_t>{1});

  popups(false);
  ToastHost::instance().showNew(ToastSeverity::info, u"Quiet");
  popups(true);
  ToastHost::instance().showNew(ToastSeverity::info, u"Loud");
  // "Again" took 1 after the reset, "Quiet" used up 2 without being queued, and so "Loud" is 3.
  EXPECT_EQ(queued(), (std::vector<int64_t>{1, 3})) << "an id is taken even while popups are off";
  EXPECT_EQ(toString(ToastSeverity::success), "ToastSeverity.success");
}

// A red square in a notification slide on a white ground, under the app's
// theme; the centre pixel tells how far it came in.
class Slides : public Toasts {
 protected:
  void slide(bool leaving, bool noAnimations = false) {
    tk::MediaQueryData media;
    media.size = {800, 600};
    media.disableAnimations = noAnimations;
    view_->setContent(tk::make<tk::MediaQuery>(
        media, tk::make<Theme>(
                   namedThemeFor(std::nullopt).build(std::nullopt, false),
                   tk::make<tk::ColoredBox>(
                       tk::colors::white,
                       tk::make<tk::Align>(
                           tk::Alignment::topLeft(),
                           tk::make<NotificationSlide>(
                               leaving, tk::make<tk::ColoredBox>(0xFFFF0000, tk::make<tk::SizedBox>(40.0, 40.0))))))));
    frame();
  }
  // The middle of the 40 x 40 square when it rests in the top left corner.
  tk::Color centre() { return view_->pixel(20, 20); }
};

TEST_F(Slides, ACardSlidesInAndOutOverTheToastDurations) {
  slide(false);
  EXPECT_NE(centre(), 0xFFFF0000u) << "starts out of place";
  // The slide in takes 220 ms; 10 ms more lets a frame run after its end.
  advanceMs(230);
  EXPECT_EQ(centre(), 0xFFFF0000u) << "in after 220 ms";
  slide(true);
  advanceMs(190);
  EXPECT_EQ(centre(), 0xFFFFFFFFu) << "out after 180 ms";
}

TEST_F(Slides, WithoutAnimationsACardAppearsAtOnce) {
  slide(false, true);
  // The clock has not moved since mounting, so red here cannot come from a slide that ran its
  // course.
  frame();
  EXPECT_EQ(centre(), 0xFFFF0000u);
}

}  // namespace
}  // namespace kestrel
