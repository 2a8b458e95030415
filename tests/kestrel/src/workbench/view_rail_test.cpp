// The view rails through the loopback host: the host sends real side bar,
// tab folder and tab item models and the rails' record, the rails show
// them headless, synthetic clicks, presses and drags go through the
// toolkit's dispatcher and the host reads the rails' requests. The looks
// as goldens; regenerate them with
//   KESTREL_UPDATE_GOLDENS=1 ctest -R view_rail_test
#include "kestrel/src/workbench/view_rail.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/src/chrome/view_rails.h"
#include "kestrel/src/factory/widget_ops.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/shells/shell_tessel.h"
#include "kestrel/src/theme/settings/view_rails_theme_settings.h"
#include "kestrel/src/tooltips/control_tooltip.h"
#include "tests/kestrel/src/chrome/rails_fixture.h"
#include "tests/kestrel/src/controls/family_fixture.h"
#include "toolkit/painting/color.h"
#include "toolkit/rendering/paragraph.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"

namespace kestrel::testing {
namespace {

using namespace rails;

// The scene: a left rail (side bar 7) and a right rail (side bar 8).
constexpr int64_t kLeftBar = 7, kRightBar = 8;

// One view of a folder, which addFolders sends as a tab item. An empty tip and an absent image are
// left out of its record; the text is written even when empty.
struct Item {
  int64_t id;
  std::u16string text;
  std::string tip = "";
  std::optional<int64_t> image = std::nullopt;
};

// A text in the wire's UTF-16 form.
RecordBytes& wide(RecordBytes& r, const std::u16string& text) {
  // The varint holds twice the number of code units plus 2, so "alpha" gives 12 and an empty text
  // still gives 2, not 0.
  r.varint(2 * text.size() + 2);
  // Each code unit goes out low byte first. Surrogates and combining marks are units of their own
  // here, so nothing has to be decoded.
  for (const char16_t c : text) r.byte(uint8_t(c & 0xff)).byte(uint8_t(c >> 8));
  return r;
}
// One tab folder: its views in button order and the index of the selected one, not its id. Folder
// 12's selection of 1 means item 41.
struct Folder {
  int64_t id;
  // In this scene 0 and 1 are the top and bottom of the left rail, 2 and 3 those of the right one.
  // Adding 4 hides the selection, so 7 is the right rail's bottom with nothing shown as selected.
  int64_t place;
  std::vector<Item> items;
  int64_t selection = 0;
};

// Left: 12 on top, 16 at the bottom. Right: 14 and 20 on top, 18 at the
// bottom with no selection shown.
const std::vector<Folder>& sceneFolders() {
  // Static, so that the returned reference stays valid. Tests that need another arrangement change
  // a copy.
  static const std::vector<Folder> folders = {
      {12, 0, {{40, u"alpha", "Alpha view"}, {41, u"beta"}, {42, u""}}, 1},
      {16, 1, {{60, u"delta"}}},
      {14, 2, {{50, u"gamma"}, {51, u"epsilon"}}},
      {20, 2, {{70, u"zeta"}}},
      {18, 7, {{80, u"e\u0301lan"}}},  // an accent that combines with the e
  };
  return folders;
}

// Maps only the box's origin and keeps its own size, so the result is right for boxes that are
// moved but not scaled or rotated.
tk::Rect globalRect(const tk::RenderBox& box) {
  const tk::Offset o = box.getTransformTo(nullptr).mapPoint({0, 0});
  return tk::Rect::fromLTWH(o.dx, o.dy, box.size().width, box.size().height);
}

// A colour painted over an opaque ground.
tk::Color over(tk::Color c, tk::Color ground) {
  // Each channel is mixed as f * a + g * (1 - a) and rounded: black at opacity 0.2 over white
  // gives 204. The tests compare painted pixels with this, since the theme's fills may be
  // translucent.
  const double a = tk::colorOpacity(c);
  const auto mix = [a](uint32_t f, uint32_t g) { return uint32_t(std::lround(f * a + g * (1 - a))); };
  return tk::colorFromARGB(0xff, mix(tk::colorRed(c), tk::colorRed(ground)),
                           mix(tk::colorGreen(c), tk::colorGreen(ground)),
                           mix(tk::colorBlue(c), tk::colorBlue(ground)));
}

// Compares the three low bytes and ignores alpha. A difference equal to the tolerance still
// passes. The casts to int matter: an unsigned subtraction would wrap when b's channel is the
// larger.
bool near(tk::Color a, tk::Color b, int tolerance = 6) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > tolerance) return false;
  }
  return true;
}

// Shared by the plain host tests and the golden tests, which differ in Base. As Base is a template
// parameter, its members have to be reached through this->.
template <class Base>
class RailScene : public Base {
 protected:
  // The constructor runs before any SetUp, so the rails are started before the first message
  // arrives.
  RailScene() { ViewRails::start(); }
  // The rails' state is reached through static functions and not through the fixture, so a drop or
  // an active folder 12 left by one test could otherwise show in the next one of the same process.
  ~RailScene() override {
    ViewRails::folderActivated(12, false);
    ViewRails::drop().setValue(std::nullopt);
  }

  // Field 516 lists the item ids in button order and 523 holds the selection, an index into that
  // list.
  static RecordBytes folderFields(const Folder& f) {
    RecordBytes r;
    std::vector<int64_t> ids;
    for (const auto& item : f.items) ids.push_back(item.id);
    refs(r, 516, ids);
    r.field(523).zigzag(f.selection);
    return r;
  }
  // The side bars, the models of `folders` and the rails' record (placing
  // `placed`, else `folders`) in one message.
  void sendScene(const std::vector<Folder>& folders, const std::vector<int64_t>& drop = {},
                 std::optional<std::vector<Folder>> placed = std::nullopt) {
    // `placed` lets the record and the models disagree: it can name a folder whose model has not
    // been sent, or leave out one whose model has.
    WireMessage message;
    add(message, type::kSideBar, kLeftBar, {});
    add(message, type::kSideBar, kRightBar, {});
    addFolders(message, folders);
    message.holder(type::kViewRails, kHolder, 1, sceneRecord(placed.value_or(folders), drop));
    // The record at the end took a version as well. Without this, the next message would begin
    // with a version already used.
    sent_ = message.version();
    send(message);
  }
  // The rails' record placing `folders`, with the rail sides in the order given.
  static RecordBytes sceneRecord(const std::vector<Folder>& folders, const std::vector<int64_t>& drop = {},
                                 const std::vector<int64_t>& sides = {kLeftBar, kLeft, kRightBar, kRight}) {
    // A flat list of pairs, starting 12, 0, 16, 1 for the scene. Folders of the same place stand
    // on the rail in list order, so 14 comes above 20.
    std::vector<int64_t> places;
    for (const auto& f : folders) places.insert(places.end(), {f.id, f.place});
    RecordBytes record;
    ints(record, kPlaces, places);
    ints(record, kRailSides, sides);
    // With no drop the field is left out altogether, and sending such a record is how a test
    // clears an indicator shown before.
    if (!drop.empty()) ints(record, kDrop, drop);
    return record;
  }
  // The rails' record alone, newer than all sent before.
  void sendRecord(const RecordBytes& record) {
    // Unlike send(), this does not pump, so a caller can still ask whether the record scheduled a
    // frame.
    WireMessage message;
    message.holder(type::kViewRails, kHolder, ++sent_, record);
    this->host.send(testhost::frameOn(VRegistry::kWireChannel, message.bytes()));
    ASSERT_TRUE(this->handled());
  }
  // Only the folders' models.
  void sendFolders(const std::vector<Folder>& folders) {
    // No rails' record goes along, so any change on the rail comes from the models alone.
    WireMessage message;
    addFolders(message, folders);
    send(message);
  }
  // A failed ASSERT leaves only this helper, not the test that called it; the pump is then
  // skipped.
  void send(const WireMessage& message) {
    this->host.send(testhost::frameOn(VRegistry::kWireChannel, message.bytes()));
    ASSERT_TRUE(this->handled());
    this->pump();
  }
  void addFolders(WireMessage& message, const std::vector<Folder>& folders) {
    // Images go ahead of the items that refer to them by id, so `images` must be filled before the
    // folders are sent.
    for (const auto& [id, image] : images) message.image(id, image);
    for (const auto& f : folders) {
      add(message, type::kCTabFolder, f.id, folderFields(f));
      for (const auto& item : f.items) {
        RecordBytes r;
        if (!item.tip.empty()) r.field(582).string(item.tip);
        if (item.image) r.field(2880).ref(*item.image);
        wide(r.field(2881), item.text);
        add(message, type::kCTabItem, item.id, r);
      }
    }
  }
  // The first record of a message is given a full version, one above sent_; each later one is
  // given 1, a step on from the record before. With sent_ at 9, three records become 10, 11 and
  // 12.
  void add(WireMessage& message, int64_t type, int64_t id, const RecordBytes& fields) {
    // Every record newer than all sent before.
    message.whole(type, id, message.version() == 0 ? ++sent_ : 1, fields);
    if (message.version() != 0 && message.version() > sent_) sent_ = message.version();
  }

  // Null when the model is not a composite. The scene must have been sent before this is asked,
  // which is why SetUp calls sendScene before mount.
  std::shared_ptr<const VComposite> sideBar(int64_t id) {
    return std::dynamic_pointer_cast<const VComposite>(this->modelAt(type::kSideBar, id));
  }
  // Both rails, 400 high, 20 apart, on the ground.
  void mount(const ThemeData& theme, tk::Color ground) {
    // The width is exactly two rails of 40 and the gap of 20, so the left rail covers x 0 to 40
    // and the right one 60 to 100. The coordinates written out in the tests rest on this.
    this->view_->resize({100, 400});
    const auto rail = [this](int64_t id, int64_t side) {
      // Only the height is fixed; the width is left to the rail itself.
      return tk::make<tk::SizedBox>(std::nullopt, 400.0,
                                    tk::make<ViewRail>(side, sideBar(id), std::vector<tk::WidgetPtr>{}));
    };
    // The ControlOverlay is part of the scene because the tooltip's entries are counted in its
    // state.
    this->view_->setContent(tk::make<Theme>(
        theme,
        tk::make<tk::ColoredBox>(
            ground, tk::make<ControlOverlay>(tk::make<tk::Align>(
                        tk::Alignment::topLeft(), tk::make<tk::Row>(std::vector<tk::WidgetPtr>{
                                                      rail(kLeftBar, kLeft), tk::make<tk::SizedBox>(20.0, std::nullopt),
                                                      rail(kRightBar, kRight)}))))));
    this->pump();
  }

  // The box of the button of a view (the innermost keyed for it: within
  // the rail's margins), in view coordinates; empty when not shown.
  tk::Rect button(int64_t folder, int64_t item) {
    const tk::ValueKey<std::string> key(std::to_string(folder) + "/" + std::to_string(item));
    std::optional<tk::Rect> found;
    // The walk goes on after a match and each later match replaces the one before, which is how
    // the innermost box wins.
    this->view_->rootElement().visitDescendants([&](tk::Element& e) {
      if (e.widget().key() && e.widget().key()->equals(key)) {
        if (const auto* box = dynamic_cast<const tk::RenderBox*>(e.renderObject())) found = globalRect(*box);
      }
      return true;
    });
    // The empty rectangle lets tests check with isEmpty() that a button is missing. Its centre is
    // still a valid point, so a press there would land at the view's corner.
    return found.value_or(tk::Rect{});
  }
  // The texts shown inside a view's button.
  std::u16string textIn(int64_t folder, int64_t item) {
    const tk::ValueKey<std::string> key(std::to_string(folder) + "/" + std::to_string(item));
    std::u16string text;
    this->view_->rootElement().visitDescendants([&](tk::Element& e) {
      if (!e.widget().key() || !e.widget().key()->equals(key)) return true;
      e.visitDescendants([&](tk::Element& inner) {
        if (const auto* p = dynamic_cast<const tk::RenderParagraph*>(inner.renderObject())) {
          if (const auto& span = p->textPainter().text()) text += span->toPlainText();
          return false;
        }
        return true;
      });
      // The key occurs on nested elements. Ending the descent at the first match keeps the same
      // letter from being gathered twice.
      return false;
    });
    return text;
  }

  // Pumps and paints first, so the colour read reflects the latest event or record. Fractions of
  // the position are cut off: 3.5 reads pixel 3.
  tk::Color pixel(tk::Offset at) {
    this->pump();
    this->headless().flushPaint();
    return this->headless().pixel(int(at.dx), int(at.dy));
  }

  // The pump after each event lets the next one meet the rebuilt widgets, as a drag relies on from
  // move to move.
  void step(tk::PointerEventType type, tk::Offset at, int64_t buttons) {
    this->HostTest::pointer(type, at, buttons);
    this->pump();
  }
  // A primary drag from one point to another in a few moves; released when asked.
  void drag(tk::Offset from, tk::Offset to, bool release = true) {
    // The hover comes first so that the pointer is known at the start point before the button goes
    // down.
    step(tk::PointerEventType::hover, from, 0);
    step(tk::PointerEventType::down, from, tk::kPrimaryButton);
    // Four equal moves, the last exactly on `to`: from x 20 to x 80 they are at 35, 50, 65 and 80.
    for (int i = 1; i <= 4; ++i) {
      step(tk::PointerEventType::move, from + (to - from) * (i / 4.0), tk::kPrimaryButton);
    }
    // Without the release the drag stays open so that its painting can be read; the test then has
    // to send the up event itself.
    if (release) step(tk::PointerEventType::up, to, 0);
  }

  // The highest version sent so far. Every sender has to keep it up to date, or later records
  // would not be newer.
  uint64_t sent_ = 0;
  // Image records sent before the folders, by image id.
  std::vector<std::pair<int64_t, RecordBytes>> images;
};

tk::Offset centre(const tk::Rect& r) { return r.center(); }

class ViewRailTest : public RailScene<RailsHostTest> {
 protected:
  void SetUp() override {
    RailsHostTest::SetUp();
    sendScene(sceneFolders());
    mount(sceneTheme({}), 0xFFFFFFFF);
    // Requests are counted from this mark, so whatever mounting caused does not show up in a test.
    markHeard();
  }
  // record_ keeps the extension alive after the temporary theme is gone. Each call replaces it, so
  // take the reference once in a test.
  const ViewRailsThemeExtension& record() {
    record_ = viewRailsThemeOf(sceneTheme({}));
    return *record_;
  }
  std::shared_ptr<const ViewRailsThemeExtension> record_;
};

// One request as the host read it.
struct Heard {
  int64_t type, id, detail, index;
  bool operator==(const Heard&) const = default;
};
// Lets a failed comparison print the requests field by field instead of as raw bytes.
std::ostream& operator<<(std::ostream& os, const Heard& h) {
  return os << "{" << h.type << ", " << h.id << ", detail " << h.detail << ", index " << h.index << "}";
}
// A detail or index the request does not carry reads as -1.
std::vector<Heard> heardOf(const std::vector<testhost::Frame>& frames) {
  std::vector<Heard> out;
  for (const auto& f : frames) {
    const VEvent e = eventIn(f);
    out.push_back({f.type, f.id, e.detail.value_or(-1), e.index.value_or(-1)});
  }
  return out;
}

TEST_F(ViewRailTest, TheRailsShowTheirFoldersEdgeFittedInGroups) {
  // Left rail size 1: 5 free on the outer (left) side, 1 on the inner.
  EXPECT_EQ(button(12, 40), tk::Rect::fromLTWH(5, 6, 34, 38));
  // Buttons stack without gaps, 38 apart, from a margin of 6: the three of folder 12 start at 6,
  // 44 and 82.
  EXPECT_EQ(button(12, 42).top, 6 + 2 * 38);
  EXPECT_EQ(button(16, 60), tk::Rect::fromLTWH(5, 400 - 6 - 38, 34, 38)) << "the bottom group ends the rail";
  // Right rail at x 60: 1 on the inner (left) side, 5 on the outer.
  EXPECT_EQ(button(14, 50), tk::Rect::fromLTWH(61, 6, 34, 38));
  // Folder 14 has two buttons, so folder 20 starts at 6 + 76 + 9 = 91, the 9 being the separator.
  EXPECT_EQ(button(20, 70).top, 6 + 2 * 38 + 9) << "one separator between the folders of a group";
  EXPECT_EQ(button(18, 80).top, 400 - 6 - 38) << "no separator before the other group's folder";
}

TEST_F(ViewRailTest, AnUnchangedRecordRebuildsNothing) {
  // The cases run in sequence against one scene, so the record that does change something has to
  // come last.
  const struct {
    const char* name;
    RecordBytes record;
    bool rebuilds;
  } cases[] = {
      {"the same record", sceneRecord(sceneFolders()), false},
      {"the same arrangement in other bytes", sceneRecord(sceneFolders(), {}, {kRightBar, kRight, kLeftBar, kLeft}),
       false},
      {"a drop indicator", sceneRecord(sceneFolders(), {12, 1}), true},
  };
  for (const auto& c : cases) {
    sendRecord(c.record);
    // Asked before the pump, while a rebuild caused by the record would still be waiting for its
    // frame.
    EXPECT_EQ(tk::WidgetsBinding::instance().hasScheduledFrame(), c.rebuilds) << c.name;
    // Runs the frame a case may have scheduled, so that the next case starts with none.
    pump();
  }
}

TEST_F(ViewRailTest, PressesSendTheirRequests) {
  struct Case {
    std::string name;
    tk::Offset at;
    int64_t buttons;
    std::vector<Heard> want;
  };
  // A click asks with detail 1 and a secondary press with detail 3, both with the button's index.
  // A secondary press on the free rail asks the side bar with detail 4, its index being 0 for the
  // upper half and 1 for the lower: of 400, y 180 gives 0 and y 300 gives 1. Both buttons together
  // send nothing.
  const std::vector<Case> cases = {
      {"click on a button", centre(button(12, 41)), tk::kPrimaryButton, {{type::kCTabFolder, 12, 1, 1}}},
      {"click on a right rail button", centre(button(20, 70)), tk::kPrimaryButton, {{type::kCTabFolder, 20, 1, 0}}},
      {"secondary press on a button", centre(button(14, 51)), tk::kSecondaryButton, {{type::kCTabFolder, 14, 3, 1}}},
      {"secondary press on the rail's lower half", {20, 300}, tk::kSecondaryButton, {{type::kSideBar, kLeftBar, 4, 1}}},
      {"secondary press on the rail's upper half",
       {80, 180},
       tk::kSecondaryButton,
       {{type::kSideBar, kRightBar, 4, 0}}},
      {"primary and secondary on a button", centre(button(12, 40)), tk::kPrimaryButton | tk::kSecondaryButton, {}},
      {"primary and secondary on the rail", {20, 300}, tk::kPrimaryButton | tk::kSecondaryButton, {}},
  };
  for (const auto& c : cases) {
    markHeard();
    step(tk::PointerEventType::hover, c.at, 0);
    step(tk::PointerEventType::down, c.at, c.buttons);
    step(tk::PointerEventType::up, c.at, 0);
    EXPECT_EQ(heardOf(requests()), c.want) << c.name;
  }
}

TEST_F(ViewRailTest, AViewMenuCarriesThePressOnTheRail) {
  const tk::Rect b = button(14, 51);
  step(tk::PointerEventType::down, {b.left + 10.5, b.top + 3}, tk::kSecondaryButton);
  step(tk::PointerEventType::up, {b.left + 10.5, b.top + 3}, 0);
  const auto heard = requests();
  ASSERT_EQ(heard.size(), 1u);
  const VEvent e = eventIn(heard[0]);
  // The position is relative to the rail, which starts at x 60. The button's left is 61, so the
  // press lies at 11.5 and rounds to 12; y needs no shift, as the rail starts at the top.
  EXPECT_EQ(e.x, int64_t(std::lround(b.left + 10.5 - 60)));
  EXPECT_EQ(e.y, int64_t(b.top + 3));
}

TEST_F(ViewRailTest, DropsSendMoves) {
  struct Case {
    std::string name;
    tk::Offset from;
    tk::Offset to;
    // What the request should carry: the dragged folder and its item's index, then in start the
    // place dropped on, in x the folder dropped on (0 for none) and in end the index to insert at
    // (-1 for the end).
    int64_t folder, index, start, x, end;
  };
  // Taken once for the whole table: no new record answers the moves, so the buttons stay where
  // they are.
  const tk::Rect last = button(12, 42), first = button(12, 40);
  // The half of the button under the pointer decides the index: over the first button the upper
  // half gives 0 and the lower half 1, while the lower half of the last one gives -1. The group
  // end points lie 16 beyond the nearest button, at y 136 and 340.
  const std::vector<Case> cases = {
      {"last button, lower half", centre(button(14, 50)), {last.center().dx, last.bottom - 5}, 14, 0, 0, 12, -1},
      {"first button, lower half", centre(button(16, 60)), {first.center().dx, first.bottom - 5}, 16, 0, 0, 12, 1},
      {"first button, upper half", centre(button(16, 60)), {first.center().dx, first.top + 5}, 16, 0, 0, 12, 0},
      {"right rail, free middle below the centre", centre(button(12, 41)), {80, 260}, 12, 1, 3, 0, -1},
      {"right rail, free middle above the centre", centre(button(12, 41)), {80, 190}, 12, 1, 2, 0, -1},
      {"left rail, top group end", centre(button(14, 51)), {20, 3 * 38 + 6 + 16}, 14, 1, 0, 0, -1},
      {"left rail, bottom group end", centre(button(14, 51)), {20, 400 - 6 - 38 - 16}, 14, 1, 1, 0, -1},
  };
  for (const auto& c : cases) {
    markHeard();
    drag(c.from, c.to);
    const auto heard = requests();
    ASSERT_EQ(heard.size(), 1u) << c.name;
    const VEvent e = eventIn(heard[0]);
    // Absent fields read as -9 here, because -1 is a real value of end and must not pass for a
    // missing one.
    EXPECT_EQ((std::vector<int64_t>{heard[0].type, heard[0].id, e.detail.value_or(-9), e.index.value_or(-9),
                                    e.start.value_or(-9), e.x.value_or(-9), e.end.value_or(-9)}),
              (std::vector<int64_t>{type::kCTabFolder, c.folder, 5, c.index, c.start, c.x, c.end}))
        << c.name;
  }
}

TEST_F(ViewRailTest, WhileADragMovesOverTheFreeMiddleTheNearerGroupEndIsFilled) {
  // Both points are 16 into the free middle of the right rail: its top group has three buttons and
  // a separator and ends at 129, giving 145, and its bottom button starts at 356, giving 340.
  const tk::Offset topEnd{80, 6 + 3 * 38 + 9 + 16}, bottomEnd{80, 400 - 6 - 38 - 16};
  const tk::Color ground = 0xFFFFFFFF;
  const tk::Color fill = over(record().dropFillColor, ground);
  const auto filled = [&] { return std::vector<bool>{near(pixel(topEnd), fill), near(pixel(bottomEnd), fill)}; };
  ASSERT_EQ(filled(), (std::vector<bool>{false, false}));
  drag(centre(button(12, 40)), {80, 180}, false);
  EXPECT_EQ(filled(), (std::vector<bool>{true, false})) << "above the centre";
  step(tk::PointerEventType::move, {80, 260}, tk::kPrimaryButton);
  EXPECT_EQ(filled(), (std::vector<bool>{false, true})) << "below the centre";
  // x 50 is in the gap between the rails, which end at 40 and begin at 60.
  step(tk::PointerEventType::move, {50, 260}, tk::kPrimaryButton);
  EXPECT_EQ(filled(), (std::vector<bool>{false, false})) << "off the rail";
  step(tk::PointerEventType::up, {50, 260}, 0);
  EXPECT_TRUE(requests().empty()) << "dropped on no rail";
}

TEST_F(ViewRailTest, TheEndOfAnEmptyGroupShowsWhenTheMiddlePointsToIt) {
  // Folder 16 keeps its model but loses its place, which leaves the left rail's bottom group
  // empty.
  std::vector<Folder> placed = sceneFolders();
  std::erase_if(placed, [](const Folder& f) { return f.id == 16; });
  sendScene(sceneFolders(), {}, placed);
  const tk::Offset bottomEnd{20, 400 - 6 - 16};
  const tk::Color fill = over(record().dropFillColor, 0xFFFFFFFF);
  EXPECT_FALSE(near(pixel(bottomEnd), fill));
  drag(centre(button(12, 40)), {20, 300}, false);
  EXPECT_TRUE(near(pixel(bottomEnd), fill));
  step(tk::PointerEventType::up, {20, 300}, 0);
  EXPECT_FALSE(near(pixel(bottomEnd), fill));
  const auto heard = requests();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(eventIn(heard[0]).start, 1) << "to the left rail's bottom group";
}

TEST_F(ViewRailTest, ADropIndicatorShowsASlotUntilItClears) {
  // The place of the second button without a slot, 44. The slot then takes 44 to 82 and pushes
  // that button down to 82.
  const double second = button(12, 41).top;
  sendScene(sceneFolders(), {12, 1});
  EXPECT_EQ(button(12, 40).top, 6);
  EXPECT_EQ(button(12, 41).top, second + 38) << "a slot of a button's height after the first button";
  const tk::Color ground = 0xFFFFFFFF;
  // The middle of the slot, whose fill is compared as blended over the ground; the next point, at
  // x 6, is just inside its left edge, where the border is.
  EXPECT_TRUE(near(pixel({22, second + 19}), over(record().dropFillColor, ground)));
  EXPECT_TRUE(near(pixel({6, second + 19}), record().accentColor)) << "the slot's border";
  sendScene(sceneFolders(), {12, 99});
  EXPECT_EQ(button(12, 41).top, second) << "an index past the end puts the slot after the last button";
  EXPECT_EQ(button(16, 60).top, 400 - 6 - 38) << "the bottom group stays";
  sendScene(sceneFolders(), {12, -3});
  EXPECT_EQ(button(12, 40).top, 6 + 38) << "a negative index puts the slot first";
  sendScene(sceneFolders());
  EXPECT_EQ(button(12, 41).top, second);
  EXPECT_TRUE(near(pixel({9, second + 6}), over(record().selectedColor, ground))) << "the selected button again";
}

TEST_F(ViewRailTest, GroundsAndTheIndicatorFollowSelectionActivityAndPlace) {
  const ViewRailsThemeExtension& r = record();
  const tk::Color ground = 0xFFFFFFFF;
  // Just inside a face's corner, where no letter is drawn; the indicator's middle.
  const auto face = [&](int64_t folder, int64_t item) {
    return pixel(button(folder, item).topLeft() + tk::Offset{4, 9});
  };
  // Reads 1.5 outside the button, so both sides can be checked on either rail: the indicator must
  // show on the side towards the view's edge and the ground on the other.
  const auto outer = [&](int64_t folder, int64_t item, bool right) {
    const tk::Rect b = button(folder, item);
    return pixel({right ? b.right + 1.5 : b.left - 1.5, b.center().dy});
  };
  EXPECT_TRUE(near(face(12, 41), over(r.selectedColor, ground))) << "selected, folder not active";
  EXPECT_TRUE(near(outer(12, 41, false), ground));
  EXPECT_TRUE(near(face(18, 80), ground)) << "bit 4: nothing selected";
  ViewRails::folderActivated(18, true);
  EXPECT_TRUE(near(face(18, 80), ground)) << "bit 4 even when active";
  EXPECT_TRUE(near(outer(18, 80, true), ground));
  ViewRails::folderActivated(12, true);
  EXPECT_TRUE(near(face(12, 41), over(r.openColor, ground)));
  EXPECT_TRUE(near(outer(12, 41, false), r.accentColor)) << "the indicator on a left rail's outer side";
  EXPECT_TRUE(near(outer(12, 41, true), ground));
  ViewRails::folderActivated(14, true);
  EXPECT_TRUE(near(outer(14, 50, true), r.accentColor)) << "the indicator on a right rail's outer side";
  EXPECT_TRUE(near(outer(14, 50, false), ground));
  // Item 51 is not the selected one of folder 14, so its face shows the hover colour and not that
  // of a selection.
  step(tk::PointerEventType::hover, centre(button(14, 51)), 0);
  EXPECT_TRUE(near(face(14, 51), over(r.hoverColor, ground))) << "hovered";
}

TEST_F(ViewRailTest, ButtonsWithoutImagesShowTheirFirstLetterUpperCased) {
  EXPECT_EQ(textIn(12, 40), u"A");
  EXPECT_EQ(textIn(20, 70), u"Z");
  EXPECT_EQ(textIn(12, 42), u"?") << "an empty text";
  // The text starts with an e and a separate combining accent. Taking one code unit would lose the
  // accent.
  EXPECT_EQ(textIn(18, 80), u"E\u0301") << "the first cluster, not the first code unit";
}

TEST_F(ViewRailTest, AButtonWithAnImageShowsItInsteadOfALetter) {
  constexpr int64_t kImage = 95;
  std::vector<uint8_t> red;
  for (int i = 0; i < 16 * 16; ++i) red.insert(red.end(), {0xff, 0x00, 0x00, 0xff});
  images.emplace_back(kImage, pngImage(16, 16, red));
  std::vector<Folder> folders = sceneFolders();
  // Index 3 is folder 20 in this copy of the scene.
  folders[3].items[0].image = kImage;  // zeta
  sendScene(folders);
  // Checks that the letter is gone; the pixel below checks that the image is really painted in its
  // place.
  EXPECT_EQ(textIn(20, 70), u"");
  const tk::Color shown = pixel(centre(button(20, 70)));
  EXPECT_GT(tk::colorRed(shown), 0x80u) << std::hex << shown;
  EXPECT_LT(tk::colorGreen(shown), 0x80u) << std::hex << shown;
}

TEST_F(ViewRailTest, TheTooltipShowsAfterTheWaitAndATapDismissesIt) {
  // Finds the overlay's state by walking the elements and asks it for its entries; 0 also when
  // there is no overlay.
  const auto overlayEntries = [&] {
    size_t n = 0;
    view_->rootElement().visitDescendants([&](tk::Element& e) {
      if (auto* s = e.asStatefulElement()) {
        if (auto* o = dynamic_cast<ControlOverlayState*>(&s->state())) n = o->entryCount();
      }
      return true;
    });
    return n;
  };
  const tk::Offset at = centre(button(12, 40));
  step(tk::PointerEventType::hover, at, 0);
  // 499 and then 2 more milliseconds bracket a wait of 500: nothing yet at 499, the tooltip at
  // 501.
  advanceMs(499);
  pump();
  EXPECT_EQ(overlayEntries(), 0u);
  advanceMs(2);
  pump();
  EXPECT_EQ(overlayEntries(), 1u);
  step(tk::PointerEventType::down, at, tk::kPrimaryButton);
  step(tk::PointerEventType::up, at, 0);
  EXPECT_EQ(overlayEntries(), 0u);
}

TEST_F(ViewRailTest, AFolderArrivingAfterTheRecordRebuildsTheRail) {
  const Folder late{22, 1, {{90, u"iota"}}};
  std::vector<Folder> placed = sceneFolders();
  placed.push_back(late);
  // The record already places folder 22, but its model is not sent yet, so the rail has no button
  // for it.
  sendScene(sceneFolders(), {}, placed);
  EXPECT_TRUE(button(22, 90).isEmpty());
  const double bottom = button(16, 60).top;
  // The record is not sent again: the arrival of the model alone has to rebuild the rail.
  sendFolders({late});
  EXPECT_FALSE(button(22, 90).isEmpty());
  // The bottom group grows upwards from the rail's end: the new button takes 356 and folder 16
  // moves up by 47 to 309.
  EXPECT_EQ(button(16, 60).top, bottom - 38 - 9) << "a separator and the new button below it";
}

// The rail as the host shows it: a Shell holding a "SideBar" composite
// that the rails' record names.
class ViewRailInAShell : public RailScene<RailsHostTest> {
 protected:
  void SetUp() override {
    RailsHostTest::SetUp();
    // The operations have to be registered before mapWidgetFromValue below turns the shell's model
    // into widgets.
    registerWidgetOps();
    ShellImpl::registerOps();
    sendScene(sceneFolders());
    WireMessage message;
    RecordBytes bar;
    rect(bar, 0, 0, 40, 300);
    // Sends side bar 7 a second time, now with bounds, in a newer record than the one sendScene
    // sent without any.
    add(message, type::kSideBar, kLeftBar, bar);
    RecordBytes shell;
    refs(shell, 1025, {kLeftBar});
    rect(shell, 0, 0, 400, 300);
    add(message, type::kShell, kShell, shell);
    send(message);
    // No ViewRail is made by hand here: the rail has to come out of mapping the shell and its
    // child.
    view_->setContent(tk::make<Theme>(
        sceneTheme({}), tk::make<ControlOverlay>(tk::make<tk::Align>(
                            tk::Alignment::topLeft(), mapWidgetFromValue(modelAt(type::kShell, kShell))))));
    pump();
    markHeard();
  }
  static constexpr int64_t kShell = 2;
};

TEST_F(ViewRailInAShell, ItsButtonsAndTheRailSendTheirRequests) {
  // An ASSERT, because the centre of an empty rectangle would turn the clicks below into presses
  // at the view's corner.
  ASSERT_FALSE(button(12, 41).isEmpty());
  step(tk::PointerEventType::down, centre(button(12, 41)), tk::kPrimaryButton);
  step(tk::PointerEventType::up, centre(button(12, 41)), 0);
  // This rail is 300 high, so y 200 is in its lower half, hence index 1, and free: the top buttons
  // end at 120 and the bottom one starts at 256.
  step(tk::PointerEventType::down, {20, 200}, tk::kSecondaryButton);
  step(tk::PointerEventType::up, {20, 200}, 0);
  EXPECT_EQ(heardOf(requests()), (std::vector<Heard>{{type::kCTabFolder, 12, 1, 1}, {type::kSideBar, kLeftBar, 4, 1}}));
}

// The looks: both rails with an active, a selected and a hovered button,
// a separator and a drop slot; then a drag showing the insertion line.
class ViewRailLooks : public RailScene<FamilyLookTest> {
 protected:
  void SetUp() override {
    FamilyLookTest::SetUp();
    sendScene(sceneFolders(), {14, 1});
    const ThemeData theme = sceneTheme(look());
    mount(theme, sceneGround(look(), theme));
    ViewRails::folderActivated(12, true);
    pump();
  }
};

TEST_P(ViewRailLooks, ButtonsSeparatorAndSlot) {
  // Item 41 is the selected one of the active folder, so hovering item 40 puts both states into
  // one picture.
  step(tk::PointerEventType::hover, centre(button(12, 40)), 0);
  expectLookGolden("rail_buttons");
}

TEST_P(ViewRailLooks, ADragOverAButton) {
  // Near the button's right end, so that the ghost leaves most of the line in sight.
  const tk::Rect target = button(14, 50);
  // 6 above the lower edge is in the button's lower half, so the insertion line has to be at the
  // bottom and not at the top.
  const tk::Offset at{target.right - 2, target.bottom - 6};
  drag(centre(button(16, 60)), at, false);
  const ThemeData theme = sceneTheme(look());
  const tk::Color accent = viewRailsThemeOf(theme)->accentColor;
  EXPECT_TRUE(near(pixel({target.left + 5, target.bottom - 1}), accent)) << "the line at the lower edge";
  EXPECT_FALSE(near(pixel({target.left + 5, target.top + 1}), accent));
  expectLookGolden("rail_drag");
  // Ends the drag that was left open for the picture.
  step(tk::PointerEventType::up, at, 0);
}

KESTREL_IN_EVERY_LOOK(ViewRailLooks);

}  // namespace
}  // namespace kestrel::testing
