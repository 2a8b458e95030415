// The dialog frame's chrome headless: its look on pixels in light and dark,
// and its callbacks under synthetic pointer input on the loop's fake clock.
// Regenerate the goldens with
//   KESTREL_UPDATE_GOLDENS=1 ctest -R families_test
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/dialogs/dialog_frame_chrome.h"
#include "kestrel/src/tooltips/control_tooltip.h"
#include "tests/kestrel/src/controls/family_fixture.h"
#include "tests/kestrel/src/dialogs/keyed_taps.h"
#include "toolkit/rendering/paragraph.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/media_query.h"

namespace kestrel::testing {
namespace {

// Shows the pieces of the dialog frame in a small headless view, drives them with synthetic
// pointer events and a clock that the tests advance, and checks pixels, texts, positions and
// callbacks. Content is wrapped in a theme, a ground colour and the overlay that tooltips need,
// then pumped once. Tests find a part by its string key and click the centre of its rectangle. The
// callbacks of headers and backdrops write their names into one shared list, so their order is
// checked too; a test that goes through several steps clears the list in between.
class FrameChrome : public FamilyTest {
 protected:
  void showChrome(tk::WidgetPtr content, bool dark = false) { showChrome(std::move(content), SceneLook{dark, false}); }
  void showChrome(tk::WidgetPtr content, const SceneLook& look) {
    ThemeData theme = sceneTheme(look);
    // The chrome reads the scheme of the theme it is shown in.
    if (!look.shipped) theme.scheme = ThemeInputs::baseline(look.dark).scheme;
    // Taken after the scheme has been replaced, so that the ground matches the theme the content
    // is shown in.
    const tk::Color ground = sceneGround(look, theme);
    view_->setContent(
        tk::make<Theme>(theme, tk::make<tk::ColoredBox>(ground, tk::make<ControlOverlay>(std::move(content)))));
    pump();
  }
  // A missing key fails the test but lets it go on. The point returned then lies outside the view,
  // so a click there cannot hit some other part by chance.
  tk::Offset centre(const std::string& key) {
    const auto at = keyedCentre(*view_, key);
    EXPECT_TRUE(at) << "nothing keyed " << key;
    return at.value_or(tk::Offset{-1, -1});
  }
  bool has(const std::string& key) { return keyedRect(*view_, key).has_value(); }
  // Gathers the text of each paragraph in the element tree, not only of those in sight, so a text
  // scrolled out of view is found as well.
  std::vector<std::u16string> texts() {
    std::vector<std::u16string> out;
    view_->rootElement().visitDescendants([&](tk::Element& e) {
      if (auto* p = dynamic_cast<tk::RenderParagraph*>(e.renderObject())) {
        out.push_back(p->textPainter().text()->toPlainText());
      }
      return true;
    });
    return out;
  }
  // Compares whole paragraphs: looking for "1" finds the number of a step but not the label
  // "1:11".
  bool shows(const std::u16string& text) {
    const auto all = texts();
    return std::find(all.begin(), all.end(), text) != all.end();
  }

  std::vector<std::string> calls;
  // The id 9 returns at the end of the header's keys, as in dialogFrame.close.9, and the trails
  // passed in end with the same id for the dialog itself. The callbacks hold on to the fixture,
  // which must outlive the widgets.
  DialogFrameHeader::Fields header(FrameTrail crumbs = {}) {
    DialogFrameHeader::Fields f;
    f.id = 9;
    f.title = u"Preferences";
    f.crumbs = std::move(crumbs);
    f.showClose = true;
    f.showMaximize = true;
    f.onClose = [this] { calls.push_back("close"); };
    f.onMaximize = [this] { calls.push_back("maximize"); };
    f.onPanStart = [this] { calls.push_back("panStart"); };
    // Movements are summed and not logged, so a test does not depend on how many updates a drag is
    // split into.
    f.onPanUpdate = [this](tk::Offset d) { pan += d; };
    f.onPanEnd = [this] { calls.push_back("panEnd"); };
    f.onPanCancel = [this] { calls.push_back("panCancel"); };
    return f;
  }
  tk::Offset pan;

  // Two pages, the second one shown and carrying three steps. The steps take room from the tab
  // strip, so tests that need all tabs in view reset them first.
  PageBackdrop::Fields backdrop() {
    PageBackdrop::Fields f;
    FramePage a{1, u"Alpha", 0, 0, 320, 100, 28, false, {}, -1};
    FramePage b{2, u"Beta", 0, 0, 320, 100, 28, true, std::vector<std::u16string>{u"Source", u"Target", u"Review"}, 1};
    f.pages = {a, b};
    f.shownPage = 2;
    f.stripHeight = 28;
    f.onSelect = [this](int64_t id) { calls.push_back("select " + std::to_string(id)); };
    f.onClose = [this](int64_t id) { calls.push_back("close " + std::to_string(id)); };
    f.onMaximize = [this](int64_t id) { calls.push_back("maximize " + std::to_string(id)); };
    f.onHide = [this] { calls.push_back("hide"); };
    return f;
  }
};

tk::KeyPtr keyed(const std::string& name) { return tk::make<tk::ValueKey<std::string>>(name); }

tk::WidgetPtr column(std::vector<tk::WidgetPtr> parts) {
  tk::RenderFlex::Config c;
  // Stretching gives each part the full width of the view.
  c.crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  return tk::make<tk::Column>(std::move(parts), c);
}

// Minutes are not carried over into hours: 3665 seconds are 61 times 60 plus 5 and read 61:05. The
// chip names the last page of its list and counts the others, so three pages give "Gamma and 2
// more".
TEST(FrameChromeTexts, ElapsedLabelsAndReturnChip) {
  const std::vector<std::pair<int64_t, std::u16string>> elapsed{
      {0, u"0:00"}, {59, u"0:59"}, {60, u"1:00"}, {125, u"2:05"}, {3665, u"61:05"}};
  for (const auto& [seconds, label] : elapsed) EXPECT_EQ(elapsedLabel(seconds), label) << seconds;
  const FramePage options{1, u"Options"};
  EXPECT_EQ(returnChipLabel({options}), u"Options");
  EXPECT_EQ(returnChipLabel({{1, u"Alpha"}, {2, u"Beta"}, {3, u"Gamma"}}), u"Gamma and 2 more");
}

// Joins the fixture's helpers with a look as the test parameter, so one test body draws the same
// scene in each look.
class FrameChromeLooks : public FrameChrome, public ::testing::WithParamInterface<SceneLook> {};

TEST_P(FrameChromeLooks, MatchTheirGoldens) {
  auto framed = header({{1, u"Project"}, {4, u"Options"}, {9, u"Preferences"}});
  framed.elapsed = tk::make<ElapsedTime>(tk::TextStyle{.color = 0xFF888888u});
  // The second header shows the other shape of the chrome: no trail, a lower bar and no maximize
  // button.
  auto tool = header();
  tool.title = u"Tool";
  tool.height = 22;
  tool.showMaximize = false;
  showChrome(
      column({tk::make<DialogFrameHeader>(framed), tk::make<DialogFrameHeader>(tool),
              tk::make<tk::SizedBox>(std::nullopt, 80.0, tk::make<PageBackdrop>(backdrop())),
              tk::make<tk::SizedBox>(std::nullopt, 64.0, tk::make<PageHeading>(u"Import", u"Check the source", 2))}),
      GetParam());
  // The strip brings the shown page's tab into view once it has its width.
  pump();
  pump();
  // Painting has to be finished before the pixels are compared. Each look has a golden of its own,
  // named after it.
  headless().flushPaint();
  expectGolden("dialog_frame_" + GetParam().name());
}

KESTREL_IN_EVERY_LOOK(FrameChromeLooks);

TEST_F(FrameChrome, HeaderPiecesFollowTheTrail) {
  showChrome(column({tk::make<DialogFrameHeader>(header({{1, u"Page"}, {9, u"Dialog"}}))}));
  EXPECT_TRUE(has("dialogFrame.back.9"));
  EXPECT_TRUE(has("dialogFrame.crumb.1"));
  EXPECT_FALSE(has("dialogFrame.crumb.9")) << "the last crumb is the title";

  // Without a trail there is nothing to go back to, so the back button goes along with the crumbs
  // while the close button stays.
  showChrome(column({tk::make<DialogFrameHeader>(header())}));
  EXPECT_FALSE(has("dialogFrame.back.9"));
  EXPECT_FALSE(has("dialogFrame.crumb.1"));
  EXPECT_TRUE(has("dialogFrame.close.9"));
}

TEST_F(FrameChrome, HeaderButtonsCrumbsAndPans) {
  const FrameTrail trail{{1, u"Page"}, {4, u"Options"}, {9, u"Preferences"}};
  auto fields = header(trail);
  fields.draggable = true;
  showChrome(column({tk::make<DialogFrameHeader>(fields)}));

  click(centre("dialogFrame.close.9"));
  // Going back from the dialog runs the same callback as closing it, hence "close" twice in the
  // list below.
  click(centre("dialogFrame.back.9"));
  const auto close = *keyedRect(*view_, "dialogFrame.close.9");
  // The maximize button is found by its place: 13 px to the left of the close button's edge and 13
  // px below its top.
  click({close.left - 13, close.top + 13});  // the maximize button left of it
  EXPECT_EQ(calls, (std::vector<std::string>{"close", "close", "maximize"}));

  // A crumb runs none of the header's callbacks. It sets the shared pop target, whose closing set
  // holds what comes after the chosen crumb in the trail: for crumb 4 that is the dialog 9, while
  // 1 and 4 stay open.
  click(centre("dialogFrame.crumb.4"));
  EXPECT_EQ(DialogFramePopTarget::instance().value(), PopTarget::to(4, trail));
  EXPECT_EQ(DialogFramePopTarget::instance().value()->closing, (std::set<int64_t>{9}));

  calls.clear();
  const tk::Offset title = centre("dialogFrame.title.9");
  press(title);
  // Four moves of 10 and 5 px, since a drag is recognised from movement and not from the press
  // alone.
  for (int i = 1; i <= 4; ++i) moveTo({title.dx + 10 * i, title.dy + 5 * i});
  release({title.dx + 40, title.dy + 20});
  EXPECT_EQ(calls, (std::vector<std::string>{"panStart", "panEnd"}));
  EXPECT_GT(pan.dx, 0);
  // An upper bound and not an exact value, as the recogniser may use up part of the way before the
  // drag starts.
  EXPECT_LE(pan.dx, 40);
  EXPECT_GT(pan.dy, 0);

  // A header that is not draggable takes no drags.
  fields.draggable = false;
  calls.clear();
  showChrome(column({tk::make<DialogFrameHeader>(fields)}));
  press(title);
  for (int i = 1; i <= 4; ++i) moveTo({title.dx + 10 * i, title.dy});
  release({title.dx + 40, title.dy});
  EXPECT_TRUE(calls.empty());
}

TEST_F(FrameChrome, ElapsedTimeCountsOnTheLoopClock) {
  auto fields = header();
  fields.elapsed = tk::make<ElapsedTime>(tk::TextStyle{});
  showChrome(column({tk::make<DialogFrameHeader>(fields)}));
  EXPECT_TRUE(shows(u"0:00"));
  advanceMs(59'000);
  EXPECT_TRUE(shows(u"0:59"));
  // 59 and 66 seconds add up to 125, which is 2:05.
  advanceMs(66'000);
  EXPECT_TRUE(shows(u"2:05"));
  // Tabular figures: every label of a count is as wide as any other.
  const auto labelWidth = [&] {
    // Keeps the width of the last paragraph it meets, so it is meant for a view in which the label
    // is the only text.
    double w = 0;
    view_->rootElement().visitDescendants([&](tk::Element& e) {
      if (auto* p = dynamic_cast<tk::RenderParagraph*>(e.renderObject())) w = p->size().width;
      return true;
    });
    return w;
  };
  // The Align lets the label take its natural width. Stretched by a column it would be as wide as
  // the view whatever its digits.
  showChrome(tk::make<tk::Align>(tk::Alignment::topLeft(), tk::make<ElapsedTime>(tk::TextStyle{})));
  const double zeros = labelWidth();
  advanceMs(71'000);
  // In proportional figures 1:11 would usually be narrower than 0:00, which makes this pair a good
  // test of equal widths.
  ASSERT_TRUE(shows(u"1:11"));
  EXPECT_DOUBLE_EQ(labelWidth(), zeros);
  // A new header starts again.
  showChrome(column({}));
  showChrome(column({tk::make<DialogFrameHeader>(fields)}));
  EXPECT_TRUE(shows(u"0:00"));
}

TEST_F(FrameChrome, PageTabsTapDoubleTapAndClose) {
  auto fields = backdrop();
  // Room for every tab in the narrow view.
  fields.pages[1].steps.reset();
  fields.pages[0].title = u"A";
  fields.pages[1].title = u"B";
  showChrome(tk::make<PageBackdrop>(fields));
  struct Case {
    const char* first;
    int gapMs;
    const char* second;
    std::vector<std::string> want;
  };
  // Two taps 250 ms apart on one tab select and then maximize; at 350 ms they are two selects, so
  // the limit lies in between. The first select does not wait to see whether a second tap follows.
  // Quick taps on different targets never join, and the strip's maximize button acts on the shown
  // page, here 2.
  const std::vector<Case> cases{
      {"dialogFrame.pageTab.1", 250, "dialogFrame.pageTab.1", {"select 1", "maximize 1"}},
      {"dialogFrame.pageTab.1", 350, "dialogFrame.pageTab.1", {"select 1", "select 1"}},
      {"dialogFrame.pageTab.1", 100, "dialogFrame.pageTab.2", {"select 1", "select 2"}},
      {"dialogFrame.editors", 100, "dialogFrame.pageClose.2", {"hide", "close 2"}},
      {"dialogFrame.maximize", 100, "dialogFrame.editors", {"maximize 2", "hide"}},
  };
  for (const auto& c : cases) {
    calls.clear();
    // A long pause, so that the first tap of this case cannot pair up with the last tap of the
    // case before.
    advanceMs(1000);  // forget the previous case's tap
    click(centre(c.first));
    advanceMs(c.gapMs);
    click(centre(c.second));
    EXPECT_EQ(calls, c.want) << c.first << " then " << c.second << " after " << c.gapMs << " ms";
  }
}

TEST_F(FrameChrome, ClassicTabsUnderlineTheShownPage) {
  auto flags = std::make_shared<ConfigFlags>();
  flags->disable_pill_tabs = true;
  // The flags are applied before the backdrop is built, so that it is drawn with classic tabs from
  // its first frame.
  applyConfigFlags(flags);
  auto fields = backdrop();
  fields.pages[1].steps.reset();
  showChrome(tk::make<PageBackdrop>(fields));
  const tk::Color primary = ThemeInputs::baseline(false).scheme.primary();
  const auto shown = *keyedRect(*view_, "dialogFrame.pageTab.2");
  const auto waiting = *keyedRect(*view_, "dialogFrame.pageTab.1");
  const auto bottomLine = [&](const tk::Rect& r) {
    // Samples the middle of the tab in its last pixel row. The bottom edge of the rectangle is
    // already the row below, hence the minus one.
    return headless().pixel(int(r.left + r.width() / 2), int(r.bottom) - 1);
  };
  EXPECT_EQ(bottomLine(shown), primary) << "2 px of primary under the shown page's tab";
  EXPECT_NE(bottomLine(waiting), primary);
  // The flags are shared by the whole process; left as they are, they would change the tabs in the
  // tests that follow.
  applyConfigFlags(std::make_shared<ConfigFlags>());
}

TEST_F(FrameChrome, StepsMarkDoneCurrentAndLater) {
  const std::vector<std::u16string> names{u"Source", u"Target", u"Review"};
  // At index 0 the first step is current and shows number and name, while the later ones show only
  // their numbers.
  showChrome(tk::make<tk::Align>(tk::Alignment::topLeft(), tk::make<PageSteps>(names, 0)));
  EXPECT_TRUE(shows(u"1"));
  EXPECT_TRUE(shows(u"Source")) << "the current step shows its name";
  EXPECT_FALSE(shows(u"Target"));
  EXPECT_TRUE(shows(u"3"));

  // Every step names itself in a tooltip.
  pointer(tk::PointerEventType::hover, centre("dialogFrame.step.1"));
  // The tooltip needs the pointer to rest for a while before it opens. Leaving, in contrast, hides
  // it without any time passing.
  advanceMs(600);
  EXPECT_TRUE(shows(u"Target"));
  pointer(tk::PointerEventType::hover, {300, 190});
  EXPECT_FALSE(shows(u"Target"));

  // An index equal to the number of steps means that all of them are done: no number and no name
  // is left, but the steps themselves are still there.
  showChrome(tk::make<tk::Align>(tk::Alignment::topLeft(), tk::make<PageSteps>(names, 3)));
  EXPECT_FALSE(shows(u"1")) << "every step past is checked";
  EXPECT_FALSE(shows(u"3"));
  EXPECT_FALSE(shows(u"Source"));
  EXPECT_TRUE(has("dialogFrame.step.2"));
}

TEST_F(FrameChrome, HeadingMessageBySeverity) {
  // Types 1 to 3 have a look of their own. Anything else, such as 0 or 7, falls back to plain and
  // is still shown.
  const std::vector<std::pair<int64_t, std::string>> kinds{
      {1, "information"}, {2, "warning"}, {3, "error"}, {0, "plain"}, {7, "plain"}};
  for (const auto& [type, word] : kinds) {
    showChrome(tk::make<PageHeading>(u"Title", u"Message", type));
    EXPECT_TRUE(has("dialogFrame.message." + word)) << type;
  }
  showChrome(tk::make<PageHeading>(u"Title", u"", 2));
  EXPECT_FALSE(has("dialogFrame.message.warning")) << "an empty message shows the title alone";
  EXPECT_TRUE(shows(u"Title"));
}

TEST_F(FrameChrome, ReturnChipSitsAtThePageCornerAndPassesOtherTaps) {
  int behind = 0, chip = 0;
  tk::GestureDetector::Callbacks tap;
  tap.onTap = [&] { ++behind; };
  const tk::Rect page = tk::Rect::fromLTRB(20, 10, 300, 180);
  showChrome(tk::make<tk::Stack>(std::vector<tk::WidgetPtr>{
      tk::make<tk::GestureDetector>(tap, tk::SizedBox::expand(), tk::HitTestBehavior::opaque),
      tk::Positioned::fill(tk::make<PageReturnChip>(
          page, std::vector<FramePage>{{1, u"Alpha"}, {2, u"Beta"}, {3, u"Gamma"}}, [&] { ++chip; }))}));
  const auto at = *keyedRect(*view_, "dialogFrame.returnToPage");
  // The chip keeps 16 px from the corner of the page: 300 - 16 is 284 and 180 - 16 is 164.
  EXPECT_DOUBLE_EQ(at.right, 284);
  EXPECT_DOUBLE_EQ(at.bottom, 164);
  EXPECT_TRUE(shows(u"Gamma and 2 more"));
  click(centre("dialogFrame.returnToPage"));
  // This point lies inside the page but away from the chip. The tap must reach the detector
  // behind, while the tap on the chip must not, so each counter ends at 1.
  click({40, 40});
  EXPECT_EQ(chip, 1);
  EXPECT_EQ(behind, 1);
}

TEST_F(FrameChrome, AppearSlidesInAndADelayedOneClosedEarlyIsNeverSeen) {
  const tk::Color red = 0xFFFF0000;
  const auto scene = [&](bool armed, tk::Micros delay) {
    showChrome(tk::make<DialogAppear>(armed, tk::make<tk::ColoredBox>(red), delay));
  };
  const auto reddish = [&] {
    // Red almost full and green almost gone. The white ground has plenty of red too, so green is
    // what tells the two apart.
    return tk::colorRed(headless().pixel(160, 100)) > 250 && tk::colorGreen(headless().pixel(160, 100)) < 5;
  };

  scene(true, 600'000);
  // Eight steps of 50 ms reach 400 ms, which is still within the delay of 600 ms.
  for (int t = 0; t < 400; t += 50) {
    advanceMs(50);
    EXPECT_FALSE(reddish()) << t;
  }
  scene(false, 600'000);  // the host closed it at 400 ms
  // Goes on to 1200 ms, well past the point at which the delay would have ended, to show that
  // disarming cancelled the appearance and did not just postpone it.
  for (int t = 400; t < 1200; t += 50) {
    advanceMs(50);
    EXPECT_FALSE(reddish()) << t;
  }

  // The key on the child makes its position measurable while it slides.
  showChrome(tk::make<DialogAppear>(true, tk::make<tk::ColoredBox>(red, nullptr, keyed("child"))));
  advanceMs(16);
  advanceMs(16);
  const double top = keyedRect(*view_, "child")->top;
  // 1.5 % of 200 px is 3 px, so partway through the slide the top lies between 0 and 3.
  EXPECT_GT(top, 0) << "sliding up from 1.5 % of its 200 px";
  EXPECT_LT(top, 3);
  // Twelve frames of 16 ms are 192 ms, longer than the fade, so both fade and slide have come to
  // rest.
  for (int i = 0; i < 12; ++i) advanceMs(16);
  EXPECT_TRUE(reddish()) << "shown after the 160 ms fade";
  EXPECT_EQ(keyedRect(*view_, "child")->top, 0);
  scene(false, 0);
  for (int i = 0; i < 12; ++i) advanceMs(16);
  EXPECT_EQ(headless().pixel(160, 100), 0xFFFFFFFF) << "faded out once unarmed";

  // Without animations an undelayed appear is shown in its first frame.
  tk::MediaQueryData still;
  still.size = {320, 200};
  still.disableAnimations = true;
  showChrome(tk::make<tk::MediaQuery>(still, tk::make<DialogAppear>(true, tk::make<tk::ColoredBox>(red))));
  // No time is advanced here: the one pump inside showChrome has to be enough.
  EXPECT_TRUE(reddish());
}

TEST_F(FrameChrome, TheTabStripScrollsSideways) {
  auto fields = backdrop();
  for (int64_t id = 3; id < 12; ++id) {
    FramePage page{id, u"Page "};
    // std::to_string gives narrow characters. Digits are ASCII, so each can be widened on its own.
    for (const char c : std::to_string(id)) page.title.push_back(char16_t(c));
    fields.pages.push_back(page);
  }
  showChrome(tk::make<PageBackdrop>(fields));
  const auto last = *keyedRect(*view_, "dialogFrame.pageTab.11");
  EXPECT_GT(last.right, 320) << "the tabs overflow the strip";
  // A distance far beyond the length of the strip, so the scroll stops at its end and brings the
  // last tab in.
  HostTest::pointer(tk::PointerEventType::scroll, {60, 14}, 0, 5000);
  pump();
  pump();
  // The position is read anew, as the rectangle taken before the scroll no longer holds. Only with
  // the tab inside the 320 px can the click below reach it.
  EXPECT_LT(keyedRect(*view_, "dialogFrame.pageTab.11")->right, 320);
  click(centre("dialogFrame.pageTab.11"));
  EXPECT_EQ(calls, (std::vector<std::string>{"select 11"}));
}

// However narrow the strip, the shown page's tab is in view, led by as
// many whole tabs as fit: no sliver of another tab at the strip's start.
TEST_F(FrameChrome, TheShownPagesTabStaysInViewWithNoSliverBeforeIt) {
  // Covers a page with steps, one in the middle, the last one, and no page at all, in which case
  // the editors tab is the one that has to be in view.
  const struct {
    std::optional<int64_t> shown;
    const char* key;
  } cases[] = {
      {2, "dialogFrame.pageTab.2"},  // its steps narrow the strip
      {7, "dialogFrame.pageTab.7"},
      {11, "dialogFrame.pageTab.11"},  // the last: room after it lets the strip stop at its edge
      {std::nullopt, "dialogFrame.editors"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    auto fields = backdrop();
    // The letter follows from the id: 3 gives "Page D" and 11 gives "Page L".
    for (int64_t id = 3; id < 12; ++id) fields.pages.push_back(FramePage{id, u"Page " + std::u16string(1, u'A' + id)});
    fields.shownPage = c.shown;
    showChrome(tk::make<PageBackdrop>(fields));
    pump();
    pump();
    // Where the strip must end: at the first step for page 2, the only page with steps, and
    // otherwise at the maximize button. If neither is found, the edge of the view at 320 is used.
    const double end = keyedRect(*view_, c.shown == 2 ? "dialogFrame.step.0" : "dialogFrame.maximize")
                           .value_or(tk::Rect::fromLTWH(320, 0, 0, 0))
                           .left;
    const auto shown = keyedRect(*view_, c.key);
    ASSERT_TRUE(shown);
    // Half a pixel of tolerance on either side allows for rounding in the layout.
    EXPECT_GE(shown->left, -0.5);
    EXPECT_LE(shown->right, end + 0.5);
    std::vector<std::string> keys{"dialogFrame.editors"};
    for (const auto& page : fields.pages) keys.push_back("dialogFrame.pageTab." + std::to_string(page.id));
    for (const auto& key : keys) {
      const auto tab = keyedRect(*view_, key);
      ASSERT_TRUE(tab) << key;
      // Only a tab lying across the strip's start counts as cut. One from -30 to 25 fails, while
      // one from -60 to 0 is wholly scrolled away and passes.
      EXPECT_FALSE(tab->left < -0.5 && tab->right > 0.5) << key << " is cut at the strip's start";
    }
  }
}

}  // namespace
}  // namespace kestrel::testing
