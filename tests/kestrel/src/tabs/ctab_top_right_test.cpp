// The top-right area mounted on its own in a headless view on the fake
// clock: its fades with auto-hide and what keeps it shown, taps only while
// shown, a view stack's close button, the chevron and its own context, the
// button group's room right of the host's composite, the wrapped row and
// the controls hung in the overlay; the chevron, trailing-width, wrapped
// bounds and header-overflow rules as tables.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/src/chrome/view_rails.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/controls/tracker_session.h"
#include "kestrel/src/tabs/ctab_top_right.h"
#include "kestrel/src/workbench/workbench_bars.h"
#include "tests/kestrel/src/controls/family_fixture.h"
#include "tests/kestrel/src/controls/host_fixture.h"
#include "tests/kestrel/src/tabs/ctab_bar_scene.h"
#include "toolkit/rendering/paragraph.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/layer_link.h"
#include "toolkit/widgets/overlay.h"

namespace kestrel::testing {
namespace {

using Flag = std::shared_ptr<tk::ValueNotifier<bool>>;

// The first four are alignment values, and kRight and kWrap are joined with | in the wrapped
// cases. kBottom is a tab position and goes into the model's tabPosition instead.
constexpr std::int64_t kRight = 131072, kFill = 4, kCenter = 16777216, kWrap = 64, kBottom = 1024;
constexpr tk::Color kGround = 0xFFFFFFFF;

std::shared_ptr<VRectangle> rectangle(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
  auto r = std::make_shared<VRectangle>();
  r->x = x, r->y = y, r->width = w, r->height = h;
  return r;
}

// The defaults of 600 by 240 are what the trailing-width and wrapped-row sums below count from.
// The fixed id lets a test file a rail place under the same folder.
std::shared_ptr<VCTabFolder> folderModel(std::int64_t width = 600, std::int64_t height = 240) {
  auto model = std::make_shared<VCTabFolder>();
  model->id = 10;
  model->bounds = rectangle(0, 0, width, height);
  return model;
}

std::shared_ptr<VComposite> compositeAt(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
                                        std::int64_t id = 77) {
  auto composite = std::make_shared<VComposite>();
  composite->id = id;
  // A negative width leaves the bounds unset, which stands for a composite that the host has not
  // laid out yet. A width of 0 still gives bounds.
  if (w >= 0) composite->bounds = rectangle(x, y, w, h);
  return composite;
}

// A new notifier on each call, so the hover flags of a fixture change independently of each other.
Flag flag() { return std::make_shared<tk::ValueNotifier<bool>>(false); }

// Mounts the area alone and drives it by setting the hover flags directly, without a bar that
// would set them. Button callbacks count into the fixture. The clock moves only through advanceMs,
// so fades can be stopped at a known point.
class TopRightTest : public HostTest {
 protected:
  void TearDown() override {
    // Flags, tracker state and rails are shared by the whole process, so a test that changes one
    // must not leave it behind for the next.
    setConfigFlags(ConfigFlags{});
    TrackerSession::instance().tracking().setValue(false);
    ViewRails::current().setValue(ViewRails::empty());
    HostTest::TearDown();
  }

  TopRightArea area() {
    // The notifiers are shared, not copied, so setting bar_ later also reaches an area that is
    // already mounted. The callbacks hold the fixture, which outlives the widgets it shows.
    TopRightArea a;
    a.model = model_;
    a.alignment = kRight;
    a.barHovered = bar_;
    a.folderHovered = folder_;
    a.overlayHovered = overlay_;
    a.minimizeHovered = minimize_;
    a.maximizeHovered = maximize_;
    a.closeHovered = close_;
    a.onMinimize = [this] { ++minimizes_; };
    a.onMaximize = [this] { ++maximizes_; };
    a.onTabClose = [this](const std::shared_ptr<VCTabItem>& item) { closed_.push_back(item); };
    return a;
  }

  // The area, new, at the right end of a 400 x 32 bar at the view's top left.
  void mount(const TopRightArea& a, double trailing = 0) {
    // Drops whatever is mounted first. Otherwise the fade of the previous area would be updated in
    // place and animate from its old opacity, and a test could not read the first state of the new
    // one.
    show(tk::SizedBox::shrink());
    // The expanded ground takes the room that the controls leave, which pushes their right edge to
    // x 400.
    show(tk::make<tk::SizedBox>(400.0, 32.0,
                                tk::make<tk::Row>(std::vector<tk::WidgetPtr>{
                                    tk::make<tk::Expanded>(tk::make<tk::ColoredBox>(kGround)),
                                    tk::make<tk::Builder>([a, trailing](tk::BuildContext& context) {
                                      // Built inside a Builder because the theme is looked up from
                                      // the context, which must lie below the Theme that show()
                                      // puts around the content. The area is captured by value, as
                                      // the builder can run again after mount() returns.
                                      return buildTopRightControls(a, themeRecordOf<CTabFolderThemeExtension>(context),
                                                                   trailing);
                                    })})));
  }
  void show(tk::WidgetPtr content) {
    view_->setContent(tk::make<Theme>(sceneTheme({}), tk::make<tk::Align>(tk::Alignment::topLeft(), content)));
    pump();
  }

  // One frame takes the start time of the animations the last change began.
  void startAnimations() {
    // Without this step the next advance would be swallowed: the first frame after it would count
    // as the animation's start, not as its progress. After it, run(125) stands for half of a 250
    // ms fade.
    pump();
    advanceMs(1);
    pump();
  }
  void run(int ms) {
    advanceMs(ms);
    pump();
  }

  template <class R>
  std::vector<R*> boxes() {
    std::vector<R*> found;
    view_->rootElement().visitDescendants([&](tk::Element& e) {
      if (e.asRenderObjectElement() != nullptr)
        if (auto* box = dynamic_cast<R*>(e.renderObject())) found.push_back(box);
      return true;
    });
    return found;
  }
  static tk::Rect globalRect(const tk::RenderBox& box) {
    // Maps just the origin and takes the size as it is, which is right as long as nothing above
    // the box scales or turns it.
    const tk::Offset at = box.getTransformTo(nullptr).mapPoint({0, 0});
    return tk::Rect::fromLTWH(at.dx, at.dy, box.size().width, box.size().height);
  }
  // The area's fade.
  double opacity() {
    const auto fades = boxes<tk::RenderOpacity>();
    // Answers -1 when there is not exactly one fade, a value that no real opacity has, so an
    // unbuilt area cannot be mistaken for an invisible one.
    return fades.size() == 1 ? fades.front()->opacity() : -1;
  }
  tk::Rect fadeRect() { return globalRect(*boxes<tk::RenderOpacity>().at(0)); }
  // A button's box by its name ("ctab.minimize", "ctab.chevron", ...); empty when not built.
  tk::Rect button(const std::string& name) {
    tk::Rect found;
    const tk::ValueKey<std::string> key(name);
    view_->rootElement().visitDescendants([&](tk::Element& e) {
      if (e.widget().key() && e.widget().key()->equals(key))
        if (const auto* box = dynamic_cast<const tk::RenderBox*>(e.renderObject())) found = globalRect(*box);
      return true;
    });
    return found;
  }
  void tap(const std::string& name) {
    const tk::Rect box = button(name);
    // A failed ASSERT here leaves this helper and not the calling test, so the click is skipped
    // and the test goes on with its other checks.
    ASSERT_GT(box.width(), 0) << name << " not built";
    click(box.center());
    pump();
  }

  std::shared_ptr<VCTabFolder> model_ = folderModel();
  Flag bar_ = flag(), folder_ = flag(), overlay_ = flag(), minimize_ = flag(), maximize_ = flag(), close_ = flag();
  int minimizes_ = 0, maximizes_ = 0;
  std::vector<std::shared_ptr<VCTabItem>> closed_;
  std::vector<CTabItem> items_;
};

// ---------------------------------------------------------------- visibility

TEST_F(TopRightTest, FadesInWithThePointerOnTheBarAndOutWhenItLeaves) {
  model_->minimizeVisible = true;
  mount(area());
  EXPECT_EQ(opacity(), 0) << "auto-hide and no overflow: invisible";
  // Taken while the area is invisible and compared when it is fully shown: the fade must change
  // the opacity alone and never the layout.
  const tk::Rect hidden = fadeRect();
  tap("ctab.minimize");
  EXPECT_EQ(minimizes_, 0) << "a hidden area takes no taps";

  bar_->setValue(true);
  startAnimations();
  // Half of the 250 ms must already give more than half the opacity, so the fade in starts faster
  // than a straight line. The two steps together come to 255 ms, just past the end.
  run(125);
  EXPECT_GT(opacity(), 0.5);
  EXPECT_LT(opacity(), 1);
  run(130);
  EXPECT_EQ(opacity(), 1) << "in over 250 ms";
  EXPECT_EQ(fadeRect(), hidden) << "the child keeps its size and place";
  tap("ctab.minimize");
  EXPECT_EQ(minimizes_, 1);

  bar_->setValue(false);
  startAnimations();
  // The fade out takes twice as long. At 250 of 500 ms the area is still partly visible, yet taps
  // must already fail, because they follow the shown state and not the opacity.
  run(250);
  EXPECT_GT(opacity(), 0);
  EXPECT_LT(opacity(), 0.5);
  tap("ctab.minimize");
  EXPECT_EQ(minimizes_, 1) << "no taps while fading out";
  run(260);
  EXPECT_EQ(opacity(), 0) << "out over 500 ms";
}

TEST_F(TopRightTest, WhatKeepsTheAreaShown) {
  struct Case {
    std::optional<bool> autoHide, visibleControls;
    bool overflowing, tracking, viewStack;
    bool shown, reserves;
    const char* what;
  };
  // Shown and reserving room are separate answers. Only auto-hide switched off gives the area its
  // own place in the bar; the other reasons show it floating over the tabs. A running Tracker does
  // not count for a view stack.
  const std::vector<Case> cases{
      {std::nullopt, std::nullopt, false, false, false, false, false, "auto-hide by default"},
      {true, std::nullopt, false, false, false, false, false, "auto-hide set"},
      {false, std::nullopt, false, false, false, true, true, "auto-hide off: shown, in its own place"},
      {std::nullopt, true, false, false, false, true, false, "visible controls, still floating"},
      {std::nullopt, std::nullopt, true, false, false, true, false, "the strip overflows"},
      {std::nullopt, std::nullopt, false, true, false, true, false, "a Tracker runs"},
      {std::nullopt, std::nullopt, false, true, true, false, false, "a Tracker runs, but in a view stack"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConfigFlags flags;
    flags.ctabfolder_topright_auto_hide = c.autoHide;
    flags.ctabfolder_visible_controls = c.visibleControls;
    setConfigFlags(flags);
    // Set in each case, also to false, so that a Tracker left running by the case before cannot
    // show the area.
    TrackerSession::instance().tracking().setValue(c.tracking);
    model_->minimizeVisible = true;
    TopRightArea a = area();
    a.overflowing = c.overflowing;
    a.isViewStack = c.viewStack;
    EXPECT_EQ(controlsShown(a), c.shown);
    EXPECT_EQ(reserveTopRightSpace(), c.reserves);
    // An unset flag also compares as different from false, so auto-hide is on unless it was
    // switched off outright.
    EXPECT_EQ(topRightAutoHide(), c.autoHide != false);
    mount(a);
    EXPECT_EQ(opacity(), c.shown ? 1 : 0);
    // The counter runs on through the cases, so each one checks the difference that its own tap
    // makes.
    const int before = minimizes_;
    tap("ctab.minimize");
    EXPECT_EQ(minimizes_, before + (c.shown ? 1 : 0));
  }
}

TEST_F(TopRightTest, TheShownListenableHearsEverySource) {
  // The area passed in is a temporary, but the listenable keeps working with the fixture's flags
  // because they are shared.
  const auto shown = controlsShownListenable(area());
  int heard = 0;
  const tk::ListenerId id = shown->addListener([&] { ++heard; });
  bar_->setValue(true);
  overlay_->setValue(true);
  folder_->setValue(true);
  TrackerSession::instance().tracking().setValue(true);
  // Four sources changed once each: the bar, the overlay, the folder and the Tracker. One report
  // per change means that none is wired in twice.
  EXPECT_EQ(heard, 4);
  minimize_->setValue(true);
  EXPECT_EQ(heard, 4) << "a button's hover is not a source";
  shown->removeListener(id);
  bar_->setValue(false);
  EXPECT_EQ(heard, 4);
}

// ---------------------------------------------------------------- buttons

TEST_F(TopRightTest, AViewStacksCloseHidesItsControlsAtOnceAndClosesTheTab) {
  for (int i = 0; i < 3; ++i) {
    auto item = std::make_shared<VCTabItem>();
    item->id = 1001 + i;
    // Just the middle tab has the first field set, the one that makes a tab closable, and it is
    // also the selected one.
    items_.push_back({i == 1, nullptr, item, false});
  }
  TopRightArea a = area();
  a.isViewStack = true;
  a.items = std::make_shared<const std::vector<CTabItem>>(items_);
  a.selectedIndex = 1;
  // The hovers are set before mounting, so the area is built in its shown state and needs no fade
  // in.
  bar_->setValue(true);
  folder_->setValue(true);
  overlay_->setValue(true);
  mount(a);
  ASSERT_EQ(opacity(), 1);
  EXPECT_EQ(button("ctab.chevron").width(), 0) << "a view stack never shows the chevron";

  const tk::Rect close = button("ctab.close");
  ASSERT_GT(close.width(), 0);
  // Clicked directly instead of through tap(), which would pump a frame: the checks that follow
  // must hold right after the click.
  click(close.center());
  ASSERT_EQ(closed_.size(), 1u);
  EXPECT_EQ(closed_.front(), items_[1].item);
  // The handler clears the three hover flags itself, though no pointer has left. Otherwise the
  // controls would stay up over a bar whose tab is gone until the pointer moved.
  EXPECT_FALSE(bar_->value());
  EXPECT_FALSE(folder_->value());
  EXPECT_FALSE(overlay_->value());
  startAnimations();
  run(100);
  EXPECT_LT(opacity(), 1) << "fading out";
}

TEST_F(TopRightTest, TheHeaderCloseButtonNeedsAClosableSelectedTabOfAViewStack) {
  std::vector<CTabItem> items;
  for (int i = 0; i < 2; ++i) {
    auto item = std::make_shared<VCTabItem>();
    item->id = 1001 + i;
    // Tab 0 can be closed and tab 1 cannot, so of the valid selections just index 0 gives a
    // button.
    items.push_back({i == 0, nullptr, item, false});
  }
  struct Case {
    bool viewStack;
    std::int64_t selected;
    std::optional<std::int64_t> index;
  };
  // Selections of 2 and -1 lie outside the two tabs and must give no index instead of reading past
  // the list. Outside a view stack even a closable tab gets no header button.
  for (const Case& c : std::vector<Case>{{true, 0, 0},
                                         {true, 1, std::nullopt},
                                         {true, 2, std::nullopt},
                                         {true, -1, std::nullopt},
                                         {false, 0, std::nullopt}}) {
    TopRightArea a = area();
    a.isViewStack = c.viewStack;
    a.items = std::make_shared<const std::vector<CTabItem>>(items);
    a.selectedIndex = c.selected;
    EXPECT_EQ(headerCloseIndex(a), c.index) << "selected " << c.selected << (c.viewStack ? " in a view stack" : "");
  }
}

TEST_F(TopRightTest, TheButtonsGlyphsFollowTheFoldersState) {
  struct Case {
    std::optional<bool> minimized, maximized;
    std::u16string glyphs;  // minimize's, then maximize's
  };
  // Unset counts as not minimized and not maximized. Each state changes the glyph of its own
  // button and leaves the other alone.
  const std::vector<Case> cases{
      {std::nullopt, std::nullopt, u"\uE931\uE5D0"},  // minimize, fullscreen
      {true, std::nullopt, u"\uE930\uE5D0"},          // maximize, fullscreen
      {std::nullopt, true, u"\uE931\uE5D1"},          // minimize, fullscreen_exit
  };
  for (const Case& c : cases) {
    model_->minimizeVisible = model_->maximizeVisible = true;
    model_->minimized = c.minimized;
    model_->maximized = c.maximized;
    mount(area());
    // The glyphs are joined in tree order, so the comparison checks the order of the two buttons
    // along with their icons.
    std::u16string shown;
    for (const tk::RenderParagraph* text : boxes<tk::RenderParagraph>())
      if (text->textPainter().text()) shown += text->textPainter().text()->toPlainText();
    EXPECT_EQ(shown, c.glyphs);
  }
}

TEST_F(TopRightTest, AnAreaWithNothingToHoldIsAnEmptyBox) {
  mount(area());
  EXPECT_EQ(opacity(), -1) << "no fade built";
  EXPECT_EQ(button("ctab.minimize").width(), 0);
}

TEST_F(TopRightTest, TheButtonGroupKeepsTheRoomTheHostLeavesRightOfItsComposite) {
  model_->minimizeVisible = model_->maximizeVisible = true;
  // With auto-hide off the area is shown from the first frame, so the tap below needs no hover and
  // no fade.
  setConfigFlags([] {
    ConfigFlags flags;
    flags.ctabfolder_topright_auto_hide = false;
    return flags;
  }());
  mount(area(), 50);
  const tk::Rect minimize = button("ctab.minimize"), maximize = button("ctab.maximize");
  // The two buttons fit into 50 px, so the group is widened to exactly that and the slack lies at
  // its left, as the right edges show.
  EXPECT_EQ(fadeRect().width(), 50) << "at least the trailing width";
  EXPECT_EQ(maximize.right, 400) << "right-aligned";
  EXPECT_EQ(minimize.right, maximize.left) << "minimize, then maximize";
  tap("ctab.maximize");
  EXPECT_EQ(maximizes_, 1);
  // Without room to keep, the group is as wide as its buttons.
  mount(area(), 0);
  EXPECT_EQ(fadeRect().width(), button("ctab.minimize").width() + button("ctab.maximize").width());
}

// ---------------------------------------------------------------- chevron

TEST(TopRightChevron, ShowsWhenAskedOrOverflowingAndReservesOnlyForTheOverflow) {
  struct Case {
    bool viewStack;
    std::optional<bool> chevronVisible, showChevron;
    bool overflowing;
    bool shows;
    double reserve;
  };
  // A chevronVisible of false wins over everything, and so does a view stack; a showChevron of
  // false does not forbid the chevron when tabs overflow. The 18 px are reserved when the overflow
  // alone brings it up. With showChevron set it stands there anyway, so an overflow adds no width.
  const std::vector<Case> cases{
      {false, std::nullopt, std::nullopt, false, false, 0},
      {false, std::nullopt, std::nullopt, true, true, 18},
      {false, std::nullopt, false, true, true, 18},
      {false, std::nullopt, true, false, true, 0},
      {false, std::nullopt, true, true, true, 0},
      {false, true, std::nullopt, true, true, 18},
      {false, false, true, true, false, 0},
      {false, false, std::nullopt, true, false, 0},
      {true, std::nullopt, true, true, false, 0},
      {true, std::nullopt, std::nullopt, true, false, 0},
  };
  for (const Case& c : cases) {
    TopRightArea a;
    a.model = folderModel();
    a.model->chevronVisible = c.chevronVisible;
    a.model->showChevron = c.showChevron;
    a.isViewStack = c.viewStack;
    a.overflowing = c.overflowing;
    SCOPED_TRACE(::testing::Message() << "view stack " << c.viewStack << ", chevronVisible "
                                      << c.chevronVisible.value_or(-1) << ", showChevron " << c.showChevron.value_or(-1)
                                      << ", overflowing " << c.overflowing);
    EXPECT_EQ(showsChevron(a), c.shows);
    EXPECT_EQ(overflowChevronWidth(a), c.reserve);
  }
}

TEST_F(TopRightTest, TheChevronStandsFirstAndHandsTheListItsOwnContext) {
  model_->showChevron = true;
  model_->minimizeVisible = true;
  std::vector<bool> hovers;
  std::optional<tk::Size> measured;
  TopRightArea a = area();
  a.overflowing = true;
  a.onChevronHover = [&](bool hovered) { hovers.push_back(hovered); };
  a.onShowList = [&](tk::BuildContext& chevron, const CTabFolderThemeExtension&) {
    // Reads the size from the context handed over. A list opened from it is placed by that render
    // object, so it has to be the chevron's own and not the whole area's.
    if (const auto* box = dynamic_cast<const tk::RenderBox*>(chevron.renderObject())) measured = box->size();
  };
  mount(a);
  const tk::Rect chevron = button("ctab.chevron");
  EXPECT_EQ(chevron.width(), kChevronWidth);
  EXPECT_EQ(chevron.height(), 32) << "as high as the bar";
  EXPECT_EQ(chevron.right, button("ctab.minimize").left);
  pointer(tk::PointerEventType::hover, chevron.center());
  tap("ctab.chevron");
  // Moves the pointer below the 32 px bar, which must end the hover. The tap in between may not
  // add a report of its own.
  pointer(tk::PointerEventType::hover, {10, 200});
  EXPECT_EQ(hovers, (std::vector<bool>{true, false}));
  ASSERT_TRUE(measured);
  EXPECT_EQ(*measured, chevron.size());

  // Behind the last tab instead: the bar places it, not the area.
  ConfigFlags flags;
  // Both flags are needed: the chevron follows the tabs only in a strip that does not scroll. The
  // area then leaves it out even though the model asks for it, so that it is not drawn twice.
  flags.ctabfolder_tab_scroll = false;
  flags.ctabfolder_chevron_after_tabs = true;
  setConfigFlags(flags);
  mount(a);
  EXPECT_EQ(button("ctab.chevron").width(), 0);
  EXPECT_GT(button("ctab.minimize").width(), 0);
}

// ---------------------------------------------------------------- the host's composite

TEST(TopRightComposite, TheButtonsKeepTheRoomRightOfTheHostsComposite) {
  const auto folder = folderModel(600);
  const auto composite = compositeAt(400, 0, 150, 24);
  // The folder is 600 wide and the composite ends at 400 + 150 = 550, which leaves 50. Wrapping
  // does not change the sum, while fill and centre alignment leave nothing to keep.
  EXPECT_EQ(javaTrailingWidth(*folder, composite.get(), kRight), 50);
  EXPECT_EQ(javaTrailingWidth(*folder, composite.get(), kRight | kWrap), 50);
  EXPECT_EQ(javaTrailingWidth(*folder, composite.get(), kFill), 0);
  EXPECT_EQ(javaTrailingWidth(*folder, composite.get(), kCenter), 0);
  // This composite ends at 650, 50 px beyond the folder, and the negative room is cut to 0.
  EXPECT_EQ(javaTrailingWidth(*folder, compositeAt(500, 0, 150, 24).get(), kRight), 0) << "never below 0";
  EXPECT_EQ(javaTrailingWidth(*folder, compositeAt(0, 0, -1, 0).get(), kRight), 0) << "no composite bounds";
  EXPECT_EQ(javaTrailingWidth(*folder, nullptr, kRight), 0);
  auto unplaced = folderModel();
  unplaced->bounds = nullptr;
  EXPECT_EQ(javaTrailingWidth(*unplaced, composite.get(), kRight), 0) << "no folder bounds";
}

TEST(TopRightComposite, AWrappedCompositeIsRecognisedFromTheHostsBounds) {
  struct Case {
    std::int64_t alignment, position, y, height;
    bool wrapped;
  };
  // Shown height 28 in a folder 240 high.
  const std::vector<Case> cases{
      {kRight | kWrap, 0, 30, 24, true},         {kRight | kWrap, 0, 28, 24, true},
      {kRight | kWrap, 0, 20, 24, false},        {kRight, 0, 30, 24, false},
      {kRight | kWrap, kBottom, 180, 24, true},  {kRight | kWrap, kBottom, 188, 24, true},
      {kRight | kWrap, kBottom, 200, 24, false},
  };
  for (const Case& c : cases) {
    auto folder = folderModel();
    // Position 0 in the table means that the model's tabPosition stays unset, which counts as tabs
    // on top.
    if (c.position != 0) folder->tabPosition = c.position;
    const auto composite = compositeAt(300, c.y, 120, c.height);
    const auto bounds = wrappedTopRightBounds(*folder, composite.get(), c.alignment, 28);
    EXPECT_EQ(bounds.has_value(), c.wrapped) << "y " << c.y << (c.position ? " below" : " above");
    if (bounds) {
      EXPECT_EQ(*bounds, tk::Rect::fromLTWH(300, static_cast<double>(c.y), 120, 24));
    }
  }
  auto folder = folderModel();
  folder->tabPosition = kBottom;
  // The bottom row's start is counted from the folder's height, so without bounds there is nothing
  // to compare with, even for a composite that would otherwise pass.
  folder->bounds = nullptr;
  EXPECT_FALSE(wrappedTopRightBounds(*folder, compositeAt(300, 180, 120, 24).get(), kRight | kWrap, 28))
      << "bottom tabs need the folder's bounds";
  EXPECT_FALSE(wrappedTopRightBounds(*folderModel(), compositeAt(0, 0, -1, 0).get(), kRight | kWrap, 28));
}

TEST_F(TopRightTest, TheWrappedRowPlacesTheCompositeWhereTheHostLaidItOut) {
  const auto composite =
      std::static_pointer_cast<VComposite>(VRegistry::instance().registerModel(compositeAt(300, 30, 120, 24)));
  const tk::Rect bounds = tk::Rect::fromLTWH(300, 30, 120, 24);
  const WrappedRow row = buildWrappedTopRightRow(*model_, composite, bounds, false, kGround, 28);
  // The host has the composite at y 30 and the tab row ends at 28, so the row needs 30 + 24 - 28 =
  // 26 px.
  EXPECT_EQ(row.height, 26) << "the composite's height and the 2 px gap above it";
  show(tk::make<tk::SizedBox>(600.0, std::nullopt, row.row));
  tk::Rect placed;
  view_->rootElement().visitDescendants([&](tk::Element& e) {
    // Finds the composite by its widget type and compares where it lands in the row: x stays the
    // host's 300 and y becomes 30 - 28 = 2.
    if (dynamic_cast<const ToolbarComposite*>(&e.widget()) != nullptr)
      if (const auto* box = dynamic_cast<const tk::RenderBox*>(e.renderObject())) placed = globalRect(*box);
    return true;
  });
  EXPECT_EQ(placed, tk::Rect::fromLTWH(300, 2, 120, 24));

  // Bottom tabs: the row reaches down to the host's row.
  model_->tabPosition = kBottom;
  // The wrapped row lies above the tabs here. It runs from the composite's top at 180 to the tab
  // row's start at 240 - 28 = 212, which gives 32 px.
  EXPECT_EQ(
      buildWrappedTopRightRow(*model_, composite, tk::Rect::fromLTWH(300, 180, 120, 24), true, kGround, 28).height, 32);
}

// ---------------------------------------------------------------- the overlay of a narrow view stack

TEST_F(TopRightTest, AViewStackHeaderWhoseCompositeLiesOutsideTheFolderHangsItsControls) {
  struct Case {
    bool viewStack;
    std::optional<std::int64_t> place;
    std::int64_t x, width;
    int overflow;
  };
  // Under place 0 a composite from -10 to 40 crosses the folder's left edge and gives 1, while one
  // from -60 to -10 lies wholly outside and gives 0. Place 2 answers the same composite with -1. A
  // folder without a place, one that is no view stack, or a composite of no width gives 0.
  const std::vector<Case> cases{
      {true, 0, -10, 50, 1},
      {true, 1, 0, 50, 1},
      {true, 0, 5, 50, 0},
      {true, 0, -60, 50, 0},
      {true, 2, -10, 50, -1},
      {true, 3, 0, 50, 0},
      {true, std::nullopt, -10, 50, 0},
      {false, 0, -10, 50, 0},
      {true, 0, -10, 0, 0},
  };
  for (const Case& c : cases) {
    // Starts from empty rails in each case, so the case without a place does not find the one
    // filed before it.
    ViewRails rails;
    if (c.place) rails.places[model_->id] = *c.place;
    ViewRails::current().setValue(rails);
    TopRightArea a = area();
    a.isViewStack = c.viewStack;
    a.composite = compositeAt(c.x, 0, c.width, 24);
    EXPECT_EQ(headerOverflow(a), c.overflow)
        << "place " << c.place.value_or(-1) << ", x " << c.x << ", width " << c.width;
  }
}

TEST_F(TopRightTest, HungControlsFollowTheBarsCornerAndKeepThemselvesShown) {
  model_->minimizeVisible = true;
  TopRightArea a = area();
  a.isViewStack = true;
  // The bar covers x 100 to 300 from y 50 on. Hung from the left corner the controls start at 100,
  // and from the right corner they end at 300; in both cases they keep the bar's height.
  for (const bool left : {true, false}) {
    SCOPED_TRACE(left ? "from the left corner" : "from the right corner");
    // Link and portal are new for each corner, and the same link goes to the target around the bar
    // and to the hung controls. That link is how controls living in the overlay find the bar's
    // place.
    const auto link = std::make_shared<tk::LayerLink>();
    auto portal = std::make_shared<tk::OverlayPortalController>();
    portal->show();
    const tk::WidgetPtr bar = tk::make<tk::Positioned>(
        tk::Positioned::Edges{.left = 100.0, .top = 50.0},
        tk::make<tk::OverlayPortal>(
            portal,
            [a, left, link, hovered = overlay_](tk::BuildContext& context) {
              return overflowingControls(buildTopRightControls(a, themeRecordOf<CTabFolderThemeExtension>(context), 0),
                                         left, 32, link, hovered);
            },
            tk::make<tk::CompositedTransformTarget>(link, tk::make<tk::SizedBox>(200.0, 32.0))));
    show(tk::make<tk::SizedBox>(400.0, 300.0,
                                tk::make<tk::Overlay>(tk::make<tk::Stack>(std::vector<tk::WidgetPtr>{
                                    tk::Positioned::fill(tk::make<tk::ColoredBox>(kGround)), bar}))));
    pump();
    // Shown from the bar first; the pointer then moves onto the hung controls.
    bar_->setValue(true);
    startAnimations();
    run(300);
    ASSERT_EQ(opacity(), 1);
    const tk::Rect minimize = button("ctab.minimize");
    EXPECT_EQ(minimize.height(), 32);
    EXPECT_EQ(minimize.top, 50);
    if (left) {
      EXPECT_EQ(minimize.left, 100);
    } else {
      EXPECT_EQ(minimize.right, 300);
    }
    pointer(tk::PointerEventType::hover, minimize.center());
    EXPECT_TRUE(overlay_->value()) << "the pointer over the hung controls";
    // Now the overlay's own hover is the one reason left to stay shown. Without it the controls
    // would fade away as soon as the pointer left the bar for them.
    bar_->setValue(false);
    EXPECT_TRUE(controlsShown(a));
    // This point lies outside both the bar and the controls, so the last reason goes and the next
    // corner starts from a hidden area.
    pointer(tk::PointerEventType::hover, {10, 250});
    EXPECT_FALSE(overlay_->value());
    EXPECT_FALSE(controlsShown(a));
  }
}

// ---------------------------------------------------------------- through the host

class TopRightHostTest : public CTabBarScene {
 protected:
  tk::Rect button(const std::string& name) {
    tk::Rect found;
    const tk::ValueKey<std::string> key(name);
    view_->rootElement().visitDescendants([&](tk::Element& e) {
      if (e.widget().key() && e.widget().key()->equals(key))
        if (const auto* box = dynamic_cast<const tk::RenderBox*>(e.renderObject())) {
          const tk::Offset at = box->getTransformTo(nullptr).mapPoint({0, 0});
          found = tk::Rect::fromLTWH(at.dx, at.dy, box->size().width, box->size().height);
        }
      return true;
    });
    return found;
  }
};

TEST_F(TopRightHostTest, TheMinimizeButtonShowsOnTheBarAndTellsTheHost) {
  FolderScene scene = tabsScene(2);
  showFolders({scene});
  changeModel(type::kCTabFolder, scene.id, RecordBytes().boolean(519, true));  // minimizeVisible
  settle();
  const tk::Rect minimize = button("ctab.minimize");
  ASSERT_GT(minimize.width(), 0);
  // Compared with the folder's right edge and not a fixed number, since the bar spans the folder
  // wherever the scene puts it.
  EXPECT_EQ(minimize.right, folderRect().right) << "at the bar's right end";

  // Hidden until the pointer comes over the bar.
  markHeard();
  click(minimize.center());
  settle();
  EXPECT_TRUE(heardSince({channel::kCTabFolder2Minimize}).empty());
  // Hovering and settling come first, so that the fade has ended and the button takes presses.
  // Marking after that leaves out anything the hover itself may have sent.
  pointer(tk::PointerEventType::hover, minimize.center());
  settle();
  markHeard();
  click(minimize.center());
  pump();
  // Exactly one event: a press that was sent twice would fail here just like one that was lost.
  EXPECT_EQ(heardSince({channel::kCTabFolder2Minimize}).size(), 1u);
}

}  // namespace
}  // namespace kestrel::testing
