// The main tool bar through the loopback host: a real Shell holds the
// host's "MainToolbar" composite, and what the bar places, separates,
// leaves out and counts is read from pixels and the mounted states.
#include "kestrel/src/workbench/toolbar_composite.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "kestrel/src/chrome/csd_state.h"
#include "kestrel/src/chrome/toolbar_controls.h"
#include "kestrel/src/chrome/window_controls.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/controls/toolbar_area_marker.h"
#include "kestrel/src/factory/widget_ops.h"
#include "kestrel/src/gc/gcdrawer_tessel.h"
#include "kestrel/src/theme/records/toolbar_theme_extension.h"
#include "tests/kestrel/src/gc/gc_frames.h"
#include "tests/kestrel/src/workbench/shell_scene_fixture.h"
#include "toolkit/rendering/proxy_box.h"

namespace kestrel::testing {
namespace {

constexpr int64_t kBar = 10, kMenuBar = 60, kFile = 61, kImage = 70;
// A cursor number that goes into field 1155, not a widget id; the child with id 21 in the tests
// below has nothing to do with it.
constexpr int64_t kHand = 21;
constexpr tk::Color kRed = 0xFFFF0000;

// Has no children and no items, so it shows nothing but the ground. Any marked column next to it
// therefore comes from a separator.
ShellModel toolBar(int64_t id, int64_t x, int64_t y, int64_t w, int64_t h) {
  return composite(type::kToolBar, id, {}, x, y, w, h);
}

// A CLabel at the bounds; a red one has a red ground. A chip has the hand
// cursor and a tooltip.
ShellModel cLabel(int64_t id, int64_t x, int64_t y, int64_t w, int64_t h, bool red, bool image = false,
                  bool chip = false) {
  // The fields are appended in ascending tag order, with the bounds between 1152 and 1155, so a
  // new one belongs at its tag's place. The red ground's bytes 00 00 ff ff are blue, green, red
  // and alpha, which is kRed, 0xFFFF0000.
  RecordBytes r;
  if (image) r.field(454).ref(kImage);
  if (red) r.field(1152).byte(1).bytes({0x00, 0x00, 0xff, 0xff});  // stored blue first
  rect(r, x, y, w, h);
  if (chip) {
    r.field(1155).byte(1).zigzag(1408).zigzag(kHand).byte(0);  // the cursor, a nested record
    r.field(1168).string("The workspace");
  }
  return {type::kCLabel, id, r};
}

// A red box: a sash form paints the host's ground.
ShellModel redBox(int64_t id, int64_t x, int64_t y, int64_t w, int64_t h) {
  return composite(type::kSashForm, id, {}, x, y, w, h, true, true);
}

ShellModel canvas(int64_t id, int64_t x, int64_t y, int64_t w, int64_t h, std::vector<int64_t> children) {
  return composite(type::kCanvas, id, std::move(children), x, y, w, h);
}

std::vector<int64_t> idsOf(const std::vector<ShellModel>& models) {
  std::vector<int64_t> ids;
  for (const auto& m : models) ids.push_back(m.id);
  return ids;
}

class MainToolbar : public ShellSceneTest {
 protected:
  void SetUp() override {
    ShellSceneTest::SetUp();
    registerWidgetOps();
    // As wide as the bar that sendBar() sends, so the bar's right end at 400 lies at the view's
    // edge and its trailing controls are in sight.
    useView({400, 120});
  }

  void configure(const std::u16string& os, const std::u16string& placement,
                 std::optional<DecorationsAlign> align = std::nullopt, bool grips = false) {
    // Starts from fresh flags each time, so nothing of an earlier configure() in the same test
    // remains: leaving out the grips or the alignment puts them back to their default. Call it
    // before sendBar(), so that the bar is sent under the new flags.
    ConfigFlags flags;
    flags.csd_os = os;
    flags.csd_placement = placement;
    flags.decorations_align = align;
    if (grips) flags.trim_drag_handles = true;
    setConfigFlags(flags);
  }

  // The main shell holding the bar (400 wide, the height) with the children.
  // `below` are models that the children hold.
  void sendBar(std::vector<ShellModel> children, int64_t height = 40, bool visible = true, bool menu = false,
               const std::vector<ShellModel>& below = {}) {
    // The display is shown once per test. Later calls send new records to the same mounted scene,
    // so a loop of cases also tests that the bar follows a change of its children.
    if (!shown_) showDisplay(), shown_ = true;
    // The order runs from the inside out: models held by the children, the children, then the bar
    // that lists them. The ids reach the bar in the order of `children`, which need not be their
    // order by x.
    std::vector<ShellModel> models = below;
    models.insert(models.end(), children.begin(), children.end());
    models.push_back(composite(type::kMainToolbar, kBar, idsOf(children), 0, 0, 400, height, visible));
    if (menu) {
      RecordBytes item;
      item.field(2881).string("File").field(3329).byte(1);
      models.push_back({type::kMenuItem, kFile, item});
      RecordBytes bar;
      bar.field(3264).byte(1).field(3265).varint(2).ref(kFile).field(6208).zigzag(2);
      models.push_back({type::kMenu, kMenuBar, bar});
    }
    // The menu's models alone do nothing for the shell; it has a menu bar only through this
    // reference, which is left out when no menu is asked for.
    sendShell({kBar}, models, [menu](RecordBytes& shell) {
      if (menu) shell.field(1536).ref(kMenuBar);
    });
  }

  // The bar in a floating shell beside the main shell, which holds nothing.
  void sendBarInAnotherShell(const std::vector<ShellModel>& children) {
    constexpr int64_t kFloating = kShellId + 1;
    WireMessage message;
    // Newer than everything the fixture sent before.
    uint64_t delta = 1000;
    // Versions add up along a message, so the first child takes the jump of 1000 and the records
    // after it only 1 each. The bar and the shells rely on that jump, so the list of children must
    // not be empty.
    for (const ShellModel& m : children) message.whole(m.type, m.id, delta, m.fields), delta = 1;
    const ShellModel bar = composite(type::kMainToolbar, kBar, idsOf(children), 0, 0, 300, 40);
    message.whole(bar.type, bar.id, 1, bar.fields);
    RecordBytes main;
    rect(main, 0, 0, 400, 120);
    message.whole(type::kShell, kShellId, 1, main);
    RecordBytes floating;
    childrenOf(floating, {kBar});
    rect(floating, 40, 20, 300, 80);
    message.whole(type::kShell, kFloating, 1, floating);
    RecordBytes display;
    display.field(1795).zigzag(kShellId);
    // A list's count is written as its length plus one: 3 for these two shells, just as sendBar()
    // writes 2 for the menu's one item.
    display.field(1797).varint(3).ref(kShellId).ref(kFloating);
    message.holder(type::kDisplay, kDisplayId, 1, display);
    host.send(testhost::frameOn(VRegistry::kWireChannel, message.bytes()));
    // The new shell's model is awaited before any frame is pumped, since the frames must be built
    // from the new records. Two frames follow, because part of the bar's state settles only after
    // the first.
    ASSERT_TRUE(
        waitFor([] { return VRegistry::instance().valueAt(WidgetKey::of(type::kShell, kFloating)) != nullptr; }));
    pump();
    pump();
  }

  MainToolbarCompositeImpl& bar() { return onlyState<MainToolbarCompositeImpl>(kBar); }
  tk::Offset origin() { return boxOf(bar()).topLeft(); }
  tk::Color ground() { return themeRecordOf<ToolBarThemeExtension>(bar().context()).barBackgroundColor; }
  // The bar's pixel at a point of its own.
  tk::Color at(double x, double y) {
    // The point is moved by the bar's place in the view and then cut to whole pixels, so callers
    // can use the host's coordinates whatever lies above or left of the bar.
    const tk::Offset o = origin();
    return pixel(static_cast<int>(o.dx + x), static_cast<int>(o.dy + y));
  }
  // The columns of the bar's row y (up to x 250, before the trailing
  // controls) that do not show the bar's ground.
  std::vector<int> markedColumns(double y) {
    // Returns each differing column, not only the first, so a comparison with the whole list also
    // fails on a line that is too wide or on a second one.
    std::vector<int> out;
    const tk::Color g = ground();
    for (int x = 0; x < 250; ++x) {
      if (!near(at(x, y), g, 4)) out.push_back(x);
    }
    return out;
  }
  // The window controls' box in the bar's coordinates, if they show.
  std::optional<tk::Rect> windowControls() {
    // A throwaway widget serves only to learn the concrete type behind WindowControls(). The type
    // is then compared exactly through typeid on references, which gives the dynamic type, so the
    // test needs no name for the class.
    const tk::WidgetPtr probe = WindowControls();
    const tk::Widget& wanted = *probe;
    std::optional<tk::Rect> found;
    bar().context().visitDescendants([&](tk::Element& e) {
      const tk::Widget& w = e.widget();
      if (typeid(w) != typeid(wanted)) return true;
      const auto* box = dynamic_cast<const tk::RenderBox*>(e.renderObject());
      // Both points are in view coordinates, and their difference is the place within the bar. A
      // left of 0 or a right of 400 thus means the bar's own ends.
      const tk::Offset o = box->getTransformTo(nullptr).mapPoint({0, 0}) - origin();
      found = tk::Rect::fromLTWH(o.dx, o.dy, box->size().width, box->size().height);
      return false;
    });
    return found;
  }

  bool shown_ = false;
};

TEST_F(MainToolbar, SeparatesNeighbouringToolBarsWithAGapOnly) {
  configure(u"linux", u"toolbar");
  struct Case {
    std::string name;
    std::vector<ShellModel> children;
    std::vector<int> columns;
  };
  // The first tool bar ends at 100 and the second starts at 110, so the line is centred at 105 and
  // covers columns 104 and 105. With no gap there is nowhere to put it. The label is not shown at
  // all, and a CLabel on the left does not count as a tool bar.
  const std::vector<Case> cases = {
      {"gap of 10: one line at 105", {toolBar(20, 0, 5, 100, 30), toolBar(21, 110, 5, 100, 30)}, {104, 105}},
      {"touching: none", {toolBar(20, 0, 5, 100, 30), toolBar(21, 100, 5, 100, 30)}, {}},
      {"a label between is ignored",
       {toolBar(20, 0, 5, 100, 30), label(22, 100, 5, 10, 30, "W"), toolBar(21, 110, 5, 100, 30)},
       {104, 105}},
      {"no tool bar on the left: none", {cLabel(23, 0, 5, 100, 30, false), toolBar(21, 110, 5, 100, 30)}, {}},
  };
  for (const Case& c : cases) {
    sendBar(c.children);
    EXPECT_EQ(markedColumns(20), c.columns) << c.name;
  }
  // From the row's top + 6 to its bottom - 6, shifted down by 1.5.
  sendBar(cases.front().children);
  // The tool bars span 5..35. Taking 6 off each end gives 11..29, and the shift makes that
  // 12.5..30.5. Rows 14 and 28 lie inside the line, rows 10 and 33 just outside.
  for (const auto& [y, marked] :
       std::vector<std::pair<double, bool>>{{10, false}, {14, true}, {28, true}, {33, false}}) {
    EXPECT_EQ(!near(at(104, y), ground(), 4), marked) << "y " << y;
  }
}

TEST_F(MainToolbar, PlacesChildrenAtTheHostsPositionsByRow) {
  configure(u"linux", u"toolbar");
  struct Case {
    std::string name;
    std::vector<ShellModel> children;
    int64_t id;                      // the child looked at
    std::optional<tk::Rect> placed;  // in the bar; none: not shown
  };
  const auto box = [](double x, double y, double w, double h) { return tk::Rect::fromLTWH(x, y, w, h); };
  // The width 0 pair shows why an unseen child still matters: it makes a first row, so box 25 at y
  // 20 lies in a second one and stays at 20. Were it dropped before the rows are found, box 25
  // would stand alone and move to 21.5. A height of 0 becomes 30, the bar's 40 less the host's top
  // of 10, and only the top is shifted.
  const std::vector<Case> cases = {
      {"one row is shifted by half the panel gap",
       {redBox(20, 0, 0, 50, 30), toolBar(21, 60, 0, 50, 30)},
       20,
       box(0, 1.5, 50, 30)},
      {"the second row opens at its top 30: no shift",
       {redBox(22, 0, 0, 50, 30), toolBar(23, 60, 30, 50, 10)},
       22,
       box(0, 0, 50, 30)},
      {"width 0 is not shown", {redBox(24, 0, 0, 0, 20), redBox(25, 60, 20, 50, 20)}, 24, std::nullopt},
      {"but opens a row", {redBox(24, 0, 0, 0, 20), redBox(25, 60, 20, 50, 20)}, 25, box(60, 20, 50, 20)},
      {"height 0 stretches to the bottom", {redBox(26, 0, 10, 50, 0)}, 26, box(0, 11.5, 50, 30)},
      {"a label is left out", {label(27, 0, 0, 50, 30, "L"), toolBar(21, 60, 0, 50, 30)}, 27, std::nullopt},
  };
  for (const Case& c : cases) {
    sendBar(c.children);
    const auto states = statesOf(c.id);
    // Asserts in both directions: a child that should be missing must have no state, and one that
    // should show must have a state before front() is read below.
    ASSERT_EQ(states.empty(), !c.placed) << c.name;
    if (!c.placed) continue;
    const tk::Rect placed = boxOf(*states.front()).shift(-origin());
    EXPECT_EQ(placed, *c.placed) << c.name << ": " << placed.left << ", " << placed.top << " " << placed.width()
                                 << " x " << placed.height();
  }
  // On pixels: the shifted red box leaves the bar's top row.
  sendBar(cases.front().children);
  // The box now covers 1.5..31.5, so row 0 shows the ground and row 2 is the first one that is
  // fully red.
  EXPECT_FALSE(near(at(25, 0), kRed));
  EXPECT_TRUE(near(at(25, 2), kRed));
}

TEST_F(MainToolbar, TheMenuButtonLeavesTheHostsXAndTheMenuBarCutsItsBand) {
  configure(u"linux", u"toolbar", DecorationsAlign::vleft);
  sendBar({redBox(20, 0, 0, 50, 40)}, 40, true, true);
  // The button stands over the child's start, which the region cuts.
  EXPECT_EQ(boxOf(*statesOf(20).front()).left - origin().dx, 0) << "the host's x";
  // The child spans 0..50. Red at 45 but not at 60 shows that it was not pushed to the right to
  // make room for the button.
  EXPECT_TRUE(near(at(45, 20), kRed));
  EXPECT_FALSE(near(at(60, 20), kRed));

  configure(u"linux", u"toolbar", DecorationsAlign::hleft);
  // The bar is 70 high here, not 40, so that enough of the child is left below the menu bar's
  // band: row 5 falls within the band and row 60 beneath it.
  sendBar({redBox(20, 0, 0, 50, 70)}, 70, true, true);
  EXPECT_FALSE(near(at(25, 5), kRed)) << "the menu bar's band is cut off";
  EXPECT_TRUE(near(at(25, 60), kRed));
}

TEST_F(MainToolbar, WindowControlsStandByTheLookOnlyInTheMainShell) {
  const auto children = std::vector<ShellModel>{toolBar(20, 0, 5, 100, 30)};
  configure(u"mac", u"toolbar");
  sendBar(children);
  ASSERT_TRUE(windowControls());
  EXPECT_EQ(windowControls()->left, 0) << "first in the mac look";

  configure(u"linux", u"toolbar");
  sendBar(children);
  ASSERT_TRUE(windowControls());
  EXPECT_EQ(windowControls()->right, 400) << "last in any other";

  configure(u"linux", u"overlay");
  sendBar(children);
  EXPECT_FALSE(windowControls());

  // A second shell holds the bar; the main shell holds nothing.
  configure(u"linux", u"toolbar");
  sendBarInAnotherShell(children);
  // Makes sure that the bar itself is mounted in the floating shell. Without this, missing window
  // controls could just mean that no bar was built.
  ASSERT_EQ(statesOf<MainToolbarCompositeImpl>(kBar).size(), 1u);
  EXPECT_FALSE(windowControls());
}

TEST_F(MainToolbar, CountsAsMountedWhileVisibleAfterTheFrame) {
  // A second view holds the stand-alone controls apart from the shell. It can learn of the bar
  // only through the shared mounted flag, which is the link under test.
  tk::HeadlessView aside({200, 40});
  aside.setContent(tk::make<tk::Align>(tk::Alignment::topLeft(), StandaloneToolbarControls()));
  const auto asideWidth = [&] {
    double width = -1;
    aside.rootElement().visitDescendants([&](tk::Element& e) {
      if (const auto* box = dynamic_cast<const tk::RenderBox*>(e.renderObject()); box && box->hasSize()) {
        // The Align fills its view, so its width would hide the answer; the widest box below it is
        // measured instead. It is 0 when the controls are empty, and -1 would mean that no box was
        // laid out at all.
        if (dynamic_cast<const tk::Align*>(&e.widget()) == nullptr) width = std::max(width, box->size().width);
      }
      return true;
    });
    return width;
  };
  pump();
  EXPECT_GT(asideWidth(), 0) << "no bar yet";

  sendBar({toolBar(20, 0, 5, 100, 30)});
  EXPECT_TRUE(mainToolbarMounted().value());
  EXPECT_TRUE(bar().tracked());
  EXPECT_TRUE(MainToolbarScope::isInside(statesOf(20).front()->context())) << "its children lie in the main tool bar";
  // The flag is already set here, but the other view still needs a frame to rebuild from it, hence
  // a pump before each look at its width.
  pump();
  EXPECT_EQ(asideWidth(), 0) << "the stand-alone controls stay empty";

  sendBar({toolBar(20, 0, 5, 100, 30)}, 40, false);
  EXPECT_FALSE(mainToolbarMounted().value());
  pump();
  EXPECT_GT(asideWidth(), 0);

  sendBar({}, 40, true);
  EXPECT_TRUE(mainToolbarMounted().value()) << "a bar without children counts too";
}

TEST_F(MainToolbar, ChipModeShowsTheFirstChipWithTheOtherImages) {
  configure(u"linux", u"toolbar");
  // The images go out before the models that name them.
  WireMessage images;
  images.image(kImage, pngImage(16, 16, std::vector<uint8_t>(16 * 16 * 4, 0xC0)));
  host.send(testhost::frameOn(VRegistry::kWireChannel, images.bytes()));
  // The chips are sent out of order, 20 at x 200 ahead of 21 at x 10, so that choosing by x
  // differs from choosing by list order. Labels 22 and 23 have an image but neither hand cursor
  // nor tooltip, so they are not chips.
  sendBar({cLabel(20, 200, 5, 100, 30, false, true, true), cLabel(21, 10, 5, 100, 30, false, true, true),
           cLabel(22, 120, 5, 20, 30, false, true), cLabel(23, 150, 5, 20, 30, false, true)});
  EXPECT_EQ(statesOf(21).size(), 1u) << "the first chip by x";
  for (const int64_t other : {20, 22, 23}) EXPECT_TRUE(statesOf(other).empty()) << other;
  std::size_t addOns = 0;
  // Climbs from the shown chip and stops at the first scope that holds images. The two expected
  // are those of labels 22 and 23; the second chip's image is not among them.
  statesOf(21).front()->context().visitAncestors([&](tk::Element& e) {
    if (const auto* scope = dynamic_cast<const ChipAddonImages*>(&e.widget())) addOns = scope->images->size();
    return addOns == 0;
  });
  EXPECT_EQ(addOns, 2u);
}

TEST_F(MainToolbar, TheHostsGripsFadeInOnHoverAndOut) {
  configure(u"linux", u"toolbar", std::nullopt, true);
  // Canvas 30 is a child of the bar and holds tool bar 31 itself. The drawing sent below is
  // addressed to the same id 30, which ties it to this canvas.
  sendBar({canvas(30, 0, 0, 100, 40, {31}), toolBar(20, 150, 5, 100, 30)}, 40, true, false,
          {toolBar(31, 10, 5, 50, 30)});
  RecordBytes colors;
  GcFrame::color(colors, kForeground, 0xFF3A7BD5);
  GcFrame drawing;
  drawing.fields(colors).op(kFillRectangle, {10, 10, 20, 20});
  host.send(testhost::frameTo(type::kGC, 30, channel::kB, drawing.bytes()));
  host.send(testhost::frameTo(type::kGC, 30, channel::kGcDispose, std::vector<uint8_t>{1, 0}));  // the drawing ends
  // Waits for a finished drawing with at least one shape, since the canvas has nothing to fade in
  // before that.
  ASSERT_TRUE(waitFor([] { return GCDrawer::live(30) && !GCDrawer::live(30)->scene().shapes().empty(); }));
  pump();
  pump();  // the drawing tells the bar after its frame
  const auto opacity = [&]() -> std::optional<double> {
    // Finds the first fading layer under the canvas, and none is a different answer from 0.0: a
    // layer at 0 is built but unseen, while none means that there is no layer.
    std::optional<double> found;
    onlyState<MainToolbarCompositeImpl>(30).context().visitDescendants([&](tk::Element& e) {
      if (const auto* fade = dynamic_cast<const tk::RenderOpacity*>(e.renderObject())) found = fade->opacity();
      return !found;
    });
    return found;
  };
  ASSERT_EQ(opacity(), 0.0) << "hidden until hovered";
  const tk::Offset o = origin();
  const auto step = [&](int ms) {
    advanceMs(ms);
    pump();
  };
  // The point lies inside the canvas, which spans 0..100. The pump right after it lets the fade
  // start before the clock is moved, so that the steps count from its beginning.
  pointer(tk::PointerEventType::hover, o + tk::Offset{50, 20});
  pump();
  step(125);
  // Halfway through the 250 ms the opacity is already past 0.2, half of the final 0.4, so the fade
  // is faster at its start than at its end.
  EXPECT_GT(*opacity(), 0.2);
  EXPECT_LT(*opacity(), 0.4);
  step(125);
  EXPECT_DOUBLE_EQ(*opacity(), 0.4) << "in 250 ms";
  // Column 300 is off the canvas but still on the bar, so leaving the canvas is enough to start
  // the fade out. That takes twice as long, so something must still show after 250 ms.
  pointer(tk::PointerEventType::hover, o + tk::Offset{300, 20});
  pump();
  step(250);
  EXPECT_GT(*opacity(), 0.0);
  step(250);
  EXPECT_DOUBLE_EQ(*opacity(), 0.0) << "out in 500 ms";

  configure(u"linux", u"toolbar");
  sendBar({canvas(30, 0, 0, 100, 40, {31}), toolBar(20, 150, 5, 100, 30)}, 40, true, false,
          {toolBar(31, 10, 5, 50, 30)});
  // Tests that the optional is empty, not that the opacity is 0: a layer that had merely faded out
  // would fail here.
  EXPECT_FALSE(opacity()) << "without trim_drag_handles the drawing is not shown";
}

}  // namespace
}  // namespace kestrel::testing
