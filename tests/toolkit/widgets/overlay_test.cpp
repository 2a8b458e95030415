/*
 * Drives the overlay, the link between a leader and its follower, and the overlay portal through
 * real frames, then checks pixels, hit paths and entry lists. The scene structs build the widget
 * trees and hold what a test reaches in with: the overlay state caught during build, a scroll
 * controller, a layer link, a portal controller. A test shows a scene first, since the overlay
 * pointer is null until the tree has been built. Changes made through an entry or controller are
 * then checked after a pumped frame, while a new widget tree goes in through show, whose result is
 * read straight away.
 */
#include "toolkit/widgets/overlay.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/toolkit/widgets/harness.h"
#include "toolkit/scrolling/scroll_controller.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/layer_link.h"

namespace tk {
namespace {

using testing::Harness;

constexpr Color kWhite = 0xffffffff, kRed = 0xffff0000, kBlue = 0xff0000ff, kGreen = 0xff00ff00;

// An overlay over a white ground, with a hook to reach it from inside.
struct OverlayScene {
  // Written by the builder while the tree is built, so it is null before the first show. It owns
  // nothing.
  OverlayState* overlay = nullptr;
  // The builder captures this scene by pointer, so the scene must stay in place for as long as the
  // builder may run again.
  WidgetPtr widget(WidgetPtr content = nullptr) {
    return make<Overlay>(make<Builder>([this, content](BuildContext& context) {
      overlay = Overlay::of(context);
      return content ? content : make<ColoredBox>(kWhite);
    }));
  }
};

// Only left and top are pinned; the size comes from the 20 x 20 box. square(10, 10, ...) covers
// 10..30 both ways, which is why the tests probe it at (15, 15).
WidgetPtr square(double left, double top, Color color, KeyPtr key = nullptr) {
  return make<Positioned>(Positioned::Edges{.left = left, .top = top},
                          make<SizedBox>(20.0, 20.0, make<ColoredBox>(color), std::move(key)));
}

// Compares by identity with the render object that the key holds at the time of the call, so ask
// again after each change of the tree.
bool hits(Harness& h, Offset at, const GlobalKeyPtr& key) {
  const HitTestResult result = h.view().hitTest(at);
  for (const HitTestEntry& e : result.path()) {
    if (e.target() == key->currentRenderObject()) return true;
  }
  return false;
}

TEST(Overlay, EntriesAreInsertedRebuiltAndRemoved) {
  Harness h({100, 60});
  OverlayScene scene;
  h.show(scene.widget());
  ASSERT_NE(scene.overlay, nullptr);
  Color color = kRed;
  int builds = 0;
  // The color and the counter are captured by reference: a new color shows only once the entry is
  // built again.
  auto low = std::make_shared<OverlayEntry>([&](BuildContext&) {
    ++builds;
    return square(10, 10, color);
  });
  auto high = std::make_shared<OverlayEntry>([](BuildContext&) { return square(20, 10, kGreen); });
  // Inserted first, so it lies below low in spite of the names. It covers x 20..40 and low covers
  // 10..30; x = 25 lies in both and tells which one is on top.
  scene.overlay->insert(high);
  scene.overlay->insert(low);
  scene.overlay->insert(high, low.get());  // already in: stays where it is
  h.pump();
  EXPECT_TRUE(low->mounted());
  EXPECT_EQ(h.view().pixel(15, 15), kRed);
  EXPECT_EQ(h.view().pixel(35, 15), kGreen);
  EXPECT_EQ(h.view().pixel(25, 15), kRed);  // the newer entry is on top

  // Counting from here leaves out the builds that insertion took; markNeedsBuild must add exactly
  // one.
  const int before = builds;
  color = kBlue;
  low->markNeedsBuild();
  h.pump();
  EXPECT_EQ(builds, before + 1);
  EXPECT_EQ(h.view().pixel(15, 15), kBlue);

  // Removal takes two steps: the entry counts as not inserted at once, but stays mounted until the
  // next frame has run.
  low->remove();
  EXPECT_FALSE(low->inserted());
  h.pump();
  EXPECT_FALSE(low->mounted());
  EXPECT_EQ(h.view().pixel(15, 15), kWhite);
  EXPECT_EQ(h.view().pixel(35, 15), kGreen);
  low->remove();  // a second remove does nothing
  EXPECT_EQ(scene.overlay->entries().size(), 1u);

  // Inserted just above a given entry.
  scene.overlay->insert(low);
  auto middle = std::make_shared<OverlayEntry>([](BuildContext&) { return square(0, 0, kRed); });
  // The removed low went back in on top, giving {high, low}. Naming high as the entry to sit above
  // puts middle between the two.
  scene.overlay->insert(middle, high.get());
  EXPECT_EQ(scene.overlay->entries(), (std::vector<OverlayEntryPtr>{high, middle, low}));
}

TEST(Overlay, EntriesRemovedWhileTheFrameBuildsLeaveSafely) {
  Harness h({100, 60});
  OverlayScene scene;
  h.show(scene.widget());
  std::weak_ptr<OverlayEntry> watch;
  {
    // The overlay holds the only reference: the entry removes itself (and
    // the other) while it is being built.
    auto other = std::make_shared<OverlayEntry>([](BuildContext&) { return square(40, 10, kGreen); });
    // The builder needs its own entry, which does not exist until the builder has been passed in,
    // so the slot is filled afterwards. It is weak because a strong pointer would make the entry
    // own itself, and watch could never expire.
    auto slot = std::make_shared<std::weak_ptr<OverlayEntry>>();
    const std::weak_ptr<OverlayEntry> weakOther = other;
    auto self = std::make_shared<OverlayEntry>([slot, weakOther](BuildContext&) {
      if (auto o = weakOther.lock()) o->remove();
      // The locked pointer lasts just for this statement, yet the builder goes on to return a
      // widget for an entry already removed.
      if (auto s = slot->lock()) s->remove();
      return square(10, 10, kRed);
    });
    *slot = self;
    watch = self;
    scene.overlay->insert(other);
    scene.overlay->insert(self);
  }
  // The block above has dropped its local pointers, so the removal in the builder can let go of
  // the last strong reference in the middle of a frame.
  h.pump();
  h.pump();
  EXPECT_TRUE(scene.overlay->entries().empty());
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(h.view().pixel(15, 15), kWhite);
  EXPECT_EQ(h.view().pixel(45, 15), kWhite);
}

TEST(Overlay, AnEmptyOverlayChangesNoPixel) {
  // Called once for each harness, so the two trees share no widget.
  const auto content = [] {
    return make<Stack>(std::vector<WidgetPtr>{make<ColoredBox>(kWhite), square(10, 10, kRed), square(25, 20, kBlue)});
  };
  Harness plain({60, 40}, 2.0);
  plain.show(content());
  const std::vector<std::uint8_t> expected = plain.view().readRgba();
  Harness wrapped({60, 40}, 2.0);
  wrapped.show(make<Overlay>(content()));
  EXPECT_EQ(wrapped.view().readRgba(), expected);
}

// A leader square at y = 50 in a scrolled column, and a follower entry.
struct FollowScene {
  // Both ends must hold this same link: widget() gives it to the leader, follower() to the entry.
  LayerLinkPtr link = std::make_shared<LayerLink>();
  std::shared_ptr<ScrollController> controller = std::make_shared<ScrollController>();
  OverlayScene scene;
  GlobalKeyPtr followerBox = make<GlobalKey>();
  bool boundaries = false;  // leader and follower in repaint boundaries of their own
  // Without a leader only the target wrapper is dropped; the 20 x 20 box keeps its place, so the
  // layout is the same either way. The column is 50 + 20 + 300 = 370 high, which in a view 100
  // high leaves room to scroll by up to 270.
  WidgetPtr widget(bool withLeader) {
    // Paints nothing itself, as a cell does while its zoomed copy shows.
    WidgetPtr leader = make<SizedBox>(20.0, 20.0);
    if (withLeader) leader = make<CompositedTransformTarget>(link, leader);
    if (boundaries) leader = make<RepaintBoundary>(leader);
    return scene.widget(make<ColoredBox>(
        kWhite, make<ScrollView>(Axis::vertical,
                                 make<Column>(std::vector<WidgetPtr>{make<SizedBox>(100.0, 50.0),
                                                                     make<Align>(Alignment::topLeft(), leader),
                                                                     make<SizedBox>(100.0, 300.0)}),
                                 controller)));
  }
  // The leader lies at (0, 50), so with the offset (5, 0) the follower covers x 5..25 and y
  // 50..70. The flag for boundaries is read when the entry is built, so set it before that.
  OverlayEntryPtr follower() {
    return std::make_shared<OverlayEntry>([this](BuildContext&) {
      WidgetPtr follower =
          make<CompositedTransformFollower>(link, make<SizedBox>(20.0, 20.0, make<ColoredBox>(kRed), followerBox),
                                            CompositedTransformFollower::Config{.offset = {5, 0}});
      return boundaries ? make<RepaintBoundary>(follower) : follower;
    });
  }
};

TEST(LayerLink, AFollowerShowsAndTakesHitsWhereItsLeaderIs) {
  Harness h({100, 100});
  FollowScene f;
  h.show(f.widget(true));
  f.scene.overlay->insert(f.follower());
  h.pump();
  EXPECT_EQ(f.link->leaderSize(), (Size{20, 20}));
  EXPECT_EQ(h.view().pixel(10, 55), kRed);
  EXPECT_EQ(h.view().pixel(2, 55), kWhite);  // the offset moves it right
  EXPECT_EQ(h.view().pixel(10, 5), kWhite);  // not where the entry lies
  EXPECT_TRUE(hits(h, {10, 55}, f.followerBox));
  EXPECT_FALSE(hits(h, {10, 5}, f.followerBox));
  // Maps the box's own origin to the root, which shows that the transform agrees with the pixels
  // and the hit test: (0, 50) plus (5, 0).
  EXPECT_EQ(static_cast<RenderBox*>(f.followerBox->currentRenderObject())->getTransformTo(nullptr).mapPoint({}),
            (Offset{5, 50}));

  // Scrolling moves the leader; the follower goes with it without a new
  // build of its entry.
  f.controller->jumpTo(30);
  // The leader moves from y = 50 to 20, so the follower now covers y 20..40: 25 is inside and 55
  // is not.
  h.pump();
  EXPECT_EQ(h.view().pixel(10, 25), kRed);
  EXPECT_EQ(h.view().pixel(10, 55), kWhite);
  EXPECT_TRUE(hits(h, {10, 25}, f.followerBox));
  EXPECT_FALSE(hits(h, {10, 55}, f.followerBox));
}

TEST(LayerLink, AFollowerFollowsALeaderWhoseLayersAreKeptBetweenFrames) {
  Harness h({100, 100});
  FollowScene f;
  f.boundaries = true;
  h.show(f.widget(true));
  f.scene.overlay->insert(f.follower());
  // Several frames with nothing changed come first, so that the scroll below meets layers carried
  // over from earlier frames.
  for (int i = 0; i < 4; ++i) h.pump();
  EXPECT_EQ(h.view().pixel(10, 55), kRed);
  // 50 - 40 puts the follower at y 10..30, hence the probe at 15.
  f.controller->jumpTo(40);
  h.pump();
  EXPECT_EQ(h.view().pixel(10, 15), kRed);
  EXPECT_EQ(h.view().pixel(10, 55), kWhite);
  f.controller->jumpTo(0);
  h.pump();
  EXPECT_EQ(h.view().pixel(10, 55), kRed);
  EXPECT_EQ(h.view().pixel(10, 15), kWhite);
}

TEST(LayerLink, AFollowerShowsNothingWithoutItsLeader) {
  Harness h({100, 100});
  FollowScene f;
  h.show(f.widget(false));
  f.scene.overlay->insert(f.follower());
  h.pump();
  // Neither the leader's usual place nor the entry's own top left may show red.
  EXPECT_EQ(h.view().pixel(10, 55), kWhite);
  EXPECT_EQ(h.view().pixel(10, 5), kWhite);
  EXPECT_FALSE(hits(h, {10, 5}, f.followerBox));

  h.show(f.widget(true));
  // The entry was inserted before any leader existed; it picks up the leader when one arrives,
  // with no new insert.
  EXPECT_EQ(h.view().pixel(10, 55), kRed);
  // The leader leaves: the follower goes with it at once.
  h.show(f.widget(false));
  EXPECT_EQ(f.link->leaderSize(), std::nullopt);
  EXPECT_EQ(h.view().pixel(10, 55), kWhite);
  EXPECT_FALSE(hits(h, {10, 55}, f.followerBox));
}

// ---------------------------------------------------------------- portal

// A portal over a white ground whose child is a blue square at the top
// left; its overlay child is a red square further right.
struct PortalScene {
  // Shared, so that it can outlive the portal and a test can swap it for another.
  std::shared_ptr<OverlayPortalController> controller = std::make_shared<OverlayPortalController>();
  OverlayScene scene;
  int builds = 0;
  Color color = kRed;
  // The overlay child is placed from the overlay's corner and not from the anchor: it covers x
  // 50..70. Were the padding of 10 added, it would start at 60 and the probes at x = 55 would find
  // white.
  WidgetPtr widget(bool withPortal = true) {
    WidgetPtr anchor = make<SizedBox>(20.0, 20.0, make<ColoredBox>(kBlue));
    if (withPortal) {
      anchor = make<OverlayPortal>(
          controller,
          [this](BuildContext&) {
            ++builds;
            return square(50, 10, color);
          },
          anchor);
    }
    return scene.widget(
        make<ColoredBox>(kWhite, make<Align>(Alignment::topLeft(), make<Padding>(EdgeInsets::all(10), anchor))));
  }
};

TEST(OverlayPortal, ShowsItsOverlayChildWhileShownAndMounted) {
  Harness h({100, 60});
  PortalScene p;
  h.show(p.widget());
  EXPECT_EQ(h.view().pixel(15, 15), kBlue) << "the child is built in place";
  EXPECT_EQ(h.view().pixel(55, 15), kWhite) << "hidden at first";
  EXPECT_TRUE(p.scene.overlay->entries().empty());

  p.controller->show();
  EXPECT_TRUE(p.controller->isShowing());
  h.pump();
  EXPECT_EQ(h.view().pixel(55, 15), kRed);
  EXPECT_EQ(h.view().pixel(15, 15), kBlue);
  EXPECT_EQ(p.scene.overlay->entries().size(), 1u);

  // A new configuration builds the overlay child again.
  p.color = kGreen;
  // Changing the color alone tells the portal nothing; the new widget is what makes it build the
  // overlay child again.
  h.show(p.widget());
  EXPECT_EQ(h.view().pixel(55, 15), kGreen);

  p.controller->hide();
  h.pump();
  EXPECT_FALSE(p.controller->isShowing());
  EXPECT_EQ(h.view().pixel(55, 15), kWhite);
  EXPECT_TRUE(p.scene.overlay->entries().empty());
  EXPECT_EQ(h.view().pixel(15, 15), kBlue);

  // Shown before it leaves the tree: the entry leaves with it.
  p.controller->show();
  h.pump();
  EXPECT_EQ(h.view().pixel(55, 15), kGreen);
  h.show(p.widget(false));
  EXPECT_TRUE(p.scene.overlay->entries().empty());
  EXPECT_EQ(h.view().pixel(55, 15), kWhite);
  // The controller outlives the portal; showing it now builds nothing.
  const int before = p.builds;
  // The controller still counts as showing, so it is hidden first to make the show that follows a
  // real change.
  p.controller->hide();
  p.controller->show();
  h.pump();
  EXPECT_EQ(p.builds, before);
  EXPECT_EQ(h.view().pixel(55, 15), kWhite);
}

TEST(OverlayPortal, AShownControllerShowsTheEntryFromMount) {
  Harness h({100, 60});
  PortalScene p;
  p.controller->show();
  h.show(p.widget());
  EXPECT_EQ(h.view().pixel(55, 15), kRed);
  EXPECT_EQ(h.view().pixel(15, 15), kBlue);
  // Another controller, hidden: the portal follows it.
  p.controller = std::make_shared<OverlayPortalController>();
  h.show(p.widget());
  // The old controller still says it is showing, so the entry can go only because the portal now
  // listens to the new one.
  EXPECT_EQ(h.view().pixel(55, 15), kWhite);
  p.controller->show();
  h.pump();
  EXPECT_EQ(h.view().pixel(55, 15), kRed);
}

}  // namespace
}  // namespace tk
