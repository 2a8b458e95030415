// The drop zones of a view drag: the merged boxes as a table, the painter
// on pixels in every look, and the host's drop-zone shell end to end.
// Regenerate the goldens with
//   KESTREL_UPDATE_GOLDENS=1 ctest -R drop_feedback_test
#include "kestrel/src/chrome/drop_feedback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "kestrel/src/chrome/view_rails.h"
#include "kestrel/src/shells/shell_tessel.h"
#include "kestrel/src/theme/settings/view_rails_theme_settings.h"
#include "tests/kestrel/src/controls/family_fixture.h"
#include "tests/kestrel/src/display/display_fixture.h"
#include "toolkit/painting/color.h"
#include "toolkit/views/headless_view.h"
#include "toolkit/widgets/basic.h"

namespace tk {
// Failures read as edges.
inline void PrintTo(const Rect& r, std::ostream* os) {
  *os << "(" << r.left << ", " << r.top << ")-(" << r.right << ", " << r.bottom << ")";
}
}  // namespace tk

namespace kestrel::testing {
namespace {

using R = tk::Rect;

// The input is a flat list in groups of four: x, y, width, height. The expected boxes are given as
// edges instead, so the group 100, 0, 40, 50 ends at right edge 140.
struct BoxCase {
  std::string name;
  std::vector<int64_t> rects;
  std::vector<R> boxes;
};

TEST(DropFeedbackBoxes, MergeTouchingZonesAndDropTinyOnes) {
  // Touching is enough to merge, even at a corner, while a gap of one pixel keeps zones apart. A
  // box stays if one side is longer than 6, hence 7 x 3 is kept and 6 x 6 is not. In the case of
  // the passed zone, the third zone (5, 0)-(20, 10) first widens the first one to (0, 0)-(20, 40).
  // Only then does that box touch the second zone at x = 20, so a single pass over the list would
  // miss the merge and leave two boxes.
  const std::vector<BoxCase> cases = {
      {"shared edge", {0, 0, 100, 50, 100, 0, 40, 50}, {R::fromLTRB(0, 0, 140, 50)}},
      {"a 1 px gap", {0, 0, 100, 50, 101, 0, 40, 50}, {R::fromLTRB(0, 0, 100, 50), R::fromLTRB(101, 0, 141, 50)}},
      {"corners", {0, 0, 10, 10, 10, 10, 10, 10}, {R::fromLTRB(0, 0, 20, 20)}},
      {"zero width between",
       {0, 0, 10, 10, 11, 0, 0, 10, 12, 0, 10, 10},
       {R::fromLTRB(0, 0, 10, 10), R::fromLTRB(12, 0, 22, 10)}},
      {"negative size",
       {0, 0, 10, 10, 10, 0, -5, 10, 12, 0, 10, 10},
       {R::fromLTRB(0, 0, 10, 10), R::fromLTRB(12, 0, 22, 10)}},
      {"reaching a passed zone only once grown",
       {0, 0, 10, 40, 20, 30, 10, 10, 5, 0, 15, 10},
       {R::fromLTRB(0, 0, 30, 40)}},
      {"6 x 6 dropped", {0, 0, 6, 6}, {}},
      {"7 x 3 kept", {0, 0, 7, 3}, {R::fromLTRB(0, 0, 7, 3)}},
      {"7 x 7 kept", {0, 0, 7, 7}, {R::fromLTRB(0, 0, 7, 7)}},
      {"trailing partial group", {0, 0, 10, 10, 50, 50, 10}, {R::fromLTRB(0, 0, 10, 10)}},
      {"empty", {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(dropFeedbackBoxes(c.rects), c.boxes) << c.name;
}

TEST(DropFeedbackBoxes, AZoneJoiningTwoOthersMakesOneBoxInAnyOrder) {
  // a and b do not touch; c touches both.
  std::vector<std::vector<int64_t>> zones = {{0, 0, 10, 10}, {20, 0, 10, 10}, {5, 5, 20, 20}};
  // next_permutation stops once it is back at the sorted order, so starting from there is what
  // makes the loop cover all six orders.
  std::sort(zones.begin(), zones.end());
  do {
    std::vector<int64_t> rects;
    for (const auto& z : zones) rects.insert(rects.end(), z.begin(), z.end());
    // The joining zone spans (5, 5)-(25, 25). Together with the others, which reach right to 30
    // and down to 10, the box becomes (0, 0)-(30, 25).
    EXPECT_EQ(dropFeedbackBoxes(rects), std::vector<R>{R::fromLTRB(0, 0, 30, 25)});
  } while (std::next_permutation(zones.begin(), zones.end()));
}

TEST(DropFeedbackBoxes, RectanglesPastTheCapAreDroppedWithOneLogLine) {
  // Apart from each other, so none merge; the one past the cap would.
  std::vector<int64_t> rects;
  // Zones 10 wide start every 20 pixels, which leaves gaps of 10 and gives as many boxes as there
  // are zones.
  for (std::size_t i = 0; i < kMaxDropZones; ++i) rects.insert(rects.end(), {int64_t(i) * 20, 0, 10, 10});
  // Two zones too many, each of which would show if it were used: the first lies apart and would
  // add a box, the second runs along the whole top row and would swallow the others. Two also
  // prove that the log line is written once per call, not once per dropped zone.
  rects.insert(rects.end(), {0, 100, 10, 10, 0, 0, 100000, 10});
  ::testing::internal::CaptureStdout();
  const std::vector<R> boxes = dropFeedbackBoxes(rects);
  const std::string log = ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(boxes.size(), kMaxDropZones);
  // The last box belongs to the last zone within the cap, so it is the end of the list that is cut
  // off.
  EXPECT_EQ(boxes.back(), R::fromLTRB((kMaxDropZones - 1) * 20.0, 0, (kMaxDropZones - 1) * 20.0 + 10, 10));
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

TEST(DropFeedbackPainter, RepaintsOnlyForOtherBoxesColoursOrLineSwitch) {
  const std::vector<R> boxes{R::fromLTRB(0, 0, 140, 50)};
  const DropFeedbackPainter painter(boxes, 0x29000000, 0xFF000000, true);
  // The second painter holds its own copy of the boxes, so they must be compared by value. The
  // checks after it change one constructor argument at a time, the colours by their lowest bit.
  EXPECT_FALSE(painter.shouldRepaint(DropFeedbackPainter(boxes, 0x29000000, 0xFF000000, true)));
  EXPECT_TRUE(painter.shouldRepaint(DropFeedbackPainter({R::fromLTRB(0, 0, 141, 50)}, 0x29000000, 0xFF000000, true)));
  EXPECT_TRUE(painter.shouldRepaint(DropFeedbackPainter(boxes, 0x29000001, 0xFF000000, true)));
  EXPECT_TRUE(painter.shouldRepaint(DropFeedbackPainter(boxes, 0x29000000, 0xFF000001, true)));
  EXPECT_TRUE(painter.shouldRepaint(DropFeedbackPainter(boxes, 0x29000000, 0xFF000000, false)));
}

// Compares the three low bytes one by one and leaves the top byte out. With the default tolerance
// 0x10 and 0x18 still match, but 0x10 and 0x19 do not. The casts to int come before the
// subtraction so that a difference may be negative.
bool near(tk::Color a, tk::Color b, int tolerance = 8) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > tolerance) return false;
  }
  return true;
}

class DropFeedbackLooks : public FamilyLookTest {
 protected:
  // The rail drop is shared by all views, and a value left behind by a test that ended early would
  // hide the line in the tests that follow.
  ~DropFeedbackLooks() override { ViewRails::drop().setValue(std::nullopt); }
  ThemeData theme() const { return sceneThemeWithScheme(look()); }
  // The content sits 10 pixels in from the top left corner, so a test adds 10 to a zone's
  // coordinates to find its pixels. The ground colour is kept for checks that nothing was drawn.
  void show(tk::WidgetPtr content) {
    const ThemeData shown = theme();
    ground_ = sceneGround(look(), shown);
    view_->setContent(tk::make<Theme>(
        shown, tk::make<tk::ColoredBox>(
                   ground_, tk::make<tk::Align>(tk::Alignment::topLeft(),
                                                tk::make<tk::Padding>(tk::EdgeInsets::all(10), std::move(content))))));
    pump();
  }
  // Taken from the same look as the theme that show() puts around the content, so it can be
  // compared with drawn pixels.
  tk::Color accent() const {
    const ThemeData shown = theme();
    return viewRailsThemeOf(shown.extensions, shown.dark)->accentColor;
  }
  tk::Color pixel(int x, int y) {
    headless().flushPaint();
    return headless().pixel(x, y);
  }
  tk::Color ground_ = 0;
};

TEST_P(DropFeedbackLooks, TwoZonesSharingAnEdgeAsOneRoundedBox) {
  show(DropFeedback({0, 0, 100, 50, 100, 0, 40, 50}, {160, 70}));
  expectLookGolden("drop_feedback_box");
}

TEST_P(DropFeedbackLooks, AThinZoneIsALineOnlyWithoutARailDrop) {
  // With the padding of 10, the zone covers rows 30 and 31 and columns 10 to 209. Row 31 at column
  // 110 is therefore on the line, and row 29 just above it.
  show(DropFeedback({0, 20, 200, 2}, {220, 40}));
  EXPECT_TRUE(near(pixel(110, 31), accent()));
  EXPECT_TRUE(near(pixel(110, 29), ground_)) << "the line is 2 high";
  // Setting the value has to be enough to hide the line, and clearing it to bring the line back;
  // the content is not set again in between.
  ViewRails::drop().setValue(RailDrop{12, 3});
  pump();
  EXPECT_TRUE(near(pixel(110, 31), ground_));
  ViewRails::drop().setValue(std::nullopt);
  pump();
  EXPECT_TRUE(near(pixel(110, 31), accent()));
}

KESTREL_IN_EVERY_LOOK(DropFeedbackLooks);

// The host's drop-zone shell through the real test host.
class DropZoneShell : public DisplayRootTest {
 protected:
  static constexpr int64_t kMain = 2, kZones = 3;

  void SetUp() override {
    ShellImpl::registerOps();
    useView({800, 600});
    showDisplay();
  }

  // A floating shell at (100, 100), 400 x 300, of the kind, with the region when given.
  void sendShell(int64_t kind, const std::vector<int64_t>& region) {
    WireMessage message;
    RecordBytes main;
    main.field(1154).byte(1).zigzag(0).zigzag(0).zigzag(800).zigzag(600);
    RecordBytes zones;
    zones.field(1154).byte(1).zigzag(100).zigzag(100).zigzag(400).zigzag(300);
    zones.field(4614).zigzag(kind);
    // The region last: a nested record leaves the field numbering at its own.
    if (!region.empty()) {
      zones.field(1166).byte(1).restartFields();
      // The length goes out one higher than the number of values, so a region of three zones,
      // twelve numbers, is written as 13. The list of two shells in the display record below
      // follows the same rule with its 3.
      zones.field(4160).varint(region.size() + 1);
      for (const int64_t v : region) zones.zigzag(v);
      zones.endNested();
    }
    RecordBytes display;
    display.field(1797).varint(3).ref(kMain).ref(kZones);
    message.whole(type::kShell, kMain, firstVersionDelta(2), main);
    message.whole(type::kShell, kZones, 1, zones);
    message.holder(type::kDisplay, kDisplayId, 1, display);
    host.send(testhost::frameOn(VRegistry::kWireChannel, message.bytes()));
    // The message is handled asynchronously, and the shell may not exist at first, hence the null
    // check before its version is read. The frame is pumped only once the registry holds the state
    // just sent.
    ASSERT_TRUE(waitFor([&] {
      const auto held = VRegistry::instance().valueAt(WidgetKey::of(type::kShell, kZones));
      return held != nullptr && held->version >= lastVersionSent();
    }));
    pump();
  }
  // The overlays mounted (component elements answer with their child's render object).
  size_t dropOverlays() {
    // Several elements can answer with the same render object, so a plain count would report one
    // overlay more than once; the set keeps each object once.
    std::set<const tk::RenderObject*> found;
    view_->rootElement().visitDescendants([&](tk::Element& e) {
      const auto* paint = dynamic_cast<const tk::RenderCustomPaint*>(e.renderObject());
      if (paint != nullptr && dynamic_cast<const DropFeedbackPainter*>(paint->painter().get()) != nullptr) {
        found.insert(paint);
      }
      return true;
    });
    return found.size();
  }
  tk::Color pixel(int x, int y) {
    auto& view = static_cast<tk::HeadlessView&>(*view_);
    view.flushPaint();
    return view.pixel(x, y);
  }
  // A full click at one spot, down and then up with the same pointer. The loop runs before the
  // frame is pumped, so that work queued by the click is done by then.
  void press(tk::Offset at) {
    tk::PointerEventData d;
    d.type = tk::PointerEventType::down;
    d.timeStamp = engine_.loop().nowMicros();
    d.position = at;
    d.buttons = tk::kPrimaryButton;
    d.down = true;
    d.pointer = 1;
    static_cast<tk::HeadlessView&>(*view_).dispatchPointer(d);
    d.type = tk::PointerEventType::up;
    d.buttons = 0;
    d.down = false;
    static_cast<tk::HeadlessView&>(*view_).dispatchPointer(d);
    engine_.loop().runUntilIdle();
    pump();
  }
};

TEST_F(DropZoneShell, ShowsTheZonesOfItsRegionAndTakesNoPresses) {
  // A box over the shell's left part and a line along its bottom.
  sendShell(12, {0, 0, 100, 50, 100, 0, 40, 50, 0, 200, 300, 2});
  ASSERT_EQ(dropOverlays(), 1u);
  const tk::Color accent = viewRailsThemeOf(tk::ThemeExtensions{}, false)->accentColor;
  EXPECT_TRUE(near(pixel(101, 125), accent)) << std::hex << pixel(101, 125);
  EXPECT_TRUE(near(pixel(250, 301), accent)) << std::hex << pixel(250, 301);
  press({150, 125});
  barrier();
  std::vector<int64_t> pressed;
  for (const auto& f : frames({channel::kMouseMouseDown})) pressed.push_back(f.id);
  EXPECT_EQ(pressed, std::vector<int64_t>{kMain}) << "the press goes to the shell beneath";
  for (const auto& f : frames({channel::kShellActivate})) EXPECT_NE(f.id, kZones);
}

TEST_F(DropZoneShell, WithoutARegionItShowsItsContent) {
  // The kind is the same as in the test above, so the missing region alone accounts for the
  // difference: no overlay is mounted, and the same press now activates this shell instead of
  // passing through to the one beneath.
  sendShell(12, {});
  EXPECT_EQ(dropOverlays(), 0u);
  EXPECT_FALSE(near(pixel(101, 125), viewRailsThemeOf(tk::ThemeExtensions{}, false)->accentColor));
  press({150, 125});
  barrier();
  std::vector<int64_t> pressed;
  for (const auto& f : frames({channel::kShellActivate})) pressed.push_back(f.id);
  EXPECT_EQ(pressed, std::vector<int64_t>{kZones}) << "its content takes the press";
}

}  // namespace
}  // namespace kestrel::testing
