// The side bar through the loopback host: a Shell holding a "SideBar"
// composite, a bar of controls or, while the rails' record names it, a
// rail; its looks on pixels in every look. Regenerate the goldens with
//   KESTREL_UPDATE_GOLDENS=1 ctest -R side_bar_test
#include "kestrel/src/workbench/side_bar.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/factory/widget_ops.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/shells/shell_tessel.h"
#include "kestrel/src/theme/records/toolbar_theme_extension.h"
#include "kestrel/src/workbench/view_rail.h"
#include "tests/kestrel/src/chrome/rails_fixture.h"
#include "tests/kestrel/src/controls/family_fixture.h"
#include "toolkit/widgets/basic.h"

namespace tk {
// Failures read as coordinates.
inline void PrintTo(const Offset& o, std::ostream* os) { *os << "(" << o.dx << ", " << o.dy << ")"; }
inline void PrintTo(const Size& s, std::ostream* os) { *os << s.width << " x " << s.height; }
}  // namespace tk

namespace kestrel::testing {
namespace {

// Tests must keep their own ids clear of these two, of kImage (90) and of the labels that holder()
// numbers id + 100.
constexpr int64_t kShell = 2, kSideBar = 5;
using Box = std::array<int64_t, 4>;

// One model of the scene; fields in ascending tag order.
struct Model {
  int64_t type = type::kComposite;
  int64_t id = 0;
  std::vector<int64_t> children;
  std::optional<Box> bounds;
  bool hidden = false;
  std::vector<int64_t> items;    // a ToolBar's
  std::optional<int64_t> image;  // a ToolItem's
};

// Writes only what differs from the default: no children, no bounds or a shown widget leave their
// tag out altogether. A new member has to be written at the place its tag has in the ascending
// order, not at the end.
RecordBytes fieldsOf(const Model& m) {
  RecordBytes f;
  if (!m.children.empty()) refs(f, 1025, m.children);
  if (m.bounds) rect(f, (*m.bounds)[0], (*m.bounds)[1], (*m.bounds)[2], (*m.bounds)[3]);
  if (m.hidden) f.field(1169).byte(1);  // a boxed false
  if (m.image) f.field(2880).ref(*m.image);
  if (!m.items.empty()) refs(f, 5568, m.items);
  return f;
}

// A composite of the bounds holding one Label (id + 100): a nested bar as
// tall as its host height; an empty one would take no room.
std::vector<Model> holder(int64_t id, Box bounds, bool hidden = false) {
  // The label comes before the composite that refers to it, and its box starts at 0, 0 because
  // bounds are relative to the holder. So holder(21, {0, 40, 40, 30}) gives label 121 of 40 x 30
  // at the origin of composite 21, which itself sits at y 40.
  return {{type::kLabel, id + 100, {}, Box{0, 0, bounds[2], bounds[3]}},
          {type::kComposite, id, {id + 100}, bounds, hidden}};
}
template <class... Lists>
std::vector<Model> join(Lists... lists) {
  // The fold over the comma inserts the lists in argument order, and show() sends the models in
  // that order. Pass holders before the model that names them, as the canvas scenes do: 121, 21,
  // 122, 22, then 20.
  std::vector<Model> out;
  (out.insert(out.end(), lists.begin(), lists.end()), ...);
  return out;
}

// Compares the three low colour bytes one by one and ignores the alpha in the top byte. The
// tolerance is inclusive: with the default 6, 0x80 matches 0x86 but not 0x87.
bool near(tk::Color a, tk::Color b, int tolerance = 6) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > tolerance) return false;
  }
  return true;
}

class SideBar : public RailsHostTest {
 protected:
  void SetUp() override {
    RailsHostTest::SetUp();
    registerWidgetOps();
    ShellImpl::registerOps();
  }

  // The Shell (400 x 300) holding the side bar with the models below it;
  // `alone` shows the side bar by itself at the view's top left instead,
  // so that it takes its own size.
  void show(Box bounds, std::vector<int64_t> children, const std::vector<Model>& below = {}, bool alone = false,
            bool hidden = false) {
    // Everything goes out in one message, the image first and each model ahead of the one that
    // holds it: the models below, the side bar, then the shell.
    WireMessage message;
    message.image(kImage, pngImage(16, 16, std::vector<uint8_t>(16 * 16 * 4, 0x80)));
    // Each record newer than all before it: versions add up along a message.
    auto next = [this, first = true]() mutable {
      // The first record carries the running total and each later one adds 1. A first show() of
      // three records sends 1, 1, 1 for versions 1, 2, 3; the second sends 4, 1, 1 for versions 4,
      // 5, 6. This lets a test call show() again in a loop.
      ++sent_;
      return std::exchange(first, false) ? sent_ : 1;
    };
    for (const Model& m : below) message.whole(m.type, m.id, next(), fieldsOf(m));
    message.whole(type::kSideBar, kSideBar, next(),
                  fieldsOf({type::kSideBar, kSideBar, std::move(children), bounds, hidden}));
    message.whole(type::kShell, kShell, next(), fieldsOf({type::kShell, kShell, {kSideBar}, Box{0, 0, 400, 300}}));
    host.send(testhost::frameOn(VRegistry::kWireChannel, message.bytes()));
    ASSERT_TRUE(handled());
    const tk::WidgetPtr shown = alone ? customCompositeOf(modelAt(type::kSideBar, kSideBar))
                                      : mapWidgetFromValue(modelAt(type::kShell, kShell));
    view_->setContent(tk::make<tk::Align>(tk::Alignment::topLeft(), shown));
    pump();
    pump();  // the separators measured after the first frame
    // A fatal assertion in a helper ends only the helper, not the test that called it. When show()
    // fails here, the test body still runs on.
    ASSERT_NE(bar(), nullptr);
  }
  void rails(const std::vector<int64_t>& sides, std::optional<int64_t> size = std::nullopt,
             const std::vector<int64_t>& trims = {}) {
    // Absent arguments leave their tag out, so rails({}) sends an empty record. The sides are a
    // flat list of pairs, a bar's id followed by its side, as in {77, rails::kLeft, kSideBar,
    // rails::kRight}.
    RecordBytes r;
    if (!trims.empty()) refs(r, rails::kTrims, trims);
    if (!sides.empty()) ints(r, rails::kRailSides, sides);
    if (size) r.field(rails::kSize).zigzag(*size);
    sendRails(r);
    pump();
    pump();
  }

  SideBarCompositeImpl* bar(int64_t id = kSideBar) { return stateOf<SideBarCompositeImpl>(id); }
  // Null both when no state is mounted for the id and when its render object is not a box. Tests
  // use the missing state itself to show that a child was not built.
  tk::RenderBox* boxOf(int64_t id) {
    auto* state = stateOf<WidgetSwtState>(id);
    return state == nullptr ? nullptr : dynamic_cast<tk::RenderBox*>(state->context().renderObject());
  }
  // Where a control's box starts, in the side bar's box.
  tk::Offset originOf(int64_t id) {
    tk::RenderBox* box = boxOf(id);
    // A control that is not mounted reads as (-1, -1), a position that no expectation here uses,
    // so it fails the comparison instead of crashing.
    if (box == nullptr) return {-1, -1};
    return box->getTransformTo(boxOf(kSideBar)).mapPoint({0, 0});
  }
  const ViewRail* rail() {
    // Walks the mounted tree and stops at the first rail, since a false return ends the visit. The
    // pointer belongs to the tree, so call this again after each record rather than keeping it.
    const ViewRail* found = nullptr;
    view_->rootElement().visitDescendants([&](tk::Element& e) {
      if (const auto* r = dynamic_cast<const ViewRail*>(&e.widget())) found = r;
      return found == nullptr;
    });
    return found;
  }
  // A pixel of the side bar's box.
  tk::Color pixelAt(double x, double y) {
    // The point is carried from the side bar's box into the view, because pixels are read in view
    // coordinates. Painting is flushed first so that the pixel shows the current frame, and
    // fractions are cut off, not rounded.
    const tk::Offset at = boxOf(kSideBar)->getTransformTo(nullptr).mapPoint({x, y});
    headless().flushPaint();
    return headless().pixel(int(at.dx), int(at.dy));
  }
  static const ToolBarThemeExtension& look() { return *baselineRecords().get<ToolBarThemeExtension>(); }

  static constexpr int64_t kImage = 90;

 private:
  uint64_t sent_ = 0;
};

TEST_F(SideBar, IsABarUntilTheRailsNameItAndFollowsEachRecord) {
  show({0, 0, 40, 200}, {10}, {{type::kComposite, 10, {}, Box{0, 0, 40, 30}}});
  EXPECT_EQ(rail(), nullptr) << "no record: a bar";
  // Messages caused by the first build are left out: the check at the end covers only what the
  // rail changes below ask of the host.
  markHeard();
  struct Case {
    std::string name;
    std::vector<int64_t> sides;
    std::optional<int64_t> railSide;
  };
  // The cases run in order on one mounted bar, so each starts from the mode the case before left.
  // That covers bar to rail, one side to the other, rail back to bar, and a record in which the
  // wanted pair comes second.
  const std::vector<Case> cases = {
      {"right rail", {kSideBar, rails::kRight}, rails::kRight},
      {"left rail", {kSideBar, rails::kLeft}, rails::kLeft},
      {"another bar named", {77, rails::kRight}, std::nullopt},
      {"right again", {77, rails::kLeft, kSideBar, rails::kRight}, rails::kRight},
      {"no pair", {}, std::nullopt},
  };
  const tk::Color ground = look().toolbarAreaBackgroundColor;
  for (const Case& c : cases) {
    rails(c.sides);
    const ViewRail* shown = rail();
    ASSERT_EQ(shown != nullptr, c.railSide.has_value()) << c.name;
    if (!shown) continue;
    EXPECT_EQ(shown->side, *c.railSide) << c.name;
    EXPECT_EQ(shown->model->id, kSideBar) << c.name;
    // The inner line: on the left edge of a right rail, else on the right.
    const bool right = *c.railSide == rails::kRight;
    // Row 150 lies well below the only child, which ends at 30, so nothing but the ground and the
    // inner line can show there. Columns 0 and 39 are the outermost of a width of 40, and the
    // tolerance of 1 keeps a line close to the ground's colour apart from it.
    EXPECT_FALSE(near(pixelAt(right ? 0 : 39, 150), ground, 1)) << c.name;
    EXPECT_TRUE(near(pixelAt(right ? 39 : 0, 150), ground, 1)) << c.name;
  }
  EXPECT_TRUE(heardSince({channel::kPaintPaint}).empty()) << "the host was asked for nothing";
}

TEST_F(SideBar, ARailIsAsWideAsItsSize) {
  show({0, 0, 40, 200}, {}, {}, true);
  // Sizes 0, 1 and 2 give 28, 40 and 48; an unknown size such as 7 or -1, or none, gives the 40 of
  // size 1. The bar is shown alone because its width must come from the rail and not from the
  // shell's layout.
  const std::vector<std::pair<std::optional<int64_t>, double>> cases = {{0, 28}, {1, 40},  {2, 48},
                                                                        {7, 40}, {-1, 40}, {std::nullopt, 40}};
  for (const auto& [size, width] : cases) {
    rails({kSideBar, rails::kLeft}, size);
    ASSERT_NE(rail(), nullptr);
    EXPECT_EQ(boxOf(kSideBar)->size().width, width) << "size " << size.value_or(-99);
  }
}

TEST_F(SideBar, AHiddenBarTakesNoRoomInEitherMode) {
  show({0, 0, 40, 200}, {10}, holder(10, {0, 0, 40, 30}), true, true);
  // The hidden bar's own state stays mounted with an empty box, so boxOf(kSideBar) still answers.
  // Its children and the rail are what is not built.
  EXPECT_EQ(boxOf(kSideBar)->size(), (tk::Size{0, 0}));
  EXPECT_EQ(stateOf<WidgetSwtState>(10), nullptr);
  rails({kSideBar, rails::kLeft});
  EXPECT_EQ(rail(), nullptr);
  EXPECT_EQ(boxOf(kSideBar)->size(), (tk::Size{0, 0}));
}

TEST_F(SideBar, ATrimStaysInTheBarButNotInTheRail) {
  show({0, 0, 40, 200}, {10, 11},
       {{type::kComposite, 10, {}, Box{0, 0, 40, 30}}, {type::kComposite, 11, {}, Box{0, 40, 40, 30}}});
  rails({}, std::nullopt, {10});
  EXPECT_NE(stateOf<WidgetSwtState>(10), nullptr) << "a bar shows its trims";
  // The trims are the same as in the call before; only the pair is new. Child 10 was mounted until
  // now, so its missing state below shows that the change to a rail took it out.
  rails({kSideBar, rails::kRight}, std::nullopt, {10});
  ASSERT_NE(rail(), nullptr);
  EXPECT_EQ(rail()->children.size(), 1u);
  EXPECT_EQ(stateOf<WidgetSwtState>(10), nullptr);
  EXPECT_NE(stateOf<WidgetSwtState>(11), nullptr);
}

TEST_F(SideBar, SeparatorsLieBetweenShownNeighbours) {
  // A canvas with full bounds places its children at their host boxes.
  show({0, 0, 40, 200}, {20},
       join(holder(21, {0, 0, 40, 30}), holder(22, {0, 40, 40, 30}),
            std::vector<Model>{{type::kCanvas, 20, {21, 22}, Box{0, 0, 40, 100}}}));
  ASSERT_NE(bar(20), nullptr) << "the canvas is a nested bar";
  // The line lies midway in the gap: the first child ends at 30, the second starts at 40, which
  // gives 35. The value is in the children's coordinates, without the room of 6 above them, so the
  // pixel check adds 6 and reads row 41.
  EXPECT_EQ(bar(20)->separators(), std::vector<double>{35});
  EXPECT_TRUE(bar()->separators().empty()) << "one child, no line";
  EXPECT_EQ(originOf(20).dy, 6) << "a canvas has room above it";
  EXPECT_EQ(originOf(22).dy, 6 + 40);
  const tk::Color line = look().separatorColor;
  EXPECT_TRUE(near(pixelAt(20, 6 + 35), line, 40)) << std::hex << pixelAt(20, 6 + 35);
}

TEST_F(SideBar, AHiddenChildIsNeitherBuiltNorCounted) {
  show({0, 0, 40, 200}, {10, 11, 12},
       join(holder(10, {0, 0, 40, 30}), holder(11, {0, 30, 40, 30}, true), holder(12, {0, 60, 40, 30})));
  EXPECT_EQ(stateOf<WidgetSwtState>(11), nullptr);
  // Child 11 held 30..60 at the host. With it left out, child 12 moves up from 60 to 30 and a
  // single line lies where the two shown children meet.
  EXPECT_EQ(bar()->separators(), std::vector<double>{30}) << "stacked: 0..30 and 30..60";
  EXPECT_EQ(originOf(12).dy, 30);
}

TEST_F(SideBar, ACanvasPlacesItsChildrenAtHostBoxesAPlainCompositeStacksThem) {
  struct Case {
    int64_t type, id;
    tk::Offset first, second;
  };
  // Both holders get the same children, at y 0 and 40 with a height of 30. The canvas keeps the
  // gap of 10 and adds its room of 6, giving 6 and 46; the composite closes the gap, giving 0 and
  // 30. The host's x of 4 holds in both.
  for (const Case& c : {Case{type::kCanvas, 20, {4, 6}, {4, 6 + 40}}, Case{type::kComposite, 25, {4, 0}, {4, 30}}}) {
    show({0, 0, 40, 200}, {c.id},
         join(holder(c.id + 1, {4, 0, 30, 30}), holder(c.id + 2, {4, 40, 30, 30}),
              std::vector<Model>{{c.type, c.id, {c.id + 1, c.id + 2}, Box{0, 0, 40, 100}}}));
    EXPECT_EQ(originOf(c.id + 1), c.first) << c.type;
    EXPECT_EQ(originOf(c.id + 2), c.second) << c.type;
    EXPECT_EQ(boxOf(c.id + 2)->size(), (tk::Size{30, 30})) << c.type;
  }
}

// A change the host sends of a child alone, as a layout or setVisible does.
TEST_F(SideBar, ColumnAndLinesFollowAChildTheHostChangesAlone) {
  struct Case {
    std::string name;
    RecordBytes change;
    std::optional<tk::Offset> first;  // none: not built
    tk::Offset second;
    std::vector<double> separators;
  };
  RecordBytes moved;
  // Child 10 grows from 30 to 40 high, so child 11 and the line between them both move from 30 to
  // 40, though child 11's own record still says 30.
  rect(moved, 8, 0, 24, 40);
  RecordBytes hidden;
  hidden.field(1169).byte(1);
  const std::vector<Case> cases = {
      {"moved and resized", moved, tk::Offset{8, 0}, {4, 40}, {40}},
      {"hidden", hidden, std::nullopt, {4, 0}, {}},
  };
  for (const Case& c : cases) {
    // Sending whole records again undoes the change of the case before, so both cases start from
    // the same column.
    show({0, 0, 40, 200}, {10, 11}, join(holder(10, {4, 0, 30, 30}), holder(11, {4, 30, 30, 30})));
    // The change must be newer than the model it alters, so its version is read from the live
    // model and raised by one.
    const int64_t version = modelAt(type::kComposite, 10)->version + 1;
    host.send(testhost::frameOn(VRegistry::kWireChannel,
                                WireMessage().change(type::kComposite, 10, uint64_t(version), 1, c.change).bytes()));
    ASSERT_TRUE(handled());
    pump();
    pump();
    if (c.first) {
      EXPECT_EQ(originOf(10), *c.first) << c.name;
    } else {
      EXPECT_EQ(stateOf<WidgetSwtState>(10), nullptr) << c.name;
    }
    EXPECT_EQ(originOf(11), c.second) << c.name;
    EXPECT_EQ(bar()->separators(), c.separators) << c.name;
  }
}

TEST_F(SideBar, AToolBarColumnLinesUpWithThePanelGap) {
  struct Case {
    std::string name;
    Box bounds;
    std::optional<int64_t> image;
    double x;
  };
  // The shift needs an icon narrower than the bar. The image is 16 wide: a bar of 40 leaves room
  // to move it by 1.5, towards the right at x 0 and towards the left at 360, while a bar of 16
  // leaves none.
  const std::vector<Case> cases = {
      {"at x 0: to the right", {0, 0, 40, 200}, kImage, 1.5},
      {"elsewhere: to the left", {360, 0, 40, 200}, kImage, -1.5},
      {"no icons: unshifted", {0, 0, 40, 200}, std::nullopt, 0},
      {"16 wide: no slack", {0, 0, 16, 200}, kImage, 0},
  };
  for (const Case& c : cases) {
    Model item{type::kToolItem, 31};
    item.image = c.image;
    Model toolbar{type::kToolBar, 30, {}, Box{0, 0, c.bounds[2], 30}};
    toolbar.items = {31};
    show(c.bounds, {30}, {item, toolbar});
    EXPECT_EQ(originOf(30).dx, c.x) << c.name;
  }
}

// ---- looks ----

class SideBarLooks : public FamilyLookTest {};

TEST_P(SideBarLooks, TwoChildrenWithALineBetween) {
  RecordBytes bar;
  refs(bar, 1025, {11, 12});
  rect(bar, 10, 10, 64, 120);
  const auto label = [](const std::string& text) {
    RecordBytes r;
    rect(r, 8, 0, 52, 24);
    r.field(2945).string(text);
    return r;
  };
  showScene({{type::kSideBar, 10, bar},
             {type::kLabel, 11, label("Files"), false},
             {type::kLabel, 12, label("Search"), false}});
  // The line is measured after a frame, so the picture is taken one frame later, as show() does
  // with its second pump.
  pump();
  expectLookGolden("sidebar_bar");
}

KESTREL_IN_EVERY_LOOK(SideBarLooks);

}  // namespace
}  // namespace kestrel::testing
