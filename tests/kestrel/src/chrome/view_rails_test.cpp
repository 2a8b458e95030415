/*
 * Checks how rail records from the host turn into the state that ViewRails publishes, and what
 * ViewRails sends back. A record is built field by field in RecordBytes and handed to sendRails,
 * after which the tests read current() or drop(), or the width that a probe widget gets. ViewRails
 * is reached through static functions, so its state and listeners are shared, and it must be
 * started before a record takes effect. The last test needs no host and works on theme values
 * alone.
 */
#include "kestrel/src/chrome/view_rails.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "kestrel/src/live/widget_swt.h"
#include "kestrel/src/theme/records/ctabfolder_theme_extension.h"
#include "kestrel/src/theme/records/view_rails_theme_extension.h"
#include "tests/kestrel/src/chrome/rails_fixture.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {
namespace {

using testing::eventIn;
using testing::ints;
using testing::RecordBytes;
using testing::refs;
using testing::WireMessage;
using namespace testing::rails;

class ViewRailsTest : public testing::RailsHostTest {
 protected:
  ViewRailsTest() {
    ViewRails::start();  // a second start registers nothing more
    currentListener_ = ViewRails::current().addListener([this] { ++currentNotices_; });
    dropListener_ = ViewRails::drop().addListener([this] { ++dropNotices_; });
  }
  ~ViewRailsTest() override {
    // The lambdas capture this while the values they listen to are static, so a listener left
    // behind would write to the counters of a destroyed fixture.
    ViewRails::current().removeListener(currentListener_);
    ViewRails::drop().removeListener(dropListener_);
  }

  // The rail width that a widget under `theme` (none: no Theme at all) reads.
  double railWidthUnder(const std::optional<ThemeData>& theme) {
    // Stays -1 if the builder does not run. railWidth needs a build context, so the width is read
    // inside a build, which pump() brings about.
    double width = -1;
    tk::WidgetPtr probe = tk::make<tk::Builder>([&width](tk::BuildContext& context) -> tk::WidgetPtr {
      width = ViewRails::current().value().railWidth(context);
      return tk::SizedBox::shrink();
    });
    view_->setContent(theme ? tk::make<Theme>(*theme, probe) : probe);
    pump();
    return width;
  }

  int currentNotices_ = 0, dropNotices_ = 0;
  tk::ListenerId currentListener_{}, dropListener_{};
};

TEST_F(ViewRailsTest, BeforeAnyRecordNothingIsDockedAndTheRailIsOfMiddleSize) {
  EXPECT_FALSE(current().hostsStack(12));
  EXPECT_FALSE(current().isTrim(12));
  EXPECT_EQ(current().railSide(12), std::nullopt);
  EXPECT_EQ(railWidthUnder(std::nullopt), 40);
  EXPECT_EQ(railWidthUnder(ThemeData{}), 40) << "a theme without the rails record";
  EXPECT_EQ(ViewRails::drop().value(), std::nullopt);
  EXPECT_EQ(current(), ViewRails::empty());
}

TEST_F(ViewRailsTest, TheRailWidthComesFromTheThemesRecord) {
  auto record = std::make_shared<ViewRailsThemeExtension>();
  record->buttonSizes = {20, 50, 60};
  ThemeData theme;
  theme.extensions.put(record);
  // With no rails record from the host the size is 1, which picks 50, the middle of {20, 50, 60};
  // the rail adds 6 to its button.
  EXPECT_EQ(railWidthUnder(theme), 50 + 5 + 1);
}

TEST_F(ViewRailsTest, ARecordDocksFoldersOnSidesWithTrims) {
  RecordBytes r;
  ints(r, kPlaces, {12, 3, 14, 0, 12, 1, 99});  // a repeated folder keeps its last place; 99 has no pair
  refs(r, kTrims, {21});
  ints(r, kRailSides, {30, kRight, 31, kLeft});
  WireMessage models;
  models.whole(type::kLabel, 21, 0);
  sendRails(r, models);
  // The order keeps the repeated 12 at both positions, while the map from folder to place holds
  // one entry for it, the later 1.
  EXPECT_EQ(current().folderOrder, (std::vector<int64_t>{12, 14, 12}));
  EXPECT_EQ(current().places.at(12), 1);
  EXPECT_TRUE(current().hostsStack(14));
  EXPECT_FALSE(current().hostsStack(99));
  EXPECT_EQ(current().railSide(30), kRight);
  EXPECT_EQ(current().railSide(31), kLeft);
  EXPECT_EQ(current().railSide(32), std::nullopt);
  EXPECT_TRUE(current().isTrim(21));
  EXPECT_FALSE(current().isTrim(12));
  EXPECT_EQ(current().size, 1) << "absent size";
}

TEST_F(ViewRailsTest, SizesGiveRailWidths) {
  // Sizes 0, 1 and 2 have widths of their own. A size outside that range, such as 7 or -1, falls
  // back to the middle width of 40.
  const struct {
    int64_t size;
    double width;
  } cases[] = {{0, 28}, {1, 40}, {2, 48}, {7, 40}, {-1, 40}};
  for (const auto& c : cases) {
    RecordBytes r;
    r.field(kSize).zigzag(c.size);
    sendRails(r);
    EXPECT_EQ(railWidthUnder(std::nullopt), c.width) << "size " << c.size;
  }
}

TEST_F(ViewRailsTest, TheSameArrangementNotifiesNoOne) {
  RecordBytes r;
  ints(r, kPlaces, {12, 3});
  ints(r, kRailSides, {30, kRight});
  sendRails(r);
  EXPECT_EQ(currentNotices_, 1);
  sendRails(r);
  EXPECT_EQ(currentNotices_, 1) << "an identical record";
  RecordBytes moved;
  ints(moved, kPlaces, {12, 2});
  ints(moved, kRailSides, {30, kRight});
  sendRails(moved);
  EXPECT_EQ(currentNotices_, 2);
  EXPECT_EQ(current().places.at(12), 2);
}

TEST_F(ViewRailsTest, TheDropIndicatorFollowsEachRecord) {
  RecordBytes dropping;
  // A drop takes the first two numbers, 12 and 3; the 5 after them is ignored.
  ints(dropping, kDrop, {12, 3, 5});
  sendRails(dropping);
  EXPECT_EQ(ViewRails::drop().value(), (RailDrop{12, 3}));
  EXPECT_EQ(dropNotices_, 1);
  sendRails(dropping);
  EXPECT_EQ(dropNotices_, 1) << "repeated";
  sendRails(RecordBytes{});
  EXPECT_EQ(ViewRails::drop().value(), std::nullopt) << "absent";
  EXPECT_EQ(dropNotices_, 2);
  RecordBytes half;
  ints(half, kDrop, {12});
  // A drop has to be showing again here, or the half record would have nothing to clear and the
  // check would pass for the wrong reason.
  sendRails(dropping);
  sendRails(half);
  EXPECT_EQ(ViewRails::drop().value(), std::nullopt) << "one number is no drop";
  EXPECT_EQ(currentNotices_, 0) << "the arrangement never changed";
}

TEST_F(ViewRailsTest, ModelsOnlyTheRecordHeldGoWhenItNoLongerListsThem) {
  RecordBytes r;
  ints(r, kPlaces, {12, 0});
  refs(r, kStacks, {12});
  refs(r, kRails, {30});
  WireMessage models;
  models.whole(type::kCTabFolder, 12, 0).whole(type::kComposite, 30, 0);
  sendRails(r, models);
  EXPECT_NE(modelAt(type::kCTabFolder, 12), nullptr);
  EXPECT_NE(modelAt(type::kComposite, 30), nullptr);
  // Folder 12 is gone from both the places and the stacks of this record, while composite 30 is
  // listed again. The model of 30 isn't sent a second time, so it must survive from the first
  // message.
  RecordBytes later;
  refs(later, kRails, {30});
  sendRails(later);
  EXPECT_TRUE(waitFor([&] { return modelAt(type::kCTabFolder, 12) == nullptr; })) << "no longer listed";
  EXPECT_NE(modelAt(type::kComposite, 30), nullptr) << "still listed";
}

TEST_F(ViewRailsTest, RequestsReachTheHost) {
  markHeard();
  ViewRails::send(12, 2);
  // Coordinates arrive as whole numbers with halves rounded away from zero: 10.5 gives 11, 3.4
  // gives 3 and -2.5 gives -3.
  ViewRails::sendViewMenu(12, 1, {10.5, 3.4});
  ViewRails::sendRailMenu(30, true, {-2.5, 0});
  ViewRails::sendRailMenu(30, false, {4, 4});
  // The 7 arrives as start 3, while the 2 of the next call arrives unchanged. Left out, the last
  // two arguments arrive as x 0 and end -1.
  ViewRails::sendMove(12, 4, 7);
  ViewRails::sendMove(12, 0, 2, 14, 3);
  const auto frames = requests();
  ASSERT_EQ(frames.size(), 6u);
  const struct {
    int64_t type, id, detail, index;
    std::optional<int64_t> x, y, start, end;
  } expected[] = {
      {type::kCTabFolder, 12, 1, 2, {}, {}, {}, {}}, {type::kCTabFolder, 12, 3, 1, 11, 3, {}, {}},
      {type::kSideBar, 30, 4, 1, -3, 0, {}, {}},     {type::kSideBar, 30, 4, 0, 4, 4, {}, {}},
      {type::kCTabFolder, 12, 5, 4, 0, {}, 3, -1},   {type::kCTabFolder, 12, 5, 0, 14, {}, 2, 3},
  };
  for (size_t i = 0; i < frames.size(); ++i) {
    const auto& want = expected[i];
    const VEvent event = eventIn(frames[i]);
    EXPECT_EQ(frames[i].type, want.type) << i;
    EXPECT_EQ(frames[i].id, want.id) << i;
    EXPECT_EQ(event.detail, want.detail) << i;
    EXPECT_EQ(event.index, want.index) << i;
    EXPECT_EQ(event.x, want.x) << i;
    EXPECT_EQ(event.y, want.y) << i;
    EXPECT_EQ(event.start, want.start) << i;
    EXPECT_EQ(event.end, want.end) << i;
  }
}

TEST_F(ViewRailsTest, AHeldMouseMoveLeavesBeforeARequest) {
  // Holding sends nothing yet: the closure runs when the next request goes out, so the host hears
  // of the pointer before the request.
  PendingMove::hold([] { VintraCommService::sendTo(type::kCTabFolder, 12, channel::kMouseMoveMouseMove, VEvent{}); });
  markHeard();
  ViewRails::send(12, 0);
  const auto frames = heardSince({channel::kViewRailsShow, channel::kMouseMoveMouseMove});
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].channel, channel::kMouseMoveMouseMove);
  EXPECT_EQ(frames[1].channel, channel::kViewRailsShow);
}

TEST_F(ViewRailsTest, TheActiveFolderIsClearedOnlyByItsOwnDeactivation) {
  ViewRails::folderActivated(12, true);
  EXPECT_EQ(ViewRails::activeFolder().value(), 12);
  // Folder 14 isn't the active one, so its deactivation changes nothing. A deactivation that comes
  // late cannot clear a folder activated since.
  ViewRails::folderActivated(14, false);
  EXPECT_EQ(ViewRails::activeFolder().value(), 12);
  ViewRails::folderActivated(14, true);
  ViewRails::folderActivated(14, false);
  EXPECT_EQ(ViewRails::activeFolder().value(), std::nullopt);
}

// Start-up may register after the host's first record.
class ViewRailsLateStart : public testing::HostTest {};

// Built on HostTest, since the ViewRailsTest constructor would have called start() before the
// record could be sent.
TEST_F(ViewRailsLateStart, ARecordBeforeTheStartIsReplayed) {
  RecordBytes r;
  ints(r, kPlaces, {12, 3});
  WireMessage message;
  message.holder(type::kViewRails, kHolder, 1, r);
  host.send(testhost::frameOn(VRegistry::kWireChannel, message.bytes()));
  // The record has to be in before start() is called, or it would be an ordinary later record and
  // no replay.
  ASSERT_TRUE(handled());
  EXPECT_FALSE(ViewRails::current().value().hostsStack(12));
  ViewRails::start();
  EXPECT_TRUE(ViewRails::current().value().hostsStack(12));
}

TEST(ViewHeaderTheme, FlattensTheTabsAndPutsTheFolderRecordLast) {
  ThemeData plain;
  auto rails = std::make_shared<ViewRailsThemeExtension>();
  plain.extensions.put(rails);
  EXPECT_EQ(viewHeaderTheme(plain), plain) << "no tab folder record";

  auto folder = std::make_shared<CTabFolderThemeExtension>();
  folder->tabBarBackgroundColor = 0xff102030u;
  folder->tabSelectedBackgroundColor = 0xffffffffu;
  folder->tabHoverBackgroundColor = 0xffeeeeeeu;
  folder->tabBorderColor = folder->tabSelectedBorderColor = folder->tabHoverBorderColor = 0xff808080u;
  folder->tabHighlightColor = 0xff0000ffu;
  folder->tabSelectedTextStyle.fontSize = 13;
  ThemeData theme;
  theme.extensions.put(folder);
  theme.extensions.put(rails);
  const ThemeData header = viewHeaderTheme(theme);
  const auto& records = header.extensions.inOrder();
  ASSERT_EQ(records.size(), 2u);
  // The folder record was put in first, yet ends up last; rails, which had been second, is the
  // same shared object moved to the front.
  EXPECT_EQ(records[0], rails);
  const auto* replaced = header.extensions.get<CTabFolderThemeExtension>();
  ASSERT_NE(replaced, nullptr);
  EXPECT_EQ(records[1].get(), replaced);
  EXPECT_EQ(replaced->tabSelectedBackgroundColor, 0xff102030u);
  EXPECT_EQ(replaced->tabHoverBackgroundColor, 0xff102030u);
  for (const tk::Color c : {replaced->tabBorderColor, replaced->tabSelectedBorderColor, replaced->tabHoverBorderColor,
                            replaced->tabHighlightColor}) {
    EXPECT_EQ(c, tk::colors::transparent);
  }
  EXPECT_EQ(replaced->tabSelectedTextStyle.fontWeight, tk::FontWeight::w600);
  EXPECT_EQ(replaced->tabSelectedTextStyle.fontSize, 13) << "the rest of the style stays";
  // The header gets a changed copy. Themes share records by pointer, so writing into this one
  // would restyle the tabs outside the header too.
  EXPECT_EQ(folder->tabHighlightColor, 0xff0000ffu) << "the theme's own record is untouched";
}

}  // namespace
}  // namespace kestrel
